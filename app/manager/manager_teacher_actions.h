#pragma once

#include "manager/manager_teacher_records.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// What the teachers screen of a school does to its teachers: new and imported accounts, the transfer
// of a subject, removal from the school and restore. Each one asks its own questions over `screen`,
// writes the backend and reports in a bar on `screen`; the screen sees the effect through its live
// list. Once `screen` is gone a run stops without a message.
namespace ManagerTeacherActions {

QCoro::Task<> createNewTeacher(QPointer<QWidget> screen, QString schoolId, QString schoolName);
QCoro::Task<> addTeacherFromInvestorSchools(QPointer<QWidget> screen, QString schoolId, QString schoolName);
QCoro::Task<> replaceOrUnlinkTeacher(QPointer<QWidget> screen, QString schoolId, QString schoolName,
                                     TeacherViewData teacher, QList<TeacherViewData> allTeachers);
QCoro::Task<> archiveTeacher(QPointer<QWidget> screen, QString schoolId, QString schoolName, TeacherViewData teacher);
QCoro::Task<> restoreArchivedTeacher(QPointer<QWidget> screen, QString schoolId, QString schoolName,
                                     QString historyId, QVariantMap record);

} // namespace ManagerTeacherActions
