#pragma once
// The floor of a change's delivery: a libpq LISTEN on the stand-in's own change notifications
// (the channel its trigger notifies, one notification per committed change), on the thread of the
// event loop. Link PostgreSQL::PostgreSQL.

#include "bench_kit.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QSocketNotifier>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace NorvoBench {

inline qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class ChangeListener
{
public:
    explicit ChangeListener(const QByteArray &conninfo)
        : m_conn(PQconnectdb(conninfo.constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            out() << "listen: " << PQerrorMessage(m_conn) << Qt::endl;
            return;
        }
        PQclear(PQexec(m_conn, "LISTEN norvo_document_changes"));
        m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_conn), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            const qint64 now = steadyNs();
            PQconsumeInput(m_conn);
            while (PGnotify *n = PQnotifies(m_conn)) {
                PQfreemem(n);
                m_at.push_back(now);
            }
        });
    }
    ~ChangeListener()
    {
        m_notifier.reset();
        PQfinish(m_conn);
    }
    ChangeListener(const ChangeListener &) = delete;
    ChangeListener &operator=(const ChangeListener &) = delete;

    bool isOpen() const { return m_notifier != nullptr; }
    // Notifications so far, and when each came (steadyNs).
    qsizetype count() const { return qsizetype(m_at.size()); }
    qint64 at(qsizetype i) const { return m_at[size_t(i)]; }

private:
    PGconn *m_conn;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<qint64> m_at;
};

} // namespace NorvoBench
