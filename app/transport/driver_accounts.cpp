#include "transport/driver_accounts.h"

// Placeholder bodies until the driver's saved logins land.

bool DriverAccounts::isCurrentLogin(const DriverSavedAccount &, const QVariantMap &)
{
    return false;
}

QCoro::Task<> DriverAccounts::_ensureCurrentAccountSaved(QVariantMap)
{
    co_return;
}

QCoro::Task<> DriverAccounts::_showSavedAccountsDialog(QWidget *, QVariantMap)
{
    co_return;
}

QCoro::Task<> DriverAccounts::_switchSavedAccount(QWidget *, QVariantMap, DriverSavedAccount)
{
    co_return;
}

QCoro::Task<> DriverAccounts::_removeSavedAccount(QWidget *, QVariantMap, DriverSavedAccount)
{
    co_return;
}

QCoro::Task<> DriverAccounts::_addDriverAccount(QWidget *)
{
    co_return;
}

QCoro::Task<> DriverAccounts::_confirmSignOut(QWidget *, QVariantMap)
{
    co_return;
}
