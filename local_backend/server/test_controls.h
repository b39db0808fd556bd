#pragma once

#include "api.h"

class LocalBackendServer;

// /__test: reset, seeding and fault injection; present only with --test-controls.
class TestControls
{
public:
    explicit TestControls(LocalBackendServer &server);
    ApiResponse handle(const ApiRequest &request, const QString &subPath);

private:
    LocalBackendServer &m_server;
};
