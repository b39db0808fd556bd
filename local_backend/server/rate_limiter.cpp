/*
 * Limits how often an address may ask by refilling its token bucket in proportion to the time
 * since its last call.
 */
#include "rate_limiter.h"

#include <QMutexLocker>
#include <algorithm>

bool RateLimiter::take(const QHostAddress &address, qint64 limit, qint64 windowMs, qint64 nowMs)
{
    // A zero or negative limit or window turns the limiting off, and the division below never sees
    // a zero.
    if (limit <= 0 || windowMs <= 0)
        return true;
    // 60 requests per 60000 ms give 0.001 tokens a millisecond, so an emptied bucket allows a
    // request again after 1000 ms.
    const double perMs = double(limit) / double(windowMs);
    QMutexLocker lock(&m_mutex);
    // Full buckets tell nothing: drop them now and then so that many addresses cost no memory.
    if (nowMs - m_lastSweepMs > windowMs) {
        m_lastSweepMs = nowMs;
        // Dropping a full bucket changes no answer, since an unknown address starts with a full
        // one.
        m_buckets.removeIf([&](const auto &it) {
            return it.value().tokens + double(nowMs - it.value().updatedMs) * perMs >= double(limit);
        });
    }
    const QString key = address.toString();
    auto it = m_buckets.find(key);
    if (it == m_buckets.end())
        it = m_buckets.insert(key, Bucket{double(limit), nowMs});
    Bucket &b = *it;
    b.tokens = std::min(double(limit), b.tokens + double(nowMs - b.updatedMs) * perMs);
    b.updatedMs = nowMs;
    if (b.tokens < 1.0)
        return false;
    b.tokens -= 1.0;
    return true;
}

void RateLimiter::clear()
{
    QMutexLocker lock(&m_mutex);
    m_buckets.clear();
}
