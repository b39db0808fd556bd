#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

// The drivers' positions on the backend. Ending a driver's sharing keeps the last position, which
// the contractor's readers then report as not active.
class TransportTrackingService
{
public:
    static QCoro::Task<> stopDriverLocation(QString contractorId, QString driverId, QString schoolId);
    // Publishes the driver's current position on a running trip ("to_school" or "return").
    static QCoro::Task<> updateDriverLocation(QString contractorId, QString driverId, QString schoolId,
                                              QString tripType, double accuracy, double heading, double latitude,
                                              double longitude, double speed);
    // The last positions of the contractor's drivers at the school (driverId, latitude, longitude,
    // heading, tripType, updatedAt, isActive), in the backend's order; empty for any answer that is
    // not a list.
    static QCoro::Task<QList<QVariantMap>> contractorDriverLocations(QString contractorId, QString schoolId);

private:
    TransportTrackingService() = delete;
};
