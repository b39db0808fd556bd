#pragma once

#include <QObject>
#include <QSharedPointer>
#include <functional>

class QuerySnapshot;
class QuerySnapshotStream;

// A number computed from every result of a live query, as a stream of its own: `count` after each
// result. Shared like the query stream: releasing the last copy ends the subscription. A count made
// without a query delivers its one value on the next turn of the event loop, then `finished`.
class CommitteeLiveCount : public QObject
{
    Q_OBJECT
public:
    using Counter = std::function<int(const QuerySnapshot &)>;

    static QSharedPointer<CommitteeLiveCount> following(QSharedPointer<QuerySnapshotStream> source, Counter counter);
    static QSharedPointer<CommitteeLiveCount> single(int value);

Q_SIGNALS:
    void count(int value);
    void error(const QString &message);
    void finished();

private:
    CommitteeLiveCount() = default;

    QSharedPointer<QuerySnapshotStream> m_source;
};
