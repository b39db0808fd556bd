/*
 * Speaks the server side of the Phoenix channel protocol on one WebSocket and pushes database
 * changes to the channels joined there. Incoming texts are parsed, then routed to a join, a leave
 * or a token update; a token is first turned into the access its channel gets. For a change, the
 * matching channels are collected as targets, and delivery checks again that each still exists
 * before it sends. These steps share the channel map, and a send can find the client too far
 * behind and empty that map, so no reference to a channel may be used after sending.
 */
#include "realtime_connection.h"

#include "jwt.h"
#include "realtime_feed.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMaxMessageBytes = 1024 * 1024;
constexpr int kMaxChannels = 100;
constexpr int kMaxBindings = 100;
// A close waits for the peer's answer; after this many milliseconds the socket is aborted instead.
constexpr int kCloseGraceMs = 2000;

const QString kTopicPrefix = u"realtime:"_s;
const QString kSchema = u"public"_s;
const QString kTable = u"norvo_documents"_s;

// Binding ids are unique within the server, and never 0 (the client takes 0 for "none").
qint64 _nextBindingId()
{
    // The counter has no lock, so its callers must share one thread. Counting up before returning
    // makes the first id 1.
    static qint64 next = 0;
    return ++next;
}

qint64 _nextChannelSerial()
{
    static qint64 next = 0;
    return ++next;
}

// The hosted service's answers when a tenant's limits are reached.
const QString kTooManyChannels = u"ChannelRateLimitReached: Too many channels"_s;
const QString kTooManyConnections = u"ConnectionRateLimitReached: Too many connected users"_s;

QByteArray _json(const QJsonValue &value)
{
    // QJsonDocument holds only an object or an array at its top, so a single value is wrapped in
    // an array and the brackets are cut off again: a text "a" becomes ["a"], then "a" with its
    // quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray _json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool _isRef(const QJsonValue &v)
{
    // A missing ref is accepted like a null one; objects, lists and booleans are not.
    return v.isNull() || v.isUndefined() || v.isString() || v.isDouble();
}

// A user token names the audience of users, as the REST surface asks too.
bool _isUserAudience(const QJsonValue &aud)
{
    // The audience may be one text or a list of them; a missing one gives an empty list and so
    // fails.
    return aud.isString() ? aud.toString() == u"authenticated"_s : aud.toArray().contains(u"authenticated"_s);
}

QJsonValue _ref(const QJsonValue &v)
{
    // Inserting an undefined value into a QJsonObject drops its key, so a missing ref is made null
    // to keep "ref" and "join_ref" in the object frames.
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

} // namespace

RealtimeConnection::RealtimeConnection(QWebSocket *socket, bool arrayFrames, Access keyAccess, QByteArray jwtSecret,
                                       QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_arrayFrames(arrayFrames)
    , m_keyAccess(keyAccess)
    , m_secret(std::move(jwtSecret))
{
    // The connection owns the socket from here on and deletes it with itself.
    m_socket->setParent(this);
    // Both limits are needed: a message may be split over many frames, each of them small.
    m_socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    m_lastFrame.start();
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeConnection::onText);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &RealtimeConnection::onBinary);
    // Whichever side ends the connection, the channels go first, so that a slot run by finished()
    // sees none of them.
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        m_channels.clear();
        Q_EMIT finished();
    });
}

RealtimeConnection::~RealtimeConnection() = default;

void RealtimeConnection::abort()
{
    m_channels.clear();
    m_socket->abort();
}

void RealtimeConnection::overflow()
{
    // The flag also stops recursion: the sends below go through transmit, which may find the
    // backlog still too large and call this again.
    if (std::exchange(m_closing, true))
        return;
    qDebug().noquote() << "Realtime:" << "a subscriber fell" << m_socket->bytesToWrite() << "bytes behind; closing it";
    // phx_error makes the client join again and load afresh: it has missed changes.
    const auto channels = std::exchange(m_channels, {});
    for (const Channel &channel : channels)
        send(channel.joinRef, channel.joinRef, channel.topic, u"phx_error"_s, {});
    m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated, u"too far behind"_s);
    // The pointer turns null if the socket is deleted first, and the timer is dropped if the
    // connection is. Only a socket still not closed after the grace time is aborted.
    QPointer<QWebSocket> socket(m_socket);
    QTimer::singleShot(kCloseGraceMs, this, [socket] {
        if (socket && socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
    });
}

