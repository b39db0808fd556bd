#pragma once

#include "api_module.h"

// /storage/v1
class StorageApi : public ApiModule
{
public:
    explicit StorageApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;
};
