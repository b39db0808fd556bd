/*
 * Shows one release and drives its download inside a single dialog. The constructor builds the
 * widgets once; after that the handlers change m_downloading, m_progress, m_error and m_keptPath,
 * then call refresh(), which derives texts, visibility and size from them. run() shows the dialog
 * and waits for its result code, while install() is a second coroutine started by the install
 * button. isClosable() decides whether a close request is honoured. While the dialog is visible
 * over a parent, an application-wide event filter keeps input from the parent's window.
 */
#include "widgets/norvo_update_dialog.h"

#include "dovrane_theme.h"
#include "services/norvo_error.h"
#include "services/norvo_update_service.h"
#include "ui/norvo_ui_result.h"
#include "ui/norvo_widget_kit.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr auto errorRed = "#C62828";

// Mouse moves, paint and focus events are not listed, so the window behind still repaints and
// updates normally while its clicks and keys are held back.
bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

} // namespace

// CustomizeWindowHint with only the title hint asks for a title bar without the default buttons.
NorvoUpdateDialog::NorvoUpdateDialog(NorvoRelease release, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_release(std::move(release))
{
    setObjectName(u"updateDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setFixedWidth(dialogWidth);
    const QString title = u"تحديث الدوفران "_s + m_release.version;
    setWindowTitle(title);

    auto *icon = new QLabel(this);
    icon->setObjectName(u"updateDialogIcon"_s);
    icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(42, 42));
    icon->setFixedSize(42, 42);

    auto *titleLabel = NorvoWidgetKit::label(title, u"updateDialogTitle"_s, this);
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(19);
    titleLabel->setFont(titleFont);
    titleLabel->setStyleSheet(u"color: %1;"_s.arg(QColor(DovraneTheme::navy).name()));

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(icon);
    head->addWidget(titleLabel, 1);

    auto *notes = NorvoWidgetKit::label(m_release.notes.isEmpty() ? u"يتوفر إصدار جديد يتضمن تحسينات وإصلاحات."_s
                                                                  : m_release.notes,
                                        u"updateDialogNotes"_s, this);
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_mandatoryLine = NorvoWidgetKit::label(u"هذا تحديث ضروري لمتابعة استخدام التطبيق."_s, u"updateDialogMandatory"_s, this);
    m_mandatoryLine->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(QString::fromLatin1(errorRed)));
    m_mandatoryLine->setVisible(m_release.mandatory);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(u"updateDialogProgress"_s);
    // A thousand steps are finer than the pixels available: 430 minus the two 24 pixel margins
    // leaves 382 for the bar.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(8);
    m_progressText = NorvoWidgetKit::label({}, u"updateDialogProgressText"_s, this);
    m_progressText->setAlignment(Qt::AlignCenter);

    m_errorLabel = NorvoWidgetKit::label({}, u"updateDialogError"_s, this);
    m_errorLabel->setStyleSheet(u"color: %1;"_s.arg(QString::fromLatin1(errorRed)));
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_keptLabel = NorvoWidgetKit::label({}, u"updateDialogKept"_s, this);
    m_keptLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_later = new QPushButton(u"لاحقاً"_s, this);
    m_later->setObjectName(u"updateDialogLater"_s);
    DovraneTheme::setVariant(m_later, u"text"_s);
    // Later ends with Rejected and Close with Accepted, so the code from run() tells them apart.
    // refresh() never shows both, as one needs an empty m_keptPath and the other a filled one.
    // Both call done(), which does not pass through reject(), hence their own isClosable() test.
    connect(m_later, &QPushButton::clicked, this, [this] {
        if (isClosable())
            done(QDialog::Rejected);
    });

    m_close = new QPushButton(u"إغلاق"_s, this);
    m_close->setObjectName(u"updateDialogClose"_s);
    DovraneTheme::setVariant(m_close, u"text"_s);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (isClosable())
            done(QDialog::Accepted);
    });

    m_install = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), u"تنزيل وتثبيت"_s, this);
    m_install->setObjectName(u"updateDialogInstall"_s);
    DovraneTheme::setVariant(m_install, u"filled"_s);
    m_install->setDefault(true);
    connect(m_install, &QPushButton::clicked, this, [this] { install(); });

    // Right to left, the leading stretch takes the right side and the buttons gather at the left,
    // with install outermost.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    actions->addWidget(m_later);
    actions->addWidget(m_close);
    actions->addWidget(m_install);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(12);
    layout->addLayout(head);
    layout->addWidget(notes);
    layout->addWidget(m_mandatoryLine);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_progressText);
    layout->addWidget(m_errorLabel);
    layout->addWidget(m_keptLabel);
    layout->addLayout(actions);

    // Must come last: refresh() dereferences the labels, the bar and the buttons created above.
    refresh();
}

// Needed for a dialog destroyed while still visible: when the base destructor hides it, this
// class's hideEvent() can no longer run.
NorvoUpdateDialog::~NorvoUpdateDialog()
{
    qApp->removeEventFilter(this);
}

// A mandatory release starts out as not closable and becomes closable once a path is kept.
// Pressing install again clears that path, so the dialog is locked once more until the new attempt
// keeps a file.
bool NorvoUpdateDialog::isClosable() const
{
    if (m_downloading)
        return false;
    return !m_release.mandatory || !m_keptPath.isEmpty();
}

// A refused request is simply dropped and the dialog stays open. Escape after a file was kept
// still gives Rejected, unlike the Close button.
void NorvoUpdateDialog::reject()
{
    // Escape and the window's close box end here.
    if (isClosable())
        QDialog::reject();
}

