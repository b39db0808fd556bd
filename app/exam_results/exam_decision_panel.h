#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <QWidget>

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

Q_SIGNALS:
    // Points, maximum, the enabled flag or the busy flag changed.
    void stateChanged();
    // Settings of the chosen school and year were read (also when nothing was stored).
    void settingsLoaded();
    // Decisions were written or removed on marks records: the cards should be read again.
    void decisionsWritten();

private:
    void rebuild();

    const bool m_readOnly;
    QString m_schoolId;
    QString m_schoolName;
    QString m_academicYear;
    int m_points = 10;
    int m_maxSubjects = 2;
    bool m_enabled = false;
    bool m_busy = false;
};
