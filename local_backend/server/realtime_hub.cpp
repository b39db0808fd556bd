/*
 * Brings each row change from the feed to the client sockets that asked for it, in feed order. The
 * feed and the access rules each run on a worker thread, while sockets and the queue of pending
 * changes are handled on the hub's own. A change is matched to its targets on arrival, queued, and
 * sent to the views worker if a target needs filtered rows; it is written once it is ready and at
 * the front. Losses go through the same queue.
 */
#include "realtime_hub.h"

#include "database.h"
#include "jwt.h"
#include "realtime_connection.h"
#include "realtime_feed.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QHash>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <optional>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Longest the event loop writes changes before it answers what else waits on it.
constexpr qint64 kWriteSliceMs = 2;

// Frames of one socket follow the vsn it asked for; the hosted service defaults to 1.0.0.
std::optional<bool> _arrayFrames(const QString &vsn)
{
    // A held false is a valid answer, so callers test whether there is a value, not whether it is
    // true.
    if (vsn.isEmpty() || vsn == u"1.0.0"_s)
        return false;
    if (vsn == u"2.0.0"_s)
        return true;
    return std::nullopt;
}

// Gives nothing when the key doesn't verify or carries another role. User is never the result, so
// a user's token can't serve as the API key.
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
    , m_views(new RealtimeViews(conninfo))
    , m_viewsThread(new QThread(this))
    , m_accountSocketCap(ctx.options.realtimeSocketsPerAccount)
    , m_accountChannelsCap(ctx.options.realtimeChannelsPerAccount)
{
    // Tests of the heartbeat timeout shorten it for a server of their own.
    bool ok = false;
    const qint64 idle = qEnvironmentVariable("NORVO_REALTIME_IDLE_TIMEOUT_MS").toLongLong(&ok);
    if (ok && idle > 0)
        m_idleLimitMs = idle;
    qRegisterMetaType<RealtimeChange>();
    qRegisterMetaType<QList<QByteArray>>();
    qRegisterMetaType<QList<RealtimeView>>();
    // Changes cross to this thread in the order the feed read them.
    connect(m_feed, &RealtimeFeed::changed, this, &RealtimeHub::fanOut, Qt::QueuedConnection);
    // A QObject with a parent can't change threads, so the feed was made without one; the thread's
    // finished signal deletes it instead.
    m_feed->moveToThread(m_feedThread);
    connect(m_feedThread, &QThread::finished, m_feed, &QObject::deleteLater);
    m_feedThread->setObjectName(u"realtime feed"_s);
    m_feedThread->start();
    QMetaObject::invokeMethod(m_feed, &RealtimeFeed::start, Qt::QueuedConnection);
    // Queued to the same receiver as changed, so a loss keeps its place among the changes emitted
    // around it.
    connect(m_feed, &RealtimeFeed::interrupted, this, &RealtimeHub::interrupted, Qt::QueuedConnection);
    // The access rules of a change run on a worker of their own; its views come back in order.
    connect(m_views, &RealtimeViews::viewed, this, &RealtimeHub::viewed, Qt::QueuedConnection);
    m_views->moveToThread(m_viewsThread);
    connect(m_viewsThread, &QThread::finished, m_views, &QObject::deleteLater);
    m_viewsThread->setObjectName(u"realtime views"_s);
    m_viewsThread->start();
    QMetaObject::invokeMethod(m_views, &RealtimeViews::start, Qt::QueuedConnection);
    // A quarter of the limit, held between 100 and 1000 ms: a limit of 2000 sweeps every 500, one
    // of 200 every 100 rather than 50.
    m_sweep->setInterval(int(std::clamp<qint64>(m_idleLimitMs / 4, 100, 1000)));
    connect(m_sweep, &QTimer::timeout, this, &RealtimeHub::sweep);
    m_sweep->start();
}

