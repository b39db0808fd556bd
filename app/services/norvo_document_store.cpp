#include "services/norvo_document_store.h"

#include "services/norvo_clock.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"

#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

const QString NorvoDocumentStore::table = u"norvo_documents"_s;
const QString NorvoDocumentStore::readColumns = u"path, collection_path, document_id, data, created_at, updated_at"_s;

namespace {

// Taken at each call rather than once: the program may initialise the shared client again.
RestQuery documents()
{
    return NorvoBackend::instance().rest().from(NorvoDocumentStore::table, u"path"_s);
}

// A row of a read as its document, or nothing when soft-deleted; runs as the rows are decoded.
QVariant visibleDocumentOfRow(QVariantMap &&row)
{
    QVariantMap document = NorvoDocumentValues::documentFromRow(std::move(row));
    if (NorvoDocumentValues::isSoftDeleted(document))
        return QVariant();
    return document;
}

// A read of the collection's documents whose data contains equals (all of them when empty).
RestQuery documentsContaining(const QString &collection, const QVariantMap &equals, const QString &columns)
{
    RestQuery query = documents();
    query.select(columns).eq(u"collection_path"_s, collection);
    if (!equals.isEmpty())
        query.contains(u"data"_s, NorvoDocumentValues::jsonSafeMap(equals));
    return query;
}

// A name that goes into a read's address as a JSON key as it is.
bool plainFieldName(const QString &field)
{
    static const QRegularExpression pattern(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    return pattern.match(field).hasMatch();
}

// A read of the matching documents that asks for these data fields alone, each under an alias of
// its place ("f0:data->gradeName"), so that no field name can meet a column's.
RestQuery documentsWithFields(const QString &collection, const QVariantMap &equals, const QStringList &fields)
{
    QStringList columns{u"path"_s, u"document_id"_s};
    for (qsizetype i = 0; i < fields.size(); ++i)
        columns << u"f%1:data->%2"_s.arg(i).arg(fields.at(i));
    return documentsContaining(collection, equals, columns.join(u','));
}

// A row of such a read as its document (fields it lacks or holds as null left out), or nothing
// when soft-deleted.
RestQuery::RowMapper visibleDocumentOfFieldsRow(QStringList fields)
{
    return [fields = std::move(fields)](QVariantMap &&row) -> QVariant {
        QVariantMap data;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            QVariant value = row.take(u"f"_s + QString::number(i));
            if (!NorvoDocumentValues::isNullValue(value))
                data.insert(fields.at(i), std::move(value));
        }
        row.insert(u"data"_s, std::move(data));
        return visibleDocumentOfRow(std::move(row));
    };
}

// The read of one document's row by its id.
RestQuery documentRow(const QString &collection, const QString &id, const QString &columns)
{
    RestQuery query = documents();
    query.select(columns).eq(u"collection_path"_s, collection).eq(u"document_id"_s, id).limit(1);
    return query;
}

// A filtered read's fall-back: the documents of everything that match equals by text, at most
// count of them (0: no bound).
QList<QVariantMap> matchingByText(const QList<QVariantMap> &everything, const QVariantMap &equals, int count = 0)
{
    QList<QVariantMap> out;
    for (const QVariantMap &document : everything) {
        if (equals.isEmpty() || NorvoDocumentValues::matchesByText(document, equals))
            out.append(document);
        if (count > 0 && out.size() == count)
            break;
    }
    return out;
}

QList<QVariantMap> visibleDocuments(QVariantList rows)
{
    QList<QVariantMap> out;
    out.reserve(rows.size());
    for (QVariant &row : rows) {
        out.append(row.toMap());
        row = QVariant();
    }
    return out;
}

QString idOf(const QVariantMap &document)
{
    return NorvoDocumentValues::textForm(document.value(u"_documentId"_s));
}

QVariantMap softDeleteFields()
{
    return {{u"_deleted"_s, true},
            {u"_deletedAt"_s, NorvoClock::isoNow()},
            {u"_deletedBy"_s, NorvoDocumentStore::currentUserId()}};
}

NorvoError invalidId()
{
    return NorvoError(u"معرف المستند غير صالح."_s, u"invalid-argument"_s);
}

} // namespace

