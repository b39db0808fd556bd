/*
 * Draws an image scaled to fit the widget and lets the user move or resize a crop frame over it.
 * The frame is held in image pixels, so resizing the widget does not alter it; toWidget() and
 * toImage() convert through the current scale. A press picks the kind of drag and stores its fixed
 * point, moves then recompute the frame from that point, and the release ends it. setRatio() and
 * the wheel go through setFrame(), while drags write the frame themselves; each of these paths
 * repaints and emits frameChanged() only on a real change.
 */
#include "norvo_image_crop_area.h"

#include "norvo_image_cropper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <QtMath>
#include <array>

namespace {

// Widget pixels left free on each side of the image, so that the corner handles still show whole
// when the frame covers all of it.
constexpr qreal cropAreaMargin = 16;

} // namespace

NorvoImageCropArea::NorvoImageCropArea(QImage image, qreal ratio, bool circularGuide, QWidget *parent)
    : QWidget(parent), m_image(std::move(image)), m_circularGuide(circularGuide), m_ratio(ratio > 0 ? ratio : 0)
{
    setObjectName(QStringLiteral("norvoImageCropArea"));
    setMinimumSize(320, 240);
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
    // Set directly, so the first frame emits no frameChanged(). m_ratio is already cleaned of
    // negative values here.
    m_frame = NorvoImageCropper::largestFrame(QSizeF(m_image.size()), m_ratio);
}

// Shrinks the wanted frame to the ratio about its centre, then lets bounded() fit it to the image.
// With ratio 1, a frame of 300 by 200 becomes 200 by 200.
void NorvoImageCropArea::setFrame(const QRectF &frame)
{
    QRectF wanted = frame.normalized();
    // An empty frame gets a side of 1 so that the ratio test below does not divide by zero;
    // bounded() then enlarges it.
    if (wanted.width() <= 0 || wanted.height() <= 0)
        wanted.setSize(QSizeF(1, 1));
    if (m_ratio > 0) {
        const QPointF centre = wanted.center();
        if (wanted.width() / wanted.height() > m_ratio)
            wanted.setWidth(wanted.height() * m_ratio);
        else
            wanted.setHeight(wanted.width() / m_ratio);
        wanted.moveCenter(centre);
    }
    const QRectF next = bounded(wanted);
    if (next == m_frame)
        return;
    m_frame = next;
    update();
    emit frameChanged(m_frame);
}

// A ratio of 0 or less only lifts the constraint and leaves the frame as it is. Otherwise the area
// is kept: 200 by 200 at ratio 4 becomes 400 by 100, if the image has room for it.
void NorvoImageCropArea::setRatio(qreal ratio)
{
    m_ratio = ratio > 0 ? ratio : 0;
    if (m_ratio <= 0)
        return;
    // The new shape keeps the frame's centre and as much of its area as the image allows.
    const qreal area = m_frame.width() * m_frame.height();
    QSizeF size(qSqrt(area * m_ratio), qSqrt(area / m_ratio));
    const QSizeF largest = NorvoImageCropper::largestFrame(QSizeF(m_image.size()), m_ratio).size();
    if (size.width() > largest.width() || size.height() > largest.height())
        size = largest;
    QRectF reshaped(QPointF(), size);
    reshaped.moveCenter(m_frame.center());
    setFrame(reshaped);
}

// Widget pixels per image pixel. The smaller of the two quotients keeps the whole image visible: a
// room of 560 by 400 shows an image of 1120 by 400 at 0.5. The image must not be empty, as its
// sides divide here.
qreal NorvoImageCropArea::scale() const
{
    const QSizeF room = QSizeF(width(), height()) - QSizeF(2 * cropAreaMargin, 2 * cropAreaMargin);
    // A widget smaller than its margins has no room; 1 keeps the division in toImage() valid.
    if (room.width() <= 0 || room.height() <= 0)
        return 1;
    return qMin(room.width() / m_image.width(), room.height() / m_image.height());
}

