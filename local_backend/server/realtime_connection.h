#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

class QWebSocket;
struct RealtimeChange;

// One client socket of the realtime surface: Phoenix channel frames in the framing its vsn chose,
// the channels it joined, and the changes each of them asked for.
class RealtimeConnection : public QObject
{
    Q_OBJECT
public:
    enum class Access { Anon, User, Service };

    // Takes the socket over. arrayFrames: vsn 2.0.0 ([join_ref, ref, topic, event, payload]).
    RealtimeConnection(QWebSocket *socket, bool arrayFrames, Access keyAccess, QByteArray jwtSecret,
                       QObject *parent = nullptr);
    ~RealtimeConnection() override;

    // A change as one subscriber may see it: whether it may read it, and its rows' JSON cut down
    // to what it may read (empty: left out).
    struct View
    {
        bool readable = false;
        QByteArray record;
        QByteArray oldRecord;
    };
    // The view of the current change for the verified claims of a subscriber, as JSON text.
    using ViewOf = std::function<View(const QByteArray &claimsJson)>;

    void deliver(const RealtimeChange &change, const QByteArray &columnsJson, const ViewOf &viewOf);
    // Most bytes the socket may hold unsent; past it the client is too slow to follow and the
    // connection ends with an error frame on every channel.
    void setSendLimit(qint64 bytes) { m_sendLimit = bytes; }
    // The feed lost changes: every channel errors so that its client joins again.
    void interrupt();
    qint64 idleMs() const { return m_lastFrame.elapsed(); }
    void closeIdle();
    // Closes the channels whose token has expired.
    void closeExpired();
    // Ends the socket at once, as a broken network would.
    void abort();

Q_SIGNALS:
    void finished();

private:
    struct Binding
    {
        qint64 id = 0;
        QString event;          // "*", INSERT, UPDATE or DELETE
        QJsonObject echo;       // event, schema, table, filter as the client sent them, plus the id
        QString filterColumn;   // empty: no filter
        QString filterValue;
    };
    struct Channel
    {
        QString topic;
        QJsonValue joinRef;
        QList<Binding> bindings;
        Access access = Access::Anon;
        QByteArray claims;      // the verified claims the rows are filtered for
        qint64 expiresAt = 0;   // seconds since the epoch; 0: never
    };
    struct Grant
    {
        Access access = Access::Anon;
        QByteArray claims;
        qint64 expiresAt = 0;
        QString error;
    };

    void onText(const QString &text);
    void onBinary(const QByteArray &data);
    void handle(const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic, const QString &event,
                const QJsonObject &payload);
    void join(const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic, const QJsonObject &payload);
    void updateToken(Channel &channel, const QJsonValue &ref, const QJsonObject &payload);
    Grant grantOf(const QJsonValue &token) const;
    void closeChannel(QString topic, const QString &why);
    bool expired(const Channel &channel) const;

    void reply(const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic, const QString &status,
               const QJsonObject &response);
    void send(const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic, const QString &event,
              const QJsonObject &payload);
    void sendRaw(const QJsonValue &joinRef, const QString &topic, const QString &event, const QByteArray &payloadJson);
    void protocolError(const QString &why);
    void transmit(const QByteArray &frame);
    void overflow();

    QWebSocket *m_socket;
    bool m_arrayFrames;
    Access m_keyAccess;
    QByteArray m_secret;
    QElapsedTimer m_lastFrame;
    QMap<QString, Channel> m_channels;
    bool m_closing = false;
    qint64 m_sendLimit = 16 * 1024 * 1024;
};
