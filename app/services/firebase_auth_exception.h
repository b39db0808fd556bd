#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one error of the authentication classes. code is one of "email-already-in-use",
// "invalid-credential", "wrong-password" or "auth-error" here ("user-not-found" and "weak-password"
// come from the session services); message is the auth service's own text, unchanged, and mostly
// English: screens show text() (what() gives the same), the Arabic text of the code.
class FirebaseAuthException : public std::exception
{
public:
    FirebaseAuthException(QString code, QString message)
        : m_code(std::move(code)), m_message(std::move(message)), m_what(textFor(m_code).toUtf8())
    {
    }

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    QString text() const { return textFor(m_code); }
    const char *what() const noexcept override { return m_what.constData(); }

    // The Arabic text a user reads for a code; a code without one of its own gets a general text.
    static QString textFor(const QString &code);

private:
    QString m_code;
    QString m_message;
    QByteArray m_what;
};
