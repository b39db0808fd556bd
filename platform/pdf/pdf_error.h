#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A PDF that could not be written or read. The message is Arabic and meant for the user
// (for example "تعذر قراءة الصورة"); screens show it after their own fixed phrase.
class NorvoPdfError : public std::exception
{
public:
    explicit NorvoPdfError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};
