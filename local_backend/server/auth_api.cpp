#include "auth_api.h"

AuthApi::AuthApi(BackendContext &ctx)
    : ApiModule(ctx)
{
}

ApiResponse AuthApi::handle(const ApiRequest &request, const QString &subPath)
{
    Q_UNUSED(request);
    Q_UNUSED(subPath);
    return ApiResponse::message(404, QStringLiteral("no Route matched with those values"));
}
