#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Dates as the committee's plan screens show them.
class CommitteeMonthlyPlansPageStateDate
{
public:
    // "dd/MM/yyyy" of the date-time's own calendar day (its own zone, not UTC).
    static QString shortDate(const QDateTime &date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }
    // The local calendar day of a stored time (a timestamp, a date-time or an ISO-8601 text) as
    // shortDate writes it: a plan stored as UTC for a local midnight keeps the day it was chosen
    // for. `missing` when the value is absent or unreadable.
    static QString localDay(const QVariant &stored, const QString &missing = QStringLiteral("-"));

private:
    CommitteeMonthlyPlansPageStateDate() = delete;
};
