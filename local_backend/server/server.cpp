#include "server.h"

#include "api_module.h"
#include "auth_api.h"
#include "functions_api.h"
#include "jwt.h"
#include "media_api.h"
#include "realtime_hub.h"
#include "rest_api.h"
#include "rpc_api.h"
#include "storage_api.h"
#include "test_controls.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// An ApiRequest of a head, with the URL as the Host header and the target make it.
ApiRequest _request(const HttpHead &head)
{
    ApiRequest request;
    request.method = head.method;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(QString::fromLatin1(head.header("host")), QUrl::TolerantMode);
    const qsizetype question = head.target.indexOf('?');
    url.setPath(QString::fromUtf8(question < 0 ? head.target : head.target.left(question)), QUrl::TolerantMode);
    if (question >= 0)
        url.setQuery(QString::fromUtf8(head.target.mid(question + 1)), QUrl::TolerantMode);
    request.url = url;
    request.rawPath = url.path(QUrl::FullyEncoded).toUtf8();
    request.path = url.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    request.headers = head.headers;
    return request;
}

// The answer to a request that meets an injected failure: the body given with it, else the surface's own.
ApiResponse _faultAnswer(const FaultInjector::Fault &fault, ApiResponse surfaceAnswer)
{
    if (!fault.body)
        return surfaceAnswer;
    return ApiResponse::rawJson(fault.status, *fault.body);
}

bool _under(const QString &path, const QString &base, QString *sub)
{
    if (path == base) {
        sub->clear();
        return true;
    }
    if (path.startsWith(base + u'/')) {
        *sub = path.mid(base.size());
        return true;
    }
    return false;
}

} // namespace

LocalBackendServer::LocalBackendServer(BackendContext &ctx, const QString &conninfo, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_auth(std::make_unique<AuthApi>(ctx))
    , m_rest(std::make_unique<RestApi>(ctx))
    , m_rpc(std::make_unique<RpcApi>(ctx))
    , m_functions(std::make_unique<FunctionsApi>(ctx))
    , m_storage(std::make_unique<StorageApi>(ctx))
    , m_media(std::make_unique<MediaApi>(ctx))
    , m_realtime(new RealtimeHub(ctx, conninfo, this))
    , m_tcp(new QTcpServer(this))
    , m_websockets(new QWebSocketServer(QStringLiteral("norvo_local_backend"), QWebSocketServer::NonSecureMode, this))
{
    if (ctx.options.testControls)
        m_testControls = std::make_unique<TestControls>(*this);
    m_workers.setMaxThreadCount(ctx.db.pool ? ctx.db.pool->size() : 1);
    m_workers.setExpiryTimeout(-1);
    connect(m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_tcp->nextPendingConnection())
            new HttpConnection(socket, *this, this);
    });
    connect(m_websockets, &QWebSocketServer::newConnection, this, [this] {
        while (m_websockets->hasPendingConnections())
            m_realtime->accept(std::unique_ptr<QWebSocket>(m_websockets->nextPendingConnection()));
    });
}

LocalBackendServer::~LocalBackendServer()
{
    m_workers.waitForDone();
}

bool LocalBackendServer::listen(const QHostAddress &address, quint16 port)
{
    return m_tcp->listen(address, port);
}

quint16 LocalBackendServer::serverPort() const
{
    return m_tcp->serverPort();
}

QString LocalBackendServer::errorString() const
{
    return m_tcp->errorString();
}

