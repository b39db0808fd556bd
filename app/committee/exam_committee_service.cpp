/*
 * Gives the committee screens their writes, pushes and value readers. A write is stamped with the
 * current account, has its values turned into forms JSON can carry, and goes to the server as one
 * procedure call whose errors reach the caller. Pushes are the opposite: their errors are
 * swallowed. The readers turn loosely typed document values into trimmed text, lists, dates and
 * weekday numbers, and answer unusable input with an empty result or a sentinel and not with an
 * error.
 */
#include "committee/exam_committee_service.h"

#include "backend/json_codec.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/firestore/blob.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "utils/record_text.h"
#include "services/norvo_push_sender.h"
#include "utils/arabic_text_fold.h"

#include <QAssociativeIterable>
#include <QSequentialIterable>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

const QString kCommitteeWriteProcedure = u"norvo_exam_committee_write"_s;

// Ids take their writer's id with the characters a document path or a thread id cannot carry
// replaced, one "_" each.
QString committeeIdPart(const QString &text)
{
    // Works on UTF-16 units, so "a.b@c" becomes "a_b_c" and a character outside the basic plane
    // becomes two underscores. The change cannot be undone: "a.b" and "a_b" give the same part.
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                             || u == u'_' || u == u'-';
        if (!allowed)
            c = u'_';
    }
    return out;
}

bool isPlainJsonLeaf(const QVariant &value)
{
    if (NorvoDocumentValues::isNullValue(value))
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Bool:
    case QMetaType::QChar:
        return true;
    default:
        return NorvoDocumentValues::isNumber(value);
    }
}

} // namespace

QString ExamCommitteeService::currentUid()
{
    return NorvoDocumentStore::currentUserId();
}

QCoro::Task<> ExamCommitteeService::_rpcWrite(QString collection, QString documentId, QVariantMap data, bool merge)
{
    QVariantMap arguments{
        {u"p_collection"_s, collection},
        {u"p_document_id"_s, documentId},
        {u"p_data"_s, _rpcJsonSafe(QVariant(data)).toMap()},
        {u"p_merge"_s, merge},
    };
    co_await NorvoBackend::instance().rest().rpc(kCommitteeWriteProcedure, std::move(arguments));
}

QVariant ExamCommitteeService::_rpcJsonSafe(const QVariant &value)
{
    // Timestamps, dates and blobs are tested by exact type before the general branches, which know
    // nothing of their special forms.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toIsoUtc();
    if (value.typeId() == QMetaType::QDateTime)
        return NorvoJson::isoUtc(value.toDateTime());
    if (value.metaType() == QMetaType::fromType<Blob>()) {
        const Blob blob = value.value<Blob>();
        QVariantList bytes;
        for (qint64 b : blob.bytes())
            bytes.append(b);
        return bytes;
    }
    // Leaves have to be settled before the containers: Qt can also view a string or a byte array
    // as a sequence, and the list branch would take it apart.
    if (isPlainJsonLeaf(value))
        return value;
    if (NorvoDocumentValues::isMap(value) || value.canConvert<QAssociativeIterable>()) {
        QVariantMap out;
        const QAssociativeIterable map = value.value<QAssociativeIterable>();
        // Keys become text because a JSON object has no other kind, and values are converted
        // recursively, so a timestamp deep inside a nested map is reached too.
        for (auto it = map.begin(); it != map.end(); ++it)
            out.insert(NorvoDocumentValues::textForm(it.key()), _rpcJsonSafe(it.value()));
        return out;
    }
    if (value.canConvert<QSequentialIterable>()) {
        QVariantList out;
        const QSequentialIterable list = value.value<QSequentialIterable>();
        for (const QVariant &element : list)
            out.append(_rpcJsonSafe(element));
        return out;
    }
    return value;
}

