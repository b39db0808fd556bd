#pragma once

#include "services/norvo_firestore_compat.h"

#include <QStringList>

// A collection of the document-database layer, and the ids a query answered, in order.
inline CollectionReference collection(const QString &path)
{
    return NorvoFirestoreCompat::instance().collection(path);
}

inline QStringList idsOf(const QuerySnapshot &snapshot)
{
    QStringList ids;
    for (const QueryDocumentSnapshot &d : snapshot.documents())
        ids << d.id();
    return ids;
}
