#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// The sign-in account a school manager makes for a student: a user name of the school's five-letter
// prefix and a running number, a six-digit password kept on the student record (staff hand it
// over and the printed cards carry it in their QR code), the backend account at the student
// sign-in domain, the student's users row and the login fields on the student record.
class StudentSignInAccountService
{
public:
    // Six decimal digits; the system's secure generator unless a test put another source.
    using PasswordSource = std::function<QString()>;

    struct Account
    {
        QString fullName;
        QString username;
        QString password;
        QString uid;
    };

    // Five letters of "abcdefghjkmnpqrstuvwxyz" drawn from the trimmed school id.
    static QString _studentUsernamePrefix(const QString &schoolId);
    // The user name and the student sign-in domain, nothing trimmed or lower-cased.
    static QString _loginEmail(const QString &username);
    // One past the highest running number of the prefix among the user names (1 when none).
    static qint64 startingNumber(const QString &prefix, const QStringList &usernames);
    // 100000..999999 as decimal text.
    static QString drawPassword();
    // The student's fullName as text, "طالب" when absent or null.
    static QString accountName(const QVariantMap &record);
    // The users row of a new account, written whole.
    static QVariantMap usersDocument(const QString &uid, const QString &studentId, const QVariantMap &record,
                                     const QString &username, const QString &email);

    // Makes the account of the listed student: candidate user names from the school's next number
    // until one is free in users and in the backend's accounts, then the users row, then the login
    // fields merged into the student. Nothing is undone when a later step fails. A student
    // without a school: NorvoError "الطالب غير مرتبط بمدرسة". Backend refusals other than a taken
    // e-mail pass on as FirebaseAuthException.
    static QCoro::Task<Account> create(QString studentId, QVariantMap record);

    // The refusal of a new user name (already trimmed and lower-cased), empty when it may be tried.
    static QString usernameProblem(const QString &newName, const QString &currentName);
    // Renames the account: the users row and the student record in one batch; the e-mail and the
    // password stay. A name another account holds: NorvoError "اسم المستخدم مستخدم لحساب آخر" with
    // the code kUsernameTaken (nothing written).
    static QCoro::Task<> changeUsername(QString studentId, QString accountId, QString newName);
    static inline const QString kUsernameTaken = QStringLiteral("username-taken");

    // Tests: replaces the secure source; an empty source puts it back.
    static void setPasswordSource(PasswordSource source);

private:
    StudentSignInAccountService() = delete;
};
