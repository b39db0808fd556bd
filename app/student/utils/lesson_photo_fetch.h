#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>

// Lesson photos fetched from their public address: a plain GET, for the viewer and for saving.
class LessonPhotoFetch
{
public:
    // The largest photo taken; a longer body is cut off and refused.
    static constexpr qint64 maxBytes = 20LL * 1024 * 1024;

    // (bytes received, bytes expected or -1 when the answer does not say)
    using Progress = std::function<void(qint64, qint64)>;

    // The body of a GET of the address. Throws NorvoError with an Arabic message for an address that
    // is not http(s), no answer, a status outside 200..299 ("تعذر تنزيل الصورة (404)"), a body over
    // maxBytes, or bytes that are not a JPEG, PNG, WebP, GIF or BMP image.
    static QCoro::Task<QByteArray> get(QString address, Progress progress = {});

    // Whether the bytes open as one of the image types above.
    static bool isImage(const QByteArray &bytes);

private:
    LessonPhotoFetch() = delete;
};
