#include "push_binding.h"

#include "desktop_push_binding.h"

#include <QObject>
#include <QPointer>
#include <QCoroSignal>
#include <exception>

namespace {

// Tells a waiter with a time limit that an unbinding has ended.
class UnbindWatch : public QObject
{
    Q_OBJECT
public:
    std::exception_ptr error;

Q_SIGNALS:
    void ended();
};

QCoro::Task<> runUnbind(QPointer<UnbindWatch> watch)
{
    std::exception_ptr error;
    try {
        co_await PushBinding::instance().unbindUser();
    } catch (...) {
        error = std::current_exception();
    }
    if (watch) {
        watch->error = error;
        emit watch->ended();
    }
}

std::unique_ptr<PushBinding> &installedBinding()
{
    static std::unique_ptr<PushBinding> binding;
    return binding;
}

} // namespace

PushBinding &PushBinding::instance()
{
    auto &binding = installedBinding();
    if (!binding)
        binding = std::make_unique<DesktopPushBinding>();
    return *binding;
}

void PushBinding::setInstance(std::unique_ptr<PushBinding> binding)
{
    installedBinding() = std::move(binding);
}

QCoro::Task<bool> PushBinding::unbindUserWithin(std::chrono::milliseconds cap)
{
    auto watch = std::make_unique<UnbindWatch>();
    auto ended = qCoro(watch.get(), &UnbindWatch::ended, cap);
    runUnbind(watch.get());
    if (!co_await std::move(ended))
        co_return false;
    if (watch->error)
        std::rethrow_exception(watch->error);
    co_return true;
}

#include "push_binding.moc"
