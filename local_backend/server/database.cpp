/*
 * Runs SQL over libpq and lends connections to threads. exec() copies a result into a DbResult or
 * throws DbError, then passes on pending notifications. The pool opens its connections up front; a
 * Lease takes one from the free list and stores it in t_leased, where current() finds it.
 * DatabasePool::open() has to come before the first lease, because a lease waits until the free
 * list has an entry.
 */
#include "database.h"

#include <QSocketNotifier>
#include <algorithm>
#include <libpq-fe.h>

namespace {

DbError _errorOf(const PGresult *res, PGconn *conn)
{
    // Without a result there are no diagnostic fields, so the text comes from the connection and
    // the state is set to 08006, connection failure.
    if (!res)
        return DbError(QStringLiteral("08006"), QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    auto field = [res](int code) { return QString::fromUtf8(PQresultErrorField(res, code)); };
    QString message = field(PG_DIAG_MESSAGE_PRIMARY);
    // Errors raised inside libpq rather than by the server may lack separate fields; the whole
    // error text stands in then.
    if (message.isEmpty())
        message = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
    return DbError(field(PG_DIAG_SQLSTATE), message, field(PG_DIAG_MESSAGE_DETAIL), field(PG_DIAG_MESSAGE_HINT));
}

// Session settings of every connection, also after a reconnect.
void _configure(PGconn *conn)
{
    PQsetClientEncoding(conn, "UTF8");
    PQclear(PQexec(conn, "SET client_min_messages TO warning"));
    // Times go out as the hosted service writes them, in UTC.
    PQclear(PQexec(conn, "SET TIME ZONE 'UTC'"));
}

} // namespace

// The base is initialised before the members, so msg is still whole when what() gets its text and
// is moved only afterwards.
DbError::DbError(QString state, QString msg, QString det, QString hnt)
    : std::runtime_error(msg.toStdString())
    , sqlState(std::move(state))
    , message(std::move(msg))
    , detail(std::move(det))
    , hint(std::move(hnt))
{
}

Database::Database(QObject *parent)
    : QObject(parent)
{
}

Database::~Database()
{
    if (m_conn)
        PQfinish(m_conn);
}

void Database::open(const QString &conninfo)
{
    m_conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The error text belongs to the connection object, which exists even after a failed
        // connect, so it is copied before PQfinish frees both.
        const QString error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        throw DbError(QStringLiteral("08001"), error);
    }
    _configure(m_conn);
}

bool Database::isOpen() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

DbResult Database::exec(const QByteArray &sql, const DbParams &params)
{
    if (!m_conn)
        throw DbError(QStringLiteral("08003"), QStringLiteral("no database connection"));
    // A reset opens a new session, which has lost the settings made earlier. If it fails, the
    // statement below fails too and the caller gets a DbError.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        PQreset(m_conn);
        if (PQstatus(m_conn) == CONNECTION_OK)
            _configure(m_conn);
    }
    // These pointers refer to the byte arrays inside params, which outlive the call; a null
    // pointer is how libpq takes SQL NULL.
    QList<const char *> values;
    values.reserve(params.size());
    for (const DbParam &p : params)
        values << (p.isNull ? nullptr : p.value.constData());
    // No parameter types are given, so the server infers them, and statements cast where text will
    // not do, as in $1::uuid. The last 0 asks for text results.
    PGresult *res = PQexecParams(m_conn, sql.constData(), int(params.size()), nullptr,
                                 values.constData(), nullptr, nullptr, 0);
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        DbError error = _errorOf(res, m_conn);
        PQclear(res);
        throw error;
    }
    DbResult out;
    const int nFields = PQnfields(res);
    const int nRows = PQntuples(res);
    for (int c = 0; c < nFields; ++c)
        out.columns << QByteArray(PQfname(res, c));
    for (int r = 0; r < nRows; ++r) {
        QList<QByteArray> row;
        QList<bool> nulls;
        for (int c = 0; c < nFields; ++c) {
            const bool isNull = PQgetisnull(res, r, c);
            nulls << isNull;
            row << (isNull ? QByteArray() : QByteArray(PQgetvalue(res, r, c), PQgetlength(res, r, c)));
        }
        out.rows << row;
        out.nulls << nulls;
    }
    // The count arrives as text, "2" after deleting two rows, and is empty for a statement such as
    // BEGIN, which gives 0.
    out.affected = QByteArray(PQcmdTuples(res)).toLongLong();
    PQclear(res);
    // Notifications may have been read from the socket together with the result; the notifier
    // would not fire for them again.
    drainNotifications();
    return out;
}

