/*
 * Turns a teacher's assignment maps into distinct courses and decides which archive records fall
 * under a course. courseOf builds one course with its key, coursesOf runs it over the assignments
 * the committee service returns and drops repeated keys, and the two sorts order such a list for
 * display. Records are matched by school id and stored names, not by the key, so a course meets
 * its records through the very text courseOf put into subjectName and gradeName.
 */
#include "exam_questions/exam_teacher_course.h"

#include "committee/exam_committee_service.h"
#include "utils/record_text.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

QString _TeacherCourse::label() const
{
    // Blank parts are skipped before joining, so a missing grade between "Math" and "North" gives
    // "Math • North" without a doubled separator.
    QStringList parts;
    for (const QString &part : {subjectName, gradeName, schoolName})
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    return parts.join(u" • "_s);
}

QString ExamTeacherCourses::teacherUid(const QVariantMap &teacher)
{
    const QString uid = RecordText::of(teacher, u"uid"_s);
    return uid.isEmpty() ? RecordText::documentId(teacher) : uid;
}

QString ExamTeacherCourses::teacherName(const QVariantMap &teacher)
{
    return RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

_TeacherCourse ExamTeacherCourses::courseOf(const QVariantMap &assignment)
{
    const auto text = [&assignment](const QString &key) { return RecordText::of(assignment, key).trimmed(); };
    _TeacherCourse course;
    course.schoolId = text(u"schoolId"_s);
    // A name that is present but blank stays blank; a missing or null one is replaced by the
    // school id.
    course.schoolName = assignment.contains(u"schoolName"_s) && !assignment.value(u"schoolName"_s).isNull()
                            ? text(u"schoolName"_s)
                            : course.schoolId;
    course.subjectName = RecordText::first(assignment, {u"subject"_s, u"subjectName"_s}, u"مادة"_s).trimmed();
    course.subjectId = text(u"subjectId"_s);
    course.gradeName = text(u"gradeName"_s);
    course.gradeId = text(u"gradeId"_s);
    // Ids win over names, part by part: school "s1", no subject id, subject "Math" and grade id
    // "g2" give "s1|Math|g2".
    course.key = QStringList{course.schoolId, course.subjectId.isEmpty() ? course.subjectName : course.subjectId,
                             course.gradeId.isEmpty() ? course.gradeName : course.gradeId}
                     .join(u'|');
    return course;
}

QList<_TeacherCourse> ExamTeacherCourses::coursesOf(const QVariantMap &teacher, const QStringList &allowedSchoolIds)
{
    QList<_TeacherCourse> courses;
    QSet<QString> seen;
    for (const QVariantMap &assignment : ExamCommitteeService::assignmentsForTeacher(teacher, allowedSchoolIds)) {
        _TeacherCourse course = courseOf(assignment);
        if (seen.contains(course.key))
            continue;
        // The key is stored before the move below, which may leave the course's strings empty.
        seen.insert(course.key);
        courses << std::move(course);
    }
    return courses;
}

void ExamTeacherCourses::sortByPlace(QList<_TeacherCourse> &courses)
{
    // Stable, so courses equal in all three names keep the order of the assignments.
    std::stable_sort(courses.begin(), courses.end(), [](const _TeacherCourse &a, const _TeacherCourse &b) {
        if (a.schoolName != b.schoolName)
            return a.schoolName < b.schoolName;
        if (a.gradeName != b.gradeName)
            return a.gradeName < b.gradeName;
        return a.subjectName < b.subjectName;
    });
}

void ExamTeacherCourses::sortByLabel(QList<_TeacherCourse> &courses)
{
    std::stable_sort(courses.begin(), courses.end(),
                     [](const _TeacherCourse &a, const _TeacherCourse &b) { return a.label() < b.label(); });
}

bool ExamTeacherCourses::recordBelongs(const QVariantMap &record, const QString &teacherUid,
                                       const _TeacherCourse &course)
{
    // A course whose subject came from the fallback word matches records that store that same
    // word, since the comparison knows nothing of fallbacks.
    return RecordText::of(record, u"teacherUid"_s) == teacherUid
           && RecordText::of(record, u"schoolId"_s) == course.schoolId
           && RecordText::of(record, u"subjectName"_s) == course.subjectName
           && RecordText::of(record, u"gradeName"_s) == course.gradeName;
}

int ExamTeacherCourses::recordCount(const QList<QVariantMap> &records, const QString &teacherUid,
                                    const _TeacherCourse &course)
{
    return int(std::count_if(records.cbegin(), records.cend(), [&](const QVariantMap &record) {
        return recordBelongs(record, teacherUid, course);
    }));
}
