#include "exam_results/exam_decision_panel.h"

// Skeleton: replaced by the decision panel's implementation.

ExamDecisionPanel::ExamDecisionPanel(bool readOnly, QWidget *parent)
    : QWidget(parent), m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("examDecisionPanel"));
}

ExamDecisionPanel::~ExamDecisionPanel() = default;

void ExamDecisionPanel::setSchool(QString schoolId, QString schoolName)
{
    m_schoolId = std::move(schoolId);
    m_schoolName = std::move(schoolName);
}

void ExamDecisionPanel::setAcademicYear(QString academicYear)
{
    m_academicYear = std::move(academicYear);
}

QCoro::Task<> ExamDecisionPanel::editStudentDecision(QString, QVariantMap)
{
    co_return;
}

void ExamDecisionPanel::rebuild()
{
}
