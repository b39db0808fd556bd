/*
 * Holds one child and drives a single update check. Enabling it queues the check through two
 * zero-delay timers; the coroutine then asks the service and either ends at once or opens a dialog
 * and waits for it. As the widget can go away during a wait, the coroutine tests a QPointer to it
 * before going on.
 */
#include "widgets/norvo_update_checker.h"

#include "services/norvo_update_service.h"
#include "widgets/norvo_update_dialog.h"

#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

NorvoUpdateChecker::NorvoUpdateChecker(QWidget *child, bool enabled, QWidget *parent)
    : QWidget(parent), m_child(child), m_enabled(enabled)
{
    setObjectName(u"updateChecker"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    if (m_enabled)
        schedule();
}

NorvoUpdateChecker::~NorvoUpdateChecker() = default;

NorvoUpdateDialog *NorvoUpdateChecker::dialog() const
{
    return m_dialog.data();
}

void NorvoUpdateChecker::setCheckEnabled(bool enabled)
{
    const bool wasEnabled = m_enabled;
    m_enabled = enabled;
    if (enabled && !wasEnabled)
        schedule();
}

void NorvoUpdateChecker::schedule()
{
    // Turning the check off later does not withdraw one that is already queued.
    if (m_scheduled || !m_enabled)
        return;
    m_scheduled = true; // never reset: one check in the life of the wrapper
    // Queued behind the paint that the change brings, so the check runs after that frame.
    QTimer::singleShot(0, this, [this] {
        update();
        QTimer::singleShot(0, this, [this] { check(); });
    });
}

QCoro::Task<> NorvoUpdateChecker::check()
{
    QPointer self(this);
    ++m_checks;
    std::optional<NorvoRelease> release;
    try {
        release = co_await NorvoUpdateService::availableUpdate();
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoUpdateChecker: check failed:" << QString::fromUtf8(e.what());
    } catch (...) {
        qDebug().noquote() << "NorvoUpdateChecker: check failed";
    }
    if (!self)
        co_return;
    // A failed request also arrives here with no release, so it ends just like having no update.
    if (!release) {
        m_done = true;
        emit checkFinished(false);
        co_return;
    }
    auto *dialog = new NorvoUpdateDialog(*release, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    // The task is kept and awaited only after the signal, so listeners hear of the offer while the
    // dialog is open and dialog() returns it. m_done follows once the dialog has ended.
    QCoro::Task<int> shown = dialog->run(); // on screen from here
    emit checkFinished(true);
    co_await std::move(shown);
    if (!self)
        co_return;
    m_done = true;
}
