#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

// The image of the crop dialog with its frame, kept in the image's pixels: a press inside the frame
// drags it, a press on a corner handle resizes it from the opposite corner, the wheel grows or
// shrinks it about its centre. With a ratio the frame keeps it through every change; the frame never
// leaves the image.
class NorvoImageCropArea : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QRectF frame READ frame WRITE setFrame NOTIFY frameChanged)
    Q_PROPERTY(qreal ratio READ ratio)
public:
    static constexpr qreal minimumSide = 8;    // image pixels
    static constexpr qreal handleReach = 14;   // screen pixels around a corner

    NorvoImageCropArea(QImage image, qreal ratio, bool circularGuide, QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame);
    // 0 frees the frame; a positive ratio reshapes the frame to it about its centre.
    qreal ratio() const { return m_ratio; }
    void setRatio(qreal ratio);

    // Where the image is drawn, and the conversions between widget and image pixels.
    QRectF imageRect() const;
    QPointF toWidget(const QPointF &imagePoint) const;
    QPointF toImage(const QPointF &widgetPoint) const;

    QSize sizeHint() const override { return {560, 420}; }

signals:
    void frameChanged(const QRectF &frame);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    enum class Drag { None, Move, Corner };

    QRectF bounded(const QRectF &frame) const;
    QRectF resizedFrom(const QPointF &anchor, const QPointF &corner) const;
    QRectF scaledAboutCentre(qreal factor) const;
    qreal scale() const;

    const QImage m_image;
    const bool m_circularGuide;
    qreal m_ratio;
    QRectF m_frame;
    Drag m_drag = Drag::None;
    QPointF m_anchor;      // image pixels: the fixed corner of a resize
    QPointF m_grabOffset;  // image pixels: press point minus frame's top left, for a move
};
