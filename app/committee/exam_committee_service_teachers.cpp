/*
 * Finds the teachers of given schools, gives their assignments comparable keys and labels, and
 * matches them with plans and timetable rows. Records stay loose maps, so small helpers turn
 * fields into text before they are compared. assignmentsForTeacher relies on assignmentKey to drop
 * repeats and on assignmentLabel to order the rest. scheduleRowsForTeacher loads the sorted
 * timetable that both the lesson count and the compensation options start from. In the comparisons
 * a missing value generally does not count as a difference, while two known values that differ
 * usually do.
 */
#include "committee/exam_committee_service.h"

#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"

#include <QDate>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The field's text form, trimmed; empty when missing or null.
QString assignmentText(const QVariantMap &record, const QString &key)
{
    return NorvoDocumentValues::textForm(record.value(key)).trimmed();
}

// An empty text still counts as present; only a missing or null value does not.
bool assignmentHasField(const QVariantMap &record, const QString &key)
{
    return record.contains(key) && !NorvoDocumentValues::isNullValue(record.value(key));
}

// One part of a key: the id, else the name.
QString assignmentKeyPart(const QString &id, const QString &name)
{
    return id.isEmpty() ? name : id;
}

// Ids decide when both sides have one; else folded names when both have one; else nothing fails.
bool assignmentFieldPasses(const QString &idA, const QString &idB, const QVariant &nameA, const QVariant &nameB)
{
    // When both ids are known the names are not consulted: g1 against g2 fails even if both are
    // called the same. With g1 against a blank id, the names decide.
    if (!idA.isEmpty() && !idB.isEmpty())
        return idA == idB;
    const QString a = ExamCommitteeService::_norm(nameA);
    const QString b = ExamCommitteeService::_norm(nameB);
    if (!a.isEmpty() && !b.isEmpty())
        return a == b;
    return true;
}

// True only when both names are known and differ after folding. It is therefore not the opposite
// of equality: a blank on either side gives false.
bool assignmentNamesDiffer(const QVariant &a, const QVariant &b)
{
    const QString x = ExamCommitteeService::_norm(a);
    const QString y = ExamCommitteeService::_norm(b);
    return !x.isEmpty() && !y.isEmpty() && x != y;
}

// A teacher's schools: schoolIds, schoolId and the schoolId of every assignment entry.
QStringList assignmentTeacherSchoolIds(const QVariantMap &teacher)
{
    // Repeats may remain in this list, which does no harm because the caller only asks whether one
    // of the ids is wanted.
    QStringList ids = ExamCommitteeService::stringList(teacher.value(u"schoolIds"_s));
    const QString own = assignmentText(teacher, u"schoolId"_s);
    if (!own.isEmpty())
        ids.append(own);
    const QVariant entries = teacher.value(u"assignments"_s);
    if (NorvoDocumentValues::isList(entries)) {
        for (const QVariant &entry : entries.toList()) {
            if (!NorvoDocumentValues::isMap(entry))
                continue;
            const QString id = assignmentText(entry.toMap(), u"schoolId"_s);
            if (!id.isEmpty())
                ids.append(id);
        }
    }
    return ids;
}

QString assignmentTeacherSortName(const QVariantMap &teacher)
{
    const QString key = assignmentHasField(teacher, u"fullName"_s) ? u"fullName"_s : u"name"_s;
    return NorvoDocumentValues::textForm(teacher.value(key));
}

} // namespace

// Loads all accounts with the teacher role and filters them here, because a teacher's schools are
// spread over three fields, one of them inside the assignment entries. An empty list of schools
// returns no teachers, not all of them.
QCoro::Task<QList<QVariantMap>> ExamCommitteeService::teachersForSchoolIds(QStringList schoolIds)
{
    const QSet<QString> wanted(schoolIds.begin(), schoolIds.end());
    if (wanted.isEmpty())
        co_return QList<QVariantMap>();
    const QuerySnapshot snapshot =
        co_await NorvoFirestoreCompat::instance().collection(u"users"_s).where(u"role"_s, u"teacher"_s).get();
    QList<QVariantMap> teachers;
    for (const QueryDocumentSnapshot &document : snapshot.documents()) {
        QVariantMap teacher = document.data();
        const QStringList ids = assignmentTeacherSchoolIds(teacher);
        if (std::none_of(ids.begin(), ids.end(), [&wanted](const QString &id) { return wanted.contains(id); }))
            continue;
        // Makes sure each returned map has a uid in text form, taken from the document id when the
        // field is missing or null. A stored empty uid is kept, which is why the document id is
        // added separately below.
        teacher.insert(u"uid"_s, assignmentHasField(teacher, u"uid"_s)
                                     ? NorvoDocumentValues::textForm(teacher.value(u"uid"_s))
                                     : document.id());
        teacher.insert(u"_documentId"_s, document.id());
        teachers.append(std::move(teacher));
    }
    std::stable_sort(teachers.begin(), teachers.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return assignmentTeacherSortName(a) < assignmentTeacherSortName(b);
    });
    co_return teachers;
}

