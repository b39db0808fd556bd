/*
 * Sends both ways of removing a driver through one backend procedure, told apart by the action
 * text and by whether a target driver is given.
 */
#include "transport/transport_driver_management_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "transport/transport_service.h"

using namespace Qt::StringLiterals;

namespace {

// The parameters are taken by value so that they live in the coroutine's frame while the call is
// pending. No id is checked for being empty, and exceptions are left to the caller.
QCoro::Task<QVariantMap> manageDriverCall(QString action, QString contractorId, QString driverId, QString schoolId,
                                          QVariant targetDriverId)
{
    // The same five keys go out for both actions; p_target_driver_id is present even when it holds
    // no value.
    QVariantMap arguments{{u"p_action"_s, action},
                          {u"p_school_id"_s, schoolId},
                          {u"p_contractor_id"_s, contractorId},
                          {u"p_driver_id"_s, driverId},
                          {u"p_target_driver_id"_s, targetDriverId}};
    const QVariant answer =
        co_await NorvoBackend::instance().rest().rpc(u"norvo_transport_manage_driver"_s, std::move(arguments));
    co_return TransportService::_mapOf(answer);
}

} // namespace

QCoro::Task<QVariantMap> TransportDriverManagementService::deleteDriver(QString contractorId, QString driverId,
                                                                        QString schoolId)
{
    // The invalid QVariant means that there is no target driver.
    co_return co_await manageDriverCall(u"delete"_s, std::move(contractorId), std::move(driverId), std::move(schoolId),
                                        QVariant());
}

QCoro::Task<QVariantMap> TransportDriverManagementService::transferStudentsAndDeleteDriver(QString contractorId,
                                                                                           QString driverId,
                                                                                           QString schoolId,
                                                                                           QString targetDriverId)
{
    // Unlike a plain delete, this passes a real target id. The transfer and the deletion go out as
    // one request, so no second call has to follow.
    co_return co_await manageDriverCall(u"transfer_delete"_s, std::move(contractorId), std::move(driverId),
                                        std::move(schoolId), QVariant(std::move(targetDriverId)));
}
