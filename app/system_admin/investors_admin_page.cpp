#include "system_admin/investors_admin_page.h"

using namespace Qt::StringLiterals;

InvestorsAdminPage::InvestorsAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"investorsAdminPage"_s);
}

InvestorsAdminPage::~InvestorsAdminPage() = default;
