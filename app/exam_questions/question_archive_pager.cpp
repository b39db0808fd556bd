/*
 * Shows a row of zoomable pictures one at a time and turns between them by key, wheel or drag. A
 * single number, m_offset, says how far the row has slid, and setOffset lays the views out again
 * from it; the animation, a drag and a resize all go through that setter. Input arrives as the
 * pager's own key events or through an event filter on the views, and a turn ends in
 * setCurrentIndex, which clamps the index, moves the row and announces a new page. m_current
 * changes when a slide starts, not when it ends.
 */
#include "exam_questions/question_archive_pager.h"

#include "widgets/network_photo_view.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A drag or a sideways wheel this far (of a page's width, or of wheel steps) turns the page.
constexpr qreal kDragTurnShare = 0.2;
constexpr qreal kWheelTurnAngle = 120;

} // namespace

QuestionArchivePager::QuestionArchivePager(QStringList addresses, const QString &namePrefix, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(namePrefix + u"Pager"_s);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        auto *view = new NetworkPhotoView(addresses.at(i), this, namePrefix + u"Photo"_s + QString::number(i));
        view->setFill(NetworkPhotoView::Fill::Fit);
        view->setZoomRange(0.8, 5);
        view->setBackground(Qt::white, 0);
        // The views cover the pager, so wheel and mouse events land on them first; the filter is
        // how the pager gets to see them.
        view->installEventFilter(this);
        m_pages.append(view);
    }
}

// The animation is a child: it ends with the pager.
QuestionArchivePager::~QuestionArchivePager() = default;

NetworkPhotoView *QuestionArchivePager::page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages.at(index) : nullptr;
}

bool QuestionArchivePager::isTurning() const
{
    return m_turn && m_turn->state() == QAbstractAnimation::Running;
}

void QuestionArchivePager::setCurrentIndex(int index, bool animated)
{
    if (m_pages.isEmpty())
        return;
    // Turning past an end stays on the end page: with 3 pages, 3 becomes 2 and -1 becomes 0. An
    // empty pager has returned already, because clamp needs an upper bound that is not below the
    // lower one.
    index = std::clamp(index, 0, int(m_pages.size()) - 1);
    if (m_turn)
        m_turn->stop();
    const qreal target = qreal(index) * width();
    // qFuzzyCompare does not work against 0, the first page's offset, so both sides are shifted by
    // 1.
    if (animated && isVisible() && !qFuzzyCompare(target + 1, m_offset + 1)) {
        if (!m_turn) {
            m_turn = new QPropertyAnimation(this, "offset", this);
            m_turn->setDuration(turnDurationMs);
            m_turn->setEasingCurve(QEasingCurve::OutCubic);
        }
        m_turn->setStartValue(m_offset);
        m_turn->setEndValue(target);
        m_turn->start();
    } else {
        setOffset(target);
    }
    // Announced at once, while the slide may still be running. A drag that falls back to the same
    // page emits nothing.
    if (index != m_current) {
        m_current = index;
        Q_EMIT currentChanged(index);
    }
}

void QuestionArchivePager::setOffset(qreal offset)
{
    m_offset = offset;
    placePages();
}

void QuestionArchivePager::placePages()
{
    const int w = width();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        // With a width and an offset of 400, page 1 sits at 0 and page 2 at 400, or at -400 right
        // to left.
        const qreal along = qreal(i) * w - m_offset;
        const int x = int(std::lround(rightToLeft ? -along : along));
        m_pages.at(i)->setGeometry(x, 0, w, height());
    }
}

int QuestionArchivePager::stepOf(qreal sideways) const
{
    // Content moved to the right shows the page on the left: the next one right to left.
    const int towardsLeft = sideways > 0 ? 1 : -1;
    return layoutDirection() == Qt::RightToLeft ? towardsLeft : -towardsLeft;
}

void QuestionArchivePager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The slide's end value was worked out from the old width, so it is dropped and the row jumps
    // to the place of m_current: page 1 at 500 pixels wide needs an offset of 500, not 400.
    if (m_turn)
        m_turn->stop();
    setOffset(qreal(m_current) * width());
}

void QuestionArchivePager::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        // stepOf takes the movement of the content, positive to the right, so the left key brings
        // in the page on the left: the next one right to left, the previous one otherwise.
        setCurrentIndex(m_current + stepOf(1));
        break;
    case Qt::Key_Right:
        setCurrentIndex(m_current + stepOf(-1));
        break;
    case Qt::Key_PageDown:
        setCurrentIndex(m_current + 1);
        break;
    case Qt::Key_PageUp:
        setCurrentIndex(m_current - 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool QuestionArchivePager::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<NetworkPhotoView *>(watched);
    if (!view || !m_pages.contains(view))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        // Up and down zooms the picture; sideways turns the page.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        if (std::abs(delta.x()) <= std::abs(delta.y()))
            return false;
        // Small steps add up: three of 50 make 150, which passes 120 and turns one page; the rest
        // is dropped by the reset to 0.
        m_wheelSideways += delta.x();
        if (std::abs(m_wheelSideways) >= kWheelTurnAngle) {
            setCurrentIndex(m_current + stepOf(m_wheelSideways));
            m_wheelSideways = 0;
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        // A zoomed-in picture is dragged by its own view; one at its fitted size turns the page.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_dragging = mouse->button() == Qt::LeftButton && view->zoom() <= 1.0 && m_pages.size() > 1;
        if (m_dragging) {
            if (m_turn)
                m_turn->stop();
            m_dragStart = mouse->globalPosition().toPoint();
            // The drag goes on from where a stopped slide left the row, so the pages do not jump
            // under the pointer.
            m_dragOffset = m_offset;
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const int dx = mouse->globalPosition().toPoint().x() - m_dragStart.x();
        const qreal last = qreal(m_pages.size() - 1) * width();
        const qreal moved = layoutDirection() == Qt::RightToLeft ? dx : -dx;
        setOffset(std::clamp(m_dragOffset + moved, 0.0, last));
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging)
            return false;
        m_dragging = false;
        // Measured from the resting place of m_current. At a width of 400 the limit is 80: a drag
        // of 100 turns the page, one of 60 does not, and a longer drag still turns only one.
        const qreal moved = m_offset - qreal(m_current) * width();
        int target = m_current;
        if (std::abs(moved) > width() * kDragTurnShare)
            target += moved > 0 ? 1 : -1;
        setCurrentIndex(target, true); // a short drag slides back
        return false;
    }
    default:
        return false;
    }
}
