#pragma once

#include "api.h"

// One surface of the server (/auth/v1, /rest/v1, ...). subPath is the path below the surface's base,
// beginning with "/" (or empty).
class ApiModule
{
public:
    explicit ApiModule(BackendContext &ctx) : m_ctx(ctx) {}
    virtual ~ApiModule() = default;
    virtual ApiResponse handle(const ApiRequest &request, const QString &subPath) = 0;

protected:
    BackendContext &m_ctx;
};
