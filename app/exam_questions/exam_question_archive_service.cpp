/*
 * Turns a picture file of an exam page into a JPEG small enough for the media service, uploads it,
 * and lists, writes and deletes the archive records through backend calls. An upload runs from
 * uploadImage through _prepareForUpload, which reads, decodes and compresses on the image threads,
 * to _uploadWithRetry, which sends the bytes and shrinks them further after a failure. Records
 * come back through recordsOfListing, which drops rows it cannot use and sorts the rest newest
 * first. Problems found here are thrown as NorvoError, with a message for the user and a short
 * code. The image threads and the three upload timings are shared by all uploads of the process.
 */
#include "exam_questions/exam_question_archive_service.h"

#include "backend/backend_error.h"
#include "backend/json_codec.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/media_service_client.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPromise>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Tried from left to right at each picture size, so the first encoding within the byte target is
// also the best quality that fits at that size. With six passes, one picture costs at most 48
// encodings.
constexpr std::array<int, 8> kArchiveQualityLadder{86, 80, 74, 68, 62, 56, 50, 44};
constexpr int kArchivePasses = 6;

// Variables rather than constants so that setUploadTimingForTests can replace them. The timeout is
// read at each attempt, the two pauses once when an upload begins.
int archiveUploadTimeoutMs = ExamQuestionArchiveService::kUploadTimeoutMs;
int archiveFirstPauseMs = ExamQuestionArchiveService::kFirstRetryPauseMs;
int archiveSecondPauseMs = ExamQuestionArchiveService::kSecondRetryPauseMs;

// Used both when no decoder recognises the content and when a recognised picture fails to decode.
const QString kArchiveUnsupportedImage = u"صيغة الصورة غير مدعومة. اختر JPG أو PNG أو WEBP"_s;

