/*
 * Builds the ids, queries and stored maps of lesson attendance rows and reads fields back with
 * fixed fallbacks. It neither reaches the database nor keeps state beyond constant words: results
 * follow from the arguments alone. The writing side resolves section and subject through shared
 * helpers, so that a row's id and its fields agree; the reading side decides which rows count and
 * what a missing value means.
 */
#include "teacher/lesson_attendance.h"

#include "services/norvo_document_values.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

const QString LessonAttendance::collection = u"attendance"_s;
const QString LessonAttendance::present = u"حاضر"_s;
const QString LessonAttendance::absent = u"غائب"_s;
const QString LessonAttendance::excused = u"مجاز"_s;
const QString LessonAttendance::prepared = u"محضّر"_s;
const QString LessonAttendance::unprepared = u"غير محضّر"_s;

namespace {

// The student's field when the record has it (even empty), else the section's, else "".
QString lessonRowInherited(const QVariantMap &student, const QVariantMap &section, const QString &key)
{
    const QVariant own = student.value(key);
    // A null stored in the student record counts as missing and falls through to the section,
    // while an empty text is kept.
    if (student.contains(key) && !NorvoDocumentValues::isNullValue(own))
        return RecordText::of(own);
    return RecordText::of(section, key);
}

} // namespace

// Built on the first call from the constants above, so it must not be called from static
// initialisers elsewhere, when those may not be set yet.
const QStringList &LessonAttendance::statusChoices()
{
    static const QStringList choices{present, absent, excused};
    return choices;
}

QString LessonAttendance::sectionPart(const Lesson &lesson)
{
    const QString roster = lesson.rosterSectionId.trimmed();
    return roster.isEmpty() ? lesson.subjectSectionId : roster;
}

QString LessonAttendance::subjectName(const Lesson &lesson)
{
    const QString given = lesson.subjectName.trimmed();
    if (!given.isEmpty())
        return given;
    // split() returns at least one part, so last() is valid even for an empty title. "5A - Math"
    // gives "Math", and a title without the separator is taken whole.
    const QString fromTitle = lesson.lessonTitle.split(u" - "_s).last().trimmed();
    if (!fromTitle.isEmpty())
        return fromTitle;
    return RecordText::first(lesson.subjectSection, {u"subject"_s, u"subjectName"_s}).trimmed();
}

QString LessonAttendance::subjectPart(const Lesson &lesson)
{
    const QString id = lesson.subjectId.trimmed();
    if (!id.isEmpty())
        return id;
    // The result goes into a document id, where a slash would act as a path separator: "Art/Music"
    // becomes "Art_Music".
    return subjectName(lesson).replace(u'/', u'_');
}

// The same teacher, section, subject, day and student give the same id, so a repeated save can
// address the earlier row. Changing the parts or their order would detach stored rows from their
// ids.
QString LessonAttendance::recordId(const QString &teacherId, const Lesson &lesson, const QString &day,
                                   const QString &studentId)
{
    return u"lesson_"_s + teacherId + u'_' + sectionPart(lesson) + u'_' + subjectPart(lesson) + u'_' + day + u'_'
           + studentId;
}

QVariantMap LessonAttendance::query(const Lesson &lesson, const QString &day)
{
    QVariantMap equals{{u"subjectSectionId"_s, lesson.subjectSectionId}, {u"subjectName"_s, subjectName(lesson)}};
    if (!day.isEmpty())
        equals.insert(u"date"_s, day);
    const QString subjectId = lesson.subjectId.trimmed();
    // A blank subject id is left out, not matched as empty text; the subject name then narrows the
    // rows alone.
    if (!subjectId.isEmpty())
        equals.insert(u"subjectId"_s, subjectId);
    return equals;
}

QVariantMap LessonAttendance::row(const QString &teacherId, const Lesson &lesson, const QString &day,
                                  const QString &studentId, const QVariantMap &student, const QString &status,
                                  bool isPrepared, const QString &savedAt)
{
    const QVariantMap &section = lesson.subjectSection;
    const QString subject = subjectName(lesson);
    // Not read through lessonRowInherited(), because the section keeps its own name under a
    // different key, "name".
    const QVariant ownSectionName = student.value(u"sectionName"_s);
    const QString sectionName = NorvoDocumentValues::isNullValue(ownSectionName) ? RecordText::of(section, u"name"_s)
                                                                                 : RecordText::of(ownSectionName);
    // School and grade prefer the student's values, but subjectKey takes the grade from the
    // section, so it is the same for all students of a lesson.
    return {
        {u"studentId"_s, studentId},
        {u"studentName"_s, RecordText::of(student, u"fullName"_s)},
        {u"teacherId"_s, teacherId},
        {u"schoolId"_s, lessonRowInherited(student, section, u"schoolId"_s)},
        {u"schoolName"_s, lessonRowInherited(student, section, u"schoolName"_s)},
        {u"gradeId"_s, lessonRowInherited(student, section, u"gradeId"_s)},
        {u"gradeName"_s, lessonRowInherited(student, section, u"gradeName"_s)},
        {u"sectionId"_s, sectionPart(lesson)},
        {u"subjectSectionId"_s, lesson.subjectSectionId},
        {u"subjectId"_s, lesson.subjectId.trimmed()},
        {u"subjectName"_s, subject},
        {u"subjectKey"_s, RecordText::of(section, u"gradeName"_s).trimmed() + u'|' + subject},
        {u"sectionName"_s, sectionName},
        {u"date"_s, day},
        {u"status"_s, status.trimmed()},
        {u"prepared"_s, isPrepared},
        {u"attendanceType"_s, u"lesson"_s},
        {u"source"_s, u"teacher"_s},
        {u"lessonTitle"_s, lesson.lessonTitle},
        {u"createdAt"_s, savedAt},
        {u"createdBy"_s, teacherId},
        {u"updatedAt"_s, savedAt},
        {u"updatedBy"_s, teacherId},
    };
}

// A row without a type is taken as a lesson row.
bool LessonAttendance::isDaily(const QVariantMap &row)
{
    return RecordText::of(row, u"attendanceType"_s) == u"dailyGeneral"_s;
}

QString LessonAttendance::creatorOf(const QVariantMap &row)
{
    const QVariant createdBy = row.value(u"createdBy"_s);
    if (!NorvoDocumentValues::isNullValue(createdBy))
        return RecordText::of(createdBy);
    return RecordText::of(row, u"teacherId"_s);
}

// Rejects a row only when it names a creator, the set is not empty and the creator is not in it.
// With the set {T1, T2}, a row by T3 is rejected and one without a creator counts.
bool LessonAttendance::counts(const QVariantMap &row, const QSet<QString> &allowedTeacherIds)
{
    const QString creator = creatorOf(row);
    return creator.isEmpty() || allowedTeacherIds.isEmpty() || allowedTeacherIds.contains(creator);
}

QString LessonAttendance::statusOf(const QVariantMap &row)
{
    return RecordText::of(row, u"status"_s, present);
}

// Only a real boolean counts: the text "true" or the number 1 gives false, although toBool() alone
// would accept both.
bool LessonAttendance::preparedOf(const QVariantMap &row)
{
    const QVariant value = row.value(u"prepared"_s);
    return value.typeId() == QMetaType::Bool && value.toBool();
}