void RealtimeConnection::transmit(const QByteArray &frame, bool flush)
{
    // The frame only joins the socket's buffer here. A caller that passes flush as false must call
    // transmitted() afterwards, or the backlog is not checked for that frame.
    m_socket->sendTextMessage(QString::fromUtf8(frame));
    if (!flush)
        return;
    // What the kernel takes now is not ours to count; what stays behind is.
    m_socket->flush();
    if (m_socket->bytesToWrite() > m_sendLimit)
        overflow();
}

void RealtimeConnection::closeIdle()
{
    // Does nothing when a close is already under way, so the first reason given to the peer
    // stands.
    if (std::exchange(m_closing, true))
        return;
    m_channels.clear();
    m_socket->close(QWebSocketProtocol::CloseCodeGoingAway, u"heartbeat timeout"_s);
    // A peer that has gone silent may not answer the close either.
    QPointer<QWebSocket> socket(m_socket);
    QTimer::singleShot(kCloseGraceMs, this, [socket] {
        if (socket && socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
    });
}

void RealtimeConnection::protocolError(const QString &why)
{
    qDebug().noquote() << "Realtime:" << why;
    // A frame that can't be read ends the whole connection and not just one channel, since its
    // topic can't be relied on.
    m_channels.clear();
    m_socket->close(QWebSocketProtocol::CloseCodeWrongDatatype, why);
}

void RealtimeConnection::onBinary(const QByteArray &data)
{
    Q_UNUSED(data);
    // Even a frame that is refused counts as a sign of life.
    m_lastFrame.restart();
    m_channels.clear();
    m_socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, u"binary frames are not supported"_s);
}

void RealtimeConnection::onText(const QString &text)
{
    m_lastFrame.restart();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    QJsonValue joinRef, ref, topic, event, payload;
    // The form of the frames is fixed for the connection when it is made: either a list of exactly
    // five items or an object with named fields. Both end in the same five values.
    if (m_arrayFrames) {
        const QJsonArray frame = doc.array();
        if (!doc.isArray() || frame.size() != 5)
            return protocolError(u"malformed frame: expected [join_ref, ref, topic, event, payload]"_s);
        joinRef = frame[0];
        ref = frame[1];
        topic = frame[2];
        event = frame[3];
        payload = frame[4];
    } else {
        const QJsonObject frame = doc.object();
        if (!doc.isObject())
            return protocolError(u"malformed frame: expected {topic, event, payload, ref, join_ref}"_s);
        joinRef = frame.value(u"join_ref"_s);
        ref = frame.value(u"ref"_s);
        topic = frame.value(u"topic"_s);
        event = frame.value(u"event"_s);
        payload = frame.value(u"payload"_s);
    }
    if (!topic.isString() || !event.isString() || !_isRef(joinRef) || !_isRef(ref))
        return protocolError(u"malformed frame: topic and event must be texts"_s);
    // Topic and refs are known by now, so a bad payload gets an error reply and the connection
    // stays open, unlike the malformed frames above.
    if (!payload.isObject()) {
        reply(_ref(joinRef), _ref(ref), topic.toString(), u"error"_s,
              QJsonObject{{u"reason"_s, u"malformed payload: expected an object"_s}});
        return;
    }
    handle(_ref(joinRef), _ref(ref), topic.toString(), event.toString(), payload.toObject());
}

void RealtimeConnection::handle(const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic,
                                const QString &event, const QJsonObject &payload)
{
    // "phoenix" is the topic of the connection itself and can never be joined, as it lacks the
    // prefix join asks for. It must be handled before the lookup, which would answer "unmatched
    // topic".
    if (topic == u"phoenix"_s) {
        if (event == u"heartbeat"_s)
            reply(QJsonValue::Null, ref, topic, u"ok"_s, {});
        else
            reply(QJsonValue::Null, ref, topic, u"error"_s, QJsonObject{{u"reason"_s, u"unknown event"_s}});
        return;
    }
    // Comes before the lookup because a join is the one event whose topic need not exist yet.
    if (event == u"phx_join"_s)
        return join(joinRef, ref, topic, payload);

    auto it = m_channels.find(topic);
    if (it == m_channels.end()) {
        reply(joinRef, ref, topic, u"error"_s, QJsonObject{{u"reason"_s, u"unmatched topic"_s}});
        return;
    }
    if (event == u"phx_leave"_s) {
        // Copied because erasing destroys the channel that holds it. The reply answers the leave
        // request, and phx_close then tells the client that the channel has ended.
        const QJsonValue channelRef = it->joinRef;
        m_channels.erase(it);
        reply(channelRef, ref, topic, u"ok"_s, {});
        send(channelRef, channelRef, topic, u"phx_close"_s, {});
        return;
    }
    if (event == u"access_token"_s)
        return updateToken(*it, ref, payload);
    reply(it->joinRef, ref, topic, u"error"_s, QJsonObject{{u"reason"_s, u"unknown event"_s}});
}