Caller LocalBackendServer::callerOf(const ApiRequest &request, const QByteArray &apiKey, ApiResponse *refusal) const
{
    Caller caller;
    QString error;
    const auto keyClaims = Jwt::verify(apiKey, m_ctx.options.jwtSecret, &error);
    const QString keyRole = keyClaims ? keyClaims->value("role").toString() : QString();
    if (apiKey.isEmpty()) {
        *refusal = ApiResponse::message(401, QStringLiteral("No API key found in request"))
                       .withHeader("www-authenticate", "apikey");
        return caller;
    }
    if (!keyClaims || (keyRole != QLatin1String("anon") && keyRole != QLatin1String("service_role"))) {
        *refusal = ApiResponse::message(401, QStringLiteral("Invalid API key"));
        return caller;
    }
    caller.role = keyRole == QLatin1String("service_role") ? Caller::Role::Service : Caller::Role::Anon;
    caller.claims = *keyClaims;
    caller.token = apiKey;

    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
        return caller;
    const QByteArray bearer = authorization.mid(7).trimmed();
    if (bearer.isEmpty() || bearer == apiKey)
        return caller;
    const auto claims = Jwt::verify(bearer, m_ctx.options.jwtSecret, &error);
    if (!claims) {
        caller.tokenError = error;
        return caller;
    }
    const QString role = claims->value("role").toString();
    const QJsonValue aud = claims->value("aud");
    const bool audOk = aud.isString() ? aud.toString() == QLatin1String("authenticated")
                                      : aud.toArray().contains(QStringLiteral("authenticated"));
    // A user token must name its user and audience; an unknown role has no database role to run as.
    if ((role == QLatin1String("authenticated") && (claims->value("sub").toString().isEmpty() || !audOk))
        || (role != QLatin1String("authenticated") && role != QLatin1String("anon")
            && role != QLatin1String("service_role"))) {
        caller.tokenError = QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims");
        return caller;
    }
    caller.claims = *claims;
    caller.token = bearer;
    if (role == QLatin1String("service_role")) {
        caller.role = Caller::Role::Service;
    } else if (role == QLatin1String("authenticated")) {
        caller.role = Caller::Role::Authenticated;
        caller.userId = claims->value("sub").toString();
        caller.email = claims->value("email").toString();
        caller.sessionId = claims->value("session_id").toString();
    } else {
        caller.role = Caller::Role::Anon;
    }
    return caller;
}

ApiResponse LocalBackendServer::dispatch(ApiRequest &request)
{
    QString sub;
    if (m_testControls && _under(request.path, QStringLiteral("/__test"), &sub))
        return m_testControls->handle(request, sub);

    // The media service takes no key; what reaches it is kept for the tests to read.
    if (_under(request.path, QLatin1String(MediaApi::kBase), &sub)) {
        ApiResponse response = media(request, sub);
        if (m_testControls)
            m_mediaRequests.record(request, response.status);
        return response;
    }

    QByteArray apiKey = request.header("apikey");
    if (apiKey.isEmpty())
        apiKey = request.queryValue(QStringLiteral("apikey")).toUtf8();
    ApiResponse refusal;
    refusal.status = 0;
    request.caller = callerOf(request, apiKey, &refusal);
    // Public objects are plain links (downloads, <img>): they come without a key.
    const bool publicObject = (request.method == "GET" || request.method == "HEAD")
        && request.path.startsWith(QLatin1String("/storage/v1/object/public/"));
    if (refusal.status != 0 && !publicObject)
        return refusal;
    if (refusal.status != 0)
        request.caller = Caller();

    const auto fault = m_faults.take(request.path, request.method, request.query.toString(QUrl::FullyDecoded));
    if (fault && fault->status != 0) {
        ApiResponse failure = _faultAnswer(*fault, ApiResponse::restError(fault->status, QStringLiteral("TEST"),
                                                                          QStringLiteral("Injected failure"),
                                                                          QStringLiteral("test control")));
        failure.delayMs = fault->delayMs;
        return failure;
    }

    ApiResponse response;
    if (_under(request.path, QStringLiteral("/auth/v1"), &sub))
        response = m_auth->handle(request, sub);
    else if (_under(request.path, QStringLiteral("/rest/v1/rpc"), &sub))
        response = m_rpc->handle(request, sub);
    else if (_under(request.path, QStringLiteral("/rest/v1"), &sub))
        response = m_rest->handle(request, sub);
    else if (_under(request.path, QStringLiteral("/functions/v1"), &sub))
        response = m_functions->handle(request, sub);
    else if (_under(request.path, QStringLiteral("/storage/v1"), &sub))
        response = m_storage->handle(request, sub);
    else
        response = ApiResponse::message(404, QStringLiteral("no Route matched with those values"));
    if (fault)
        response.delayMs = fault->delayMs;
    return response;
}

