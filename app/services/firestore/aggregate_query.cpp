#include "services/firestore/aggregate_query.h"

#include "services/norvo_document_store.h"

QCoro::Task<AggregateQuerySnapshot> AggregateQuery::get() const
{
    return run(m_query);
}

QCoro::Task<AggregateQuerySnapshot> AggregateQuery::run(Query query)
{
    if (!query.hasNullFilter() && !query.hasListFilter())
        co_return AggregateQuerySnapshot{co_await NorvoDocumentStore::countWhere(query.path(), query.serverEquals())};
    const QuerySnapshot result = co_await query.get();
    co_return AggregateQuerySnapshot{int(result.size())};
}
