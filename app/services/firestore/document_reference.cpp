#include "services/firestore/document_reference.h"

#include "services/firestore/document_snapshot.h"
#include "services/firestore/document_snapshot_stream.h"
#include "services/firestore/firestore_values.h"

#include "services/norvo_document_store.h"

namespace {

QCoro::Task<DocumentSnapshot> read(DocumentReference reference)
{
    const std::optional<QVariantMap> stored = co_await NorvoDocumentStore::get(reference.collectionPath(), reference.id());
    if (!stored)
        co_return DocumentSnapshot(reference, std::nullopt);
    co_return DocumentSnapshot(reference, FirestoreValues::display(*stored));
}

QCoro::Task<> write(DocumentReference reference, QVariantMap data, bool againstStored)
{
    QVariantMap base;
    if (againstStored)
        base = (co_await NorvoDocumentStore::get(reference.collectionPath(), reference.id())).value_or(QVariantMap());
    co_await NorvoDocumentStore::set(reference.collectionPath(), reference.id(),
                                     FirestoreValues::resolveWrite(std::move(base), data), false);
}

QCoro::Task<> erase(DocumentReference reference)
{
    co_await NorvoDocumentStore::remove(reference.collectionPath(), reference.id());
}

} // namespace

DocumentReference::DocumentReference(QString collectionPath, QString id)
    : m_collectionPath(std::move(collectionPath)), m_id(std::move(id))
{
}

QString DocumentReference::path() const
{
    return NorvoDocumentStore::pathOf(m_collectionPath, m_id);
}

QCoro::Task<DocumentSnapshot> DocumentReference::get() const
{
    return read(*this);
}

QCoro::Task<> DocumentReference::set(QVariantMap data, std::optional<SetOptions> options) const
{
    return write(*this, std::move(data), options && options->merge);
}

QCoro::Task<> DocumentReference::update(QVariantMap data) const
{
    return write(*this, std::move(data), true);
}

QCoro::Task<> DocumentReference::remove() const
{
    return erase(*this);
}

QSharedPointer<DocumentSnapshotStream> DocumentReference::snapshots() const
{
    return DocumentSnapshotStream::open(*this);
}
