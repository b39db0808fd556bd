#include "services/network_image_fetch.h"
#include "services/network_reply_scope.h"

#include "services/norvo_error.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDebug>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A stalled fetch ends after this long without a byte.
constexpr int kNetworkImageStallMs = 60000;

// One client for every photo, kept for the life of the application.
QNetworkAccessManager *networkImageClient()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QString networkImageTooLargeText() { return u"حجم الصورة أكبر من 20 ميغابايت، فلم يتم تنزيلها."_s; }

} // namespace

bool NetworkImageFetch::isImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    static const QList<QByteArray> allowed{"jpeg", "jpg", "png", "webp", "gif", "bmp"};
    return reader.canRead() && allowed.contains(reader.format().toLower()) && reader.size().isValid()
           && !reader.size().isEmpty();
}

QCoro::Task<QByteArray> NetworkImageFetch::get(QString address, Progress progress)
{
    // Only web addresses: a record's address must never make us read local files or other schemes.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty())
        throw NorvoError(u"عنوان الصورة غير صالح"_s, u"invalid-url"_s);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kNetworkImageStallMs);
    QNetworkReply *reply = networkImageClient()->get(request);
    NetworkReplyScope handlers(reply);

    QByteArray body;
    bool tooLarge = false;
    const auto stop = [reply] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); };
    const auto takeData = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (tooLarge || status < 200 || status > 299) {
            reply->readAll(); // an error page, or past the limit: not kept
            return;
        }
        const qint64 expected = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (expected > maxBytes || body.size() + reply->bytesAvailable() > maxBytes) {
            tooLarge = true;
            reply->readAll();
            stop();
            return;
        }
        body += reply->readAll();
        if (progress)
            progress(body.size(), expected > 0 ? expected : -1);
    };
    handlers << QObject::connect(reply, &QIODevice::readyRead, reply, takeData);
    handlers << QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes && !tooLarge) {
            tooLarge = true;
            stop();
        }
    });

    co_await reply;
    if (reply->bytesAvailable() > 0)
        takeData();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    if (tooLarge)
        throw NorvoError(networkImageTooLargeText(), u"too-large"_s);
    if (status != 0 && (status < 200 || status > 299))
        throw NetworkImageStatusError(status);
    if (status == 0 || networkError != QNetworkReply::NoError) {
        qDebug().noquote() << "NetworkImageFetch:" << reply->errorString();
        throw NorvoError(u"تعذر الاتصال بخادم الصور. تحقق من الاتصال بالإنترنت وحاول مجدداً."_s, u"network-error"_s);
    }
    if (!isImage(body))
        throw NorvoError(u"الملف الذي تم تنزيله ليس صورة."_s, u"not-an-image"_s);
    co_return body;
}
