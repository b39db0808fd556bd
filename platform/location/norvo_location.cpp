#include "norvo_location.h"

#include <QCoroSignal>
#include <QDebug>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QTimer>
#include <QtMath>
#include <cmath>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct NorvoLocationState
{
    NorvoLocation::SourceFactory factory;
    NorvoLocation::PermissionHandler handler;
    // A source refused access; cleared again by the next fix that comes.
    bool accessRefused = false;
};

NorvoLocationState &locationState()
{
    static NorvoLocationState state;
    return state;
}

QString locationNoSourceText()
{
    return u"خدمة الموقع غير متاحة على هذا الجهاز"_s;
}

QString locationTimeoutText()
{
    return u"لم يتم تحديد الموقع خلال الوقت المحدد"_s;
}

QString locationErrorText(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return u"لا يملك التطبيق إذن الوصول إلى الموقع"_s;
    case QGeoPositionInfoSource::ClosedError:
        return u"انقطع الاتصال بخدمة الموقع"_s;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return locationTimeoutText();
    case QGeoPositionInfoSource::UnknownSourceError:
    case QGeoPositionInfoSource::NoError:
        break;
    }
    return u"حدث خطأ غير معروف في خدمة الموقع"_s;
}

// Satellites first: the platforms map this preference to their best accuracy, and a source without
// satellites falls back to what it has.
QGeoPositionInfoSource *makeLocationSource(QObject *parent)
{
    const auto &factory = locationState().factory;
    QGeoPositionInfoSource *source = factory ? factory(parent) : QGeoPositionInfoSource::createDefaultSource(parent);
    if (source)
        source->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
    return source;
}

bool usableFix(const QGeoPositionInfo &info)
{
    return info.isValid() && info.coordinate().isValid();
}

double finiteAttribute(const QGeoPositionInfo &info, QGeoPositionInfo::Attribute attribute)
{
    if (!info.hasAttribute(attribute))
        return 0;
    const double value = info.attribute(attribute);
    return qIsFinite(value) ? value : 0;
}

} // namespace

// Sources are deleted later: the last signal may still be on the source's own stack. (Outside the
// anonymous namespace: a coroutine frame of the public interface holds one.)
struct NorvoLocationSourceDeleter
{
    void operator()(QGeoPositionInfoSource *source) const
    {
        source->disconnect();
        source->deleteLater();
    }
};

// Settles once: the first usable fix, the source's error or the time-out.
class NorvoLocationFixWaiter : public QObject
{
    Q_OBJECT
public:
    NorvoLocationFixWaiter(QGeoPositionInfoSource *source, int timeoutMs) : QObject(source)
    {
        connect(source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
            if (done || !usableFix(info))
                return;
            locationState().accessRefused = false;
            fix = info;
            settle();
        });
        connect(source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
            if (done || error == QGeoPositionInfoSource::NoError)
                return;
            if (error == QGeoPositionInfoSource::AccessError)
                locationState().accessRefused = true;
            errorText = locationErrorText(error);
            qDebug().noquote() << "NorvoLocation:" << errorText;
            settle();
        });
        // Our own limit as well, for sources that do not keep theirs.
        if (timeoutMs > 0) {
            m_timer.setSingleShot(true);
            connect(&m_timer, &QTimer::timeout, this, [this] {
                errorText = locationTimeoutText();
                settle();
            });
            m_timer.start(timeoutMs);
        }
    }

    bool done = false;
    std::optional<QGeoPositionInfo> fix;
    QString errorText;

Q_SIGNALS:
    void settled();

private:
    void settle()
    {
        if (done)
            return;
        done = true;
        m_timer.stop();
        Q_EMIT settled();
    }

    QTimer m_timer;
};

NorvoPosition NorvoPosition::fromInfo(const QGeoPositionInfo &info)
{
    NorvoPosition position;
    position.coordinate = info.coordinate();
    position.accuracy = finiteAttribute(info, QGeoPositionInfo::HorizontalAccuracy);
    position.speed = finiteAttribute(info, QGeoPositionInfo::GroundSpeed);
    position.heading = finiteAttribute(info, QGeoPositionInfo::Direction);
    position.timestamp = info.timestamp();
    return position;
}

NorvoPositionStream::NorvoPositionStream(QGeoPositionInfoSource *source, double distanceFilterMetres, QObject *parent)
    : QObject(parent), m_source(source), m_distanceFilter(qMax(0.0, distanceFilterMetres))
{
    if (!m_source) {
        QMetaObject::invokeMethod(this, [this] { Q_EMIT failed(locationNoSourceText()); }, Qt::QueuedConnection);
        return;
    }
    m_source->setParent(this);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &NorvoPositionStream::take);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        if (error == QGeoPositionInfoSource::NoError)
            return;
        if (error == QGeoPositionInfoSource::AccessError)
            locationState().accessRefused = true;
        // Reported from the event loop: never inside startUpdates, nor re-entrantly in a listener.
        const QString text = locationErrorText(error);
        qDebug().noquote() << "NorvoLocation:" << text;
        QMetaObject::invokeMethod(
            this, [this, text] {
                if (m_active)
                    Q_EMIT failed(text);
            },
            Qt::QueuedConnection);
    });
    m_active = true;
    // Started from the event loop: some sources give their first fix inside startUpdates, before
    // the caller could listen.
    QMetaObject::invokeMethod(
        this, [this] {
            if (m_active)
                m_source->startUpdates();
        },
        Qt::QueuedConnection);
}

