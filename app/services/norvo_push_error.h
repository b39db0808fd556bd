#pragma once

#include "services/norvo_error.h"

#include <QVariant>

// A push request the edge function did not accept: the answer's status (0 when there was no
// answer, or nothing was sent) and its decoded reply.
class NorvoPushError : public NorvoError
{
public:
    NorvoPushError(QString message, int status, QVariant reply, QString code = {})
        : NorvoError(std::move(message), std::move(code)), m_status(status), m_reply(std::move(reply))
    {
    }

    int status() const { return m_status; }
    const QVariant &reply() const { return m_reply; }

private:
    int m_status;
    QVariant m_reply;
};
