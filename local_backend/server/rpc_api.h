#pragma once

#include "api_module.h"

// /rest/v1/rpc/<name>: calls the SQL function of that name in the public schema with the body's
// members as named arguments, as the caller, and answers its JSON value.
class RpcApi : public ApiModule
{
public:
    explicit RpcApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;
};