NorvoPositionStream::~NorvoPositionStream()
{
    cancel();
    if (m_source) {
        m_source->setParent(nullptr);
        NorvoLocationSourceDeleter{}(m_source);
        m_source = nullptr;
    }
}

void NorvoPositionStream::cancel()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_source) {
        disconnect(m_source, nullptr, this, nullptr);
        m_source->stopUpdates();
    }
}

bool NorvoPositionStream::isActive() const
{
    return m_active;
}

double NorvoPositionStream::distanceFilter() const
{
    return m_distanceFilter;
}

void NorvoPositionStream::take(const QGeoPositionInfo &info)
{
    if (!m_active || !usableFix(info))
        return;
    locationState().accessRefused = false;
    if (m_lastReported.isValid() && NorvoLocation::groundDistance(m_lastReported, info.coordinate()) < m_distanceFilter)
        return;
    m_lastReported = info.coordinate();
    Q_EMIT positionUpdated(NorvoPosition::fromInfo(info));
}

bool NorvoLocation::serviceEnabled()
{
    const auto &handler = locationState().handler;
    if (handler.serviceEnabled)
        return handler.serviceEnabled();
    std::unique_ptr<QGeoPositionInfoSource, NorvoLocationSourceDeleter> source(makeLocationSource(nullptr));
    return source && source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

NorvoLocationPermission NorvoLocation::permission()
{
    const auto &handler = locationState().handler;
    if (handler.check)
        return handler.check();
    return locationState().accessRefused ? NorvoLocationPermission::Denied : NorvoLocationPermission::Granted;
}

QCoro::Task<NorvoLocationPermission> NorvoLocation::requestPermission()
{
    const auto request = locationState().handler.request;
    if (!request)
        co_return permission();
    NorvoLocationPermission answer = NorvoLocationPermission::Denied;
    try {
        answer = request();
    } catch (...) {
        answer = NorvoLocationPermission::Denied;
    }
    co_return answer;
}

QCoro::Task<NorvoPosition> NorvoLocation::currentPosition(int timeoutMs)
{
    std::unique_ptr<QGeoPositionInfoSource, NorvoLocationSourceDeleter> source(makeLocationSource(nullptr));
    if (!source)
        throw NorvoLocationError(locationNoSourceText());
    QPointer<NorvoLocationFixWaiter> waiter = new NorvoLocationFixWaiter(source.get(), timeoutMs);
    source->requestUpdate(qMax(0, timeoutMs));
    if (!waiter->done)
        co_await qCoro(waiter.get(), &NorvoLocationFixWaiter::settled);
    if (!waiter || !waiter->fix)
        throw NorvoLocationError(waiter && !waiter->errorText.isEmpty() ? waiter->errorText : locationTimeoutText());
    co_return NorvoPosition::fromInfo(*waiter->fix);
}

NorvoPositionStream *NorvoLocation::openStream(double distanceFilterMetres, QObject *parent)
{
    return new NorvoPositionStream(makeLocationSource(nullptr), distanceFilterMetres, parent);
}

double NorvoLocation::groundDistance(const QGeoCoordinate &from, const QGeoCoordinate &to)
{
    // Haversine on the sphere.
    const double lat1 = qDegreesToRadians(from.latitude());
    const double lat2 = qDegreesToRadians(to.latitude());
    const double dLat = lat2 - lat1;
    const double dLng = qDegreesToRadians(to.longitude() - from.longitude());
    const double h = qSin(dLat / 2) * qSin(dLat / 2) + qCos(lat1) * qCos(lat2) * qSin(dLng / 2) * qSin(dLng / 2);
    // To the micrometre: no fix is that good, and a point built 100 m away then measures 100, not
    // 100 plus the rounding of its degrees, so limits like "within 100 m" hold as written.
    const double metres = 2 * kEarthRadiusMetres * qAsin(qMin(1.0, qSqrt(h)));
    return std::round(metres * 1e6) / 1e6;
}

void NorvoLocation::setSourceFactory(SourceFactory factory)
{
    // A refusal belongs to the sources that gave it.
    locationState().factory = std::move(factory);
    locationState().accessRefused = false;
}

void NorvoLocation::setPermissionHandler(PermissionHandler handler)
{
    locationState().handler = std::move(handler);
}

#include "norvo_location.moc"
