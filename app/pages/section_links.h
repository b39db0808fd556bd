#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class QWidget;

// The screens a section leads to, built with their arguments. Screens not written yet are plain
// pages that keep their arguments as properties of the same names.
class SectionLinks
{
public:
    // The manager's students of one roster section (object name "managerStudentsManagePage").
    static QWidget *managerStudentsManagePage(QString sectionId, QString title, QVariantMap section);
    // The students of a subject section, read through its roster section ("studentsPage").
    static QWidget *studentsPage(QString sectionId, QString rosterSectionId, QString title);
    // The marks sheet of a section's students ("reportsPage").
    static QWidget *reportsPage(QList<QVariantMap> students, QString sectionId, QString subjectId, QString subjectName);
    // Lesson attendance and homework preparation of a section ("sectionAttendancePage").
    static QWidget *sectionAttendancePage(QString sectionId, QString rosterSectionId, QString lessonTitle,
                                          QString subjectName, QString subjectId);

private:
    SectionLinks() = delete;
};
