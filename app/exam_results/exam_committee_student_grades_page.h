#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class ExamDecisionPanel;

// The exam committee's review of one section's exam results in one academic year: a result card
// per student, the committee's pass decision, and printing of the cards. Supervisors and managers
// open it read-only, to view and print. It only reads; decisions go through the decision panel.
class ExamCommitteeStudentGradesPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
    Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    ExamCommitteeStudentGradesPage(QVariantMap profile, bool readOnly, QString title, QWidget *parent = nullptr);
    ~ExamCommitteeStudentGradesPage() override;

    const QVariantMap &profile() const { return m_profile; }
    bool readOnly() const { return m_readOnly; }
    const QString &title() const { return m_title; }

    const QString &schoolId() const { return m_schoolId; }
    const QString &academicYear() const { return m_academicYear; }
    const QString &gradeName() const { return m_gradeName; }
    const QString &sectionId() const { return m_sectionId; }
    const QString &sectionName() const { return m_sectionName; }
    const QString &viewMode() const { return m_viewMode; }
    const QString &selectedStudentId() const { return m_selectedStudentId; }
    ExamDecisionPanel *decisionPanel() const { return m_decisionPanel; }

Q_SIGNALS:
    // The school options were read and shown.
    void schoolsLoaded();
    // The section's students were read and their cards placed (each card fills itself in).
    void studentsShown();
    // Every card of the shown students is built.
    void cardsBuilt();

private:
    const QVariantMap m_profile;
    const bool m_readOnly;
    const QString m_title;
    QString m_schoolId;
    QString m_schoolName;
    QString m_academicYear;
    QString m_gradeName;
    QString m_sectionId;
    QString m_sectionName;
    QString m_viewMode = QStringLiteral("all");
    QString m_selectedStudentId;
    ExamDecisionPanel *m_decisionPanel = nullptr;
};
