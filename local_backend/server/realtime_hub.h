#pragma once

#include "api.h"

#include <QList>
#include <QObject>
#include <memory>

class QThread;
class QTimer;
class QWebSocket;
class RealtimeConnection;
class RealtimeFeed;
struct RealtimeChange;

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

private:
    void fanOut(const RealtimeChange &change);
    void sweep();

    BackendContext &m_ctx;
    QString m_conninfo;
    RealtimeFeed *m_feed = nullptr;
    QThread *m_feedThread = nullptr;
    QList<RealtimeConnection *> m_connections;
    QTimer *m_sweep = nullptr;
    qint64 m_idleLimitMs = 60 * 1000;
    qint64 m_sendLimit = 0;
};
