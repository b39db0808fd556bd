#include "norvo_ui.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {

std::function<void()> &closeHandler()
{
    static std::function<void()> handler;
    return handler;
}

std::function<bool(const QUrl &)> &openUrlHandler()
{
    static std::function<bool(const QUrl &)> handler;
    return handler;
}

} // namespace

void NorvoUi::closeApplication()
{
    if (const auto &handler = closeHandler()) {
        handler();
        return;
    }
    QCoreApplication::quit();
}

void NorvoUi::setCloseApplicationHandler(std::function<void()> handler)
{
    closeHandler() = std::move(handler);
}

bool NorvoUi::openUrl(const QUrl &url)
{
    if (const auto &handler = openUrlHandler())
        return handler(url);
    return QDesktopServices::openUrl(url);
}

void NorvoUi::setOpenUrlHandler(std::function<bool(const QUrl &)> handler)
{
    openUrlHandler() = std::move(handler);
}
