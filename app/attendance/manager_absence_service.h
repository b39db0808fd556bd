#pragma once

#include "attendance/manager_attendance_scope.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The students absent on one day, by grade: grade names in display order, each grade's student
// records in name order.
struct ManagerAbsentGroups
{
    QStringList gradeNames;
    QHash<QString, QList<QVariantMap>> students;
    bool isEmpty() const { return gradeNames.isEmpty(); }
};

// A student whose absences (every stored day) have reached an alert level.
struct ManagerAbsenceAlert
{
    QString studentId;
    QString studentName;
    QString schoolId;
    QString schoolName;
    QString gradeName;
    QString sectionName;
    int absenceCount = 0;
};

// Reads of the manager's daily attendance rows that nothing writes back. The day's list fetches the
// day's daily rows marked "غائب", filtered on the server (with the school when the scope has exactly
// one); the alerts get each student's absences counted in the database. The scope's students are
// read as the scope gives them.
class ManagerAbsenceService
{
public:
    static inline const QString kNoGrade = QStringLiteral("بدون صف");

    // 21, 19, 14 or 7: the highest level the count has reached; 0 below 7.
    static int alertLevel(int absenceCount);
    // Students of the scope with an alert level, most absences first, then by name.
    static QCoro::Task<QList<ManagerAbsenceAlert>> loadAlerts(ManagerAttendanceScope scope);
    // The scope's students marked "غائب" on the day ("yyyy-MM-dd").
    static QCoro::Task<ManagerAbsentGroups> absentGroups(ManagerAttendanceScope scope, QString dayKey);

    // The name a list shows for a student record: fullName, else name, else "طالب".
    static QString displayName(const QVariantMap &student);

private:
    ManagerAbsenceService() = delete;
};
