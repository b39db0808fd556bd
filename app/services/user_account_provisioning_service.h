#pragma once

#include <QCoroTask>
#include <QString>

// Creates backend accounts for other people and changes their passwords, in an auth client of its
// own: the caller's session is never replaced, and is the current one before, during and after.
class UserAccountProvisioningService
{
public:
    // The user id of the backend account for the e-mail, created with the password; an existing
    // account whose password is this one yields its id.
    static QCoro::Task<QString> createAccount(QString email, QString password);
    // Sets a new password on the account of the e-mail, given its current password.
    static QCoro::Task<> changePasswordWithKnownPassword(QString currentPassword, QString email, QString newPassword);
    // Sets a new password on the account of the e-mail without knowing the old one, through the
    // backend's norvo_admin_set_password: the system administrator only.
    static QCoro::Task<> setPasswordAsAdmin(QString email, QString newPassword);
    // Whether a users record other than exceptAccountId's holds the user name (trimmed, lower-cased),
    // as the backend's norvo_username_taken_v1 answers for the accounts' provisioners: no account
    // lists the users of other schools to find a free name.
    static QCoro::Task<bool> usernameTaken(QString username, QString exceptAccountId = {});

private:
    UserAccountProvisioningService() = delete;
};
