#pragma once

#include "backend/backend_error.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_error.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

// A call of one of the server's tuition money functions (payments, their changes, refunds, the
// clearing of a refund's benefit, discounts). The server checks the caller and the amounts again,
// writes the record and the student's totals in one transaction and answers what it stored. Its
// refusal comes back as a NorvoError with the server's Arabic text; a network failure as it is.
namespace TuitionMoneyCall {

inline QCoro::Task<QVariantMap> run(QString function, QVariantMap arguments)
{
    auto call = NorvoBackend::instance().rest().rpc(std::move(function), std::move(arguments));
    QVariant answer;
    try {
        answer = co_await std::move(call);
    } catch (const NorvoBackendError &e) {
        if (e.isNetworkError() || e.message().isEmpty())
            throw;
        throw NorvoError(e.message(), e.code());
    }
    co_return answer.toMap();
}

} // namespace TuitionMoneyCall
