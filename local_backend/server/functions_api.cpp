/*
 * Answers three functions, each a POST with a JSON object from a signed-in user: recording a
 * notification, handling a profile photo and deleting an account. handle() makes the checks they
 * share and picks one by name. The chosen method then checks the body and the caller's rights
 * before it changes data. Rights come from database functions fed with the caller's claims, or
 * from the caller's profile document. Statements run on the connection leased by the calling
 * thread, so a request has to hold a lease.
 */
#include "functions_api.h"

#include "caller_profile.h"
#include "database.h"
#include "storage_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Compared with the list as sent, before duplicates are dropped.
constexpr qsizetype kMaxRecipients = 2000;
// Applies to each decoded image on its own, and an upload carries two. In Base64, 8388608 bytes
// take 11184812 characters, so the request body may be far larger than this.
constexpr qsizetype kMaxPhotoBytes = 8 * 1024 * 1024;
constexpr qsizetype kMaxPhotoIdLength = 200;

ApiResponse _error(int status, const QString &message)
{
    return ApiResponse::json(status, QJsonObject{{u"error"_s, message}});
}

// deleteUserAccount answers {success, error}.
ApiResponse _deleteFailure(int status, const QString &message)
{
    return ApiResponse::json(status, QJsonObject{{u"success"_s, false}, {u"error"_s, message}});
}

// Tells whether a text can be cast to uuid in SQL; the cast raises an error on other text.
bool _isUuid(const QString &text)
{
    static const QRegularExpression uuid(u"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"_s);
    return uuid.match(text).hasMatch();
}

bool _isText(const QJsonObject &o, const QString &key)
{
    return o.value(key).isString();
}

// The image types a photo may have, with the first bytes their files start with.
bool _looksLike(const QByteArray &bytes, const QString &contentType)
{
    if (contentType == u"image/jpeg"_s)
        return bytes.startsWith("\xFF\xD8\xFF");
    if (contentType == u"image/png"_s)
        return bytes.startsWith("\x89PNG\r\n\x1A\n");
    // A WebP file holds "RIFF", four bytes of size, then "WEBP" at offset 8, hence the minimum of
    // 12 bytes.
    if (contentType == u"image/webp"_s)
        return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
    return false;
}

