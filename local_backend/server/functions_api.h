#pragma once

#include "api_module.h"

// /functions/v1
class FunctionsApi : public ApiModule
{
public:
    explicit FunctionsApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;
};
