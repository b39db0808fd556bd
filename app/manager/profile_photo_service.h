#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

// People's photos, kept by the backend's `profile-photo` function by kind and id. The one client of
// that function: the honour roll and the transport photo store both go through it.
class ProfilePhotoService
{
public:
    // The profile image, or nothing when the function has none (`found` not exactly true, or an empty
    // `base64`). A failed call (status outside 2xx) raises.
    static QCoro::Task<std::optional<QByteArray>> get(QString kind, QString id);
    // Stores the bytes as both the original and the profile image. An answer holding `error` raises
    // NorvoError with that text.
    static QCoro::Task<> upload(QString kind, QString id, QByteArray bytes, QString contentType);
    static QCoro::Task<> remove(QString kind, QString id);

    // The media type a file name stands for: ".png", ".webp", else JPEG.
    static QString contentTypeForFileName(const QString &fileName);

private:
    ProfilePhotoService() = delete;
};
