#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// The one clock of the application. Every time the client writes comes from here, so that tests can
// put it at a known instant.
class NorvoClock
{
public:
    // Microseconds since the Unix epoch.
    using Source = std::function<qint64()>;

    static qint64 nowMicroseconds();
    // Now in UTC (to the millisecond; QDateTime holds no finer part).
    static QDateTime now();
    // Now as UTC ISO-8601 text: milliseconds always, microseconds when not zero, then "Z".
    static QString isoNow();
    // Microseconds since the epoch for a new id: never the same twice in this process, and increasing
    // even when the clock stands still or steps back.
    static qint64 uniqueMicroseconds();

    // The UTC ISO-8601 text of an instant given in microseconds since the epoch.
    static QString isoText(qint64 microsecondsSinceEpoch);

    // Replaces the system clock (tests only); an empty source puts the system clock back.
    static void setSource(Source source);

private:
    NorvoClock() = delete;
};
