#include "memory_secure_store.h"

using namespace Qt::StringLiterals;

void MemorySecureStore::check(bool allowed, const char *what) const
{
    if (!allowed)
        throw SecureStoreError(u"%1: the in-memory store is unreachable"_s.arg(QLatin1String(what)));
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    check(m_readable, "read");
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    check(m_writable, "write");
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    check(m_writable, "remove");
    m_values.remove(key);
    co_return;
}
