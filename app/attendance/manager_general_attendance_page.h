#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <optional>
#include <utility>

#include "attendance/manager_absence_service.h"
#include "attendance/manager_attendance_scope.h"
#include "services/norvo_doc.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class DovraneBusyRing;

// The manager's daily general attendance of students: the register of one day, school, grade and
// section choice ("تسجيل اليوم"), each student's totals ("مشاهدة السجل"), the day's absent students
// with their PDF, and the absence alerts.
class ManagerGeneralAttendancePage : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kPresent = QStringLiteral("حاضر");
    static inline const QString kAbsent = QStringLiteral("غائب");
    static inline const QString kExcused = QStringLiteral("مجاز");
    static inline const QString kNoSection = QStringLiteral("__NO_SECTION__");
    // The attendanceType of the register's rows.
    static inline const QString kDailyType = QStringLiteral("dailyGeneral");

    explicit ManagerGeneralAttendancePage(QStringList allowedSchoolIds, QWidget *parent = nullptr);
    ~ManagerGeneralAttendancePage() override;

    // "yyyy-MM-dd" of the register's day.
    QString dateKey() const;

    // The daily row of a student of a school on a day: "daily_<school>_<student>_<day>".
    static QString dailyRowId(const QString &schoolId, const QString &studentId, const QString &dayKey);
    // The section choice a student gives: key and label ("__NO_SECTION__" for none or "غير محدد").
    static std::pair<QString, QString> sectionChoiceOf(const QVariantMap &student);
    // The section choices that a grade's students give: key and label, by label.
    static QList<std::pair<QString, QString>> sectionChoices(const QList<QVariantMap> &students);
    // Whether a student belongs to the section choice of that key.
    static bool matchesSectionChoice(const QVariantMap &student, const QString &key);

    bool isSaving() const { return m_saving; }
    bool isExportingPdf() const { return m_exportingPdf; }
    // One attendance report of the export dialog's options (type, schoolId, gradeName, sectionKey,
    // date, schoolHeader, classHeader) into the preview; completes when the preview is closed, and
    // reports failures in the bar.
    QCoro::Task<> exportSelectedPdf(QVariantMap options);
    // The status the register shows for a listed student.
    QString statusOf(const QString &studentId) const;

Q_SIGNALS:
    // The register's student list of the current choice has been drawn.
    void studentsShown();
    void saveEnded();

private:
    // --- frame and header (manager_general_attendance_page.cpp)
    void buildUi();

    // --- the school, grade and section fields of both tabs (manager_general_attendance_page_fields.cpp)
    QWidget *schoolField(const QString &objectName, QString chosenId, std::function<void(QString, QString)> onChosen);
    QWidget *gradeField(const QString &objectName, QString schoolId, QString chosenGrade,
                        std::function<void(QString)> onChosen);
    // onStudents gets the grade's students of each list the field draws its options from.
    QWidget *sectionField(const QString &objectName, QString schoolId, QString gradeName, QString chosenKey,
                          std::function<void(QString)> onChosen, std::function<void(QList<NorvoDoc>)> onStudents);
    // A place in the column whose content is replaced when a choice above it changes.
    static QVBoxLayout *addSlot(QVBoxLayout *column);

    // --- register tab (manager_general_attendance_page_register.cpp)
    QWidget *buildRegisterTab();
    QCoro::Task<> pickDate();
    void chooseSchool(const QString &schoolId, const QString &schoolName);
    void chooseGrade(const QString &gradeName);
    void chooseSection(const QString &sectionKey);
    void redrawStudents();
    QCoro::Task<> loadStudents(int generation);
    void showStudents(QList<NorvoDoc> students);
    void markAllPresent();
    QCoro::Task<> save(QList<NorvoDoc> students);
    void refreshSaveButton();

    // --- record tab (manager_general_attendance_page_summary.cpp)
    QWidget *buildSummaryTab();
    void chooseSummarySchool(const QString &schoolId);
    void chooseSummaryGrade(const QString &gradeName);

    // --- absent-only list, its PDF and the alerts (manager_general_attendance_page_absence.cpp)
    // The day's absent students in a bottom sheet, whose PDF button builds the absentee PDF.
    QCoro::Task<> showAbsentStudentsOnly();
    QCoro::Task<> exportAbsentStudentsPdf(ManagerAbsentGroups groups, QString dayKey);
    QCoro::Task<> showAbsenceAlerts();

    // --- the export options dialog and the three attendance reports (manager_general_attendance_page_export.cpp)
    // Asks which report to print, for which school, class, section and day, then prints it.
    QCoro::Task<> showPdfCenter();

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
    QList<NorvoDoc> m_students;         // the listed students, in list order
    // The chosen grade's students as the section field last listed them; the list is drawn from
    // them while they are there, instead of reading them once more.
    std::optional<QList<NorvoDoc>> m_gradeStudents;
    int m_listGeneration = 0;

    // The record tab's own choice.
    QString m_summarySchoolId;
    QString m_summaryGradeName;

    QToolButton *m_alertsButton = nullptr;
    QToolButton *m_pdfButton = nullptr;
    DovraneBusyRing *m_alertsRing = nullptr;
    DovraneBusyRing *m_pdfRing = nullptr;

    QLabel *m_dateText = nullptr;
    QVBoxLayout *m_gradeSlot = nullptr;
    QVBoxLayout *m_sectionSlot = nullptr;
    QVBoxLayout *m_studentsSlot = nullptr;
    QHash<QString, QComboBox *> m_statusBoxes;
    QPointer<QPushButton> m_saveButton;
    QPointer<DovraneBusyRing> m_saveRing;

    QVBoxLayout *m_summaryGradeSlot = nullptr;
    QVBoxLayout *m_summaryListSlot = nullptr;
};
