#include "realtime_feed.h"

#include "database.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kChannel = "norvo_document_changes";
constexpr int kCheckIntervalMs = 1000;
constexpr qint64 kPruneIntervalMs = 60 * 1000;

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

RealtimeFeed::RealtimeFeed(QString conninfo, QObject *parent)
    : QObject(parent)
    , m_conninfo(std::move(conninfo))
    , m_check(new QTimer(this))
{
    connectFeed();
    // A dead connection shows only as a bad status: look at it often.
    m_check->setInterval(kCheckIntervalMs);
    connect(m_check, &QTimer::timeout, this, &RealtimeFeed::check);
    m_check->start();
}

RealtimeFeed::~RealtimeFeed() = default;

bool RealtimeFeed::connectFeed()
{
    m_db.reset();
    auto db = std::make_unique<Database>();
    // Named, so that the feed's session can be told apart in pg_stat_activity.
    const QString conninfo = m_conninfo.contains(u"://"_s) ? m_conninfo
                                                           : m_conninfo + u" application_name=norvo_realtime_feed"_s;
    try {
        db->open(conninfo);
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

void RealtimeFeed::check()
{
    if (m_db && m_db->isOpen()) {
        prune();
        return;
    }
    if (!m_reportedLoss) {
        qDebug().noquote() << "RealtimeFeed:" << "the change feed's connection is lost";
        m_db.reset();
        Q_EMIT interrupted();
        connectFeed();
        m_reportedLoss = !m_db;
        return;
    }
    connectFeed();
}

void RealtimeFeed::read(const QByteArray &payload)
{
    bool ok = false;
    const qint64 id = payload.toLongLong(&ok);
    if (!ok || !m_db)
        return;
    DbResult res;
    try {
        res = m_db->exec(
            "SELECT c.type, c.record::text, c.old_record::text, "
            "to_char(c.commit_timestamp AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
            "k.r ->> 'path', k.r ->> 'collection_path', k.r ->> 'document_id' "
            "FROM norvo_local.document_changes c, LATERAL (SELECT coalesce(c.record, c.old_record) AS r) k "
            "WHERE c.id = $1",
            {id});
    } catch (const DbError &e) {
        qDebug().noquote() << "RealtimeFeed:" << e.sqlState << e.message;
        return;
    }
    if (res.rows.isEmpty())
        return; // pruned or emptied by a reset meanwhile
    const auto &row = res.rows.first();
    RealtimeChange change;
    change.type = QString::fromLatin1(row[0]);
    change.record = row[1];
    change.oldRecord = row[2];
    change.commitTimestamp = row[3];
    change.path = QString::fromUtf8(row[4]);
    change.collectionPath = QString::fromUtf8(row[5]);
    change.documentId = QString::fromUtf8(row[6]);
    Q_EMIT changed(change);
}

void RealtimeFeed::prune()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastPrune < kPruneIntervalMs)
        return;
    m_lastPrune = now;
    try {
        m_db->exec("DELETE FROM norvo_local.document_changes WHERE commit_timestamp < now() - interval '10 minutes'");
    } catch (const DbError &e) {
        qDebug().noquote() << "RealtimeFeed:" << e.sqlState << e.message;
    }
}