QRectF NorvoImageCropArea::imageRect() const
{
    const qreal s = scale();
    QRectF r(0, 0, m_image.width() * s, m_image.height() * s);
    r.moveCenter(QRectF(rect()).center());
    return r;
}

QPointF NorvoImageCropArea::toWidget(const QPointF &imagePoint) const
{
    return imageRect().topLeft() + imagePoint * scale();
}

QPointF NorvoImageCropArea::toImage(const QPointF &widgetPoint) const
{
    return (widgetPoint - imageRect().topLeft()) / scale();
}

// Fixes the size first and the position after it, because how far the frame may go depends on its
// size. With a ratio set, the frame must already have that ratio: only widths are compared with
// the largest frame.
QRectF NorvoImageCropArea::bounded(const QRectF &frame) const
{
    const qreal imageWidth = m_image.width();
    const qreal imageHeight = m_image.height();
    QSizeF size = frame.size();
    // An image with a side under minimumSide lowers the limit to that side, which keeps qBound()'s
    // limits in order.
    const qreal smallest = qMin(minimumSide, qMin(imageWidth, imageHeight));
    if (m_ratio > 0) {
        const QSizeF largest = NorvoImageCropper::largestFrame(QSizeF(m_image.size()), m_ratio).size();
        if (size.width() > largest.width())
            size = largest;
        if (qMin(size.width(), size.height()) < smallest)
            size = size.width() < size.height() ? QSizeF(smallest, smallest / m_ratio)
                                                : QSizeF(smallest * m_ratio, smallest);
        // Raising the short side can overshoot, so the largest frame is checked again. For a 100
        // by 10 image at ratio 0.2 the largest is 2 by 10; the minimum of 8 would make it 8 by 40,
        // and this brings it back.
        if (size.width() > largest.width())
            size = largest;
    } else {
        size = QSizeF(qBound(smallest, size.width(), imageWidth), qBound(smallest, size.height(), imageHeight));
    }
    // Keeps the centre unless an edge is in the way: a frame 100 wide centred at 380 in an image
    // 400 wide would start at 330, and is moved to 300.
    const qreal x = qBound(0.0, frame.center().x() - size.width() / 2, imageWidth - size.width());
    const qreal y = qBound(0.0, frame.center().y() - size.height() / 2, imageHeight - size.height());
    return QRectF(QPointF(x, y), size);
}

// Spans a frame from the fixed anchor towards the pointer. The signs of dx and dy choose the
// quadrant, so a handle dragged past the anchor turns the frame over to the other side.
QRectF NorvoImageCropArea::resizedFrom(const QPointF &anchor, const QPointF &corner) const
{
    const qreal dx = corner.x() - anchor.x();
    const qreal dy = corner.y() - anchor.y();
    const bool right = dx >= 0;
    const bool down = dy >= 0;
    const qreal maxWidth = right ? m_image.width() - anchor.x() : anchor.x();
    const qreal maxHeight = down ? m_image.height() - anchor.y() : anchor.y();
    // Near an edge the lower limit falls to the room that is left, so it never exceeds the upper
    // one.
    const qreal smallest = qMin(minimumSide, qMin(maxWidth, maxHeight));
    qreal w = qBound(smallest, qAbs(dx), maxWidth);
    qreal h = qBound(smallest, qAbs(dy), maxHeight);
    if (m_ratio > 0) {
        // The side that asks for more wins, then the edges cut it. At ratio 2 from anchor (0, 0)
        // in a 400 by 300 image, the pointer at (100, 80) gives 160 by 80, and at (390, 290) gives
        // 400 by 200.
        w = qMax(w, h * m_ratio);
        h = w / m_ratio;
        if (w > maxWidth) {
            w = maxWidth;
            h = w / m_ratio;
        }
        if (h > maxHeight) {
            h = maxHeight;
            w = h * m_ratio;
        }
    }
    const QPointF far(anchor.x() + (right ? w : -w), anchor.y() + (down ? h : -h));
    return QRectF(anchor, far).normalized();
}

