#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class Database;
struct RealtimeChange;

// A change as one subscriber may see it: whether it may read it, and its rows' JSON cut down to
// what it may read (empty: left out).
struct RealtimeView
{
    bool readable = false;
    QByteArray record;
    QByteArray oldRecord;
};

// Works out on a thread and connection of its own how the subscribers of a change see it, so that
// the access rules never hold up the event loop that answers requests and writes to the sockets.
// One statement per change, for all of its subscribers' distinct claims at once.
// Who the claims stand for (caller_of) is kept from one change to the next: it reads only the
// accounts, students and schools documents, so a change of one of those (forget()) drops it all.
class RealtimeViews : public QObject
{
    Q_OBJECT
public:
    explicit RealtimeViews(QString conninfo);
    ~RealtimeViews() override;

    // Opens the connection on the worker's thread (moveToThread first).
    void start();
    // Answers viewed(seq, views) with one view per claims, in their order; every view unreadable
    // when the statement fails.
    void view(qint64 seq, const RealtimeChange &change, const QList<QByteArray> &claims);
    // The callers known may have changed (a document they are read from changed, the feed lost
    // changes, the data was reset): ask them afresh.
    void forget();
    // Whether a change of this collection may change what caller_of answers.
    static bool namesCallers(const QString &collection);

Q_SIGNALS:
    void viewed(qint64 seq, const QList<RealtimeView> &views);

private:
    bool open();

    QString m_conninfo;
    std::unique_ptr<Database> m_db;
    QHash<QByteArray, QByteArray> m_callers; // verified claims -> caller_of's answer, as JSON
};
