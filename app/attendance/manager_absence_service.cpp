#include "attendance/manager_absence_service.h"

int ManagerAbsenceService::alertLevel(int absenceCount)
{
    for (int level : {21, 19, 14, 7}) {
        if (absenceCount >= level)
            return level;
    }
    return 0;
}

QCoro::Task<QList<ManagerAbsenceAlert>> ManagerAbsenceService::loadAlerts(ManagerAttendanceScope)
{
    co_return {};
}

QCoro::Task<ManagerAbsentGroups> ManagerAbsenceService::absentGroups(ManagerAttendanceScope, QString)
{
    co_return {};
}
