#pragma once

#include "services/driver_saved_accounts_service.h"

#include <QCoroTask>
#include <QVariantMap>

class QWidget;

// The driver logins kept on this device for a quick switch, and the driver's sign-out. Every flow
// takes the home that started it and goes on after a wait only while that home is still shown.
class DriverAccounts
{
public:
    // A saved login is the signed-in one when its school and driver ids are the profile's.
    static bool isCurrentLogin(const DriverSavedAccount &login, const QVariantMap &profile);

    // Puts the signed-in driver's login on the device's list when it is missing, with the password
    // stored for the account; saves nothing without one.
    static QCoro::Task<> _ensureCurrentAccountSaved(QVariantMap profile);
    // The sheet of saved logins over home: switch to one, remove one, or add another.
    static QCoro::Task<> _showSavedAccountsDialog(QWidget *home, QVariantMap profile);
    static QCoro::Task<> _switchSavedAccount(QWidget *home, QVariantMap profile, DriverSavedAccount login);
    static QCoro::Task<> _removeSavedAccount(QWidget *home, QVariantMap profile, DriverSavedAccount login);
    // "إضافة حساب سائق": a driver account's user name and password, switched to, and saved on the
    // device only once the switch succeeded.
    static QCoro::Task<> _addDriverAccount(QWidget *home);
    // Asks, then forgets the account on this device and signs out; the saved driver login of the
    // profile's user name goes last, waited for at most 2 seconds.
    static QCoro::Task<> _confirmSignOut(QWidget *context, QVariantMap profile);

private:
    DriverAccounts() = delete;
};
