#pragma once

#include "services/firestore/query.h"

#include <QObject>
#include <QSharedPointer>

class NorvoCollectionStream;

// A query's results, live: each list of the collection subscription passes through the query's
// client step. Shared like NorvoCollectionStream: releasing the last copy ends the subscription.
class QuerySnapshotStream : public QObject
{
    Q_OBJECT
public:
    static QSharedPointer<QuerySnapshotStream> open(Query query);
    ~QuerySnapshotStream() override;

    NorvoCollectionStream *source() const { return m_source.data(); }

Q_SIGNALS:
    void snapshot(const QuerySnapshot &snapshot);
    void error(const QString &message);

private:
    explicit QuerySnapshotStream(Query query);

    Query m_query;
    bool m_onServer = false;
    QSharedPointer<NorvoCollectionStream> m_source;
};
