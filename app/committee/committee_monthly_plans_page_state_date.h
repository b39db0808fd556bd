#pragma once

#include <QDateTime>
#include <QString>

// Dates as the committee's monthly plan screens show them.
class CommitteeMonthlyPlansPageStateDate
{
public:
    // "dd/MM/yyyy" of the date-time's own calendar day (its own zone, not UTC).
    static QString shortDate(const QDateTime &date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

private:
    CommitteeMonthlyPlansPageStateDate() = delete;
};
