/*
 * Scales a widget's rendered picture about its centre. Setting a new scale only asks for a redraw;
 * draw then takes the source as a pixmap.
 */
#include "committee/exam_committee_scale_effect.h"

#include <QPainter>

void ExamCommitteeScaleEffect::setScale(qreal scale)
{
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    update();
}

void ExamCommitteeScaleEffect::draw(QPainter *painter)
{
    if (qFuzzyCompare(m_scale, 1.0)) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the centre to the origin and back: with the centre at x 50, a scale of 0.9 takes x 0
    // to 5.
    painter->translate(centre);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
