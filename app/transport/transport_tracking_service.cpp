/*
 * Stops, publishes and lists driver positions, each through one backend procedure call with
 * arguments keyed by name. The two writes ignore the answer and report failure only by raising,
 * while the read turns its answer into a list of maps.
 */
#include "transport/transport_tracking_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "transport/transport_service.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

QCoro::Task<> TransportTrackingService::stopDriverLocation(QString contractorId, QString driverId, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_contractor_id"_s, contractorId}, {u"p_driver_id"_s, driverId}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_transport_driver_location_stop"_s, std::move(arguments));
}

QCoro::Task<> TransportTrackingService::updateDriverLocation(QString contractorId, QString driverId, QString schoolId,
                                                             QString tripType, double accuracy, double heading,
                                                             double latitude, double longitude, double speed)
{
    // The five measurements arrive as neighbouring doubles in the order accuracy, heading,
    // latitude, longitude, speed, so a swapped pair at a call site still compiles. From here on
    // the key alone decides which value is which.
    QVariantMap arguments{{u"p_school_id"_s, schoolId},   {u"p_contractor_id"_s, contractorId},
                          {u"p_driver_id"_s, driverId},   {u"p_latitude"_s, latitude},
                          {u"p_longitude"_s, longitude},  {u"p_accuracy"_s, accuracy},
                          {u"p_speed"_s, speed},          {u"p_heading"_s, heading},
                          {u"p_trip_type"_s, tripType}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_transport_driver_location_update"_s, std::move(arguments));
}

QCoro::Task<QList<QVariantMap>> TransportTrackingService::contractorDriverLocations(QString contractorId,
                                                                                    QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_contractor_id"_s, contractorId}};
    const QVariant answer =
        co_await NorvoBackend::instance().rest().rpc(u"norvo_transport_contractor_driver_locations"_s, std::move(arguments));
    // An empty result does not tell "no positions" from an answer of another shape; only an
    // exception marks a failed call.
    co_return TransportService::_listOf(answer);
}
