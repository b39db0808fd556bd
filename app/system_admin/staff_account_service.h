#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the administrator's staff account screens share: one order for creating an account (the
// checks, the user-name look-up, the sign-in account; the caller then writes the users document
// under the returned id) and the readings of account records they all make.
class StaffAccountService
{
public:
    static constexpr int minimumPasswordLength = 6;
    static inline const QString usernameTakenMessage = QStringLiteral("اسم المستخدم مستخدم سابقاً");

    // At least six characters once trimmed.
    static bool passwordLongEnough(const QString &password);
    // The server-time marker of a write.
    static QVariant serverTime();
    // The marker that removes a field in a merge.
    static QVariant fieldRemoved();
    // The user name as stored and compared: trimmed, lower-cased.
    static QString normalizedUsername(const QString &username);
    // What the users document of every new staff account holds besides its role's fields: its id,
    // the name twice, the user name and e-mail, active, no password change asked, both times.
    static QVariantMap newAccountFields(const QString &uid, const QString &name, const QString &username,
                                        const QString &email);
    // An account that answers to no investor: the monitoring and the parent investor emptied.
    static QVariantMap noInvestorLinks();
    // The same without the two times, for accounts that stamp their own.
    static QVariantMap accountIdentityFields(const QString &uid, const QString &name, const QString &username,
                                             const QString &email);

    // The users documents holding the user name (at most limit of them), read with one equality.
    static QCoro::Task<QList<QVariantMap>> accountsWithUsername(QString username, int limit = 1);
    // The sign-in account of a new staff member: refuses a user name some users document holds
    // (NorvoError with takenMessage) before any account exists, then creates it through the
    // provisioning service under the e-mail; the new user id.
    static QCoro::Task<QString> createSignInAccount(QString username, QString email, QString password,
                                                    QString takenMessage = usernameTakenMessage);

private:
    StaffAccountService() = delete;
};
