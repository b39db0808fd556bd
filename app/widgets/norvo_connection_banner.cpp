/*
 * Lays the child out over the whole widget and keeps the notice as a floating sibling outside the
 * layout, placed by hand. A coroutine waits for connection reports while the widget lives and
 * passes them to report(), which manages a single-shot countdown. An online report ends the
 * countdown and hides a notice that is showing; an offline one starts the countdown afresh unless
 * the notice is already up.
 */
#include "widgets/norvo_connection_banner.h"

#include "services/norvo_firestore_compat.h"
#include "ui/norvo_shadow_effect.h"

#include <QCoroAsyncGenerator>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

NorvoConnectionBanner::NorvoConnectionBanner(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    setObjectName(u"connectionBanner"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);

    m_notice = new QWidget(this);
    m_notice->setObjectName(u"connectionNotice"_s);
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->setAttribute(Qt::WA_StyledBackground);
    m_notice->setStyleSheet(u"#connectionNotice { background: #1F2933; border-radius: 14px; }"_s);
    m_notice->setGraphicsEffect(new NorvoShadowEffect(18, QPointF(0, 4), QColor(0, 0, 0, 70), 14, m_notice));
    auto *row = new QHBoxLayout(m_notice);
    row->setContentsMargins(14, 10, 14, 10);
    auto *icon = new QLabel(m_notice);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(17, 17));
    auto *text = new QLabel(u"لا يتوفر اتصال بالإنترنت — يعمل Norvo دون اتصال"_s, m_notice);
    text->setStyleSheet(u"color: white; font-size: 13px; font-weight: 700;"_s);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(icon);
    row->addWidget(text, 1);
    m_notice->hide();

    QCoro::connect(follow(), this, [] {});
}

NorvoConnectionBanner::~NorvoConnectionBanner()
{
    // The pointer is null when no countdown runs, also after one has ended, since the timer then
    // deletes itself.
    if (m_countdown)
        m_countdown->stop();
}

QCoro::Task<> NorvoConnectionBanner::follow()
{
    QPointer<NorvoConnectionBanner> self(this);
    auto reports = NorvoFirestoreCompat::instance().connectionChanges();
    auto it = co_await reports.begin();
    // The pointer is tested first after every wait, so a report that arrives once the widget is
    // gone ends the loop without being delivered.
    while (self && it != reports.end()) {
        self->report(*it);
        co_await ++it;
    }
}

void NorvoConnectionBanner::report(bool online)
{
    if (online) {
        if (m_countdown) {
            // Deletion waits for the event loop, so the timer is stopped first and cannot fire
            // meanwhile. Clearing the pointer makes countdown() report null at once.
            m_countdown->stop();
            m_countdown->deleteLater();
            m_countdown = nullptr;
        }
        if (m_noticeShown)
            setNoticeShown(false);
        return;
    }
    // A repeated offline report starts the full time again: reports at 0 s and 40 s put the end at
    // 100 s.
    if (m_countdown) {
        m_countdown->stop();
        m_countdown->deleteLater();
        m_countdown = nullptr;
    }
    if (m_noticeShown)
        return;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(offlineCountdownMs);
    // Nothing sets the notice when the countdown ends: the layer has no offline state to confirm.
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    m_countdown = timer;
    timer->start();
}

void NorvoConnectionBanner::setNoticeShown(bool shown)
{
    m_noticeShown = shown;
    if (!shown) {
        m_notice->hide();
        return;
    }
    // Must come before the slide is set up, which reads the notice's position and height. A notice
    // 50 px high starts 17 px above its resting place.
    place();
    m_notice->show();
    m_notice->raise();
    auto *slide = new QPropertyAnimation(m_notice, "pos", m_notice);
    slide->setDuration(250);
    slide->setStartValue(m_notice->pos() - QPoint(0, int(m_notice->height() * 0.35)));
    slide->setEndValue(m_notice->pos());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void NorvoConnectionBanner::place()
{
    // Keeps 16 px free on each side up to a width of 390: a 360 px widget gives 328 at x = 16, an
    // 800 px one gives 390 at x = 205. Below 32 px the width is 0, not negative.
    const int width = qMin(390, qMax(0, this->width() - 32));
    const int height = m_notice->sizeHint().height();
    m_notice->setGeometry((this->width() - width) / 2, 8, width, height);
}

void NorvoConnectionBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}
