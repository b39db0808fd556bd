#include "accounts/student_account_card.h"

// Stand-in until the card's sign-in account lands.
QCoro::Task<> StudentAccountCard::_createPlatformAccount() { co_return; }
QCoro::Task<> StudentAccountCard::_showPlatformAccount() { co_return; }
