#include "student_records/manager_all_students_page.h"

QCoro::Task<> ManagerAllStudentsPage::_deleteStudent(QueryDocumentSnapshot student)
{
    Q_UNUSED(student);
    co_return;
}

QCoro::Task<> ManagerAllStudentsPage::_editStudentAddress(QueryDocumentSnapshot student)
{
    Q_UNUSED(student);
    co_return;
}

QCoro::Task<> ManagerAllStudentsPage::_editGuardianPhone(QueryDocumentSnapshot student)
{
    Q_UNUSED(student);
    co_return;
}

QCoro::Task<> ManagerAllStudentsPage::_callGuardian(QString phone)
{
    Q_UNUSED(phone);
    co_return;
}

QCoro::Task<> ManagerAllStudentsPage::_openGuardianWhatsApp(QString phone)
{
    Q_UNUSED(phone);
    co_return;
}

QString ManagerAllStudentsPage::_whatsAppNumber(const QString &phone)
{
    return phone;
}
