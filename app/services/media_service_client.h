#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

// What the media upload web service answered: its status and its body as sent.
struct MediaServiceAnswer
{
    int status = 0;
    QByteArray body;
};

// HTTP to the media upload web service, for every subsystem that keeps images there: one network
// client for the application, requests that never follow a redirect (an image is never carried on
// to another host), each with the signed-in session's bearer token (none without a session). No answer at all fails with NorvoError "تعذر الاتصال بخدمة رفع الصور: " and the
// reason (code "network-error"); no answer within the time limit gives the request up and fails
// with "انتهت مهلة رفع الصورة" (code "timeout"). Any status is an answer: callers read it.
class MediaServiceClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // The service's base address in force (AppSettings::mediaServiceUrl), without a trailing "/".
    static QString serviceUrl();
    // path: below the base address, beginning with "/", query included. timeoutMs <= 0: no limit.
    static QCoro::Task<MediaServiceAnswer> put(QString path, Headers headers, QByteArray body, int timeoutMs);
    static QCoro::Task<MediaServiceAnswer> deleteResource(QString path);

private:
    MediaServiceClient() = delete;
};
