/*
 * Answers the HTTP calls with which tests bring a running backend into a known state and look at
 * what it did. handle() admits holders of the service_role key, parses the body, picks the control
 * by method and path, and turns exceptions from the controls into error answers. The controls act
 * on the live server context, its database and its fault list. What concerns the realtime hub is
 * run on the hub's own thread, and reset() puts back the options that were in force when the
 * object was built.
 */
#include "test_controls.h"

#include "auth_store.h"
#include "jwt.h"
#include "realtime_hub.h"
#include "server.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

ApiResponse _bad(const QString &message)
{
    return ApiResponse::message(400, message);
}

// Removes everything inside dir, never dir itself.
void _emptyFolder(const QString &path)
{
    // QDir takes an empty path for the current directory, whose contents would then be deleted.
    if (path.isEmpty())
        return;
    QDir dir(path);
    if (!dir.exists() || dir.isRoot())
        return;
    // Hidden is needed for the storage folder: without it the .meta folder and its sidecars would
    // survive.
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link to a folder is removed as a link; going into it would delete files outside dir.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

// Runs fn on the realtime hub's thread (the event loop) and waits for it.
template<typename F>
void _onHub(RealtimeHub *hub, F fn)
{
    // A blocking queued call to the caller's own thread would wait for itself forever. From
    // another thread the hub's event loop must be running, and the caller must hold no lock that
    // the hub's thread may want. Since the call waits, fn may refer to the caller's locals.
    if (QThread::currentThread() == hub->thread())
        fn();
    else
        QMetaObject::invokeMethod(hub, fn, Qt::BlockingQueuedConnection);
}

} // namespace

// reset() takes its values from m_initialOptions, so the options should be settled by the time
// this is built.
TestControls::TestControls(LocalBackendServer &server)
    : m_server(server)
    , m_initialOptions(server.context().options)
{
}

ApiResponse TestControls::handle(const ApiRequest &request, const QString &subPath)
{
    // The key is checked before the path is looked at, so a caller without it gets 401 for unknown
    // controls too.
    const auto claims = Jwt::verify(request.header("apikey"), m_server.context().options.jwtSecret);
    if (!claims || claims->value("role").toString() != u"service_role")
        return ApiResponse::message(401, u"test controls need the service_role key"_s);

    QJsonObject body;
    // An empty body leaves an empty object, which suits /reset; controls that need fields refuse
    // it themselves. /documents is left out because it may carry an array and needs the bytes as
    // they were sent.
    if (request.method == "POST" && !request.body.trimmed().isEmpty() && subPath != u"/documents") {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return _bad(u"the body must be a JSON object"_s);
        body = doc.object();
    }

    // The controls let store and database exceptions pass through to here. A DbError is answered
    // with 400 whatever its cause, along with its SQL state, detail and hint.
    try {
        if (request.method == "POST") {
            if (subPath == u"/reset")
                return reset();
            if (subPath == u"/users")
                return createUser(body);
            if (subPath == u"/documents")
                return seedDocuments(request);
            if (subPath == u"/fail")
                return fail(body);
            if (subPath == u"/access")
                return addAccessRules(body);
            if (subPath == u"/options")
                return setOptions(body);
            if (subPath == u"/realtime/drop") {
                _onHub(m_server.realtime(), [this] { m_server.realtime()->dropAll(); });
                return ApiResponse::empty(204);
            }
        }
        if (request.method == "GET" && subPath == u"/pushes")
            return pushes();
        if (request.method == "GET" && subPath == u"/media/requests")
            return ApiResponse::json(200, m_server.mediaRequests().entries());
    } catch (const AuthFailure &f) {
        return ApiResponse::authError(f.status, f.errorCode, f.message, f.extra);
    } catch (const DbError &e) {
        return ApiResponse::restError(400, e.sqlState, e.message, e.detail, e.hint);
    }
    // A known path with the wrong method ends here as well, for example GET /reset.
    return ApiResponse::message(404, u"unknown test control"_s);
}

