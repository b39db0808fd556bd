#include "follow_up/committee_daily_plans_page.h"

using namespace Qt::StringLiterals;

CommitteeDailyPlansPage::CommitteeDailyPlansPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"committeeDailyPlansPage"_s);
}

CommitteeDailyPlansPage::~CommitteeDailyPlansPage() = default;
