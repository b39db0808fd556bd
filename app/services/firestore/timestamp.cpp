#include "services/firestore/timestamp.h"

#include "services/norvo_clock.h"

#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

const QRegularExpression &isoPattern()
{
    static const QRegularExpression pattern(
        uR"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"_s);
    return pattern;
}

// A Timestamp inside a QVariant reads as its ISO text (filters and text forms see it so).
const bool registered = QMetaType::registerConverter<Timestamp, QString>(&Timestamp::toIsoUtc);

} // namespace

Timestamp Timestamp::fromDate(const QDateTime &date)
{
    return Timestamp(date.toMSecsSinceEpoch() * 1000);
}

Timestamp Timestamp::fromMicrosecondsSinceEpoch(qint64 microseconds)
{
    return Timestamp(microseconds);
}

Timestamp Timestamp::now()
{
    return Timestamp(NorvoClock::nowMicroseconds());
}

std::optional<Timestamp> Timestamp::parse(const QString &text)
{
    const QRegularExpressionMatch m = isoPattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    QString fraction = m.captured(7).left(6);
    while (fraction.size() < 6)
        fraction += u'0';
    const qint64 micro = fraction.toLongLong();

    // Fields beyond their range carry over (month 13 is January of the next year). QDate has no
    // year 0: the astronomical year 0 is its year -1.
    QDate date(year <= 0 ? year - 1 : year, 1, 1);
    date = date.addMonths(month - 1).addDays(day - 1);
    if (!date.isValid())
        return std::nullopt;
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    date = date.addDays(seconds / 86400);
    const QTime time = QTime(0, 0).addSecs(int(seconds % 86400));

    qint64 ms = 0;
    if (m.capturedLength(8) == 0) {
        ms = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    } else {
        ms = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
        if (m.capturedLength(9) > 0) {
            const qint64 offset = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60000LL;
            ms += m.captured(9) == u"-" ? offset : -offset;
        }
    }
    return Timestamp(ms * 1000 + micro);
}

QDateTime Timestamp::toDate() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), Qt::LocalTime);
}

qint64 Timestamp::millisecondsSinceEpoch() const
{
    return floorDiv(m_microseconds, 1000);
}

QString Timestamp::toIsoUtc() const
{
    return NorvoClock::isoText(m_microseconds);
}

int Timestamp::compareTo(const Timestamp &other) const
{
    return m_microseconds < other.m_microseconds ? -1 : m_microseconds > other.m_microseconds ? 1 : 0;
}

