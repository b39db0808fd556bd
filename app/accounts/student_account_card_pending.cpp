#include "accounts/student_account_card.h"

// Stand-in until the pending students land.
QCoro::Task<> StudentAccountCard::_deletePendingStudent() { co_return; }
QCoro::Task<> StudentAccountCard::_restoreStudentToClass() { co_return; }
