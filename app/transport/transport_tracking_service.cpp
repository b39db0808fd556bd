#include "transport/transport_tracking_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

QCoro::Task<> TransportTrackingService::stopDriverLocation(QString contractorId, QString driverId, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_contractor_id"_s, contractorId}, {u"p_driver_id"_s, driverId}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_transport_driver_location_stop"_s, std::move(arguments));
}
