#include "system_admin/founder_accounts_admin_page.h"

using namespace Qt::StringLiterals;

FounderAccountsAdminPage::FounderAccountsAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"founderAccountsAdminPage"_s);
}

FounderAccountsAdminPage::~FounderAccountsAdminPage() = default;
