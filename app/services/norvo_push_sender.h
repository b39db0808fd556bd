#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// What the edge function answered a push request with: a status in 200..299 and the reply
// (decoded JSON when it is JSON, else its text).
struct NorvoPushReply
{
    int status = 0;
    QVariant reply;
};

// Pushes a notification to other users' devices through the edge function
// "send-notification-dovrane", with the signed-in session's credentials. data always holds a
// "type" and usually an "eventId"; it reaches the tap router of the receiving device.
//
// Any other status, or no answer, throws NorvoPushError with the status and the reply. A sender
// that has already written its record catches it and keeps what it wrote.
class NorvoPushSender
{
public:
    static inline const QString kFunctionName = QStringLiteral("send-notification-dovrane");

    static QCoro::Task<NorvoPushReply> toUser(QString externalId, QString title, QString message, QVariantMap data);
    // Blank and repeated ids are left out; with none left nothing is sent and NorvoPushError
    // (code "no_recipient") is thrown.
    static QCoro::Task<NorvoPushReply> toUsers(QStringList externalIds, QString title, QString message,
                                               QVariantMap data);
    // Every device registered with the push service.
    static QCoro::Task<NorvoPushReply> broadcast(QString title, QString message, QVariantMap data);
    // The salary notice names its one recipient both as external_id and as external_ids.
    static QCoro::Task<NorvoPushReply> salaryNotice(QString externalId, QString title, QString message,
                                                    QVariantMap data);

    // Sends a ready request body.
    static QCoro::Task<NorvoPushReply> send(QVariantMap body);

private:
    NorvoPushSender() = delete;
};
