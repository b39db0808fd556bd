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

// A query over one collection: equality filters in the order they were added, one order field and a
// limit. Immutable: where(), orderBy() and limit() return new queries.
//
// A query with at least one filter and no null filter value goes to the server as JSON containment
// (type-sensitive: 5 does not match "5"); any other query reads the whole collection and compares
// every filter by text form. Ordering and the limit are always applied here, after the read.
class Query
{
public:
    Query where(QString field, QVariant value) const;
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
    bool goesToServer() const { return !m_filters.isEmpty() && !hasNullFilter(); }
    // Field to value in filter order; a later filter on a field replaces an earlier one.
    QVariantMap serverEquals() const;

    // The query's client step on stored document maps: the text filter (unless the server filtered
    // them), then the order and the limit.
    QList<QVariantMap> applyTo(QList<QVariantMap> documents, bool filteredOnServer) const;
    // A snapshot of stored document maps, each display-converted.
    QuerySnapshot snapshotOf(const QList<QVariantMap> &documents) const;

protected:
    explicit Query(QString path) : m_path(std::move(path)) {}

private:
    static QCoro::Task<QuerySnapshot> run(Query query);

    QString m_path;
    QList<QueryFilter> m_filters;
    std::optional<QString> m_orderField;
    bool m_descending = false;
    std::optional<int> m_limit;
};
