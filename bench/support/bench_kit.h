#pragma once
// What the benchmarks that drive the client against a running stand-in share: the output, the
// stand-in's env file, waiting on the event loop and on coroutines, medians and arguments.

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace NorvoBench {

inline QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The stand-in's address and keys, from the env file `tests/support/standin.sh start` writes.
struct Env
{
    QString url;
    QByteArray anonKey;
    QByteArray serviceKey;
};

inline std::optional<Env> readEnv(const QString &file)
{
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Env e;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1).trimmed();
        if (key == "NORVO_BACKEND_URL")
            e.url = QString::fromUtf8(value);
        else if (key == "NORVO_BACKEND_ANON_KEY")
            e.anonKey = value;
        else if (key == "NORVO_SERVICE_ROLE_KEY")
            e.serviceKey = value;
    }
    if (e.url.isEmpty() || e.anonKey.isEmpty() || e.serviceKey.isEmpty())
        return std::nullopt;
    return e;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 300000)
{
    QEventLoop loop;
    QTimer hang;
    hang.setSingleShot(true);
    hang.start(timeoutMs);
    while (!done() && hang.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Waits for a task and passes on its exception (QCoro::waitFor would wait for ever instead).
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    if (!waitUntil([&] { return done; }))
        throw std::runtime_error("the task did not finish");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task)
{
    await([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

inline int intArg(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

} // namespace NorvoBench
