#include "storage_api.h"

#include "caller_profile.h"
#include "database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// {statusCode, error, message}: the storage service's error body.
ApiResponse _error(int status, const QString &error, const QString &message)
{
    return ApiResponse::json(status, QJsonObject{{u"statusCode"_s, QString::number(status)},
                                                 {u"error"_s, error},
                                                 {u"message"_s, message}});
}

ApiResponse _error(const StorageError &e)
{
    return _error(e.status, e.error, e.message);
}

ApiResponse _notFound()
{
    return _error(404, u"not_found"_s, u"Object not found"_s);
}

bool _isPhotoBucket(const QString &bucket)
{
    return bucket == QLatin1String(StorageApi::kPhotoBucket);
}

// A header value we can store and send back as it is.
bool _isPlainHeaderValue(const QByteArray &value)
{
    if (value.size() > 255)
        return false;
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return false;
    return true;
}

// "max-age=N", from a cache-control header or the bare seconds of a form field.
QString _cacheControl(const QByteArray &value)
{
    static const QRegularExpression maxAge(u"^\\s*max-age=(\\d{1,10})\\s*$"_s);
    static const QRegularExpression seconds(u"^\\s*(\\d{1,10})\\s*$"_s);
    const QString text = QString::fromLatin1(value);
    if (auto m = maxAge.match(text); m.hasMatch())
        return u"max-age="_s + m.captured(1);
    if (auto m = seconds.match(text); m.hasMatch())
        return u"max-age="_s + m.captured(1);
    return {};
}

struct UploadBody
{
    QByteArray bytes;
    QByteArray contentType;
    QByteArray cacheControl;
};

QByteArray _parameter(const QByteArray &headerValue, const QByteArray &name)
{
    for (QByteArray part : headerValue.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith(name + '=')) {
            QByteArray value = part.mid(name.size() + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// multipart/form-data as the official client sends a Blob: a "cacheControl" field and one file part.
std::optional<UploadBody> _parseMultipart(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray boundary = _parameter(contentType, "boundary");
    if (boundary.isEmpty() || boundary.size() > 200)
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    std::optional<UploadBody> file;
    QByteArray cacheControl;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break; // the closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0)
            return std::nullopt;
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0)
            return std::nullopt;
        QByteArray disposition, partType;
        for (const QByteArray &line : body.mid(pos, headersEnd - pos).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition")
                disposition = value;
            else if (name == "content-type")
                partType = value;
        }
        const QByteArray content = body.mid(headersEnd + 4, next - headersEnd - 4);
        const QByteArray fieldName = _parameter(disposition, "name");
        const bool isFile = disposition.contains("filename=") || fieldName.isEmpty();
        if (isFile && !file)
            file = UploadBody{content, partType, {}};
        else if (fieldName == "cacheControl")
            cacheControl = content.trimmed();
        pos = next + 2;
    }
    if (file)
        file->cacheControl = cacheControl;
    return file;
}

// Types a browser would run or render as a page: served as downloads, never inline.
bool _isActiveContent(const QString &contentType)
{
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    static const QStringList active{u"text/html"_s, u"application/xhtml+xml"_s, u"image/svg+xml"_s,
                                    u"text/javascript"_s, u"application/javascript"_s, u"application/x-javascript"_s,
                                    u"text/ecmascript"_s, u"application/ecmascript"_s, u"text/xml"_s,
                                    u"application/xml"_s};
    return active.contains(type);
}

QString _httpDate(const QDateTime &t)
{
    return QLocale::c().toString(t.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s);
}

} // namespace

qint64 StorageApi::uploadLimit(const BackendOptions &options, const QString &bucket)
{
    return bucket == QLatin1String(kUpdatesBucket) ? options.maxStorageBodyBytes : options.maxObjectBytes;
}

ApiResponse StorageApi::tooLarge()
{
    return _error(413, u"Payload too large"_s, u"The object exceeded the maximum allowed size"_s);
}

StorageApi::StorageApi(BackendContext &ctx)
    : ApiModule(ctx)
    , m_objects(ctx.options.storageDir)
{
}