// The result may reach over the image's edges; setFrame() moves it back inside.
QRectF NorvoImageCropArea::scaledAboutCentre(qreal factor) const
{
    QRectF next(0, 0, m_frame.width() * factor, m_frame.height() * factor);
    if (m_ratio <= 0) {
        // A free frame stops growing on each side at the image's edge.
        next.setWidth(qMin(next.width(), qreal(m_image.width())));
        next.setHeight(qMin(next.height(), qreal(m_image.height())));
    }
    next.moveCenter(m_frame.center());
    return next;
}

void NorvoImageCropArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor(0x1F, 0x29, 0x33));
    const QRectF shown = imageRect();
    painter.drawImage(shown, m_image);

    const QRectF framed(toWidget(m_frame.topLeft()), toWidget(m_frame.bottomRight()));
    QPainterPath outside;
    outside.addRect(shown);
    QPainterPath inside;
    inside.addRect(framed);
    // Taking the frame out of the image's path dims only the part to be cut away.
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 130));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    for (int i = 1; i < 3; ++i) {
        const qreal x = framed.left() + framed.width() * i / 3;
        const qreal y = framed.top() + framed.height() * i / 3;
        painter.drawLine(QPointF(x, framed.top()), QPointF(x, framed.bottom()));
        painter.drawLine(QPointF(framed.left(), y), QPointF(framed.right(), y));
    }
    if (m_circularGuide) {
        painter.setPen(QPen(Qt::white, 2, Qt::DashLine));
        painter.drawEllipse(framed);
    }
    painter.setPen(QPen(Qt::white, 2));
    painter.drawRect(framed);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const std::array corners{framed.topLeft(), framed.topRight(), framed.bottomLeft(), framed.bottomRight()};
    for (const QPointF &corner : corners)
        painter.drawRect(QRectF(corner - QPointF(5, 5), QSizeF(10, 10)));
}

void NorvoImageCropArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    // Corners are tried before the inside, since their reach overlaps it. The two arrays match by
    // index: each corner's opposite becomes the anchor.
    const std::array corners{m_frame.topLeft(), m_frame.topRight(), m_frame.bottomLeft(), m_frame.bottomRight()};
    const std::array opposites{m_frame.bottomRight(), m_frame.bottomLeft(), m_frame.topRight(), m_frame.topLeft()};
    for (size_t i = 0; i < corners.size(); ++i) {
        // Measured in widget pixels, so a handle is as easy to hit at any image scale.
        const QPointF delta = toWidget(corners[i]) - at;
        if (qAbs(delta.x()) <= handleReach && qAbs(delta.y()) <= handleReach) {
            m_drag = Drag::Corner;
            m_anchor = opposites[i];
            event->accept();
            return;
        }
    }
    const QPointF inImage = toImage(at);
    if (m_frame.contains(inImage)) {
        m_drag = Drag::Move;
        // Remembers where in the frame it was grabbed, so its corner does not jump to the pointer.
        m_grabOffset = inImage - m_frame.topLeft();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void NorvoImageCropArea::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF inImage = toImage(event->position());
    if (m_drag == Drag::Move) {
        QRectF moved = m_frame;
        moved.moveTopLeft(inImage - m_grabOffset);
        const QRectF next = bounded(moved);
        if (next != m_frame) {
            m_frame = next;
            update();
            emit frameChanged(m_frame);
        }
    } else if (m_drag == Drag::Corner) {
        // Computed from the anchor of the press, not from the last frame. It skips bounded(),
        // which resizes about the centre and could shift the anchor.
        const QRectF next = resizedFrom(m_anchor, inImage);
        if (next != m_frame) {
            m_frame = next;
            update();
            emit frameChanged(m_frame);
        }
    }
    event->accept();
}

void NorvoImageCropArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_drag != Drag::None) {
        m_drag = Drag::None;
        setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void NorvoImageCropArea::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch is 120 units, and finer devices give fractions. Two notches up scale by
    // 1.21, and the same number down undoes it unless a limit was met.
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    setFrame(scaledAboutCentre(qPow(1.1, steps)));
    event->accept();
}
