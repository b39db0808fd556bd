#pragma once

#include "realtime_channel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QCoroTask>

class QWebSocket;
class RealtimeJoin;

// The backend's realtime service: one WebSocket per client with heartbeats, reconnect with back-off
// after a drop (re-joining every open channel), and token updates.
class RealtimeClient : public QObject
{
    Q_OBJECT
public:
    // baseUrl is the backend address (http or https); the socket goes to /realtime/v1/websocket.
    RealtimeClient(QUrl baseUrl, QByteArray apiKey, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // The user's access token for joins, sent to every joined channel when it changes; empty: the key.
    void setAccessToken(QByteArray token);

    // A new channel named "realtime:<name>" on this client's socket; not yet joined.
    RealtimeChannel *channel(const QString &name);
    // Leaves and deletes the channel (waits for the server to answer the leave, a few seconds at most).
    // The socket is closed when no channel is left.
    QCoro::Task<> removeChannel(RealtimeChannel *channel);

    bool isConnected() const;
    QUrl socketUrl() const { return m_socketUrl; }

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    friend class RealtimeChannel;
    enum class SocketState { Closed, Connecting, Open };
    enum class ReplyKind { Heartbeat, Join, Leave };
    struct PendingReply
    {
        ReplyKind kind;
        QPointer<RealtimeJoin> join;
    };

    // Puts the channel on a join (shared with its twins) and starts joining.
    RealtimeJoin *attach(RealtimeChannel *channel);
    // Takes the channel off its join; the join when it has no channel left and must be left.
    RealtimeJoin *detach(RealtimeChannel *channel);
    void discard(RealtimeJoin *join, const QString &reason);
    void channelDestroyed(RealtimeChannel *channel);

    void ensureConnected();
    void openSocket();
    void dropSocket();
    void closeIfIdle();
    void handleDrop(const QString &reason);
    void scheduleReconnect();
    bool hasWantedJoins() const;

    void onConnected();
    void onText(const QString &text);
    void onHeartbeat();
    void handleJoinReply(RealtimeJoin *join, const QVariantMap &payload);
    void handleEvent(RealtimeJoin *join, const QString &event, const QVariantMap &payload);
    void refuse(RealtimeJoin *join, const QString &reason, bool tell = true);
    void joinLost(RealtimeJoin *join);

    void sendJoin(RealtimeJoin *join);
    void sendLeave(RealtimeJoin *join);
    void sendToken(RealtimeJoin *join);
    void push(const QString &joinRef, const QString &ref, const QString &topic, const QString &event,
              const QVariantMap &payload);
    QString nextRef();
    QByteArray currentToken() const;

    QUrl m_socketUrl;
    QByteArray m_apiKey;
    QByteArray m_token;
    QWebSocket *m_socket = nullptr;
    SocketState m_state = SocketState::Closed;
    quint64 m_lastRef = 0;
    QList<RealtimeJoin *> m_joins;
    QList<QPointer<RealtimeChannel>> m_channels;
    QHash<QString, PendingReply> m_pending;
    QString m_heartbeatRef;
    int m_reconnects = 0;             // failed connections in a row, for the back-off
    QTimer m_heartbeatTimer;
    QTimer m_connectTimer;
    QTimer m_reconnectTimer;
};
