/*
 * Draws an animated splash in which six subject icons fly from the window's edges to its middle
 * and fade, while the logo grows in there and the slogan rises below it. One animation drives a
 * single progress value, m_t, from 0 to 1, and each change asks for a repaint. frameAt() turns
 * progress and window size into positions, scales and opacities, and paintEvent() draws that
 * frame, so a picture depends on the current progress and not on earlier frames. The run starts at
 * the first show unless setProgress() has fixed a picture before.
 */
#include "pages/dovrane_full_logo_splash_page.h"

#include "dovrane_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kGround = 0xFFF2F8FE;
constexpr QRgb kNavy = 0xFF0C3152;
constexpr QRgb kDarkNavy = 0xFF0B2E4F;
constexpr QRgb kBlue = 0xFF155FA0;
constexpr QRgb kGold = 0xFFC9A452;
constexpr qreal kSloganBottom = 64;

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

// A cubic Bezier easing curve through (0,0), (a,b), (c,d), (1,1), evaluated at x.
double cubicEase(double a, double b, double c, double d, double x)
{
    // The ends are returned exactly, not approximated, so fades really reach 0 and 1 and
    // paintEvent() can skip what is fully transparent.
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    // One coordinate of the curve at parameter m; the end points 0 and 1 are built into the
    // formula.
    auto at = [](double p1, double p2, double m) {
        return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
    };
    // The curve gives x and y by a parameter, so the parameter for x is searched by halving. This
    // needs x to rise steadily, which holds while a and c lie within 0 to 1. Forty halvings leave
    // an interval of about 1e-12.
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        if (at(a, c, mid) < x)
            lo = mid;
        else
            hi = mid;
    }
    return at(b, d, (lo + hi) / 2);
}

double easeIn(double x)
{
    return cubicEase(0.42, 0.0, 1.0, 1.0, x);
}

// The control value 1.275 lifts the curve above 1, to about 1.09, before it settles back at 1.
// Callers must cope with results over 1.
double easeOutBack(double x)
{
    return cubicEase(0.175, 0.885, 0.32, 1.275, x);
}

// Where an icon begins: x and y as a position from -1 to 1 across the window, d as the share of
// the run it waits, r as its turn in radians (-0.7 is about -40 degrees).
struct IconStart
{
    double x, y, d, r;
};

// Open book, pencil, calculator, school bus, story book, science flask.
constexpr std::array<IconStart, 6> kIconStarts = {{
    {-0.72, -0.35, 0.00, -0.7},
    {0.72, -0.48, 0.05, 0.8},
    {-0.35, -0.78, 0.09, -0.9},
    {0.62, 0.4, 0.13, 0.65},
    {-0.64, 0.48, 0.17, -0.55},
    {0.48, 0.78, 0.21, 0.9},
}};

// Matched by index with kIconStarts and with the cases of paintSubjectIcon(); reordering one means
// reordering all three.
const std::array<QRgb, 6> kIconColours = {kBlue, kGold, kNavy, kGold, kBlue, 0xFF1F8A9E};

