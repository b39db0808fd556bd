#include "services/norvo_clock.h"

#include "backend/json_codec.h"

#include <chrono>

namespace {

NorvoClock::Source &source()
{
    static NorvoClock::Source s;
    return s;
}

qint64 &lastUnique()
{
    static qint64 last = 0;
    return last;
}

qint64 clockFloorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

qint64 NorvoClock::nowMicroseconds()
{
    if (source())
        return source()();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QDateTime NorvoClock::now()
{
    return QDateTime::fromMSecsSinceEpoch(clockFloorDiv(nowMicroseconds(), 1000), Qt::UTC);
}

QString NorvoClock::isoNow()
{
    return isoText(nowMicroseconds());
}

QString NorvoClock::isoText(qint64 microsecondsSinceEpoch)
{
    const qint64 ms = clockFloorDiv(microsecondsSinceEpoch, 1000);
    const int micro = int(microsecondsSinceEpoch - ms * 1000);
    return NorvoJson::isoUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), micro);
}

qint64 NorvoClock::uniqueMicroseconds()
{
    qint64 &last = lastUnique();
    last = qMax(nowMicroseconds(), last + 1);
    return last;
}

void NorvoClock::setSource(Source s)
{
    source() = std::move(s);
}
