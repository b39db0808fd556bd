#pragma once

#include "secure_store.h"

#include <QHash>

// A secure store in memory, for tests. It can be made unreachable to act like a locked or
// missing keyring: every operation then throws, and nothing changes.
class MemorySecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void setReachable(bool reachable) { m_readable = m_writable = reachable; }
    // Only reads, or only writes and removals, fail.
    void setReadable(bool readable) { m_readable = readable; }
    void setWritable(bool writable) { m_writable = writable; }
    // Direct access for test setup and checks, bypassing reachability.
    QHash<QString, QString> &values() { return m_values; }

private:
    void check(bool allowed, const char *what) const;

    QHash<QString, QString> m_values;
    bool m_readable = true;
    bool m_writable = true;
};
