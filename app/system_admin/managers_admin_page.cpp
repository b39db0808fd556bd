#include "system_admin/managers_admin_page.h"

using namespace Qt::StringLiterals;

_ManagersAdminPage::_ManagersAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"managersAdminPage"_s);
}

_ManagersAdminPage::~_ManagersAdminPage() = default;
