/*
 * Describes a table or view by asking the PostgreSQL catalog once, in a single query that returns
 * one JSON text, and turning that into columns and primary key. cached() puts a process-wide map
 * in front of load(), keyed by the name alone, so callers share entries whichever Database they
 * pass.
 */
#include "table_info.h"

#include "database.h"
#include "sql_builder.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

std::optional<TableInfo> TableInfo::cached(Database &db, const QString &name)
{
    // Requests of several workers read it at once; a table looked up twice meanwhile is harmless.
    static QMutex mutex;
    static QHash<QString, TableInfo> tables;
    {
        // The lock covers the map only and is released before the query, so a slow database holds
        // up no other lookup.
        QMutexLocker lock(&mutex);
        if (const auto it = tables.constFind(name); it != tables.constEnd())
            return *it;
    }
    std::optional<TableInfo> found = load(db, name);
    if (found) {
        QMutexLocker lock(&mutex);
        tables.insert(name, *found);
    }
    return found;
}

std::optional<TableInfo> TableInfo::load(Database &db, const QString &name)
{
    // System columns (attnum below 1) and dropped ones are left out. WITH ORDINALITY keeps the
    // key's own order: a primary key (b, a) gives ["b","a"] even when a is the table's first
    // column. The relkind list admits tables, views, materialized views, partitioned and foreign
    // tables, but not indexes or sequences.
    const DbResult r = db.exec(
        "SELECT json_build_object("
        " 'columns', (SELECT coalesce(json_agg(json_build_object("
        "      'name', a.attname, 'type', format_type(a.atttypid, a.atttypmod),"
        "      'default', pg_get_expr(d.adbin, d.adrelid), 'generated', a.attgenerated <> '') ORDER BY a.attnum), '[]')"
        "    FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
        "    WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped),"
        " 'pk', (SELECT coalesce(json_agg(a.attname ORDER BY k.n), '[]')"
        "    FROM pg_index i CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n)"
        "    JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum"
        "    WHERE i.indrelid = c.oid AND i.indisprimary))::text "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = 'public' AND c.relname = $1 AND c.relkind IN ('r', 'v', 'm', 'p', 'f')",
        {name});
    if (r.rows.isEmpty())
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(r.scalar()).object();
    TableInfo t;
    t.name = name;
    for (const QJsonValue &v : o.value("columns").toArray()) {
        const QJsonObject c = v.toObject();
        t.columns.append({c.value("name").toString(), c.value("type").toString(), c.value("default").toString(),
                          c.value("generated").toBool()});
    }
    // Stays empty for a view, which has no primary index.
    for (const QJsonValue &v : o.value("pk").toArray())
        t.primaryKey << v.toString();
    return t;
}

// The match is exact and case-sensitive. The pointer leads into this object's own list, so it must
// not outlive the TableInfo, such as the copy cached() returns.
const TableInfo::Column *TableInfo::column(const QString &name) const
{
    for (const Column &c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

QByteArray TableInfo::qualifiedName() const
{
    // The schema can be fixed because load() looks in public alone.
    return "public." + SqlBuilder::quoteIdent(name);
}
