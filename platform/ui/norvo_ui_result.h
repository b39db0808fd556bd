#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A value that one coroutine awaits and a later event delivers, once: later deliveries are ignored.
// The waiting coroutine is resumed from the event loop, never inside the code that delivers (often
// a destructor or a signal of an object about to go).
template <typename T>
class NorvoUiResult
{
    struct State
    {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    NorvoUiResult() : m_state(std::make_shared<State>()) {}

    void complete(T value) const { deliver(m_state, std::move(value)); }
    std::function<void(T)> completer() const
    {
        return [state = m_state](T value) { deliver(state, std::move(value)); };
    }
    bool isDone() const { return m_state->value.has_value(); }

    bool await_ready() const noexcept { return m_state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    T await_resume() { return std::move(*m_state->value); }

private:
    static void deliver(const std::shared_ptr<State> &state, T value)
    {
        if (state->value)
            return;
        state->value = std::move(value);
        const auto waiter = std::exchange(state->waiter, {});
        if (!waiter)
            return;
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        else
            waiter.resume();
    }

    std::shared_ptr<State> m_state;
};
