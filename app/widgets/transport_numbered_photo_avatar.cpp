/*
 * Extends the photo avatar with a numbered badge. The constructor shifts the circle right by the
 * overhang and fixes a size larger than the circle, which leaves free space at the left and
 * bottom. badgeRect() works from the same origin and radius, so the badge follows the circle, and
 * paintEvent() draws it over the finished photo.
 */
#include "widgets/transport_numbered_photo_avatar.h"

#include "widgets/dovrane_silhouette_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

using namespace Qt::StringLiterals;

TransportNumberedPhotoAvatar::TransportNumberedPhotoAvatar(QString kind, QString personId, QString fullName,
                                                           QIcon fallbackIcon, int number, qreal radius,
                                                           bool allowPick, std::function<void()> onTap,
                                                           QWidget *parent)
    : TransportLocalPhotoAvatar(std::move(kind), std::move(personId), std::move(fullName), std::move(fallbackIcon),
                                radius, allowPick, std::move(onTap), parent),
      m_number(number)
{
    // The origin moves only sideways: the badge sticks out at the left and the bottom, so the top
    // needs no room.
    setObjectName(u"numberedPhotoAvatar"_s);
    setCircleOrigin(QPointF(badgeOverhang, 0));
    setFixedSize(sizeHint());
}

// With a radius of 22 the circle is 44 wide and the widget 48 by 48. A fractional diameter is
// rounded up so the circle is not cut off.
QSize TransportNumberedPhotoAvatar::sizeHint() const
{
    const int side = qCeil(radius() * 2);
    return QSize(side + badgeOverhang, side + badgeOverhang);
}

QRectF TransportNumberedPhotoAvatar::badgeRect() const
{
    // The circle's lower left corner, the badge reaching badgeOverhang past it both ways.
    const QPointF corner = circleOrigin() + QPointF(0, radius() * 2);
    // For radius 22 the corner is (4, 44), so the badge starts at (0, 28) and ends at (20, 48),
    // exactly at the widget's lower left edge.
    return QRectF(corner.x() - badgeOverhang, corner.y() + badgeOverhang - badgeSize, badgeSize, badgeSize);
}

QColor TransportNumberedPhotoAvatar::badgeColourFor(const QString &kind)
{
    return fallbackColourFor(kind);
}

QIcon TransportNumberedPhotoAvatar::personIcon()
{
    // Head and shoulders are both symmetric about x = 32. No pen or brush is set here, so the
    // colours come from the painter handed in.
    return DovraneSilhouetteIcon::draw([](QPainter &painter) {
        painter.drawEllipse(QRectF(20, 6, 24, 24));
        QPainterPath shoulders;
        shoulders.moveTo(8, 60);
        shoulders.cubicTo(8, 40, 20, 34, 32, 34);
        shoulders.cubicTo(44, 34, 56, 40, 56, 60);
        shoulders.closeSubpath();
        painter.drawPath(shoulders);
    });
}

void TransportNumberedPhotoAvatar::paintEvent(QPaintEvent *event)
{
    // Comes first so the badge covers the photo, and so the base class is done painting before a
    // second painter opens on this widget.
    TransportLocalPhotoAvatar::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge = badgeRect();
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(badgeColour());
    // Inset by half the 1.5 pen width: the ellipse is 18.5 wide and its white ring reaches exactly
    // the 20 pixel box.
    painter.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
    QFont digits = painter.font();
    digits.setWeight(QFont::Black);
    digits.setPointSize(10);
    painter.setFont(digits);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QString::number(m_number));
}
