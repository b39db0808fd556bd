#pragma once

#include "api_module.h"

// /auth/v1
class AuthApi : public ApiModule
{
public:
    explicit AuthApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;
};