// Joins school, subject, grade and section, each of the last three by id or else by name. School
// s1, subject name Math without an id, grade id g5 and section name A give "s1|Math|g5|A". The
// same assignment stored once with ids and once with names only gets two different keys.
QString ExamCommitteeService::assignmentKey(const QVariantMap &assignment)
{
    const QString school = assignmentText(assignment, u"schoolId"_s);
    const QString subjectId = assignmentText(assignment, u"subjectId"_s);
    const QString subjectName = ExamCommitteeService::_subjectName(assignment);
    const QString gradeId = assignmentText(assignment, u"gradeId"_s);
    const QString gradeName = assignmentText(assignment, u"gradeName"_s);
    const QString sectionId = assignmentText(assignment, u"sectionId"_s);
    const QString sectionName = assignmentText(assignment, u"sectionName"_s);
    // An entry with nothing in it yields an empty key rather than bare separators, so
    // assignmentsForTeacher can recognise and drop it.
    if (school.isEmpty() && subjectId.isEmpty() && subjectName.isEmpty() && gradeId.isEmpty() && gradeName.isEmpty()
        && sectionId.isEmpty() && sectionName.isEmpty())
        return {};
    return school + u'|' + assignmentKeyPart(subjectId, subjectName) + u'|' + assignmentKeyPart(gradeId, gradeName)
           + u'|' + assignmentKeyPart(sectionId, sectionName);
}

QString ExamCommitteeService::planAssignmentKey(const QVariantMap &plan)
{
    // A stored key takes precedence, even if the plan's other fields would now give a different
    // one.
    const QString stored = assignmentText(plan, u"assignmentKey"_s);
    if (!stored.isEmpty())
        return stored;
    // Only the fields that make up a key are copied. Fields the plan lacks go in as invalid
    // values, which read as empty text.
    QVariantMap fields;
    for (const QString &key : {u"schoolId"_s, u"subjectId"_s, u"subjectName"_s, u"gradeId"_s, u"gradeName"_s,
                               u"sectionId"_s, u"sectionName"_s})
        fields.insert(key, plan.value(key));
    return assignmentKey(fields);
}

// Joins school, subject, grade and section for display, leaving out blank parts other than the
// subject. It is also the sort key of assignmentsForTeacher, so changing the wording can change
// the order of its result.
QString ExamCommitteeService::assignmentLabel(const QVariantMap &assignment)
{
    const bool hasSubject =
        assignmentHasField(assignment, u"subject"_s) || assignmentHasField(assignment, u"subjectName"_s);
    QStringList parts;
    const QString school = assignmentText(assignment, u"schoolName"_s);
    if (!school.isEmpty())
        parts.append(school);
    parts.append(hasSubject ? ExamCommitteeService::_subjectName(assignment) : u"مادة"_s);
    const QString grade = assignmentText(assignment, u"gradeName"_s);
    if (!grade.isEmpty())
        parts.append(grade);
    const QString section = assignmentText(assignment, u"sectionName"_s);
    if (!section.isEmpty())
        parts.append(u"شعبة "_s + section);
    return parts.join(u" • "_s);
}

