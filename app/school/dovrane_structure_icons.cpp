/*
 * Draws small symbols with vector strokes and hands them out as icons. icon() prepares a
 * transparent square and a painter, and paint() sets the default pen and brush and draws the
 * requested glyph, using the draw helpers for larger shapes. Pen and brush are shared through the
 * painter, so a helper's change stays in force for the strokes after it, but not beyond the icon,
 * because each icon() call has its own painter.
 */
#include "school/dovrane_structure_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Every coordinate below is written for a 64 by 64 square with its centre at (32, 32), so changing
// this number alone would crop or shift the drawings.
constexpr int side = 64;

void drawLink(QPainter &p)
{
    // The rotation must be undone, because LinkOff draws its slash afterwards in plain, unrotated
    // coordinates.
    p.save();
    p.translate(32, 32);
    p.rotate(-45);
    p.setBrush(Qt::NoBrush);
    // The rings span x from -26 to 4 and from -4 to 26, so they overlap by 8 units around the
    // centre and look interlocked.
    p.drawRoundedRect(QRectF(-26, -9, 30, 18), 9, 9);
    p.drawRoundedRect(QRectF(-4, -9, 30, 18), 9, 9);
    p.restore();
}

// Scales the shape around the head's centre, but not the pen width. With head (26, 18) and scale
// 1, the shoulders run from (11, 46) to (41, 46).
void drawPerson(QPainter &p, QPointF head, qreal scale)
{
    p.drawEllipse(head, 8 * scale, 8 * scale);
    QPainterPath body;
    body.moveTo(head.x() - 15 * scale, head.y() + 28 * scale);
    body.cubicTo(head.x() - 15 * scale, head.y() + 12 * scale, head.x() + 15 * scale, head.y() + 12 * scale,
                 head.x() + 15 * scale, head.y() + 28 * scale);
    p.drawPath(body);
}

void drawSchool(QPainter &p, bool filled, const QColor &colour)
{
    QPainterPath roof;
    roof.moveTo(8, 28);
    roof.lineTo(32, 10);
    roof.lineTo(56, 28);
    roof.closeSubpath();
    p.setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    p.drawPath(roof);
    p.drawRect(QRectF(14, 28, 36, 26));
    // The door is drawn last, so in the filled variant its white shows on top of the coloured
    // wall.
    p.setBrush(filled ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    p.drawRect(QRectF(27, 38, 10, 16));
}

void drawCircleMark(QPainter &p, const QColor &colour, bool filled)
{
    p.setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    p.drawEllipse(QPointF(32, 32), 25, 25);
}

void paint(QPainter &p, DovraneStructureIcons::Glyph glyph, const QColor &colour)
{
    using Glyph = DovraneStructureIcons::Glyph;
    QPen pen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Link:
        drawLink(p);
        break;
    case Glyph::LinkOff:
        drawLink(p);
        p.drawLine(QPointF(12, 12), QPointF(52, 52));
        break;
    case Glyph::Check:
        p.drawPolyline(QPolygonF({QPointF(12, 33), QPointF(26, 47), QPointF(52, 19)}));
        break;
    case Glyph::ChevronLeft:
        p.drawPolyline(QPolygonF({QPointF(40, 14), QPointF(22, 32), QPointF(40, 50)}));
        break;
    case Glyph::Eye: {
        QPainterPath eye;
        eye.moveTo(6, 32);
        eye.quadTo(32, 6, 58, 32);
        eye.quadTo(32, 58, 6, 32);
        p.drawPath(eye);
        p.setBrush(colour);
        p.drawEllipse(QPointF(32, 32), 7, 7);
        break;
    }
    case Glyph::ChildCare:
        p.drawEllipse(QPointF(32, 32), 24, 24);
        p.setBrush(colour);
        p.drawEllipse(QPointF(24, 28), 2.5, 2.5);
        p.drawEllipse(QPointF(40, 28), 2.5, 2.5);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 200
        // to 340 degrees is the lower curve, a smile.
        p.drawArc(QRectF(22, 30, 20, 14), 200 * 16, 140 * 16);
        break;
    case Glyph::School:
        drawSchool(p, true, colour);
        break;
    case Glyph::SchoolOutlined:
        drawSchool(p, false, colour);
        break;
    case Glyph::ManageAccounts:
        drawPerson(p, QPointF(26, 18), 1.0);
        p.drawEllipse(QPointF(48, 46), 7, 7);
        break;
    case Glyph::Wallet:
        p.drawRoundedRect(QRectF(8, 16, 48, 36), 6, 6);
        p.drawRoundedRect(QRectF(34, 26, 22, 16), 4, 4);
        p.setBrush(colour);
        p.drawEllipse(QPointF(42, 34), 2.5, 2.5);
        break;
    case Glyph::FactCheck:
        p.drawRoundedRect(QRectF(8, 10, 48, 44), 5, 5);
        p.drawLine(QPointF(16, 22), QPointF(30, 22));
        p.drawLine(QPointF(16, 34), QPointF(30, 34));
        p.drawPolyline(QPolygonF({QPointF(36, 30), QPointF(41, 36), QPointF(50, 24)}));
        break;
    case Glyph::Error:
        drawCircleMark(p, colour, false);
        p.drawLine(QPointF(32, 18), QPointF(32, 36));
        p.drawPoint(QPointF(32, 46));
        break;
    case Glyph::Verified:
        drawCircleMark(p, colour, true);
        // The disc is already filled with the colour, so the tick needs a white pen to be visible.
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(20, 33), QPointF(29, 42), QPointF(45, 24)}));
        break;
    case Glyph::Info:
        drawCircleMark(p, colour, false);
        p.drawPoint(QPointF(32, 19));
        p.drawLine(QPointF(32, 28), QPointF(32, 46));
        break;
    case Glyph::Refresh: {
        // The arc runs from 60 to 360 degrees and leaves the upper right open; the arrowhead sits
        // at the 60 degree end, near (42, 15).
        p.drawArc(QRectF(12, 12, 40, 40), 60 * 16, 300 * 16);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({QPointF(44, 6), QPointF(50, 20), QPointF(36, 20)}));
        break;
    }
    case Glyph::Add:
        p.setPen(QPen(colour, 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(32, 13), QPointF(32, 51));
        p.drawLine(QPointF(13, 32), QPointF(51, 32));
        break;
    }
}

} // namespace

QIcon DovraneStructureIcons::icon(Glyph glyph, QColor colour)
{
    QPixmap pixmap(side, side);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, glyph, colour);
    painter.end();
    return QIcon(pixmap);
}
