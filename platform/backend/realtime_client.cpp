#include "realtime_client.h"

#include "backend_error.h"
#include "json_codec.h"
#include "realtime_join.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QCoroSignal>

#include <algorithm>
#include <array>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto kHeartbeatInterval = 25s;   // an unanswered heartbeat at the next tick is a dead socket
constexpr auto kConnectTimeout = 10s;
constexpr auto kJoinTimeout = 10s;
constexpr auto kLeaveTimeout = 5s;
constexpr std::array kBackoffMs{1000, 2000, 5000, 10000};

int backoffMs(int failures)
{
    return kBackoffMs[std::clamp<qsizetype>(failures, 0, qsizetype(kBackoffMs.size()) - 1)];
}

QUrl socketUrlOf(const QUrl &base, const QByteArray &apiKey)
{
    QUrl url = base;
    url.setScheme(base.scheme() == u"https"_s || base.scheme() == u"wss"_s ? u"wss"_s : u"ws"_s);
    QString path = base.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + u"/realtime/v1/websocket"_s);
    QUrlQuery query;
    query.addQueryItem(u"apikey"_s, QString::fromLatin1(apiKey));
    query.addQueryItem(u"vsn"_s, u"2.0.0"_s);
    url.setQuery(query);
    url.setFragment({});
    return url;
}

QVariantMap bindingConfig(const RealtimeBinding &binding)
{
    QVariantMap map{{u"event"_s, binding.event}, {u"schema"_s, binding.schema}, {u"table"_s, binding.table}};
    if (!binding.filter.isEmpty())
        map.insert(u"filter"_s, binding.filter);
    return map;
}

// The join answer must repeat each binding, in order; anything else would route changes wrongly.
bool echoes(const QVariant &answer, const RealtimeBinding &binding)
{
    const QVariantMap map = answer.toMap();
    return map.value(u"event"_s).toString() == binding.event && map.value(u"schema"_s).toString() == binding.schema
        && map.value(u"table"_s).toString() == binding.table
        && map.value(u"filter"_s).toString() == binding.filter;
}

bool matchesEvent(const RealtimeBinding &binding, const QString &type)
{
    return binding.event == u"*"_s || binding.event.compare(type, Qt::CaseInsensitive) == 0;
}

// A ref as the server writes it back: text, a number, or null.
QString refText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    return value.toString();
}

struct Frame
{
    QString joinRef;
    QString ref;
    QString topic;
    QString event;
    QVariantMap payload;
};

// [join_ref, ref, topic, event, payload]; the object form of the older protocol is read too.
std::optional<Frame> parseFrame(const QString &text)
{
    QVariant value;
    try {
        value = NorvoJson::parse(text.toUtf8());
    } catch (const NorvoBackendError &error) {
        qDebug().noquote() << "Realtime:" << "unreadable message:" << error.message();
        return std::nullopt;
    }
    Frame frame;
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        if (list.size() != 5)
            return std::nullopt;
        frame = Frame{refText(list[0]), refText(list[1]), list[2].toString(), list[3].toString(), list[4].toMap()};
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        frame = Frame{refText(map.value(u"join_ref"_s)), refText(map.value(u"ref"_s)), map.value(u"topic"_s).toString(),
                      map.value(u"event"_s).toString(), map.value(u"payload"_s).toMap()};
    } else {
        return std::nullopt;
    }
    if (frame.topic.isEmpty() || frame.event.isEmpty())
        return std::nullopt;
    return frame;
}

QString replyReason(const QVariantMap &payload)
{
    const QVariantMap response = payload.value(u"response"_s).toMap();
    for (const QString &key : {u"reason"_s, u"message"_s, u"error"_s}) {
        const QString text = response.value(key).toString();
        if (!text.isEmpty())
            return text;
    }
    const QString status = payload.value(u"status"_s).toString();
    return status.isEmpty() ? u"The realtime service refused the channel"_s : status;
}

} // namespace

RealtimeClient::RealtimeClient(QUrl baseUrl, QByteArray apiKey, QObject *parent)
    : QObject(parent), m_socketUrl(socketUrlOf(baseUrl, apiKey)), m_apiKey(std::move(apiKey))
{
    m_heartbeatTimer.setInterval(kHeartbeatInterval);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::onHeartbeat);
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(kConnectTimeout);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] { handleDrop(u"connect timeout"_s); });
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (m_state == SocketState::Closed && hasWantedJoins())
            openSocket();
    });
}

