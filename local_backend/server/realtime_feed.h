#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class Database;
class QTimer;

// One row change of the document table, as the trigger kept it. The rows stay JSON text so that
// numbers go out exactly as stored (5.0 stays 5.0, large integers keep every digit).
struct RealtimeChange
{
    QString type;               // INSERT, UPDATE or DELETE
    QByteArray record;          // the new row as JSON; empty for DELETE
    QByteArray oldRecord;       // the whole old row as JSON; empty for INSERT
    QByteArray commitTimestamp; // UTC ISO-8601 with milliseconds
    // Key columns of the row the filters look at: the new row, or the old one for DELETE.
    QString path;
    QString collectionPath;
    QString documentId;
    QByteArray columns;         // [{name, type}] of the document table, as JSON text

    QString column(const QString &name) const;
};

// Listens on its own connection for the trigger's notifications and reads each change whole, in
// the order the notifications came (commit order). A change that can no longer be read, or a lost
// connection, is reported as a loss (interrupted) so that no subscriber silently misses one.
class RealtimeFeed : public QObject
{
    Q_OBJECT
public:
    // Runs on a thread of its own (moveToThread), so that reading changes never holds up the
    // event loop of the requests; start() opens the connection there.
    explicit RealtimeFeed(QString conninfo);
    ~RealtimeFeed() override;

    void start();
    // Test reset: from beginReset() until discardThrough(), a change found missing was wiped by
    // the reset, not lost, so it interrupts nobody; changes up to the id are dropped.
    void beginReset();
    void discardThrough(qint64 changeId);

Q_SIGNALS:
    void changed(const RealtimeChange &change);
    // The feed missed or may have missed changes; subscribers should join again.
    void interrupted();

private:
    bool connectFeed();
    void check();
    void read(const QByteArray &payload);
    void flush();
    void prune();

    QString m_conninfo;
    std::unique_ptr<Database> m_db;
    QByteArray m_columns = "[]";
    QTimer *m_check = nullptr;
    qint64 m_lastPrune = 0;
    bool m_reportedLoss = false;
    QList<qint64> m_pending;     // notified change ids not read yet, in notification order
    bool m_flushQueued = false;
    qint64 m_discardThrough = 0;
    bool m_resetting = false;
};
