#include "system_admin/monitor_accounts_admin_page.h"

using namespace Qt::StringLiterals;

_MonitorAccountsAdminPage::_MonitorAccountsAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"monitorAccountsAdminPage"_s);
}

_MonitorAccountsAdminPage::~_MonitorAccountsAdminPage() = default;