// The order matters: the hub is told before the tables are emptied, and told where the wiped
// changes end afterwards. Files, faults, recorded media requests and options follow once the
// database part has succeeded; if it fails, they stay as they are and handle() answers with the
// error.
ApiResponse TestControls::reset()
{
    BackendContext &ctx = m_server.context();
    // A notification of a change the truncation wipes may reach the feed before the discard does.
    _onHub(m_server.realtime(), [this] { m_server.realtime()->beginReset(); });
    // Highest change id handed out so far. A sequence not yet drawn from already shows its start
    // value, usually 1, with is_called false; the CASE makes that 0, so that the first real change
    // is not taken for a wiped one. After ids up to 42 the result is 42.
    qint64 lastChange = 0;
    try {
        ctx.db->exec("SELECT norvo_local.truncate_all()");
        // Notifications of the wiped changes may still be on their way to the feed.
        lastChange =
            ctx.db->exec("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM norvo_local.document_changes_id_seq")
                .scalar().toLongLong();
    } catch (...) {
        _onHub(m_server.realtime(), [this] { m_server.realtime()->discardChangesThrough(0); }); // ends the reset
        throw;
    }
    _onHub(m_server.realtime(), [this, lastChange] { m_server.realtime()->discardChangesThrough(lastChange); });
    // The folder itself stays. StorageObjects makes the bucket folders again when an object is
    // next written.
    _emptyFolder(ctx.options.storageDir);
    m_server.faults().clear();
    m_server.mediaRequests().clear();
    // These are the options setOptions() can change. One added there needs a line here too, or its
    // value carries over into the next test.
    ctx.options.requireEmailConfirmation = m_initialOptions.requireEmailConfirmation;
    ctx.options.jwtLifetimeSeconds = m_initialOptions.jwtLifetimeSeconds;
    ctx.options.refreshTokenReuseSeconds = m_initialOptions.refreshTokenReuseSeconds;
    ctx.options.realtimeSendBufferBytes = m_initialOptions.realtimeSendBufferBytes;
    ctx.options.realtimeSocketsPerAccount = m_initialOptions.realtimeSocketsPerAccount;
    ctx.options.realtimeChannelsPerAccount = m_initialOptions.realtimeChannelsPerAccount;
    ctx.options.authRateLimit = m_initialOptions.authRateLimit;
    ctx.options.authRateWindowSeconds = m_initialOptions.authRateWindowSeconds;
    ctx.options.userStatementTimeoutMs = m_initialOptions.userStatementTimeoutMs;
    ctx.authRequests.clear();
    // The hub gets its limits through its setters, in addition to the options. The values are
    // captured on this thread, so the hub's thread does not read the options while they may be
    // changing.
    _onHub(m_server.realtime(), [this, bytes = ctx.options.realtimeSendBufferBytes] { m_server.realtime()->setSendLimit(bytes); });
    _onHub(m_server.realtime(), [this, sockets = ctx.options.realtimeSocketsPerAccount,
                                 channels = ctx.options.realtimeChannelsPerAccount] {
        m_server.realtime()->setAccountCaps(sockets, channels);
    });
    return ApiResponse::empty(204);
}

ApiResponse TestControls::createUser(const QJsonObject &body)
{
    // Metadata that is absent or not an object becomes "{}", so the store is handed the text of a
    // JSON object in either case.
    const QJsonValue meta = body.value("user_metadata");
    const QByteArray metaJson = meta.isObject() ? QJsonDocument(meta.toObject()).toJson(QJsonDocument::Compact)
                                                : QByteArray("{}");
    AuthStore store(*m_server.context().db);
    const QString id = store.createUser(body.value("email").toString(), body.value("password").toString(),
                                        metaJson, true);
    // The address comes back in its normalised form, which may differ from the one sent.
    return ApiResponse::json(200, QJsonObject{{"id", id}, {"email", AuthStore::normaliseEmail(body.value("email").toString())}});
}

