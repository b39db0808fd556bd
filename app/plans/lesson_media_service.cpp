#include "plans/lesson_media_service.h"

#include "app_settings.h"
#include "services/norvo_error.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

int mediaUploadTimeoutMs = LessonMediaService::kUploadTimeoutMs;

// One client for the media service, kept for the life of the application.
QNetworkAccessManager *mediaNetwork()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QNetworkRequest mediaRequest(const QString &address)
{
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The service answers where it is asked; an image is never carried on to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

int mediaStatusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// No answer at all; why is the network layer's text, or ours when the request went with its client.
NorvoError mediaNetworkFailure(const QString &why)
{
    return NorvoError(u"تعذر الاتصال بخدمة رفع الصور: "_s + why, u"network-error"_s);
}

QString mediaRequestLostText() { return u"انقطع الطلب"_s; }

} // namespace

QString LessonMediaService::contentTypeFor(const QString &filePath)
{
    const qsizetype cut = std::max(filePath.lastIndexOf(u'/'), filePath.lastIndexOf(u'\\'));
    const QString name = filePath.mid(cut + 1).toLower();
    if (name.endsWith(u".png"_s))
        return u"image/png"_s;
    if (name.endsWith(u".webp"_s))
        return u"image/webp"_s;
    return u"image/jpeg"_s;
}

QString LessonMediaService::serviceUrl()
{
    QString url = AppSettings::mediaServiceUrl();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

void LessonMediaService::setUploadTimeoutForTests(int milliseconds)
{
    mediaUploadTimeoutMs = milliseconds > 0 ? milliseconds : kUploadTimeoutMs;
}

QCoro::Task<LessonMediaUploadResult> LessonMediaService::upload(QString filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw NorvoError(u"تعذر قراءة ملف الصورة: "_s + file.errorString(), u"unreadable"_s);
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty())
        throw NorvoError(u"الصورة فارغة"_s, u"empty"_s);

    QNetworkRequest request = mediaRequest(serviceUrl() + u"/upload"_s);
    request.setRawHeader("Content-Type", contentTypeFor(filePath).toLatin1());
    QPointer<QNetworkReply> reply = mediaNetwork()->put(request, bytes);
    const auto cleanup = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    // A service that takes the image and never answers must not hold the teacher's dialog.
    const bool finished = co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(mediaUploadTimeoutMs));
    if (!reply)
        throw mediaNetworkFailure(mediaRequestLostText());
    if (!finished) {
        reply->abort();
        qDebug().noquote() << "LessonMediaService:" << "upload timed out after" << mediaUploadTimeoutMs << "ms";
        throw NorvoError(u"انتهت مهلة رفع الصورة"_s, u"timeout"_s);
    }

    const int status = mediaStatusOf(reply);
    if (status == 0)
        throw mediaNetworkFailure(reply->errorString());
    if (status < 200 || status > 299)
        throw NorvoError(u"فشل رفع الصورة ("_s + QString::number(status) + u')', u"http-error"_s);

    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    if (!answer.isObject())
        throw NorvoError(u"استجابة خدمة رفع الصور غير صالحة"_s, u"invalid-answer"_s);
    const QJsonObject object = answer.object();
    const QString url = object.value(u"url"_s).toVariant().toString();
    if (object.value(u"ok"_s) == QJsonValue(true) && !url.isEmpty())
        co_return LessonMediaUploadResult{object.value(u"key"_s).toVariant().toString(), url};
    const QString error = object.value(u"error"_s).toVariant().toString();
    throw NorvoError(error.trimmed().isEmpty() ? u"فشل رفع الصورة"_s : error, u"refused"_s);
}

QCoro::Task<> LessonMediaService::remove(QString key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        co_return;

    const QNetworkRequest request =
        mediaRequest(serviceUrl() + u"/delete?key="_s + QString::fromLatin1(QUrl::toPercentEncoding(trimmed)));
    QPointer<QNetworkReply> reply = mediaNetwork()->deleteResource(request);
    const auto cleanup = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    co_await reply.data();
    if (!reply)
        throw mediaNetworkFailure(mediaRequestLostText());

    const int status = mediaStatusOf(reply);
    if (status == 0)
        throw mediaNetworkFailure(reply->errorString());
    // 404: already gone; 405: a service that does not delete. Both leave nothing to do.
    if ((status >= 200 && status <= 299) || status == 404 || status == 405)
        co_return;
    throw NorvoError(u"تعذر حذف ملف الصورة ("_s + QString::number(status) + u')', u"http-error"_s);
}