QCoro::Task<> ExamCommitteeService::writeCommitteeDocument(QString collection, QString documentId, QVariantMap data,
                                                           bool merge)
{
    const QString uid = currentUid().trimmed();
    // Stops before anything is sent when nobody is signed in; the awaiting caller gets the
    // exception.
    if (uid.isEmpty())
        throw NorvoError(u"تعذر تحديد حساب اللجنة الحالي"_s, u"failed-precondition"_s);
    // Replaces any committeeUid the caller put in, so a document carries the account that writes
    // it.
    data.insert(u"committeeUid"_s, uid);
    co_await _rpcWrite(std::move(collection), std::move(documentId), std::move(data), merge);
}

QCoro::Task<> ExamCommitteeService::_push(QVariantMap data, QStringList recipientIds, QString message, QString title)
{
    QStringList recipients;
    QSet<QString> seen;
    // Trims the ids, drops blank ones and keeps the first of each in order: " a", "b", "a" and ""
    // leave "a" and "b".
    for (const QString &raw : std::as_const(recipientIds)) {
        const QString id = raw.trimmed();
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        recipients.append(id);
    }
    if (recipients.isEmpty())
        co_return;
    try {
        // The title goes before the message here, the reverse of this method's own parameters;
        // both are strings, so the compiler would not notice a swap.
        co_await NorvoPushSender::toUsers(std::move(recipients), std::move(title), std::move(message), std::move(data));
    } catch (...) {
        // A push never fails the operation that sends it.
    }
}

QString ExamCommitteeService::_newDocumentId(const QString &prefix)
{
    // Only the account part is cleaned. The prefix goes in as it is, so it must already consist of
    // characters an id may hold.
    return prefix + u'_' + QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + committeeIdPart(currentUid());
}

QStringList ExamCommitteeService::stringList(const QVariant &value)
{
    if (!NorvoDocumentValues::isList(value))
        return {};
    QStringList out;
    // Blanks and repeats are judged after trimming, so elements reading " A", "A" and "" give just
    // "A".
    for (const QVariant &element : value.toList()) {
        const QString text = NorvoDocumentValues::textForm(element).trimmed();
        if (!text.isEmpty() && !out.contains(text))
            out.append(text);
    }
    return out;
}

std::optional<QDateTime> ExamCommitteeService::dateOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate();
    // Returned without a validity check, so a set optional can still hold an invalid date.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const std::optional<Timestamp> parsed = Timestamp::parse(value.toString().trimmed());
    if (!parsed)
        return std::nullopt;
    return parsed->toDate();
}

QString ExamCommitteeService::_norm(const QVariant &value)
{
    using F = ArabicTextFold;
    static constexpr F::Rule rule{{}, F::Folds(F::Fold::AlefHamza) | F::Fold::AlefMaqsura | F::Fold::YaaHamza | F::Fold::WawHamza,
                                  F::Blanks::AsciiRuns, true, false, true};
    return F::apply(NorvoDocumentValues::textForm(value), rule);
}

int ExamCommitteeService::_weekdayForDayName(const QString &dayName)
{
    // The input is folded but these names are not, so each must be spelled as _norm leaves it,
    // with a plain alef, or it would never match. Friday stands in both of its spellings. The
    // numbers run from 1 for Monday to 7 for Sunday, as in QDate::dayOfWeek.
    static const QList<std::pair<QString, int>> days{
        {u"الاثنين"_s, 1}, {u"الثلاثاء"_s, 2}, {u"الاربعاء"_s, 3}, {u"الخميس"_s, 4},
        {u"الجمعه"_s, 5},  {u"الجمعة"_s, 5},   {u"السبت"_s, 6},    {u"الاحد"_s, 7},
    };
    const QString folded = _norm(dayName);
    for (const auto &[name, number] : days)
        if (folded == name)
            return number;
    // An unknown name gets a number above every real weekday.
    return 99;
}

QString ExamCommitteeService::_text(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

QString ExamCommitteeService::_subjectName(const QVariantMap &assignment)
{
    // The key is chosen by presence and not by content: a subject that is there but blank still
    // wins over subjectName, while a null one does not.
    const bool hasSubject = assignment.contains(u"subject"_s) && !NorvoDocumentValues::isNullValue(assignment.value(u"subject"_s));
    return _text(assignment, hasSubject ? u"subject"_s : u"subjectName"_s);
}
