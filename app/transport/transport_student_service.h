#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

// The student's view of its school bus, over the backend's transport procedures for one student:
// its registration with driver and car, today's trip with the bus position, its latest trips and
// its home point. The backend serves the student's own account only. Answers of an unexpected
// shape give the empty map or list; failing calls raise to the caller.
class TransportStudentService
{
public:
    static constexpr int kHistoryLimit = 20;

    static QCoro::Task<QVariantMap> transportInfo(QString schoolId, QString studentId);
    static QCoro::Task<QVariantMap> tripStatus(QString schoolId, QString studentId);
    // At most kHistoryLimit trips, in the backend's order.
    static QCoro::Task<QList<QVariantMap>> tripHistory(QString schoolId, QString studentId);
    // The pick-up and drop-off point, in degrees; the backend refuses a point off the globe.
    static QCoro::Task<> setHomeLocation(QString schoolId, QString studentId, double latitude, double longitude);

private:
    TransportStudentService() = delete;
};
