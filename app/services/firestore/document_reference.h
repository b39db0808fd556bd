#pragma once

#include "services/firestore/set_options.h"

#include <QCoroTask>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

class DocumentSnapshot;
class DocumentSnapshotStream;

// One document of a collection: its collection path and id. Writes resolve their markers on this
// side and then write the whole document.
class DocumentReference
{
public:
    DocumentReference() = default;
    DocumentReference(QString collectionPath, QString id);

    const QString &id() const { return m_id; }
    const QString &collectionPath() const { return m_collectionPath; }
    // "collection/id", the document's row key.
    QString path() const;

    // The document with its values display-converted; no data when absent or soft-deleted.
    QCoro::Task<DocumentSnapshot> get() const;
    // Without merge the stored data becomes the resolved data; with merge the data is resolved
    // against the stored document (read first).
    QCoro::Task<> set(QVariantMap data, std::optional<SetOptions> options = std::nullopt) const;
    // Resolves the data against the stored document (none: an empty one, so a missing document is
    // created) and writes the result.
    QCoro::Task<> update(QVariantMap data) const;
    // Deletes the document (named remove: delete is a keyword); the row is removed, or the document
    // marked deleted when the row cannot be removed.
    QCoro::Task<> remove() const;
    // The document live, watched through a subscription to its whole collection.
    QSharedPointer<DocumentSnapshotStream> snapshots() const;

    friend bool operator==(const DocumentReference &, const DocumentReference &) = default;

private:
    QString m_collectionPath;
    QString m_id;
};
