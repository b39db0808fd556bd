/*
 * Makes one backend call that names both drivers and reads a single count from its answer, leaving
 * the order of moving and deleting to the backend.
 */
#include "transport/transport_driver_transfer_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "transport/transport_service.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

QCoro::Task<int> TransportDriverTransferService::transferStudentsThenDeleteDriver(QString contractorId,
                                                                                  QString schoolId,
                                                                                  QString sourceDriverId,
                                                                                  QString targetDriverId)
{
    // Both driver ids are plain strings, so the compiler would not notice a swap; the source is
    // the driver that gets deleted.
    QVariantMap arguments{{u"p_school_id"_s, schoolId},
                          {u"p_contractor_id"_s, contractorId},
                          {u"p_source_driver_id"_s, sourceDriverId},
                          {u"p_target_driver_id"_s, targetDriverId}};
    const QVariant answer = co_await NorvoBackend::instance().rest().rpc(
        u"norvo_transport_transfer_students_delete_driver"_s, std::move(arguments));
    // An exception from the call reaches the caller and does not turn into 0.
    co_return TransportService::_countOf(answer, u"movedStudents"_s);
}
