/*
 * Draws a blurred rounded box under a widget and then the widget itself. draw() keeps its own
 * image and asks shadowImage() for a new one when the size or pixel ratio changes; that looks
 * through a short list shared by all effects before it has stretchedShadow() build one. The blur
 * works on opacity alone, in three box passes that come close to a Gaussian, and the colour is put
 * in last. Sizes are logical pixels until they are multiplied by the pixel ratio.
 */
#include "ui/norvo_shadow_effect.h"

#include <QList>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <vector>

namespace {

// One pass of a running-sum box blur of width 2 * radius + 1 over count values step apart.
void blurLine(float *values, int count, int step, int radius, std::vector<float> &scratch)
{
    // Copied out first, because the results overwrite values that the running sum must still
    // subtract.
    scratch.resize(count);
    for (int i = 0; i < count; ++i)
        scratch[i] = values[i * step];
    const float scale = 1.0f / float(2 * radius + 1);
    float sum = 0;
    // Places outside the line count as zero, so the shadow fades out towards the edges.
    for (int i = -radius; i <= radius; ++i)
        sum += (i >= 0 && i < count) ? scratch[i] : 0.0f;
    // The window slides by dropping one value and adding one, so the cost does not grow with the
    // radius. With radius 1, the values 0, 3, 0 become 1, 1, 1.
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
    // A blur of 20 gives 6, a box 13 wide. The lower bound of 1 means that even a blur of 0
    // softens the edge a little.
    return qMax(1, qRound(blur / 3 - 0.5));
}

// The shadows drawn last, shared by the effects of boxes alike (the cards of a list): one image
// in memory for all of them.
struct SharedShadow
{
    // The fields from here to corner are the key of the image. The shadow's offset is not among
    // them, as it just moves the finished image.
    QSize box;
    qreal ratio;
    qreal blur;
    QRgb colour;
    qreal corner;
    QImage image;
};

QList<SharedShadow> &sharedShadows()
{
    // Lives until the program ends and has no lock, so shadows must be asked for from one thread.
    static QList<SharedShadow> shadows;
    return shadows;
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
    // draw() compares just size and pixel ratio, so a change of blur or colour would go unseen if
    // the old image stayed.
    m_cache = QImage();
    updateBoundingRect();
    update();
}

int NorvoShadowEffect::reachOf(qreal blurRadius)
{
    // Each of the three passes spreads the shape by one pass radius, so a blur of 20 reaches 18
    // pixels.
    return 3 * passRadius(blurRadius);
}

int NorvoShadowEffect::reach() const
{
    return reachOf(m_blur);
}

QRectF NorvoShadowEffect::boundingRectFor(const QRectF &rect) const
{
    const qreal r = reach();
    // With a reach of 18 and an offset of (0, 4), the area grows by 18 at the sides, 14 above and
    // 22 below. Uniting it with rect keeps the widget inside even when the offset is larger than
    // the reach.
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
        // The image carries the reach on all sides, so the box begins at (r, r) within it and the
        // image is drawn that much further up and left.
        painter->drawImage(box.topLeft() + m_offset - QPointF(r, r), m_cache);
    }
    painter->drawPixmap(box.topLeft(), widgetPixmap(painter));
}

QImage NorvoShadowEffect::shadowImage(QSize box, qreal blurRadius, QColor colour, qreal cornerRadius, qreal pixelRatio)
{
    QList<SharedShadow> &shadows = sharedShadows();
    const QRgb rgba = colour.rgba();
    for (qsizetype i = 0; i < shadows.size(); ++i) {
        const SharedShadow &known = shadows.at(i);
        if (known.box == box && known.ratio == pixelRatio && known.blur == blurRadius && known.colour == rgba
            && known.corner == cornerRadius) {
            // Moving a hit to the front leaves the least recently used shadow at the end, where it
            // is dropped once there are more than 12. known refers into the list and must not be
            // read after the move.
            shadows.move(i, 0);
            return shadows.first().image;
        }
    }
    QImage image = stretchedShadow(box, blurRadius, colour, cornerRadius, pixelRatio);
    shadows.prepend(SharedShadow{box, pixelRatio, blurRadius, rgba, cornerRadius, image});
    if (shadows.size() > 12)
        shadows.removeLast();
    return image;
}