QString NorvoDocumentStore::pathOf(const QString &collection, const QString &id)
{
    return collection + u'/' + id;
}

QString NorvoDocumentStore::currentUserId()
{
    if (!NorvoBackend::isInitialized())
        return QString();
    const auto session = NorvoBackend::instance().auth().currentSession();
    return session ? session->userId() : QString();
}

QCoro::Task<QList<QVariantMap>> NorvoDocumentStore::all(QString collection)
{
    QVariantList rows = co_await documents().select(readColumns).eq(u"collection_path"_s, collection).mapRows(visibleDocumentOfRow).get();
    co_return visibleDocuments(std::move(rows));
}

QCoro::Task<QList<QVariantMap>> NorvoDocumentStore::where(QString collection, QVariantMap equals)
{
    bool failed = false;
    try {
        RestQuery query = documentsContaining(collection, equals, readColumns);
        QVariantList rows = co_await query.mapRows(visibleDocumentOfRow).get();
        co_return visibleDocuments(std::move(rows));
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoDocumentStore:" << e.what();
        failed = true;
    }
    Q_ASSERT(failed);
    // The whole collection, compared by text on this side.
    const QList<QVariantMap> everything = co_await all(collection);
    co_return matchingByText(everything, equals);
}

QCoro::Task<QList<QVariantMap>> NorvoDocumentStore::whereFields(QString collection, QVariantMap equals,
                                                                QStringList fields)
{
    const QStringList kept = NorvoDocumentValues::projectedFields(fields, equals);
    for (const QString &field : kept)
        if (!plainFieldName(field))
            throw NorvoError(u"اسم الحقل غير صالح: "_s + field, u"invalid-argument"_s);
    bool failed = false;
    try {
        RestQuery query = documentsWithFields(collection, equals, kept);
        QVariantList rows = co_await query.mapRows(visibleDocumentOfFieldsRow(kept)).get();
        co_return visibleDocuments(std::move(rows));
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoDocumentStore:" << e.what();
        failed = true;
    }
    Q_ASSERT(failed);
    QList<QVariantMap> documents = co_await where(collection, equals);
    for (QVariantMap &document : documents)
        document = NorvoDocumentValues::projected(document, kept);
    co_return documents;
}

