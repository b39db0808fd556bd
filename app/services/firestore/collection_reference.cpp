#include "services/firestore/collection_reference.h"

#include "services/firestore/firestore_values.h"

#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"

DocumentReference CollectionReference::doc() const
{
    return DocumentReference(path(), QString::number(NorvoClock::uniqueMicroseconds()));
}

DocumentReference CollectionReference::doc(const QString &id) const
{
    if (id.isNull())
        return doc();
    return DocumentReference(path(), id);
}

QCoro::Task<DocumentReference> CollectionReference::add(QVariantMap data) const
{
    return run(path(), std::move(data));
}

QCoro::Task<DocumentReference> CollectionReference::run(QString path, QVariantMap data)
{
    const QString id = co_await NorvoDocumentStore::add(path, FirestoreValues::resolveWrite({}, data));
    co_return DocumentReference(path, id);
}