RealtimeClient::~RealtimeClient()
{
    for (const QPointer<RealtimeChannel> &channel : std::as_const(m_channels))
        if (channel)
            channel->m_client = nullptr;
    // Wakes a subscribe() or removeChannel() still waiting; they find the client gone.
    const QList<RealtimeJoin *> joins = std::exchange(m_joins, {});
    for (RealtimeJoin *join : joins) {
        join->joinTimer.stop();
        join->retryTimer.stop();
        join->settle(false, u"The realtime client was closed"_s);
        join->finishLeave();
    }
    dropSocket();
}

void RealtimeClient::setAccessToken(QByteArray token)
{
    if (token == m_token)
        return;
    m_token = std::move(token);
    if (m_state != SocketState::Open)
        return;
    for (RealtimeJoin *join : std::as_const(m_joins))
        if (join->state == RealtimeJoin::State::Joined)
            sendToken(join);
}

RealtimeChannel *RealtimeClient::channel(const QString &name)
{
    auto *channel = new RealtimeChannel(this, name);
    m_channels.removeAll(nullptr);
    m_channels.append(channel);
    return channel;
}

QCoro::Task<> RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    if (!channel || channel->m_removed)
        co_return;
    QPointer<RealtimeClient> self(this);
    QPointer<RealtimeChannel> guard(channel);
    channel->m_removed = true;
    m_channels.removeAll(channel);
    if (RealtimeJoin *join = detach(channel)) {
        QPointer<RealtimeJoin> joinGuard(join);
        if (join->state == RealtimeJoin::State::Leaving) {
            auto latch = std::make_unique<RealtimeLatch>();
            join->leaveWaiters.append(latch.get());
            co_await qCoro(latch.get(), &RealtimeLatch::opened, kLeaveTimeout);
        }
        if (self && joinGuard) {
            discard(join, u"The realtime channel was removed"_s);
            closeIfIdle();
        }
    }
    if (guard)
        guard->deleteLater();
}

bool RealtimeClient::isConnected() const
{
    return m_state == SocketState::Open;
}

RealtimeJoin *RealtimeClient::attach(RealtimeChannel *channel)
{
    if (channel->m_join && channel->m_join->state != RealtimeJoin::State::Failed)
        return channel->m_join;
    if (RealtimeJoin *stale = detach(channel))
        discard(stale, u"The realtime channel was refused"_s);

    RealtimeJoin *join = nullptr;
    for (RealtimeJoin *candidate : std::as_const(m_joins)) {
        if (candidate->topic == channel->topic() && candidate->bindings == channel->m_bindings
            && candidate->state != RealtimeJoin::State::Failed && candidate->state != RealtimeJoin::State::Leaving) {
            join = candidate;
            break;
        }
    }
    if (!join) {
        join = new RealtimeJoin(channel->topic(), channel->m_bindings, this);
        join->joinTimer.setInterval(kJoinTimeout);
        connect(&join->joinTimer, &QTimer::timeout, this, [this, join] {
            if (join->state != RealtimeJoin::State::Joining)
                return;
            qDebug().noquote() << "Realtime:" << "join timed out on" << join->topic;
            joinLost(join);
        });
        connect(&join->retryTimer, &QTimer::timeout, this, [this, join] {
            if (join->state == RealtimeJoin::State::Errored && join->wanted() && m_state == SocketState::Open)
                sendJoin(join);
        });
        m_joins.append(join);
    }
    join->members.append(channel);
    channel->m_join = join;

    if (m_state == SocketState::Open) {
        if (join->state == RealtimeJoin::State::Idle)
            sendJoin(join);
    } else {
        ensureConnected();
    }
    return join;
}

RealtimeJoin *RealtimeClient::detach(RealtimeChannel *channel)
{
    RealtimeJoin *join = channel->m_join;
    channel->m_join = nullptr;
    if (!join)
        return nullptr;
    join->members.removeAll(channel);
    join->members.removeAll(nullptr);
    if (!join->members.isEmpty())
        return nullptr;
    // An errored join may still live on the server (a late answer); leaving it costs nothing.
    const bool mayBeJoined = join->state == RealtimeJoin::State::Joined || join->state == RealtimeJoin::State::Joining
                          || join->state == RealtimeJoin::State::Errored;
    if (mayBeJoined && m_state == SocketState::Open)
        sendLeave(join);
    return join;
}

void RealtimeClient::discard(RealtimeJoin *join, const QString &reason)
{
    m_joins.removeAll(join);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->join == join)
            it = m_pending.erase(it);
        else
            ++it;
    }
    join->joinTimer.stop();
    join->retryTimer.stop();
    join->settle(false, reason);
    join->deleteLater();
}

