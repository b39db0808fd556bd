#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One course of one teacher: a subject taught in one grade of one school, whatever the sections.
// Every field is trimmed.
struct _TeacherCourse
{
    QString key; // school|subject id (else name)|grade id (else name)
    QString schoolId;
    QString schoolName;
    QString subjectId;
    QString subjectName;
    QString gradeId;
    QString gradeName;

    // subjectName • gradeName • schoolName, the blank ones left out.
    QString label() const;
    bool operator==(const _TeacherCourse &other) const = default;
};

// The rules that tie a teacher, the teacher's courses and the archive records together; shared by
// the archive's home, its subject page and its upload dialog.
class ExamTeacherCourses
{
public:
    // uid, else _documentId, else "", as text.
    static QString teacherUid(const QVariantMap &teacher);
    // fullName, else name, else "مدرس".
    static QString teacherName(const QVariantMap &teacher);

    // The course one assignment stands for (its fallbacks: school name = id, subject "مادة").
    static _TeacherCourse courseOf(const QVariantMap &assignment);
    // The teacher's courses inside the allowed schools, one per course key (the first assignment of
    // a key makes it), in the order of the teacher's assignments (by assignment label).
    static QList<_TeacherCourse> coursesOf(const QVariantMap &teacher, const QStringList &allowedSchoolIds);
    // By school name, then grade name, then subject name (the archive home's order).
    static void sortByPlace(QList<_TeacherCourse> &courses);
    // By label (the upload dialog's order).
    static void sortByLabel(QList<_TeacherCourse> &courses);

    // Whether the record is of the teacher's course: teacherUid, schoolId, subjectName and gradeName
    // compared exactly as stored text (ids of subject and grade take no part).
    static bool recordBelongs(const QVariantMap &record, const QString &teacherUid, const _TeacherCourse &course);
    // How many of the records belong to the course.
    static int recordCount(const QList<QVariantMap> &records, const QString &teacherUid, const _TeacherCourse &course);

private:
    ExamTeacherCourses() = delete;
};
