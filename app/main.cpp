/*
 * Brings the application up inside a window supplied by the host. Application-wide settings come
 * first, then the backend client, and last the root screen, which is given the outcome of the
 * backend start as a text. A failed backend therefore does not stop the start; the same text stays
 * readable through startupError. Work that can wait, namely the push client and the scripted exit,
 * hangs on the root's first-frame signal.
 */
#include "main.h"

#include "app_settings.h"
#include "backend/backend_error.h"
#include "backend/norvo_backend.h"
#include "norvo_admin_app.h"
#include "services/norvo_push.h"
#include "services/auth_service.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_wheel_guard.h"
#include "dovrane_theme.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Written once per call of start, before the root screen is built from it; empty means that the
// backend client started.
QString g_startupError;

// The backend's address never reaches the screen or the log.
QString withoutAddress(QString text, const QUrl &url)
{
    // The order matters: the longest form goes first. Were the host replaced first, the full
    // address would no longer match and its remaining parts would stay in the text.
    for (const QString &part : {url.toString(), url.toString(QUrl::RemoveScheme), url.host()}) {
        const QString trimmed = part.trimmed();
        // An empty part would match between all characters, and a single one such as "/" would
        // wipe out unrelated text.
        if (trimmed.size() > 1)
            text.replace(trimmed, u"…"_s, Qt::CaseInsensitive);
    }
    return text;
}

QCoro::Task<> initializePushAfterFirstFrame()
{
    // Push is optional, so a standard exception from either step ends in the log and not in the
    // application. The login comes second because it needs the initialised client, and it is
    // skipped when nobody is signed in.
    try {
        co_await initializeNorvoOneSignal();
        if (const auto user = AuthService::auth().currentUser())
            co_await norvoOneSignalLogin(user->uid());
        qDebug().noquote() << "AL DOVRANE: OneSignal initialized successfully";
    } catch (const std::exception &e) {
        qDebug().noquote() << "AL DOVRANE OneSignal startup error: " + QString::fromUtf8(e.what());
    }
}

// NORVO_QUIT_AFTER_FIRST_FRAME lets a script check that the program starts: "1" ends it after its
// first frame, a file's path once that file exists after the first frame.
void quitAfterFirstFrameWhenAsked(NorvoAdminApp *root)
{
    const QString asked = qEnvironmentVariable("NORVO_QUIT_AFTER_FIRST_FRAME");
    if (asked.isEmpty())
        return;
    QObject::connect(root, &NorvoAdminApp::firstFramePainted, root, [root, asked] {
        qDebug().noquote() << "AL DOVRANE: first frame painted";
        if (asked == u"1") {
            QCoreApplication::quit();
            return;
        }
        // The file is looked for only from the first frame on, every 100 ms. The timer belongs to
        // the root and ends with it.
        auto *poll = new QTimer(root);
        QObject::connect(poll, &QTimer::timeout, root, [asked] {
            if (QFileInfo::exists(asked))
                QCoreApplication::quit();
        });
        poll->start(100);
    });
}

} // namespace

namespace NorvoApp {

QString startupError()
{
    return g_startupError;
}

QString initializeBackend()
{
    // The address is fetched outside the try block because both handlers need it to strip it from
    // their error text.
    const QUrl url = NorvoBackend::defaultUrl();
    try {
        NorvoBackend::initialize(url, NorvoBackend::defaultAnonKey());
        return {};
    } catch (const NorvoBackendError &e) {
        return withoutAddress(e.message(), url);
    } catch (const std::exception &e) {
        return withoutAddress(QString::fromUtf8(e.what()), url);
    }
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/assets/images/app_icon_%1.png"_s.arg(size), QSize(size, size));
    return icon;
}

NorvoAdminApp *start(QWidget *window, const QStringList &arguments)
{
    Q_UNUSED(arguments); // the host hands them over; nothing reads them
    QApplication::setLayoutDirection(Qt::RightToLeft); // Qt's own dialogs follow it too
    NorvoUi::installQtTranslations();
    NorvoWheelGuard::install();
    QCoreApplication::setApplicationVersion(AppSettings::appVersion());
    // The cast gives null when the running instance is not a QApplication; the theme is then
    // skipped.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        DovraneTheme::apply(*application);

    g_startupError = initializeBackend();
    if (!g_startupError.isEmpty())
        qDebug().noquote() << "AL DOVRANE: backend start-up failed:" << g_startupError;

    window->setLayoutDirection(Qt::RightToLeft);
    // A layout the host already installed is kept and extended, since a widget can hold only one.
    // Only a new one gets zero margins.
    QLayout *layout = window->layout();
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto *root = new NorvoAdminApp(g_startupError, window);
    layout->addWidget(root);
    // The coroutine is tied to qApp, not to the root, so its continuation does not depend on the
    // window.
    QObject::connect(root, &NorvoAdminApp::firstFramePainted, root,
                     [] { QCoro::connect(initializePushAfterFirstFrame(), qApp, [] {}); });
    quitAfterFirstFrameWhenAsked(root);
    return root;
}

} // namespace NorvoApp
