#pragma once

#include "api_module.h"

// /rest/v1
class RestApi : public ApiModule
{
public:
    explicit RestApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;
};
