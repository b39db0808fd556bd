#pragma once

#include <QCoroTask>
#include <QString>

// The drivers' positions on the backend. Ending a driver's sharing keeps the last position, which
// the contractor's readers then report as not active.
class TransportTrackingService
{
public:
    static QCoro::Task<> stopDriverLocation(QString contractorId, QString driverId, QString schoolId);

private:
    TransportTrackingService() = delete;
};
