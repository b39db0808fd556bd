/*
 * Turns the ids, titles and rows a caller holds into ready page widgets, so that callers need not
 * include the page headers themselves. Arguments are taken by value and moved on into the page. No
 * parent is passed to the new page, so whoever receives the pointer has to give it an owner or
 * delete it.
 */
#include "school/section_links.h"

#include "marks/reports_page.h"
#include "school/students_page.h"
#include "student_records/manager_students_manage_page.h"
#include "teacher/attendance_page.h"
#include "teacher/behavior_page.h"
#include "teacher/section_attendance_page.h"
#include "teacher/student_full_report_page.h"

using namespace Qt::StringLiterals;

QWidget *SectionLinks::managerStudentsManagePage(QString sectionId, QString title, QVariantMap section)
{
    return new ManagerStudentsManagePage(std::move(sectionId), std::move(title), std::move(section));
}

// Both ids are QString, so swapping them would still compile: sectionId is the subject section's
// own id, rosterSectionId the one its students are filed under.
QWidget *SectionLinks::studentsPage(QString sectionId, QString rosterSectionId, QString title)
{
    return new StudentsPage(std::move(sectionId), std::move(rosterSectionId), std::move(title));
}

QWidget *SectionLinks::reportsPage(QList<QVariantMap> students, QString sectionId, QString subjectId, QString subjectName)
{
    return new ReportsPage(std::move(students), std::move(sectionId), std::move(subjectId), std::move(subjectName));
}

// The subject's name comes before its id here, while reportsPage takes the id first.
QWidget *SectionLinks::sectionAttendancePage(QString sectionId, QString rosterSectionId, QString lessonTitle,
                                             QString subjectName, QString subjectId)
{
    return new SectionAttendancePage(std::move(sectionId), std::move(rosterSectionId), std::move(lessonTitle),
                                     std::move(subjectName), std::move(subjectId));
}

QWidget *SectionLinks::studentFullReportPage(QString studentId, QString studentName)
{
    return new StudentFullReportPage(std::move(studentId), std::move(studentName));
}

QWidget *SectionLinks::attendancePage(QString studentId, QString studentName, QString sectionId)
{
    return new AttendancePage(std::move(studentId), std::move(studentName), std::move(sectionId));
}

QWidget *SectionLinks::behaviorPage(QString studentId, QString studentName, QString sectionId, QString subjectName,
                                    QString extra)
{
    return new BehaviorPage(std::move(studentId), std::move(studentName), std::move(sectionId), std::move(subjectName),
                            std::move(extra));
}
