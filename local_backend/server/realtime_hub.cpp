#include "realtime_hub.h"

#include "database.h"
#include "jwt.h"
#include "realtime_connection.h"
#include "realtime_feed.h"

#include <QDebug>
#include <QThread>
#include <QHash>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <optional>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Frames of one socket follow the vsn it asked for; the hosted service defaults to 1.0.0.
std::optional<bool> _arrayFrames(const QString &vsn)
{
    if (vsn.isEmpty() || vsn == u"1.0.0"_s)
        return false;
    if (vsn == u"2.0.0"_s)
        return true;
    return std::nullopt;
}

std::optional<RealtimeConnection::Access> _keyAccess(const QByteArray &key, const QByteArray &secret)
{
    const auto claims = Jwt::verify(key, secret);
    if (!claims)
        return std::nullopt;
    const QString role = claims->value(u"role"_s).toString();
    if (role == u"anon"_s)
        return RealtimeConnection::Access::Anon;
    if (role == u"service_role"_s)
        return RealtimeConnection::Access::Service;
    return std::nullopt;
}

QString _queryValue(const QUrl &url, const QString &name)
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

RealtimeHub::RealtimeHub(BackendContext &ctx, const QString &conninfo, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_conninfo(conninfo)
    , m_feed(new RealtimeFeed(conninfo))
    , m_feedThread(new QThread(this))
    , m_sweep(new QTimer(this))
    , m_sendLimit(ctx.options.realtimeSendBufferBytes)
{
    // Tests of the heartbeat timeout shorten it for a server of their own.
    bool ok = false;
    const qint64 idle = qEnvironmentVariable("NORVO_REALTIME_IDLE_TIMEOUT_MS").toLongLong(&ok);
    if (ok && idle > 0)
        m_idleLimitMs = idle;
    qRegisterMetaType<RealtimeChange>();
    // Changes cross to this thread in the order the feed read them.
    connect(m_feed, &RealtimeFeed::changed, this, &RealtimeHub::fanOut, Qt::QueuedConnection);
    m_feed->moveToThread(m_feedThread);
    connect(m_feedThread, &QThread::finished, m_feed, &QObject::deleteLater);
    m_feedThread->setObjectName(u"realtime feed"_s);
    m_feedThread->start();
    QMetaObject::invokeMethod(m_feed, &RealtimeFeed::start, Qt::QueuedConnection);
    connect(m_feed, &RealtimeFeed::interrupted, this, [this] {
        for (RealtimeConnection *c : std::as_const(m_connections))
            c->interrupt();
    });
    m_sweep->setInterval(int(std::clamp<qint64>(m_idleLimitMs / 4, 100, 1000)));
    connect(m_sweep, &QTimer::timeout, this, &RealtimeHub::sweep);
    m_sweep->start();
}

RealtimeHub::~RealtimeHub()
{
    m_feedThread->quit();
    m_feedThread->wait();
}

ApiResponse RealtimeHub::checkUpgrade(const ApiRequest &request)
{
    QByteArray key = request.queryValue(u"apikey"_s).toUtf8();
    if (key.isEmpty())
        key = request.header("apikey");
    if (key.isEmpty())
        return ApiResponse::message(401, u"No API key found in request"_s);
    if (!_keyAccess(key, m_ctx.options.jwtSecret))
        return ApiResponse::message(401, u"Invalid API key"_s);
    if (!_arrayFrames(request.queryValue(u"vsn"_s)))
        return ApiResponse::message(400, u"Unsupported vsn: use 1.0.0 or 2.0.0"_s);
    ApiResponse go;
    go.status = 0;
    return go;
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> socket)
{
    // The upgrade was checked already; read the same query again from the handshake.
    const QUrl url = socket->requestUrl();
    QByteArray key = _queryValue(url, u"apikey"_s).toUtf8();
    if (key.isEmpty())
        key = socket->request().rawHeader("apikey");
    const auto access = _keyAccess(key, m_ctx.options.jwtSecret);
    const auto arrays = _arrayFrames(_queryValue(url, u"vsn"_s));
    if (!access || !arrays) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, u"refused"_s);
        socket.release()->deleteLater();
        return;
    }
    auto *connection = new RealtimeConnection(socket.release(), *arrays, *access, m_ctx.options.jwtSecret, this);
    connection->setSendLimit(m_sendLimit);
    m_connections.append(connection);
    connect(connection, &RealtimeConnection::finished, this, [this, connection] {
        m_connections.removeOne(connection);
        connection->deleteLater();
    });
}

void RealtimeHub::dropAll()
{
    const auto connections = m_connections;
    for (RealtimeConnection *c : connections)
        c->abort();
}

void RealtimeHub::setSendLimit(qint64 bytes)
{
    m_sendLimit = bytes;
    for (RealtimeConnection *c : std::as_const(m_connections))
        c->setSendLimit(bytes);
}

void RealtimeHub::beginReset()
{
    QMetaObject::invokeMethod(m_feed, [this] { m_feed->beginReset(); }, Qt::BlockingQueuedConnection);
}

void RealtimeHub::discardChangesThrough(qint64 changeId)
{
    QMetaObject::invokeMethod(m_feed, [this, changeId] { m_feed->discardThrough(changeId); },
                              Qt::BlockingQueuedConnection);
}

void RealtimeHub::fanOut(const RealtimeChange &change)
{
    const QByteArray &columns = change.columns;
    // The rows as each subscriber may read them, asked of the access rules once per caller.
    QHash<QByteArray, RealtimeConnection::View> views;
    // Fan-out runs outside any request: it leases a connection of its own, once, when a
    // subscriber needs its view.
    std::optional<DatabasePool::Lease> lease;
    const auto viewOf = [&](const QByteArray &claims) {
        if (const auto it = views.constFind(claims); it != views.constEnd())
            return *it;
        RealtimeConnection::View view;
        try {
            if (!lease)
                lease.emplace(*m_ctx.db.pool);
            const DbResult r = m_ctx.db->exec(
                "SELECT norvo_access.feed_row($1::jsonb, $2::jsonb)::text, norvo_access.feed_row($1::jsonb, $3::jsonb)::text",
                {claims, change.record.isEmpty() ? DbParam(nullptr) : DbParam(change.record),
                 change.oldRecord.isEmpty() ? DbParam(nullptr) : DbParam(change.oldRecord)});
            const bool newShown = !r.nulls.first().at(0);
            const bool oldShown = !r.nulls.first().at(1);
            view.readable = change.type == u"DELETE"_s ? oldShown : newShown;
            if (newShown)
                view.record = r.rows.first().at(0);
            if (oldShown)
                view.oldRecord = r.rows.first().at(1);
        } catch (const DbError &e) {
            qDebug().noquote() << "RealtimeHub:" << e.sqlState << e.message;
        }
        views.insert(claims, view);
        return view;
    };
    const auto connections = m_connections;
    for (RealtimeConnection *c : connections)
        c->deliver(change, columns, viewOf);
}

void RealtimeHub::sweep()
{
    const auto connections = m_connections;
    for (RealtimeConnection *c : connections)
        if (c->idleMs() > m_idleLimitMs)
            c->closeIdle();
        else
            c->closeExpired();
}
