/*
 * Joins student records with their absences in memory, matching on the student's document id. One
 * path takes a count per student and keeps those that reach an alert level; the other takes the
 * absent rows of one day and groups the students by grade. In both, the student list drives the
 * result, so an absence whose student is not among the scope's records yields nothing. Coroutine
 * parameters are taken by value because they must outlive each suspension at co_await.
 */
#include "attendance/manager_absence_service.h"

#include "attendance/manager_attendance_counts.h"
#include "services/norvo_document_store.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kDailyType = u"dailyGeneral"_s;
// This is the stored value, used in the query, the recheck and the count, not just a text for
// display. Changing it would stop existing rows from matching.
const QString kAbsent = u"غائب"_s;

// The scope's daily rows marked absent on one day. The containment filter matches the exact texts;
// the rows are checked again here because the store's fall-back compares text forms on this side.
QCoro::Task<QList<QVariantMap>> absentRows(ManagerAttendanceScope scope, QString dayKey)
{
    // Starts from the scope's own conditions and adds to them, so the day query keeps whatever
    // school limit the scope sets.
    QVariantMap filter = scope.scopedFilter();
    filter.insert(u"attendanceType"_s, kDailyType);
    filter.insert(u"status"_s, kAbsent);
    filter.insert(u"date"_s, dayKey);
    QList<QVariantMap> rows = co_await NorvoDocumentStore::where(u"attendance"_s, filter);
    rows.removeIf([&dayKey](const QVariantMap &row) {
        return RecordText::of(row, u"attendanceType"_s) != kDailyType || RecordText::of(row, u"status"_s) != kAbsent
               || RecordText::of(row, u"date"_s) != dayKey;
    });
    co_return rows;
}

QCoro::Task<QList<QVariantMap>> scopeStudents(ManagerAttendanceScope scope)
{
    co_return co_await NorvoDocumentStore::where(u"students"_s, scope.scopedFilter());
}

} // namespace

int ManagerAbsenceService::alertLevel(int absenceCount)
{
    // Goes from the highest level down and stops at the first one reached: 20 gives 19, 13 gives
    // 7, 6 gives 0. In ascending order every count from 7 up would give 7.
    for (int level : {21, 19, 14, 7}) {
        if (absenceCount >= level)
            return level;
    }
    return 0;
}

QString ManagerAbsenceService::displayName(const QVariantMap &student)
{
    return RecordText::first(student, {u"fullName"_s, u"name"_s}, u"طالب"_s);
}

QCoro::Task<QList<ManagerAbsenceAlert>> ManagerAbsenceService::loadAlerts(ManagerAttendanceScope scope)
{
    const QList<QVariantMap> students = co_await scopeStudents(scope);
    // The absent rows of the allowed schools, counted per student in the database.
    std::optional<QStringList> rowSchools;
    // An empty list of allowed schools is passed on as no value at all, not as an empty list.
    if (!scope.allowedSchoolIds.isEmpty())
        rowSchools = scope.allowedSchoolIds;
    const ManagerAttendanceCounts::Totals counted =
        co_await ManagerAttendanceCounts::load(std::move(rowSchools), std::nullopt, kAbsent);

    QList<ManagerAbsenceAlert> alerts;
    for (const QVariantMap &student : students) {
        const QString schoolId = RecordText::of(student, u"schoolId"_s);
        if (!scope.schoolAllowed(schoolId))
            continue;
        const QString id = RecordText::documentId(student);
        alerts.append({id, RecordText::of(student, u"fullName"_s), schoolId, RecordText::of(student, u"schoolName"_s),
                       RecordText::of(student, u"gradeName"_s), RecordText::of(student, u"sectionName"_s),
                       counted.value(id, {0, 0, 0})[1]});
    }

    // A student with no counted rows got 0 above and falls out here, together with everyone below
    // 7.
    alerts.removeIf([](const ManagerAbsenceAlert &alert) { return alertLevel(alert.absenceCount) == 0; });
    // Names decide just between equal counts. Two alerts equal in both may come out in either
    // order.
    std::sort(alerts.begin(), alerts.end(), [](const ManagerAbsenceAlert &a, const ManagerAbsenceAlert &b) {
        if (a.absenceCount != b.absenceCount)
            return a.absenceCount > b.absenceCount;
        return a.studentName < b.studentName;
    });
    co_return alerts;
}

QCoro::Task<ManagerAbsentGroups> ManagerAbsenceService::absentGroups(ManagerAttendanceScope scope, QString dayKey)
{
    const QList<QVariantMap> students = co_await scopeStudents(scope);
    const QList<QVariantMap> rows = co_await absentRows(scope, dayKey);

    // A set, so several absent rows for one student list that student once. Rows with a blank
    // student id are skipped, since they could otherwise match a record with no id.
    QSet<QString> absentIds;
    for (const QVariantMap &row : rows) {
        const QString id = RecordText::of(row, u"studentId"_s).trimmed();
        if (!id.isEmpty())
            absentIds.insert(id);
    }

    ManagerAbsentGroups groups;
    for (const QVariantMap &student : students) {
        if (!absentIds.contains(RecordText::documentId(student))
            || !scope.schoolAllowed(RecordText::of(student, u"schoolId"_s)))
            continue;
        // Trimmed before it becomes the key, so "A" and "A " share one group; a blank grade goes
        // under kNoGrade.
        QString grade = RecordText::of(student, u"gradeName"_s).trimmed();
        if (grade.isEmpty())
            grade = kNoGrade;
        auto found = groups.students.find(grade);
        // The name is appended just when its key is first inserted, so gradeNames holds each hash
        // key exactly once. The hash has no order of its own, which is why the list carries it.
        if (found == groups.students.end()) {
            found = groups.students.insert(grade, {});
            groups.gradeNames.append(grade);
        }
        found->append(student);
    }

    // Grades that compare as equal keep the order in which students first brought them up.
    std::stable_sort(groups.gradeNames.begin(), groups.gradeNames.end(),
                     [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    for (QList<QVariantMap> &list : groups.students) {
        std::stable_sort(list.begin(), list.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return RecordText::first(a, {u"fullName"_s, u"name"_s}) < RecordText::first(b, {u"fullName"_s, u"name"_s});
        });
    }
    co_return groups;
}
