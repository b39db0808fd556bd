#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class Database;

// A refusal of the auth service: status, error_code and the service's own text.
struct AuthFailure
{
    int status = 400;
    QString errorCode;
    QString message;
    QJsonObject extra;
};

// The password accounts, sessions and refresh tokens behind /auth/v1 (and the test controls).
// Statements run as the server itself; refusals are thrown as AuthFailure.
class AuthStore
{
public:
    struct Session
    {
        QString id;
        QString userId;
        QByteArray refreshToken; // the token in clear, handed out once
    };

    explicit AuthStore(Database &db) : m_db(db) {}

    static QString normaliseEmail(const QString &email) { return email.trimmed().toLower(); }
    static bool isValidEmail(const QString &email);
    // Refusal of a new password: too short, too long for bcrypt.
    static std::optional<AuthFailure> passwordProblem(const QString &password);

    // A new account; throws when the e-mail is taken or the password refused.
    QString createUser(const QString &email, const QString &password, const QByteArray &metadataJson,
                       bool confirmed);
    // The account's id when the password is right; throws "Invalid login credentials" otherwise,
    // and "Email not confirmed" for an account that still waits for confirmation.
    QString checkCredentials(const QString &email, const QString &password);
    // The user record as JSON text, or empty when there is no such account.
    QByteArray userJson(const QString &userId);
    bool sessionExists(const QString &sessionId);

    Session createSession(const QString &userId);
    // Exchanges a refresh token for a new one of the same session. A token works once; presented
    // again within the reuse interval after its rotation it answers the session's active token,
    // later it ends the session.
    Session refresh(const QByteArray &refreshToken, qint64 reuseIntervalSeconds);
    // scope: "global" (every session of the user), "local" (this one), "others".
    void endSessions(const QString &userId, const QString &sessionId, const QString &scope);

    void setPassword(const QString &userId, const QString &password);
    void mergeMetadata(const QString &userId, const QByteArray &metadataJson);

private:
    Database &m_db;
};