QImage NorvoShadowEffect::shadowOf(QSize box, qreal pixelRatio) const
{
    // Goes past the shared list, neither reading nor filling it.
    return stretchedShadow(box, m_blur, m_colour, m_corner, pixelRatio);
}

QImage NorvoShadowEffect::blurredShape(QSize box, qreal pixelRatio) const
{
    return blurredShape(box, m_blur, m_colour, m_corner, pixelRatio);
}

QImage NorvoShadowEffect::stretchedShadow(QSize box, qreal blurRadius, QColor colour, qreal cornerRadius,
                                          qreal pixelRatio)
{
    // Far enough from the corners every row (and every column) of the shadow is the same, so only
    // a box just large enough for the corners and one middle line is blurred; its middle column and
    // row are then repeated out to the full size. A page of many cards blurs a few thousand pixels
    // instead of every card's whole area.
    const int deviceReach = 3 * passRadius(blurRadius * pixelRatio);
    const int deviceCorner = qCeil(cornerRadius * pixelRatio);
    // With corner 12, blur 20 and ratio 1 this is 2 * (12 + 18 + 2) = 64, so a 300 x 100 box is
    // blurred as 64 x 64. The extra 2 leaves room for a middle line that no corner touches.
    const int core = qCeil(2 * (deviceCorner + deviceReach + 2) / pixelRatio);
    const QSize small(std::min(box.width(), core), std::min(box.height(), core));
    const QImage blurred = blurredShape(small, blurRadius, colour, cornerRadius, pixelRatio);
    if (small == box)
        return blurred;

    const int r = reachOf(blurRadius);
    QImage shadow(((box + QSize(2 * r, 2 * r)) * pixelRatio), QImage::Format_ARGB32_Premultiplied);
    const int width = shadow.width();
    const int height = shadow.height();
    // Columns and rows before the middle one come from the small shadow as they are, those after it
    // from its end.
    const int midX = std::min(blurred.width() / 2, width - 1);
    const int tailX = std::min(blurred.width() - midX - 1, width - midX - 1);
    const int midY = std::min(blurred.height() / 2, height - 1);
    const int tailY = std::min(blurred.height() - midY - 1, height - midY - 1);
    const auto sourceRow = [&](int y) {
        if (y < midY)
            return y;
        if (y >= height - tailY)
            return blurred.height() - (height - y);
        return midY;
    };
    for (int y = 0; y < height; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(blurred.constScanLine(sourceRow(y)));
        auto *to = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        std::copy(from, from + midX, to);
        std::fill(to + midX, to + width - tailX, from[midX]);
        std::copy(from + blurred.width() - tailX, from + blurred.width(), to + width - tailX);
    }
    shadow.setDevicePixelRatio(pixelRatio);
    return shadow;
}

QImage NorvoShadowEffect::blurredShape(QSize box, qreal blurRadius, QColor colour, qreal cornerRadius,
                                       qreal pixelRatio)
{
    const int r = reachOf(blurRadius);
    const QSize size = ((box + QSize(2 * r, 2 * r)) * pixelRatio);
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read. Black is as good as any
        // opaque colour here, since just the alpha is used.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.scale(pixelRatio, pixelRatio);
        painter.drawRoundedRect(QRectF(r, r, box.width(), box.height()), cornerRadius, cornerRadius);
    }
    const int width = size.width();
    const int height = size.height();
    // Floats keep rounding errors from piling up over the six sweeps.
    std::vector<float> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shape.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = float(qAlpha(line[x]));
    }
    const int radius = passRadius(blurRadius * pixelRatio);
    std::vector<float> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        // A box blur can be split into rows and columns, so each pass blurs along one and then the
        // other.
        for (int y = 0; y < height; ++y)
            blurLine(alpha.data() + size_t(y) * width, width, 1, radius, scratch);
        for (int x = 0; x < width; ++x)
            blurLine(alpha.data() + x, height, width, radius, scratch);
    }
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The blurred opacity is scaled by the colour's own: 128 under a colour with alpha 64
            // gives 32.
            const int a = qBound(0, qRound(alpha[size_t(y) * width + x] * colour.alpha() / 255.0f), 255);
            // The image format expects colour channels already multiplied by alpha.
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
    shadow.setDevicePixelRatio(pixelRatio);
    return shadow;
}
