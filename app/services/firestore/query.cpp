#include "services/firestore/query.h"

#include "services/firestore/aggregate_query.h"
#include "services/firestore/firestore_values.h"
#include "services/firestore/query_snapshot_stream.h"

#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

Query Query::where(QString field, QVariant value) const
{
    Query next = *this;
    next.m_filters.append(QueryFilter{std::move(field), std::move(value)});
    return next;
}

Query Query::whereIn(QString field, QStringList values) const
{
    Query next = *this;
    next.m_inField = std::move(field);
    next.m_inValues = std::move(values);
    return next;
}

Query Query::orderBy(QString field, bool descending) const
{
    Query next = *this;
    next.m_orderField = std::move(field);
    next.m_descending = descending;
    return next;
}

Query Query::limit(int count) const
{
    Query next = *this;
    next.m_limit = count;
    return next;
}

bool Query::hasNullFilter() const
{
    return std::any_of(m_filters.begin(), m_filters.end(),
                       [](const QueryFilter &f) { return NorvoDocumentValues::isNullValue(f.value); });
}

QVariantMap Query::serverEquals() const
{
    QVariantMap equals;
    for (const QueryFilter &f : m_filters)
        equals.insert(f.field, f.value);
    return equals;
}

QList<QVariantMap> Query::applyTo(QList<QVariantMap> documents, bool filteredOnServer, bool listOnServer) const
{
    if (m_inField && !listOnServer) {
        const QSet<QString> wanted(m_inValues.cbegin(), m_inValues.cend());
        documents.removeIf([&](const QVariantMap &document) {
            return !wanted.contains(NorvoDocumentValues::textForm(document.value(*m_inField)));
        });
    }
    if (!filteredOnServer && !m_filters.isEmpty()) {
        QList<QVariantMap> kept;
        for (const QVariantMap &document : std::as_const(documents)) {
            const bool all = std::all_of(m_filters.begin(), m_filters.end(), [&](const QueryFilter &f) {
                return NorvoDocumentValues::textForm(document.value(f.field))
                       == NorvoDocumentValues::textForm(f.value);
            });
            if (all)
                kept.append(document);
        }
        documents = std::move(kept);
    }
    if (m_orderField) {
        struct Keyed
        {
            FirestoreValues::OrderKey key;
            qsizetype index;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(documents.size());
        for (qsizetype i = 0; i < documents.size(); ++i)
            keyed.push_back({FirestoreValues::orderKey(documents.at(i).value(*m_orderField)), i});
        // Stable, and safe with a comparison that mixed kinds of values may make inconsistent.
        const bool descending = m_descending;
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const Keyed &a, const Keyed &b) {
            const int c = FirestoreValues::compareKeys(a.key, b.key);
            return descending ? c > 0 : c < 0;
        });
        QList<QVariantMap> sorted;
        sorted.reserve(documents.size());
        for (const Keyed &k : keyed)
            sorted.append(documents.at(k.index));
        documents = std::move(sorted);
    }
    if (m_limit && *m_limit < documents.size())
        documents = documents.mid(0, qMax(0, *m_limit));
    return documents;
}

QuerySnapshot Query::snapshotOf(const QList<QVariantMap> &documents) const
{
    QList<QueryDocumentSnapshot> out;
    out.reserve(documents.size());
    for (const QVariantMap &document : documents)
        out.append(QueryDocumentSnapshot(
            DocumentReference(m_path, NorvoDocumentValues::textForm(document.value(u"_documentId"_s))),
            FirestoreValues::display(document)));
    return QuerySnapshot(std::move(out));
}

QCoro::Task<QuerySnapshot> Query::get() const
{
    return run(*this);
}

QCoro::Task<QuerySnapshot> Query::run(Query query)
{
    const bool onServer = query.goesToServer();
    QList<QVariantMap> documents;
    if (query.m_inField) {
        // Named first: a conditional built inside an awaited call corrupts the heap under GCC 12.
        const QVariantMap equals = onServer ? query.serverEquals() : QVariantMap();
        bool failed = false;
        try {
            documents = co_await NorvoDocumentStore::whereIn(query.path(), *query.m_inField, query.m_inValues, equals);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Query:" << e.what();
            failed = true;
        }
        if (!failed)
            co_return query.snapshotOf(query.applyTo(std::move(documents), onServer, true));
        // As a filtered read does: the whole collection, compared on this side.
        documents = co_await NorvoDocumentStore::all(query.path());
        co_return query.snapshotOf(query.applyTo(std::move(documents), false, false));
    }
    // An unordered page is cut on the server: a long delete reads page by page, not the whole
    // remaining collection each time.
    if (query.m_limit && !query.m_orderField && !query.hasNullFilter()) {
        documents = co_await NorvoDocumentStore::first(query.path(), query.serverEquals(), *query.m_limit);
        co_return query.snapshotOf(documents);
    }
    if (onServer)
        documents = co_await NorvoDocumentStore::where(query.path(), query.serverEquals());
    else
        documents = co_await NorvoDocumentStore::all(query.path());
    co_return query.snapshotOf(query.applyTo(std::move(documents), onServer));
}

QSharedPointer<QuerySnapshotStream> Query::snapshots() const
{
    return QuerySnapshotStream::open(*this);
}

AggregateQuery Query::count() const
{
    return AggregateQuery(*this);
}
