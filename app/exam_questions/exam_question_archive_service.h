#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>

// One uploaded page of an archived exam.
struct ExamQuestionArchiveImage
{
    QString url;
    QString key;
    QString name;
    qint64 sizeBytes = 0;

    // The record's image entry: url, key, name and sizeBytes.
    QVariantMap toMap() const;
};

// A JPEG ready to send to the media service.
struct _PreparedExamImage
{
    QByteArray bytes;
    QString contentType = QStringLiteral("image/jpeg");
    QString fileName;
};

// The media service's answer to an accepted upload.
struct _MediaUploadResult
{
    QString url; // never empty
    QString key; // may be empty
};

// The exam committee's archive of question pages. Its records are reached only through the
// backend's norvo_exam_question_archive_ procedures; the pages are JPEGs on the media upload
// service. Failures throw NorvoError with the Arabic message the committee sees; the backend's own
// refusals pass as NorvoBackendError.
class ExamQuestionArchiveService
{
public:
    static constexpr int kFirstLongestSide = 2400;
    static constexpr qint64 kByteTarget = 2252800;      // 2200 KiB
    static constexpr qint64 kHardLimitBytes = 5242880;  // 5 MiB, after the whole ladder
    // A picture of more pixels is refused before it is decoded: decoding it would take hundreds of
    // megabytes for a page that is sent at 2400 pixels anyway.
    static constexpr qint64 kMaxPixels = 32000000;
    static constexpr qint64 kMaxFileBytes = 200LL << 20;
    static constexpr int kUploadTimeoutMs = 45000;
    static constexpr int kFirstRetryPauseMs = 450;
    static constexpr int kSecondRetryPauseMs = 900;

    // The records of these schools, newest year first, then newest created first; each carries
    // `_documentId`. The list goes to the backend as it is, also when empty.
    static QCoro::Task<QList<QVariantMap>> listForSchools(QStringList schoolIds);
    // The records of one answer of the list procedure, sorted as listForSchools gives them.
    static QList<QVariantMap> recordsOfListing(const QVariant &answer);
    // The record's image entries whose url is usable, copied, in stored order.
    static QList<QVariantMap> imagesOf(const QVariantMap &record);
    // Writes the whole record under the id, creating or replacing it; `images` may be a QVariantList
    // or the list imagesOf gives.
    static QCoro::Task<> create(QVariantMap data, QString documentId);
    // A blank id fails with "معرّف الأرشيف غير صالح" and sends nothing.
    static QCoro::Task<> deleteDocument(QString documentId);
    // "question_archive_" + microseconds since the epoch + "_" + a secure random 32-bit number.
    static QString newDocumentId();

    // Prepares the picked picture, uploads it with up to three attempts and gives its entry;
    // sizeBytes is the first preparation's, whichever attempt was taken.
    static QCoro::Task<ExamQuestionArchiveImage> uploadImage(QString filePath);

    // The steps of an upload, each on its own. Decoding and encoding run off the UI thread.
    static QCoro::Task<_PreparedExamImage> _prepareForUpload(QString filePath, int longestSide, qint64 byteTarget);
    static QCoro::Task<_PreparedExamImage> _recompressPrepared(_PreparedExamImage prepared, int longestSide, int quality);
    static QCoro::Task<_MediaUploadResult> _uploadWithRetry(_PreparedExamImage prepared);
    static QCoro::Task<_MediaUploadResult> _uploadBytes(_PreparedExamImage prepared);
    // The name sent for a picked file's name: its stem (control characters dropped) + ".jpg".
    static QString _jpegName(const QString &fileName);

    // Sees every JPEG encoding the preparation makes, in order: the picture's size, the quality
    // and the encoding's byte count.
    using EncodingObserver = std::function<void(QSize size, int quality, qint64 bytes)>;
    // The preparation of a picture's bytes on the calling thread (tests and measurements).
    static _PreparedExamImage prepareBytes(const QByteArray &bytes, const QString &fileName, int longestSide,
                                           qint64 byteTarget, const EncodingObserver &observer = {});

    // Tests shorten the upload's time limit and the pauses before attempts 2 and 3; a negative
    // value puts the usual one back.
    static void setUploadTimingForTests(int timeoutMs, int firstPauseMs, int secondPauseMs);

private:
    ExamQuestionArchiveService() = delete;
};
