#pragma once

#include <QColor>
#include <QMargins>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QVariantAnimation;

// A rounded card holding one child. With a tap action it shows a ripple clipped to its corners and
// runs the action on a click; without one it leaves every click to what lies beneath it.
class DovraneWatermarkCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb defaultBorder = 0xFFE4EAF0;

    // The card takes over child; without one, the caller fills the card's column (layout()). The two
    // watermark values are kept for callers that pass them; they change nothing that is drawn.
    explicit DovraneWatermarkCard(QWidget *child, QMargins padding = QMargins(16, 16, 16, 16),
                                  QColor background = Qt::white, std::optional<QColor> border = std::nullopt,
                                  qreal radius = 24, std::function<void()> onTap = {},
                                  qreal watermarkOpacity = 0.035, qreal watermarkSize = 112,
                                  QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    QColor backgroundColor() const { return m_background; }
    QColor borderColor() const { return m_border; }
    qreal radius() const { return m_radius; }
    bool isTappable() const { return bool(m_onTap); }
    qreal watermarkOpacity() const { return m_watermarkOpacity; }
    qreal watermarkSize() const { return m_watermarkSize; }
    // True while a press feedback is drawn.
    bool isRippleVisible() const;

    // For a parent of many cards that draws their shadows itself, after taking each card's shadow
    // effect away (an effect renders its card off-screen at every paint, and each effect blurs its
    // own shadow): the area the shadow of a card at that geometry covers, and the shadow drawn there,
    // one image shared by the cards of a size.
    static QRect shadowArea(const QRect &cardGeometry);
    static void paintShadow(QPainter &painter, const QRect &cardGeometry, qreal radius, qreal pixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void startRipple(QPointF centre);
    void releaseRipple();
    void runTap();

    QWidget *const m_child;
    const QColor m_background;
    const QColor m_border;
    const qreal m_radius;
    const std::function<void()> m_onTap;
    const qreal m_watermarkOpacity;
    const qreal m_watermarkSize;

    bool m_pressed = false;
    QPointF m_rippleCentre;
    qreal m_rippleGrowth = 0;     // 0..1 of the radius that covers the card
    qreal m_rippleFade = 0;       // 1 while pressed, down to 0 after release
    QVariantAnimation *m_grow = nullptr;
    QVariantAnimation *m_fade = nullptr;
};
