#pragma once

#include <QEventLoop>
#include <QTimer>
#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

// Runs the event loop until a task ends and hands back its result, or rethrows its exception
// (QCoro::waitFor never returns when the task throws). The time limit only catches hangs.
namespace TaskWait {

namespace detail {

template <typename T>
struct State
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

template <typename T>
QCoro::Task<> drive(std::shared_ptr<State<T>> state, QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value = co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

} // namespace detail

template <typename T>
T wait(QCoro::Task<T> &&task, int hangMs = 60000)
{
    auto state = std::make_shared<detail::State<T>>();
    detail::drive<T>(state, std::move(task));
    if (!state->done) {
        QTimer::singleShot(hangMs, &state->loop, [s = state.get()] { s->loop.quit(); });
        state->loop.exec();
    }
    if (!state->done)
        throw std::runtime_error("the task did not end (hang)");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Lets tasks run on while the test drives the screens they open (answers their dialogs). The
// runner keeps each task it started alive until it is destroyed; start gives a flag that turns
// true when that task ends.
class Runner
{
public:
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        m_tasks.push_back(run(std::move(task), done));
        return done;
    }

private:
    static QCoro::Task<> run(QCoro::Task<> task, std::shared_ptr<bool> done)
    {
        co_await std::move(task);
        *done = true;
    }

    std::vector<QCoro::Task<>> m_tasks;
};

} // namespace TaskWait
