#pragma once

#include "api_module.h"
#include "storage_objects.h"

// /functions/v1: local versions of the backend's edge functions. Each needs a signed-in user.
class FunctionsApi : public ApiModule
{
public:
    explicit FunctionsApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;

private:
    // Records the push that the hosted function would hand to the push service.
    ApiResponse sendNotification(const ApiRequest &request, const QJsonObject &body);
    // Photos of people keyed by (kind, id), kept in a bucket of the storage.
    ApiResponse profilePhoto(const ApiRequest &request, const QJsonObject &body);
    // Whether the caller may get, upload or delete the photo (norvo_access.photo_permits).
    bool mayReachPhoto(const ApiRequest &request, const QString &action, const QString &kind, const QString &id);
    // Removes an auth user and its users document, for the system administrator.
    ApiResponse deleteUserAccount(const ApiRequest &request, const QJsonObject &body);

    StorageObjects m_objects;
};
