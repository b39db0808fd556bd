#pragma once
// A secure store whose writes of one key never answer until they are let go: a saved-login list
// that hangs while a flow waits for it.
#include "keychain/memory_secure_store.h"

#include <QCoroTimer>
#include <QTimer>

#include <chrono>

class StallingSecureStore : public MemorySecureStore
{
public:
    explicit StallingSecureStore(QString key) : m_key(std::move(key))
    {
        m_gate.setSingleShot(true);
        m_gate.start(std::chrono::hours(1));
    }

    QCoro::Task<> write(QString key, QString value) override
    {
        if (key == m_key) {
            ++stalled;
            co_await m_gate;
            --stalled;
        }
        co_await MemorySecureStore::write(std::move(key), std::move(value));
    }

    void release() { m_gate.start(0); }

    int stalled = 0;

private:
    const QString m_key;
    QTimer m_gate;
};
