#include "storage_api.h"

StorageApi::StorageApi(BackendContext &ctx)
    : ApiModule(ctx)
{
}

ApiResponse StorageApi::handle(const ApiRequest &request, const QString &subPath)
{
    Q_UNUSED(request);
    Q_UNUSED(subPath);
    return ApiResponse::message(404, QStringLiteral("no Route matched with those values"));
}
