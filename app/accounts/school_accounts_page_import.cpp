#include "accounts/school_accounts_page.h"

// Stand-in until the spreadsheet imports land.
QCoro::Task<> SchoolAccountsPage::_importStudentsFromExcel() { co_return; }
QCoro::Task<> SchoolAccountsPage::_importLegacyBalancesFromExcel() { co_return; }
