#include "follow_up/committee_monthly_plans_page.h"

using namespace Qt::StringLiterals;

CommitteeMonthlyPlansPage::CommitteeMonthlyPlansPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"committeeMonthlyPlansPage"_s);
}

CommitteeMonthlyPlansPage::~CommitteeMonthlyPlansPage() = default;
