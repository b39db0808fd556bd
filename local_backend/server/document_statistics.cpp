/*
 * Counts written rows and runs ANALYZE when enough have gathered; an atomic flag lets one thread
 * do it while the others return at once.
 */
#include "document_statistics.h"

#include "database.h"

void DocumentStatistics::noteWritten(Database &db, qint64 rows)
{
    if (rows <= 0)
        return;
    const qint64 written = m_written.fetch_add(rows) + rows;
    // With 20000 rows at the last analysis 4000 are needed; with 3000, a fifth is 600 and the
    // minimum applies.
    if (written < qMax<qint64>(1000, m_rowsAtAnalysis.load() / 5))
        return;
    bool idle = false;
    if (!m_running.compare_exchange_strong(idle, true))
        return;
    try {
        db.exec("ANALYZE public.norvo_documents");
        m_rowsAtAnalysis = db.exec("SELECT reltuples::bigint FROM pg_class WHERE oid = 'public.norvo_documents'::regclass")
                               .scalar()
                               .toLongLong();
        m_written = 0;
    } catch (...) {
        // Statistics only: the write itself is done and answered.
    }
    m_running = false;
}
