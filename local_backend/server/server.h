#pragma once

#include "api.h"
#include "fault_injector.h"
#include "http_connection.h"
#include "media_api.h"

#include <QHostAddress>
#include <QObject>
#include <QReadWriteLock>
#include <QThreadPool>
#include <memory>

class ApiModule;
class QTcpServer;
class QWebSocketServer;
class RealtimeHub;
class TestControls;

// Serves every surface of the stand-in on one port. Requests are read by our own HTTP/1.1
// connections, so that sizes are checked before any body is kept; WebSocket upgrades go to a
// QWebSocketServer with their handshake unread.
class LocalBackendServer : public QObject, public HttpHandler
{
    Q_OBJECT
public:
    LocalBackendServer(BackendContext &ctx, const QString &conninfo, QObject *parent = nullptr);
    ~LocalBackendServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 serverPort() const;
    QString errorString() const;

    BackendContext &context() { return m_ctx; }
    FaultInjector &faults() { return m_faults; }
    MediaRequestLog &mediaRequests() { return m_mediaRequests; }
    RealtimeHub *realtime() { return m_realtime; }

    HeadDecision decide(const HttpHead &head) override;
    void upgrade(QTcpSocket *socket) override;
    void handle(HttpConnection *connection, HttpHead head, QByteArray body) override;

private:
    ApiResponse dispatch(ApiRequest &request);
    ApiResponse answer(ApiRequest &request);
    ApiResponse media(const ApiRequest &request, const QString &subPath);
    Caller callerOf(const ApiRequest &request, const QByteArray &apiKey, ApiResponse *refusal) const;

    BackendContext &m_ctx;
    FaultInjector m_faults;
    MediaRequestLog m_mediaRequests;
    std::unique_ptr<ApiModule> m_auth;
    std::unique_ptr<ApiModule> m_rest;
    std::unique_ptr<ApiModule> m_rpc;
    std::unique_ptr<ApiModule> m_functions;
    std::unique_ptr<ApiModule> m_storage;
    std::unique_ptr<MediaApi> m_media;
    std::unique_ptr<TestControls> m_testControls;
    RealtimeHub *m_realtime = nullptr;
    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_websockets = nullptr;
    // Requests run on worker threads, one database connection each, so that a slow statement
    // holds up only its own caller. Test controls run alone (they reset what others use).
    QThreadPool m_workers;
    QReadWriteLock m_exclusive;
};
