#include "services/firestore/document_snapshot_stream.h"

#include "services/firestore/firestore_values.h"

#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"

using namespace Qt::StringLiterals;

QSharedPointer<DocumentSnapshotStream> DocumentSnapshotStream::open(DocumentReference reference)
{
    return QSharedPointer<DocumentSnapshotStream>(new DocumentSnapshotStream(std::move(reference)),
                                                  &QObject::deleteLater);
}

DocumentSnapshotStream::DocumentSnapshotStream(DocumentReference reference) : m_reference(std::move(reference))
{
    m_source = NorvoDocumentStore::streamCollection(m_reference.collectionPath());
    connect(m_source.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &documents) {
        for (const QVariantMap &document : documents) {
            if (NorvoDocumentValues::textForm(document.value(u"_documentId"_s)) == m_reference.id()) {
                Q_EMIT snapshot(DocumentSnapshot(m_reference, FirestoreValues::display(document)));
                return;
            }
        }
        Q_EMIT snapshot(DocumentSnapshot(m_reference, std::nullopt));
    });
    connect(m_source.data(), &NorvoCollectionStream::error, this, &DocumentSnapshotStream::error);
}

DocumentSnapshotStream::~DocumentSnapshotStream() = default;
