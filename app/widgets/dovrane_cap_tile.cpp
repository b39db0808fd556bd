/*
 * Paints a translucent tile with the brand emblem and turns mouse input into one action. A plain
 * tile acts on release. After runOnLongPress(), a press also starts a timer, and the press,
 * timeout and release handlers share that timer and m_longPressed so that one press runs the
 * action at most once.
 */
#include "widgets/dovrane_cap_tile.h"

#include "dovrane_theme.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>

DovraneCapTile::DovraneCapTile(const QString &objectName, const QString &toolTip, std::function<void()> action,
                               QWidget *parent)
    : QWidget(parent), m_action(std::move(action))
{
    setObjectName(objectName);
    setFixedSize(side, side);
    if (m_action) // a picture only, without an action: nothing invites a tap
        setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
}

void DovraneCapTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath box;
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp and
    // inside the widget.
    box.addRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 20, 20);
    painter.fillPath(box, QColor(255, 255, 255, qRound(255 * 0.14)));
    painter.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.22)), 1));
    painter.drawPath(box);
    DovraneWatermark::paintEmblem(painter, QRectF(8, 8, side - 16, side - 16), 1.0);
    if (!m_swapMark)
        return;
    const qreal d = swapMarkSide;
    // The rectangle is given for left-to-right, at x 0 and y 42, and visualRect() mirrors it: in a
    // right-to-left layout it lands at x 42.
    const QRectF mark = QStyle::visualRect(layoutDirection(), rect(), QRect(0, side - int(d), int(d), int(d)));
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(QColor::fromRgb(DovraneTheme::gold));
    painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
    const QPixmap swap = DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_BrowserReload),
                                                        QSizeF(12, 12), Qt::white, devicePixelRatioF());
    // Half of the 12-pixel icon is subtracted to centre it in the mark.
    painter.drawPixmap(mark.center() - QPointF(6, 6), swap);
}

void DovraneCapTile::showSwapMark()
{
    m_swapMark = true;
    update();
}

// A non-null m_hold is what marks the tile as having a long press. A repeated call keeps the
// existing timer, and a tile without an action gets none, so the timeout can call m_action
// unchecked.
void DovraneCapTile::runOnLongPress()
{
    if (m_hold || !m_action)
        return;
    m_hold = new QTimer(this);
    m_hold->setSingleShot(true);
    m_hold->setInterval(longPressMs);
    connect(m_hold, &QTimer::timeout, this, [this] {
        // Set before the action runs, because an action that opens a dialog with its own event
        // loop could let the release arrive before it returns.
        m_longPressed = true;
        m_action();
    });
}

void DovraneCapTile::mousePressEvent(QMouseEvent *event)
{
    if (!m_hold || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Reset on each timed press, so an earlier long press cannot swallow the next tap.
    m_longPressed = false;
    m_hold->start();
}

void DovraneCapTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_hold && event->button() == Qt::LeftButton) {
        // A held press has run the action already.
        const bool wasHeld = m_longPressed || !m_hold->isActive();
        // Stopped only after wasHeld has read isActive(), which stop() makes false. A release
        // after 200 ms finds the timer active, cancels the long press and goes on as a tap.
        m_hold->stop();
        if (wasHeld)
            return;
    }
    // A release can arrive after the pointer has left the tile, so dragging off it before letting
    // go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
    else
        QWidget::mouseReleaseEvent(event);
}
