#pragma once

#include "rest_error.h"
#include "sql_builder.h"
#include "table_info.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

struct ApiRequest;

// The query string of a REST request (select, filters, order, limit, offset, on_conflict,
// columns), checked against the table's real columns. Every value becomes a parameter; names
// reach the SQL only as quoted catalog names. Parse errors are thrown as RestError.
class RestQuery
{
public:
    // A column, optionally followed by JSON steps: data->a->>b
    struct ColumnRef
    {
        QString column;
        QList<QPair<bool, QString>> path; // (as text, key)
        QString outputName() const { return path.isEmpty() ? column : path.last().second; }
    };

    static RestQuery parse(const ApiRequest &request, const TableInfo &table);

    // The query as a read runs it: where its select names fields inside the document table's
    // data, the data as the caller may see it is worked out once per row (fromList() joins it)
    // and the select list, filters and order share it, instead of working it out at each use.
    RestQuery forRead() const;
    // " FROM <table> AS _t", and for such a read the join that works out the shown data.
    QByteArray fromList() const;

    // The select list over the table alias _t ("*" gives every column).
    QByteArray selectList(SqlBuilder &b) const;
    // " WHERE ..." over _t, or nothing when there are no filters.
    void appendWhere(SqlBuilder &b) const;
    // " ORDER BY ...": the asked order, then the primary key so that pages are stable.
    void appendOrder(SqlBuilder &b) const;

    bool hasFilters() const { return !m_filters.isEmpty(); }
    std::optional<qint64> limit() const { return m_limit; }
    std::optional<qint64> offset() const { return m_offset; }
    const QStringList &onConflict() const { return m_onConflict; }
    const QStringList &columns() const { return m_columns; } // the "columns" parameter, if sent

    // A table column named in a write body or parameter, or a PGRST204 refusal.
    static void checkWritable(const TableInfo &table, const QString &name);

private:
    struct Filter
    {
        ColumnRef ref;
        QString op;
        bool negate = false;
        QString value;
    };
    struct Order
    {
        ColumnRef ref;
        bool descending = false;
        int nulls = 0; // 0 default, 1 first, 2 last
    };
    struct SelectItem
    {
        ColumnRef ref;
        QString alias;
    };

    QByteArray expression(SqlBuilder &b, const ColumnRef &ref) const;
    // A column as the caller may see it.
    QByteArray columnSql(const QString &column) const;
    QByteArray condition(SqlBuilder &b, const Filter &f) const;
    // Comparisons of indexed field texts implied by the filter, which let an index serve it in path
    // order under the row policy; empty when none applies.
    QByteArray indexedConditions(SqlBuilder &b, const Filter &f) const;

    // The caller's view of the data as the shown-data join _v holds it.
    QByteArray shownData() const;

    const TableInfo *m_table = nullptr;
    bool m_sharedShownData = false;
    bool m_star = true;
    QList<SelectItem> m_select;
    QList<Filter> m_filters;
    QList<Order> m_order;
    std::optional<qint64> m_limit;
    std::optional<qint64> m_offset;
    QStringList m_onConflict;
    QStringList m_columns;
};
