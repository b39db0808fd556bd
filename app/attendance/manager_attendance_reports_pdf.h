#pragma once

#include "attendance/manager_attendance_scope.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QCoroTask>
#include <array>

// What one attendance report prints: the kept students in print order, and per student document id
// the day's status (daily) or the present, absent and excused counts of every recorded day (totals).
struct ManagerAttendanceReport
{
    QString type; // "daily", "classSummary" or "allSummary"
    QString dateKey;
    QString schoolHeader;
    QString classHeader;
    QList<QVariantMap> students;
    QHash<QString, QString> statuses;
    QHash<QString, std::array<int, 3>> totals;
};

// The register's three printable attendance reports, landscape A4 with 20 pt margins: the register
// of one day, the totals of one class, and the totals of every class, one run of pages per grade.
// Options are the export dialog's map: type, schoolId, gradeName, sectionKey, date, schoolHeader,
// classHeader.
class ManagerAttendanceReportsPdf
{
public:
    static inline const QString kDaily = QStringLiteral("daily");
    static inline const QString kClassSummary = QStringLiteral("classSummary");
    static inline const QString kAllSummary = QStringLiteral("allSummary");
    static inline const QString kAllSections = QStringLiteral("__ALL__");

    // Whether a student belongs to the section a report's key names (no key or "__ALL__": all).
    static bool matchesSection(const QVariantMap &student, const QString &sectionKey);
    // Keeps, sorts and counts; fallbackDate stands in for a missing "date" option.
    static ManagerAttendanceReport collect(const QVariantMap &options, const QDate &fallbackDate,
                                           const ManagerAttendanceScope &scope, const QList<QVariantMap> &students,
                                           const QList<QVariantMap> &rows);
    // Reads the students the options may keep (the scope's, of the report's school and, for one
    // class, its grade) and what the report prints of their rows: the day's rows of a daily report,
    // the totals counted in the database otherwise (rows of the school only when exactly one is
    // allowed); collects the report of the options.
    static QCoro::Task<ManagerAttendanceReport> load(QVariantMap options, QDate fallbackDate,
                                                     ManagerAttendanceScope scope);
    static QString title(const QString &type);
    // The title with "_" for blanks, "_" and the day key.
    static QString fileName(const QString &type, const QString &dateKey);
    // The whole document; throws NorvoPdfError (fonts, layout).
    static QByteArray build(const ManagerAttendanceReport &report);

private:
    ManagerAttendanceReportsPdf() = delete;
};
