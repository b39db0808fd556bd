#include "services/firestore/query_snapshot_stream.h"

#include "services/norvo_document_store.h"

QSharedPointer<QuerySnapshotStream> QuerySnapshotStream::open(Query query)
{
    return QSharedPointer<QuerySnapshotStream>(new QuerySnapshotStream(std::move(query)), &QObject::deleteLater);
}

QuerySnapshotStream::QuerySnapshotStream(Query query) : m_query(std::move(query))
{
    // Only a query that goes to the server narrows the subscription; any other watches the whole
    // collection and filters by text in its client step.
    m_onServer = m_query.goesToServer();
    m_source = NorvoDocumentStore::streamCollection(m_query.path(), m_onServer ? m_query.serverEquals() : QVariantMap());
    connect(m_source.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &documents) {
        Q_EMIT snapshot(m_query.snapshotOf(m_query.applyTo(documents, m_onServer)));
    });
    connect(m_source.data(), &NorvoCollectionStream::error, this, &QuerySnapshotStream::error);
}

QuerySnapshotStream::~QuerySnapshotStream() = default;
