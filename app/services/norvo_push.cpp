#include "services/norvo_push.h"

#include "app_settings.h"
#include "push/push_binding.h"
#include "services/norvo_push_router.h"

#include <QCoreApplication>
#include <QDebug>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString _textOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

// Runs a request of the push client on its own; nobody waits for it, so its failure is logged here.
void _detach(QCoro::Task<> task, QString tag)
{
    QCoro::connect(
        [](QCoro::Task<> request, QString tag) -> QCoro::Task<> {
            try {
                co_await std::move(request);
            } catch (...) {
                qDebug().noquote() << tag << _textOf(std::current_exception());
            }
        }(std::move(task), std::move(tag)),
        qApp, [] {});
}

} // namespace

QCoro::Task<> initializeNorvoOneSignal()
{
    PushBinding &binding = PushBinding::instance();
    // A client that cannot start raises here, before any listener exists.
    co_await binding.start(AppSettings::pushAppId());
    // A refusal is no error; there is no detour to the system settings.
    co_await binding.requestPermission();
    binding.setTapHandler([](QVariantMap data) {
        QCoro::connect(NorvoPushRouter::openNotificationFromPush(std::move(data)), qApp, [] {});
    });
}

QCoro::Task<> norvoOneSignalLogin(QString externalId)
{
    _detach(PushBinding::instance().bindUser(std::move(externalId)), u"ONESIGNAL_LOGIN_ERROR:"_s);
    co_return;
}

QCoro::Task<> norvoOneSignalLogout()
{
    _detach(PushBinding::instance().unbindUser(), u"ONESIGNAL_LOGOUT_ERROR:"_s);
    co_return;
}
