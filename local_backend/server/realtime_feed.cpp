/*
 * Turns the database's change notifications into full row changes, emitted in the order they were
 * announced. A notification brings only an id; ids collect in a pending list, and a queued flush
 * fetches their rows in batches. A timer on the same thread watches the connection, reopens it
 * after a loss and deletes old change rows. A lost connection, a failed read or, outside a reset,
 * a missing row is signalled as an interruption, so that receivers know to start over.
 */
#include "realtime_feed.h"

#include "database.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kChannel = "norvo_document_changes";
constexpr int kCheckIntervalMs = 1000;
constexpr qint64 kPruneIntervalMs = 60 * 1000;
constexpr qsizetype kMaxBatch = 500;

} // namespace

QString RealtimeChange::column(const QString &name) const
{
    if (name == u"path"_s)
        return path;
    if (name == u"collection_path"_s)
        return collectionPath;
    if (name == u"document_id"_s)
        return documentId;
    return {};
}

RealtimeFeed::RealtimeFeed(QString conninfo)
    : m_conninfo(std::move(conninfo))
{
}

// Timer and connection are made here, not in the constructor, so that both belong to the thread
// the feed was moved to. A failed first connection is no error for the caller: the next check
// tries again.
void RealtimeFeed::start()
{
    m_check = new QTimer(this);
    connectFeed();
    // A dead connection shows only as a bad status: look at it often.
    m_check->setInterval(kCheckIntervalMs);
    connect(m_check, &QTimer::timeout, this, &RealtimeFeed::check);
    m_check->start();
}

RealtimeFeed::~RealtimeFeed() = default;

// The new connection becomes m_db only after the column list is read and listening has begun. On
// failure m_db stays null, which check() takes as disconnected.
bool RealtimeFeed::connectFeed()
{
    m_db.reset();
    auto db = std::make_unique<Database>();
    // Named, so that the feed's session can be told apart in pg_stat_activity.
    const QString conninfo = m_conninfo.contains(u"://"_s) ? m_conninfo
                                                           : m_conninfo + u" application_name=norvo_realtime_feed"_s;
    try {
        db->open(conninfo);
        // System columns have a negative attnum and dropped columns keep their catalog row, so
        // both are left out. The list is read once per connection.
        const DbResult cols = db->exec(
            "SELECT a.attname, t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
            "WHERE a.attrelid = 'public.norvo_documents'::regclass AND a.attnum > 0 AND NOT a.attisdropped "
            "ORDER BY a.attnum");
        QJsonArray columns;
        for (const auto &row : cols.rows)
            columns.append(QJsonObject{{u"name"_s, QString::fromUtf8(row[0])}, {u"type"_s, QString::fromUtf8(row[1])}});
        m_columns = QJsonDocument(columns).toJson(QJsonDocument::Compact);
        db->listen(QString::fromLatin1(kChannel));
    } catch (const DbError &e) {
        if (!m_reportedLoss) // once per outage, not at every retry
            qDebug().noquote() << "RealtimeFeed:" << e.sqlState << e.message;
        return false;
    }
    connect(db.get(), &Database::notified, this, [this](const QString &channel, const QByteArray &payload) {
        if (channel == QLatin1String(kChannel))
            read(payload);
    });
    m_db = std::move(db);
    m_reportedLoss = false;
    return true;
}

// A healthy tick only prunes. The first bad one gives up the pending ids, signals the loss and
// reconnects at once; if that fails, m_reportedLoss is set and later ticks just retry, without
// another signal.
void RealtimeFeed::check()
{
    if (m_db && m_db->isOpen()) {
        prune();
        return;
    }
    if (!m_reportedLoss) {
        qDebug().noquote() << "RealtimeFeed:" << "the change feed's connection is lost";
        m_db.reset();
        m_pending.clear();
        Q_EMIT interrupted();
        connectFeed();
        m_reportedLoss = !m_db;
        return;
    }
    connectFeed();
}

void RealtimeFeed::beginReset()
{
    m_resetting = true;
}

