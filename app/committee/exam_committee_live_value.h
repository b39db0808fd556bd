#pragma once

#include "services/firestore/query_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QVariant>
#include <functional>

class QuerySnapshotStream;

// A value kept live from a query's snapshots: each snapshot is turned into a value, one after
// another (a snapshot that comes while the previous one is still being worked out waits for it).
// Shared like the query streams: the listener holds it, and releasing the last copy ends the
// subscription. A value of a stream that has no source is delivered once, from the event loop,
// so that a listener connected right after it was made still gets it.
class ExamCommitteeLiveValue : public QObject
{
    Q_OBJECT
public:
    // Takes the snapshot by value; must not keep references to anything that may go away.
    using Mapper = std::function<QCoro::Task<QVariant>(QuerySnapshot)>;

    static QSharedPointer<ExamCommitteeLiveValue> over(QSharedPointer<QuerySnapshotStream> source, Mapper map);
    static QSharedPointer<ExamCommitteeLiveValue> once(QVariant value);
    ~ExamCommitteeLiveValue() override;

Q_SIGNALS:
    void value(const QVariant &value);
    // The source's first read failed, or working out a value failed.
    void error(const QString &message);

private:
    ExamCommitteeLiveValue() = default;

    void enqueue(const QuerySnapshot &snapshot);
    QCoro::Task<> drain();

    QSharedPointer<QuerySnapshotStream> m_source;
    Mapper m_map;
    QList<QuerySnapshot> m_pending;
    bool m_draining = false;
};
