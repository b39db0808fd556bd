#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QGeoCoordinate>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

// One fix of the device's position.
struct NorvoPosition
{
    QGeoCoordinate coordinate;
    double accuracy = 0; // horizontal, metres; 0 when the source does not say
    double speed = 0;    // metres per second; 0 when the source does not say
    double heading = 0;  // degrees clockwise from north; 0 when the source does not say
    QDateTime timestamp;

    static NorvoPosition fromInfo(const QGeoPositionInfo &info);
};

enum class NorvoLocationPermission { Granted, Denied, DeniedForever };

// A fix that did not come: the time-out or the source's own error, with an Arabic message.
class NorvoLocationError : public std::exception
{
public:
    explicit NorvoLocationError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Positions while the device moves: the first fix, then each fix at least the distance filter away
// from the last one reported. Deleting the stream (or its parent) stops its source.
class NorvoPositionStream : public QObject
{
    Q_OBJECT
public:
    ~NorvoPositionStream() override;

    // Stops the source; nothing is reported afterwards. Safe to call twice.
    void cancel();
    bool isActive() const;
    double distanceFilter() const;

Q_SIGNALS:
    void positionUpdated(const NorvoPosition &position);
    // The source failed (for example its access was withdrawn); the stream goes on waiting.
    void failed(const QString &message);

private:
    friend class NorvoLocation;
    NorvoPositionStream(QGeoPositionInfoSource *source, double distanceFilterMetres, QObject *parent);
    void take(const QGeoPositionInfo &info);

    QGeoPositionInfoSource *m_source = nullptr;
    double m_distanceFilter = 0;
    QGeoCoordinate m_lastReported;
    bool m_active = false;
};

// The device's position service. Qt 6.4 has no permission interface of its own on the desktop, so
// the service counts as on while a position source exists and the permission as granted until a
// source refuses access; a platform (or a test) can install its own answers.
class NorvoLocation
{
public:
    static constexpr double kEarthRadiusMetres = 6378137.0;

    static bool serviceEnabled();
    static NorvoLocationPermission permission();
    // Asks once; a request that fails leaves the permission denied.
    static QCoro::Task<NorvoLocationPermission> requestPermission();
    // One fix at the best accuracy, without a distance filter; NorvoLocationError when none comes
    // within timeoutMs or the source fails.
    static QCoro::Task<NorvoPosition> currentPosition(int timeoutMs);
    // A stream at the best accuracy with the given distance filter, owned by parent; its source
    // starts as soon as the event loop runs, so listeners connected right away hear the first fix.
    // The filter is applied here, whatever the source does.
    static NorvoPositionStream *openStream(double distanceFilterMetres, QObject *parent);

    // Great-circle distance in metres on a sphere of 6,378,137 m.
    static double groundDistance(const QGeoCoordinate &from, const QGeoCoordinate &to);

    // Where positions come from: the system's default source unless replaced (tests replay NMEA
    // logs through QNmeaPositionInfoSource). An empty function goes back to the default.
    using SourceFactory = std::function<QGeoPositionInfoSource *(QObject *parent)>;
    static void setSourceFactory(SourceFactory factory);

    // The service and permission answers; an empty member keeps the desktop's own answer.
    struct PermissionHandler
    {
        std::function<bool()> serviceEnabled;
        std::function<NorvoLocationPermission()> check;
        std::function<NorvoLocationPermission()> request;
    };
    static void setPermissionHandler(PermissionHandler handler);

private:
    NorvoLocation() = delete;
};
