/*
 * Paints a plain ground with three soft glows drifting over it and a faint emblem above them, all
 * beneath the page's own content. The motion object drives everything that moves: each tick passes
 * a phase to placeBlobs(), which only moves the blob widgets. The blobs and the watermark each
 * keep a ready image, so a tick needs neither a new blur nor a new emblem. Resizing and showing
 * fit the emblem again and place the blobs at the motion's current phase. Stacking follows the
 * order of creation in the constructor, so that order matters.
 */
#include "committee/exam_committee_animated_background.h"

#include "committee/exam_committee_motion.h"
#include "committee/exam_committee_paint.h"
#include "widgets/dovrane_watermark.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

_GlowBlob::_GlowBlob(qreal diameter, QColor colour, qreal opacity, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_colour(std::move(colour)), m_opacity(opacity)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // No background is filled, so the ground and the other blobs show through wherever the glow is
    // transparent.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The widget holds the circle plus the reach on both sides; a smaller one would cut the glow
    // off in a straight edge.
    const int side = int(std::ceil(m_diameter + 2 * reach()));
    resize(side, side);
}

qreal _GlowBlob::reach()
{
    return ExamCommitteePaint::shadowReach(blurRadius, spread);
}

void _GlowBlob::placeCircle(QPointF topLeft)
{
    // The circle starts reach() inside the widget, so the widget goes that much further up and
    // left. move() takes whole pixels, hence the rounding.
    move(qRound(topLeft.x() - reach()), qRound(topLeft.y() - reach()));
}

QRectF _GlowBlob::circleRect() const
{
    // The inverse of placeCircle(), read from the rounded position, so it can differ from the
    // requested point by up to half a pixel.
    return QRectF(QPointF(pos()) + QPointF(reach(), reach()), QSizeF(m_diameter, m_diameter));
}

void _GlowBlob::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // The image is built on the first paint and again only when the pixel ratio changes, as when
    // the window goes to a screen with another scale.
    if (m_image.isNull() || !qFuzzyCompare(m_image.devicePixelRatio(), ratio)) {
        QColor fill = m_colour;
        fill.setAlphaF(float(m_opacity));
        const QRectF circle(reach(), reach(), m_diameter, m_diameter);
        ExamCommitteePaint::Shadow shadow =
            ExamCommitteePaint::shadowOf(circle, m_diameter / 2, fill, blurRadius, spread, ratio);
        // The circle itself over its own shadow, kept as one image.
        QPainter painter(&shadow.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle.translated(-shadow.origin));
        // Painting has to end before the image is moved into the cache.
        painter.end();
        m_image = std::move(shadow.image);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_image);
}

