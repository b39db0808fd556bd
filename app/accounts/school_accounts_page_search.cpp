#include "accounts/school_accounts_page.h"

// Stand-in until the search lands.
QCoro::Task<> SchoolAccountsPage::_showAccountSearch(QList<QueryDocumentSnapshot>) { co_return; }
QCoro::Task<> SchoolAccountsPage::_openStudentSearchResult(QueryDocumentSnapshot) { co_return; }
QCoro::Task<> SchoolAccountsPage::_openReceiptFromSearch(QueryDocumentSnapshot, QueryDocumentSnapshot) { co_return; }
