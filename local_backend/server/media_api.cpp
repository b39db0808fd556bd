/*
 * Takes image uploads and deletions over HTTP, and keeps a log of requests for tests to read back.
 * The handler settles route, method and session in that order, then passes the verified claims to
 * the upload or the removal, which ask the database for permission before they write or delete an
 * object. The uploader's id stored with an image is what a later deletion is judged by. The
 * request log stands apart from this path and guards its list with its own mutex.
 */
#include "media_api.h"

#include "jwt.h"
#include "storage_api.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// The image types the service stores, with the extension their keys get.
QString _mediaExtensionOf(const QString &contentType)
{
    // The match is exact, so the type must come in lower case and without parameters, as upload
    // prepares it. An extension added here must also go into the pattern of isOwnKey, or remove
    // refuses the keys that carry it.
    if (contentType == u"image/jpeg"_s)
        return u".jpg"_s;
    if (contentType == u"image/png"_s)
        return u".png"_s;
    if (contentType == u"image/webp"_s)
        return u".webp"_s;
    return {};
}

} // namespace

MediaApi::MediaApi(BackendContext &ctx)
    : ApiModule(ctx)
    , m_objects(ctx.options.storageDir)
{
}

bool MediaApi::isUpload(const QByteArray &method, const QString &path)
{
    // The path here is the whole one, with kBase in front, unlike the subPath that handle
    // compares.
    return method == "PUT" && path == QLatin1String(kBase) + u"/upload"_s;
}

qint64 MediaApi::uploadLimit(const BackendOptions &options)
{
    return StorageApi::uploadLimit(options, QLatin1String(kBucket));
}

ApiResponse MediaApi::refusal(int status, const QString &message)
{
    return ApiResponse::json(status, QJsonObject{{u"ok"_s, false}, {u"error"_s, message}});
}

ApiResponse MediaApi::tooLarge()
{
    return refusal(413, u"The image is larger than the service takes"_s);
}

bool MediaApi::isOwnKey(const QString &key)
{
    static const QRegularExpression own(u"^lessons/[0-9a-f]{32}\\.(jpg|png|webp)$"_s);
    return own.match(key).hasMatch();
}

ApiResponse MediaApi::handle(const ApiRequest &request, const QString &subPath)
{
    const bool uploading = subPath == u"/upload"_s;
    if (!uploading && subPath != u"/delete"_s)
        return refusal(404, u"Route not found"_s);
    // An unknown route answers 404 and a known one with the wrong method 405, both before the
    // token is looked at.
    if (request.method != (uploading ? "PUT" : "DELETE"))
        return refusal(405, u"Method not allowed"_s);
    const auto claims = sessionClaims(request);
    if (!claims)
        return refusal(401, uploading ? u"سجّل الدخول أولاً لرفع الصور"_s : u"سجّل الدخول أولاً لحذف الصور"_s);
    // A StorageError thrown while reading, writing or removing becomes the same JSON refusal as
    // the others, with the status the error carries.
    try {
        return uploading ? upload(request, *claims) : remove(request, *claims);
    } catch (const StorageError &e) {
        return refusal(e.status, e.message);
    }
}

bool MediaApi::permits(const QJsonObject &claims, const QString &action, const QString &uploader)
{
    // The claims travel as a JSON text parameter, from which the database derives the caller.
    // PostgreSQL writes true as "t", so any other value refuses.
    const DbResult r = m_ctx.db->exec(
        "SELECT norvo_access.media_permits(norvo_access.caller_of($1::jsonb), $2, $3)",
        {QJsonDocument(claims).toJson(QJsonDocument::Compact), action, uploader});
    return r.scalar() == "t";
}