RealtimeConnection::Grant RealtimeConnection::grantOf(const QJsonValue &token) const
{
    // Starts from the access of the connection's key, which stands when no token or an empty one
    // is given. A token that verifies replaces it by its own role. On failure the access may still
    // be the key's, so callers must test error before they use anything else.
    Grant grant;
    grant.access = m_keyAccess;
    grant.claims = m_keyAccess == Access::Service ? QByteArray(R"({"role":"service_role"})") : QByteArray(R"({"role":"anon"})");
    if (token.isUndefined() || token.isNull() || (token.isString() && token.toString().isEmpty()))
        return grant;
    if (!token.isString()) {
        grant.error = u"Invalid token: access_token must be a text"_s;
        return grant;
    }
    QString why;
    const auto claims = Jwt::verify(token.toString().toUtf8(), m_secret, &why);
    if (!claims) {
        // Expiry gets a text of its own; the other failures carry the verifier's reason.
        grant.error = why == u"JWT expired"_s ? u"Token has expired"_s : u"Invalid token: "_s + why;
        return grant;
    }
    const QString role = claims->value(u"role"_s).toString();
    if (role == u"anon"_s)
        grant.access = Access::Anon;
    else if (role == u"service_role"_s)
        grant.access = Access::Service;
    else if (role == u"authenticated"_s && !claims->value(u"sub"_s).toString().isEmpty() && _isUserAudience(claims->value(u"aud"_s))) {
        // Reached only with a user id and the users' audience; a token of that role lacking either
        // ends in the error below. Only here is an account set, so only users count against the
        // admission caps.
        grant.access = Access::User;
        grant.account = claims->value(u"sub"_s).toString();
    }
    else
        grant.error = u"Invalid token: unknown role"_s;
    grant.claims = QJsonDocument(*claims).toJson(QJsonDocument::Compact);
    // A token without "exp" gives 0, which expired() takes as no end.
    grant.expiresAt = claims->value(u"exp"_s).toInteger();
    return grant;
}

