/*
 * Keeps a school's honour roll: a row per student in the document store and a photo under the same
 * kind of id in the photo service. Reading turns raw maps into students with tolerant number
 * parsing and passes them on by falling average each time the source stream delivers. Writing
 * touches two stores without a common transaction, so the order of the steps and the clean-up
 * after a failure keep rows and photos together.
 */
#include "manager/distinguished_students_service.h"

#include "manager/profile_photo_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

const QString DistinguishedStudentsService::collection = u"distinguished_students"_s;
const QString DistinguishedStudentsService::photoKind = u"distinguished_students"_s;

namespace {

// The stored value's text form ("0" when missing), read as a number.
QString honourRollNumberText(const QVariantMap &map, const QString &key)
{
    // Missing and null both become "0"; a value that is present but unreadable is dealt with by
    // the callers, which also fall back to 0.
    const QVariant value = map.value(key);
    return value.isNull() ? u"0"_s : RecordText::of(value);
}

} // namespace

DistinguishedStudent DistinguishedStudent::fromMap(const QVariantMap &map)
{
    DistinguishedStudent student;
    student.id = RecordText::documentId(map);
    student.studentName = RecordText::of(map, u"studentName"_s);
    bool ok = false;
    const double average = honourRollNumberText(map, u"average"_s).toDouble(&ok);
    student.average = ok && std::isfinite(average) ? average : 0;
    const int year = honourRollNumberText(map, u"graduationYear"_s).toInt(&ok);
    // Only whole-number text counts: "2024" gives 2024, while "2024.5" does not parse and gives 0.
    student.graduationYear = ok ? year : 0;
    const QVariant imageId = map.value(u"imageId"_s);
    // A row without an imageId is taken to have its photo under the row's own id, which is also
    // how add pairs them.
    student.imageId = imageId.isNull() ? student.id : RecordText::of(imageId);
    return student;
}

DistinguishedStudentsStream::DistinguishedStudentsStream(QString schoolId)
{
    m_source = NorvoDocumentStore::streamCollection(DistinguishedStudentsService::collection,
                                                    {{u"schoolId"_s, schoolId}});
    connect(m_source.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &documents) {
        Q_EMIT students(DistinguishedStudentsService::sortedByAverage(documents));
    });
    connect(m_source.data(), &NorvoCollectionStream::error, this, &DistinguishedStudentsStream::error);
}

DistinguishedStudentsStream::~DistinguishedStudentsStream() = default;

QSharedPointer<DistinguishedStudentsStream> DistinguishedStudentsService::watch(QString schoolId)
{
    // With deleteLater the stream is destroyed from the event loop, so the last reference may be
    // dropped inside a slot that the stream itself is calling.
    return QSharedPointer<DistinguishedStudentsStream>(new DistinguishedStudentsStream(std::move(schoolId)),
                                                       &QObject::deleteLater);
}

QList<DistinguishedStudent> DistinguishedStudentsService::sortedByAverage(const QList<QVariantMap> &documents)
{
    QList<DistinguishedStudent> students;
    students.reserve(documents.size());
    for (const QVariantMap &document : documents)
        students << DistinguishedStudent::fromMap(document);
    // Stable, so equal averages keep the order in which they were delivered: 90, 95, 90 becomes
    // 95, then the first 90, then the second.
    std::stable_sort(students.begin(), students.end(),
                     [](const DistinguishedStudent &a, const DistinguishedStudent &b) { return a.average > b.average; });
    return students;
}

QCoro::Task<> DistinguishedStudentsService::add(QString schoolId, QString studentName, double average,
                                                int graduationYear, QString imageFile)
{
    const QString school = schoolId.trimmed();
    const QString name = studentName.trimmed();
    if (school.isEmpty())
        throw NorvoError(u"معرف المدرسة غير موجود."_s);
    if (name.isEmpty())
        throw NorvoError(u"اكتب اسم الطالب."_s);
    // Written as a negated range so that NaN is refused too; testing for below 0 or above 100
    // would let it through. Both ends, 0 and 100, are allowed.
    if (!(average >= 0 && average <= 100))
        throw NorvoError(u"المعدل يجب أن يكون بين 0 و 100."_s);
    if (graduationYear < 2000 || graduationYear > 2100)
        throw NorvoError(u"سنة التخرج غير صحيحة."_s);

    const QString writer = NorvoDocumentStore::currentUserId();
    // One id serves the row and the photo. The writer's id after the time keeps two users who add
    // at the same moment apart.
    const QString id = QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + writer;

    QByteArray bytes;
    QFile file(imageFile);
    if (!imageFile.isEmpty() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // No file name, a file that cannot be opened and an empty file all end here, before anything
    // has been stored.
    if (bytes.isEmpty())
        throw NorvoError(u"الصورة غير صالحة."_s);

    // The photo goes first, so a failed upload throws before a row exists that would name a
    // missing photo.
    co_await ProfilePhotoService::upload(photoKind, id, bytes,
                                         ProfilePhotoService::contentTypeForFileName(QFileInfo(imageFile).fileName()));

    QVariantMap row;
    row.insert(u"schoolId"_s, school);
    row.insert(u"studentName"_s, name);
    row.insert(u"average"_s, average);
    row.insert(u"graduationYear"_s, graduationYear);
    row.insert(u"imageId"_s, id);
    row.insert(u"createdAt"_s, NorvoClock::isoNow());
    row.insert(u"createdBy"_s, writer);
    // C++ does not allow co_await inside a catch handler, so the failure is kept here and the
    // clean-up runs after the handler has ended.
    std::exception_ptr writeFailure;
    try {
        co_await NorvoDocumentStore::set(collection, id, row, false);
    } catch (...) {
        writeFailure = std::current_exception();
    }
    if (!writeFailure)
        co_return;
    // No row names the photo: take it away again, whatever that answers.
    try {
        co_await _deleteImage(id);
    } catch (const std::exception &e) {
        // A failed clean-up is only logged, because the caller must receive the original write
        // error, which is rethrown below.
        qDebug().noquote() << "DistinguishedStudentsService:" << NorvoWidgetKit::errorText(e);
    }
    std::rethrow_exception(writeFailure);
}

// The row goes first: if that fails, the error reaches the caller and the photo is still there for
// it. Once the row is gone the removal counts as done, and a photo that cannot be deleted is only
// logged.
QCoro::Task<> DistinguishedStudentsService::remove(DistinguishedStudent student)
{
    co_await NorvoDocumentStore::remove(collection, student.id);
    try {
        co_await _deleteImage(student.imageId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "DistinguishedStudentsService:" << NorvoWidgetKit::errorText(e);
    }
}

QCoro::Task<std::optional<QByteArray>> DistinguishedStudentsService::loadImage(QString imageId)
{
    // A blank id is answered as having no photo, without asking the photo service.
    if (imageId.trimmed().isEmpty())
        co_return std::nullopt;
    co_return co_await ProfilePhotoService::get(photoKind, imageId);
}

QCoro::Task<> DistinguishedStudentsService::_deleteImage(QString imageId)
{
    co_await ProfilePhotoService::remove(photoKind, imageId);
}