QCoro::Task<QList<QVariantMap>> NorvoDocumentStore::first(QString collection, QVariantMap equals, int count)
{
    if (count <= 0)
        co_return QList<QVariantMap>();
    bool failed = false;
    try {
        // Soft-deleted rows take room in a page without being documents: ask again for more rows
        // until the page holds count documents or the rows run out.
        qint64 rowsAsked = count;
        while (true) {
            RestQuery query = documentsContaining(collection, equals, readColumns);
            query.limit(rowsAsked);
            QVariantList rows = co_await query.get();
            const qsizetype rowsRead = rows.size();
            QList<QVariantMap> out;
            for (QVariant &row : rows) {
                const QVariant document = visibleDocumentOfRow(row.toMap());
                if (document.isValid())
                    out.append(document.toMap());
                if (out.size() == count)
                    break;
            }
            if (out.size() == count || rowsRead < rowsAsked)
                co_return out;
            rowsAsked *= 4;
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoDocumentStore:" << e.what();
        failed = true;
    }
    Q_ASSERT(failed);
    const QList<QVariantMap> everything = co_await all(collection);
    co_return matchingByText(everything, equals, count);
}

QCoro::Task<std::optional<QVariantMap>> NorvoDocumentStore::get(QString collection, QString id)
{
    const QVariantList rows = co_await documentRow(collection, id, readColumns).get();
    if (rows.isEmpty())
        co_return std::nullopt;
    QVariantMap document = NorvoDocumentValues::documentFromRow(rows.first().toMap());
    if (NorvoDocumentValues::isSoftDeleted(document))
        co_return std::nullopt;
    co_return document;
}

namespace {

// The ids of the documents where() finds; one without an id is passed over.
QCoro::Task<QStringList> idsWhere(QString collection, QVariantMap equals)
{
    const QList<QVariantMap> matches = co_await NorvoDocumentStore::where(collection, equals);
    QStringList ids;
    for (const QVariantMap &document : matches) {
        const QString id = idOf(document);
        if (!id.isEmpty())
            ids.append(id);
    }
    co_return ids;
}

// One read of the collection per chunk of values of the column, all asked for at once; a value
// given twice is asked for once. The chunks of one read may not overlap, so no document repeats.
QCoro::Task<QList<QVariantMap>> readByValues(QString collection, QString column, QStringList values, QVariantMap equals)
{
    values.removeDuplicates();
    std::vector<QCoro::Task<QVariantList>> reads;
    for (const QStringList &chunk : RestQuery::inChunks(values)) {
        RestQuery query = documentsContaining(collection, equals, NorvoDocumentStore::readColumns);
        query.in(column, chunk);
        reads.push_back(query.mapRows(visibleDocumentOfRow).get());
    }
    QList<QVariantMap> out;
    for (QCoro::Task<QVariantList> &read : reads)
        out.append(visibleDocuments(co_await std::move(read)));
    co_return out;
}

} // namespace

QCoro::Task<QList<QVariantMap>> NorvoDocumentStore::getMany(QString collection, QStringList ids, QVariantMap equals)
{
    return readByValues(std::move(collection), u"document_id"_s, std::move(ids), std::move(equals));
}

QCoro::Task<QList<QVariantMap>> NorvoDocumentStore::whereIn(QString collection, QString field, QStringList values,
                                                            QVariantMap equals)
{
    return readByValues(std::move(collection), u"data->>"_s + field, std::move(values), std::move(equals));
}

QCoro::Task<std::optional<QVariantMap>> NorvoDocumentStore::storedData(QString collection, QString id)
{
    const QVariantList rows = co_await documentRow(collection, id, u"data"_s).get();
    if (rows.isEmpty())
        co_return std::nullopt;
    const QVariant data = rows.first().toMap().value(u"data"_s);
    QVariantMap map = data.typeId() == QMetaType::QVariantMap ? data.toMap() : QVariantMap();
    if (NorvoDocumentValues::isSoftDeleted(map))
        co_return std::nullopt;
    co_return map;
}

QCoro::Task<> NorvoDocumentStore::set(QString collection, QString id, QVariantMap data, bool merge)
{
    // A row under "collection/" could never be told apart from the collection itself.
    if (id.isEmpty())
        throw invalidId();
    const QString updatedAt = NorvoClock::isoNow();
    QVariantMap result = data;
    if (merge) {
        std::optional<QVariantMap> stored = co_await get(collection, id);
        if (stored) {
            stored->remove(u"_documentId"_s);
            stored->remove(u"_path"_s);
            for (auto it = data.constBegin(); it != data.constEnd(); ++it)
                stored->insert(it.key(), it.value());
            result = std::move(*stored);
        }
    }
    const QVariantMap row{{u"path"_s, pathOf(collection, id)},
                          {u"collection_path"_s, collection},
                          {u"document_id"_s, id},
                          {u"data"_s, NorvoDocumentValues::jsonSafeMap(result)},
                          {u"updated_at"_s, updatedAt}};
    co_await documents().upsert(row, u"path"_s);
}

QCoro::Task<QString> NorvoDocumentStore::add(QString collection, QVariantMap data)
{
    const QString user = currentUserId();
    const QString id = QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + (user.isEmpty() ? u"local"_s : user);
    co_await set(collection, id, std::move(data), false);
    co_return id;
}

QCoro::Task<> NorvoDocumentStore::remove(QString collection, QString rawId)
{
    const QString id = rawId.trimmed();
    if (id.isEmpty())
        throw invalidId();
    const QString path = pathOf(collection, id);

    // Remove the row; each attempt may fail (or be refused without an error) and the next one runs.
    bool gone = false;
    try {
        co_await documents().eq(u"collection_path"_s, collection).eq(u"document_id"_s, id).remove();
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoDocumentStore:" << e.what();
    }
    try {
        const QVariantList still = co_await documentRow(collection, id, u"document_id"_s).get();
        if (!still.isEmpty())
            co_await documents().eq(u"path"_s, path).remove();
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoDocumentStore:" << e.what();
    }
    try {
        const QVariantList left = co_await documents().select(u"document_id, data"_s).eq(u"path"_s, path).limit(1).get();
        gone = left.isEmpty();
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoDocumentStore:" << e.what();
    }
    if (gone)
        co_return;

    const std::optional<QVariantMap> stored = co_await get(collection, id);
    if (!stored)
        co_return;

    // The row stays: mark the document deleted instead, and make sure the mark landed.
    bool marked = false;
    try {
        co_await set(collection, id, softDeleteFields(), true);
        const QVariantList rows = co_await documentRow(collection, id, u"data"_s).get();
        marked = !rows.isEmpty()
                 && NorvoDocumentValues::isSoftDeleted(rows.first().toMap().value(u"data"_s).toMap());
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoDocumentStore:" << e.what();
    }
    if (!marked)
        throw NorvoError(u"تعذر حذف المستند. تحقق من صلاحيات قاعدة البيانات."_s, u"permission-denied"_s);
}

QCoro::Task<int> NorvoDocumentStore::deleteWhere(QString collection, QVariantMap equals)
{
    const QStringList ids = co_await idsWhere(collection, equals);
    for (const QString &id : ids)
        co_await remove(collection, id);
    co_return int(ids.size());
}

QCoro::Task<int> NorvoDocumentStore::updateWhere(QString collection, QVariantMap equals, QVariantMap data)
{
    const QStringList ids = co_await idsWhere(collection, equals);
    for (const QString &id : ids)
        co_await set(collection, id, data, true);
    co_return int(ids.size());
}

QCoro::Task<> NorvoDocumentStore::updateRow(QString collection, QVariantMap document, QVariantMap data)
{
    const QString id = idOf(document);
    if (id.isEmpty())
        co_return;
    co_await set(collection, id, std::move(data), true);
}

QCoro::Task<int> NorvoDocumentStore::countWhere(QString collection, QVariantMap equals)
{
    RestQuery query = documents();
    query.eq(u"collection_path"_s, collection);
    if (!equals.isEmpty())
        query.contains(u"data"_s, NorvoDocumentValues::jsonSafeMap(equals));
    co_return int(co_await query.count());
}

QCoro::Task<QList<NorvoDoc>> NorvoDocumentStore::docsWhere(QString collection, QVariantMap equals)
{
    const QList<QVariantMap> matches = co_await where(collection, equals);
    QList<NorvoDoc> out;
    out.reserve(matches.size());
    for (const QVariantMap &document : matches)
        out.append(NorvoDoc{idOf(document), document});
    co_return out;
}

QCoro::Task<> NorvoDocumentStore::deleteBehaviorNote(QString rawId)
{
    const QString id = rawId.trimmed();
    if (id.isEmpty())
        throw NorvoError(u"معرف ملاحظة السلوك غير صالح."_s, u"invalid-argument"_s);
    const QString collection = u"behavior_notes"_s;
    bool failed = false;
    try {
        co_await remove(collection, id);
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoDocumentStore:" << e.what();
        failed = true;
    }
    if (!failed)
        co_return;
    const std::optional<QVariantMap> note = co_await get(collection, id);
    if (!note)
        co_return;
    co_await set(collection, id, softDeleteFields(), true);
}

QSharedPointer<NorvoCollectionStream> NorvoDocumentStore::streamCollection(QString collection, QVariantMap equals)
{
    return NorvoCollectionStream::open(std::move(collection), std::move(equals));
}

QSharedPointer<NorvoCollectionStream> NorvoDocumentStore::streamFields(QString collection, QVariantMap equals,
                                                                      QStringList fields)
{
    return NorvoCollectionStream::open(std::move(collection), std::move(equals), std::move(fields));
}

QSharedPointer<NorvoCollectionStream> NorvoDocumentStore::streamDocs(QString collection, QVariantMap equals)
{
    return NorvoCollectionStream::open(std::move(collection), std::move(equals));
}
