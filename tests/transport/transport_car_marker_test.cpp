// The car marker of the transport maps: headings it cannot use, its turn and its fading.
#include "transport/transport_car_marker.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

QImage carMarkerImage(double heading, bool active)
{
    TransportCarMarker marker(heading, active);
    QImage image(marker.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before alpha is measured.
    image.fill(Qt::transparent);
    // Without DrawWindowBackground the widget's background is not painted, so only the car leaves
    // visible pixels.
    marker.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int carMarkerHighestAlpha(const QImage &image)
{
    int highest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            highest = std::max(highest, qAlpha(image.pixel(x, y)));
    return highest;
}

// The centre of the opaque pixels, relative to the image's centre.
QPointF carMarkerWeightCentre(const QImage &image, QColor near)
{
    // Averages the positions of nearly opaque pixels within 40 steps of the colour in each
    // channel, which tolerates smoothing at the edges.
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > 200 && std::abs(c.red() - near.red()) < 40 && std::abs(c.green() - near.green()) < 40
                && std::abs(c.blue() - near.blue()) < 40) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    // With no matching pixel the result is (0, 0), which fails every direction check below.
    // Negative y means above the centre.
    return n == 0 ? QPointF() : QPointF(sx / n - image.width() / 2.0, sy / n - image.height() / 2.0);
}

} // namespace

struct CarHeadingCase
{
    const char *name;
    double heading;
    double safe;
};

class TransportCarHeadingTest : public ::testing::TestWithParam<CarHeadingCase>
{
};

TEST_P(TransportCarHeadingTest, UsesTheSafeHeading)
{
    // Checks the number first, then the picture, so a marker that skips the correction when
    // drawing fails too.
    EXPECT_DOUBLE_EQ(TransportCarMarker::safeHeading(GetParam().heading), GetParam().safe);
    // Drawn exactly as the safe heading itself.
    EXPECT_EQ(carMarkerImage(GetParam().heading, true), carMarkerImage(GetParam().safe, true));
}

// Negative headings become 0 and are not wrapped: -10 gives 0, not 350. Full turns are dropped, so
// 725 - 2 * 360 = 5, and fractions are kept.
INSTANTIATE_TEST_SUITE_P(
    Headings, TransportCarHeadingTest,
    ::testing::Values(CarHeadingCase{"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
                      CarHeadingCase{"PlusInfinity", std::numeric_limits<double>::infinity(), 0},
                      CarHeadingCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), 0},
                      CarHeadingCase{"Negative", -10, 0},
                      CarHeadingCase{"FullTurn", 360, 0},
                      CarHeadingCase{"TwoTurnsAndFive", 725, 5},
                      CarHeadingCase{"Fraction", 90.5, 90.5},
                      CarHeadingCase{"JustUnderATurn", 359.75, 359.75}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TransportCarMarkerTest, TheCarPictureIsInTheResources)
{
    const QImage &car = TransportCarMarker::carImage();
    // Must stop here on a null image, because the corner pixels are read below.
    ASSERT_FALSE(car.isNull());
    EXPECT_TRUE(car.hasAlphaChannel());
    // Transparent corners: a car on the map, not a tile.
    EXPECT_EQ(qAlpha(car.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(car.pixel(car.width() - 1, car.height() - 1)), 0);
}

TEST(TransportCarMarkerTest, TurnsClockwiseByTheHeading)
{
    // The headlights sit at the car's front, above the centre at heading 0: turned by 90 degrees
    // clockwise they sit right of it, by 180 below, by 270 left.
    const QColor headlight(0xFF, 0xFF, 0xF0);
    // Only the main axis of each direction is checked, with a margin of 10 pixels, so a car that
    // does not turn or turns anticlockwise fails at 90 and 270.
    const QPointF north = carMarkerWeightCentre(carMarkerImage(0, true), headlight);
    const QPointF east = carMarkerWeightCentre(carMarkerImage(90, true), headlight);
    const QPointF south = carMarkerWeightCentre(carMarkerImage(180, true), headlight);
    const QPointF west = carMarkerWeightCentre(carMarkerImage(270, true), headlight);
    EXPECT_LT(north.y(), -10);
    EXPECT_GT(east.x(), 10);
    EXPECT_GT(south.y(), 10);
    EXPECT_LT(west.x(), -10);
}

TEST(TransportCarMarkerTest, AnInactiveCarIsFaded)
{
    EXPECT_EQ(carMarkerHighestAlpha(carMarkerImage(0, true)), 255);
    // The strongest pixel shows the fading: 0.72 * 255 = 183.6, so whole values from 182 to 185
    // pass.
    const int faded = carMarkerHighestAlpha(carMarkerImage(0, false));
    EXPECT_NEAR(faded, 0.72 * 255, 2);
}

TEST(TransportCarMarkerTest, FitsTheCarIntoItsSquare)
{
    TransportCarMarker marker(0, true, 40);
    EXPECT_EQ(marker.size(), QSize(40, 40));
    // The car's box scales with the square: 40 * 54 / 56 is about 38.57, while the default square
    // of 56 gives 54.
    EXPECT_NEAR(marker.carBox().width(), 40 * 54.0 / 56.0, 1e-9);
    EXPECT_EQ(TransportCarMarker(0, true).size(), QSize(56, 56));
}
