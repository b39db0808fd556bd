#pragma once

#include "saved_account.h"

#include <QCoroTask>
#include <QList>

// The accounts saved on this device for quick switching, kept as one list in the secure store.
//
// Changes read the whole list and write it back. When the store cannot be read the change stops
// with SecureStoreError and the stored list stays as it was; when it cannot be written nothing is
// saved and SecureStoreError tells the caller.
class AccountManager
{
public:
    static const QString storageKey;

    // The saved accounts in stored order; entries without user name or password are left out.
    // An unreadable store reads as no accounts.
    static QCoro::Task<QList<SavedAccount>> getAccounts();

    // Saves the signed-in account with these credentials (nothing without a profile or session).
    static QCoro::Task<> saveCurrentAccount(QString password, QString username);
    // Saves the signed-in account when its users record holds a password.
    static QCoro::Task<> saveCurrentAccountFromStoredRecord();
    // Saves an account checked by AuthService::verifyAccountWithoutSwitch.
    static QCoro::Task<> saveVerifiedAccount(SavedAccount account);

    // Drops every entry of the same account.
    static QCoro::Task<> removeAccount(SavedAccount account);
    // Drops the signed-in account's entries; nothing without a session.
    static QCoro::Task<> removeCurrentAccount();
    // Sign-out at the user's request: the saved account goes first (a store that cannot be written
    // is only logged), then the session ends. Never throws.
    static QCoro::Task<> removeCurrentAccountAndSignOut();

    // Signs in to the saved account; throws when the session is not that account afterwards. An
    // entry without uid counts as reached only when the session's e-mail or user name is the
    // entry's; a refused sign-in leaves the account signed in before.
    static QCoro::Task<> switchTo(SavedAccount account);

private:
    AccountManager() = delete;
};
