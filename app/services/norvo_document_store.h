#pragma once

#include "services/norvo_collection_stream.h"
#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

// The only code that touches the document table "norvo_documents": one row per document, keyed by
// "collection/id", with the document's fields in its JSON data. Acts as the signed-in user of the
// shared backend client; the backend's row permissions decide what that user may do.
//
// Document maps are the row's data plus "_documentId", "_path", "_createdAt" and "_updatedAt".
// A document whose data holds "_deleted" true is soft-deleted: every read leaves it out except
// countWhere(). Reads see every matching row, page by page past the backend's cap on one answer.
// Backend failures arrive as NorvoBackendError; the store's own refusals as NorvoError.
class NorvoDocumentStore
{
public:
    static const QString table;
    // The columns every read of documents asks for.
    static const QString readColumns;

    static QCoro::Task<QList<QVariantMap>> all(QString collection);
    // The documents whose data contains equals (JSON containment on the server, so 5 does not match
    // "5"); when that read fails, the whole collection compared by text form on the client.
    static QCoro::Task<QList<QVariantMap>> where(QString collection, QVariantMap equals);
    // The documents where() finds, each holding only these top-level fields of its data besides
    // the keys a read adds (those of equals and the soft-delete mark too; a field stored as null
    // is left out): a read of a whole school for one field moves and decodes that field alone.
    // The row permissions apply as to any read. Falls back as where() does. A field name, asked or
    // compared, other than letters, digits and "_" fails before any request.
    static QCoro::Task<QList<QVariantMap>> whereFields(QString collection, QVariantMap equals, QStringList fields);
    // At most count documents of the collection (containing equals when given), in no particular
    // order, reading only about that many rows: a page of a long delete or scan. When the filtered
    // read fails, the whole collection compared by text form on the client, as where does.
    static QCoro::Task<QList<QVariantMap>> first(QString collection, QVariantMap equals, int count);
    static QCoro::Task<std::optional<QVariantMap>> get(QString collection, QString id);
    // The documents of these ids that exist, are not soft-deleted and contain equals when given, in
    // no particular order: one request for a few hundred ids (RestQuery::inChunks), not one per id.
    static QCoro::Task<QList<QVariantMap>> getMany(QString collection, QStringList ids, QVariantMap equals = {});
    // The documents whose top-level field, by its text (a number 5 as "5"), is one of values, and
    // whose data contains equals when given; in no particular order, each once. The values go out
    // in chunks (RestQuery::inChunks), each read page by page; no value reads nothing. A failed
    // read throws: Query::whereIn is the read that falls back to the whole collection.
    static QCoro::Task<QList<QVariantMap>> whereIn(QString collection, QString field, QStringList values,
                                                   QVariantMap equals = {});
    // The document's data exactly as stored, without the keys a read adds; nothing when absent or
    // soft-deleted. What a rollback writes back.
    static QCoro::Task<std::optional<QVariantMap>> storedData(QString collection, QString id);
    // Writes the document; with merge its stored top-level keys that data lacks are kept (read first).
    static QCoro::Task<> set(QString collection, QString id, QVariantMap data, bool merge = true);
    // Writes data under a new id ("<microseconds>_<user id or local>") and returns the id.
    static QCoro::Task<QString> add(QString collection, QVariantMap data);
    // Deletes the document (named remove: delete is a keyword): removes the row, or marks the
    // document deleted when the row cannot be removed. The id is trimmed.
    static QCoro::Task<> remove(QString collection, QString id);
    static QCoro::Task<int> deleteWhere(QString collection, QVariantMap equals);
    static QCoro::Task<int> updateWhere(QString collection, QVariantMap equals, QVariantMap data);
    static QCoro::Task<> updateRow(QString collection, QVariantMap document, QVariantMap data);
    // Rows whose data contains equals, soft-deleted ones included.
    static QCoro::Task<int> countWhere(QString collection, QVariantMap equals);
    static QCoro::Task<QList<NorvoDoc>> docsWhere(QString collection, QVariantMap equals);
    static QCoro::Task<> deleteBehaviorNote(QString id);

    // A live list of the documents of a collection that match equals by text form (all of them when
    // equals is empty). See NorvoCollectionStream for its lifetime.
    static QSharedPointer<NorvoCollectionStream> streamCollection(QString collection, QVariantMap equals = {});
    // The same live list of documents cut to these fields as whereFields() cuts them, also those
    // that row changes bring.
    static QSharedPointer<NorvoCollectionStream> streamFields(QString collection, QVariantMap equals,
                                                              QStringList fields);
    // The same live list, each document paired with its id: listen to NorvoCollectionStream::docs.
    static QSharedPointer<NorvoCollectionStream> streamDocs(QString collection, QVariantMap equals);

    static QString pathOf(const QString &collection, const QString &id);
    // The signed-in user's id; empty without a session.
    static QString currentUserId();

private:
    NorvoDocumentStore() = delete;
};
