#include "student_records/manager_all_students_page.h"

QCoro::Task<> ManagerAllStudentsPage::_addStudentToPlatform(QueryDocumentSnapshot student)
{
    Q_UNUSED(student);
    co_return;
}

QCoro::Task<> ManagerAllStudentsPage::_changeStudentUsername(QueryDocumentSnapshot student)
{
    Q_UNUSED(student);
    co_return;
}

QCoro::Task<> ManagerAllStudentsPage::_showStudentLogin(QueryDocumentSnapshot student, QString displayName)
{
    Q_UNUSED(student);
    Q_UNUSED(displayName);
    co_return;
}