// Checks each document before writing, then stores them in one statement, so a bad entry or a
// database error leaves none of them behind. An empty array passes and writes nothing.
ApiResponse TestControls::seedDocuments(const ApiRequest &request)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !(doc.isObject() || doc.isArray()))
        return _bad(u"the body must be a document or an array of documents"_s);
    const QJsonArray items = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    for (const QJsonValue &item : items) {
        const QJsonObject o = item.toObject();
        // toObject() gives an empty object for an item of another type, so isObject() is asked
        // first. A missing "data" is allowed and stored as {}, but an explicit null is refused.
        if (!item.isObject() || o.value("collection").toString().isEmpty() || o.value("id").toString().isEmpty()
            || !(o.value("data").isObject() || o.value("data").isUndefined()))
            return _bad(u"each document needs a collection, an id and a data object"_s);
    }
    // The raw body goes to the database so that numbers keep their written form (5 and 5.0).
    const QByteArray raw = doc.isArray() ? request.body : '[' + request.body + ']';
    // Collection "users" with id "u1" gets the path "users/u1". A document already at that path
    // has its data replaced, not merged. The same path twice in one array makes PostgreSQL reject
    // the statement, which handle() answers with 400.
    m_server.context().db->exec(
        "INSERT INTO public.norvo_documents AS d (path, collection_path, document_id, data) "
        "SELECT (e->>'collection') || '/' || (e->>'id'), e->>'collection', e->>'id', coalesce(e->'data', '{}'::jsonb) "
        "FROM jsonb_array_elements($1::jsonb) e "
        "ON CONFLICT (path) DO UPDATE SET data = EXCLUDED.data, updated_at = now()",
        {raw});
    m_server.context().documentStatistics.noteWritten(*m_server.context().db, items.size());
    return ApiResponse::empty(204);
}

// Rules for collections that only tests use, gone at the next reset: {"rules": [{collection,
// operation, roles, scope, scope_fields, fields, changes}]}, as the rows of norvo_access.rules.
ApiResponse TestControls::addAccessRules(const QJsonObject &body)
{
    const QJsonValue rules = body.value("rules");
    if (!rules.isArray() || rules.toArray().isEmpty())
        return _bad(u"access needs a non-empty rules list"_s);
    // Columns are matched by key, and a key left out arrives as NULL. For roles and scope_fields
    // that becomes an empty array, while fields and changes stay NULL. The added_by_test mark sets
    // these rows apart from the regular rules.
    m_server.context().db->exec(
        "INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note, added_by_test) "
        "SELECT r.collection, r.operation, coalesce(r.roles, '{}'), r.scope, coalesce(r.scope_fields, '{}'), r.fields, "
        "r.changes, 'test', true "
        "FROM jsonb_to_recordset($1::jsonb) AS r(collection text, operation text, roles text[], scope text, "
        "scope_fields text[], fields text[], changes text[])",
        {QJsonDocument(rules.toArray()).toJson(QJsonDocument::Compact)});
    return ApiResponse::empty(204);
}

// {route, count, status, method, body, delayMs, query}: the next count requests (whose decoded query
// holds query, when given) get status with body (a
// text as it is, any other JSON value written out; none: the surface's own failure body), or,
// with status 0 and a delay, are served as usual; either answer leaves delayMs later.
ApiResponse TestControls::fail(const QJsonObject &body)
{
    // Values of the wrong type fall back to the defaults: a count sent as "3" becomes 1 and a
    // status sent as text becomes 0. A route with only delayMs 500 is valid and slows one request;
    // status 0 without a delay is refused, as it would change nothing. Delays end at 600000 ms,
    // ten minutes.
    const QString route = body.value("route").toString();
    const int count = body.value("count").toInt(1);
    const int status = body.value("status").toInt();
    const qint64 delayMs = body.value("delayMs").toInteger(0);
    if (!route.startsWith(u'/') || count < 1 || delayMs < 0 || delayMs > 600000
        || !((status >= 100 && status <= 599) || (status == 0 && delayMs > 0)))
        return _bad(u"fail needs a route beginning with /, a count of at least 1 and an HTTP status or a delay"_s);
    const QJsonValue answer = body.value("body");
    // An empty optional and an empty text differ: "" is sent as an empty body, while a missing or
    // null body leaves the choice to the surface. QJsonDocument holds only objects and arrays, so
    // a number or boolean is wrapped first: 5 becomes "[5]", and cutting one character at each end
    // gives "5". Compact form matters here, because it adds no newline after the bracket.
    std::optional<QByteArray> answerBody;
    if (answer.isString())
        answerBody = answer.toString().toUtf8();
    else if (answer.isObject())
        answerBody = QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact);
    else if (answer.isArray())
        answerBody = QJsonDocument(answer.toArray()).toJson(QJsonDocument::Compact);
    else if (!answer.isUndefined() && !answer.isNull())
        answerBody = QJsonDocument(QJsonArray{answer}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
    m_server.faults().add(route, count, status, body.value("method").toString().toUtf8(), answerBody, delayMs,
                          body.value("query").toString());
    return ApiResponse::empty(204);
}