void RealtimeClient::channelDestroyed(RealtimeChannel *channel)
{
    m_channels.removeAll(channel);
    m_channels.removeAll(nullptr);
    if (channel->m_removed)
        return;
    channel->m_removed = true;
    // Deleted without removeChannel(): leave without waiting for the answer.
    if (RealtimeJoin *join = detach(channel)) {
        discard(join, u"The realtime channel was removed"_s);
        closeIfIdle();
    }
}

bool RealtimeClient::hasWantedJoins() const
{
    return std::any_of(m_joins.begin(), m_joins.end(), [](const RealtimeJoin *join) { return join->wanted(); });
}

void RealtimeClient::ensureConnected()
{
    if (m_state != SocketState::Closed || m_reconnectTimer.isActive())
        return;
    openSocket();
}

void RealtimeClient::openSocket()
{
    dropSocket();
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, [this] { handleDrop(u"socket closed"_s); });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { handleDrop(m_socket ? m_socket->errorString() : QString()); });
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    m_state = SocketState::Connecting;
    m_connectTimer.start();
    QNetworkRequest request(m_socketUrl);
    m_socket->open(request);
}

void RealtimeClient::dropSocket()
{
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void RealtimeClient::closeIfIdle()
{
    if (!m_joins.isEmpty() || m_state == SocketState::Closed)
        return;
    const bool wasOpen = m_state == SocketState::Open;
    m_heartbeatTimer.stop();
    m_connectTimer.stop();
    m_reconnectTimer.stop();
    m_heartbeatRef.clear();
    m_pending.clear();
    m_reconnects = 0;
    m_state = SocketState::Closed;
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->close();
        else
            socket->abort();
        QTimer::singleShot(kLeaveTimeout, socket, &QObject::deleteLater);
    }
    if (wasOpen)
        Q_EMIT connectedChanged(false);
}

void RealtimeClient::handleDrop(const QString &reason)
{
    if (m_state == SocketState::Closed)
        return;
    const bool wasOpen = m_state == SocketState::Open;
    if (wasOpen || m_reconnects == 0) // not once per try while the service stays away
        qDebug().noquote() << "Realtime:" << "connection lost:" << reason;
    dropSocket();
    m_state = SocketState::Closed;
    m_heartbeatTimer.stop();
    m_connectTimer.stop();
    m_heartbeatRef.clear();
    m_pending.clear();
    const QList<RealtimeJoin *> joins = m_joins;
    for (RealtimeJoin *join : joins) {
        join->joinTimer.stop();
        join->retryTimer.stop();
        if (join->state == RealtimeJoin::State::Leaving)
            join->finishLeave();
        else if (join->state != RealtimeJoin::State::Failed)
            join->state = RealtimeJoin::State::Idle;
    }
    if (wasOpen)
        Q_EMIT connectedChanged(false);
    if (hasWantedJoins())
        scheduleReconnect();
}

void RealtimeClient::scheduleReconnect()
{
    const int delay = backoffMs(m_reconnects);
    ++m_reconnects;
    m_reconnectTimer.start(delay);
}

void RealtimeClient::onConnected()
{
    if (m_state != SocketState::Connecting)
        return;
    m_connectTimer.stop();
    m_state = SocketState::Open;
    m_heartbeatRef.clear();
    m_heartbeatTimer.start();
    Q_EMIT connectedChanged(true);
    const QList<RealtimeJoin *> joins = m_joins;
    for (RealtimeJoin *join : joins)
        if (join->wanted() && join->state == RealtimeJoin::State::Idle)
            sendJoin(join);
    closeIfIdle();
}

void RealtimeClient::onHeartbeat()
{
    if (m_state != SocketState::Open)
        return;
    if (!m_heartbeatRef.isEmpty()) {
        handleDrop(u"heartbeat timeout"_s);
        return;
    }
    m_heartbeatRef = nextRef();
    m_pending.insert(m_heartbeatRef, PendingReply{ReplyKind::Heartbeat, {}});
    push({}, m_heartbeatRef, u"phoenix"_s, u"heartbeat"_s, {});
}

