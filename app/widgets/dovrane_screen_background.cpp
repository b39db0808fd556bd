/*
 * Paints the ground and emblem behind a child that fills the widget without margins. The emblem's
 * box is worked out from the current size at each paint, so nothing has to be updated on a resize.
 */
#include "widgets/dovrane_screen_background.h"

#include "widgets/dovrane_watermark.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

DovraneScreenBackground::DovraneScreenBackground(QWidget *child, qreal watermarkOpacity,
                                                 qreal watermarkSizeFactor, QWidget *parent)
    : QWidget(parent), m_child(child), m_opacity(watermarkOpacity), m_factor(watermarkSizeFactor)
{
    // Promises Qt that each paint covers the whole widget, which the fillRect in paintEvent keeps.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child)
        layout->addWidget(m_child);
}

QRectF DovraneScreenBackground::emblemRect() const
{
    // With a factor of 0.5, a width of 1000 gives 500, while a width of 300 gives 150 and is
    // raised to 240.
    const qreal side = std::clamp(width() * m_factor, minEmblemSize, maxEmblemSize);
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

void DovraneScreenBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(pageColour));
    DovraneWatermark::paintEmblem(painter, emblemRect(), m_opacity);
}