void RealtimeConnection::join(const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic,
                              const QJsonObject &payload)
{
    // Each refusal answers the join's own refs. The checks run on a local Channel before the map
    // is touched, so a refused join leaves an earlier channel of the same topic as it was, unless
    // the whole socket is closed.
    auto refuse = [&](const QString &reason) {
        reply(joinRef, ref, topic, u"error"_s, QJsonObject{{u"reason"_s, reason}});
    };
    // The bare prefix names no channel. The limit of 255 characters includes the prefix.
    if (!topic.startsWith(kTopicPrefix) || topic.size() == kTopicPrefix.size() || topic.size() > 255)
        return refuse(u"unmatched topic"_s);

    const Grant grant = grantOf(payload.value(u"access_token"_s));
    if (!grant.error.isEmpty())
        return refuse(grant.error);

    const QJsonValue config = payload.value(u"config"_s);
    if (!config.isUndefined() && !config.isNull() && !config.isObject())
        return refuse(u"config must be an object"_s);
    // A missing or null config reads as an empty object and a missing list as an empty one, so
    // such a join succeeds with no bindings.
    const QJsonValue changes = config.toObject().value(u"postgres_changes"_s);
    if (!changes.isUndefined() && !changes.isNull() && !changes.isArray())
        return refuse(u"postgres_changes must be a list"_s);
    const QJsonArray requested = changes.toArray();
    if (requested.size() > kMaxBindings)
        return refuse(u"too many postgres_changes bindings"_s);

    Channel channel;
    channel.topic = topic;
    channel.joinRef = joinRef;
    channel.access = grant.access;
    channel.claims = grant.claims;
    channel.account = grant.account;
    channel.expiresAt = grant.expiresAt;
    // Tells this channel from an earlier one of the same topic, so that deliver can drop targets
    // collected before a rejoin.
    channel.serial = _nextChannelSerial();
    for (const QJsonValue &item : requested) {
        const QJsonObject wanted = item.toObject();
        const QString event = wanted.value(u"event"_s).toString();
        const QString schema = wanted.value(u"schema"_s).toString();
        const QString table = wanted.value(u"table"_s).toString();
        const QJsonValue filter = wanted.value(u"filter"_s);
        if (!item.isObject() || !QStringList{u"*"_s, u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s}.contains(event.toUpper()))
            return refuse(u"Unable to subscribe to changes with given parameters: event must be *, INSERT, UPDATE or DELETE"_s);
        if (schema != kSchema || table != kTable)
            return refuse(u"Unable to subscribe to changes with given parameters: only public.norvo_documents has a change feed"_s);
        Binding binding;
        binding.event = event.toUpper();
        if (filter.isString() && !filter.toString().isEmpty()) {
            const QString text = filter.toString();
            // Only the first "=" splits, so a value may contain more of them. "document_id=eq.42"
            // has it at 11, which gives the column "document_id" and the rest "eq.42"; cutting 3
            // characters leaves "42".
            const qsizetype eq = text.indexOf(u'=');
            const QString column = text.left(eq);
            const QString rest = eq < 0 ? QString() : text.mid(eq + 1);
            if (eq < 0 || !rest.startsWith(u"eq."_s)
                || !QStringList{u"path"_s, u"collection_path"_s, u"document_id"_s}.contains(column))
                return refuse(u"Unable to subscribe to changes with given parameters: filters are <path|collection_path|document_id>=eq.<value>"_s);
            binding.filterColumn = column;
            binding.filterValue = rest.mid(3);
        } else if (!filter.isUndefined() && !filter.isNull() && !filter.isString()) {
            return refuse(u"Unable to subscribe to changes with given parameters: filter must be a text"_s);
        }
        binding.id = _nextBindingId();
        // The echo keeps the event as the client spelled it and has a filter only if the client
        // sent one, while matching uses the upper-case event.
        binding.echo = QJsonObject{{u"id"_s, binding.id}, {u"event"_s, event}, {u"schema"_s, schema}, {u"table"_s, table}};
        if (!filter.isUndefined())
            binding.echo.insert(u"filter"_s, filter);
        channel.bindings.append(binding);
    }

    bool overSocketCap = false;
    if (const QString refusal = admissionRefusal(channel.account, topic, &overSocketCap); !refusal.isEmpty()) {
        // The refusal must go out before closeOverCap closes the socket, or the client would not
        // get an answer to its join.
        refuse(refusal);
        if (overSocketCap)
            closeOverCap(refusal);
        return;
    }
    if (auto old = m_channels.find(topic); old != m_channels.end()) {
        // A second join of a topic replaces the first, as Phoenix does.
        const QJsonValue oldRef = old->joinRef;
        // The old channel is closed under its own join_ref, which lets the client tell this
        // phx_close from news of the new channel.
        m_channels.erase(old);
        send(oldRef, oldRef, topic, u"phx_close"_s, {});
    } else if (m_channels.size() >= kMaxChannels) {
        // Only a new topic is held to the cap: with 100 channels a rejoin still passes, while one
        // more topic is refused.
        return refuse(kTooManyChannels);
    }

    QJsonArray echoes;
    for (const Binding &b : channel.bindings)
        echoes.append(b.echo);
    const bool hasChanges = !channel.bindings.isEmpty();
    // Stored before the reply, so that if sending it overflows, the new channel gets its phx_error
    // too.
    m_channels.insert(topic, channel);
    reply(joinRef, ref, topic, u"ok"_s, QJsonObject{{u"postgres_changes"_s, echoes}});
    if (hasChanges)
        send(joinRef, QJsonValue::Null, topic, u"system"_s,
             QJsonObject{{u"channel"_s, topic.mid(kTopicPrefix.size())}, {u"extension"_s, u"postgres_changes"_s},
                         {u"message"_s, u"Subscribed to PostgreSQL"_s}, {u"status"_s, u"ok"_s}});
}

void RealtimeConnection::updateToken(Channel &channel, const QJsonValue &ref, const QJsonObject &payload)
{
    const Grant grant = grantOf(payload.value(u"access_token"_s));
    // A token that fails costs the channel its place: it is closed and does not go on with its
    // former access.
    if (!grant.error.isEmpty())
        return closeChannel(channel.topic, grant.error);
    // A token of another account counts the channel against that account's caps.
    if (grant.account != channel.account) {
        // The flag is not used here: even when the account has too many connections, only this
        // channel is closed and the socket stays.
        bool overSocketCap = false;
        if (const QString refusal = admissionRefusal(grant.account, channel.topic, &overSocketCap); !refusal.isEmpty())
            return closeChannel(channel.topic, refusal);
    }
    // Access is replaced in place; bindings, their ids and the serial stay, so the client need not
    // subscribe again.
    channel.access = grant.access;
    channel.claims = grant.claims;
    channel.account = grant.account;
    channel.expiresAt = grant.expiresAt;
    // The last use of channel, since the send may empty the map that holds it. A null ref asks for
    // no answer.
    if (!ref.isNull())
        reply(channel.joinRef, ref, channel.topic, u"ok"_s, {});
}

