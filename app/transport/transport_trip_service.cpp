#include "transport/transport_trip_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// Every parameter is named in every call; a missing id (a null text) goes out as the empty text.
QCoro::Task<> tripProcedureCall(QString procedure, QVariantMap arguments)
{
    co_await NorvoBackend::instance().rest().rpc(std::move(procedure), std::move(arguments));
}

} // namespace

QCoro::Task<> TransportTripService::startOutbound(QString contractorId, QString driverId, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_contractor_id"_s, contractorId}, {u"p_driver_id"_s, driverId}};
    co_await tripProcedureCall(u"norvo_transport_trip_start_outbound"_s, std::move(arguments));
}

QCoro::Task<> TransportTripService::outboundStudentEvent(QString driverId, QString event, QString schoolId,
                                                         QString studentId, QString studentName)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId},
                          {u"p_driver_id"_s, driverId},
                          {u"p_student_id"_s, studentId},
                          {u"p_student_name"_s, studentName},
                          {u"p_event"_s, event}};
    co_await tripProcedureCall(u"norvo_transport_trip_outbound_event"_s, std::move(arguments));
}

QCoro::Task<> TransportTripService::arriveSchool(QString driverId, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_driver_id"_s, driverId}};
    co_await tripProcedureCall(u"norvo_transport_trip_arrive_school"_s, std::move(arguments));
}

QCoro::Task<> TransportTripService::startReturn(QString contractorId, QString driverId, QStringList notBoardedIds,
                                                QString schoolId)
{
    // A JSON array of texts, empty when everyone rides.
    QVariantMap arguments{{u"p_school_id"_s, schoolId},
                          {u"p_contractor_id"_s, contractorId},
                          {u"p_driver_id"_s, driverId},
                          {u"p_not_boarded_ids"_s, QVariant(notBoardedIds)}};
    co_await tripProcedureCall(u"norvo_transport_trip_start_return"_s, std::move(arguments));
}

QCoro::Task<> TransportTripService::deliveredHome(QString driverId, QString schoolId, QString studentId,
                                                  QString studentName)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId},
                          {u"p_driver_id"_s, driverId},
                          {u"p_student_id"_s, studentId},
                          {u"p_student_name"_s, studentName}};
    co_await tripProcedureCall(u"norvo_transport_trip_delivered_home"_s, std::move(arguments));
}

QCoro::Task<> TransportTripService::endReturn(QString driverId, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_driver_id"_s, driverId}};
    co_await tripProcedureCall(u"norvo_transport_trip_end_return"_s, std::move(arguments));
}

QCoro::Task<> TransportTripService::cancelTrip(QString driverId, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_driver_id"_s, driverId}};
    co_await tripProcedureCall(u"norvo_transport_trip_cancel"_s, std::move(arguments));
}
