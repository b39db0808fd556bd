#pragma once

#include "services/firestore/document_snapshot.h"

#include <QObject>
#include <QSharedPointer>

class NorvoCollectionStream;

// One document, live, through a subscription to its whole collection: after each change a snapshot
// with its data, or without data when it is absent or soft-deleted. Shared like
// NorvoCollectionStream: releasing the last copy ends the subscription.
class DocumentSnapshotStream : public QObject
{
    Q_OBJECT
public:
    static QSharedPointer<DocumentSnapshotStream> open(DocumentReference reference);
    ~DocumentSnapshotStream() override;

    NorvoCollectionStream *source() const { return m_source.data(); }

Q_SIGNALS:
    void snapshot(const DocumentSnapshot &snapshot);
    void error(const QString &message);

private:
    explicit DocumentSnapshotStream(DocumentReference reference);

    DocumentReference m_reference;
    QSharedPointer<NorvoCollectionStream> m_source;
};
