#pragma once

#include "api_module.h"
#include "storage_objects.h"

#include <QJsonArray>
#include <QMutex>
#include <optional>

// /media/v1: the media upload service the lesson photos and the question archive use. PUT
// "/upload" stores the body's image under a key of our making in the public bucket of lesson
// photos, with the uploader's uid, and answers {ok, key, url}; DELETE "/delete?key=" removes one of
// those keys again. It takes no key, but both need the bearer token of a signed-in session: a
// teacher or an exam committee account uploads, and an image is removed by the account that
// uploaded it or by the system administrator (norvo_access.media_permits). A token that is no
// valid session's is refused on every route. The public links stay plain links.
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
    // The 401 answer to a request whose bearer token is not a valid session's; nothing when it
    // carries none or a valid one.
    std::optional<ApiResponse> tokenRefusal(const ApiRequest &request) const;

private:
    // The verified claims of the request's bearer token when it is a valid session's.
    std::optional<QJsonObject> sessionClaims(const ApiRequest &request) const;
    bool permits(const QJsonObject &claims, const QString &action, const QString &uploader);
    ApiResponse upload(const ApiRequest &request, const QJsonObject &claims);
    ApiResponse remove(const ApiRequest &request, const QJsonObject &claims);

    StorageObjects m_objects;
};

// Test control: what reached the media service, for tests to read back (GET /__test/media/requests).
// Safe from any thread; keeps the latest kKept requests.
class MediaRequestLog
{
public:
    static constexpr qsizetype kKept = 32;

    void record(const ApiRequest &request, int answeredStatus);
    void clear();
    // [{method, path, headers: {name: value}, bytes, body (base64), status}], oldest first.
    QJsonArray entries() const;

private:
    mutable QMutex m_mutex;
    QJsonArray m_entries;
};
