#include "accounting/refund_benefit_clearing.h"

#include "accounts/tuition_money_call.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "tuition/dovrane_tuition_utils.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

const QString kRefunds = u"tuition_payment_refunds"_s;

// The refunds being cleared in this program right now.
QSet<QString> &clearingNow()
{
    static QSet<QString> ids;
    return ids;
}

// Releases the refund's claim however the flow ends.
class ClearingClaim
{
public:
    explicit ClearingClaim(QString id) : m_id(std::move(id)) { clearingNow().insert(m_id); }
    ~ClearingClaim() { clearingNow().remove(m_id); }
    ClearingClaim(const ClearingClaim &) = delete;
    ClearingClaim &operator=(const ClearingClaim &) = delete;

private:
    QString m_id;
};

bool clearingIsTrue(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

QCoro::Task<RefundBenefitClearing::Outcome> RefundBenefitClearing::clear(QString refundId)
{
    const QString id = refundId.trimmed();
    if (id.isEmpty())
        throw NorvoError(u"تعذر تحديد عملية الاسترجاع"_s);
    if (clearingNow().contains(id))
        co_return Outcome::AlreadyCleared;
    const ClearingClaim claim(id);

    // Nothing to send for a refund already cleared as this program reads it.
    const std::optional<QVariantMap> stored = co_await NorvoDocumentStore::get(kRefunds, id);
    if (!stored)
        throw NorvoError(u"عملية الاسترجاع غير موجودة"_s);
    const double benefit = DovraneTuitionUtils::amount(stored->value(u"benefitAmount"_s));
    if (clearingIsTrue(*stored, u"benefitCleared"_s) || !(benefit > 0))
        co_return Outcome::AlreadyCleared;

    // The server reads the refund again under the student's ledger lock: a clearing made
    // meanwhile elsewhere is not made twice.
    QVariantMap arguments{{u"p_refund_id"_s, id}};
    const QVariantMap answer =
        co_await TuitionMoneyCall::run(u"norvo_refund_benefit_clear_v1"_s, std::move(arguments));
    co_return answer.value(u"cleared"_s).toBool() ? Outcome::Cleared : Outcome::AlreadyCleared;
}
