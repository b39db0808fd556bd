#pragma once

#include <QtGlobal>
#include <atomic>

class Database;

// Keeps the planner's picture of the document table current while documents arrive in bulk:
// after a write it served, the server analyses the table once the rows written since the last
// analysis reach a fifth of the table (at least 1000), rather than waiting for autovacuum.
class DocumentStatistics
{
public:
    // Counts rows written; runs the analysis on db (outside any transaction) when it is due and no
    // other request is running one. Never throws.
    void noteWritten(Database &db, qint64 rows);

private:
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_rowsAtAnalysis{0};
    std::atomic<bool> m_running{false};
};
