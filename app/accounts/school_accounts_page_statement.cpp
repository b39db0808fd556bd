#include "accounts/school_accounts_page.h"

// Stand-in until the statement lands.
QCoro::Task<> SchoolAccountsPage::_printSchoolReport(QList<QueryDocumentSnapshot>) { co_return; }
