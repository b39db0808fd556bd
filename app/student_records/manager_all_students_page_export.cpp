#include "student_records/manager_all_students_page.h"

QCoro::Task<> ManagerAllStudentsPage::_exportStudentAccountsPdf()
{
    co_return;
}
