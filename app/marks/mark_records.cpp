/*
 * Finds marks records in falling steps: the expected ids first, then a query on studentId filtered
 * by the caller's predicate, then a lone record. findRecord walks these steps for one student with
 * one read per id, while findRecords batches them into at most two store calls and keeps its
 * results lined up with the searches. Both are coroutines that keep nothing between calls.
 */
#include "marks/mark_records.h"

#include "services/norvo_document_store.h"
#include "utils/record_text.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

// The parameters are taken by value because the coroutine suspends at each co_await, when
// references to a caller's temporaries could already dangle.
QCoro::Task<std::optional<QVariantMap>> MarkRecords::findRecord(QStringList ids, QString studentId,
                                                              std::function<bool(const QVariantMap &)> matches)
{
    QStringList read;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString id = ids.at(i);
        if (read.contains(id))
            continue;
        read << id;
        // A record found by id is returned without asking matches; the predicate only judges
        // records found by studentId.
        std::optional<QVariantMap> record = co_await NorvoDocumentStore::get(u"marks"_s, id);
        if (record)
            co_return record;
    }
    QVariantMap byStudent;
    byStudent.insert(u"studentId"_s, studentId);
    const QList<QVariantMap> records = co_await NorvoDocumentStore::where(u"marks"_s, byStudent);
    for (const QVariantMap &record : records) {
        if (matches(record))
            co_return record;
    }
    // Reached when nothing matched, so a single record is accepted even though matches refused it;
    // two or more refused records give none.
    if (records.size() == 1)
        co_return records.first();
    co_return std::nullopt;
}

QCoro::Task<QList<std::optional<QVariantMap>>> MarkRecords::findRecords(QList<RecordSearch> searches)
{
    QStringList ids;
    for (const RecordSearch &search : std::as_const(searches))
        ids << search.ids;
    // Keyed by document id so that the order of each search's ids decides, not the order of the
    // read: with ids A and B both found, A wins.
    QHash<QString, QVariantMap> byId;
    const QList<QVariantMap> found = co_await NorvoDocumentStore::getMany(u"marks"_s, ids);
    for (const QVariantMap &record : found)
        byId.insert(RecordText::documentId(record), record);

    QList<std::optional<QVariantMap>> out;
    out.reserve(searches.size());
    QStringList missing;
    for (const RecordSearch &search : std::as_const(searches)) {
        std::optional<QVariantMap> record;
        for (const QString &id : search.ids)
            if (byId.contains(id)) {
                record = byId.value(id);
                break;
            }
        if (!record)
            missing << search.studentId;
        // Appended even when empty, because the second pass relies on out.at(i) answering
        // searches.at(i).
        out << record;
    }
    if (missing.isEmpty())
        co_return out;

    // The students' records as a read by their studentId would find them: a text studentId equal to
    // theirs (containment is type-sensitive), in path order.
    QList<QVariantMap> records = co_await NorvoDocumentStore::whereIn(u"marks"_s, u"studentId"_s, missing);
    // Sorting fixes which record is the first match when a student has several, whatever order the
    // query returned.
    std::sort(records.begin(), records.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(u"_path"_s).toString() < b.value(u"_path"_s).toString();
    });
    QHash<QString, QList<QVariantMap>> byStudent;
    for (QVariantMap &record : records) {
        // Copied out before the record is moved below; records holds moved-from maps after this
        // loop.
        const QVariant student = record.value(u"studentId"_s);
        if (student.typeId() == QMetaType::QString)
            byStudent[student.toString()].append(std::move(record));
    }
    for (qsizetype i = 0; i < searches.size(); ++i) {
        if (out.at(i))
            continue;
        // A copy, so two searches for the same student can each pick from the full list.
        const QList<QVariantMap> own = byStudent.value(searches.at(i).studentId);
        for (const QVariantMap &record : own)
            if (searches.at(i).matches(record)) {
                out[i] = record;
                break;
            }
        if (!out.at(i) && own.size() == 1 && (!searches.at(i).lone || searches.at(i).lone(own.first())))
            out[i] = own.first();
    }
    co_return out;
}
