#include "accounts/student_account_card.h"

// Stand-in until recording a payment lands.
QCoro::Task<> StudentAccountCard::_addPayment() { co_return; }
