/*
 * Sends a lesson photo to the media web service and deletes it again by its key, both through
 * MediaServiceClient. upload() reads the whole file before its first wait, then checks the
 * answer's status, its JSON shape and the service's own ok flag, in that order. The key it returns
 * is what remove() takes later. The one piece of shared state is the upload time limit, read anew
 * for each upload.
 */
#include "plans/lesson_media_service.h"

#include "services/media_service_client.h"
#include "services/norvo_error.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

int mediaUploadTimeoutMs = LessonMediaService::kUploadTimeoutMs;

// Built outside the coroutine: GCC 12 cannot keep the literals' arrays in a coroutine's frame.
MediaServiceClient::Headers lessonMediaHeaders(const QString &filePath)
{
    return {{QByteArrayLiteral("Content-Type"), LessonMediaService::contentTypeFor(filePath).toLatin1()}};
}

} // namespace

QString LessonMediaService::contentTypeFor(const QString &filePath)
{
    // Without a separator both searches give -1 and the whole text is the name; "C:\pics\A.PNG"
    // becomes "a.png" and so image/png.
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
    return MediaServiceClient::serviceUrl();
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

    const MediaServiceAnswer reply = co_await MediaServiceClient::put(
        u"/upload"_s, lessonMediaHeaders(filePath), bytes, mediaUploadTimeoutMs);
    const int status = reply.status;
    // Checked before the body is parsed, so an error page is reported by its status and not as an
    // invalid answer.
    if (status < 200 || status > 299)
        throw NorvoError(u"فشل رفع الصورة ("_s + QString::number(status) + u')', u"http-error"_s);

    const QJsonDocument answer = QJsonDocument::fromJson(reply.body);
    if (!answer.isObject())
        throw NorvoError(u"استجابة خدمة رفع الصور غير صالحة"_s, u"invalid-answer"_s);
    const QJsonObject object = answer.object();
    const QString url = object.value(u"url"_s).toVariant().toString();
    // Only the JSON value true counts, not "true" or 1, and a url must come with it; a missing key
    // passes as an empty text.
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

    // The key is escaped so that it stays one query value: "a/b c" is sent as "a%2Fb%20c".
    const MediaServiceAnswer reply = co_await MediaServiceClient::deleteResource(
        u"/delete?key="_s + QString::fromLatin1(QUrl::toPercentEncoding(trimmed)));
    const int status = reply.status;
    // 404: already gone; 405: a service that does not delete. Both leave nothing to do.
    if ((status >= 200 && status <= 299) || status == 404 || status == 405)
        co_return;
    throw NorvoError(u"تعذر حذف ملف الصورة ("_s + QString::number(status) + u')', u"http-error"_s);
}
