/*
 * Ends the application, opens links and loads Qt's Arabic texts. Closing, opening and the check
 * before opening each look for an installed handler first, which then takes the call over
 * entirely; setting an empty function brings the built-in behaviour back. canOpenUrl() settles the
 * common schemes itself and asks the system about the rest. The translations come as two
 * translators, the second answering one context out of the first one's catalogue.
 */
#include "norvo_ui.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The handler is returned by reference, so the setter assigns through the same function that the
// caller reads. It is made on first use and starts empty.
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

std::function<bool(const QUrl &)> &canOpenUrlHandler()
{
    static std::function<bool(const QUrl &)> handler;
    return handler;
}

// The system's handler of a link scheme: the registry's URL protocols on Windows, the desktop's
// x-scheme-handler association elsewhere. The scheme goes in as one argument, never through a shell.
bool systemTakesScheme(const QString &scheme)
{
#if defined(Q_OS_WIN)
    const QSettings classes(u"HKEY_CLASSES_ROOT\\"_s + scheme, QSettings::NativeFormat);
    // A class key is a link scheme only if it holds this value; keys for file types lie under the
    // same root.
    return classes.contains(u"URL Protocol"_s);
#elif defined(Q_OS_MACOS)
    Q_UNUSED(scheme);
    return true;
#else
    const QString xdgMime = QStandardPaths::findExecutable(u"xdg-mime"_s);
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {u"query"_s, u"default"_s, u"x-scheme-handler/"_s + scheme});
    // Blocks the caller for up to 3 seconds, and also ends here if the program could not be
    // started. After kill() the short wait lets the process end before the QProcess object is
    // destroyed.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // The query prints the name of the associated desktop entry, so success with empty output
    // still means that no application takes the scheme.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
        && !query.readAllStandardOutput().trimmed().isEmpty();
#endif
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

bool NorvoUi::canOpenUrl(const QUrl &url)
{
    if (const auto &handler = canOpenUrlHandler())
        return handler(url);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A relative address such as "page.html" has no scheme and stops here, before an empty name
    // could reach the system's lookup.
    if (scheme.isEmpty())
        return false;
    if (scheme == u"http"_s || scheme == u"https"_s || scheme == u"mailto"_s || scheme == u"file"_s)
        return true;
    return systemTakesScheme(scheme);
}

void NorvoUi::setCanOpenUrlHandler(std::function<bool(const QUrl &)> handler)
{
    canOpenUrlHandler() = std::move(handler);
}

namespace {

// Qt 6 asks for the type names of a file picker's list ("Folder", "Drive") in a context of their
// own; the Arabic catalogue has them under the file dialog's, where Qt 5 asked for them.
class FileTypeNames : public QTranslator
{
public:
    FileTypeNames(const QTranslator &catalogue, QObject *parent) : QTranslator(parent), m_catalogue(catalogue) {}

    // No file is loaded into this object, so the base class would call it empty, and
    // installTranslator() reports failure for an empty translator.
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        // A null string makes Qt ask the next installed translator, so other contexts are
        // unaffected.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        return m_catalogue.translate("QFileDialog", sourceText, disambiguation, n);
    }

private:
    // Only a reference: the catalogue has to outlive this object, which is why it is also given as
    // the parent at installation.
    const QTranslator &m_catalogue;
};

} // namespace

bool NorvoUi::installQtTranslations()
{
    static QTranslator *installed = nullptr;
    // Once loaded, further calls do nothing and report success. After a failure the pointer is
    // still null, so a later call tries again.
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
    QCoreApplication::installTranslator(new FileTypeNames(*translator, translator));
    installed = translator;
    return true;
}
