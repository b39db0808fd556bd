#pragma once

#include <QImage>
#include <QWidget>

// The school car seen from above, turned clockwise by its heading, for the transport maps. Drawn
// fully opaque while the car is active, faded otherwise.
class TransportCarMarker : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kDefaultSize = 56;
    static constexpr qreal kInactiveOpacity = 0.72;

    explicit TransportCarMarker(double heading, bool active, qreal size = kDefaultSize, QWidget *parent = nullptr);

    // A heading that is not finite, or below 0, counts as 0; others are taken modulo 360.
    static double safeHeading(double heading);
    // The car picture of the resources (null when it is missing).
    static const QImage &carImage();

    double heading() const { return m_heading; }
    bool isActive() const { return m_active; }
    qreal markerSize() const { return m_size; }
    // The square the picture is fitted into: 54/56 of the marker, centred.
    QRectF carBox() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const double m_heading;
    const bool m_active;
    const qreal m_size;
};