// Compares field by field and stops at the first contradiction. Missing data does not contradict,
// so a plan with few fields can match several assignments.
bool ExamCommitteeService::assignmentMatchesPlan(const QVariantMap &assignment, const QVariantMap &plan)
{
    const QString schoolA = assignmentText(assignment, u"schoolId"_s);
    const QString schoolB = assignmentText(plan, u"schoolId"_s);
    if (!schoolA.isEmpty() && !schoolB.isEmpty() && schoolA != schoolB)
        return false;
    // School names are compared only when an id is missing on either side. Equal ids settle the
    // matter even if the names are spelled differently.
    if ((schoolA.isEmpty() || schoolB.isEmpty())
        && assignmentNamesDiffer(assignment.value(u"schoolName"_s), plan.value(u"schoolName"_s)))
        return false;

    // Subject ids that differ are overruled by equal (or missing) subject names.
    if (!assignmentFieldPasses(assignmentText(assignment, u"subjectId"_s), assignmentText(plan, u"subjectId"_s),
                               assignment.value(u"subject"_s), plan.value(u"subjectName"_s))
        && assignmentNamesDiffer(ExamCommitteeService::_subjectName(assignment), plan.value(u"subjectName"_s)))
        return false;

    // Grade and section are stricter than the subject: ids that differ fail here even when the
    // names agree.
    if (!assignmentFieldPasses(assignmentText(assignment, u"gradeId"_s), assignmentText(plan, u"gradeId"_s),
                               assignment.value(u"gradeName"_s), plan.value(u"gradeName"_s)))
        return false;
    return assignmentFieldPasses(assignmentText(assignment, u"sectionId"_s), assignmentText(plan, u"sectionId"_s),
                                 assignment.value(u"sectionName"_s), plan.value(u"sectionName"_s));
}

// Returns the teacher's distinct assignments sorted by label. An empty list of allowed schools
// means no restriction; with a restriction, an assignment without a school id is left out.
QList<QVariantMap> ExamCommitteeService::assignmentsForTeacher(const QVariantMap &teacher,
                                                               const QStringList &allowedSchoolIds)
{
    const QVariant entries = teacher.value(u"assignments"_s);
    if (!NorvoDocumentValues::isList(entries))
        return {};
    const QSet<QString> allowed(allowedSchoolIds.begin(), allowedSchoolIds.end());
    QSet<QString> seen;
    QList<QVariantMap> out;
    for (const QVariant &entry : entries.toList()) {
        if (!NorvoDocumentValues::isMap(entry))
            continue;
        QVariantMap assignment = entry.toMap();
        if (!allowed.isEmpty() && !allowed.contains(assignmentText(assignment, u"schoolId"_s)))
            continue;
        const QString key = assignmentKey(assignment);
        // Of several entries with the same key the first in stored order is kept, together with
        // its other fields.
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        out.append(std::move(assignment));
    }
    std::stable_sort(out.begin(), out.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return assignmentLabel(a) < assignmentLabel(b);
    });
    return out;
}

// Identifies what a teacher hands in questions for: teacher, school and subject, for example
// "t1|s1|m". Grade and section are left out on purpose of the key, unlike in assignmentKey.
// Requests store it as deliveryKey, and it is later compared exactly.
QString ExamCommitteeService::questionSubjectKey(const QString &teacherUid, const QVariantMap &assignment)
{
    return teacherUid + u'|' + assignmentText(assignment, u"schoolId"_s) + u'|'
           + assignmentKeyPart(assignmentText(assignment, u"subjectId"_s), ExamCommitteeService::_subjectName(assignment));
}

QCoro::Task<QList<QVariantMap>> ExamCommitteeService::scheduleRowsForTeacher(QString teacherUid)
{
    if (teacherUid.trimmed().isEmpty())
        co_return QList<QVariantMap>();
    const QuerySnapshot snapshot =
        co_await NorvoFirestoreCompat::instance().collection(u"schedules"_s).where(u"ownerId"_s, teacherUid).get();
    QList<QVariantMap> rows;
    for (const QueryDocumentSnapshot &document : snapshot.documents()) {
        QVariantMap row = document.data();
        // The map holds only the document's fields, so the id is added for callers that need to
        // refer back to the row.
        row.insert(u"_documentId"_s, document.id());
        rows.append(std::move(row));
    }
    // Orders by weekday number, since day names would not sort in calendar order. Within a day the
    // time is compared as text, not as a clock value.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const int dayA = _weekdayForDayName(NorvoDocumentValues::textForm(a.value(u"dayName"_s)));
        const int dayB = _weekdayForDayName(NorvoDocumentValues::textForm(b.value(u"dayName"_s)));
        if (dayA != dayB)
            return dayA < dayB;
        return NorvoDocumentValues::textForm(a.value(u"timeText"_s))
               < NorvoDocumentValues::textForm(b.value(u"timeText"_s));
    });
    co_return rows;
}

