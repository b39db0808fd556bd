#include "attendance/manager_general_attendance_page.h"

QCoro::Task<> ManagerGeneralAttendancePage::showAbsentStudentsOnly()
{
    co_return;
}

QCoro::Task<> ManagerGeneralAttendancePage::exportAbsentStudentsPdf(ManagerAbsentGroups)
{
    co_return;
}

QCoro::Task<> ManagerGeneralAttendancePage::showAbsenceAlerts()
{
    co_return;
}
