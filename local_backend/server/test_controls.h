#pragma once

#include "api.h"

class LocalBackendServer;

// /__test: reset, seeding and fault injection; present only with --test-controls, and only for
// the service_role key.
class TestControls
{
public:
    explicit TestControls(LocalBackendServer &server);
    ApiResponse handle(const ApiRequest &request, const QString &subPath);

private:
    ApiResponse reset();
    ApiResponse createUser(const QJsonObject &body);
    ApiResponse seedDocuments(const ApiRequest &request);
    ApiResponse fail(const QJsonObject &body);
    ApiResponse addAccessRules(const QJsonObject &body);
    ApiResponse setOptions(const QJsonObject &body);
    ApiResponse pushes();

    LocalBackendServer &m_server;
    BackendOptions m_initialOptions; // what a reset goes back to
};