// quit() takes effect only when the worker is back in its event loop, so this can block while a
// statement runs. The waits must come before the QThread children are destroyed: Qt aborts when a
// running one is.
RealtimeHub::~RealtimeHub()
{
    m_feedThread->quit();
    m_feedThread->wait();
    m_viewsThread->quit();
    m_viewsThread->wait();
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
    connection->setAdmission([this](const RealtimeConnection *c, const QString &account, const QString &topic) {
        return admit(c, account, topic);
    });
    m_connections.append(connection);
    // One socket may have been admitted for several accounts, so every set is searched. The
    // connection is the sender of this signal, hence deleteLater instead of delete.
    connect(connection, &RealtimeConnection::finished, this, [this, connection] {
        m_connections.removeOne(connection);
        for (auto it = m_accountSockets.begin(); it != m_accountSockets.end();) {
            it->remove(connection);
            it = it->isEmpty() ? m_accountSockets.erase(it) : std::next(it);
        }
        connection->deleteLater();
    });
}

void RealtimeHub::dropAll()
{
    // Walks a copy, because the finished handler takes a connection out of m_connections.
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
    // Blocks until the feed's thread has set the flag, so a wipe begun after this returns finds
    // the feed prepared. Calling it from the feed's own thread would deadlock.
    QMetaObject::invokeMethod(m_feed, [this] { m_feed->beginReset(); }, Qt::BlockingQueuedConnection);
}

void RealtimeHub::discardChangesThrough(qint64 changeId)
{
    QMetaObject::invokeMethod(m_feed, [this, changeId] { m_feed->discardThrough(changeId); },
                              Qt::BlockingQueuedConnection);
    // The reset wiped the accounts without a change for each.
    forgetCallers();
}

void RealtimeHub::setAccountCaps(qint64 sockets, qint64 channels)
{
    m_accountSocketCap = sockets;
    m_accountChannelsCap = channels;
}

// Counts the channels each remembered socket holds right now, since a socket stays in the set
// after its channels close. The topic being joined is left out on this socket, so a rejoin isn't
// counted twice: with a channel cap of 3, an account on topics a, b and c counts 2 when it joins c
// again and passes, while d counts 3 and is refused.
RealtimeConnection::Admission RealtimeHub::admit(const RealtimeConnection *connection, const QString &account,
                                                 const QString &topic)
{
    auto &sockets = m_accountSockets[account];
    int channels = 0;
    int otherSockets = 0;
    for (RealtimeConnection *c : std::as_const(sockets)) {
        const int held = c->channelsOf(account, c == connection ? topic : QString());
        channels += held;
        if (c != connection && held > 0)
            ++otherSockets;
    }
    // A socket that holds another channel of the account adds no socket to the count, so the
    // socket cap applies only to one that holds none.
    if (connection->channelsOf(account, topic) == 0 && otherSockets >= m_accountSocketCap)
        return RealtimeConnection::Admission::TooManyConnections;
    if (channels >= m_accountChannelsCap)
        return RealtimeConnection::Admission::TooManyChannels;
    sockets.insert(const_cast<RealtimeConnection *>(connection));
    return RealtimeConnection::Admission::Ok;
}

void RealtimeHub::fanOut(const RealtimeChange &change)
{
    // Who the change is for is settled now, as it comes; what each of them may see of it is asked
    // of the access rules on the worker, once per distinct claims, and written out when it is back.
    // In the worker's order: the callers it knows are dropped before this change is viewed.
    if (RealtimeViews::namesCallers(change.collectionPath))
        forgetCallers();
    Pending pending;
    pending.seq = ++m_nextSeq;
    pending.change = change;
    QHash<QByteArray, qsizetype> claimsAt;
    for (RealtimeConnection *c : std::as_const(m_connections)) {
        QList<RealtimeConnection::Target> targets;
        c->targetsOf(change, targets);
        if (targets.isEmpty())
            continue;
        // Targets with claims A, B, A give the list A, B; the worker's views are later read by the
        // same index.
        for (const auto &t : std::as_const(targets))
            if (!t.whole && !claimsAt.contains(t.claims)) {
                claimsAt.insert(t.claims, pending.claims.size());
                pending.claims.append(t.claims);
            }
        pending.connections.append({QPointer<RealtimeConnection>(c), std::move(targets)});
    }
    if (pending.connections.isEmpty())
        return;
    // With only whole-row targets there is nothing to ask, but the change still waits behind
    // earlier ones.
    pending.ready = pending.claims.isEmpty();
    if (!pending.ready)
        QMetaObject::invokeMethod(m_views, [views = m_views, seq = pending.seq, change, claims = pending.claims] {
            views->view(seq, change, claims);
        }, Qt::QueuedConnection);
    m_pending.push_back(std::move(pending));
    flush();
}

