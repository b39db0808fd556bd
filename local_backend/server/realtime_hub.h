#pragma once

#include "api.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <deque>
#include <memory>

#include "realtime_connection.h"
#include "realtime_feed.h"
#include "realtime_views.h"

class QThread;
class QTimer;
class QWebSocket;

// /realtime/v1/websocket: Phoenix channels carrying postgres_changes of the document table.
class RealtimeHub : public QObject
{
    Q_OBJECT
public:
    RealtimeHub(BackendContext &ctx, const QString &conninfo, QObject *parent = nullptr);
    ~RealtimeHub() override;

    // Status 0 when the upgrade may go ahead; otherwise the answer that refuses it.
    ApiResponse checkUpgrade(const ApiRequest &request);
    void accept(std::unique_ptr<QWebSocket> socket);
    // Test control: drops every open socket, as a network failure would.
    void dropAll();
    // Test control: a reset begins; then the changes up to this id were wiped by it.
    void beginReset();
    void discardChangesThrough(qint64 changeId);
    // Most unsent bytes one subscriber's socket may hold.
    void setSendLimit(qint64 bytes);
    // Most sockets (that hold a channel of it) and channels one account may hold.
    void setAccountCaps(qint64 sockets, qint64 channels);

private:
    // A change on its way to its subscribers, or a loss of the feed, in the order the feed gave
    // them; written out from the head once its views are known.
    struct Pending
    {
        qint64 seq = 0;
        bool interrupt = false;
        bool ready = false;
        RealtimeChange change;
        struct Targets
        {
            QPointer<RealtimeConnection> connection;
            QList<RealtimeConnection::Target> targets;
        };
        QList<Targets> connections;
        QList<QByteArray> claims;   // distinct, in the order the views come back
        QList<RealtimeView> views;
        // While written out: the next socket, and the data objects made so far (once per view).
        qsizetype next = 0;
        QByteArray whole;
        QList<QByteArray> seen;
    };

    void fanOut(const RealtimeChange &change);
    void interrupted();
    void forgetCallers();
    void viewed(qint64 seq, const QList<RealtimeView> &views);
    void flush();
    // Writes the change to its sockets until the deadline (QElapsedTimer's msecs); true when done.
    bool write(Pending &pending, qint64 deadlineMs);
    RealtimeConnection::Admission admit(const RealtimeConnection *connection, const QString &account,
                                        const QString &topic);
    void sweep();

    BackendContext &m_ctx;
    QString m_conninfo;
    RealtimeFeed *m_feed = nullptr;
    QThread *m_feedThread = nullptr;
    QList<RealtimeConnection *> m_connections;
    RealtimeViews *m_views = nullptr;
    QThread *m_viewsThread = nullptr;
    std::deque<Pending> m_pending;
    bool m_flushQueued = false;
    qint64 m_nextSeq = 0;
    // The sockets that have held a channel of each account (some may hold none now).
    QHash<QString, QSet<RealtimeConnection *>> m_accountSockets;
    qint64 m_accountSocketCap = 20;
    qint64 m_accountChannelsCap = 500;
    QTimer *m_sweep = nullptr;
    qint64 m_idleLimitMs = 60 * 1000;
    qint64 m_sendLimit = 0;
};