// The icons, drawn on a 24 x 24 grid.
void paintSubjectIcon(QPainter &p, int which, const QColor &colour)
{
    const QColor light(255, 255, 255, 215);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    switch (which) {
    case 0: { // open book
        QPainterPath left, right;
        left.moveTo(11.3, 6.2);
        left.cubicTo(8.5, 4.6, 5.0, 4.4, 1.8, 5.4);
        left.lineTo(1.8, 19.2);
        left.cubicTo(5.0, 18.2, 8.5, 18.4, 11.3, 20.0);
        left.closeSubpath();
        // Mirrors the left page about x = 12, since x becomes 24 - x: the inner edge at 11.3 lands
        // on 12.7 and leaves a gap of 1.4 for the spine.
        right = QTransform(-1, 0, 0, 1, 24, 0).map(left);
        p.drawPath(left);
        p.drawPath(right);
        p.setPen(QPen(light, 1.1, Qt::SolidLine, Qt::RoundCap));
        for (qreal y : {9.0, 12.0, 15.0}) {
            p.drawLine(QPointF(4.2, y - 0.6), QPointF(9.4, y + 0.2));
            p.drawLine(QPointF(19.8, y - 0.6), QPointF(14.6, y + 0.2));
        }
        break;
    }
    case 1: { // pencil
        QPainterPath body;
        body.moveTo(4.2, 16.6);
        body.lineTo(15.4, 5.4);
        body.lineTo(18.6, 8.6);
        body.lineTo(7.4, 19.8);
        body.closeSubpath();
        p.drawPath(body);
        QPainterPath tip;
        tip.moveTo(4.2, 16.6);
        tip.lineTo(7.4, 19.8);
        tip.lineTo(2.6, 21.4);
        tip.closeSubpath();
        p.setBrush(QColor(kDarkNavy));
        p.drawPath(tip);
        QPainterPath eraser;
        eraser.moveTo(15.4, 5.4);
        eraser.lineTo(17.0, 3.8);
        eraser.cubicTo(17.6, 3.2, 18.6, 3.2, 19.2, 3.8);
        eraser.lineTo(20.2, 4.8);
        eraser.cubicTo(20.8, 5.4, 20.8, 6.4, 20.2, 7.0);
        eraser.lineTo(18.6, 8.6);
        eraser.closeSubpath();
        p.setBrush(QColor(kBlue));
        p.drawPath(eraser);
        break;
    }
    case 2: { // calculator
        p.drawRoundedRect(QRectF(4.5, 2, 15, 20), 2.6, 2.6);
        p.setBrush(light);
        p.drawRoundedRect(QRectF(6.8, 4.3, 10.4, 4.2), 1, 1);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRoundedRect(QRectF(6.8 + col * 3.7, 10.4 + row * 3.6, 2.6, 2.5), 0.6, 0.6);
        break;
    }
    case 3: { // school bus
        p.drawRoundedRect(QRectF(1.8, 4.5, 20.4, 12.8), 3, 3);
        p.setBrush(light);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(3.8 + i * 5.6, 6.6, 4.4, 4.2), 0.8, 0.8);
        p.drawRect(QRectF(3.2, 13.0, 17.6, 1.0));
        p.setBrush(QColor(kDarkNavy));
        p.drawEllipse(QPointF(7, 17.8), 2.4, 2.4);
        p.drawEllipse(QPointF(17, 17.8), 2.4, 2.4);
        break;
    }
    case 4: { // story book
        p.drawRoundedRect(QRectF(5, 2.5, 14.5, 19), 2.2, 2.2);
        p.setBrush(light);
        p.drawRect(QRectF(7.6, 2.5, 1.1, 19));
        p.drawRoundedRect(QRectF(10.6, 6.2, 6.4, 1.4), 0.6, 0.6);
        p.drawRoundedRect(QRectF(10.6, 9.0, 4.6, 1.4), 0.6, 0.6);
        QPainterPath mark;
        mark.moveTo(14.6, 2.5);
        mark.lineTo(17.4, 2.5);
        mark.lineTo(17.4, 10.6);
        mark.lineTo(16.0, 9.0);
        mark.lineTo(14.6, 10.6);
        mark.closeSubpath();
        p.setBrush(QColor(kGold));
        p.drawPath(mark);
        break;
    }
    // Index 5 in practice, but any index without its own case also ends up here.
    default: { // science flask
        QPainterPath flask;
        flask.moveTo(9.4, 2.5);
        flask.lineTo(14.6, 2.5);
        flask.lineTo(14.6, 4.0);
        flask.lineTo(13.9, 4.0);
        flask.lineTo(13.9, 9.2);
        flask.lineTo(19.6, 18.6);
        flask.cubicTo(20.4, 20.0, 19.5, 21.5, 17.9, 21.5);
        flask.lineTo(6.1, 21.5);
        flask.cubicTo(4.5, 21.5, 3.6, 20.0, 4.4, 18.6);
        flask.lineTo(10.1, 9.2);
        flask.lineTo(10.1, 4.0);
        flask.lineTo(9.4, 4.0);
        flask.closeSubpath();
        p.drawPath(flask);
        QPainterPath liquid;
        liquid.moveTo(7.4, 14.6);
        liquid.lineTo(16.6, 14.6);
        liquid.lineTo(18.4, 17.8);
        liquid.cubicTo(18.8, 18.6, 18.3, 19.6, 17.4, 19.6);
        liquid.lineTo(6.6, 19.6);
        liquid.cubicTo(5.7, 19.6, 5.2, 18.6, 5.6, 17.8);
        liquid.closeSubpath();
        p.setBrush(light);
        p.drawPath(liquid);
        p.setBrush(colour);
        p.drawEllipse(QPointF(10.4, 17.4), 1.0, 1.0);
        p.drawEllipse(QPointF(13.6, 16.4), 0.7, 0.7);
        break;
    }
    }
}

} // namespace

