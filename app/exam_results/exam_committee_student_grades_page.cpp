#include "exam_results/exam_committee_student_grades_page.h"

// Skeleton: replaced by the grades page's implementation.

ExamCommitteeStudentGradesPage::ExamCommitteeStudentGradesPage(QVariantMap profile, bool readOnly, QString title,
                                                               QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_readOnly(readOnly), m_title(std::move(title))
{
    setObjectName(QStringLiteral("examCommitteeStudentGradesPage"));
}

ExamCommitteeStudentGradesPage::~ExamCommitteeStudentGradesPage() = default;