// The topic is taken by value because callers pass the channel's own topic, which the erase below
// destroys while it is still needed for the frames. An empty reason sends phx_close alone.
void RealtimeConnection::closeChannel(QString topic, const QString &why)
{
    auto it = m_channels.find(topic);
    if (it == m_channels.end())
        return;
    const QJsonValue joinRef = it->joinRef;
    m_channels.erase(it);
    if (!why.isEmpty())
        send(joinRef, QJsonValue::Null, topic, u"system"_s,
             QJsonObject{{u"channel"_s, topic.mid(kTopicPrefix.size())}, {u"extension"_s, u"system"_s},
                         {u"message"_s, why}, {u"status"_s, u"error"_s}});
    send(joinRef, joinRef, topic, u"phx_close"_s, {});
}

bool RealtimeConnection::expired(const Channel &channel) const
{
    // The second named by the token already counts as expired: 1000 is over at 1000. Zero means no
    // end.
    return channel.expiresAt > 0 && channel.expiresAt <= QDateTime::currentSecsSinceEpoch();
}

QString RealtimeConnection::admissionRefusal(const QString &account, const QString &topic, bool *overSocketCap) const
{
    // Connections without an account, or without an admission callback, are not limited.
    if (account.isEmpty() || !m_admit)
        return {};
    switch (m_admit(this, account, topic)) {
    case Admission::Ok:
        return {};
    case Admission::TooManyChannels:
        return kTooManyChannels;
    // Only this case sets the flag, so the caller must start it as false.
    case Admission::TooManyConnections:
        *overSocketCap = true;
        return kTooManyConnections;
    }
    return {};
}

