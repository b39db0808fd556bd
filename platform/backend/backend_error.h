#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failed backend call. status is the HTTP status (0 for a network failure or a local error);
// message and code are the backend's own (the auth service's msg/error_code, the REST dialect's
// message/code); body is the raw answer. Network failures carry a text that names no host.
class NorvoBackendError : public std::exception
{
public:
    NorvoBackendError(int status, QString message, QString code = {}, QByteArray body = {})
        : m_status(status), m_message(std::move(message)), m_code(std::move(code)), m_body(std::move(body)),
          m_what(m_message.toUtf8())
    {
    }

    int status() const { return m_status; }
    const QString &message() const { return m_message; }
    const QString &code() const { return m_code; }
    const QByteArray &body() const { return m_body; }
    bool isNetworkError() const { return m_status == 0 && m_code == QLatin1String("network_error"); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_status;
    QString m_message;
    QString m_code;
    QByteArray m_body;
    QByteArray m_what;
};
