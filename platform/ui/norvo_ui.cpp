#include "norvo_ui.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QTranslator>
#include <QUrl>

using namespace Qt::StringLiterals;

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

bool NorvoUi::installQtTranslations()
{
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(u"qtbase_ar"_s, folder)) {
        qDebug().noquote() << "NorvoUi: Qt's Arabic translations are missing from" << folder;
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
