#include "test_controls.h"

#include "server.h"

TestControls::TestControls(LocalBackendServer &server)
    : m_server(server)
{
}

ApiResponse TestControls::handle(const ApiRequest &request, const QString &subPath)
{
    Q_UNUSED(request);
    Q_UNUSED(subPath);
    return ApiResponse::message(404, QStringLiteral("unknown test control"));
}
