/*
 * Creates the pages that the manager's home opens, so that the home needs only these functions and
 * not the page classes. Arguments are taken by value and moved into the new page, and no parent is
 * passed, so the caller must hand the returned widget to an owner.
 */
#include "manager/manager_home_links.h"

#include "attendance/manager_general_attendance_page.h"
#include "attendance/manager_pdf_center_page.h"
#include "manager/manager_administration_page.h"
#include "manager/manager_teachers_page.h"
#include "school/grades_page.h"
#include "student_records/manager_all_students_page.h"
#include "student_records/manager_student_level_page.h"
#include "student_records/manager_student_notice_page.h"
#include "timetables/manager_student_schedule_page.h"
#include "timetables/manager_teacher_send_page.h"
#include "transport/manager_transport_page.h"

#include <QVariant>
#include <QVariantMap>

using namespace Qt::StringLiterals;

// The two-argument functions share one signature, which lets the home store any of them as the
// action of a card that first asks for a school.
QWidget *ManagerHomeLinks::teachersPage(QString schoolId, QString schoolName)
{
    return new ManagerTeachersPage(std::move(schoolId), std::move(schoolName));
}

QWidget *ManagerHomeLinks::gradesPage(QString schoolId, QString schoolName)
{
    return new GradesPage(std::move(schoolId), std::move(schoolName), true);
}

QWidget *ManagerHomeLinks::pdfCenterPage(QString schoolId, QString schoolName)
{
    return new ManagerPdfCenterPage(std::move(schoolId), std::move(schoolName));
}

QWidget *ManagerHomeLinks::administrationPage(QString schoolId, QString schoolName)
{
    return new ManagerAdministrationPage(std::move(schoolId), std::move(schoolName));
}

QWidget *ManagerHomeLinks::studentSchedulePage(QString schoolId, QString schoolName)
{
    return new ManagerStudentSchedulePage(std::move(schoolId), std::move(schoolName));
}

QWidget *ManagerHomeLinks::transportPage(QString schoolId, QString schoolName)
{
    return new ManagerTransportPage(std::move(schoolId), std::move(schoolName));
}

// From here on a page gets a list of school ids instead of one school, in the order the caller
// supplies.
QWidget *ManagerHomeLinks::studentLevelPage(QStringList schoolIds)
{
    return new ManagerStudentLevelPage(std::move(schoolIds));
}

QWidget *ManagerHomeLinks::allStudentsPage(QStringList schoolIds)
{
    return new ManagerAllStudentsPage(std::move(schoolIds));
}

QWidget *ManagerHomeLinks::generalAttendancePage(QStringList schoolIds)
{
    return new ManagerGeneralAttendancePage(std::move(schoolIds));
}

// The extra sender name sets this apart from the other list functions, so the home wraps it in a
// lambda to fit the same kind of card.
QWidget *ManagerHomeLinks::studentNoticePage(QStringList schoolIds, QString senderName)
{
    return new ManagerStudentNoticePage(std::move(schoolIds), std::move(senderName));
}

QWidget *ManagerHomeLinks::teacherSendPage(QStringList schoolIds)
{
    return new ManagerTeacherSendPage(std::move(schoolIds));
}
