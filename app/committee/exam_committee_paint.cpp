/*
 * Draws a rounded box as a coverage mask, blurs the mask and tints it, which gives an image that
 * can be blitted as a soft shadow. The image is the box enlarged by shadowReach on every side, so
 * the blur has room to fade out. The box's own units hold until the painter scales them; the blur
 * then works on device pixels, and the returned origin is in box units again.
 */
#include "committee/exam_committee_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A blur radius as a Gaussian's sigma, the way the shadows were drawn by design.
qreal examCommitteeSigmaOf(qreal blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// One box-blur pass of radius r along rows (stride 1) or columns (stride w), edges as zero.
void examCommitteeBoxPass(std::vector<float> &data, std::vector<float> &scratch, int w, int h, int r, bool rows)
{
    const int lines = rows ? h : w;
    const int length = rows ? w : h;
    const int step = rows ? 1 : w;
    const float scale = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = rows ? line * w : line;
        float sum = 0;
        // The window of cell i covers i - r to i + r, so the first sum takes cells 0 to r. Each
        // step then adds the cell that enters and drops the one that leaves, which keeps the cost
        // independent of r. The divisor stays 2r + 1 at the edges, so cells outside count as zero.
        for (int i = 0; i <= r && i < length; ++i)
            sum += data[base + i * step];
        for (int i = 0; i < length; ++i) {
            scratch[base + i * step] = sum * scale;
            const int in = i + r + 1, out = i - r;
            if (in < length)
                sum += data[base + in * step];
            if (out >= 0)
                sum -= data[base + out * step];
        }
    }
    data.swap(scratch);
}

} // namespace

qreal ExamCommitteePaint::shadowReach(qreal blurRadius, qreal spread)
{
    // A blur of 18 has a sigma of about 10.89, so with a spread of 2 the reach is about 34.7.
    return spread + 3 * examCommitteeSigmaOf(blurRadius);
}

ExamCommitteePaint::Shadow ExamCommitteePaint::shadowOf(const QRectF &box, qreal cornerRadius, const QColor &colour,
                                                        qreal blurRadius, qreal spread, qreal devicePixelRatio)
{
    const qreal ratio = std::max<qreal>(devicePixelRatio, 1);
    const qreal reach = shadowReach(blurRadius, spread);
    const QRectF area = box.adjusted(-reach, -reach, reach, reach);
    const int w = std::max(1, int(std::ceil(area.width() * ratio)));
    const int h = std::max(1, int(std::ceil(area.height() * ratio)));

    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(-area.topLeft());
        const QRectF grown = box.adjusted(-spread, -spread, spread, spread);
        // Growing the corner with the box keeps a circle a circle: side 40 and radius 20 with a
        // spread of 2 become 44 and 22.
        const qreal radius = std::min(cornerRadius + spread, std::min(grown.width(), grown.height()) / 2);
        QPainterPath path;
        path.addRoundedRect(grown, radius, radius);
        painter.fillPath(path, Qt::black);
    }

    std::vector<float> data(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            data[size_t(y) * w + x] = line[x] / 255.0f;
    }
    // Three box passes each way come close to a Gaussian of the same sigma.
    const qreal sigma = examCommitteeSigmaOf(blurRadius) * ratio;
    if (sigma > 0.5) {
        // Three passes of radius r have a variance of r(r + 1) together; setting that equal to
        // sigma squared gives this formula. A sigma of 10.89 yields 10.4, rounded to 10.
        const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
        std::vector<float> scratch(data.size());
        for (int pass = 0; pass < 3; ++pass) {
            examCommitteeBoxPass(data, scratch, w, h, r, true);
            examCommitteeBoxPass(data, scratch, w, h, r, false);
        }
    }

    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    const float alpha = float(colour.alphaF());
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = std::clamp(data[size_t(y) * w + x] * alpha, 0.0f, 1.0f);
            const int a8 = int(std::lround(a * 255));
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a8));
        }
    }
    image.setDevicePixelRatio(ratio);
    return Shadow{std::move(image), area.topLeft()};
}