// The watermark over the blobs: the emblem scaled once for the current side, then only blitted.
class ExamCommitteeWatermarkLayer : public QWidget
{
public:
    ExamCommitteeWatermarkLayer(qreal opacity, QWidget *parent) : QWidget(parent), m_opacity(opacity)
    {
        setObjectName(QStringLiteral("examCommitteeWatermark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void setEmblemRect(const QRectF &box)
    {
        // The position counts as well as the side: a change of height alone moves the centre and
        // so drops the image too.
        if (box == m_box)
            return;
        m_box = box;
        m_image = QPixmap();
        update();
    }

    int builds() const { return m_builds; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_box.isEmpty())
            return;
        const qreal ratio = devicePixelRatioF();
        if (m_image.isNull() || !qFuzzyCompare(m_image.devicePixelRatio(), ratio)) {
            ++m_builds;
            // Sized in device pixels to stay sharp: a side of 620 at a ratio of 1.5 gives 930
            // pixels.
            QPixmap image(QSize(int(std::ceil(m_box.width() * ratio)), int(std::ceil(m_box.height() * ratio))));
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            DovraneWatermark::paintEmblem(painter, QRectF(QPointF(0, 0), m_box.size()), m_opacity);
            painter.end();
            m_image = std::move(image);
        }
        QPainter painter(this);
        // The corner can be negative: a side of 240 in a widget 200 wide starts at -20, and the
        // widget clips the rest.
        painter.drawPixmap(m_box.topLeft(), m_image);
    }

private:
    const qreal m_opacity;
    QRectF m_box;
    QPixmap m_image;
    int m_builds = 0;
};

ExamCommitteeAnimatedBackground::ExamCommitteeAnimatedBackground(QWidget *child, qreal watermarkOpacity,
                                                                 QWidget *parent)
    : QWidget(parent), m_child(child), m_opacity(watermarkOpacity)
{
    setObjectName(QStringLiteral("examCommitteeAnimatedBackground"));
    // Promises Qt that paintEvent() covers every exposed pixel, which its opaque fill does; a
    // partial or translucent fill would leave stale pixels behind.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Bottom to top: the blobs, the watermark, the child.
    m_blobs = {new _GlowBlob(260, QColor(0x2D, 0x7A, 0xB8), 0.12, this),
               new _GlowBlob(300, QColor(0xC9, 0xA4, 0x52), 0.10, this),
               new _GlowBlob(180, QColor(0x4F, 0x8B, 0x74), 0.07, this)};
    m_watermark = new ExamCommitteeWatermarkLayer(m_opacity, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child) {
        layout->addWidget(m_child);
        // Needed when the child already belonged to this widget and so would lie below the layers
        // just created.
        m_child->raise();
    }
    m_motion = new ExamCommitteeMotion(this, cycleMs, ExamCommitteeMotion::Kind::ForthAndBack);
    connect(m_motion, &ExamCommitteeMotion::tick, this, [this](qreal t) { placeBlobs(t); });
    placeBlobs(0);
}

ExamCommitteeAnimatedBackground::~ExamCommitteeAnimatedBackground() = default;

qreal ExamCommitteeAnimatedBackground::emblemSideFor(qreal windowWidth)
{
    // A window 500 wide gives 390, one 300 wide gives 240 instead of 234, and one 1000 wide gives
    // 620 instead of 780.
    return std::clamp(windowWidth * 0.78, minEmblemSide, maxEmblemSide);
}

QSizeF ExamCommitteeAnimatedBackground::screenSize() const
{
    const QWidget *top = window();
    return top ? QSizeF(top->size()) : QSizeF(size());
}

QRectF ExamCommitteeAnimatedBackground::emblemRect() const
{
    const qreal side = emblemSideFor(screenSize().width());
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

int ExamCommitteeAnimatedBackground::watermarkBuilds() const
{
    return m_watermark->builds();
}

void ExamCommitteeAnimatedBackground::placeBlobs(qreal t)
{
    const qreal w = width(), h = height();
    const QSizeF screen = screenSize();
    // Positions from the component's edges, as the blobs were laid out by design.
    _GlowBlob *first = m_blobs.at(0), *second = m_blobs.at(1), *third = m_blobs.at(2);
    // Offsets are distances from the right and top edges, negative when outside. At a width of
    // 1000 the circle's left goes from 830 at t = 0 to 800 at t = 1, and its top from -80 to -62.
    const qreal firstRight = 30 * t - 90, firstTop = 18 * t - 80;
    first->placeCircle(QPointF(w - firstRight - first->diameter(), firstTop));
    // From left -86 and 20 above the bottom to left -110 and 48 above it.
    const qreal secondLeft = 24 * (1 - t) - 110, secondBottom = 28 * t + 20;
    second->placeCircle(QPointF(secondLeft, h - secondBottom - second->diameter()));
    // Placed by the window's size, not this widget's. The sine is 0 at both ends and 1 at t = 0.5,
    // so the blob dips 18 pixels and returns within one pass.
    third->placeCircle(QPointF(0.38 * screen.width(), 0.28 * screen.height() + 18 * std::sin(M_PI * t)));
}

void ExamCommitteeAnimatedBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_watermark->setGeometry(rect());
    m_watermark->setEmblemRect(emblemRect());
    // Uses the current phase, so a resize does not make the drift start over.
    placeBlobs(m_motion->value());
}

void ExamCommitteeAnimatedBackground::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window may have changed size while this was hidden.
    m_watermark->setEmblemRect(emblemRect());
    placeBlobs(m_motion->value());
}

void ExamCommitteeAnimatedBackground::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgba(groundColour));
}
