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

#include "realtime_views.h"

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

    using View = RealtimeView;

    // A channel of this socket that a change is for, found as the change comes; the change is
    // written to it once its view is known, if the channel is still the one joined then.
    struct Target
    {
        QString topic;
        qint64 serial = 0;
        QByteArray ids;       // the ids of the bindings the change matches, as JSON
        bool whole = false;   // the service role: the rows as they are
        QByteArray claims;    // else the verified claims they are seen with
    };
    // Closes the channels whose token has expired, then adds the targets of the change.
    void targetsOf(const RealtimeChange &change, QList<Target> &targets);
    // Writes a change to its targets on this socket; dataOf gives the change's data object as a
    // target may see it (changeData), or null to leave the target out.
    void deliver(const QList<Target> &targets, const std::function<const QByteArray *(const Target &)> &dataOf);
    static QByteArray changeData(const RealtimeChange &change, const View &view);

    // The hub's caps of one account's sockets and channels, asked before a user's channel is
    // joined (or changes account): may this socket hold one more channel of the account on topic?
    enum class Admission { Ok, TooManyChannels, TooManyConnections };
    using Admit = std::function<Admission(const RealtimeConnection *connection, const QString &account,
                                          const QString &topic)>;
    void setAdmission(Admit admit) { m_admit = std::move(admit); }
    // The channels this socket holds for an account, leaving out the one of exceptTopic.
    int channelsOf(const QString &account, const QString &exceptTopic = {}) const;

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
        QString account;        // the user id of a user's token; else empty
        qint64 expiresAt = 0;   // seconds since the epoch; 0: never
        qint64 serial = 0;      // tells a channel from a later one of the same topic
    };
    struct Grant
    {
        Access access = Access::Anon;
        QByteArray claims;
        QString account;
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
    QString admissionRefusal(const QString &account, const QString &topic, bool *overSocketCap) const;
    void closeOverCap(const QString &why);
    bool expired(const Channel &channel) const;

    void reply(const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic, const QString &status,
               const QJsonObject &response);
    void send(const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic, const QString &event,
              const QJsonObject &payload);
    void sendRaw(const QJsonValue &joinRef, const QString &topic, const QString &event, const QByteArray &payloadJson,
                 bool flush = true);
    void protocolError(const QString &why);
    // flush false: the frame may wait in the socket's buffer for the next one (see deliver).
    void transmit(const QByteArray &frame, bool flush = true);
    // Hands what the socket holds to the kernel; closes a subscriber left too far behind.
    void transmitted();
    void overflow();

    QWebSocket *m_socket;
    bool m_arrayFrames;
    Access m_keyAccess;
    QByteArray m_secret;
    QElapsedTimer m_lastFrame;
    QMap<QString, Channel> m_channels;
    bool m_closing = false;
    qint64 m_sendLimit = 16 * 1024 * 1024;
    Admit m_admit;
};
