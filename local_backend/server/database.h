#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <memory>
#include <stdexcept>
#include <vector>

struct pg_conn;
class QSocketNotifier;

// A failed statement, with PostgreSQL's own fields so that callers can map them to wire errors.
class DbError : public std::runtime_error
{
public:
    DbError(QString sqlState, QString message, QString detail = {}, QString hint = {});
    QString sqlState;
    QString message;
    QString detail;
    QString hint;
};

// One parameter of a statement, sent as text; a null parameter is SQL NULL.
struct DbParam
{
    DbParam(std::nullptr_t) : isNull(true) {}
    DbParam(const QByteArray &v) : value(v) {}
    DbParam(const QString &v) : value(v.toUtf8()) {}
    DbParam(const char *v) : value(v) {}
    DbParam(qint64 v) : value(QByteArray::number(v)) {}
    DbParam(int v) : value(QByteArray::number(v)) {}
    QByteArray value;
    bool isNull = false;
};
using DbParams = QList<DbParam>;

struct DbResult
{
    QList<QByteArray> columns;
    QList<QList<QByteArray>> rows; // text values
    QList<QList<bool>> nulls;
    qint64 affected = 0;

    // The first column of the first row, or an empty array.
    QByteArray scalar() const { return rows.isEmpty() || rows.first().isEmpty() ? QByteArray() : rows.first().first(); }
    bool scalarIsNull() const { return rows.isEmpty() || nulls.first().first(); }
};

// A libpq connection used from the event loop. Statements are synchronous and always parameterised.
class Database : public QObject
{
    Q_OBJECT
public:
    explicit Database(QObject *parent = nullptr);
    ~Database() override;

    // Throws DbError when the server cannot be reached.
    void open(const QString &conninfo);
    bool isOpen() const;

    DbResult exec(const QByteArray &sql, const DbParams &params = {});
    // Runs several statements without parameters (schema files).
    void execScript(const QByteArray &sql);

    void begin() { exec("BEGIN"); }
    void commit() { exec("COMMIT"); }
    void rollback();

    // Starts listening on a NOTIFY channel; notifications arrive through notified().
    void listen(const QString &channel);

Q_SIGNALS:
    void notified(const QString &channel, const QByteArray &payload);

private:
    void drainNotifications();
    pg_conn *m_conn = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};

// The server's connections for requests. A worker thread leases one for the whole of a request;
// the request's code reaches it through the pool as if it were the only one (pool->exec(...)).
class DatabasePool
{
public:
    DatabasePool(QString conninfo, int size);
    ~DatabasePool();

    // Opens every connection; throws DbError when the server cannot be reached.
    void open();
    int size() const { return m_size; }

    // The connection of the lease the calling thread holds; throws when it holds none.
    Database &current() const;
    Database *operator->() const { return &current(); }
    Database &operator*() const { return current(); }

    // Holds a connection for the calling thread while it lives; waits when all are leased.
    class Lease
    {
    public:
        explicit Lease(DatabasePool &pool);
        ~Lease();
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;

    private:
        DatabasePool &m_pool;
        Database *m_db;
    };

private:
    QString m_conninfo;
    int m_size;
    std::vector<std::unique_ptr<Database>> m_all;
    QList<Database *> m_free;
    QMutex m_mutex;
    QWaitCondition m_released;
};

// How request code reaches its connection: db->exec(...) runs on the calling thread's lease.
struct DatabaseHandle
{
    DatabasePool *pool = nullptr;
    DatabaseHandle &operator=(DatabasePool *p)
    {
        pool = p;
        return *this;
    }
    Database *operator->() const { return &pool->current(); }
    Database &operator*() const { return pool->current(); }
};