void RealtimeFeed::discardThrough(qint64 changeId)
{
    m_resetting = false;
    // Pending ids 8, 9 and 12 with changeId 9 leave 12; the kept maximum makes read() drop a
    // notification for 9 that arrives later.
    m_discardThrough = std::max(m_discardThrough, changeId);
    m_pending.removeIf([changeId](qint64 id) { return id <= changeId; });
}

void RealtimeFeed::read(const QByteArray &payload)
{
    bool ok = false;
    const qint64 id = payload.toLongLong(&ok);
    if (!ok || id <= m_discardThrough)
        return;
    m_pending.append(id);
    // Notifications come in bursts: read all that arrived together in one statement.
    if (!std::exchange(m_flushQueued, true))
        QMetaObject::invokeMethod(this, &RealtimeFeed::flush, Qt::QueuedConnection);
}

void RealtimeFeed::flush()
{
    // Cleared before the work, so that an id arriving from now on queues a flush again.
    m_flushQueued = false;
    while (!m_pending.isEmpty() && m_db) {
        const QList<qint64> batch = m_pending.mid(0, kMaxBatch);
        m_pending.remove(0, batch.size());
        // Ids 4, 7 and 9 become the array literal {4,7,9}; a size above 1 means an id already
        // follows the brace.
        QByteArray ids = "{";
        for (qint64 id : batch)
            ids += (ids.size() > 1 ? "," : "") + QByteArray::number(id);
        ids += '}';
        DbResult res;
        try {
            res = m_db->exec(
                "SELECT c.id, c.type, norvo_local.change_row_text(c.record, c.data), "
                "norvo_local.change_row_text(c.old_record, c.old_data), "
                "to_char(c.commit_timestamp AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
                "k.r ->> 'path', k.r ->> 'collection_path', k.r ->> 'document_id' "
                "FROM norvo_local.document_changes c, LATERAL (SELECT coalesce(c.record, c.old_record) AS r) k "
                "WHERE c.id = ANY($1::bigint[])",
                {ids});
        } catch (const DbError &e) {
            qDebug().noquote() << "RealtimeFeed:" << e.sqlState << e.message;
            // The failed batch has already left the list; the rest is dropped too, since the
            // subscribers are told to start over.
            m_pending.clear();
            Q_EMIT interrupted();
            return;
        }
        // The statement has no ORDER BY, so its rows are looked up by id and emitted in batch
        // order.
        QHash<qint64, qsizetype> rowOf;
        for (qsizetype i = 0; i < res.rows.size(); ++i)
            rowOf.insert(res.rows[i][0].toLongLong(), i);
        for (qint64 id : batch) {
            if (id <= m_discardThrough)
                continue;
            const auto at = rowOf.constFind(id);
            if (at == rowOf.cend()) {
                if (m_resetting)
                    continue; // wiped by the reset under way
                // Pruned before we read it: the subscribers must load again.
                qDebug().noquote() << "RealtimeFeed:" << "change" << id << "is gone before delivery";
                Q_EMIT interrupted();
                continue;
            }
            const auto &row = res.rows[*at];
            RealtimeChange change;
            change.type = QString::fromLatin1(row[1]);
            change.record = row[2];
            change.oldRecord = row[3];
            change.commitTimestamp = row[4];
            change.path = QString::fromUtf8(row[5]);
            change.collectionPath = QString::fromUtf8(row[6]);
            change.documentId = QString::fromUtf8(row[7]);
            change.columns = m_columns;
            Q_EMIT changed(change);
        }
    }
}

void RealtimeFeed::prune()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastPrune < kPruneIntervalMs)
        return;
    // Set before the statement, so that a failed delete also waits a minute for its next try.
    m_lastPrune = now;
    try {
        m_db->exec("DELETE FROM norvo_local.document_changes WHERE commit_timestamp < now() - interval '10 minutes'");
    } catch (const DbError &e) {
        qDebug().noquote() << "RealtimeFeed:" << e.sqlState << e.message;
    }
}
