#pragma once

#include "api_module.h"
#include "storage_objects.h"

// /media/v1: the media upload service the lesson photos and the question archive use. PUT
// "/upload" stores the body's image under a key of our making in the public bucket of lesson
// photos and answers {ok, key, url}; DELETE "/delete?key=" removes one of those keys again. The
// hosted service takes no key and no token, so neither does this one.
class MediaApi : public ApiModule
{
public:
    explicit MediaApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;

    static constexpr auto kBase = "/media/v1";
    static constexpr auto kBucket = "lesson-media";

    // Whether the head is an upload, whose body may be as large as the bucket takes.
    static bool isUpload(const QByteArray &method, const QString &path);
    static qint64 uploadLimit(const BackendOptions &options);
    // {"ok": false, "error": message}
    static ApiResponse refusal(int status, const QString &message);
    static ApiResponse tooLarge();
    // Whether a key has the form this service gives its images: "lessons/" + 32 hex + extension.
    static bool isOwnKey(const QString &key);

private:
    ApiResponse upload(const ApiRequest &request);
    ApiResponse remove(const ApiRequest &request);

    StorageObjects m_objects;
};
