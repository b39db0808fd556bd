#include "rest_api.h"

RestApi::RestApi(BackendContext &ctx)
    : ApiModule(ctx)
{
}

ApiResponse RestApi::handle(const ApiRequest &request, const QString &subPath)
{
    Q_UNUSED(request);
    Q_UNUSED(subPath);
    return ApiResponse::message(404, QStringLiteral("no Route matched with those values"));
}
