#pragma once

#include "services/firestore/query_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <optional>

class AggregateQuery;
class QuerySnapshotStream;

// One equality filter of a query: the field and the value it must equal (null allowed).
struct QueryFilter
{
    QString field;
    QVariant value;
};

// A query over one collection: equality filters in the order they were added, at most one list
// filter (whereIn), one order field and a limit. Immutable: where(), whereIn(), orderBy() and
// limit() return new queries.
//
// A query with at least one filter and no null filter value goes to the server as JSON containment
// (type-sensitive: 5 does not match "5"); any other query reads the whole collection and compares
// every filter by text form. A list filter goes to the server by text form (one request per chunk
// of values) together with the equality filters that would, or else is compared here (and so is
// everything when that read fails, as for a filtered read); a live query compares it here. Ordering and the limit are always applied here, after the read.
class Query
{
public:
    Query where(QString field, QVariant value) const;
    // The field's text form is one of values (no value matches nothing); replaces an earlier list.
    Query whereIn(QString field, QStringList values) const;
    Query orderBy(QString field, bool descending = false) const;
    Query limit(int count) const;

    QCoro::Task<QuerySnapshot> get() const;
    QSharedPointer<QuerySnapshotStream> snapshots() const;
    AggregateQuery count() const;

    const QString &path() const { return m_path; }
    const QList<QueryFilter> &filters() const { return m_filters; }
    const std::optional<QString> &orderField() const { return m_orderField; }
    bool isDescending() const { return m_descending; }
    std::optional<int> limitCount() const { return m_limit; }

    bool hasNullFilter() const;
    bool hasListFilter() const { return m_inField.has_value(); }
    bool goesToServer() const { return !m_filters.isEmpty() && !hasNullFilter(); }
    // Field to value in filter order; a later filter on a field replaces an earlier one.
    QVariantMap serverEquals() const;

    // The query's client step on stored document maps: the text filter of the equality filters
    // (unless the server filtered them) and of the list filter (unless the server did), then the
    // order and the limit.
    QList<QVariantMap> applyTo(QList<QVariantMap> documents, bool filteredOnServer, bool listOnServer = false) const;
    // A snapshot of stored document maps, each display-converted.
    QuerySnapshot snapshotOf(const QList<QVariantMap> &documents) const;

protected:
    explicit Query(QString path) : m_path(std::move(path)) {}

private:
    static QCoro::Task<QuerySnapshot> run(Query query);

    QString m_path;
    QList<QueryFilter> m_filters;
    std::optional<QString> m_inField;
    QStringList m_inValues;
    std::optional<QString> m_orderField;
    bool m_descending = false;
    std::optional<int> m_limit;
};