ApiResponse StorageApi::handle(const ApiRequest &request, const QString &subPath)
{
    // Encoded separators would let one segment of the request become several on disk.
    const QByteArray raw = request.rawPath.toLower();
    if (raw.contains("%2f") || raw.contains("%5c") || raw.contains("%00"))
        return _error(400, u"InvalidKey"_s, u"Invalid key: encoded separators are not allowed"_s);

    if (!subPath.startsWith(u"/object/"_s))
        return _error(404, u"not_found"_s, u"Route not found"_s);
    QString rest = subPath.mid(8);
    QString access;
    for (const QString prefix : {u"public"_s, u"authenticated"_s}) {
        if (rest.startsWith(prefix + u'/')) {
            access = prefix;
            rest = rest.mid(prefix.size() + 1);
            break;
        }
    }
    const qsizetype slash = rest.indexOf(u'/');
    const QString bucket = slash < 0 ? rest : rest.left(slash);
    const QString name = slash < 0 ? QString() : rest.mid(slash + 1);
    if (const QString why = StorageObjects::bucketProblem(bucket); !why.isEmpty())
        return _error(400, u"InvalidBucketName"_s, why);

    const QByteArray &method = request.method;
    try {
        if (!access.isEmpty()) {
            if (method != "GET" && method != "HEAD")
                return _error(405, u"method_not_allowed"_s, u"Method not allowed"_s);
            if (access == u"authenticated"_s && !request.caller.isUser()
                && request.caller.role != Caller::Role::Service)
                return _error(400, u"Unauthorized"_s, u"Sign in to read this object"_s);
            if (access == u"public"_s && bucketAccess(bucket).value(u"public"_s) != u"true"_s)
                return _notFound(); // a private bucket has no public links
            if (access == u"authenticated"_s && !mayRead(request, bucket))
                return _notFound();
            return download(request, bucket, name);
        }
        if (slash < 0 && method == "DELETE")
            return removeMany(request, bucket);
        if (method == "POST" || method == "PUT")
            return upload(request, bucket, name);
        if (method == "DELETE")
            return removeOne(request, bucket, name);
        if (method == "GET" || method == "HEAD") {
            if (!request.caller.isUser() && request.caller.role != Caller::Role::Service)
                return _error(400, u"Unauthorized"_s, u"Sign in to read this object"_s);
            if (!mayRead(request, bucket))
                return _notFound();
            return download(request, bucket, name);
        }
    } catch (const StorageError &e) {
        return _error(e);
    }
    return _error(405, u"method_not_allowed"_s, u"Method not allowed"_s);
}

std::optional<ApiResponse> StorageApi::writeRefusal(const ApiRequest &request, const QString &bucket)
{
    const Caller &caller = request.caller;
    if (!caller.tokenError.isEmpty())
        return _error(400, u"InvalidJWT"_s, caller.tokenError);
    if (_isPhotoBucket(bucket))
        return _error(403, u"Unauthorized"_s, u"new row violates row-level security policy"_s);
    if (caller.role == Caller::Role::Service)
        return std::nullopt;
    // The buckets' writers are listed with the access rules; a bucket not listed takes the
    // service role's writes alone.
    if (!caller.isUser() || bucketAccess(bucket).value(u"writers"_s) != u"admin"_s
        || !CallerProfile::isSuperAdmin(*m_ctx.db, caller.userId))
        return _error(403, u"Unauthorized"_s, u"new row violates row-level security policy"_s);
    return std::nullopt;
}

ApiResponse StorageApi::upload(const ApiRequest &request, const QString &bucket, const QString &name)
{
    if (const QString why = StorageObjects::nameProblem(name); !why.isEmpty())
        return _error(400, u"InvalidKey"_s, why);
    if (auto refusal = writeRefusal(request, bucket))
        return *refusal;

    UploadBody body{request.body, request.header("content-type"), request.header("cache-control")};
    if (body.contentType.toLower().startsWith("multipart/form-data")) {
        const auto parsed = _parseMultipart(request.body, body.contentType);
        if (!parsed)
            return _error(400, u"InvalidRequest"_s, u"The multipart body has no file part"_s);
        body = *parsed;
    }
    if (body.contentType.isEmpty())
        body.contentType = "application/octet-stream";
    if (!_isPlainHeaderValue(body.contentType))
        return _error(400, u"InvalidMimeType"_s, u"The content type is not valid"_s);

    const QByteArray upsert = request.header("x-upsert").trimmed().toLower();
    const bool replace = upsert == "true";
    if (request.method == "PUT" && !replace && !m_objects.exists(bucket, name))
        return _notFound();
    const bool replaceExisting = replace || request.method == "PUT";
    const auto stored = m_objects.write(bucket, name, body.bytes, QString::fromLatin1(body.contentType),
                                        _cacheControl(body.cacheControl), replaceExisting);
    return ApiResponse::json(200, QJsonObject{{u"Key"_s, bucket + u'/' + name}, {u"Id"_s, stored.id}});
}

