#pragma once

#include "api_module.h"

// /rest/v1/rpc
class RpcApi : public ApiModule
{
public:
    explicit RpcApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;
};
