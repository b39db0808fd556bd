#include "realtime_views.h"

#include "database.h"
#include "realtime_feed.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxCallersKept = 10000;

// An array literal of JSON texts: each element quoted, its quotes and backslashes escaped; an
// empty one is NULL.
QByteArray _arrayLiteral(const QList<QByteArray> &items)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        if (items[i].isEmpty()) {
            out += "NULL";
            continue;
        }
        out += '"';
        for (const char c : items[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

} // namespace

RealtimeViews::RealtimeViews(QString conninfo)
    : m_conninfo(std::move(conninfo))
{
}

RealtimeViews::~RealtimeViews() = default;

void RealtimeViews::start()
{
    open();
}

bool RealtimeViews::open()
{
    if (m_db && m_db->isOpen())
        return true;
    auto db = std::make_unique<Database>();
    // Named, so that its session can be told apart in pg_stat_activity.
    const QString conninfo = m_conninfo.contains(u"://"_s) ? m_conninfo
                                                           : m_conninfo + u" application_name=norvo_realtime_views"_s;
    try {
        db->open(conninfo);
    } catch (const DbError &e) {
        qDebug().noquote() << "RealtimeViews:" << e.sqlState << e.message;
        m_db.reset();
        return false;
    }
    m_db = std::move(db);
    return true;
}

bool RealtimeViews::namesCallers(const QString &collection)
{
    return collection == u"users"_s || collection == u"students"_s || collection == u"schools"_s;
}

void RealtimeViews::forget()
{
    m_callers.clear();
}

void RealtimeViews::view(qint64 seq, const RealtimeChange &change, const QList<QByteArray> &claims)
{
    QList<RealtimeView> views(claims.size());
    if (m_callers.size() > kMaxCallersKept)
        m_callers.clear();
    QList<QByteArray> known;
    known.reserve(claims.size());
    for (const QByteArray &c : claims)
        known.append(m_callers.value(c));
    if (m_db || open()) {
        try {
            const DbResult r = m_db->exec(
                "SELECT claims_at, caller::text, seen_record::text, seen_old_record::text "
                "FROM norvo_access.feed_rows($1::jsonb[], $2::jsonb[], $3::jsonb, $4::jsonb)",
                {_arrayLiteral(claims), _arrayLiteral(known),
                 change.record.isEmpty() ? DbParam(nullptr) : DbParam(change.record),
                 change.oldRecord.isEmpty() ? DbParam(nullptr) : DbParam(change.oldRecord)});
            const bool removal = change.type == u"DELETE"_s;
            for (qsizetype i = 0; i < r.rows.size(); ++i) {
                const qsizetype at = r.rows[i][0].toLongLong() - 1;
                if (at < 0 || at >= views.size())
                    continue;
                if (known[at].isEmpty() && !r.nulls[i][1])
                    m_callers.insert(claims[at], r.rows[i][1]);
                RealtimeView &view = views[at];
                const bool newShown = !r.nulls[i][2];
                const bool oldShown = !r.nulls[i][3];
                view.readable = removal ? oldShown : newShown;
                if (newShown)
                    view.record = r.rows[i][2];
                if (oldShown)
                    view.oldRecord = r.rows[i][3];
            }
        } catch (const DbError &e) {
            qDebug().noquote() << "RealtimeViews:" << e.sqlState << e.message;
            m_callers.clear();
        }
    }
    Q_EMIT viewed(seq, views);
}
