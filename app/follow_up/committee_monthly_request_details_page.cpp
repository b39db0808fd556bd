#include "follow_up/committee_monthly_request_details_page.h"

using namespace Qt::StringLiterals;

CommitteeMonthlyRequestDetailsPage::CommitteeMonthlyRequestDetailsPage(QueryDocumentSnapshot request, QWidget *parent)
    : QWidget(parent), m_request(std::move(request))
{
    setObjectName(u"committeeMonthlyRequestDetailsPage"_s);
}

CommitteeMonthlyRequestDetailsPage::~CommitteeMonthlyRequestDetailsPage() = default;
