#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one error of the authentication classes. code is one of "email-already-in-use",
// "invalid-credential", "wrong-password" or "auth-error" here ("user-not-found" and "weak-password"
// come from the session services); message is the auth service's own text, unchanged.
class FirebaseAuthException : public std::exception
{
public:
    FirebaseAuthException(QString code, QString message)
        : m_code(std::move(code)), m_message(std::move(message)), m_what((m_code + QStringLiteral(": ") + m_message).toUtf8())
    {
    }

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    QByteArray m_what;
};
