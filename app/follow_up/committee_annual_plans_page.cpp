#include "follow_up/committee_annual_plans_page.h"

using namespace Qt::StringLiterals;

CommitteeAnnualPlansPage::CommitteeAnnualPlansPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"committeeAnnualPlansPage"_s);
}

CommitteeAnnualPlansPage::~CommitteeAnnualPlansPage() = default;
