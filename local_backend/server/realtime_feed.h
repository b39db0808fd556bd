#pragma once

#include <QByteArray>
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

    QString column(const QString &name) const;
};

// Listens on its own connection for the trigger's notifications and reads each change whole.
// A lost connection is reported and opened again.
class RealtimeFeed : public QObject
{
    Q_OBJECT
public:
    RealtimeFeed(QString conninfo, QObject *parent = nullptr);
    ~RealtimeFeed() override;

    // [{name, type}] of the document table, as JSON text.
    QByteArray columnsJson() const { return m_columns; }

Q_SIGNALS:
    void changed(const RealtimeChange &change);
    // The feed missed or may have missed changes; subscribers should join again.
    void interrupted();

private:
    bool connectFeed();
    void check();
    void read(const QByteArray &payload);
    void prune();

    QString m_conninfo;
    std::unique_ptr<Database> m_db;
    QByteArray m_columns = "[]";
    QTimer *m_check = nullptr;
    qint64 m_lastPrune = 0;
    bool m_reportedLoss = false;
};
