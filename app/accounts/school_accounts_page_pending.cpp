#include "accounts/school_accounts_page.h"

// Stand-in until the pending students land.
QCoro::Task<> SchoolAccountsPage::_addPendingStudent(QString) { co_return; }
QCoro::Task<> SchoolAccountsPage::_editPendingStudent(QueryDocumentSnapshot) { co_return; }