void RealtimeClient::onText(const QString &text)
{
    const std::optional<Frame> frame = parseFrame(text);
    if (!frame)
        return;

    if (frame->event == u"phx_reply"_s) {
        const auto it = m_pending.constFind(frame->ref);
        if (it == m_pending.cend())
            return;
        const PendingReply pending = *it;
        m_pending.erase(it);
        if (pending.kind == ReplyKind::Heartbeat) {
            if (frame->ref == m_heartbeatRef)
                m_heartbeatRef.clear();
            m_reconnects = 0;
            return;
        }
        RealtimeJoin *join = pending.join;
        if (!join || join->topic != frame->topic)
            return;
        if (pending.kind == ReplyKind::Join) {
            if (join->state == RealtimeJoin::State::Joining && join->joinRef == frame->ref)
                handleJoinReply(join, frame->payload);
        } else if (join->state == RealtimeJoin::State::Leaving) {
            join->finishLeave();
        }
        return;
    }

    const QList<RealtimeJoin *> joins = m_joins;
    for (RealtimeJoin *join : joins) {
        // Messages of an earlier join of the same topic carry its join_ref and are not ours.
        if (join->topic != frame->topic || (!frame->joinRef.isEmpty() && frame->joinRef != join->joinRef))
            continue;
        if (!m_joins.contains(join))
            continue;
        handleEvent(join, frame->event, frame->payload);
    }
}

void RealtimeClient::handleJoinReply(RealtimeJoin *join, const QVariantMap &payload)
{
    join->joinTimer.stop();
    if (payload.value(u"status"_s).toString() != u"ok"_s) {
        refuse(join, replyReason(payload));
        return;
    }
    const QVariantList answered =
        payload.value(u"response"_s).toMap().value(u"postgres_changes"_s).toList();
    bool same = answered.size() == join->bindings.size();
    for (qsizetype i = 0; same && i < answered.size(); ++i)
        same = echoes(answered[i], join->bindings[i]);
    if (!same) {
        refuse(join, u"mismatch between server and client bindings"_s);
        // The server would go on sending changes we cannot route.
        push(join->joinRef, nextRef(), join->topic, u"phx_leave"_s, {});
        return;
    }
    join->serverIds.clear();
    for (const QVariant &binding : answered)
        join->serverIds.append(binding.toMap().value(u"id"_s));
    join->state = RealtimeJoin::State::Joined;
    join->retries = 0;
    m_reconnects = 0;
    if (join->tokenSent != currentToken())
        sendToken(join);

    // A channel that was in before, or whose subscribe() gave up waiting, may have missed changes.
    QList<QPointer<RealtimeChannel>> again;
    for (const QPointer<RealtimeChannel> &member : std::as_const(join->members)) {
        if (!member)
            continue;
        if (member->m_everJoined || !member->m_subscribing)
            again.append(member);
        member->m_everJoined = true;
    }
    join->settle(true, {});
    for (const QPointer<RealtimeChannel> &member : std::as_const(again))
        if (member && member->m_join == join)
            Q_EMIT member->rejoined();
}

void RealtimeClient::refuse(RealtimeJoin *join, const QString &reason, bool tell)
{
    qDebug().noquote() << "Realtime:" << "channel" << join->topic << "refused:" << reason;
    join->state = RealtimeJoin::State::Failed;
    join->joinTimer.stop();
    join->retryTimer.stop();
    QList<QPointer<RealtimeChannel>> told;
    for (const QPointer<RealtimeChannel> &member : std::as_const(join->members))
        if (member && !member->m_subscribing && tell)
            told.append(member);
    join->settle(false, reason);
    for (const QPointer<RealtimeChannel> &member : std::as_const(told))
        if (member && member->m_join == join)
            Q_EMIT member->failed(reason);
}

// The server's channel is gone but may come back: join again after a pause.
void RealtimeClient::joinLost(RealtimeJoin *join)
{
    m_pending.remove(join->joinRef);
    join->joinTimer.stop();
    join->state = RealtimeJoin::State::Errored;
    join->retryTimer.start(backoffMs(join->retries));
    ++join->retries;
}