// Options that are not named keep their values. Each one is written to the live options as soon as
// it passes its check, ahead of the checks on those further down.
ApiResponse TestControls::setOptions(const QJsonObject &body)
{
    BackendOptions &options = m_server.context().options;
    if (body.contains("jwtLifetimeSeconds")) {
        // toInteger(-1) yields -1 for text and for fractions such as 1.5, so the range check
        // refuses wrong types as well.
        const qint64 seconds = body.value("jwtLifetimeSeconds").toInteger(-1);
        if (seconds < 1)
            return _bad(u"jwtLifetimeSeconds must be at least 1"_s);
        options.jwtLifetimeSeconds = seconds;
    }
    if (body.contains("refreshTokenReuseSeconds")) {
        const qint64 seconds = body.value("refreshTokenReuseSeconds").toInteger(-1);
        // Zero is accepted here, unlike for the lifetime above.
        if (seconds < 0)
            return _bad(u"refreshTokenReuseSeconds must be zero or more"_s);
        options.refreshTokenReuseSeconds = seconds;
    }
    if (body.contains("realtimeSendBufferBytes")) {
        const qint64 bytes = body.value("realtimeSendBufferBytes").toInteger(-1);
        if (bytes < 1024)
            return _bad(u"realtimeSendBufferBytes must be at least 1024"_s);
        options.realtimeSendBufferBytes = bytes;
        _onHub(m_server.realtime(), [this, bytes] { m_server.realtime()->setSendLimit(bytes); });
    }
    // setAccountCaps() takes both caps, so they are gathered first and sent in one call; a cap not
    // named goes along with its current value.
    bool capsChanged = false;
    // Pairs a JSON key with the member it sets. The entries of such a braced list must have one
    // type, so an option whose field has another type cannot join it.
    for (const auto &[name, field] : {std::pair{"realtimeSocketsPerAccount", &BackendOptions::realtimeSocketsPerAccount},
                                      std::pair{"realtimeChannelsPerAccount", &BackendOptions::realtimeChannelsPerAccount}}) {
        if (!body.contains(QLatin1String(name)))
            continue;
        const qint64 value = body.value(QLatin1String(name)).toInteger(-1);
        if (value < 1)
            return _bad(QLatin1String(name) + u" must be at least 1"_s);
        options.*field = value;
        capsChanged = true;
    }
    if (capsChanged)
        _onHub(m_server.realtime(), [this, sockets = options.realtimeSocketsPerAccount,
                                     channels = options.realtimeChannelsPerAccount] {
            m_server.realtime()->setAccountCaps(sockets, channels);
        });
    for (const auto &[name, field] : {std::pair{"authRateLimit", &BackendOptions::authRateLimit},
                                      std::pair{"authRateWindowSeconds", &BackendOptions::authRateWindowSeconds},
                                      std::pair{"userStatementTimeoutMs", &BackendOptions::userStatementTimeoutMs}}) {
        if (!body.contains(QLatin1String(name)))
            continue;
        // As above, -1 stands for a value that is not a whole number.
        const qint64 value = body.value(QLatin1String(name)).toInteger(-1);
        if (value < 1)
            return _bad(QLatin1String(name) + u" must be at least 1"_s);
        options.*field = value;
        // New limits start from full buckets.
        m_server.context().authRequests.clear();
    }
    if (body.contains("requireEmailConfirmation")) {
        // toBool() would turn text or a number into false without notice, so the type is checked
        // first.
        if (!body.value("requireEmailConfirmation").isBool())
            return _bad(u"requireEmailConfirmation must be true or false"_s);
        options.requireEmailConfirmation = body.value("requireEmailConfirmation").toBool();
    }
    return ApiResponse::empty(204);
}

ApiResponse TestControls::pushes()
{
    Database &db = *m_server.context().db;
    // to_regclass() gives NULL for a table that does not exist, where selecting from it would
    // raise an error. Without the table the answer is an empty list; "t" is PostgreSQL's text form
    // of true.
    if (db.exec("SELECT to_regclass('norvo_local.pushes') IS NOT NULL").scalar() != "t")
        return ApiResponse::rawJson(200, "[]");
    // ctid is a row's physical place, which follows the order of insertion as long as rows are
    // only appended. An empty table gives "[]" through coalesce, and the database's JSON text is
    // passed on without being parsed.
    const DbResult r = db.exec(
        "SELECT coalesce(json_agg(to_json(p) ORDER BY p.ctid), '[]'::json)::text FROM norvo_local.pushes p");
    return ApiResponse::rawJson(200, r.scalar());
}
