/*
 * Sends one named backend procedure call per method and shapes the answer for the caller. Each
 * method packs its ids and values into a map keyed by parameter name and awaits the shared helper.
 * The reads then pass the raw answer through TransportService's converters to get a map or a list.
 * No state is kept between calls, and an exception from the client passes through to the awaiting
 * caller.
 */
#include "transport/transport_student_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "transport/transport_service.h"

using namespace Qt::StringLiterals;

namespace {

// Both parameters are taken by value because a coroutine keeps such copies in its own frame, while
// a reference could dangle once the call is suspended.
QCoro::Task<QVariant> transportStudentCall(QString procedure, QVariantMap arguments)
{
    co_return co_await NorvoBackend::instance().rest().rpc(std::move(procedure), std::move(arguments));
}

} // namespace

QCoro::Task<QVariantMap> TransportStudentService::transportInfo(QString schoolId, QString studentId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_student_id"_s, studentId}};
    co_return TransportService::_mapOf(co_await transportStudentCall(u"norvo_transport_student_info"_s,
                                                                     std::move(arguments)));
}

QCoro::Task<QVariantMap> TransportStudentService::tripStatus(QString schoolId, QString studentId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_student_id"_s, studentId}};
    co_return TransportService::_mapOf(co_await transportStudentCall(u"norvo_transport_student_trip_status"_s,
                                                                     std::move(arguments)));
}

QCoro::Task<QList<QVariantMap>> TransportStudentService::tripHistory(QString schoolId, QString studentId)
{
    // The cap is only sent along as p_limit; the list that comes back is not counted or cut here.
    QVariantMap arguments{{u"p_school_id"_s, schoolId},
                          {u"p_student_id"_s, studentId},
                          {u"p_limit"_s, kHistoryLimit}};
    co_return TransportService::_listOf(co_await transportStudentCall(u"norvo_transport_student_trip_history"_s,
                                                                      std::move(arguments)));
}

QCoro::Task<> TransportStudentService::setHomeLocation(QString schoolId, QString studentId, double latitude,
                                                       double longitude)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId},
                          {u"p_student_id"_s, studentId},
                          {u"p_latitude"_s, latitude},
                          {u"p_longitude"_s, longitude}};
    // The answer is awaited but not read, so a normal return means only that the call did not
    // raise.
    co_await transportStudentCall(u"norvo_transport_set_student_home"_s, std::move(arguments));
}