void RealtimeClient::handleEvent(RealtimeJoin *join, const QString &event, const QVariantMap &payload)
{
    if (event == u"postgres_changes"_s) {
        if (join->state != RealtimeJoin::State::Joined)
            return;
        const QVariantMap data = payload.value(u"data"_s).toMap();
        RealtimeChange change;
        change.type = data.value(u"type"_s).toString();
        change.schema = data.value(u"schema"_s).toString();
        change.table = data.value(u"table"_s).toString();
        change.record = data.value(u"record"_s).toMap();
        change.oldRecord = data.value(u"old_record"_s).toMap();
        change.commitTimestamp = data.value(u"commit_timestamp"_s).toString();
        if (const QVariant errors = data.value(u"errors"_s); !errors.isNull() && errors.isValid())
            qDebug().noquote() << "Realtime:" << "change on" << join->topic << "came with errors";

        const bool hasIds = payload.contains(u"ids"_s);
        QStringList ids;
        for (const QVariant &id : payload.value(u"ids"_s).toList())
            ids.append(id.toString());
        bool wanted = false;
        for (qsizetype i = 0; !wanted && i < join->bindings.size(); ++i) {
            const bool ours = !hasIds || (i < join->serverIds.size() && ids.contains(join->serverIds[i].toString()));
            wanted = ours && matchesEvent(join->bindings[i], change.type);
        }
        if (!wanted)
            return;
        const QList<QPointer<RealtimeChannel>> members = join->members;
        for (const QPointer<RealtimeChannel> &member : members)
            if (member && member->m_join == join)
                Q_EMIT member->changed(change);
        return;
    }
    if (event == u"phx_error"_s) {
        if (join->state == RealtimeJoin::State::Leaving) {
            join->finishLeave();
        } else if (join->state == RealtimeJoin::State::Joined || join->state == RealtimeJoin::State::Joining) {
            qDebug().noquote() << "Realtime:" << "channel" << join->topic << "failed on the server";
            joinLost(join);
        }
        return;
    }
    if (event == u"phx_close"_s) {
        if (join->state == RealtimeJoin::State::Leaving) {
            join->finishLeave();
        } else if (join->state == RealtimeJoin::State::Joined || join->state == RealtimeJoin::State::Joining) {
            // The server usually says why just before it closes; the channels were told then.
            const bool told = !join->reportedError.isEmpty();
            refuse(join, told ? join->reportedError : u"The realtime service closed the channel"_s, !told);
        }
        return;
    }
    if (event == u"system"_s) {
        if (payload.value(u"status"_s).toString() != u"error"_s)
            return;
        QString message = payload.value(u"message"_s).toString();
        if (message.isEmpty())
            message = u"The realtime service reported an error"_s;
        qDebug().noquote() << "Realtime:" << "channel" << join->topic << "reports:" << message;
        join->reportedError = message;
        const QList<QPointer<RealtimeChannel>> members = join->members;
        for (const QPointer<RealtimeChannel> &member : members)
            if (member && member->m_join == join)
                Q_EMIT member->failed(message);
    }
}

void RealtimeClient::sendJoin(RealtimeJoin *join)
{
    m_pending.remove(join->joinRef);
    join->retryTimer.stop();
    join->joinRef = nextRef();
    join->state = RealtimeJoin::State::Joining;
    join->reportedError.clear();
    join->tokenSent = currentToken();
    QVariantList changes;
    for (const RealtimeBinding &binding : join->bindings)
        changes.append(bindingConfig(binding));
    const QVariantMap config{
        {u"broadcast"_s, QVariantMap{{u"ack"_s, false}, {u"self"_s, false}}},
        {u"presence"_s, QVariantMap{{u"key"_s, QString()}}},
        {u"postgres_changes"_s, changes},
        {u"private"_s, false},
    };
    const QVariantMap payload{{u"config"_s, config}, {u"access_token"_s, QString::fromLatin1(join->tokenSent)}};
    m_pending.insert(join->joinRef, PendingReply{ReplyKind::Join, join});
    join->joinTimer.start();
    push(join->joinRef, join->joinRef, join->topic, u"phx_join"_s, payload);
}

void RealtimeClient::sendLeave(RealtimeJoin *join)
{
    m_pending.remove(join->joinRef);
    join->joinTimer.stop();
    join->retryTimer.stop();
    join->state = RealtimeJoin::State::Leaving;
    join->leaveRef = nextRef();
    m_pending.insert(join->leaveRef, PendingReply{ReplyKind::Leave, join});
    push(join->joinRef, join->leaveRef, join->topic, u"phx_leave"_s, {});
}

void RealtimeClient::sendToken(RealtimeJoin *join)
{
    join->tokenSent = currentToken();
    push(join->joinRef, nextRef(), join->topic, u"access_token"_s,
         QVariantMap{{u"access_token"_s, QString::fromLatin1(join->tokenSent)}});
}

void RealtimeClient::push(const QString &joinRef, const QString &ref, const QString &topic, const QString &event,
                          const QVariantMap &payload)
{
    if (!m_socket || m_state != SocketState::Open)
        return;
    const QVariantList frame{joinRef.isEmpty() ? QVariant() : QVariant(joinRef),
                             ref.isEmpty() ? QVariant() : QVariant(ref), topic, event, payload};
    m_socket->sendTextMessage(QString::fromUtf8(NorvoJson::serialize(frame)));
}

QString RealtimeClient::nextRef()
{
    return QString::number(++m_lastRef);
}

QByteArray RealtimeClient::currentToken() const
{
    return m_token.isEmpty() ? m_apiKey : m_token;
}