void RealtimeHub::forgetCallers()
{
    QMetaObject::invokeMethod(m_views, &RealtimeViews::forget, Qt::QueuedConnection);
}

void RealtimeHub::interrupted()
{
    // Lost changes may have changed who a subscriber is.
    forgetCallers();
    // After the changes before it, so that none of them comes after the error.
    Pending pending;
    pending.seq = ++m_nextSeq;
    pending.interrupt = true;
    pending.ready = true;
    m_pending.push_back(std::move(pending));
    flush();
}

// An empty or short answer also makes the change ready: targets without a view are left out, and
// the queue isn't held up behind it.
void RealtimeHub::viewed(qint64 seq, const QList<RealtimeView> &views)
{
    for (Pending &p : m_pending)
        if (p.seq == seq) {
            p.views = views;
            p.ready = true;
            break;
        }
    flush();
}

// Only the front is written. If change 7 awaits its views and 8 is ready, 8 stays until 7 is out,
// which keeps each client's changes in order.
void RealtimeHub::flush()
{
    m_flushQueued = false;
    // Writing a change to a thousand channels takes milliseconds: requests waiting on this event
    // loop get their turn between slices.
    QElapsedTimer slice;
    slice.start();
    while (!m_pending.empty() && m_pending.front().ready) {
        // The slice is shared: after 1 ms on one change the next gets the remaining 1 ms. An
        // unfinished change stays at the front and goes on from its next index.
        if (!write(m_pending.front(), kWriteSliceMs - slice.elapsed())) {
            if (!std::exchange(m_flushQueued, true))
                QMetaObject::invokeMethod(this, &RealtimeHub::flush, Qt::QueuedConnection);
            return;
        }
        m_pending.pop_front();
    }
}

bool RealtimeHub::write(Pending &pending, qint64 budgetMs)
{
    if (pending.interrupt) {
        for (RealtimeConnection *c : std::as_const(m_connections))
            c->interrupt();
        return true;
    }
    QElapsedTimer spent;
    spent.start();
    QHash<QByteArray, qsizetype> claimsAt;
    for (qsizetype i = 0; i < pending.claims.size(); ++i)
        claimsAt.insert(pending.claims[i], i);
    // Keeps its size on later slices, so texts built earlier are reused; an empty entry means not
    // built yet.
    pending.seen.resize(pending.claims.size());
    const auto dataOf = [&](const RealtimeConnection::Target &t) -> const QByteArray * {
        if (t.whole) {
            if (pending.whole.isEmpty())
                pending.whole = RealtimeConnection::changeData(pending.change,
                                                               {true, pending.change.record, pending.change.oldRecord});
            return &pending.whole;
        }
        const qsizetype at = claimsAt.value(t.claims, -1);
        if (at < 0 || at >= pending.views.size() || !pending.views[at].readable)
            return nullptr;
        if (pending.seen[at].isEmpty())
            pending.seen[at] = RealtimeConnection::changeData(pending.change, pending.views[at]);
        return &pending.seen[at];
    };
    while (pending.next < pending.connections.size()) {
        // Checked between sockets, so one deliver() may run past the budget. The index moves on
        // before the call, so a resumed write doesn't repeat a socket.
        if (spent.elapsed() >= budgetMs)
            return false;
        const auto &entry = pending.connections[pending.next++];
        if (entry.connection) // else closed meanwhile
            entry.connection->deliver(entry.targets, dataOf);
    }
    return true;
}

void RealtimeHub::sweep()
{
    // A copy for the same reason as in dropAll(). An idle socket is closed as a whole, the others
    // lose only their expired channels.
    const auto connections = m_connections;
    for (RealtimeConnection *c : connections)
        if (c->idleMs() > m_idleLimitMs)
            c->closeIdle();
        else
            c->closeExpired();
}
