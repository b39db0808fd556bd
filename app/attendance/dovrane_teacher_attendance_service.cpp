/*
 * Writes and watches the teachers' attendance, one document per school, teacher and day. The
 * writing methods derive the document id from those three values, so arrival, leaving, status and
 * clearing all meet on the same record, and they reach the server through _rpcWrite or _rpcDelete.
 * Writes are merges: a field left out keeps its stored value, so each method must send the fields
 * it wants emptied. watchSchool works the other way, turning the live documents of a school into
 * entries.
 */
#include "attendance/dovrane_teacher_attendance_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

namespace {

// Used twice: setStatus refuses a value outside this list, and the watch leaves out documents with
// one. The match is exact, so " present" is in neither case accepted.
const QStringList kStatuses{u"present"_s, u"absent"_s, u"leave"_s};

QString _idPart(const QString &text)
{
    // Replaced one for one, so the length stays the same: "north 12/b" becomes "north_12_b".
    // Letters outside the Latin alphabet, Arabic ones included, also become "_".
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
                          || u == '-';
        if (!kept)
            c = u'_';
    }
    return out;
}

std::optional<QDateTime> _timeOf(const QVariant &value)
{
    // Values that already hold a time are taken directly; the rest are parsed as text. Empty text
    // gives none, which is how a time cleared by checkIn or setStatus reads back.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = RecordText::of(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Timestamp> parsed = Timestamp::parse(text);
    if (!parsed)
        return std::nullopt;
    return parsed->toDate();
}

} // namespace

DovraneTeacherAttendanceEntry DovraneTeacherAttendanceEntry::fromMap(const QVariantMap &document)
{
    DovraneTeacherAttendanceEntry entry;
    entry.documentId = RecordText::of(document, u"_documentId"_s);
    entry.teacherId = RecordText::of(document, u"teacherId"_s);
    entry.dateKey = RecordText::of(document, u"dateKey"_s);
    entry.status = RecordText::of(document, u"status"_s);
    entry.checkInAt = _timeOf(document.value(u"checkInAt"_s));
    entry.checkOutAt = _timeOf(document.value(u"checkOutAt"_s));
    const QVariant lessons = document.value(u"absentLessons"_s);
    if (NorvoDocumentValues::isList(lessons)) {
        // Items that are not maps are skipped one by one, so a single odd item does not cost the
        // other lessons.
        for (const QVariant &lesson : lessons.toList()) {
            if (NorvoDocumentValues::isMap(lesson))
                entry.absentLessons.append(lesson.toMap());
        }
    }
    return entry;
}

DovraneTeacherAttendanceWatch::~DovraneTeacherAttendanceWatch() = default;

