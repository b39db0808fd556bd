#include "desktop_push_binding.h"

#include <QDebug>
#include <stdexcept>

QCoro::Task<> DesktopPushBinding::start(QString appId)
{
    Q_UNUSED(appId);
    throw std::runtime_error("no push client is registered on this desktop");
    co_return;
}

QCoro::Task<> DesktopPushBinding::bindUser(QString externalId)
{
    Q_UNUSED(externalId);
    qDebug().noquote() << "Push:" << "no push client on this desktop; the device is not bound";
    co_return;
}

QCoro::Task<> DesktopPushBinding::unbindUser()
{
    co_return;
}

QCoro::Task<bool> DesktopPushBinding::requestPermission()
{
    co_return false;
}
