#pragma once

#include "api_module.h"
#include "storage_objects.h"

#include <QMap>

// /storage/v1: objects of the buckets as files under --storage-dir, public links to them.
class StorageApi : public ApiModule
{
public:
    explicit StorageApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;

    // The bucket of the profile-photo function: reached through that function only.
    static constexpr auto kPhotoBucket = "profile-photos";
    // The bucket of the installers: everyone may read, only the system administrator writes.
    static constexpr auto kUpdatesBucket = "norvo-updates";

    // Most bytes one upload to the bucket may carry: the installers' bucket takes installers,
    // the others the hosted service's default file size limit.
    static qint64 uploadLimit(const BackendOptions &options, const QString &bucket);
    // The answer to an upload over its bucket's limit.
    static ApiResponse tooLarge();

private:
    ApiResponse upload(const ApiRequest &request, const QString &bucket, const QString &name);
    ApiResponse download(const ApiRequest &request, const QString &bucket, const QString &name);
    ApiResponse removeOne(const ApiRequest &request, const QString &bucket, const QString &name);
    ApiResponse removeMany(const ApiRequest &request, const QString &bucket);
    // A refusal when the caller may not change objects of the bucket.
    bool mayRead(const ApiRequest &request, const QString &bucket);
    std::optional<ApiResponse> writeRefusal(const ApiRequest &request, const QString &bucket);
    // The bucket's row of the access rules ("public", "writers"); empty when it has none.
    QMap<QString, QString> bucketAccess(const QString &bucket);

    StorageObjects m_objects;
};
