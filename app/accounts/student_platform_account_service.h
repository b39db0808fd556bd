#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>

// The student sign-in account that the accounts department makes from a student's card: six-digit
// user names and passwords from the secure random source, the student's users row and its login
// fields on the student record.
class StudentPlatformAccountService
{
public:
    // A whole number in 0..899999; the system's secure generator unless a test put another.
    using NumberSource = std::function<quint32()>;

    struct Account
    {
        QString fullName;
        QString username;
        QString password;
        QString uid;
    };

    static constexpr int kUsernameTries = 40;

    // 100000..999999 as decimal text.
    static QString drawSixDigits();
    // The first drawn user name no users row holds, within kUsernameTries draws; else
    // "تعذر توليد يوزر متاح للطالب".
    static QCoro::Task<QString> freeUsername();
    // The student's fullName, else name, else "طالب".
    static QString accountName(const QVariantMap &record);
    // The users row of the new account (createdAt and updatedAt at `now`).
    static QVariantMap usersDocument(const QString &uid, const QString &studentId, const QVariantMap &record,
                                     const QString &username, const QString &email, const QString &password,
                                     const QString &now);

    // Creates the account of a student whose record has a school: user name, password, backend
    // account, users row, then the login fields merged into the student record. Nothing is undone
    // after a later step fails.
    static QCoro::Task<Account> create(QString studentId, QVariantMap record);

    // Tests: replaces the secure source; an empty source puts it back.
    static void setNumberSource(NumberSource source);

private:
    StudentPlatformAccountService() = delete;
};