// Objects of a public bucket are anyone's; a private bucket's are its listed readers' (as the
// hosted service's object policies would allow), and the service role's. A refusal reads as a
// missing object, so that it tells nothing of what the bucket holds.
bool StorageApi::mayRead(const ApiRequest &request, const QString &bucket)
{
    const Caller &caller = request.caller;
    if (caller.role == Caller::Role::Service)
        return true;
    const QMap<QString, QString> access = bucketAccess(bucket);
    if (access.value(u"public"_s) == u"true"_s)
        return true;
    const QString readers = access.value(u"readers"_s);
    if (!caller.isUser())
        return false;
    if (readers == u"signed_in"_s)
        return true;
    return readers == u"admin"_s && CallerProfile::isSuperAdmin(*m_ctx.db, caller.userId);
}

ApiResponse StorageApi::download(const ApiRequest &request, const QString &bucket, const QString &name)
{
    Q_UNUSED(request);
    if (_isPhotoBucket(bucket))
        return _notFound();
    const auto object = m_objects.read(bucket, name);
    if (!object)
        return _notFound();
    ApiResponse r;
    r.status = 200;
    r.body = object->bytes;
    r.headers.append({"content-type", object->contentType.toLatin1()});
    r.headers.append({QByteArray("x-content-type-options"), QByteArray("nosniff")});
    if (_isActiveContent(object->contentType))
        r.headers.append({QByteArray("content-disposition"), QByteArray("attachment")});
    if (!object->cacheControl.isEmpty())
        r.headers.append({"cache-control", object->cacheControl.toLatin1()});
    r.headers.append({"last-modified", _httpDate(object->updatedAt).toLatin1()});
    return r;
}

QMap<QString, QString> StorageApi::bucketAccess(const QString &bucket)
{
    const DbResult r = m_ctx.db->exec(
        "SELECT b.public::text, b.writers, b.readers FROM norvo_access.buckets b WHERE b.name = $1", {bucket});
    if (r.rows.isEmpty())
        return {};
    return {{u"public"_s, QString::fromUtf8(r.rows.first().at(0))}, {u"writers"_s, QString::fromUtf8(r.rows.first().at(1))},
            {u"readers"_s, QString::fromUtf8(r.rows.first().at(2))}};
}

ApiResponse StorageApi::removeOne(const ApiRequest &request, const QString &bucket, const QString &name)
{
    if (const QString why = StorageObjects::nameProblem(name); !why.isEmpty())
        return _error(400, u"InvalidKey"_s, why);
    if (auto refusal = writeRefusal(request, bucket))
        return *refusal;
    if (!m_objects.remove(bucket, name))
        return _notFound();
    return ApiResponse::json(200, QJsonObject{{u"message"_s, u"Successfully deleted"_s}});
}

ApiResponse StorageApi::removeMany(const ApiRequest &request, const QString &bucket)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    const QJsonValue prefixes = doc.object().value(u"prefixes"_s);
    if (!prefixes.isArray() || prefixes.toArray().isEmpty() || prefixes.toArray().size() > 1000)
        return _error(400, u"InvalidRequest"_s, u"The body must be {prefixes: [names]} with 1 to 1000 names"_s);
    QStringList names;
    for (const QJsonValue &v : prefixes.toArray()) {
        const QString why = v.isString() ? StorageObjects::nameProblem(v.toString()) : u"Invalid key"_s;
        if (!why.isEmpty())
            return _error(400, u"InvalidKey"_s, why);
        names << v.toString();
    }
    if (auto refusal = writeRefusal(request, bucket))
        return *refusal;
    QJsonArray removed;
    for (const QString &name : std::as_const(names)) {
        const auto object = m_objects.read(bucket, name);
        if (!object || !m_objects.remove(bucket, name))
            continue;
        removed.append(QJsonObject{{u"bucket_id"_s, bucket},
                                   {u"name"_s, name},
                                   {u"id"_s, object->id},
                                   {u"updated_at"_s, object->updatedAt.toString(Qt::ISODateWithMs)},
                                   {u"created_at"_s, object->createdAt.toString(Qt::ISODateWithMs)},
                                   {u"metadata"_s, QJsonObject{{u"mimetype"_s, object->contentType},
                                                               {u"size"_s, qint64(object->bytes.size())},
                                                               {u"cacheControl"_s, object->cacheControl}}}});
    }
    return ApiResponse::json(200, removed);
}
