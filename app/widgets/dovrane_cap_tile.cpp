#include "widgets/dovrane_cap_tile.h"

#include "widgets/dovrane_watermark.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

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
    box.addRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 20, 20);
    painter.fillPath(box, QColor(255, 255, 255, qRound(255 * 0.14)));
    painter.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.22)), 1));
    painter.drawPath(box);
    DovraneWatermark::paintEmblem(painter, QRectF(8, 8, side - 16, side - 16), 1.0);
}

void DovraneCapTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
    else
        QWidget::mouseReleaseEvent(event);
}
