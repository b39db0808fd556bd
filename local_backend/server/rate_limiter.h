#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMutex>

// Requests per client address within a time window, as a token bucket per address: a full
// bucket holds `limit` requests and fills again over `windowMs`. Safe to use from any thread.
class RateLimiter
{
public:
    // True when the address may make one more request now; counts it.
    bool take(const QHostAddress &address, qint64 limit, qint64 windowMs, qint64 nowMs);
    void clear();

private:
    struct Bucket
    {
        double tokens = 0;
        qint64 updatedMs = 0;
    };
    QMutex m_mutex;
    QHash<QString, Bucket> m_buckets;
    qint64 m_lastSweepMs = 0;
};