// Decoding and encoding pages: a thread or two of their own, so the UI never waits on a ladder.
QThreadPool &archiveImagePool()
{
    // Created on first use and never deleted: a pool's destructor waits for its running work,
    // which would hold up the end of the program.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// Carries the end of one piece of work between threads. Once the work has run, exactly one of the
// two members is set.
template <typename T>
struct ArchiveWorkOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

// Runs work on the image threads; its result, or its exception rethrown here.
template <typename T>
QCoro::Task<T> archiveOffThread(std::function<T()> work)
{
    using Outcome = std::shared_ptr<ArchiveWorkOutcome<T>>;
    // A QPromise cannot be copied, so it is shared; this keeps the lambda handed to the pool
    // copyable.
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    archiveImagePool().start([promise, work = std::move(work)] {
        auto outcome = std::make_shared<ArchiveWorkOutcome<T>>();
        // No exception may leave a pool thread, as that would end the program. It is kept with its
        // type and rethrown in the awaiting coroutine, so callers can catch NorvoError as if the
        // work had run in place.
        try {
            outcome->value = work();
        } catch (...) {
            outcome->error = std::current_exception();
        }
        promise->addResult(outcome);
        promise->finish();
    });
    // The caller's thread is free during this wait; the coroutine goes on once finish() has been
    // called.
    const Outcome outcome = co_await future;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

// The picture scaled so that its longer side is `side`, keeping its aspect ratio: a picture
// narrower than it is high gets that height, any other that width.
QImage archiveScaledToSide(const QImage &image, int side)
{
    // A 3000×4000 page at side 2000 becomes 1500×2000. The computed side is kept at 1 or more: a
    // 10000×2 strip at side 1800 would otherwise round from 0.36 to 0 and give an empty image.
    const int w = image.width();
    const int h = image.height();
    if (w < h)
        return image.scaled(std::max(1, qRound(double(w) * side / h)), side, Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation);
    return image.scaled(side, std::max(1, qRound(double(h) * side / w)), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

// Only ever shrinks. A picture already within the side keeps its pixels, so small pages are not
// blown up.
QImage archiveFitted(QImage image, int side)
{
    if (image.width() > side || image.height() > side)
        return archiveScaledToSide(image, side);
    return image;
}

// Transparent parts of a page are paper: JPEG keeps no alpha and would turn them black.
QImage archiveOpaque(QImage image)
{
    // Decided by the pixel format, not by looking for transparent pixels: a fully opaque picture
    // in a format with alpha is repainted too.
    if (!image.hasAlphaChannel())
        return image;
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, image);
    // Painting has to be over before the image is handed on; otherwise the painter would still be
    // active on it when the result is returned.
    painter.end();
    return paper;
}

// Encodes in memory and throws with the code "encode" if the writer refuses, so a returned array
// is a finished JPEG.
QByteArray archiveJpeg(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        throw NorvoError(u"تعذر ترميز الصورة: "_s + writer.errorString(), u"encode"_s);
    return out;
}

// Decodes by content, upright; a picture over the pixel cap is refused before its pixels are read.
QImage archiveDecoded(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Applies the orientation stored by the camera. Without it, a page photographed sideways would
    // be archived sideways, since only the pixels are carried on into the new JPEG.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw NorvoError(kArchiveUnsupportedImage, u"unsupported"_s);
    // A format that cannot tell its size beforehand gives an invalid size and goes on to decoding.
    // The product is taken in 64 bits because 50000×50000 is 2,500,000,000, more than an int
    // holds. A quarter turn swaps the sides but leaves the product as it is.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > ExamQuestionArchiveService::kMaxPixels)
        throw NorvoError(u"أبعاد الصورة كبيرة جداً (%1×%2). الحد الأعلى %3 ميغابكسل، اختر صورة أصغر"_s
                             .arg(size.width())
                             .arg(size.height())
                             .arg(ExamQuestionArchiveService::kMaxPixels / 1000000),
                         u"too-many-pixels"_s);
    // canRead() looks only at the start of the data, so a cut or damaged picture can still fail
    // here. The decoder's own reason goes to the log, not to the user.
    QImage image = reader.read();
    if (image.isNull()) {
        qDebug().noquote() << "ExamQuestionArchiveService:" << "decoding failed:" << reader.errorString();
        throw NorvoError(kArchiveUnsupportedImage, u"unsupported"_s);
    }
    return image;
}

QByteArray archiveReadFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw NorvoError(u"تعذر قراءة ملف الصورة: "_s + file.errorString(), u"unreadable"_s);
    // Checked before reading, so an oversized file is not loaded into memory. The shift by 20
    // turns bytes into the megabytes of the message: 1048576 gives 1.
    if (file.size() > ExamQuestionArchiveService::kMaxFileBytes)
        throw NorvoError(u"ملف الصورة أكبر من %1 ميغابايت"_s.arg(ExamQuestionArchiveService::kMaxFileBytes >> 20),
                         u"too-large"_s);
    return file.readAll();
}

// A JSON value written as text: texts as they are, numbers and literals as written, the rest compact.
QString archiveJsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double:
        return value.toVariant().toString();
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A null or absent field gives an empty text, which the callers take as no reason, no url or
    // no key.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// The first of the answer's error and message that says something.
QString archiveAnswerReason(const QJsonObject &answer)
{
    // A blank error does not hide the message: {"error": " ", "message": "too big"} gives "too
    // big".
    for (const QString &field : {u"error"_s, u"message"_s}) {
        const QString text = archiveJsonText(answer.value(field)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Where a record sorts by its creation: unreadable and absent times count as 1 January 1970, local.
qint64 archiveCreatedOrder(const QVariantMap &record)
{
    // Worked out once. In a zone three hours ahead of UTC it is -10800000, not 0.
    static const qint64 epochLocal = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    const QString text = record.value(u"createdAt"_s).toString().trimmed();
    if (text.isEmpty())
        return epochLocal;
    // A time with an offset or Z is read as such, one without as local time; milliseconds since
    // the epoch make the two comparable.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toMSecsSinceEpoch() : epochLocal;
}

// The headers of one upload; built outside the coroutine, as GCC 12 cannot keep the literals'
// arrays in a coroutine's frame.
MediaServiceClient::Headers archiveUploadHeaders(const _PreparedExamImage &prepared)
{
    // Built anew for each attempt, since recompressing changes the length, which must match the
    // body being sent. Passing an already prepared name through _jpegName again does not change
    // it: "page.jpg" stays "page.jpg".
    return {{QByteArrayLiteral("Content-Type"), prepared.contentType.toLatin1()},
            {QByteArrayLiteral("Content-Length"), QByteArray::number(prepared.bytes.size())},
            {QByteArrayLiteral("X-File-Name"), ExamQuestionArchiveService::_jpegName(prepared.fileName).toUtf8()},
            {QByteArrayLiteral("X-Upload-Source"), QByteArrayLiteral("exam-question-archive")}};
}

} // namespace

// The form of one entry in a record's "images" list; imagesOf drops an entry whose "url" is blank.
QVariantMap ExamQuestionArchiveImage::toMap() const
{
    return {{u"url"_s, url}, {u"key"_s, key}, {u"name"_s, name}, {u"sizeBytes"_s, sizeBytes}};
}

// An empty list of schools is still sent to the backend. A failed call throws to the caller, while
// an answer of an unexpected shape gives an empty list.
QCoro::Task<QList<QVariantMap>> ExamQuestionArchiveService::listForSchools(QStringList schoolIds)
{
    QVariantList ids;
    ids.reserve(schoolIds.size());
    for (const QString &id : schoolIds)
        ids.append(id);
    QVariantMap arguments{{u"p_school_ids"_s, ids}};
    const QVariant answer =
        co_await NorvoBackend::instance().rest().rpc(u"norvo_exam_question_archive_list"_s, std::move(arguments));
    co_return recordsOfListing(answer);
}

// Each row is expected to hold a document_id and its data, either as a map or as JSON text. Rows
// of any other form are left out without an error.
QList<QVariantMap> ExamQuestionArchiveService::recordsOfListing(const QVariant &answer)
{
    QList<QVariantMap> records;
    if (answer.typeId() != QMetaType::QVariantList)
        return records;
    const QVariantList rows = answer.toList();
    records.reserve(rows.size());
    for (const QVariant &row : rows) {
        if (row.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap fields = row.toMap();
        const QVariant data = fields.value(u"data"_s);
        QVariantMap record;
        if (data.typeId() == QMetaType::QVariantMap) {
            record = data.toMap();
        } else if (data.typeId() == QMetaType::QString) {
            const QString text = data.toString();
            if (text.trimmed().isEmpty())
                continue;
            QVariant decoded;
            try {
                decoded = NorvoJson::parse(text.toUtf8());
            } catch (const NorvoBackendError &e) {
                // One broken row must not hide the whole archive.
                qDebug().noquote() << "ExamQuestionArchiveService:" << "skipped record"
                                   << fields.value(u"document_id"_s).toString() << "whose data is not JSON:" << e.message();
                continue;
            }
            // Valid JSON may still be a list or a bare value, which cannot be a record.
            if (decoded.typeId() != QMetaType::QVariantMap)
                continue;
            record = decoded.toMap();
        } else {
            continue;
        }
        // Inserted last, so the row's own id replaces any "_documentId" found inside the data.
        record.insert(u"_documentId"_s, fields.value(u"document_id"_s).toString());
        records.append(std::move(record));
    }
    // Each record's keys read once, not at every comparison.
    struct SortKey
    {
        QString year;
        qint64 created;
        qsizetype index;
    };
    // Sorting moves these small keys instead of whole records; index leads back to the record.
    std::vector<SortKey> keys;
    keys.reserve(size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i)
        keys.push_back({records.at(i).value(u"academicYear"_s).toString(), archiveCreatedOrder(records.at(i)), i});
    // Years compare as text, which puts "2026-2027" before "2025-2026" and records without a year
    // at the end. Within a year the newest comes first, and records with equal keys keep the order
    // of the answer.
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey &a, const SortKey &b) {
        if (a.year != b.year)
            return a.year > b.year;
        return a.created > b.created;
    });
    QList<QVariantMap> sorted;
    sorted.reserve(records.size());
    // Each index occurs once, so every record is moved out exactly once.
    for (const SortKey &key : keys)
        sorted.append(std::move(records[key.index]));
    return sorted;
}

// Anything but a QVariantList under "images" gives no pages. Entries that are kept retain all
// their fields and their order.
QList<QVariantMap> ExamQuestionArchiveService::imagesOf(const QVariantMap &record)
{
    QList<QVariantMap> images;
    const QVariant stored = record.value(u"images"_s);
    if (stored.typeId() != QMetaType::QVariantList)
        return images;
    for (const QVariant &entry : stored.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap image = entry.toMap();
        if (image.value(u"url"_s).toString().trimmed().isEmpty())
            continue;
        images.append(std::move(image));
    }
    return images;
}

// The parameters are taken by value because they must outlive the waits of the coroutine; a
// reference could dangle by then. This also means that the change to "images" below stays in this
// copy.
QCoro::Task<> ExamQuestionArchiveService::create(QVariantMap data, QString documentId)
{
    if (documentId.trimmed().isEmpty())
        throw NorvoError(u"معرّف الأرشيف غير صالح"_s, u"invalid-id"_s);
    // Pages as imagesOf gives them go out as a JSON list, not as the text of an unknown type.
    const QVariant images = data.value(u"images"_s);
    // Matches this exact type only; a list already held as QVariantList is sent as it is.
    if (images.typeId() == qMetaTypeId<QList<QVariantMap>>()) {
        QVariantList list;
        for (const QVariantMap &image : images.value<QList<QVariantMap>>())
            list.append(image);
        data.insert(u"images"_s, list);
    }
    QVariantMap arguments{{u"p_document_id"_s, documentId}, {u"p_data"_s, data}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_exam_question_archive_write"_s, std::move(arguments));
}

// Rejects a blank id before any call is made. The media service is not contacted from here.
QCoro::Task<> ExamQuestionArchiveService::deleteDocument(QString documentId)
{
    const QString id = documentId.trimmed();
    if (id.isEmpty())
        throw NorvoError(u"معرّف الأرشيف غير صالح"_s, u"invalid-id"_s);
    QVariantMap arguments{{u"p_document_id"_s, id}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_exam_question_archive_delete"_s, std::move(arguments));
}

// Gives ids such as question_archive_1760000000000000_123456789. The 32-bit random part keeps
// apart two devices that get the same clock number.
QString ExamQuestionArchiveService::newDocumentId()
{
    return u"question_archive_"_s + QString::number(NorvoClock::uniqueMicroseconds()) + u'_'
        + QString::number(QRandomGenerator::system()->generate());
}

QString ExamQuestionArchiveService::_jpegName(const QString &fileName)
{
    // The name travels in a header: no control character (CR and LF least of all) may reach it.
    QString name;
    name.reserve(fileName.size());
    for (const QChar c : fileName)
        if (c.category() != QChar::Other_Control)
            name.append(c);
    // Only the last extension is replaced: "page.1.png" becomes "page.1.jpg". A dot in first place
    // does not count as one, so ".png" becomes ".png.jpg", and a name with nothing left becomes
    // "exam_question.jpg".
    const qsizetype dot = name.lastIndexOf(u'.');
    QString stem = dot > 0 ? name.left(dot) : name;
    if (stem.isEmpty())
        stem = u"exam_question"_s;
    return stem + u".jpg"_s;
}

// Walks down the quality ladder at one size, then shrinks the picture and starts the ladder again,
// until an encoding fits byteTarget. Quality is thus given up before resolution. It blocks until
// done, and the observer is called on the same thread after each encoding.
_PreparedExamImage ExamQuestionArchiveService::prepareBytes(const QByteArray &bytes, const QString &fileName,
                                                            int longestSide, qint64 byteTarget,
                                                            const EncodingObserver &observer)
{
    if (bytes.isEmpty())
        throw NorvoError(u"الصورة فارغة"_s, u"empty"_s);
    QImage image = archiveFitted(archiveOpaque(archiveDecoded(bytes)), longestSide);

    int side = longestSide;
    QByteArray last;
    for (int pass = 0; pass < kArchivePasses; ++pass) {
        for (const int quality : kArchiveQualityLadder) {
            last = archiveJpeg(image, quality);
            if (observer)
                observer(image.size(), quality, last.size());
            if (last.size() <= byteTarget)
                return {last, u"image/jpeg"_s, _jpegName(fileName)};
        }
        if (pass + 1 < kArchivePasses) {
            // From a side of 2000 the next ones are 1640, 1345, 1103 and then 1000, where the
            // lower bound holds. Each pass shrinks the previous picture, and one already smaller
            // than the new side stays as it is: a page 1200 wide first changes at 1103.
            side = std::clamp(int(std::lround(side * 0.82)), 1000, 3200);
            image = archiveFitted(std::move(image), side);
        }
    }
    // The target was missed at every step. What remains is the quality 44 encoding of the last
    // pass, still accepted if it is within the hard limit.
    if (last.size() <= kHardLimitBytes)
        return {last, u"image/jpeg"_s, _jpegName(fileName)};
    throw NorvoError(u"تعذر ضغط الصورة إلى حجم مناسب للرفع"_s, u"too-large"_s);
}

QCoro::Task<_PreparedExamImage> ExamQuestionArchiveService::_prepareForUpload(QString filePath, int longestSide,
                                                                              qint64 byteTarget)
{
    // The name without its folders, as it is sent to the media service.
    const QString fileName = QFileInfo(filePath).fileName();
    // Named, not a temporary of the awaited call: GCC 12 mishandles those in coroutines.
    std::function<_PreparedExamImage()> work = [filePath, fileName, longestSide, byteTarget] {
        // Reading the file is part of the work, so a slow disk does not hold up the caller's
        // thread either. Everything is captured by value because the lambda runs on another
        // thread.
        return prepareBytes(archiveReadFile(filePath), fileName, longestSide, byteTarget);
    };
    QCoro::Task<_PreparedExamImage> task = archiveOffThread(std::move(work));
    co_return co_await std::move(task);
}

// Starts from the bytes prepared before, not from the original file, so the file need not exist
// any more when a retry comes.
QCoro::Task<_PreparedExamImage> ExamQuestionArchiveService::_recompressPrepared(_PreparedExamImage prepared,
                                                                                int longestSide, int quality)
{
    std::function<_PreparedExamImage()> work = [prepared, longestSide, quality] {
        QImage image;
        try {
            // Only a failure to decode falls back to the same bytes; a failure to encode below is
            // thrown to the caller.
            image = archiveDecoded(prepared.bytes);
        } catch (const NorvoError &) {
            return prepared; // nothing better to send than what was sent
        }
        return _PreparedExamImage{archiveJpeg(archiveFitted(archiveOpaque(std::move(image)), longestSide), quality),
                                  u"image/jpeg"_s, _jpegName(prepared.fileName)};
    };
    QCoro::Task<_PreparedExamImage> task = archiveOffThread(std::move(work));
    co_return co_await std::move(task);
}

// One attempt. It succeeds only with a 2xx status, an "ok" that is true and a url that is not
// blank; the key may be empty.
QCoro::Task<_MediaUploadResult> ExamQuestionArchiveService::_uploadBytes(_PreparedExamImage prepared)
{
    const MediaServiceAnswer reply =
        co_await MediaServiceClient::put(u"/upload"_s, archiveUploadHeaders(prepared), prepared.bytes,
                                         archiveUploadTimeoutMs);

    QJsonObject answer;
    // A body that is not a JSON object leaves answer empty, and the checks below then treat its
    // fields as absent.
    if (!reply.body.trimmed().isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        if (document.isObject())
            answer = document.object();
    }
    if (reply.status < 200 || reply.status > 299) {
        QString reason = archiveAnswerReason(answer);
        // An error page in plain text or HTML has no fields to read, so its whole body serves as
        // the reason.
        if (reason.isEmpty())
            reason = QString::fromUtf8(reply.body).trimmed();
        throw NorvoError(u"خدمة الصور HTTP "_s + QString::number(reply.status)
                             + (reason.isEmpty() ? QString() : u": "_s + reason),
                         u"http-error"_s);
    }
    const QString url = archiveJsonText(answer.value(u"url"_s)).trimmed();
    const QString key = archiveJsonText(answer.value(u"key"_s)).trimmed();
    // Only the JSON literal true counts, not 1 or the text "true".
    if (answer.value(u"ok"_s) == QJsonValue(true) && !url.isEmpty())
        co_return _MediaUploadResult{url, key};
    const QString reason = archiveAnswerReason(answer);
    throw NorvoError(reason.isEmpty() ? u"استجابة خدمة الصور غير صالحة"_s : reason, u"refused"_s);
}

// Up to three attempts, each later one with a smaller and more compressed picture. Every
// NorvoError leads to a retry, whatever the HTTP status.
QCoro::Task<_MediaUploadResult> ExamQuestionArchiveService::_uploadWithRetry(_PreparedExamImage prepared)
{
    struct Retry
    {
        int side;
        int quality;
        int pauseMs;
    };
    // The first failure leads to side 1800 at quality 72, the second to 1400 at 62. The failure
    // text at the end speaks of 3 attempts, so it has to change along with the number of entries
    // here.
    const std::array<Retry, 2> retries{Retry{1800, 72, archiveFirstPauseMs}, Retry{1400, 62, archiveSecondPauseMs}};
    _PreparedExamImage current = std::move(prepared);
    QString lastFailure;
    for (int attempt = 1;; ++attempt) {
        try {
            co_return co_await _uploadBytes(current);
        } catch (const NorvoError &e) {
            lastFailure = e.message();
        } catch (const NorvoBackendError &e) {
            lastFailure = e.message(); // the session's token could not be had
        }
        // C++ allows no co_await inside a catch block, so the handlers only note the failure and
        // the recompressing and pausing happen here.
        qDebug().noquote() << "ExamQuestionArchiveService:" << "upload attempt" << attempt << "failed:" << lastFailure;
        if (attempt > int(retries.size()))
            break;
        // attempt counts from 1 and the array from 0. After the third failure attempt is 3, above
        // the size of 2, and the loop has already ended.
        const Retry &retry = retries.at(attempt - 1);
        // Outside the try block, so a failure to encode ends the upload at once instead of
        // counting as another attempt.
        current = co_await _recompressPrepared(std::move(current), retry.side, retry.quality);
        co_await QCoro::sleepFor(std::chrono::milliseconds(retry.pauseMs));
    }
    throw NorvoError(u"فشل رفع الصورة إلى خدمة الصور بعد 3 محاولات. "_s + lastFailure, u"upload-failed"_s);
}

// Stores the picture only and writes no archive record. The result's toMap() gives the entry to
// put into a record's "images" before create().
QCoro::Task<ExamQuestionArchiveImage> ExamQuestionArchiveService::uploadImage(QString filePath)
{
    const _PreparedExamImage prepared = co_await _prepareForUpload(filePath, kFirstLongestSide, kByteTarget);
    const _MediaUploadResult stored = co_await _uploadWithRetry(prepared);
    co_return ExamQuestionArchiveImage{stored.url, stored.key, prepared.fileName, prepared.bytes.size()};
}

// A negative value restores the default, while 0 is taken as given: (-1, 0, 0) keeps the normal
// timeout and retries without a pause. The setting holds for the whole process until it is changed
// again.
void ExamQuestionArchiveService::setUploadTimingForTests(int timeoutMs, int firstPauseMs, int secondPauseMs)
{
    archiveUploadTimeoutMs = timeoutMs >= 0 ? timeoutMs : kUploadTimeoutMs;
    archiveFirstPauseMs = firstPauseMs >= 0 ? firstPauseMs : kFirstRetryPauseMs;
    archiveSecondPauseMs = secondPauseMs >= 0 ? secondPauseMs : kSecondRetryPauseMs;
}