// The connections are made before show(), so no close can slip by unnoticed. The dialog is not
// deleted here; that stays with its owner.
QCoro::Task<int> NorvoUpdateDialog::run()
{
    NorvoUiResult<int> result;
    const auto complete = result.completer();
    connect(this, &QDialog::finished, this, [complete](int code) { complete(code); });
    // Captures the completer alone: when destroyed is emitted, the NorvoUpdateDialog part of the
    // object is already gone.
    connect(this, &QObject::destroyed, [complete] { complete(QDialog::Rejected); });
    // Without a parent the event filter has no window to hold back, so real modality takes its
    // place.
    if (!parentWidget())
        setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    co_return co_await result;
}

void NorvoUpdateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Not modal in the toolkit's sense: a blocked window gets no clicks at all, and a click outside
    // must be able to close the dialog. The window behind is held back here instead.
    m_behind = parentWidget() ? parentWidget()->window() : nullptr;
    if (m_behind)
        qApp->installEventFilter(this);
}

void NorvoUpdateDialog::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    m_behind = nullptr;
    QDialog::hideEvent(event);
}

bool NorvoUpdateDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application and sees events for all kinds of objects, so the widget
    // check must precede the cast. The dialog is its own window(), which keeps its own input out
    // of this branch.
    if (m_behind && watched->isWidgetType() && isInputEvent(event->type())) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() == m_behind) {
            // Queued, so that closing, and whatever the code awaiting run() does next, starts
            // after this filter has returned. reject() tests isClosable() again, since a download
            // may have begun in between.
            if (event->type() == QEvent::MouseButtonPress && isClosable())
                QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
            // Swallowed even when the dialog cannot close, so the click does not also act on the
            // window behind.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A report arriving after the attempt has ended is ignored; otherwise it would fill m_progress
// again.
void NorvoUpdateDialog::setProgress(double fraction)
{
    if (!m_downloading)
        return;
    m_progress = std::clamp(fraction, 0.0, 1.0);
    refresh();
}

// The part before the first co_await runs within the click itself, so m_downloading is set before
// a second click can arrive. A retry also drops the previous error and kept path.
QCoro::Task<> NorvoUpdateDialog::install()
{
    if (m_downloading)
        co_return;
    // The dialog can be deleted while the download is awaited. This guarded pointer serves both
    // the progress callback and the check after the await.
    QPointer self(this);
    m_downloading = true;
    m_progress = 0.0;
    m_error.clear();
    m_keptPath.clear();
    refresh();

    QString kept;
    QString failure;
    try {
        // A named callback: a capturing temporary inside the awaited call is not safe with GCC 12.
        NorvoWindowsUpdateRunner::Progress onProgress = [self](double fraction) {
            if (self)
                self->setProgress(fraction);
        };
        kept = co_await NorvoUpdateService::install(m_release, std::move(onProgress));
    } catch (const NorvoError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        // Other errors may carry the server's address: logged, not shown.
        qDebug().noquote() << "NorvoUpdateDialog: install failed:" << QString::fromUtf8(e.what());
        failure = u"تعذر تنزيل التحديث. حاول مجددًا."_s;
    }
    // Up to here only locals are used after the await; members may be touched only once this check
    // has passed.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        qDebug().noquote() << "NorvoUpdateDialog: install failed:" << failure;
        m_downloading = false;
        m_progress.reset();
        m_error = failure;
        refresh();
        // Emitted after the state is settled, so a slot already finds errorText() filled and
        // isDownloading() false.
        emit installFinished(false);
        co_return;
    }
#ifdef Q_OS_WIN
    // The installer runs and the application is ending: the dialog stays as it is.
    Q_UNUSED(kept);
#else
    // Filling m_keptPath is what unlocks isClosable() for a mandatory release and makes refresh()
    // offer Close instead of Later.
    m_downloading = false;
    m_progress.reset();
    m_keptPath = QDir::toNativeSeparators(kept);
    refresh();
#endif
    // On Windows this is emitted with m_downloading still true, so the dialog remains locked while
    // the application ends.
    emit installFinished(true);
}

// Safe to repeat, as it reads the state and changes only widgets. Call it after each change to the
// four state fields.
void NorvoUpdateDialog::refresh()
{
    const bool downloading = m_downloading && m_progress.has_value();
    m_progressBar->setVisible(downloading);
    m_progressText->setVisible(downloading);
    if (downloading) {
        // A fraction of 0.256 sets the bar to 256 of 1000 and the text to 26%, since both are
        // rounded to the nearest whole number.
        m_progressBar->setValue(int(std::lround(*m_progress * 1000)));
        m_progressText->setText(u"جاري التنزيل "_s + QString::number(std::lround(*m_progress * 100)) + u'%');
    }
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_keptLabel->setText(m_keptPath.isEmpty() ? QString()
                                              : u"تم تنزيل ملف التحديث والتحقق من سلامته، وهو محفوظ في: "_s
                                                    + NorvoWidgetKit::leftToRightIsolate(m_keptPath));
    m_keptLabel->setVisible(!m_keptPath.isEmpty());
    m_later->setVisible(!m_release.mandatory && !m_downloading && m_keptPath.isEmpty());
    m_close->setVisible(!m_downloading && !m_keptPath.isEmpty());
    m_install->setEnabled(!m_downloading);
    // The width is fixed, so this only fits the height to the lines now shown or hidden.
    adjustSize();
}
