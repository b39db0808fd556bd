#include "student_records/manager_all_students_page.h"

#include <QWidget>

QWidget *ManagerAllStudentsPage::_pendingRequestsPanel(const QList<QueryDocumentSnapshot> &sections)
{
    Q_UNUSED(sections);
    return nullptr;
}

QCoro::Task<> ManagerAllStudentsPage::_approvePendingStudent(QueryDocumentSnapshot student,
                                                            QList<QueryDocumentSnapshot> sections)
{
    Q_UNUSED(student);
    Q_UNUSED(sections);
    co_return;
}

QCoro::Task<> ManagerAllStudentsPage::_returnPendingStudentToAccounts(QueryDocumentSnapshot student)
{
    Q_UNUSED(student);
    co_return;
}
