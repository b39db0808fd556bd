#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The screens the manager's home opens, built with their arguments. Screens not written yet are
// plain pages named after them that keep their arguments as properties of the same names.
class ManagerHomeLinks
{
public:
    // One school's screens.
    // "managerTeachersPage": schoolId, schoolName.
    static QWidget *teachersPage(QString schoolId, QString schoolName);
    static QWidget *gradesPage(QString schoolId, QString schoolName);
    // "managerPdfCenterPage": schoolId, schoolName.
    static QWidget *pdfCenterPage(QString schoolId, QString schoolName);
    // "managerAdministrationPage": schoolId, schoolName.
    static QWidget *administrationPage(QString schoolId, QString schoolName);
    static QWidget *studentSchedulePage(QString schoolId, QString schoolName);
    static QWidget *transportPage(QString schoolId, QString schoolName);

    // The screens of all the manager's schools.
    static QWidget *studentLevelPage(QStringList schoolIds);
    static QWidget *allStudentsPage(QStringList schoolIds);
    static QWidget *generalAttendancePage(QStringList schoolIds);
    static QWidget *studentNoticePage(QStringList schoolIds, QString senderName);
    // "managerTeacherSendPage": schoolIds.
    static QWidget *teacherSendPage(QStringList schoolIds);

private:
    ManagerHomeLinks() = delete;
};
