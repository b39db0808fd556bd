/*
 * Drives a driver's daily trip by backend procedure calls and decodes the trip's state into a
 * typed record. The changes build a map of named arguments and go through one helper that discards
 * the answer, so their only outcome is success or an exception. Reading the day takes two steps:
 * today fetches the raw map, and TransportTripDay::fromAnswer turns it into flags, a number and
 * status tables. Nothing is cached between the calls, so a caller that wants the state after a
 * change has to fetch it again.
 */
#include "transport/transport_trip_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_document_values.h"
#include "transport/transport_service.h"
#include "utils/record_text.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// Every parameter is named in every call; a missing id (a null text) goes out as the empty text.
QCoro::Task<> tripProcedureCall(QString procedure, QVariantMap arguments)
{
    // Awaiting without using the result still matters: it holds the caller until the backend has
    // answered and lets a refusal surface as an exception.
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
    // The event text goes out exactly as given; no check of its spelling happens on this side.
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

QCoro::Task<QVariantMap> TransportTripService::today(QString driverId, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_driver_id"_s, driverId}};
    // This call bypasses tripProcedureCall because that helper throws the answer away, and here
    // the answer is the point.
    const QVariant answer =
        co_await NorvoBackend::instance().rest().rpc(u"norvo_transport_trip_today"_s, std::move(arguments));
    co_return TransportService::_mapOf(answer);
}

namespace {

// Checks the stored type before the value, because QVariant::toBool would also accept a number
// such as 1 or the text "true". With the check, both of those read as false, as does a missing
// field.
bool tripDayFlag(const QVariantMap &answer, const QString &field)
{
    const QVariant value = answer.value(field);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// Copies one leg's status map into a hash of texts keyed as in the answer. A missing field fails
// the map test too, so a leg without data gives an empty hash rather than an error.
QHash<QString, QString> tripDayStatuses(const QVariantMap &answer, const QString &field)
{
    QHash<QString, QString> statuses;
    const QVariant value = answer.value(field);
    if (!NorvoDocumentValues::isMap(value))
        return statuses;
    // The copy is held in a local because toMap returns a new map on each call, and the loop's
    // begin and end must come from the same one.
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        statuses.insert(it.key(), RecordText::of(map, it.key()));
    return statuses;
}

} // namespace

// Builds the day from an answer map field by field, each with its own fallback, so one malformed
// field does not spoil the others. An empty map, which today gives for an unexpected answer,
// yields a day with no step started, trip number 0 and no statuses.
TransportTripDay TransportTripDay::fromAnswer(const QVariantMap &answer)
{
    TransportTripDay day;
    day.outboundStarted = tripDayFlag(answer, u"outboundStarted"_s);
    day.outboundEnded = tripDayFlag(answer, u"outboundEnded"_s);
    day.returnStarted = tripDayFlag(answer, u"returnStarted"_s);
    day.returnEnded = tripDayFlag(answer, u"returnEnded"_s);
    // The number is read through its text form, so a stored 3 and a stored "3" both give 3.
    day.sessionNo = TransportService::_countOf(answer, u"sessionNo"_s);
    day.outbound = tripDayStatuses(answer, u"outbound"_s);
    // The answer's key is "return", a reserved word in C++, hence the longer member name.
    day.returnStatuses = tripDayStatuses(answer, u"return"_s);
    return day;
}
