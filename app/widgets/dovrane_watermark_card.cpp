/*
 * Draws a rounded, bordered card around one child, with a drop shadow and, when a tap action is
 * given, press feedback. A left press or an activating key sets the ripple's centre and starts the
 * animations, whose values land in two members that the paint event reads as radius and opacity.
 * The action runs as the last step of an input handler. Two static helpers work out and paint the
 * same shadow for a parent that draws it in place of the effect, from the same constants.
 */
#include "widgets/dovrane_watermark_card.h"

#include "ui/norvo_shadow_effect.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

const QColor kRippleColour = QColor(0x0C, 0x31, 0x52, 30);
constexpr qreal kShadowBlur = 18;
constexpr QPointF kShadowOffset(0, 6);
const QColor kShadowColour = QColor(0x0C, 0x31, 0x52, 20);

} // namespace

DovraneWatermarkCard::DovraneWatermarkCard(QWidget *child, QMargins padding, QColor background,
                                           std::optional<QColor> border, qreal radius,
                                           std::function<void()> onTap, qreal watermarkOpacity,
                                           qreal watermarkSize, QWidget *parent)
    : QWidget(parent),
      m_child(child),
      m_background(std::move(background)),
      m_border(border.value_or(QColor::fromRgba(defaultBorder))),
      m_radius(radius),
      m_onTap(std::move(onTap)),
      m_watermarkOpacity(watermarkOpacity),
      m_watermarkSize(watermarkSize)
{
    setAttribute(Qt::WA_NoSystemBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    if (m_child)
        layout->addWidget(m_child);

    setGraphicsEffect(new NorvoShadowEffect(kShadowBlur, kShadowOffset, kShadowColour, m_radius, this));

    // The animations exist only with a tap action, so startRipple() and releaseRipple() may be
    // called only when m_onTap is set; the input handlers test it first.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        m_grow = new QVariantAnimation(this);
        m_grow->setDuration(260);
        m_grow->setStartValue(0.0);
        m_grow->setEndValue(1.0);
        m_grow->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_rippleGrowth = v.toReal();
            update();
        });
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(220);
        m_fade->setStartValue(1.0);
        m_fade->setEndValue(0.0);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_rippleFade = v.toReal();
            update();
        });
    }
}

bool DovraneWatermarkCard::isRippleVisible() const
{
    return m_onTap && m_rippleFade > 0;
}

void DovraneWatermarkCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path. On a card 100 wide the path runs from 0.5 to 99.5, so the
    // border fills whole pixels from 0 to 100 and is not cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, m_radius, m_radius);
    painter.fillPath(shape, m_background);

    if (isRippleVisible()) {
        // The ripple grows from the press point until it covers the farthest corner.
        const QRectF r = rect();
        qreal reach = 0;
        for (const QPointF corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            reach = std::max(reach, std::hypot(corner.x() - m_rippleCentre.x(), corner.y() - m_rippleCentre.y()));
        // Starts at 30% of the reach, so a press shows at once. A press in the middle of a 100 x
        // 60 card has a reach of about 58.3: the radius grows from about 17.5 to 58.3.
        const qreal radius = reach * (0.3 + 0.7 * m_rippleGrowth);
        QColor colour = kRippleColour;
        colour.setAlphaF(colour.alphaF() * m_rippleFade);
        // Intersected rather than clipped: a clip path is lost when the drop shadow paints us
        // through its own pixmap.
        QPainterPath ripple;
        ripple.addEllipse(m_rippleCentre, radius, radius);
        painter.fillPath(shape.intersected(ripple), colour);
    }

    painter.setPen(QPen(m_border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

QRect DovraneWatermarkCard::shadowArea(const QRect &cardGeometry)
{
    // The offset moves the area 6 px down before it grows by the reach on all sides. Its top left
    // corner is the point where paintShadow() puts the image, so the two must change together.
    const int r = NorvoShadowEffect::reachOf(kShadowBlur);
    return cardGeometry.translated(kShadowOffset.toPoint()).adjusted(-r, -r, r, r);
}

void DovraneWatermarkCard::paintShadow(QPainter &painter, const QRect &cardGeometry, qreal radius, qreal pixelRatio)
{
    // The effect's images of the last few sizes are shared, so cards alike blur one shadow.
    const QImage shadow =
        NorvoShadowEffect::shadowImage(cardGeometry.size(), kShadowBlur, kShadowColour, radius, pixelRatio);
    const int r = NorvoShadowEffect::reachOf(kShadowBlur);
    painter.drawImage(QPointF(cardGeometry.topLeft()) + kShadowOffset - QPointF(r, r), shadow);
}

// Restarts the feedback from a full, unfaded ripple. The old fade has to stop, or it would go on
// lowering m_rippleFade under the new press.
void DovraneWatermarkCard::startRipple(QPointF centre)
{
    m_rippleCentre = centre;
    m_rippleFade = 1;
    m_fade->stop();
    m_grow->stop();
    m_grow->start();
    update();
}

void DovraneWatermarkCard::releaseRipple()
{
    m_fade->stop();
    m_fade->start();
}

void DovraneWatermarkCard::mousePressEvent(QMouseEvent *event)
{
    if (!m_onTap || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);      // leaves the click to the widget beneath
        return;
    }
    // Remembers that the press began here; the release handler acts only on a release that follows
    // such a press.
    m_pressed = true;
    startRipple(event->position());
    event->accept();
}

void DovraneWatermarkCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_onTap || !m_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    releaseRipple();
    event->accept();
    // The ripple fades wherever the button is let go, but the action runs only when that is inside
    // the card, so dragging off cancels the click.
    if (rect().contains(event->position().toPoint()))
        runTap();
}

void DovraneWatermarkCard::keyPressEvent(QKeyEvent *event)
{
    const bool activate = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter;
    // Auto-repeat is left out so that holding a key down runs the action once.
    if (!m_onTap || !activate || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A key has no position, so the ripple starts in the middle. Growth (260 ms) and fade (220 ms)
    // run side by side here, as the key's release is not awaited.
    startRipple(QRectF(rect()).center());
    releaseRipple();
    runTap();
}

void DovraneWatermarkCard::runTap()
{
    // The action may close the screen holding this card: call it last, on a copy.
    const auto action = m_onTap;
    action();
}
