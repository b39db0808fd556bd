/*
 * Renders the widget into a transparent pixmap through a painter that carries the widget's layout
 * direction, for derived effects to draw in their own way.
 */
#include "ui/norvo_directed_effect.h"

#include <QPainter>
#include <QWidget>

NorvoDirectedEffect::NorvoDirectedEffect(QWidget *widget) : QGraphicsEffect(widget), m_widget(widget) {}

QPixmap NorvoDirectedEffect::widgetPixmap(QPainter *painter)
{
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap((box.size() * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    // An empty source gives a null pixmap, on which no painter can begin.
    if (pixmap.isNull())
        return pixmap;
    QPainter inner(&pixmap);
    inner.setLayoutDirection(m_widget ? m_widget->layoutDirection() : painter->layoutDirection());
    inner.setRenderHints(painter->renderHints());
    // Puts the source's top left corner at the pixmap's origin.
    inner.translate(-box.topLeft());
    drawSource(&inner);
    return pixmap;
}