DovraneFullLogoSplashPage::DovraneFullLogoSplashPage(QWidget *parent)
    : QWidget(parent), m_logo(u":/assets/images/al_dovrane_original_full.png"_s)
{
    setObjectName(u"dovraneFullLogoSplashPage"_s);
    // Qt no longer clears the background before painting, so paintEvent() must cover the whole
    // widget with an opaque colour first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _controller = new QVariantAnimation(this);
    _controller->setObjectName(u"splashController"_s);
    _controller->setDuration(durationMs);
    // Both ends must be doubles: with integers the animation would step through whole numbers
    // instead of fractions. No easing is set here because frameAt() eases each part by itself.
    _controller->setStartValue(0.0);
    _controller->setEndValue(1.0);
    connect(_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_t = value.toDouble();
        update();
    });
}

QString DovraneFullLogoSplashPage::slogan()
{
    return u"تعليم أفضل • إدارة أسهل • مستقبل أنجح"_s;
}

void DovraneFullLogoSplashPage::setProgress(double t)
{
    m_started = true;           // a picture set by hand is never overrun by the run
    _controller->stop();
    m_t = clamp01(t);
    update();
}

// Starts the run only once; hiding and showing the page again does not replay it.
void DovraneFullLogoSplashPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    _controller->start();
}

QFont DovraneFullLogoSplashPage::sloganFont() const
{
    QFont font(DovraneTheme::fontFamily());
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    return font;
}

// Measured with the font that paintEvent() draws with, so the slogan's box fits its line.
qreal DovraneFullLogoSplashPage::sloganHeight() const
{
    return QFontMetricsF(sloganFont()).height();
}

DovraneFullLogoSplashPage::Frame DovraneFullLogoSplashPage::frame() const
{
    return frameAt(QSizeF(size()), m_t, QSizeF(m_logo.size()), sloganHeight());
}

// Works from its arguments and constants alone, so the same input gives the same frame without a
// painter or a running animation.
DovraneFullLogoSplashPage::Frame DovraneFullLogoSplashPage::frameAt(QSizeF window, double t, QSizeF logoImage,
                                                                    qreal sloganHeight)
{
    Frame f;
    const qreal w = window.width();
    const qreal h = window.height();
    const QPointF centre(w / 2, h / 2);

    for (std::size_t i = 0; i < kIconStarts.size(); ++i) {
        const IconStart &s = kIconStarts[i];
        // Starts are staggered by s.d but ends nearly coincide: a delay of 0 runs from 0 to 0.62
        // of the progress, a delay of 0.21 from 0.21 to about 0.654. Later icons therefore fly
        // faster.
        const double p = easeOutBack(clamp01((t - s.d) / (0.62 + 0.16 * s.d - s.d)));
        IconFrame &icon = f.icons[i];
        // The start is an alignment in the window: -1 puts the icon's edge on the window's edge.
        const double ax = s.x * (1 - p);
        const double ay = s.y * (1 - p);
        icon.centre = QPointF(centre.x() + ax * (w - iconSize) / 2, centre.y() + ay * (h - iconSize) / 2);
        icon.scale = 0.72 + 0.28 * p;
        icon.turn = s.r * (1 - p);
        // Fades over the last part of the flight: p = 0.86 gives 0.5, and from p = 1 the icon is
        // gone. The overshoot of easeOutBack() past the centre is thus never seen.
        icon.opacity = 1 - clamp01((p - 0.72) / 0.28);
    }

    f.logoOpacity = easeIn(clamp01((t - 0.44) / 0.28));
    const double g = clamp01((t - 0.48) / 0.52);
    // Grows from 0.68, passes the final size by about 3 percent and settles. The small sine wobble
    // is multiplied by 1 - g, so it has died out at the end and the scale finishes at 1.
    f.logoScale = (0.68 + 0.32 * easeOutBack(g)) * (1 + 0.012 * std::sin(5 * std::numbers::pi * t) * (1 - g));
    const qreal logoWidth = 0.67 * w;
    // An empty image gives a height of 0 instead of a division by zero.
    const qreal aspect = logoImage.isEmpty() ? 0.0 : logoImage.height() / logoImage.width();
    const QSizeF drawn(logoWidth * f.logoScale, logoWidth * aspect * f.logoScale);
    f.logoRect = QRectF(centre - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);

    const double v = clamp01((t - 0.72) / 0.28);
    f.sloganOpacity = easeIn(v);
    f.sloganOffset = 12 * (1 - v);
    // The offset shrinks from 12 to 0, so the slogan rises into place: halfway through its part,
    // at t = 0.86, it is still 6 pixels low. At rest its lower edge is kSloganBottom above the
    // window's.
    f.sloganRect = QRectF(0, h - kSloganBottom - sloganHeight + f.sloganOffset, w, sloganHeight);
    return f;
}

void DovraneFullLogoSplashPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(kGround));
    const qreal w = width();
    const qreal h = height();

    // Soft shapes, partly outside the window.
    struct Shape { QRectF box; QColor colour; };
    // Anchored to the window's edges, so they follow a resize. The first begins at w - 215 and is
    // 300 wide, which leaves 85 pixels beyond the right edge.
    const Shape shapes[] = {
        {QRectF(w - 300 + 85, -70, 300, 300), QColor(0x15, 0x5F, 0xA0, 18)},
        {QRectF(-105, 170, 265, 265), QColor(0xC9, 0xA4, 0x52, 24)},
        {QRectF(-80, h - 330 + 85, 330, 330), QColor(0x0C, 0x31, 0x52, 14)},
    };
    painter.setPen(Qt::NoPen);
    for (const Shape &shape : shapes) {
        const qreal r = 0.34 * shape.box.width();
        painter.setBrush(shape.colour);
        painter.drawRoundedRect(shape.box, r, r);
    }

    const Frame f = frame();
    for (std::size_t i = 0; i < f.icons.size(); ++i) {
        const IconFrame &icon = f.icons[i];
        if (icon.opacity <= 0)
            continue;
        // Saved and restored for each icon, otherwise its opacity and transform would carry over
        // to the next.
        painter.save();
        painter.setOpacity(icon.opacity);
        // The painter applies the last call first: the 24-unit grid is scaled to the icon's size,
        // shifted so that its middle is the origin, then scaled, turned and moved. Grid point (12,
        // 12) lands on icon.centre, and the turn is about that point. rotate() takes degrees,
        // hence the conversion from radians.
        painter.translate(icon.centre);
        painter.rotate(icon.turn * 180 / std::numbers::pi);
        painter.scale(icon.scale, icon.scale);
        painter.translate(-icon.size / 2, -icon.size / 2);
        painter.scale(icon.size / 24, icon.size / 24);
        paintSubjectIcon(painter, int(i), QColor::fromRgba(kIconColours[i]));
        painter.restore();
    }

    if (f.logoOpacity > 0 && !m_logo.isNull()) {
        painter.save();
        painter.setOpacity(f.logoOpacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Pre-scaled with area averaging once per size: a plain bilinear draw of the large
        // image would shimmer.
        const int pixels = qRound(0.67 * w * devicePixelRatioF());
        // The 0.67 must match the logo width in frameAt(): at scale 1 one image pixel then falls
        // on one device pixel. A window 1000 wide at ratio 2 needs 1340 pixels. A width of 0 is
        // skipped, as it would yield a null image.
        if (m_logoScaled.width() != pixels && pixels > 0)
            m_logoScaled = m_logo.scaledToWidth(pixels, Qt::SmoothTransformation);
        painter.drawImage(f.logoRect, m_logoScaled);
        painter.restore();
    }

    if (f.sloganOpacity > 0) {
        painter.save();
        painter.setOpacity(f.sloganOpacity);
        painter.setFont(sloganFont());
        painter.setPen(QColor::fromRgba(kDarkNavy));
        // Sets the base direction, so the phrases and the neutral bullets between them run from
        // right to left.
        painter.setLayoutDirection(Qt::RightToLeft);
        painter.drawText(f.sloganRect, Qt::AlignCenter | Qt::TextSingleLine, slogan());
        painter.restore();
    }
}
