#include "realtime_hub.h"

#include <QWebSocket>

RealtimeHub::RealtimeHub(BackendContext &ctx, const QString &conninfo, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_conninfo(conninfo)
{
}

RealtimeHub::~RealtimeHub() = default;

ApiResponse RealtimeHub::checkUpgrade(const ApiRequest &request)
{
    Q_UNUSED(request);
    return ApiResponse::message(404, QStringLiteral("no Route matched with those values"));
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> socket)
{
    socket->close();
}

void RealtimeHub::dropAll()
{
}
