#include "services/norvo_firestore_compat.h"

NorvoFirestoreCompat &NorvoFirestoreCompat::instance()
{
    static NorvoFirestoreCompat shared;
    return shared;
}

CollectionReference NorvoFirestoreCompat::collection(const QString &path) const
{
    return CollectionReference(path);
}

WriteBatch NorvoFirestoreCompat::batch() const
{
    return WriteBatch();
}

QCoro::AsyncGenerator<bool> NorvoFirestoreCompat::connectionChanges() const
{
    co_yield true;
}
