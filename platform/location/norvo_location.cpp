#include "norvo_location.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QtMath>

using namespace Qt::StringLiterals;

// Placeholder bodies until the position layer lands: no service, no fix.

NorvoPosition NorvoPosition::fromInfo(const QGeoPositionInfo &info)
{
    NorvoPosition position;
    position.coordinate = info.coordinate();
    position.timestamp = info.timestamp();
    return position;
}

NorvoPositionStream::NorvoPositionStream(QGeoPositionInfoSource *source, double distanceFilterMetres, QObject *parent)
    : QObject(parent), m_source(source), m_distanceFilter(distanceFilterMetres)
{
}

NorvoPositionStream::~NorvoPositionStream() = default;

void NorvoPositionStream::cancel()
{
    m_active = false;
}

bool NorvoPositionStream::isActive() const
{
    return m_active;
}

double NorvoPositionStream::distanceFilter() const
{
    return m_distanceFilter;
}

void NorvoPositionStream::take(const QGeoPositionInfo &) {}

bool NorvoLocation::serviceEnabled()
{
    return false;
}

NorvoLocationPermission NorvoLocation::permission()
{
    return NorvoLocationPermission::Denied;
}

QCoro::Task<NorvoLocationPermission> NorvoLocation::requestPermission()
{
    co_return NorvoLocationPermission::Denied;
}

QCoro::Task<NorvoPosition> NorvoLocation::currentPosition(int)
{
    throw NorvoLocationError(u"خدمة الموقع غير متاحة"_s);
    co_return NorvoPosition{};
}

NorvoPositionStream *NorvoLocation::openStream(double distanceFilterMetres, QObject *parent)
{
    return new NorvoPositionStream(nullptr, distanceFilterMetres, parent);
}

double NorvoLocation::groundDistance(const QGeoCoordinate &from, const QGeoCoordinate &to)
{
    // Haversine on the sphere.
    const double lat1 = qDegreesToRadians(from.latitude());
    const double lat2 = qDegreesToRadians(to.latitude());
    const double dLat = lat2 - lat1;
    const double dLng = qDegreesToRadians(to.longitude() - from.longitude());
    const double h = qSin(dLat / 2) * qSin(dLat / 2) + qCos(lat1) * qCos(lat2) * qSin(dLng / 2) * qSin(dLng / 2);
    return 2 * kEarthRadiusMetres * qAsin(qMin(1.0, qSqrt(h)));
}

void NorvoLocation::setSourceFactory(SourceFactory) {}

void NorvoLocation::setPermissionHandler(PermissionHandler) {}
