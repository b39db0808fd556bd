/*
 * Shows a car picture turned to a heading; the constructor normalises its inputs once into const
 * members, so painting needs no further checks and a changed heading takes a new marker.
 */
#include "transport/transport_car_marker.h"

#include <QPainter>

#include <cmath>

// A size of 0, below 0 or NaN fails the test and falls back to the default. Fractions round up, so
// 56.5 gives a 57-pixel widget.
TransportCarMarker::TransportCarMarker(double heading, bool active, qreal size, QWidget *parent)
    : QWidget(parent), m_heading(safeHeading(heading)), m_active(active), m_size(size > 0 ? size : kDefaultSize)
{
    const int side = int(std::ceil(m_size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double TransportCarMarker::safeHeading(double heading)
{
    if (!std::isfinite(heading) || heading < 0)
        return 0;
    // 450 becomes 90 and 360 becomes 0, so the result stays below 360.
    return std::fmod(heading, 360.0);
}

const QImage &TransportCarMarker::carImage()
{
    // Loaded on first use and then shared by all markers.
    static const QImage image(QStringLiteral(":/assets/transport/transport_car_top.png"));
    return image;
}

QRectF TransportCarMarker::carBox() const
{
    const qreal side = m_size * 54.0 / 56.0;
    const qreal inset = (m_size - side) / 2;
    return QRectF(inset, inset, side, side);
}

QSize TransportCarMarker::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void TransportCarMarker::paintEvent(QPaintEvent *)
{
    const QImage &car = carImage();
    if (car.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_active ? 1.0 : kInactiveOpacity);
    const QRectF box = carBox();
    // Fitted into the box, keeping the picture's proportions.
    QSizeF fitted = QSizeF(car.size()).scaled(box.size(), Qt::KeepAspectRatio);
    // The origin moves to the centre before rotating, so the car turns about its own middle
    // instead of the widget's corner.
    painter.translate(box.center());
    painter.rotate(m_heading);
    painter.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), car);
}