// A token the media service is sent must be a valid session's; its faults come next, as everyone
// else's do after the key.
ApiResponse LocalBackendServer::media(const ApiRequest &request, const QString &subPath)
{
    if (auto refusal = m_media->tokenRefusal(request))
        return *refusal;
    const auto fault = m_faults.take(request.path, request.method);
    ApiResponse response = fault && fault->status != 0
        ? _faultAnswer(*fault, MediaApi::refusal(fault->status, QStringLiteral("Injected failure")))
        : m_media->handle(request, subPath);
    if (fault)
        response.delayMs = fault->delayMs;
    return response;
}

HeadDecision LocalBackendServer::decide(const HttpHead &head)
{
    HeadDecision decision;
    const ApiRequest request = _request(head);
    // A refused upgrade gets one answer and no handshake.
    if (head.header("upgrade").toLower() == "websocket") {
        decision.kind = HeadDecision::Kind::Refuse;
        if (request.path != QLatin1String("/realtime/v1/websocket")) {
            decision.refusal = ApiResponse::message(404, QStringLiteral("no Route matched with those values"));
            return decision;
        }
        decision.refusal = m_realtime->checkUpgrade(request);
        if (decision.refusal.status == 0)
            decision.kind = HeadDecision::Kind::Upgrade;
        return decision;
    }
    QString sub;
    const bool upload = (request.method == "POST" || request.method == "PUT")
        && _under(request.path, QStringLiteral("/storage/v1/object"), &sub);
    if (upload) {
        const QString bucket = sub.mid(1).section(u'/', 0, 0);
        decision.bodyLimit = StorageApi::uploadLimit(m_ctx.options, bucket);
        decision.refusal = StorageApi::tooLarge();
    } else if (MediaApi::isUpload(request.method, request.path)) {
        decision.bodyLimit = MediaApi::uploadLimit(m_ctx.options);
        decision.refusal = MediaApi::tooLarge();
    } else {
        decision.bodyLimit = m_ctx.options.maxBodyBytes;
        decision.refusal = ApiResponse::restError(
            413, QStringLiteral("PGRST413"), QStringLiteral("Payload Too Large"),
            QStringLiteral("The request body is larger than %1 bytes").arg(decision.bodyLimit));
    }
    return decision;
}

void LocalBackendServer::upgrade(QTcpSocket *socket)
{
    m_websockets->handleConnection(socket);
}

void LocalBackendServer::handle(HttpConnection *connection, HttpHead head, QByteArray body)
{
    ApiRequest request = _request(head);
    request.body = std::move(body);
    request.peer = connection->peer();
    QPointer<HttpConnection> target(connection);
    m_workers.start([this, request = std::move(request), target]() mutable {
        ApiResponse response;
        {
            const bool control = m_testControls && request.path.startsWith(QLatin1String("/__test/"));
            QReadLocker shared(control ? nullptr : &m_exclusive);
            QWriteLocker alone(control ? &m_exclusive : nullptr);
            DatabasePool::Lease lease(*m_ctx.db.pool);
            response = answer(request);
        }
        // Answers go out on the event loop; the connection may have closed meanwhile.
        QMetaObject::invokeMethod(this, [this, target, response = std::move(response)] {
            const auto send = [target, response] {
                if (target)
                    target->respond(response);
            };
            if (response.delayMs > 0)
                QTimer::singleShot(response.delayMs, this, send);
            else
                send();
        }, Qt::QueuedConnection);
    });
}

ApiResponse LocalBackendServer::answer(ApiRequest &request)
{
    try {
        return dispatch(request);
    } catch (const DbError &e) {
        qDebug().noquote() << "LocalBackend:" << request.method << request.path << e.sqlState << e.message;
        return ApiResponse::restError(500, e.sqlState, e.message, e.detail, e.hint);
    } catch (const std::exception &e) {
        qDebug().noquote() << "LocalBackend:" << request.method << request.path << e.what();
        return ApiResponse::message(500, QStringLiteral("internal error"));
    }
}
