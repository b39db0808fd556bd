#include "system_admin/inquiry_accounts_admin_page.h"

using namespace Qt::StringLiterals;

InquiryAccountsAdminPage::InquiryAccountsAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"inquiryAccountsAdminPage"_s);
}

InquiryAccountsAdminPage::~InquiryAccountsAdminPage() = default;
