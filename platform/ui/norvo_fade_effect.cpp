/*
 * Draws the pixmap from widgetPixmap() at the set opacity and asks for a repaint when that opacity
 * changes.
 */
#include "ui/norvo_fade_effect.h"

#include <QPainter>

NorvoFadeEffect::NorvoFadeEffect(QWidget *widget) : NorvoDirectedEffect(widget) {}

void NorvoFadeEffect::setOpacity(qreal opacity)
{
    opacity = qBound(0.0, opacity, 1.0);
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

void NorvoFadeEffect::draw(QPainter *painter)
{
    if (qFuzzyIsNull(m_opacity))
        return;
    const QPixmap content = widgetPixmap(painter);
    painter->save();
    // Multiplied, so a painter already at 0.5 draws a 0.5 effect at 0.25.
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->drawPixmap(sourceBoundingRect(Qt::LogicalCoordinates).topLeft(), content);
    painter->restore();
}
