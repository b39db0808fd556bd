#include "follow_up/exam_committee_analysis_page.h"

using namespace Qt::StringLiterals;

ExamCommitteeAnalysisPage::ExamCommitteeAnalysisPage(QStringList schoolIds, QString teacherUid, QString title,
                                                     QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_teacherUid(std::move(teacherUid)), m_title(std::move(title))
{
    setObjectName(u"examCommitteeAnalysisPage"_s);
}

ExamCommitteeAnalysisPage::~ExamCommitteeAnalysisPage() = default;
