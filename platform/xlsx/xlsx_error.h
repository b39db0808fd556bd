#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A workbook that could not be read. The message is Arabic and meant for the user; screens show it
// after their own phrase ("تعذر تحليل الملف: ").
class XlsxError : public std::exception
{
public:
    explicit XlsxError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};
