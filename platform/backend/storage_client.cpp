#include "storage_client.h"

#include "backend_error.h"
#include "http_transport.h"
#include "json_codec.h"

using namespace Qt::StringLiterals;

namespace {

// bucket/path with every segment encoded; "." and ".." and empty segments are refused so that a
// name from outside cannot reach another object.
QByteArray objectPath(const QString &bucket, const QString &path)
{
    QByteArray out;
    const QStringList segments = (bucket + u'/' + path).split(u'/');
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == u"."_s || segment == u".."_s)
            throw NorvoBackendError(0, u"Invalid storage path"_s, u"invalid_request"_s);
        if (!out.isEmpty())
            out += '/';
        out += QUrl::toPercentEncoding(segment);
    }
    return out;
}

} // namespace

StorageClient::StorageClient(HttpTransport *transport, QObject *parent)
    : QObject(parent), m_transport(transport), m_baseUrl(transport ? transport->baseUrl() : QUrl())
{
}

QCoro::Task<QString> StorageClient::upload(QString bucket, QString path, QByteArray bytes, QString contentType,
                                           bool upsert)
{
    const QByteArray object = objectPath(bucket, path);
    if (!m_transport)
        throw NorvoBackendError(0, HttpTransport::networkErrorText(), u"network_error"_s);
    HttpRequest request;
    request.method = "POST";
    request.path = u"/storage/v1/object/"_s + QString::fromLatin1(object);
    request.body = std::move(bytes);
    request.headers = {
        {"Content-Type", contentType.isEmpty() ? QByteArray("application/octet-stream") : contentType.toUtf8()},
        {"cache-control", "max-age=3600"},
        {"x-upsert", upsert ? "true" : "false"},
    };
    const HttpResponse response = co_await m_transport->send(std::move(request));
    if (!response.ok())
        throw response.toError();
    QString key;
    try {
        key = NorvoJson::parse(response.body).toMap().value(u"Key"_s).toString();
    } catch (const NorvoBackendError &) {
    }
    co_return key.isEmpty() ? bucket + u'/' + path : key;
}

QString StorageClient::publicUrl(const QString &bucket, const QString &path) const
{
    QUrl url = m_baseUrl;
    url.setPath(m_baseUrl.path() + u"/storage/v1/object/public/"_s + QString::fromLatin1(objectPath(bucket, path)),
                QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}
