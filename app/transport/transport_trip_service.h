#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A driver's trip of the day as the backend reports it: the four steps (only the value true counts),
// the trip number (0 when missing or no whole number) and each student's status on either leg
// (keys and values as texts; a field that is no map gives no statuses).
struct TransportTripDay
{
    bool outboundStarted = false;
    bool outboundEnded = false;
    bool returnStarted = false;
    bool returnEnded = false;
    int sessionNo = 0;
    QHash<QString, QString> outbound;
    QHash<QString, QString> returnStatuses;

    static TransportTripDay fromAnswer(const QVariantMap &answer);
};

// The changes of a driver's trip of the day: each is one call of the backend's trip procedures,
// which check the caller, the students and the step, and answer nothing the client reads. A
// refusal reaches the caller unchanged (a "boarded" before "arrived" holds "mark driver arrival
// first"). Ids missing from the driver's profile go out as empty texts, never left out.
class TransportTripService
{
public:
    static QCoro::Task<> startOutbound(QString contractorId, QString driverId, QString schoolId);
    // event: "arrived", "boarded" or "absent".
    static QCoro::Task<> outboundStudentEvent(QString driverId, QString event, QString schoolId, QString studentId,
                                              QString studentName);
    static QCoro::Task<> arriveSchool(QString driverId, QString schoolId);
    // Starts the return leg with exactly these students not riding, or replaces that set while the
    // leg runs; a student already dropped at home stays so.
    static QCoro::Task<> startReturn(QString contractorId, QString driverId, QStringList notBoardedIds,
                                     QString schoolId);
    static QCoro::Task<> deliveredHome(QString driverId, QString schoolId, QString studentId, QString studentName);
    static QCoro::Task<> endReturn(QString driverId, QString schoolId);
    // Deletes the running trip with its students' statuses.
    static QCoro::Task<> cancelTrip(QString driverId, QString schoolId);
    // Today's trip of the driver, the answer map copied; the empty map for any other answer.
    static QCoro::Task<QVariantMap> today(QString driverId, QString schoolId);

private:
    TransportTripService() = delete;
};