void RealtimeConnection::closeOverCap(const QString &why)
{
    // The channels get no phx_close of their own here; the reason travels in the close of the
    // socket.
    if (std::exchange(m_closing, true))
        return;
    m_channels.clear();
    m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
    QPointer<QWebSocket> socket(m_socket);
    QTimer::singleShot(kCloseGraceMs, this, [socket] {
        if (socket && socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
    });
}

int RealtimeConnection::channelsOf(const QString &account, const QString &exceptTopic) const
{
    int n = 0;
    // Leaving out one topic keeps a channel that is about to be replaced from being counted beside
    // its successor.
    for (const Channel &channel : m_channels)
        if (channel.account == account && channel.topic != exceptTopic)
            ++n;
    return n;
}

void RealtimeConnection::targetsOf(const RealtimeChange &change, QList<Target> &targets)
{
    // Channels with an expired token go before any matching. Closing them sends frames, which can
    // overflow the connection, hence the check of m_closing right after.
    closeExpired();
    if (m_closing)
        return;
    for (const Channel &channel : std::as_const(m_channels)) {
        QByteArray ids;
        for (const Binding &b : channel.bindings) {
            if (b.event != u"*"_s && b.event != change.type)
                continue;
            // The column decides whether there is a filter, so "path=eq." still filters, for an
            // empty value.
            if (!b.filterColumn.isEmpty() && change.column(b.filterColumn) != b.filterValue)
                continue;
            // Matches of one channel share a frame: bindings 7 and 9 build "[7", then "[7,9", and
            // the bracket is closed below.
            ids += (ids.isEmpty() ? '[' : ',') + QByteArray::number(b.id);
        }
        if (ids.isEmpty())
            continue;
        Target target;
        target.topic = channel.topic;
        target.serial = channel.serial;
        // Service channels see the row whole and need no claims; the others carry theirs along, so
        // that their view can be worked out later without the channel.
        target.ids = ids + ']';
        // Each subscriber gets the rows and fields its own access rules show it.
        target.whole = channel.access == Access::Service;
        if (!target.whole)
            target.claims = channel.claims;
        targets.append(target);
    }
}

QByteArray RealtimeConnection::changeData(const RealtimeChange &change, const View &view)
{
    // The columns and records are spliced in as they are and must already be valid JSON. An empty
    // record or old record leaves its key out altogether.
    QByteArray data = "{\"schema\":\"public\",\"table\":\"norvo_documents\",\"commit_timestamp\":"
        + _json(QString::fromLatin1(change.commitTimestamp)) + ",\"type\":" + _json(change.type)
        + ",\"columns\":" + change.columns;
    if (!view.record.isEmpty())
        data += ",\"record\":" + view.record;
    if (!view.oldRecord.isEmpty())
        data += ",\"old_record\":" + view.oldRecord;
    data += ",\"errors\":null}";
    return data;
}

void RealtimeConnection::deliver(const QList<Target> &targets,
                                 const std::function<const QByteArray *(const Target &)> &dataOf)
{
    // The frames of one change go to the kernel together: a write per socket, not per channel.
    bool pending = false;
    for (const Target &target : targets) {
        // A subscriber too far behind, or one that left or joined the topic again since, gets nothing.
        if (m_closing)
            return;
        // Looked up afresh for each target, because an earlier send in this loop may have emptied
        // the map.
        const auto it = m_channels.constFind(target.topic);
        if (it == m_channels.cend() || it->serial != target.serial)
            continue;
        // A null result means this subscriber gets no frame for the change, and the loop goes on
        // with the next.
        const QByteArray *data = dataOf(target);
        if (!data)
            continue;
        sendRaw(it->joinRef, target.topic, u"postgres_changes"_s, "{\"ids\":" + target.ids + ",\"data\":" + *data + '}',
                false);
        pending = true;
        // Past the limit already, without waiting for the last frame.
        if (m_socket->bytesToWrite() > m_sendLimit) {
            // This call flushes what is buffered, so nothing is pending unless a later target adds
            // a frame. If the backlog stays too large, overflow sets m_closing and the next round
            // returns.
            pending = false;
            transmitted();
        }
    }
    if (pending)
        transmitted();
}

void RealtimeConnection::transmitted()
{
    // Flushing first leaves only what the kernel would not take, so a burst that it accepts at
    // once does not count as falling behind.
    m_socket->flush();
    if (m_socket->bytesToWrite() > m_sendLimit)
        overflow();
}

void RealtimeConnection::closeExpired()
{
    // Topics are gathered first because closeChannel erases from the map, which must not happen
    // while it is being walked.
    QStringList topics;
    for (const Channel &channel : std::as_const(m_channels))
        if (expired(channel))
            topics << channel.topic;
    for (const QString &topic : std::as_const(topics))
        closeChannel(topic, u"Token has expired"_s);
}

void RealtimeConnection::interrupt()
{
    // Clients are told to join again while the socket stays open. Emptying the map first keeps an
    // overflow during these sends from sending phx_error twice.
    const auto channels = std::exchange(m_channels, {});
    for (const Channel &channel : channels)
        send(channel.joinRef, channel.joinRef, channel.topic, u"phx_error"_s, {});
}

void RealtimeConnection::reply(const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic,
                               const QString &status, const QJsonObject &response)
{
    send(joinRef, ref, topic, u"phx_reply"_s, QJsonObject{{u"status"_s, status}, {u"response"_s, response}});
}

void RealtimeConnection::send(const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic,
                              const QString &event, const QJsonObject &payload)
{
    QByteArray frame;
    if (m_arrayFrames)
        frame = _json(QJsonArray{joinRef, ref, topic, event, payload});
    else
        frame = _json(QJsonObject{{u"topic"_s, topic}, {u"event"_s, event}, {u"payload"_s, payload},
                                  {u"ref"_s, ref}, {u"join_ref"_s, joinRef}});
    transmit(frame);
}

void RealtimeConnection::sendRaw(const QJsonValue &joinRef, const QString &topic, const QString &event,
                                 const QByteArray &payloadJson, bool flush)
{
    QByteArray frame;
    // Puts the frame together as text around a payload that is already JSON, which saves parsing
    // and writing it again. The ref is null since a pushed change answers no request. The payload
    // must be one complete JSON value, as nothing checks it here.
    if (m_arrayFrames)
        frame = '[' + _json(joinRef) + ",null," + _json(topic) + ',' + _json(event) + ',' + payloadJson + ']';
    else
        frame = "{\"topic\":" + _json(topic) + ",\"event\":" + _json(event) + ",\"payload\":" + payloadJson
            + ",\"ref\":null,\"join_ref\":" + _json(joinRef) + '}';
    transmit(frame, flush);
}