// A folder name for any id text, reversible and free of separators.
QString _photoFolder(const QString &kind, const QString &id)
{
    // Id "a/b" of kind "students" gives "students/YS9i". The URL alphabet has "-" and "_" in place
    // of "+" and "/", so an id cannot add a path level; kind goes in as it is, which is why the
    // caller checks it against a fixed list.
    return kind + u'/'
        + QString::fromLatin1(id.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

FunctionsApi::FunctionsApi(BackendContext &ctx)
    : ApiModule(ctx)
    , m_objects(ctx.options.storageDir)
{
}

ApiResponse FunctionsApi::handle(const ApiRequest &request, const QString &subPath)
{
    // Drops the leading slash: "/profile-photo" becomes "profile-photo". A trailing slash would
    // stay and lead to the 404.
    const QString name = subPath.mid(1);
    static const QStringList known{u"send-notification-dovrane"_s, u"profile-photo"_s, u"deleteUserAccount"_s};
    if (!known.contains(name))
        return ApiResponse::json(404, QJsonObject{{u"code"_s, u"NOT_FOUND"_s},
                                                  {u"message"_s, u"Requested function was not found"_s}});
    // A token that was sent but refused is told apart from a request without a user, though both
    // answer 401.
    if (!request.caller.tokenError.isEmpty())
        return ApiResponse::json(401, QJsonObject{{u"code"_s, 401}, {u"message"_s, u"Invalid JWT"_s}});
    if (!request.caller.isUser())
        return ApiResponse::json(401, QJsonObject{{u"code"_s, 401}, {u"message"_s, u"Sign in first: this function needs a user token"_s}});
    if (request.method != "POST")
        return _error(405, u"Method not allowed: use POST"_s);

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    // Text that does not parse leaves a null document, so this one test covers broken JSON as well
    // as arrays. deleteUserAccount has its own error form, which its callers get here too.
    if (!doc.isObject())
        return name == u"deleteUserAccount"_s ? _deleteFailure(400, u"The body must be a JSON object"_s)
                                               : _error(400, u"The body must be a JSON object"_s);
    const QJsonObject body = doc.object();
    if (name == u"send-notification-dovrane"_s)
        return sendNotification(request, body);
    if (name == u"profile-photo"_s)
        return profilePhoto(request, body);
    return deleteUserAccount(request, body);
}

// Brings the recipient forms to one list, asks the database who the sender is, checks that the
// sender may address everyone on it, and then records the notification as a row. One recipient out
// of reach refuses the whole request.
ApiResponse FunctionsApi::sendNotification(const ApiRequest &request, const QJsonObject &body)
{
    const bool hasOne = body.contains(u"external_id"_s);
    const bool hasMany = body.contains(u"external_ids"_s);
    const QJsonValue broadcast = body.value(u"broadcast"_s);
    // An explicit false passes and counts as no broadcast, the same as leaving the field out.
    if (!broadcast.isUndefined() && !broadcast.isBool())
        return _error(400, u"broadcast must be true or absent"_s);
    const bool isBroadcast = broadcast.toBool();

    QJsonArray recipients;
    if (hasOne) {
        const QString id = body.value(u"external_id"_s).toString().trimmed();
        if (!_isText(body, u"external_id"_s) || id.isEmpty())
            return _error(400, u"external_id must be a non-empty text"_s);
        recipients.append(id);
    }
    if (hasMany) {
        const QJsonValue list = body.value(u"external_ids"_s);
        if (!list.isArray() || list.toArray().isEmpty() || list.toArray().size() > kMaxRecipients)
            return _error(400, u"external_ids must be a list of 1 to %1 texts"_s.arg(kMaxRecipients));
        QJsonArray ids;
        QSet<QString> seen;
        // Trims and drops duplicates while keeping the order: ["a", " a ", "b"] becomes ["a",
        // "b"]. A single bad entry refuses the list.
        for (const QJsonValue &v : list.toArray()) {
            const QString id = v.toString().trimmed();
            if (!v.isString() || id.isEmpty())
                return _error(400, u"external_ids must hold non-empty texts"_s);
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }
        // One id may come in both forms at once (the salary notice does so); two different sets may not.
        if (hasOne && !(ids.size() == 1 && ids.first() == recipients.first()))
            return _error(400, u"Give one recipient form: external_id, external_ids or broadcast"_s);
        recipients = ids;
    }
    // external_id and external_ids together count as one form, having been matched above. No form
    // gives 0 and a list with a broadcast gives 2; both are refused.
    const int forms = (hasOne || hasMany ? 1 : 0) + (isBroadcast ? 1 : 0);
    if (forms != 1)
        return _error(400, u"Give one recipient form: external_id, external_ids or broadcast"_s);

    if (!_isText(body, u"title"_s) || !_isText(body, u"message"_s))
        return _error(400, u"title and message must be texts"_s);
    if (body.value(u"message"_s).toString().trimmed().isEmpty())
        return _error(400, u"message must not be empty"_s);
    const QJsonValue data = body.value(u"data"_s);
    if (!data.isObject() || !data.toObject().value(u"type"_s).isString()
        || data.toObject().value(u"type"_s).toString().trimmed().isEmpty())
        return _error(400, u"data must be an object with a text type"_s);

    const QString sender = request.caller.userId;
    const QByteArray claims = QJsonDocument(request.caller.claims).toJson(QJsonDocument::Compact);
    // The sender as the access rules see it: its resolved role (a reception desk is "inquiry"),
    // no role for a switched-off account.
    const DbResult who = m_ctx.db->exec(
        "SELECT c ->> 'role', coalesce((c ->> 'admin')::boolean, false)::text, "
        "coalesce((c ->> 'service')::boolean, false)::text "
        "FROM (SELECT norvo_access.caller_of($1::jsonb) AS c) x",
        {claims});
    // value(0) yields an empty default when there is no row, so an unknown sender ends up with no
    // role and neither flag, and is refused below.
    const QString role = QString::fromUtf8(who.rows.value(0).value(0));
    // The query casts the flags to text, which spells them "true" and "false"; an uncast boolean
    // would arrive as "t" or "f".
    const bool admin = who.rows.value(0).value(1) == "true";
    const bool service = who.rows.value(0).value(2) == "true";
    if (isBroadcast && !admin)
        return _error(403, u"الإرسال إلى الجميع لمدير النظام وحده"_s);
    // A student's and a reception desk's screens send no notices, nor does an account nobody
    // provisioned (no role) or one switched off.
    if (role == u"student"_s || role == u"inquiry"_s || (role.isEmpty() && !admin && !service))
        return _error(403, u"لا يرسل هذا الحساب الإشعارات"_s);
    // Others address only accounts of their own schools (and themselves), their accounts
    // departments' supervisors and their founders (norvo_access.reaches). A school manager's notice
    // to all students reaches the student accounts of every school; an id of no account reaches
    // nobody there.
    const QJsonObject dataObject = data.toObject();
    // The wider reach needs all three: the notice type, the target type and the manager role. The
    // body alone cannot claim it.
    const bool toAllStudents = dataObject.value(u"type"_s).toString() == u"managerNotice"_s
        && dataObject.value(u"targetType"_s).toString() == u"allStudents"_s && role == u"manager"_s;
    // Counts the recipients that are neither the sender nor within reach. IS DISTINCT FROM matters
    // for a caller without a uid: a plain <> would give NULL and leave the id uncounted. With $3
    // true an id is let through unless one of its users documents has a role other than student,
    // so an id without a document passes as well.
    if (!admin && !isBroadcast) {
        const DbResult outside = m_ctx.db->exec(
            "SELECT count(*) FROM jsonb_array_elements_text($2::jsonb) r(id), "
            "LATERAL (SELECT norvo_access.caller_of($1::jsonb) AS c) who "
            "WHERE r.id IS DISTINCT FROM who.c ->> 'uid' AND NOT EXISTS ("
            "  SELECT 1 FROM public.norvo_documents d WHERE d.collection_path = 'users' "
            "  AND (d.document_id = r.id OR d.data ->> 'uid' = r.id) "
            "  AND norvo_access.reaches(who.c, d.document_id, d.data)) "
            "AND NOT ($3::boolean AND NOT EXISTS ("
            "  SELECT 1 FROM public.norvo_documents d WHERE d.collection_path = 'users' "
            "  AND (d.document_id = r.id OR d.data ->> 'uid' = r.id) "
            "  AND btrim(coalesce(d.data ->> 'role', '')) <> 'student'))",
            {claims, QJsonDocument(recipients).toJson(QJsonDocument::Compact),
             toAllStudents ? QByteArray("true") : QByteArray("false")});
        if (outside.scalar().toLongLong() > 0)
            return _error(403, u"لا يمكن الإرسال إلا إلى حسابات مدارسك"_s);
    }

    // The inner quotes make the word a JSON string, as the jsonb cast requires; otherwise the
    // column gets the trimmed list without duplicates.
    const QByteArray recipientsJson = isBroadcast ? QByteArray("\"broadcast\"")
                                                  : QJsonDocument(recipients).toJson(QJsonDocument::Compact);
    // The body is stored whole, including fields not checked above and the recipients in the form
    // they were sent.
    const DbResult res = m_ctx.db->exec(
        "INSERT INTO norvo_local.pushes (sender, recipients, body) VALUES ($1, $2::jsonb, $3::jsonb) RETURNING id",
        {sender, recipientsJson, QJsonDocument(body).toJson(QJsonDocument::Compact)});
    return ApiResponse::json(200, QJsonObject{{u"id"_s, QString::fromLatin1(res.scalar())},
                                              {u"recipients"_s, isBroadcast ? QJsonValue(u"broadcast"_s)
                                                                            : QJsonValue(qint64(recipients.size()))}});
}

// Reads, stores or deletes the two images, "original" and "profile", kept in one folder for each
// kind and id. Input is checked first, then the right to the photo, and storage is reached last; a
// StorageError from there becomes the answer's status and message.
ApiResponse FunctionsApi::profilePhoto(const ApiRequest &request, const QJsonObject &body)
{
    static const QStringList kinds{u"distinguished_students"_s, u"students"_s, u"drivers"_s, u"contractors"_s,
                                   u"teachers"_s};
    const QString action = body.value(u"action"_s).toString();
    const QString kind = body.value(u"kind"_s).toString();
    const QString id = body.value(u"id"_s).toString();
    if (!QStringList{u"get"_s, u"upload"_s, u"delete"_s}.contains(action))
        return _error(400, u"action must be get, upload or delete"_s);
    if (!kinds.contains(kind))
        return _error(400, u"kind must be one of "_s + kinds.join(u", "_s));
    // Trimming serves only the test for emptiness. The folder is made from the id as sent, so "a"
    // and " a" are two different photos.
    if (!_isText(body, u"id"_s) || id.trimmed().isEmpty() || id.size() > kMaxPhotoIdLength)
        return _error(400, u"id must be a non-empty text of at most %1 characters"_s.arg(kMaxPhotoIdLength));

    // Students see photos; they never change them, their own included.
    if (action != u"get"_s && CallerProfile::role(*m_ctx.db, request.caller.userId) == u"student"_s)
        return _error(403, u"لا يغيّر حساب الطالب الصور"_s);
    // The database decides; the branches below only choose the wording of the refusal by action
    // and kind.
    if (!mayReachPhoto(request, action, kind, id)) {
        if (action == u"get"_s)
            return _error(403, u"لا يمكنك عرض هذه الصورة"_s);
        if (kind == u"distinguished_students"_s)
            return _error(403, u"لا يغيّر صورة الطالب المتميز إلا مدير مدرسته أو مدير النظام"_s);
        const QString contractor = kind == u"drivers"_s ? u" أو متعهده"_s : QString();
        return _error(403, (action == u"delete"_s ? u"لا يحذف الصورة إلا صاحبها أو مدير النظام أو مدير مدرسته"_s
                                                  : u"لا يغيّر الصورة إلا صاحبها أو مدير النظام أو مدير مدرسته"_s)
                               + contractor);
    }

    const QString bucket = QString::fromLatin1(StorageApi::kPhotoBucket);
    const QString folder = _photoFolder(kind, id);
    try {
        if (action == u"get"_s) {
            // The default also replaces a value that is not text, so a number here reads the
            // profile image.
            const QString variant = body.value(u"variant"_s).toString(u"profile"_s);
            if (variant != u"profile"_s && variant != u"original"_s)
                return _error(400, u"variant must be profile or original"_s);
            const auto photo = m_objects.read(bucket, folder + u'/' + variant);
            // A missing photo is an ordinary answer with status 200, not an error.
            if (!photo)
                return ApiResponse::json(200, QJsonObject{{u"found"_s, false}});
            return ApiResponse::json(200, QJsonObject{{u"found"_s, true},
                                                      {u"base64"_s, QString::fromLatin1(photo->bytes.toBase64())},
                                                      {u"contentType"_s, photo->contentType},
                                                      {u"updatedAt"_s, photo->updatedAt.toString(Qt::ISODateWithMs)}});
        }
        if (action == u"delete"_s) {
            // Two separate calls on purpose: joined directly by ||, the second removal would be
            // skipped whenever the first had found an image.
            const bool hadProfile = m_objects.remove(bucket, folder + u"/profile"_s);
            const bool hadOriginal = m_objects.remove(bucket, folder + u"/original"_s);
            return ApiResponse::json(200, QJsonObject{{u"success"_s, true}, {u"deleted"_s, hadProfile || hadOriginal}});
        }

        // Both images are checked before either is stored.
        struct Image { QString variant; QByteArray bytes; QString contentType; };
        QList<Image> images;
        // Upload needs both images, under the keys originalBase64, originalContentType,
        // profileBase64 and profileContentType.
        for (const QString variant : {u"original"_s, u"profile"_s}) {
            const QString dataKey = variant + u"Base64"_s;
            const QString typeKey = variant + u"ContentType"_s;
            if (!_isText(body, dataKey) || !_isText(body, typeKey))
                return _error(400, dataKey + u" and "_s + typeKey + u" must be texts"_s);
            const QString type = body.value(typeKey).toString().trimmed().toLower();
            // By default Qt skips characters outside the alphabet and decodes the rest; this
            // option refuses them. A data URL is therefore rejected at the colon of its prefix.
            const auto decoded = QByteArray::fromBase64Encoding(body.value(dataKey).toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.isEmpty())
                return _error(400, dataKey + u" is not Base64 image data"_s);
            if (decoded.decoded.size() > kMaxPhotoBytes)
                return _error(413, dataKey + u" is larger than %1 bytes"_s.arg(kMaxPhotoBytes));
            if (!QStringList{u"image/jpeg"_s, u"image/png"_s, u"image/webp"_s}.contains(type))
                return _error(400, typeKey + u" must be image/jpeg, image/png or image/webp"_s);
            // The declared type is stored and later returned by get, so the first bytes have to
            // agree with it: PNG data sent as image/jpeg is refused.
            if (!_looksLike(*decoded, type))
                return _error(400, dataKey + u" does not hold an image of type "_s + type);
            images.append({variant, *decoded, type});
        }
        for (const Image &image : std::as_const(images))
            m_objects.write(bucket, folder + u'/' + image.variant, image.bytes, image.contentType, {}, true);
        return ApiResponse::json(200, QJsonObject{{u"success"_s, true}, {u"error"_s, QJsonValue::Null}});
    } catch (const StorageError &e) {
        return _error(e.status, e.message);
    }
}

// Lets the database function decide from the caller's claims, the action, the kind and the id. The
// boolean is not cast, so true arrives as "t"; NULL or an empty result does not equal it and
// counts as a refusal.
bool FunctionsApi::mayReachPhoto(const ApiRequest &request, const QString &action, const QString &kind,
                                 const QString &id)
{
    const DbResult r = m_ctx.db->exec(
        "SELECT norvo_access.photo_permits(norvo_access.caller_of($1::jsonb), $2, $3, $4)",
        {QJsonDocument(request.caller.claims).toJson(QJsonDocument::Compact), action, kind, id});
    return r.scalar() == "t";
}

// Removes the sign-in account (uid) and the users document (userId) together. The right is checked
// before the body, so a caller who is not an active administrator gets the 403 whatever was sent.
ApiResponse FunctionsApi::deleteUserAccount(const ApiRequest &request, const QJsonObject &body)
{
    Database &db = *m_ctx.db;
    if (!CallerProfile::isActiveSuperAdmin(db, request.caller.userId))
        return _deleteFailure(403, u"حذف الحسابات لمدير النظام وحده"_s);
    if (!_isText(body, u"userId"_s) || !_isText(body, u"uid"_s))
        return _deleteFailure(400, u"userId and uid must be texts"_s);
    const QString userId = body.value(u"userId"_s).toString().trimmed();
    const QString uid = body.value(u"uid"_s).toString().trimmed();
    if (userId.isEmpty() || uid.isEmpty())
        return _deleteFailure(400, u"userId and uid must not be empty"_s);
    // Keeps an administrator from removing the very account that makes the request.
    if (uid == request.caller.userId)
        return _deleteFailure(403, u"لا يمكن للحساب أن يحذف نفسه"_s);

    // The users document must belong to that auth user, so that a slip cannot remove someone else.
    const DbResult doc = db.exec(
        "SELECT d.data::text FROM public.norvo_documents d WHERE d.collection_path = 'users' AND d.document_id = $1",
        {userId});
    // A missing document does not stop the deletion, so a sign-in account without a profile can
    // still be removed.
    if (!doc.rows.isEmpty()) {
        const QJsonObject data = QJsonDocument::fromJson(doc.scalar()).object();
        const QString docUid = data.value(u"uid"_s).toString().trimmed();
        // Document "d1" with uid "u1" needs userId "d1" and uid "u1". A document without a uid
        // stands for the account of its own id, so both values must then be equal.
        if (docUid.isEmpty() ? userId != uid : docUid != uid)
            return _deleteFailure(400, u"userId and uid name different accounts"_s);
    }
    // Protected: any users document of that account with the system administrator's role.
    const DbResult admins = db.exec(
        "SELECT count(*) FROM public.norvo_documents d WHERE d.collection_path = 'users' "
        "AND (d.document_id = $1 OR d.document_id = $2 OR d.data ->> 'uid' = $2) "
        "AND btrim(d.data ->> 'role') = 'superAdmin'",
        {userId, uid});
    if (admins.scalar().toLongLong() > 0)
        return _deleteFailure(403, u"هذا الحساب محمي ولا يمكن حذفه"_s);

    qint64 removed = 0;
    // One transaction, so that a failure in the second DELETE also brings back the account removed
    // by the first.
    db.begin();
    try {
        // A uid of another shape cannot match the uuid column, and a failed cast would abort the
        // transaction, so only the document is deleted then.
        if (_isUuid(uid))
            removed += db.exec("DELETE FROM norvo_auth.users WHERE id = $1::uuid", {uid}).affected;
        removed += db.exec("DELETE FROM public.norvo_documents WHERE collection_path = 'users' AND document_id = $1",
                           {userId}).affected;
        db.commit();
    } catch (...) {
        // Ends the transaction before the error travels on to the caller.
        db.rollback();
        throw;
    }
    // Zero means that neither the account nor the document existed; finding one of the two is
    // enough for success.
    if (removed == 0)
        return _deleteFailure(404, u"No such account"_s);
    return ApiResponse::json(200, QJsonObject{{u"success"_s, true}});
}
