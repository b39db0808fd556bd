#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <compare>
#include <optional>

// One instant, to the microsecond: the value a read hands out for a stored date text under a key
// ending in "at".
class Timestamp
{
public:
    Timestamp() = default;

    static Timestamp fromDate(const QDateTime &date);
    static Timestamp fromMicrosecondsSinceEpoch(qint64 microseconds);
    static Timestamp now();

    // The instant of an ISO-8601 text: [+-]yyyy[yy][-]MM[-]dd, then optionally "T" or a blank and
    // HH[[:]mm[[:]ss[(.|,)fraction]]], then optionally a zone ([ ]Z, [ ]+HH[[:]mm], [ ]-HH[[:]mm]).
    // A text without a zone is a local time. Fractions are kept down to microseconds. Nothing when the
    // text has another shape.
    static std::optional<Timestamp> parse(const QString &text);

    // The instant as a local date-time (to the millisecond).
    QDateTime toDate() const;
    // Rounded toward minus infinity.
    qint64 millisecondsSinceEpoch() const;
    qint64 microsecondsSinceEpoch() const { return m_microseconds; }
    // UTC ISO-8601 text, as the client writes times.
    QString toIsoUtc() const;

    int compareTo(const Timestamp &other) const;
    friend bool operator==(const Timestamp &, const Timestamp &) = default;
    friend auto operator<=>(const Timestamp &, const Timestamp &) = default;

private:
    explicit Timestamp(qint64 microseconds) : m_microseconds(microseconds) {}
    qint64 m_microseconds = 0;
};

Q_DECLARE_METATYPE(Timestamp)
