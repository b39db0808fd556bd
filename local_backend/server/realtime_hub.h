#pragma once

#include "api.h"

#include <QObject>
#include <memory>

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

private:
    BackendContext &m_ctx;
    QString m_conninfo;
};
