#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The hand-over records of collected money and the day a stored time puts a record on: one rule
// for the day book, the overnight reminder and the daily summary.
class DovraneAccountantClosings
{
public:
    static inline const QString collection = QStringLiteral("dovrane_accountant_daily_closings");

    // A stored time as its writer stored it: a stored time value in UTC (the system writes UTC), a
    // date-time as it is, a text parsed as ISO-8601 keeping the zone it names; nothing otherwise (a
    // number included).
    static std::optional<QDateTime> storedTime(const QVariant &value);
    // The calendar day a stored time carries, in the zone it carries (a UTC time gives its UTC day).
    static std::optional<QDate> storedDay(const QVariant &value);

    // Whether a hand-over record belongs to the school: by its schoolId when it has one; else when
    // its accountantId is the school's id or its schoolName is the school's (both not blank).
    static bool belongsToSchool(const QVariantMap &closing, const QString &schoolId, const QString &schoolName);

private:
    DovraneAccountantClosings() = delete;
};
