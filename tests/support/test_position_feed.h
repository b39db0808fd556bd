#pragma once
// Positions on demand for screen tests. While installed, every position source the app makes is a
// QNmeaPositionInfoSource in real-time mode reading a pipe of this feed, and the service and its
// permission are granted. push() writes one $GPRMC sentence to every pipe; a source made after a
// push first reads the latest position, as a receiver that already has a fix. Sources report a
// pushed position a few milliseconds later, from the event loop: wait on the signal, not on time.
// Header only, like the other test services.

#include "location/norvo_location.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QNmeaPositionInfoSource>
#include <QPointer>
#include <QtMath>
#include <cstring>
#include <functional>
#include <memory>

// A sequential device that reads what was fed to it and says so with readyRead.
class TestPositionPipe : public QIODevice
{
public:
    explicit TestPositionPipe(QObject *parent = nullptr) : QIODevice(parent) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }
    bool canReadLine() const override { return m_pending.contains('\n') || QIODevice::canReadLine(); }

    void feed(const QByteArray &bytes)
    {
        ++m_feeds;
        m_pending += bytes;
        Q_EMIT readyRead();
    }
    int feeds() const { return m_feeds; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin<qint64>(maxSize, m_pending.size());
        std::memcpy(data, m_pending.constData(), size_t(count));
        m_pending.remove(0, count);
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_pending;
    int m_feeds = 0;
};

// A real-time NMEA source that says when it is started, so the feed can hand it the latest fix
// (data already waiting at the start is not read).
class TestPositionFeedSource : public QNmeaPositionInfoSource
{
public:
    TestPositionFeedSource(std::function<void()> onStart, QObject *parent)
        : QNmeaPositionInfoSource(RealTimeMode, parent), m_onStart(std::move(onStart))
    {
    }
    void startUpdates() override
    {
        QNmeaPositionInfoSource::startUpdates();
        m_onStart();
    }
    void requestUpdate(int timeout = 0) override
    {
        QNmeaPositionInfoSource::requestUpdate(timeout);
        m_onStart();
    }

private:
    std::function<void()> m_onStart;
};

class TestPositionFeed
{
public:
    TestPositionFeed() = default;
    ~TestPositionFeed() { uninstall(); }
    TestPositionFeed(const TestPositionFeed &) = delete;
    TestPositionFeed &operator=(const TestPositionFeed &) = delete;

    void install()
    {
        NorvoLocation::setSourceFactory([state = m_state](QObject *parent) { return makeSource(state, parent); });
        NorvoLocation::PermissionHandler granted;
        granted.serviceEnabled = [] { return true; };
        granted.check = [] { return NorvoLocationPermission::Granted; };
        granted.request = [] { return NorvoLocationPermission::Granted; };
        NorvoLocation::setPermissionHandler(granted);
        m_installed = true;
    }

    // Back to the system's sources and answers.
    void uninstall()
    {
        if (!m_installed)
            return;
        NorvoLocation::setSourceFactory({});
        NorvoLocation::setPermissionHandler({});
        m_installed = false;
    }

    // One fix at (lat, lng) in degrees, speed in metres per second, heading in degrees.
    void push(double lat, double lng, double speed = 0, double heading = 0)
    {
        m_state->latest = rmcSentence(nextTime(), lat, lng, speed, heading);
        for (const QPointer<TestPositionPipe> &pipe : std::as_const(m_state->pipes)) {
            if (pipe)
                pipe->feed(m_state->latest);
        }
    }

    int sourcesMade() const { return m_state->made; }
    // Sources made by this feed that still exist (a stream deletes its source later, from the loop).
    int sourcesAlive() const
    {
        int alive = 0;
        for (const QPointer<TestPositionPipe> &pipe : m_state->pipes)
            alive += pipe ? 1 : 0;
        return alive;
    }

    // One $GPRMC sentence with its checksum and line end.
    static QByteArray rmcSentence(const QDateTime &utc, double lat, double lng, double speed = 0, double heading = 0)
    {
        const QByteArray body = QByteArrayLiteral("GPRMC,") + utc.toString(u"HHmmss").toLatin1() + '.'
            + QByteArray::number(utc.time().msec() / 10).rightJustified(2, '0') + ",A," + nmeaAngle(lat, 2) + ','
            + (lat < 0 ? 'S' : 'N') + ',' + nmeaAngle(lng, 3) + ',' + (lng < 0 ? 'W' : 'E') + ','
            + QByteArray::number(speed / 0.514444, 'f', 2) + ',' + QByteArray::number(heading, 'f', 1) + ','
            + utc.toString(u"ddMMyy").toLatin1() + ",,,A";
        return withChecksum(body);
    }

    // "$" body "*" checksum CR LF; the checksum is the XOR of the body's bytes.
    static QByteArray withChecksum(const QByteArray &body)
    {
        quint8 sum = 0;
        for (const char c : body)
            sum ^= quint8(c);
        return '$' + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
    }

private:
    // Degrees as NMEA's (d)ddmm.mmmmm, without the sign.
    static QByteArray nmeaAngle(double value, int degreeDigits)
    {
        const double magnitude = qAbs(value);
        int degrees = int(magnitude);
        double minutes = (magnitude - degrees) * 60;
        if (minutes >= 59.999995) {
            degrees += 1;
            minutes = 0;
        }
        return QByteArray::number(degrees).rightJustified(degreeDigits, '0')
            + QByteArray::number(minutes, 'f', 5).rightJustified(8, '0');
    }

    // Sentences of one source with the same time count as one fix, so every push gets a later one.
    QDateTime nextTime()
    {
        QDateTime now = QDateTime::currentDateTimeUtc();
        now = now.addMSecs(-(now.time().msec() % 10));
        m_clock = (m_clock.isValid() && now <= m_clock) ? m_clock.addMSecs(10) : now;
        return m_clock;
    }

    // Shared with the factory and the sources, which may outlive the feed.
    struct State
    {
        QList<QPointer<TestPositionPipe>> pipes;
        QByteArray latest;
        int made = 0;
    };

    static QGeoPositionInfoSource *makeSource(const std::shared_ptr<State> &state, QObject *parent)
    {
        auto *pipe = new TestPositionPipe();
        QPointer<TestPositionPipe> guard(pipe);
        // Once the source runs, the latest fix as fresh data from the loop, unless a newer push
        // reached the pipe first.
        auto handLatest = [weak = std::weak_ptr<State>(state), guard] {
            const auto shared = weak.lock();
            if (!shared || shared->latest.isEmpty() || !guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, sentence = shared->latest, feedsBefore = guard->feeds()] {
                    if (guard && guard->feeds() == feedsBefore)
                        guard->feed(sentence);
                },
                Qt::QueuedConnection);
        };
        auto *source = new TestPositionFeedSource(handLatest, parent);
        pipe->setParent(source);
        source->setDevice(pipe);
        state->pipes << pipe;
        ++state->made;
        return source;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    QDateTime m_clock;
    bool m_installed = false;
};
