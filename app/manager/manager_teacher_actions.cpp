#include "manager/manager_teacher_actions.h"

namespace ManagerTeacherActions {

QCoro::Task<> createNewTeacher(QPointer<QWidget>, QString, QString)
{
    co_return;
}

QCoro::Task<> addTeacherFromInvestorSchools(QPointer<QWidget>, QString, QString)
{
    co_return;
}

QCoro::Task<> replaceOrUnlinkTeacher(QPointer<QWidget>, QString, QString, TeacherViewData, QList<TeacherViewData>)
{
    co_return;
}

QCoro::Task<> archiveTeacher(QPointer<QWidget>, QString, QString, TeacherViewData)
{
    co_return;
}

QCoro::Task<> restoreArchivedTeacher(QPointer<QWidget>, QString, QString, QString, QVariantMap)
{
    co_return;
}

} // namespace ManagerTeacherActions