QString DovraneTeacherAttendanceService::dateKey(const QDate &date)
{
    // 7 March 2025 gives "2025-03-07". The padding makes text order equal date order, and the
    // plain placeholders keep the digits Latin in every locale.
    return u"%1-%2-%3"_s.arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString DovraneTeacherAttendanceService::_docId(const QDate &date, const QString &schoolId, const QString &teacherId)
{
    // School "s 1" and teacher "t-7" on 7 March 2025 give "s_1_t-7_2025-03-07". Changing this form
    // would cut the writers off from the records already stored.
    return _idPart(schoolId) + u'_' + _idPart(teacherId) + u'_' + dateKey(date);
}

QVariantMap DovraneTeacherAttendanceService::_presentFields(const QDate &date, const QString &schoolId,
                                                            const QString &teacherId, const QString &teacherName,
                                                            const QString &checkInAt, const QString &checkOutAt,
                                                            const QString &now)
{
    // The empty lesson list and the zero count are sent on purpose: under a merge they clear what
    // an earlier absence left on the day.
    return {{u"schoolId"_s, schoolId},
            {u"teacherId"_s, teacherId},
            {u"teacherName"_s, teacherName},
            {u"dateKey"_s, dateKey(date)},
            {u"status"_s, u"present"_s},
            {u"checkInAt"_s, checkInAt},
            {u"checkOutAt"_s, checkOutAt},
            {u"absentLessons"_s, QVariantList()},
            {u"absentLessonCount"_s, 0},
            {u"updatedAt"_s, now},
            {u"updatedBy"_s, NorvoDocumentStore::currentUserId()}};
}

QCoro::Task<> DovraneTeacherAttendanceService::checkIn(QDate date, QString schoolId, QString teacherId,
                                                       QString teacherName)
{
    const QString now = NorvoClock::isoNow();
    // The empty leaving time means that checking in again replaces the arrival and wipes a leaving
    // time stored before.
    co_await _rpcWrite(_docId(date, schoolId, teacherId),
                       _presentFields(date, schoolId, teacherId, teacherName, now, QString(), now));
}

QCoro::Task<> DovraneTeacherAttendanceService::checkOut(QDate date, QString schoolId, QString teacherId,
                                                        QString teacherName)
{
    const QString id = _docId(date, schoolId, teacherId);
    // Read first because the write below always sends checkInAt and would otherwise replace the
    // stored arrival. If the read throws, nothing is written.
    const std::optional<QVariantMap> stored = co_await NorvoDocumentStore::get(kCollection, id);
    const QString now = NorvoClock::isoNow();
    // Trimming only decides whether an arrival exists; the stored text itself is sent back. With
    // 08:00 stored, leaving at 13:00 keeps 08:00; with none, both times are 13:00. A non-empty
    // text also proves that the document was found, so the next line may dereference it.
    const QString storedCheckIn = stored ? RecordText::of(*stored, u"checkInAt"_s).trimmed() : QString();
    const QString checkInAt = storedCheckIn.isEmpty() ? now : RecordText::of(*stored, u"checkInAt"_s);
    co_await _rpcWrite(id, _presentFields(date, schoolId, teacherId, teacherName, checkInAt, now, now));
}

QCoro::Task<> DovraneTeacherAttendanceService::setStatus(QDate date, QString schoolId, QString status,
                                                         QString teacherId, QString teacherName,
                                                         QList<QVariantMap> absentLessons)
{
    // In a coroutine the exception reaches the caller when the task is awaited, not at the call
    // itself.
    if (!kStatuses.contains(status))
        throw NorvoError(u"Invalid attendance status"_s, u"invalid_argument"_s);
    const bool absent = status == u"absent"_s;
    QVariantList lessons;
    // Lessons passed with another status are dropped: a leave with two lessons stores an empty
    // list and a count of 0.
    if (absent) {
        for (const QVariantMap &lesson : absentLessons)
            lessons.append(lesson);
    }
    QVariantMap data{{u"schoolId"_s, schoolId},
                     {u"teacherId"_s, teacherId},
                     {u"teacherName"_s, teacherName},
                     {u"dateKey"_s, dateKey(date)},
                     {u"status"_s, status},
                     {u"absentLessons"_s, lessons},
                     {u"absentLessonCount"_s, int(lessons.size())}};
    // A present day keeps the stored times: they are left out of the merge.
    if (status != u"present"_s) {
        // The keys must be sent empty, because leaving them out would keep an earlier arrival on a
        // day now marked absent or leave.
        data.insert(u"checkInAt"_s, QString());
        data.insert(u"checkOutAt"_s, QString());
    }
    data.insert(u"updatedAt"_s, NorvoClock::isoNow());
    data.insert(u"updatedBy"_s, NorvoDocumentStore::currentUserId());
    co_await _rpcWrite(_docId(date, schoolId, teacherId), std::move(data));
}

QCoro::Task<> DovraneTeacherAttendanceService::clearStatus(QDate date, QString schoolId, QString teacherId)
{
    // Asks for the day's document to be deleted, its times and lessons with it, rather than for an
    // empty status.
    co_await _rpcDelete(_docId(date, schoolId, teacherId), schoolId);
}

QSharedPointer<DovraneTeacherAttendanceWatch> DovraneTeacherAttendanceService::watchSchool(QString schoolId)
{
    // deleteLater lets the last copy be released inside a handler of the watch's own signals,
    // since the object then lives until control is back in the event loop.
    QSharedPointer<DovraneTeacherAttendanceWatch> watch(new DovraneTeacherAttendanceWatch, &QObject::deleteLater);
    watch->m_stream = NorvoDocumentStore::streamCollection(kCollection, {{u"schoolId"_s, schoolId}});
    // The handler captures a plain pointer: a shared copy held by the connection would keep the
    // watch alive for good. As the connection's context, the watch also ends it when destroyed.
    DovraneTeacherAttendanceWatch *self = watch.data();
    QObject::connect(self->m_stream.data(), &NorvoCollectionStream::documents, self,
                     [self](const QList<QVariantMap> &documents) {
                         QList<DovraneTeacherAttendanceEntry> entries;
                         entries.reserve(documents.size());
                         for (const QVariantMap &document : documents) {
                             DovraneTeacherAttendanceEntry entry = DovraneTeacherAttendanceEntry::fromMap(document);
                             if (kStatuses.contains(entry.status))
                                 entries.append(std::move(entry));
                         }
                         Q_EMIT self->entries(entries);
                     });
    QObject::connect(self->m_stream.data(), &NorvoCollectionStream::error, self,
                     &DovraneTeacherAttendanceWatch::error);
    return watch;
}

QCoro::Task<> DovraneTeacherAttendanceService::_rpcWrite(QString documentId, QVariantMap data)
{
    // p_merge is what setStatus relies on to keep a present day's times; without it the fields
    // left out would not be preserved.
    QVariantMap arguments{{u"p_document_id"_s, documentId},
                          {u"p_data"_s, data},
                          {u"p_merge"_s, true},
                          {u"p_action"_s, u"upsert"_s}};
    co_await NorvoBackend::instance().rest().rpc(kProcedure, std::move(arguments));
}

QCoro::Task<> DovraneTeacherAttendanceService::_rpcDelete(QString documentId, QString schoolId)
{
    // p_data carries the school id as given, whereas the one inside the document id may have had
    // characters replaced.
    QVariantMap arguments{{u"p_document_id"_s, documentId},
                          {u"p_data"_s, QVariantMap{{u"schoolId"_s, schoolId}}},
                          {u"p_merge"_s, true},
                          {u"p_action"_s, u"delete"_s}};
    co_await NorvoBackend::instance().rest().rpc(kProcedure, std::move(arguments));
}
