#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QList>
#include <QMetaType>

// The documents of one query result, in result order.
class QuerySnapshot
{
public:
    QuerySnapshot() = default;
    explicit QuerySnapshot(QList<QueryDocumentSnapshot> documents) : m_documents(std::move(documents)) {}

    const QList<QueryDocumentSnapshot> &documents() const { return m_documents; }
    qsizetype size() const { return m_documents.size(); }
    bool isEmpty() const { return m_documents.isEmpty(); }

private:
    QList<QueryDocumentSnapshot> m_documents;
};

Q_DECLARE_METATYPE(QuerySnapshot)
