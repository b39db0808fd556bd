#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

class QWidget;

// The sheet of a transport role's logins kept on this device, and its three flows: switch to a
// login, forget one, add another. The contractor's and the driver's homes differ only in their
// Role. Every flow goes on after a wait only while the home that started it is still shown.
//
// Object names of the sheet start with the role's namePrefix: <prefix>AccountsSheet / AccountsTitle
// / AccountsList / Account_<index> (properties "username", "current") / AccountTitle /
// AccountSubtitle / AccountCurrent / AccountChevron / AccountRemove and <prefix>AddAccount.
class TransportSavedLogins
{
public:
    // One saved login as the sheet lists it.
    struct Login
    {
        QString username;
        QString password;
        QString holderName;     // the contractor's or the driver's name
        QString schoolName;
        bool current = false;   // the signed-in account's login
    };

    struct Role
    {
        // The users record's role an added account must have; also the add dialog's name prefix.
        QString role;
        QString namePrefix;
        QString addButtonText;      // the sheet's button
        QString addDialogTitle;
        QString wrongRoleMessage;   // an added account of another role
        // The device's logins of the role, newest first, marked against the signed-in profile.
        QCoro::Task<QList<Login>> (*load)(QVariantMap profile);
        // The saved-login services' saveXLogin and remove.
        QCoro::Task<> (*save)(QString password, QVariantMap record, QString username);
        QCoro::Task<> (*remove)(QString username);
        // The leading picture of a login's card.
        QWidget *(*picture)(QWidget *parent);
    };

    // Lists the role's logins (an unreadable store lists none) and runs what was tapped.
    static QCoro::Task<> showSheet(QWidget *home, QVariantMap profile, Role role);
    // The current login: nothing. Another: signed in, then back to the navigator's first screen,
    // where the sign-in gate shows the home of the account now signed in.
    static QCoro::Task<> switchTo(QWidget *home, Login login);
    // Forgets every login of the user name on this device; the current one also signs out.
    static QCoro::Task<> forget(QWidget *home, Login login, Role role);
    // Asks for a user name and password of the role's account, switches to it and, once it has
    // signed in, saves the login first on the device's list.
    static QCoro::Task<> add(QWidget *home, Role role);

private:
    TransportSavedLogins() = delete;
};