// Rows are matched by names only. A field that is blank on either side is not held against the
// row, so a row without a section name fits every section that agrees in the rest.
bool ExamCommitteeService::_scheduleMatchesAssignment(const QVariantMap &row, const QVariantMap &assignment)
{
    return !assignmentNamesDiffer(row.value(u"schoolName"_s), assignment.value(u"schoolName"_s))
           && !assignmentNamesDiffer(ExamCommitteeService::_subjectName(row), ExamCommitteeService::_subjectName(assignment))
           && !assignmentNamesDiffer(row.value(u"gradeName"_s), assignment.value(u"gradeName"_s))
           && !assignmentNamesDiffer(row.value(u"sectionName"_s), assignment.value(u"sectionName"_s));
}

// Counts lessons from the first to the last calendar day, both included whatever the time of day.
// With two matching rows on Monday and one on Wednesday, Monday through the following Monday gives
// 2 + 1 + 2 = 5. An end before the start gives 0.
int ExamCommitteeService::scheduledLessonCountIn(const QVariantMap &assignment, const QDateTime &start,
                                                 const QDateTime &end, const QList<QVariantMap> &rows)
{
    if (end < start)
        return 0;
    // Lessons per weekday (Monday 1 to Sunday 7) of the assignment's rows.
    int perWeekday[8] = {};
    bool any = false;
    for (const QVariantMap &row : rows) {
        if (!_scheduleMatchesAssignment(row, assignment))
            continue;
        any = true;
        const int weekday = _weekdayForDayName(NorvoDocumentValues::textForm(row.value(u"dayName"_s)));
        // Keeps a day name that was not recognised from indexing outside the array. Slot 0 stays
        // unused, so that weekday numbers can serve as indexes directly.
        if (weekday >= 1 && weekday <= 7)
            ++perWeekday[weekday];
    }
    if (!any)
        return 0;
    // Calendar days of the local clock: a day of a clock change is 23 or 25 hours long, so a walk
    // in steps of 24 hours would count one day twice or miss the last.
    const QDate last = end.toLocalTime().date();
    int count = 0;
    // dayOfWeek uses the same numbering, Monday 1 to Sunday 7, so each day adds the lessons of its
    // weekday.
    for (QDate day = start.toLocalTime().date(); day <= last; day = day.addDays(1))
        count += perWeekday[day.dayOfWeek()];
    return count;
}

QCoro::Task<int> ExamCommitteeService::scheduledLessonCount(QVariantMap assignment, QDateTime start, QDateTime end,
                                                            QString teacherUid)
{
    // Repeats the test of scheduledLessonCountIn so that a reversed range does not cost a query.
    if (end < start)
        co_return 0;
    // Callers that already hold the rows can use scheduledLessonCountIn directly and avoid loading
    // them for each assignment.
    const QList<QVariantMap> rows = co_await scheduleRowsForTeacher(teacherUid);
    co_return scheduledLessonCountIn(assignment, start, end, rows);
}

// Offers each combination of school, grade, section and time once. Day and subject are not part of
// the slot: rows for the same class at the same time on Monday and Wednesday give one option.
QCoro::Task<QList<QVariantMap>> ExamCommitteeService::compensationScheduleOptions(QString teacherUid)
{
    const QList<QVariantMap> rows = co_await scheduleRowsForTeacher(teacherUid);
    QSet<QString> seenSlots;
    QList<QVariantMap> options;
    for (const QVariantMap &row : rows) {
        const QString slotKey = QStringList{_norm(row.value(u"schoolName"_s)), _norm(row.value(u"gradeName"_s)),
                                         _norm(row.value(u"sectionName"_s)), _norm(row.value(u"timeText"_s))}
                                 .join(u'|');
        // The first row of a slot wins. Since the rows arrive sorted by weekday, the option
        // carries the day and subject of the lowest weekday number.
        if (seenSlots.contains(slotKey))
            continue;
        seenSlots.insert(slotKey);
        QVariantMap option;
        // Copies only these fields, in text form, so missing ones become text and the row's
        // document id is not passed on.
        for (const QString &key : {u"schoolName"_s, u"gradeName"_s, u"sectionName"_s, u"timeText"_s, u"dayName"_s,
                                   u"subject"_s})
            option.insert(key, NorvoDocumentValues::textForm(row.value(key)));
        options.append(std::move(option));
    }
    co_return options;
}
