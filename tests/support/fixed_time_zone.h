#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

// The local zone is three hours ahead of UTC (no daylight saving) while it lives.
class FixedTimeZone
{
public:
    FixedTimeZone() : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", "<+03>-3");
        tzset();
    }
    ~FixedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    FixedTimeZone(const FixedTimeZone &) = delete;
    FixedTimeZone &operator=(const FixedTimeZone &) = delete;

private:
    const bool m_had;
    const QByteArray m_old;
};