ApiResponse MediaApi::upload(const ApiRequest &request, const QJsonObject &claims)
{
    if (!permits(claims, u"upload"_s, {}))
        return refusal(403, u"رفع الصور متاح لحسابات المدرسين واللجنة الامتحانية فقط"_s);
    // X-File-Name, X-Upload-Source and the like name nothing we keep.
    if (request.body.isEmpty())
        return refusal(400, u"The image is empty"_s);
    // Drops parameters and letter case: "Image/PNG; q=1" becomes "image/png".
    const QString type =
        QString::fromLatin1(request.header("content-type")).section(u';', 0, 0).trimmed().toLower();
    const QString extension = _mediaExtensionOf(type);
    if (extension.isEmpty())
        return refusal(415, u"Only image/jpeg, image/png and image/webp are stored"_s);
    // Checked before the write, so that no image is stored for which no link could be built.
    const QString host = request.url.authority(QUrl::FullyEncoded);
    if (host.isEmpty())
        return refusal(400, u"The request names no host"_s);

    // Id128 prints the UUID as 32 hex digits without braces or dashes, the form isOwnKey expects.
    const QString key = u"lessons/"_s + QUuid::createUuid().toString(QUuid::Id128) + extension;
    m_objects.write(QLatin1String(kBucket), key, request.body, type, {}, false, claims.value(u"sub"_s).toString());
    const QString url = u"http://"_s + host + u"/storage/v1/object/public/"_s + QLatin1String(kBucket) + u'/' + key;
    return ApiResponse::json(200, QJsonObject{{u"ok"_s, true}, {u"key"_s, key}, {u"url"_s, url}});
}

ApiResponse MediaApi::remove(const ApiRequest &request, const QJsonObject &claims)
{
    // Only keys this service handed out: never another bucket's object or a path of its own.
    const QStringList keys = request.queryValues(u"key"_s);
    if (keys.size() != 1 || !isOwnKey(keys.first()))
        return refusal(400, u"Not a key of this service"_s);
    // Read first because the permission depends on the stored owner; a missing key therefore
    // answers 404 before any permission is asked.
    const auto stored = m_objects.read(QLatin1String(kBucket), keys.first());
    if (!stored)
        return refusal(404, u"No image has that key"_s);
    if (!permits(claims, u"delete"_s, stored->owner))
        return refusal(403, u"لا يحذف الصورة إلا من رفعها أو مدير النظام"_s);
    // The object may have gone between the read and this call, so a removal that finds nothing
    // answers 404 too.
    if (!m_objects.remove(QLatin1String(kBucket), keys.first()))
        return refusal(404, u"No image has that key"_s);
    return ApiResponse::json(200, QJsonObject{{u"ok"_s, true}});
}

std::optional<QJsonObject> MediaApi::sessionClaims(const ApiRequest &request) const
{
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
        return std::nullopt;
    // Skips the 7 characters of "Bearer ", whichever case its first letter has.
    auto claims = Jwt::verify(authorization.mid(7).trimmed(), m_ctx.options.jwtSecret);
    // A session's token: signed by us, not expired, naming its user.
    if (!claims || claims->value("role").toString() != u"authenticated"_s || claims->value("sub").toString().isEmpty())
        return std::nullopt;
    return claims;
}

std::optional<ApiResponse> MediaApi::tokenRefusal(const ApiRequest &request) const
{
    // A request without the header passes here and is left to handle, which asks for a session
    // itself.
    const QByteArray authorization = request.header("authorization");
    if (authorization.isEmpty())
        return std::nullopt;
    if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
        return refusal(401, u"The authorization is not a bearer token"_s);
    if (!sessionClaims(request))
        return refusal(401, u"Invalid token"_s);
    return std::nullopt;
}

void MediaRequestLog::record(const ApiRequest &request, int answeredStatus)
{
    QJsonObject headers;
    for (const auto &[name, value] : request.headers)
        headers.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    // Built before the lock is taken, so that encoding a large body holds up no other thread.
    const QJsonObject entry{{u"method"_s, QString::fromLatin1(request.method)},
                            {u"path"_s, request.path},
                            {u"headers"_s, headers},
                            {u"bytes"_s, qint64(request.body.size())},
                            {u"body"_s, QString::fromLatin1(request.body.toBase64())},
                            {u"status"_s, answeredStatus}};
    QMutexLocker lock(&m_mutex);
    m_entries.append(entry);
    // With kKept at 32, the 33rd entry pushes out the oldest.
    while (m_entries.size() > kKept)
        m_entries.removeFirst();
}

void MediaRequestLog::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries = QJsonArray();
}

QJsonArray MediaRequestLog::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}
