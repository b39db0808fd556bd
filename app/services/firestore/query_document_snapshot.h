#pragma once

#include "services/firestore/document_snapshot.h"

// A document of a query result: it always has data.
class QueryDocumentSnapshot : public DocumentSnapshot
{
public:
    QueryDocumentSnapshot() : DocumentSnapshot({}, QVariantMap()) {}
    QueryDocumentSnapshot(DocumentReference reference, QVariantMap data)
        : DocumentSnapshot(std::move(reference), std::move(data))
    {
    }

    // A new shallow copy at each call.
    QVariantMap data() const { return m_data.value_or(QVariantMap()); }
};
