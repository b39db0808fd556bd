#include "ui/norvo_shadow_effect.h"

#include <QPainter>
#include <QtMath>
#include <vector>

namespace {

// One pass of a running-sum box blur of width 2 * radius + 1 over count values step apart.
void blurLine(float *values, int count, int step, int radius, std::vector<float> &scratch)
{
    scratch.resize(count);
    for (int i = 0; i < count; ++i)
        scratch[i] = values[i * step];
    const float scale = 1.0f / float(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += (i >= 0 && i < count) ? scratch[i] : 0.0f;
    for (int i = 0; i < count; ++i) {
        values[i * step] = sum * scale;
        const int leaving = i - radius;
        const int entering = i + radius + 1;
        if (leaving >= 0)
            sum -= scratch[leaving];
        if (entering < count)
            sum += scratch[entering];
    }
}

// The radius of each of the three box passes that stand for the Gaussian of a blur radius.
int passRadius(qreal blur)
{
    return qMax(1, qRound(blur / 3 - 0.5));
}

} // namespace

NorvoShadowEffect::NorvoShadowEffect(qreal blurRadius, QPointF offset, QColor colour, qreal cornerRadius,
                                     QWidget *widget)
    : NorvoDirectedEffect(widget), m_blur(blurRadius), m_offset(offset), m_colour(colour), m_corner(cornerRadius)
{
}

void NorvoShadowEffect::setShadow(qreal blurRadius, QPointF offset, QColor colour)
{
    m_blur = blurRadius;
    m_offset = offset;
    m_colour = colour;
    m_cache = QImage();
    updateBoundingRect();
    update();
}

int NorvoShadowEffect::reachOf(qreal blurRadius)
{
    return 3 * passRadius(blurRadius);
}

int NorvoShadowEffect::reach() const
{
    return reachOf(m_blur);
}

QRectF NorvoShadowEffect::boundingRectFor(const QRectF &rect) const
{
    const qreal r = reach();
    return rect.united(rect.translated(m_offset).adjusted(-r, -r, r, r));
}

void NorvoShadowEffect::draw(QPainter *painter)
{
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    if (!box.isEmpty() && m_colour.alpha() > 0) {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize size = box.size().toSize();
        if (m_cache.isNull() || m_cachedBox != size || !qFuzzyCompare(m_cache.devicePixelRatio(), ratio)) {
            m_cache = shadowImage(size, m_blur, m_colour, m_corner, ratio);
            m_cachedBox = size;
        }
        const qreal r = reach();
        painter->drawImage(box.topLeft() + m_offset - QPointF(r, r), m_cache);
    }
    painter->drawPixmap(box.topLeft(), widgetPixmap(painter));
}

QImage NorvoShadowEffect::shadowImage(QSize box, qreal blurRadius, QColor colour, qreal cornerRadius, qreal pixelRatio)
{
    const int r = reachOf(blurRadius);
    const QSize size = ((box + QSize(2 * r, 2 * r)) * pixelRatio);
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.scale(pixelRatio, pixelRatio);
        painter.drawRoundedRect(QRectF(r, r, box.width(), box.height()), cornerRadius, cornerRadius);
    }
    const int width = size.width();
    const int height = size.height();
    std::vector<float> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shape.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = float(qAlpha(line[x]));
    }
    const int radius = passRadius(blurRadius * pixelRatio);
    std::vector<float> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            blurLine(alpha.data() + size_t(y) * width, width, 1, radius, scratch);
        for (int x = 0; x < width; ++x)
            blurLine(alpha.data() + x, height, width, radius, scratch);
    }
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = qBound(0, qRound(alpha[size_t(y) * width + x] * colour.alpha() / 255.0f), 255);
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
    shadow.setDevicePixelRatio(pixelRatio);
    return shadow;
}
