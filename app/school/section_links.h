#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class QWidget;

// The screens a section and its students lead to, built with their arguments, which each screen
// also keeps as properties of the same names.
class SectionLinks
{
public:
    // The manager's students of one roster section (ManagerStudentsManagePage,
    // "managerStudentsManagePage"): add, edit, import, move, hide, and reach the guardian.
    static QWidget *managerStudentsManagePage(QString sectionId, QString title, QVariantMap section);
    // The students of a subject section, read through its roster section (StudentsPage, "studentsPage").
    static QWidget *studentsPage(QString sectionId, QString rosterSectionId, QString title);
    // The marks sheet of a section's students ("reportsPage").
    static QWidget *reportsPage(QList<QVariantMap> students, QString sectionId, QString subjectId, QString subjectName);
    // Lesson attendance and homework preparation of a section ("sectionAttendancePage").
    static QWidget *sectionAttendancePage(QString sectionId, QString rosterSectionId, QString lessonTitle,
                                          QString subjectName, QString subjectId);
    // One student's full report ("studentFullReportPage").
    static QWidget *studentFullReportPage(QString studentId, QString studentName);
    // One student's attendance history in a section ("attendancePage").
    static QWidget *attendancePage(QString studentId, QString studentName, QString sectionId);
    // One student's behaviour notes for a subject ("behaviorPage"); every caller passes extra empty.
    static QWidget *behaviorPage(QString studentId, QString studentName, QString sectionId, QString subjectName,
                                 QString extra);

private:
    SectionLinks() = delete;
};
