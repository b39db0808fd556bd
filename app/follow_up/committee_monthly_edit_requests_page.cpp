#include "follow_up/committee_monthly_edit_requests_page.h"

using namespace Qt::StringLiterals;

CommitteeMonthlyEditRequestsInboxPage::CommitteeMonthlyEditRequestsInboxPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"committeeMonthlyEditRequestsInboxPage"_s);
}

CommitteeMonthlyEditRequestsInboxPage::~CommitteeMonthlyEditRequestsInboxPage() = default;

CommitteeMonthlyEditRequestReviewPage::CommitteeMonthlyEditRequestReviewPage(QString editRequestId, QWidget *parent)
    : QWidget(parent), m_editRequestId(editRequestId.trimmed())
{
    setObjectName(u"committeeMonthlyEditRequestReviewPage"_s);
}

CommitteeMonthlyEditRequestReviewPage::~CommitteeMonthlyEditRequestReviewPage() = default;
