#include "norvo_admin_app.h"

#include "pages/auth_gate.h"
#include "pages/backend_error_page.h"
#include "pages/dovrane_full_logo_splash_page.h"
#include "ui/norvo_fade_effect.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_shadow_effect.h"
#include "utils/grade_creation_order.h"
#include "widgets/norvo_connection_banner.h"
#include "widgets/norvo_update_checker.h"
#include "dovrane_theme.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

NorvoAdminApp::NorvoAdminApp(QString startupError, QWidget *parent)
    : QWidget(parent), m_startupError(std::move(startupError))
{
    setObjectName(u"norvoAdminApp"_s);
    setLayoutDirection(Qt::RightToLeft);

    m_surface = new QWidget(this);
    m_surface->setObjectName(u"appSurface"_s);
    m_surface->setAttribute(Qt::WA_StyledBackground);
    m_surface->setStyleSheet(u"#appSurface { background: #F7FBFF; }"_s);
    m_surface->setGraphicsEffect(new NorvoShadowEffect(30, QPointF(0, 0), QColor(12, 49, 82, 40), 0, m_surface));
    // Opaque pages can cover the backdrop and the surface, which are then never painted: the first
    // paint of anything inside the frame counts.
    qApp->installEventFilter(this);

    m_navigator = new NorvoNavigator;
    m_navigator->setObjectName(u"appNavigator"_s);
    NorvoAppNavigator::key() = m_navigator;
    auto *surfaceLayout = new QVBoxLayout(m_surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    auto *checker = new NorvoUpdateChecker(new NorvoConnectionBanner(m_navigator), false, m_surface);
    surfaceLayout->addWidget(checker);

    QPointer<NorvoAdminApp> self(this);
    auto *shell = new DovraneStartupShell(m_startupError, [self] {
        if (!self || !self->m_splashPhase)
            return;
        self->m_splashPhase = false;
        emit self->splashPhaseEnded();
    });
    m_navigator->push(shell);
    // Over the whole window, outside the surface: the surface's shadow effect would draw an effect
    // of the splash's own shifted by the shadow's margin.
    shell->placeSplashOver(this);
    // The update dialog never opens over the splash, not even while it fades.
    connect(shell, &DovraneStartupShell::splashHidden, checker,
            [self, checker] { checker->setCheckEnabled(self && self->updateCheckEnabled()); });

    // The grade order loads in the background; nothing waits for it.
    if (m_startupError.isEmpty())
        QCoro::connect(GradeCreationOrder::initialize(), this, [] {});
}

NorvoAdminApp::~NorvoAdminApp()
{
    qApp->removeEventFilter(this);
}

void NorvoAdminApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSurface();
}

void NorvoAdminApp::placeSurface()
{
    const int width = qMin(this->width(), maxContentWidth);
    m_surface->setGeometry((this->width() - width) / 2, 0, width, height());
}

void NorvoAdminApp::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), QColor(DovraneTheme::backdrop));
    notePainted();
}

bool NorvoAdminApp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_painted) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == this || isAncestorOf(widget)))
            notePainted();
    }
    return QWidget::eventFilter(watched, event);
}

void NorvoAdminApp::notePainted()
{
    if (m_painted)
        return;
    m_painted = true;
    qApp->removeEventFilter(this);
    QTimer::singleShot(0, this, &NorvoAdminApp::firstFramePainted);
}

DovraneStartupShell::DovraneStartupShell(QString startupError, std::function<void()> onSplashEnd, QWidget *parent)
    : QWidget(parent), m_onSplashEnd(std::move(onSplashEnd))
{
    setObjectName(u"startupShell"_s);
    // Built at once, so the profile loads while the splash shows.
    if (startupError.isEmpty())
        m_content = new AuthGate(this);
    else
        m_content = new BackendErrorPage(startupError, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);

    auto *splash = new DovraneFullLogoSplashPage(this);
    m_splash = splash;
    m_splashOpacity = new NorvoFadeEffect(splash);
    m_splashOpacity->setOpacity(1.0);
    splash->setGraphicsEffect(m_splashOpacity);
    splash->raise();

    m_sound = new QSoundEffect(this);
    playStartupSound();
    // A named timer, so that a test on a slow machine can hold the splash until it is ready.
    auto *splashTimer = new QTimer(this);
    splashTimer->setObjectName(u"splashTimer"_s);
    splashTimer->setSingleShot(true);
    connect(splashTimer, &QTimer::timeout, this, &DovraneStartupShell::endSplash);
    splashTimer->start(splashMs);
}

DovraneStartupShell::~DovraneStartupShell()
{
    if (m_sound)
        m_sound->stop();
    if (m_splash && m_splash->parentWidget() != this)
        m_splash->deleteLater(); // placed over another widget, it goes with the shell
}

void DovraneStartupShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_splash && m_splash->parentWidget() == this)
        m_splash->setGeometry(rect());
}

void DovraneStartupShell::placeSplashOver(QWidget *host)
{
    if (!m_splash || !host)
        return;
    const bool visible = m_splash->isVisibleTo(this);
    m_splash->setParent(host);
    m_splash->setGeometry(host->rect());
    host->installEventFilter(this);
    m_splash->raise();
    m_splash->setVisible(visible);
}

bool DovraneStartupShell::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_splash && watched == m_splash->parentWidget())
        m_splash->setGeometry(m_splash->parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DovraneStartupShell::playStartupSound()
{
    // A missing or unplayable sound is skipped without a word.
    m_sound->setSource(QUrl(u"qrc:/assets/audio/startup.wav"_s));
    m_sound->setVolume(0.275f);
    m_sound->play();
}

void DovraneStartupShell::endSplash()
{
    m_splashVisible = false;
    if (m_splash) {
        auto *fade = new QPropertyAnimation(m_splashOpacity, "opacity", this);
        fade->setDuration(fadeMs);
        fade->setEasingCurve(QEasingCurve::InOutCubic);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, this, [this] {
            if (m_splash)
                m_splash->hide(); // input reaches the screens underneath from now on
            emit splashHidden();
        });
        // Clicks pass through as soon as the fade starts, as the overlay stops taking them.
        m_splash->setAttribute(Qt::WA_TransparentForMouseEvents);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (m_onSplashEnd)
        m_onSplashEnd();
}
