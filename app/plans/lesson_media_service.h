#pragma once

#include <QCoroTask>
#include <QString>

// What the media upload service answered a stored image with.
struct LessonMediaUploadResult
{
    QString key; // names the stored image for a later delete; empty when the answer has none
    QString url; // the public address that shows the image
};

// The client of the media upload web service for lesson photos: PUT "/upload" with the image's
// bytes, DELETE "/delete?key=". Its address is the build's setting, NORVO_MEDIA_SERVICE_URL when
// that is set. Failures throw NorvoError with the Arabic message the teacher sees.
class LessonMediaService
{
public:
    // Most time an upload waits for its answer.
    static constexpr int kUploadTimeoutMs = 45000;

    static QCoro::Task<LessonMediaUploadResult> upload(QString filePath);
    // Named remove: delete is a keyword. A blank key sends nothing; 404 and 405 count as done.
    static QCoro::Task<> remove(QString key);

    // The content type the file's name gives: ".png" and ".webp" in any case, else JPEG.
    static QString contentTypeFor(const QString &filePath);
    // The service's base address in force.
    static QString serviceUrl();
    // Tests shorten the upload's time limit; 0 puts kUploadTimeoutMs back.
    static void setUploadTimeoutForTests(int milliseconds);

private:
    LessonMediaService() = delete;
};
