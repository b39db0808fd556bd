#pragma once

#include "api.h"
#include "fault_injector.h"

#include <QAbstractHttpServer>
#include <memory>

class ApiModule;
class RealtimeHub;
class TestControls;

// Serves every surface of the stand-in on one port.
class LocalBackendServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    LocalBackendServer(BackendContext &ctx, const QString &conninfo, QObject *parent = nullptr);
    ~LocalBackendServer() override;

    BackendContext &context() { return m_ctx; }
    FaultInjector &faults() { return m_faults; }
    RealtimeHub *realtime() { return m_realtime; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    ApiResponse dispatch(ApiRequest &request);
    Caller callerOf(const ApiRequest &request, const QByteArray &apiKey, ApiResponse *refusal) const;
    void write(const QHttpServerRequest &request, QTcpSocket *socket, const ApiResponse &response);

    BackendContext &m_ctx;
    FaultInjector m_faults;
    std::unique_ptr<ApiModule> m_auth;
    std::unique_ptr<ApiModule> m_rest;
    std::unique_ptr<ApiModule> m_rpc;
    std::unique_ptr<ApiModule> m_functions;
    std::unique_ptr<ApiModule> m_storage;
    std::unique_ptr<TestControls> m_testControls;
    RealtimeHub *m_realtime = nullptr;
};
