#include "services/media_service_client.h"

#include "app_settings.h"
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/norvo_error.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// One client for the media service, kept for the life of the application.
QNetworkAccessManager *mediaClientNetwork()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QNetworkRequest mediaClientRequest(const QString &path, const MediaServiceClient::Headers &headers,
                                   const QByteArray &token)
{
    QNetworkRequest request{QUrl(MediaServiceClient::serviceUrl() + path)};
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // The service stores and removes images for signed-in accounts only.
    if (!token.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token);
    return request;
}

// The signed-in session's access token; empty without one.
QCoro::Task<QByteArray> mediaClientToken()
{
    if (!NorvoBackend::isInitialized())
        co_return QByteArray();
    co_return co_await NorvoBackend::instance().auth().accessToken();
}

NorvoError mediaClientNetworkFailure(const QString &why)
{
    return NorvoError(u"تعذر الاتصال بخدمة رفع الصور: "_s + why, u"network-error"_s);
}

// Waits for the reply (at most timeoutMs when that is positive) and reads its answer.
QCoro::Task<MediaServiceAnswer> mediaClientAnswerOf(QPointer<QNetworkReply> reply, int timeoutMs)
{
    const auto cleanup = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    bool finished = true;
    if (timeoutMs > 0)
        finished = co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(timeoutMs));
    else
        co_await reply.data();
    if (!reply)
        throw mediaClientNetworkFailure(u"انقطع الطلب"_s);
    if (!finished) {
        // A service that takes the image and never answers must not hold the user's dialog.
        reply->abort();
        qDebug().noquote() << "MediaServiceClient:" << "no answer within" << timeoutMs << "ms";
        throw NorvoError(u"انتهت مهلة رفع الصورة"_s, u"timeout"_s);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        throw mediaClientNetworkFailure(reply->errorString());
    co_return MediaServiceAnswer{status, reply->readAll()};
}

} // namespace

QString MediaServiceClient::serviceUrl()
{
    QString url = AppSettings::mediaServiceUrl();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QCoro::Task<MediaServiceAnswer> MediaServiceClient::put(QString path, Headers headers, QByteArray body, int timeoutMs)
{
    const QByteArray token = co_await mediaClientToken();
    const QNetworkRequest request = mediaClientRequest(path, headers, token);
    QPointer<QNetworkReply> reply = mediaClientNetwork()->put(request, body);
    co_return co_await mediaClientAnswerOf(reply, timeoutMs);
}

QCoro::Task<MediaServiceAnswer> MediaServiceClient::deleteResource(QString path)
{
    const QByteArray token = co_await mediaClientToken();
    const QNetworkRequest request = mediaClientRequest(path, {}, token);
    QPointer<QNetworkReply> reply = mediaClientNetwork()->deleteResource(request);
    co_return co_await mediaClientAnswerOf(reply, 0);
}
