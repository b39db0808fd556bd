#pragma once

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <QCoroTask>

#include "attendance/manager_attendance_scope.h"

class QStackedWidget;
class QToolButton;
#include "attendance/manager_absence_service.h"

// The manager's daily general attendance of students: the register of one day, school, grade and
// section choice ("تسجيل اليوم"), each student's totals ("مشاهدة السجل"), the day's absent students
// with their PDF, and the absence alerts.
class ManagerGeneralAttendancePage : public QWidget
{
    Q_OBJECT
public:
    explicit ManagerGeneralAttendancePage(QStringList allowedSchoolIds, QWidget *parent = nullptr);
    ~ManagerGeneralAttendancePage() override;

    // "yyyy-MM-dd" of the register's day.
    QString dateKey() const;

private:
    // --- register tab and frame (manager_general_attendance_page.cpp)
    void buildUi();

    // --- absent-only list, its PDF and the alerts (manager_general_attendance_page_absence.cpp)
    QCoro::Task<> showAbsentStudentsOnly();
    QCoro::Task<> exportAbsentStudentsPdf(ManagerAbsentGroups groups);
    QCoro::Task<> showAbsenceAlerts();

    // --- busy flags; the header's buttons follow them (manager_general_attendance_page.cpp)
    void setExportingPdf(bool exporting);
    void setLoadingAlerts(bool loading);

    ManagerAttendanceScope m_scope;
    QDate m_selectedDate;
    bool m_saving = false;
    bool m_loadingAlerts = false;
    bool m_exportingPdf = false;

    // The register's choice.
    QString m_schoolId;
    QString m_schoolName;
    QString m_gradeName;
    QString m_sectionKey;
    QHash<QString, QString> m_statuses; // student document id -> status word

    QToolButton *m_alertsButton = nullptr;
    QToolButton *m_pdfButton = nullptr;
};