void Database::execScript(const QByteArray &sql)
{
    PGresult *res = PQexec(m_conn, sql.constData());
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        DbError error = _errorOf(res, m_conn);
        PQclear(res);
        throw error;
    }
    PQclear(res);
}

void Database::rollback()
{
    // Any state but idle counts, so a transaction that already failed is ended too, and a call
    // without one does nothing.
    if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "ROLLBACK"));
}

void Database::listen(const QString &channel)
{
    char *quoted = PQescapeIdentifier(m_conn, channel.toUtf8().constData(), size_t(channel.toUtf8().size()));
    execScript(QByteArray("LISTEN ") + quoted);
    PQfreemem(quoted);
    // One notifier serves the connection's socket, so listening on a further channel needs no
    // second one.
    if (!m_notifier) {
        m_notifier = new QSocketNotifier(PQsocket(m_conn), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            PQconsumeInput(m_conn);
            drainNotifications();
        });
    }
}

void Database::drainNotifications()
{
    while (PGnotify *n = PQnotifies(m_conn)) {
        const QString channel = QString::fromUtf8(n->relname);
        const QByteArray payload(n->extra);
        PQfreemem(n);
        // Delivered from the event loop, never from inside a statement of this connection.
        QMetaObject::invokeMethod(this, [this, channel, payload] { Q_EMIT notified(channel, payload); },
                                  Qt::QueuedConnection);
    }
}

namespace {
// One slot for each thread: a second lease on the same thread would replace the pointer, and its
// end would clear it for the first.
thread_local Database *t_leased = nullptr;
}

DatabasePool::DatabasePool(QString conninfo, int size)
    : m_conninfo(std::move(conninfo))
    , m_size(std::max(1, size))
{
}

DatabasePool::~DatabasePool() = default;

void DatabasePool::open()
{
    for (int i = 0; i < m_size; ++i) {
        auto db = std::make_unique<Database>();
        db->open(m_conninfo);
        // m_all owns the connections; m_free only borrows pointers to those not leased.
        m_free.append(db.get());
        m_all.push_back(std::move(db));
    }
}

Database &DatabasePool::current() const
{
    if (!t_leased)
        throw DbError(QStringLiteral("08003"), QStringLiteral("no database connection leased by this thread"));
    return *t_leased;
}

DatabasePool::Lease::Lease(DatabasePool &pool)
    : m_pool(pool)
{
    QMutexLocker lock(&pool.m_mutex);
    // The wait gives up the mutex while asleep. The list is checked again on waking, since another
    // thread may have taken the connection first.
    while (pool.m_free.isEmpty())
        pool.m_released.wait(&pool.m_mutex);
    m_db = pool.m_free.takeLast();
    t_leased = m_db;
}

DatabasePool::Lease::~Lease()
{
    // A request never leaves a transaction open; if one did, it ends here, not in the next one.
    m_db->rollback();
    t_leased = nullptr;
    // Locked only after the rollback, which talks to the server and would otherwise hold up the
    // other threads. One returned connection serves one waiter, so one is woken.
    QMutexLocker lock(&m_pool.m_mutex);
    m_pool.m_free.append(m_db);
    m_pool.m_released.wakeOne();
}
