#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

// Soft shadows for the committee visuals, drawn once into an image and then only blitted: a
// blurred copy of a rounded box (a circle is a box whose corner radius is half its side).
class ExamCommitteePaint
{
public:
    struct Shadow
    {
        QImage image;   // device pixels, its device pixel ratio set
        QPointF origin; // where the image's top left goes, in the coordinates of the box
    };

    // How far a shadow of this blur and spread reaches beyond its box.
    static qreal shadowReach(qreal blurRadius, qreal spread);
    // The box grown by spread and blurred, in colour (its alpha included).
    static Shadow shadowOf(const QRectF &box, qreal cornerRadius, const QColor &colour, qreal blurRadius,
                           qreal spread, qreal devicePixelRatio);

private:
    ExamCommitteePaint() = delete;
};
