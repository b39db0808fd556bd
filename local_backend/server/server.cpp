#include "server.h"

#include "api_module.h"
#include "auth_api.h"
#include "functions_api.h"
#include "jwt.h"
#include "realtime_hub.h"
#include "rest_api.h"
#include "rpc_api.h"
#include "storage_api.h"
#include "test_controls.h"

#include <QDebug>
#include <QJsonArray>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QWebSocket>

namespace {

QByteArray _methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: break;
    }
    return "UNKNOWN";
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
    : QAbstractHttpServer(parent)
    , m_ctx(ctx)
    , m_auth(std::make_unique<AuthApi>(ctx))
    , m_rest(std::make_unique<RestApi>(ctx))
    , m_rpc(std::make_unique<RpcApi>(ctx))
    , m_functions(std::make_unique<FunctionsApi>(ctx))
    , m_storage(std::make_unique<StorageApi>(ctx))
    , m_realtime(new RealtimeHub(ctx, conninfo, this))
{
    if (ctx.options.testControls)
        m_testControls = std::make_unique<TestControls>(*this);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (hasPendingWebSocketConnections())
            m_realtime->accept(nextPendingWebSocketConnection());
    });
}

LocalBackendServer::~LocalBackendServer() = default;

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

    const bool isStorage = request.path.startsWith(QLatin1String("/storage/v1"));
    const qint64 limit = isStorage ? m_ctx.options.maxStorageBodyBytes : m_ctx.options.maxBodyBytes;
    if (request.body.size() > limit)
        return ApiResponse::restError(413, QStringLiteral("PGRST413"), QStringLiteral("Payload Too Large"),
                                      QStringLiteral("The request body is larger than %1 bytes").arg(limit));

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

    if (const auto status = m_faults.take(request.path, request.method))
        return ApiResponse::restError(*status, QStringLiteral("TEST"),
                                      QStringLiteral("Injected failure"), QStringLiteral("test control"));

    if (_under(request.path, QStringLiteral("/auth/v1"), &sub))
        return m_auth->handle(request, sub);
    if (_under(request.path, QStringLiteral("/rest/v1/rpc"), &sub))
        return m_rpc->handle(request, sub);
    if (_under(request.path, QStringLiteral("/rest/v1"), &sub))
        return m_rest->handle(request, sub);
    if (_under(request.path, QStringLiteral("/functions/v1"), &sub))
        return m_functions->handle(request, sub);
    if (_under(request.path, QStringLiteral("/storage/v1"), &sub))
        return m_storage->handle(request, sub);
    return ApiResponse::message(404, QStringLiteral("no Route matched with those values"));
}

bool LocalBackendServer::handleRequest(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    // Status line, headers and body go out in separate writes: without this, a kept-alive client
    // waits for its delayed ACK (about 40 ms) before the body of a mid-size answer arrives.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ApiRequest request;
    request.method = _methodName(httpRequest.method());
    request.url = httpRequest.url();
    request.rawPath = request.url.path(QUrl::FullyEncoded).toUtf8();
    request.path = request.url.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(request.url.query(QUrl::FullyEncoded));
    for (const auto &h : httpRequest.headers())
        request.headers.append({h.first.toLower(), h.second});
    request.body = httpRequest.body();
    request.peer = httpRequest.remoteAddress();

    // WebSocket upgrades: returning true without writing lets the server hand the socket over.
    if (request.header("upgrade").toLower() == "websocket") {
        if (request.path == QLatin1String("/realtime/v1/websocket")) {
            const ApiResponse refusal = m_realtime->checkUpgrade(request);
            if (refusal.status == 0)
                return true;
            write(httpRequest, socket, refusal);
            return true;
        }
        write(httpRequest, socket, ApiResponse::message(404, QStringLiteral("no Route matched with those values")));
        return true;
    }

    ApiResponse response;
    try {
        response = dispatch(request);
    } catch (const DbError &e) {
        qDebug().noquote() << "LocalBackend:" << request.method << request.path << e.sqlState << e.message;
        response = ApiResponse::restError(500, e.sqlState, e.message, e.detail, e.hint);
    } catch (const std::exception &e) {
        qDebug().noquote() << "LocalBackend:" << request.method << request.path << e.what();
        response = ApiResponse::message(500, QStringLiteral("internal error"));
    }
    write(httpRequest, socket, response);
    return true;
}

void LocalBackendServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    write(request, socket, ApiResponse::message(404, QStringLiteral("no Route matched with those values")));
}

void LocalBackendServer::write(const QHttpServerRequest &request, QTcpSocket *socket, const ApiResponse &response)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    bool hasLength = false;
    for (const auto &h : response.headers) {
        responder.writeHeader(h.first, h.second);
        hasLength = hasLength || h.first.toLower() == "content-length";
    }
    if (!hasLength)
        responder.writeHeader("content-length", QByteArray::number(response.body.size()));
    if (request.method() == QHttpServerRequest::Method::Head)
        responder.writeBody(QByteArray());
    else
        responder.writeBody(response.body);
}
