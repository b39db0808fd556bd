#pragma once

#include "ui/norvo_directed_effect.h"

#include <QColor>
#include <QImage>
#include <QPointF>

// A soft shadow under a widget's box (a rounded rectangle), as QGraphicsDropShadowEffect draws one,
// the widget over it with its texts where the widget puts them.
class NorvoShadowEffect : public NorvoDirectedEffect
{
    Q_OBJECT
public:
    // The effect of widget, which owns it once it is set on it.
    NorvoShadowEffect(qreal blurRadius, QPointF offset, QColor colour, qreal cornerRadius, QWidget *widget);

    // A lighter or heavier shadow of the same box.
    void setShadow(qreal blurRadius, QPointF offset, QColor colour);

    QRectF boundingRectFor(const QRectF &rect) const override;

    // The same shadow for a widget that draws it itself (one image shared by many boxes of a size):
    // how far it reaches past the box, and the image of a box with that reach around it, taken
    // from the shadows drawn lately when one is alike.
    static int reachOf(qreal blurRadius);
    static QImage shadowImage(QSize box, qreal blurRadius, QColor colour, qreal cornerRadius, qreal pixelRatio);

    // This effect's shadow of a box of this size, with the reach around it: a small box blurred,
    // its middle stretched out to the size.
    QImage shadowOf(QSize box, qreal pixelRatio) const;
    // The same, the whole box blurred.
    QImage blurredShape(QSize box, qreal pixelRatio) const;

protected:
    void draw(QPainter *painter) override;

private:
    // How far the shadow reaches past the box, in logical pixels.
    int reach() const;
    static QImage stretchedShadow(QSize box, qreal blurRadius, QColor colour, qreal cornerRadius, qreal pixelRatio);
    static QImage blurredShape(QSize box, qreal blurRadius, QColor colour, qreal cornerRadius, qreal pixelRatio);

    qreal m_blur;
    QPointF m_offset;
    QColor m_colour;
    const qreal m_corner;
    QImage m_cache;
    QSize m_cachedBox;
};
