#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The lesson rows of the "attendance" collection: their ids, fields and the rules every reader of
// them follows (daily rows of the manager's register share the collection and are skipped; a row
// counts only when its creator is the reader or a teacher the reader replaced).
class LessonAttendance
{
public:
    static const QString collection;
    static const QString present;   // "حاضر"
    static const QString absent;    // "غائب"
    static const QString excused;   // "مجاز"
    static const QString prepared;  // "محضّر"
    static const QString unprepared; // "غير محضّر"
    // The three words the lesson screen writes, in its order.
    static const QStringList &statusChoices();

    // What a lesson row is built from besides the student.
    struct Lesson
    {
        QString subjectSectionId;
        QString rosterSectionId;
        QString lessonTitle;
        QString subjectName;
        QString subjectId;
        QVariantMap subjectSection; // the sections document; empty when unreadable
    };

    // The roster section id when not blank (trimmed), else the subject section id.
    static QString sectionPart(const Lesson &lesson);
    // The subject name given, else the last " - " part of the lesson title, else the section's subject.
    static QString subjectName(const Lesson &lesson);
    // The trimmed subject id when not blank, else the subject name with "/" as "_".
    static QString subjectPart(const Lesson &lesson);
    static QString recordId(const QString &teacherId, const Lesson &lesson, const QString &day, const QString &studentId);
    // The equality map of the lesson's rows; with a day, of that day only.
    static QVariantMap query(const Lesson &lesson, const QString &day = {});

    // The row written for one student: its 23 fields.
    static QVariantMap row(const QString &teacherId, const Lesson &lesson, const QString &day, const QString &studentId,
                           const QVariantMap &student, const QString &status, bool isPrepared, const QString &savedAt);

    static bool isDaily(const QVariantMap &row);
    // createdBy, else teacherId, as text.
    static QString creatorOf(const QVariantMap &row);
    // Whether a lesson row counts for a reader allowed these teacher ids.
    static bool counts(const QVariantMap &row, const QSet<QString> &allowedTeacherIds);
    // The status word of a row ("حاضر" when it has none) and whether it holds the boolean true.
    static QString statusOf(const QVariantMap &row);
    static bool preparedOf(const QVariantMap &row);

private:
    LessonAttendance() = delete;
};
