#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class DovraneBusyRing;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The committee's decision panel on the students' grades page: the settings of the chosen school
// and year, the settings dialog, the preview and the switch that applies the decision to every
// student of the school or takes it back. Read-only, it only tells whether the decision is on.
// It also runs one student's distribution, which the page's cards offer.
class ExamDecisionPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ExamDecisionPanel(bool readOnly, QWidget *parent = nullptr);
    ~ExamDecisionPanel() override;

    // The page's choice; each change loads that school's and year's settings (without waiting).
    void setSchool(QString schoolId, QString schoolName);
    void setAcademicYear(QString academicYear);

    bool readOnly() const { return m_readOnly; }
    int decisionPoints() const { return m_points; }
    int decisionMaxSubjects() const { return m_maxSubjects; }
    bool decisionEnabled() const { return m_enabled; }
    bool busy() const { return m_busy; }

    // One student's distribution dialog and its save; returns once the dialog is closed and the
    // save, if any, has finished. Does nothing while the decision is off or busy.
    QCoro::Task<> editStudentDecision(QString studentId, QVariantMap student);

    // One dense row of the preview: the label at the start, the value in bold at the end.
    static QWidget *statRow(const QString &label, const QString &value, const QString &objectName,
                            QWidget *parent = nullptr);

Q_SIGNALS:
    // Points, maximum, the enabled flag or the busy flag changed.
    void stateChanged();
    // Settings of the chosen school and year were read (also when nothing was stored).
    void settingsLoaded();
    // Decisions were written or removed on marks records: the cards should be read again.
    void decisionsWritten();

private:
    void buildReadOnly();
    void buildEditable();
    void rebuild();
    void setBusy(bool busy);
    void showProgress(int done, int total);
    void startLoad();
    QCoro::Task<> loadDecisionSetting();
    QCoro::Task<> editDecisionPoints();
    struct SettingsWrite
    {
        QString failure; // the error's text when the write failed
        bool current = false; // written, and the panel, still open, shows the same school and year
    };
    // Writes the settings with the fixed pass mark and distribution mode.
    QCoro::Task<SettingsWrite> saveSettings(QVariantMap fields);
    QCoro::Task<> toggleDecision(bool on);
    QCoro::Task<> applyDecisionToAll();
    QCoro::Task<> removeDecisionFromAll();
    QCoro::Task<> showDecisionPreview();
    // The school and year the state belongs to, to tell a late answer from a current one.
    QString settingsKey() const;

    const bool m_readOnly;
    QString m_schoolId;
    QString m_schoolName;
    QString m_academicYear;
    int m_points = 10;
    int m_maxSubjects = 2;
    bool m_enabled = false;
    bool m_busy = false;

    QLabel *m_summary = nullptr;
    QPushButton *m_settingsButton = nullptr;
    QPushButton *m_previewButton = nullptr;
    QWidget *m_switchRow = nullptr;
    DovraneBusyRing *m_busyRing = nullptr;
    QLabel *m_switchTitle = nullptr;
    QLabel *m_switchSubtitle = nullptr;
    QCheckBox *m_switch = nullptr;
    QProgressBar *m_progress = nullptr;
};
