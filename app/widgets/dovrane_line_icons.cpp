/*
 * Draws simple line icons in code, each on a fresh transparent 64 by 64 pixmap in the colour asked
 * for. One round-ended pen and no brush are set up first, then the switch draws the chosen glyph
 * in coordinates of that canvas. Glyphs with solid parts draw their outlines first and then swap
 * the pen for a brush. Nothing is kept between calls, so each call draws again.
 */
#include "widgets/dovrane_line_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

QIcon DovraneLineIcons::icon(Glyph glyph, QColor colour)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A width of 5 reaches 2.5 beyond each path, so shapes must stay at least that far inside the
    // canvas edge to be drawn whole.
    p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // There is no default branch: a glyph without a case here comes out as an empty, transparent
    // icon.
    switch (glyph) {
    case Glyph::Chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(8, 10, 48, 34), 10, 10);
        // The tail is a second outline that starts on the bubble's lower edge, y = 10 + 34 = 44.
        bubble.moveTo(20, 44);
        bubble.lineTo(14, 56);
        bubble.lineTo(30, 44);
        // Merges bubble and tail into one outline; without it the bubble's edge would be drawn
        // across the tail's root.
        p.drawPath(bubble.simplified());
        // From here on shapes are filled, so the pen goes; otherwise its width would swell the
        // small dots.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (const qreal x : {21.0, 32.0, 43.0})
            p.drawEllipse(QPointF(x, 27), 3.5, 3.5);
        break;
    }
    case Glyph::Book:
        // The spine at x = 32 is the mirror line of the two pages: 22 pairs with 42 and 8 with 56,
        // so a change to one page needs the same on the other.
        p.drawLine(QPointF(32, 16), QPointF(32, 54));
        p.drawPolyline(QPolygonF({QPointF(32, 16), QPointF(22, 12), QPointF(8, 12), QPointF(8, 50), QPointF(22, 50),
                                  QPointF(32, 54)}));
        p.drawPolyline(QPolygonF({QPointF(32, 16), QPointF(42, 12), QPointF(56, 12), QPointF(56, 50), QPointF(42, 50),
                                  QPointF(32, 54)}));
        break;
    case Glyph::Note:
        p.drawRoundedRect(QRectF(12, 8, 40, 48), 6, 6);
        // The last line, at y = 42, ends at 34 instead of 43, like the short end of a paragraph.
        for (const qreal y : {22.0, 32.0, 42.0})
            p.drawLine(QPointF(21, y), QPointF(y < 40 ? 43 : 34, y));
        break;
    case Glyph::Calendar:
    // Both calendars share the frame, the header rule and the two rings; only the filled marks
    // differ.
    case Glyph::Today:
        p.drawRoundedRect(QRectF(8, 12, 48, 44), 6, 6);
        p.drawLine(QPointF(8, 24), QPointF(56, 24));
        p.drawLine(QPointF(20, 6), QPointF(20, 16));
        p.drawLine(QPointF(44, 6), QPointF(44, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        if (glyph == Glyph::Today) {
            p.drawRoundedRect(QRectF(32, 34, 14, 12), 2, 2);
        } else {
            // Three columns by two rows, six dots in all.
            for (const qreal x : {19.0, 32.0, 45.0})
                for (const qreal y : {34.0, 45.0})
                    p.drawEllipse(QPointF(x, y), 3, 3);
        }
        break;
    case Glyph::Analytics:
        p.drawRoundedRect(QRectF(8, 8, 48, 48), 6, 6);
        // Three bars on a common base at y = 44, with heights of 10, 24 and 16.
        p.drawLine(QPointF(20, 44), QPointF(20, 34));
        p.drawLine(QPointF(32, 44), QPointF(32, 20));
        p.drawLine(QPointF(44, 44), QPointF(44, 28));
        break;
    case Glyph::BrokenImage:
        // A picture frame with hills and a sun, split by a crack.
        p.drawPolyline(QPolygonF({QPointF(30, 8), QPointF(8, 8), QPointF(8, 56), QPointF(26, 56)}));
        // The two frame halves leave a gap of 8 at the top (30 to 38) and at the bottom (26 to
        // 34), and the zigzag below runs down through it.
        p.drawPolyline(QPolygonF({QPointF(38, 8), QPointF(56, 8), QPointF(56, 56), QPointF(34, 56)}));
        p.drawPolyline(QPolygonF({QPointF(30, 8), QPointF(36, 22), QPointF(28, 34), QPointF(36, 46), QPointF(30, 56)}));
        p.drawPolyline(QPolygonF({QPointF(8, 46), QPointF(18, 34), QPointF(25, 41)}));
        p.drawPolyline(QPolygonF({QPointF(40, 44), QPointF(46, 36), QPointF(56, 46)}));
        p.drawEllipse(QPointF(46, 20), 4, 4);
        break;
    case Glyph::Check:
        // One stroke with its corner at (26, 47), so the round join keeps the bend smooth.
        p.drawPolyline(QPolygonF({QPointF(12, 33), QPointF(26, 47), QPointF(53, 18)}));
        break;
    case Glyph::Cross:
        p.drawLine(QPointF(16, 16), QPointF(48, 48));
        p.drawLine(QPointF(48, 16), QPointF(16, 48));
        break;
    case Glyph::TimeLapse: {
        p.drawEllipse(QPointF(32, 32), 23, 23);
        // The elapsed share, filled.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        QPainterPath share;
        share.moveTo(32, 32);
        // Angles start at three o'clock and grow anticlockwise, so this runs from twelve o'clock
        // 135 degrees clockwise, three eighths of the disc. Its radius of 15 stays clear of the
        // ring, whose inner edge is at 23 - 2.5 = 20.5.
        share.arcTo(QRectF(17, 17, 30, 30), 90, -135);
        share.closeSubpath();
        p.drawPath(share);
        break;
    }
    case Glyph::Group:
        p.drawEllipse(QPointF(32, 20), 8, 8);
        // drawArc() counts in sixteenths of a degree, hence the factor 16, unlike arcTo(), which
        // takes whole degrees. From 0 over 180 degrees gives the upper half of the ellipse: the
        // shoulders.
        p.drawArc(QRectF(18, 32, 28, 26), 0, 180 * 16);
        p.drawEllipse(QPointF(14, 26), 5, 5);
        // The side figures' shoulders cover 160 degrees: the left one starts at 20 and the right
        // one stops at 160, so each leaves its gap on the side facing the middle figure.
        p.drawArc(QRectF(4, 36, 18, 18), 20 * 16, 160 * 16);
        p.drawEllipse(QPointF(50, 26), 5, 5);
        p.drawArc(QRectF(42, 36, 18, 18), 0, 160 * 16);
        break;
    case Glyph::CheckCircle:
        p.drawEllipse(QPointF(32, 32), 23, 23);
        // The tick lies well within the ring, so the strokes do not merge.
        p.drawPolyline(QPolygonF({QPointF(21, 33), QPointF(29, 41), QPointF(44, 25)}));
        break;
    case Glyph::ClipboardClock:
        // The board's outline stops at (28, 56) and (52, 28), leaving the lower right corner open
        // for the clock, which spans 32 to 56 across and 33 to 57 down.
        p.drawPolyline(QPolygonF({QPointF(24, 10), QPointF(12, 10), QPointF(12, 56), QPointF(28, 56)}));
        p.drawPolyline(QPolygonF({QPointF(40, 10), QPointF(52, 10), QPointF(52, 28)}));
        p.drawRoundedRect(QRectF(24, 6, 16, 9), 3, 3);
        p.drawEllipse(QPointF(44, 45), 12, 12);
        // The clock's hands as one stroke, bending at its centre (44, 45).
        p.drawPolyline(QPolygonF({QPointF(44, 38), QPointF(44, 45), QPointF(49, 49)}));
        break;
    case Glyph::PieChart: {
        p.drawEllipse(QPointF(32, 32), 23, 23);
        // One share cut out of the disc, pulled a little outwards.
        QPainterPath share;
        // The share's centre is the disc's (32, 32) moved 4 right and 4 up, and the arc's box is
        // moved the same way to keep the radius of 23. If one changes, the other must follow.
        share.moveTo(36, 28);
        // From twelve o'clock 90 degrees clockwise: the upper right quarter.
        share.arcTo(QRectF(13, 5, 46, 46), 90, -90);
        share.closeSubpath();
        p.drawPath(share);
        break;
    }
    case Glyph::Exchange:
        // Two arrows, one each way, around a coin.
        p.drawPolyline(QPolygonF({QPointF(10, 20), QPointF(50, 20), QPointF(42, 12)}));
        // The same arrow turned half round about (32, 32): (10, 20) becomes (54, 44). Each arrow
        // has a single barb, on the side away from the coin.
        p.drawPolyline(QPolygonF({QPointF(54, 44), QPointF(14, 44), QPointF(22, 52)}));
        p.drawEllipse(QPointF(32, 32), 5, 5);
        break;
    case Glyph::Summarize:
        // One stroke draws the page and its folded corner: back at (40, 8) the outline is closed,
        // and the last two points add the fold.
        p.drawPolyline(QPolygonF({QPointF(40, 8), QPointF(12, 8), QPointF(12, 56), QPointF(52, 56), QPointF(52, 20),
                                  QPointF(40, 8), QPointF(40, 20), QPointF(52, 20)}));
        for (const qreal y : {30.0, 39.0, 48.0})
            p.drawLine(QPointF(20, y), QPointF(44, y));
        break;
    case Glyph::Receipt:
        // The lower edge goes back in steps of 6, alternating between y = 56 and 51, which gives a
        // torn edge.
        p.drawPolyline(QPolygonF({QPointF(14, 56), QPointF(14, 8), QPointF(50, 8), QPointF(50, 56), QPointF(44, 51),
                                  QPointF(38, 56), QPointF(32, 51), QPointF(26, 56), QPointF(20, 51),
                                  QPointF(14, 56)}));
        for (const qreal y : {20.0, 30.0, 40.0})
            p.drawLine(QPointF(22, y), QPointF(42, y));
        break;
    case Glyph::Payments:
        p.drawRoundedRect(QRectF(14, 12, 44, 28), 4, 4);
        p.drawEllipse(QPointF(36, 26), 6, 6);
        // Only the left and lower edges of a second note, set off so that it seems to lie behind
        // the first.
        p.drawPolyline(QPolygonF({QPointF(6, 22), QPointF(6, 50), QPointF(48, 50)}));
        break;
    case Glyph::PersonAdd:
        p.drawEllipse(QPointF(26, 20), 10, 10);
        // The ellipse's box reaches down to y = 68, past the canvas, but only its upper half is
        // drawn, from y = 52 up to 36.
        p.drawArc(QRectF(8, 36, 36, 32), 0, 180 * 16);
        // The plus has its centre at (50, 28) and arms of 10.
        p.drawLine(QPointF(50, 18), QPointF(50, 38));
        p.drawLine(QPointF(40, 28), QPointF(60, 28));
        break;
    case Glyph::Badge:
        // A name card with a photo and two lines.
        p.drawRoundedRect(QRectF(6, 14, 52, 38), 6, 6);
        p.drawEllipse(QPointF(21, 30), 6, 6);
        // The shoulders under the photo's head share its middle line, x = 21.
        p.drawArc(QRectF(11, 38, 20, 14), 0, 180 * 16);
        p.drawLine(QPointF(36, 28), QPointF(50, 28));
        p.drawLine(QPointF(36, 38), QPointF(46, 38));
        break;
    case Glyph::Search:
        p.drawEllipse(QPointF(27, 27), 16, 16);
        // The handle starts about 17 from the lens centre, just beyond the radius of 16, so its
        // round end joins the ring.
        p.drawLine(QPointF(39, 39), QPointF(55, 55));
        break;
    case Glyph::Link:
        // Two chain links at an angle.
        p.translate(32, 32);
        // Rotation comes after the move to the middle, so the links turn about the canvas centre
        // and not its corner. The painter stays turned, which does no harm as nothing is drawn
        // after this case.
        p.rotate(-45);
        // A corner radius of 9 is half the height of 18, which makes each link a pill. The two
        // overlap from -4 to 4.
        p.drawRoundedRect(QRectF(-26, -9, 30, 18), 9, 9);
        p.drawRoundedRect(QRectF(-4, -9, 30, 18), 9, 9);
        break;
    case Glyph::LockClosed:
        p.drawRoundedRect(QRectF(12, 28, 40, 28), 5, 5);
        p.drawArc(QRectF(20, 8, 24, 36), 0, 180 * 16);
        // The arc ends at its box's middle, y = 8 + 18 = 26, so two short posts close the gap to
        // the body's top at 28.
        p.drawLine(QPointF(20, 26), QPointF(20, 28));
        p.drawLine(QPointF(44, 26), QPointF(44, 28));
        p.drawLine(QPointF(32, 38), QPointF(32, 46));
        break;
    case Glyph::LockOpen:
        // The shackle lifted off its right post.
        p.drawRoundedRect(QRectF(12, 28, 40, 28), 5, 5);
        // The closed lock's arc, moved 8 right and 4 up.
        p.drawArc(QRectF(28, 4, 24, 36), 0, 180 * 16);
        p.drawLine(QPointF(52, 22), QPointF(52, 18));
        p.drawLine(QPointF(32, 38), QPointF(32, 46));
        break;
    case Glyph::PersonOff:
        p.drawEllipse(QPointF(32, 20), 10, 10);
        p.drawArc(QRectF(12, 36, 40, 32), 0, 180 * 16);
        // The slash runs corner to corner over the figure.
        p.drawLine(QPointF(8, 8), QPointF(56, 56));
        break;
    case Glyph::Hourglass:
        p.drawLine(QPointF(14, 8), QPointF(50, 8));
        p.drawLine(QPointF(14, 56), QPointF(50, 56));
        p.drawPolyline(QPolygonF({QPointF(18, 8), QPointF(18, 18), QPointF(32, 32), QPointF(18, 46), QPointF(18, 56)}));
        // The mirror image of the left side about x = 32; both touch at (32, 32), the neck.
        p.drawPolyline(QPolygonF({QPointF(46, 8), QPointF(46, 18), QPointF(32, 32), QPointF(46, 46), QPointF(46, 56)}));
        break;
    }
    // Painting must end before the pixmap is handed on. The icon holds just this one size, which
    // QIcon scales down for smaller requests but not up for larger ones.
    p.end();
    return QIcon(pixmap);
}
