#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// An error of the application's services: message() is the Arabic text the user sees; code() names
// the kind for callers that react to it (empty when there is nothing to tell apart).
class NorvoError : public std::exception
{
public:
    explicit NorvoError(QString message, QString code = {})
        : m_message(std::move(message)), m_code(std::move(code)), m_what(m_message.toUtf8())
    {
    }

    const QString &message() const { return m_message; }
    const QString &code() const { return m_code; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_code;
    QByteArray m_what;
};
