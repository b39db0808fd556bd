#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

class ExamCommitteeMotion;

// A soft round glow: a circle of the colour at the opacity with a shadow of the same, drawn once
// and then only moved. It takes no pointer input.
class _GlowBlob : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal blurRadius = 80;
    static constexpr qreal spread = 20;

    _GlowBlob(qreal diameter, QColor colour, qreal opacity, QWidget *parent = nullptr);

    qreal diameter() const { return m_diameter; }
    QColor colour() const { return m_colour; }
    qreal opacity() const { return m_opacity; }
    // How far the glow reaches beyond the circle.
    static qreal reach();
    // Puts the circle's box with its top left at the point (parent's coordinates, rounded).
    void placeCircle(QPointF topLeft);
    // The circle's box in the parent's coordinates.
    QRectF circleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const qreal m_diameter;
    const QColor m_colour;
    const qreal m_opacity;
    QImage m_image;
};

// The committee screens' ground: a plain colour, three glow blobs drifting with an 8-second
// controller that runs forth and back, the brand cap as a faint centred watermark, and the screen's
// content on top. Only the blobs move on a tick; the watermark is drawn once per size.
class ExamCommitteeAnimatedBackground : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb groundColour = 0xFFF5F8FC;
    static constexpr int cycleMs = 8000;
    static constexpr qreal minEmblemSide = 240;
    static constexpr qreal maxEmblemSide = 620;

    // The background takes over child.
    ExamCommitteeAnimatedBackground(QWidget *child, qreal watermarkOpacity, QWidget *parent = nullptr);
    ~ExamCommitteeAnimatedBackground() override;

    QWidget *child() const { return m_child; }
    qreal watermarkOpacity() const { return m_opacity; }
    // clamp(window width x 0.78, 240, 620).
    static qreal emblemSideFor(qreal windowWidth);
    // The watermark's square, centred in this widget.
    QRectF emblemRect() const;
    QList<_GlowBlob *> blobs() const { return m_blobs; }
    ExamCommitteeMotion *motion() const { return m_motion; }
    // How many times the watermark layer has been drawn afresh (once per size).
    int watermarkBuilds() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeBlobs(qreal t);
    QSizeF screenSize() const;

    QWidget *const m_child;
    const qreal m_opacity;
    QList<_GlowBlob *> m_blobs;
    class ExamCommitteeWatermarkLayer *m_watermark = nullptr;
    ExamCommitteeMotion *m_motion = nullptr;
};
