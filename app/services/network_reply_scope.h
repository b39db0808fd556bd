#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>

// Owns a reply that a coroutine awaits. The reply ends inside its own signal, where the coroutine
// resumes: it goes later, from the event loop, and the handlers (which refer to the coroutine's
// frame) are cut off first.
class NetworkReplyScope
{
public:
    explicit NetworkReplyScope(QNetworkReply *reply) : m_reply(reply) {}
    ~NetworkReplyScope()
    {
        for (const QMetaObject::Connection &handler : std::as_const(m_handlers))
            QObject::disconnect(handler);
        m_reply->deleteLater();
    }
    NetworkReplyScope(const NetworkReplyScope &) = delete;
    NetworkReplyScope &operator=(const NetworkReplyScope &) = delete;

    // A handler that must not outlive the scope.
    NetworkReplyScope &operator<<(const QMetaObject::Connection &handler)
    {
        m_handlers << handler;
        return *this;
    }

private:
    QNetworkReply *m_reply;
    QList<QMetaObject::Connection> m_handlers;
};
