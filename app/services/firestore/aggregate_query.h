#pragma once

#include "services/firestore/aggregate_query_snapshot.h"
#include "services/firestore/query.h"

// The count of a query. Without a null filter value the server counts the rows that contain the
// filters, soft-deleted documents included, order and limit ignored; otherwise it is the size of the
// query's result.
class AggregateQuery
{
public:
    explicit AggregateQuery(Query query) : m_query(std::move(query)) {}

    const Query &query() const { return m_query; }
    QCoro::Task<AggregateQuerySnapshot> get() const;

private:
    static QCoro::Task<AggregateQuerySnapshot> run(Query query);
    Query m_query;
};
