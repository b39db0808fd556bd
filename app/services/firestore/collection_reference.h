#pragma once

#include "services/firestore/document_reference.h"
#include "services/firestore/query.h"

// A collection: the query over all of it, and the source of its document references.
class CollectionReference : public Query
{
public:
    explicit CollectionReference(QString path) : Query(std::move(path)) {}

    // A new id made of the time in microseconds (never the same twice in this process).
    DocumentReference doc() const;
    // Exactly this id; a null text makes a new one as doc() does.
    DocumentReference doc(const QString &id) const;
    // Resolves the data's markers against an empty document and writes it under a new id
    // ("<microseconds>_<user id or local>").
    QCoro::Task<DocumentReference> add(QVariantMap data) const;

private:
    static QCoro::Task<DocumentReference> run(QString path, QVariantMap data);
};
