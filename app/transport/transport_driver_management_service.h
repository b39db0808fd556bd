#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

// Removes a contractor's driver, ending its students' links or first moving them to another of the
// contractor's drivers; each answers the backend's map (affectedStudents), or the empty map.
class TransportDriverManagementService
{
public:
    static QCoro::Task<QVariantMap> deleteDriver(QString contractorId, QString driverId, QString schoolId);
    static QCoro::Task<QVariantMap> transferStudentsAndDeleteDriver(QString contractorId, QString driverId,
                                                                    QString schoolId, QString targetDriverId);

private:
    TransportDriverManagementService() = delete;
};
