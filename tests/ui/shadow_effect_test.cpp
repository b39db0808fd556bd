// The kit's drop shadow: the shadow of a box of any size, made from a small blurred box stretched
// out, matches the whole box blurred.
#include "ui/norvo_shadow_effect.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace {

struct ShadowCase
{
    // May contain spaces, because the test name is built from the case index and the label only
    // appears in messages.
    const char *label;
    qreal blur;
    qreal corner;
    QSize box;
    qreal ratio;
};

void PrintTo(const ShadowCase &c, std::ostream *out)
{
    *out << c.label;
}

class ShadowOfABox : public ::testing::TestWithParam<ShadowCase>
{
};

TEST_P(ShadowOfABox, MatchesTheWholeBoxBlurred)
{
    const ShadowCase c = GetParam();
    QWidget widget;
    // The widget is the parent and owns the effect, so the effect is freed when the widget leaves
    // scope and needs no delete.
    auto *effect = new NorvoShadowEffect(c.blur, QPointF(0, 6), QColor(0x0C, 0x31, 0x52, 120), c.corner, &widget);
    const QImage stretched = effect->shadowOf(c.box, c.ratio);
    const QImage whole = effect->blurredShape(c.box, c.ratio);
    // Must stop the test on a mismatch: the loops below take their limits from the whole image but
    // read both, so a smaller stretched image would be read out of bounds.
    ASSERT_EQ(stretched.size(), whole.size()) << c.label;
    EXPECT_EQ(stretched.devicePixelRatio(), whole.devicePixelRatio()) << c.label;
    int worst = 0;
    for (int y = 0; y < whole.height(); ++y) {
        // The cast treats each pixel as one 32-bit QRgb, so both images must use a 32-bit format.
        const auto *a = reinterpret_cast<const QRgb *>(stretched.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
        // Keeps the largest channel difference over the whole image: alpha 40 against 42 makes
        // worst 2, which fails the limit of 1.
        for (int x = 0; x < whole.width(); ++x)
            worst = std::max({worst, std::abs(qAlpha(a[x]) - qAlpha(b[x])), std::abs(qRed(a[x]) - qRed(b[x])),
                              std::abs(qBlue(a[x]) - qBlue(b[x]))});
    }
    // Only the rounding of the running sums may differ.
    EXPECT_LE(worst, 1) << c.label;
}

// The last case gives a fractional pixel size, 333 * 1.5 = 499.5 by 257 * 1.5 = 385.5, so both
// methods must round it alike.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ShadowOfABox,
    ::testing::Values(ShadowCase{"a card of a list", 18, 18, QSize(860, 640), 1},
                      ShadowCase{"wide and low", 18, 24, QSize(700, 50), 1},
                      ShadowCase{"narrow and tall", 24, 8, QSize(40, 500), 1},
                      ShadowCase{"square corners", 30, 0, QSize(300, 200), 1},
                      ShadowCase{"smaller than the blurred core", 18, 18, QSize(60, 40), 1},
                      ShadowCase{"on a double density screen", 18, 18, QSize(400, 300), 2},
                      ShadowCase{"on a screen scaled by a half", 18, 14, QSize(333, 257), 1.5}),
    [](const ::testing::TestParamInfo<ShadowCase> &info) { return std::to_string(info.index); });

} // namespace
