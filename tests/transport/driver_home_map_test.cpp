// The driver's map box and the hand-off of the way home to a navigation app, offscreen and without
// the backend: which homes are points, the camera's rules, the markers, and the navigation sheet
// with the link handlers of the system replaced.
#include "map/norvo_tile_map.h"
#include "services/norvo_error.h"
#include "transport/driver_home_map.h"
#include "transport/driver_navigation.h"
#include "transport/transport_car_marker.h"
#include "transport/transport_service.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_wheel_guard.h"
#include "wait_for.h"
#include "widget_input.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// NaN is a double but no place on the globe. Each ordered comparison with it is false, so a range
// check written as "refuse when below or above" would let it through.
const double kDriverMapNaN = std::numeric_limits<double>::quiet_NaN();

// Sends one mouse event straight to the widget and returns after its handler has run, so a test
// can check the result on the next line. The point is in the target's own pixels. The buttons
// argument is what is held once the event has happened, hence none on a release.
void driverMapMouse(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press, even moves and a release, as a hand drags.
void driverMapDrag(QWidget *target, QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton)
{
    // The way is cut into equal parts: from (300, 200) to (380, 260) each move adds (10, 7.5), and
    // the last one lands exactly on the end point, so the release itself adds no movement.
    constexpr int steps = 8;
    driverMapMouse(target, QEvent::MouseButtonPress, from, button, button);
    for (int i = 1; i <= steps; ++i)
        driverMapMouse(target, QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::NoButton, button);
    driverMapMouse(target, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

// A press and a release at the same point with no move between them, so that the travelled
// distance is zero and it cannot count as a drag.
void driverMapClick(QWidget *target, QPointF at)
{
    driverMapMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    driverMapMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Qt gives the wheel angle in eighths of a degree, and 120 is one notch of an ordinary mouse. The
// pixel delta stays empty, so the receiver has only the angle to work with. As with the mouse
// helper, the event is handled before this returns.
void driverMapWheel(QWidget *target, QPointF at, int angle)
{
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Heading is in degrees and is passed on as given. Values outside 0 to 360 are allowed here, and
// one test uses 540.
NorvoPosition driverMapFix(double latitude, double longitude, double heading = 0)
{
    NorvoPosition fix;
    fix.coordinate = QGeoCoordinate(latitude, longitude);
    fix.heading = heading;
    return fix;
}

// Builds a student row as the map and the navigation read it. The coordinates are variants so that
// a test can pass numbers, numeric text or nothing at all.
QVariantMap driverMapStudent(const QString &id, const QVariant &latitude, const QVariant &longitude,
                             const QString &name = {})
{
    QVariantMap row{{u"studentId"_s, id}, {u"homeLatitude"_s, latitude}, {u"homeLongitude"_s, longitude}};
    // A null name, the default, leaves the key out of the row altogether, which is how the tests
    // get a student without a name.
    if (!name.isNull())
        row.insert(u"studentName"_s, name);
    return row;
}

// The picture is wider than high, so it has to be fitted to fill a round marker. It has one flat
// colour and PNG loses nothing, so a pixel read back from the marker can be compared with that
// colour.
QByteArray driverMapPng(QColor colour)
{
    QImage image(90, 60, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares each channel on its own, leaving a little room for rounding when the marker is painted.
// Alpha is not looked at.
bool driverMapColourNear(QColor drawn, QColor expected, int tolerance = 4)
{
    return std::abs(drawn.red() - expected.red()) <= tolerance && std::abs(drawn.green() - expected.green()) <= tolerance
           && std::abs(drawn.blue() - expected.blue()) <= tolerance;
}

} // namespace

// --- Home points --------------------------------------------------------------------------------

struct DriverHomePointCase
{
    // Also becomes the last part of the test's name, so it must be unique within the suite and
    // made of letters, digits or underscores only.
    const char *name;
    QVariantMap row;
    // Latitude first, then longitude. An empty optional means that the row must give no home.
    std::optional<std::pair<double, double>> point;
};

class DriverHomeMapHomePointTest : public ::testing::TestWithParam<DriverHomePointCase>
{
};

TEST_P(DriverHomeMapHomePointTest, ReadsTheHomePointOrNothing)
{
    const DriverHomePointCase &c = GetParam();
    const std::optional<QGeoCoordinate> home = TransportService::_homePointOf(c.row);
    // Must stop the test on a mismatch: the lines below dereference home whenever a point is
    // expected, and that is undefined on an empty optional.
    ASSERT_EQ(home.has_value(), c.point.has_value());
    if (c.point) {
        EXPECT_DOUBLE_EQ(home->latitude(), c.point->first);
        EXPECT_DOUBLE_EQ(home->longitude(), c.point->second);
    }
}

// The long key is looked at first and a null value counts as missing: homeLatitude null with
// homeLat 31 gives 31, while homeLatitude 30 with homeLat 10 gives 30. The limits of 90 and 180
// degrees belong to the valid range, text may have spaces around the number, and one bad or
// missing half discards the whole point.
INSTANTIATE_TEST_SUITE_P(
    DriverHomeMapHomePoints, DriverHomeMapHomePointTest,
    ::testing::Values(
        DriverHomePointCase{"Numbers", {{u"homeLatitude"_s, 30.5085}, {u"homeLongitude"_s, 47.7804}}, {{30.5085, 47.7804}}},
        DriverHomePointCase{"NumericText", {{u"homeLatitude"_s, u" 30.5"_s}, {u"homeLongitude"_s, u"47.25 "_s}}, {{30.5, 47.25}}},
        DriverHomePointCase{"ShortNames", {{u"homeLat"_s, 29.9}, {u"homeLng"_s, u"48.1"_s}}, {{29.9, 48.1}}},
        DriverHomePointCase{"NullFallsBackToTheShortName",
                            {{u"homeLatitude"_s, QVariant::fromValue(nullptr)}, {u"homeLat"_s, 31}, {u"homeLongitude"_s, 46}},
                            {{31, 46}}},
        DriverHomePointCase{"LongNameWinsOverTheShort",
                            {{u"homeLatitude"_s, 30}, {u"homeLat"_s, 10}, {u"homeLongitude"_s, 47}, {u"homeLng"_s, 11}},
                            {{30, 47}}},
        DriverHomePointCase{"EdgesOfTheGlobe", {{u"homeLatitude"_s, -90}, {u"homeLongitude"_s, 180}}, {{-90, 180}}},
        DriverHomePointCase{"Latitude95", {{u"homeLatitude"_s, 95}, {u"homeLongitude"_s, 47}}, std::nullopt},
        DriverHomePointCase{"Longitude181", {{u"homeLatitude"_s, 30}, {u"homeLongitude"_s, u"181"_s}}, std::nullopt},
        DriverHomePointCase{"Letters", {{u"homeLatitude"_s, u"abc"_s}, {u"homeLongitude"_s, 47}}, std::nullopt},
        DriverHomePointCase{"NaN", {{u"homeLatitude"_s, 30}, {u"homeLongitude"_s, kDriverMapNaN}}, std::nullopt},
        DriverHomePointCase{"Infinity",
                            {{u"homeLatitude"_s, std::numeric_limits<double>::infinity()}, {u"homeLongitude"_s, 47}},
                            std::nullopt},
        DriverHomePointCase{"BothNull",
                            {{u"homeLatitude"_s, QVariant::fromValue(nullptr)}, {u"homeLongitude"_s, QVariant::fromValue(nullptr)}},
                            std::nullopt},
        DriverHomePointCase{"LongitudeMissing", {{u"homeLatitude"_s, 30}}, std::nullopt},
        DriverHomePointCase{"NothingAtAll", {{u"studentId"_s, u"st1"_s}}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The map box --------------------------------------------------------------------------------

class DriverHomeMapTest : public ::testing::Test
{
protected:
    // Runs once, before the SetUp of the first test in this suite, so the variable is in place
    // before the suite builds its first map. The folder is static because it must outlast every
    // test here. It is removed when the process ends.
    static void SetUpTestSuite()
    {
        // The shared tile cache lives in a folder of this process, not in the user's cache.
        static QTemporaryDir cacheHome;
        qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
    }

    void SetUp() override
    {
        // Inside a window, as on the driver's screen.
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        // The window is the parent and deletes the box, so the fixture keeps a plain pointer and
        // must not delete it.
        box = new DriverHomeMap(window.get());
        box->setGeometry(20, 40, 600, DriverHomeMap::kBoxHeight);
        window->show();
        // As the app's start-up does: the map takes the wheel only once focused.
        NorvoWheelGuard::install();
        map = box->map();
        recentreButton = box->findChild<QToolButton *>(u"driverMapRecentre"_s);
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use the
        // button without checking it again.
        ASSERT_NE(recentreButton, nullptr);
    }

    // The map keeps the car and the students in one list, so they are told apart by object name.
    // The order of that list is kept, and the test for the order of the markers relies on it.
    QList<QWidget *> markersNamed(const QString &name) const
    {
        QList<QWidget *> found;
        for (QWidget *marker : map->markers()) {
            if (marker->objectName() == name)
                found << marker;
        }
        return found;
    }

    // Gives null both for no car and for more than one, so a test that requires a car also fails
    // when an old marker was left behind next to the new one.
    QWidget *car() const
    {
        const QList<QWidget *> cars = markersNamed(u"driverCarMarker"_s);
        return cars.size() == 1 ? cars.first() : nullptr;
    }

    QStringList markerIds() const
    {
        QStringList ids;
        for (QWidget *marker : markersNamed(u"driverStudentMarker"_s))
            ids << marker->property("studentId").toString();
        return ids;
    }

    // Null when the student has no marker. Ask again after setStudents, which rebuilds the
    // markers, instead of keeping the pointer.
    QWidget *markerOf(const QString &studentId) const
    {
        for (QWidget *marker : markersNamed(u"driverStudentMarker"_s)) {
            if (marker->property("studentId").toString() == studentId)
                return marker;
        }
        return nullptr;
    }

    // The middle of a marker's circle, in the map's pixels.
    static QPointF circleCentreOf(const QWidget *marker)
    {
        // The circle is 44 across and starts 3 below the marker's top, so its middle is 25 down.
        // For a marker 128 wide that is (64, 25) from its corner. Adding the marker's position
        // gives map pixels, the form in which clicks are sent.
        return QPointF(marker->pos()) + QPointF(marker->width() / 2.0, 3 + 22);
    }

    // Paints the marker alone into a clear image and reads one pixel, in the marker's own
    // coordinates. The flag leaves out the window background, so places where the marker draws
    // nothing stay transparent.
    static QColor markerPixel(QWidget *marker, QPoint at)
    {
        QImage image(marker->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        marker->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(at);
    }

    // Inside the label's box, just past its leading edge (clear of the text), 6 below its top.
    static QColor labelPixel(QWidget *marker)
    {
        QImage image(marker->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        marker->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Margin 3, circle 44, gap 2 and then 6 into the label: row 55. That is far enough down to
        // miss the label's upper edge.
        const int y = 3 + 44 + 2 + 6;
        // Scans from the left for the first nearly opaque pixel, which skips the half-transparent
        // ones of a smoothed edge, and then reads 3 further in.
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 200)
                return image.pixelColor(x + 3, y);
        }
        // Reached when the row holds no label. An invalid colour reads as black, which is near
        // neither the green nor the white that the callers expect, so the check fails as it
        // should.
        return QColor();
    }

    // Allows for the rounding of going to map pixels and back. A billionth of a degree of latitude
    // is about a tenth of a millimetre on the ground.
    void expectCentre(const QGeoCoordinate &point) const
    {
        EXPECT_NEAR(map->center().latitude(), point.latitude(), 1e-9);
        EXPECT_NEAR(map->center().longitude(), point.longitude(), 1e-9);
    }

    // Owns everything below it: the three plain pointers are to widgets inside this window and end
    // with it.
    std::unique_ptr<QWidget> window;
    DriverHomeMap *box = nullptr;
    NorvoTileMap *map = nullptr;
    QToolButton *recentreButton = nullptr;
};

TEST_F(DriverHomeMapTest, WithoutAFixItLooksAtTheDefaultPointWithoutCarAndCannotRecentre)
{
    EXPECT_EQ(box->height(), 390);
    expectCentre(NorvoTileMap::defaultCenter());
    EXPECT_DOUBLE_EQ(map->zoom(), 12.5);
    EXPECT_EQ(car(), nullptr);
    EXPECT_FALSE(recentreButton->isEnabled());
    EXPECT_TRUE(recentreButton->isVisible());
    EXPECT_EQ(recentreButton->geometry().left(), 12);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the extra 1: a gap of 42 in a box of 390 means a bottom() of 347.
    EXPECT_EQ(box->height() - recentreButton->geometry().bottom() - 1, 42);

    // The button is shown but disabled, so the tap must leave the view where it is.
    tap(recentreButton);
    expectCentre(NorvoTileMap::defaultCenter());

    // An invalid fix counts as none.
    box->setPosition(driverMapFix(kDriverMapNaN, 47));
    // The latitude is NaN while the longitude is fine. One bad half is enough for the fix to be
    // dropped, with neither a car nor a way to recentre.
    EXPECT_EQ(car(), nullptr);
    EXPECT_FALSE(recentreButton->isEnabled());
}

TEST_F(DriverHomeMapTest, TheFirstFixFindsTheDriverAndLaterFixesOnlyMoveTheCar)
{
    const QGeoCoordinate first(30.52, 47.81);
    // The first fix does two things at once: it moves the view to the driver and raises the zoom
    // from 12.5 to 16.
    box->setPosition(driverMapFix(first.latitude(), first.longitude(), 90));
    expectCentre(first);
    EXPECT_DOUBLE_EQ(map->zoom(), 16);
    EXPECT_TRUE(recentreButton->isEnabled());
    auto *firstCar = qobject_cast<TransportCarMarker *>(car());
    ASSERT_NE(firstCar, nullptr);
    EXPECT_DOUBLE_EQ(firstCar->heading(), 90);
    EXPECT_TRUE(firstCar->isActive());
    EXPECT_EQ(firstCar->size(), QSize(56, 56));
    // Widgets sit on whole pixels while a projected point can fall between two, so a distance of
    // up to one pixel is accepted.
    EXPECT_LE(QLineF(QRectF(firstCar->geometry()).center() + QPointF(0.5, 0.5), map->positionOf(first)).length(), 1.0);

    // The driver looks elsewhere; the next fix moves the car, not the view.
    driverMapDrag(map, {300, 200}, {380, 260});
    // Taken after the drag, as this is the view that the following fixes must leave alone.
    const QGeoCoordinate looked = map->center();
    const QGeoCoordinate second(30.521, 47.812);
    box->setPosition(driverMapFix(second.latitude(), second.longitude(), 90));
    expectCentre(looked);
    ASSERT_NE(car(), nullptr);
    EXPECT_LE(QLineF(QRectF(car()->geometry()).center() + QPointF(0.5, 0.5), map->positionOf(second)).length(), 1.0);

    // A turn draws the car at its new heading (540 is half a turn).
    box->setPosition(driverMapFix(second.latitude(), second.longitude(), 540));
    // Looked up again because the car may be drawn by another widget after the turn. The pointer
    // from the first fix is not used past this point.
    auto *turned = qobject_cast<TransportCarMarker *>(car());
    ASSERT_NE(turned, nullptr);
    EXPECT_DOUBLE_EQ(turned->heading(), 180);
    expectCentre(looked);

    // The button brings the view back to the last fix at 16.
    map->setZoom(11);
    tap(recentreButton);
    expectCentre(second);
    EXPECT_DOUBLE_EQ(map->zoom(), 16);

    // Losing the fix takes the car and the button away; the next fix finds the driver again.
    box->setPosition(std::nullopt);
    EXPECT_EQ(car(), nullptr);
    EXPECT_FALSE(recentreButton->isEnabled());
    // Moves the view well away first, so that only the next fix can have brought it to the driver.
    // A lost fix makes the one after it count as a first fix again.
    map->moveTo(NorvoTileMap::defaultCenter(), 12.5);
    const QGeoCoordinate third(31.0, 47.0);
    box->setPosition(driverMapFix(third.latitude(), third.longitude()));
    expectCentre(third);
    EXPECT_DOUBLE_EQ(map->zoom(), 16);
}

TEST_F(DriverHomeMapTest, TheViewKeepsItsBoxAndZoomLimitsAndNeverTurns)
{
    EXPECT_DOUBLE_EQ(map->minimumZoom(), 6);
    EXPECT_DOUBLE_EQ(map->maximumZoom(), 19);
    EXPECT_FALSE(map->rotationAllowed());
    EXPECT_EQ(map->centerBounds(), NorvoTileMap::defaultBounds());

    // At the widest zoom the long drags run far past the allowed area. Pulling the map up and to
    // the left moves the view south-east until its centre stops at 29.0, 49.2, and the opposite
    // drag ends at the north-west corner, 37.5, 38.5. The centre is held at the limit itself, so
    // the values match exactly.
    map->setZoom(6);
    driverMapDrag(map, {400, 300}, {-5000, -4000});
    EXPECT_DOUBLE_EQ(map->center().latitude(), 29.0);
    EXPECT_DOUBLE_EQ(map->center().longitude(), 49.2);
    driverMapDrag(map, {100, 100}, {5000, 4000});
    EXPECT_DOUBLE_EQ(map->center().latitude(), 37.5);
    EXPECT_DOUBLE_EQ(map->center().longitude(), 38.5);

    // Turning is refused both as a gesture and as a direct call: after a drag with the right
    // button and a setRotation(40) the angle is still 0.
    driverMapDrag(map, {450, 195}, {300, 350}, Qt::RightButton);
    map->setRotation(40);
    EXPECT_DOUBLE_EQ(map->rotation(), 0);

    // The wheel zooms once a click has given the map the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // A widget has the focus only inside the active window, so the wait above has to come first.
    // Without the focus the wheel events below would not zoom the map.
    map->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(map->hasFocus());
    // Forty notches up from zoom 6 reach 19 if a notch is worth about a third of a level or more.
    // The test asks only where the zoom stops, not how large a step is.
    driverMapWheel(map, {300, 195}, 120 * 40);
    EXPECT_DOUBLE_EQ(map->zoom(), 19);
    driverMapWheel(map, {300, 195}, -120 * 60);
    EXPECT_DOUBLE_EQ(map->zoom(), 6);
}

TEST_F(DriverHomeMapTest, OnlyValidHomesGetMarkersInListOrderAnchoredAtTheirBottomCentre)
{
    // Two of the five must be left out: st2 has a latitude of 95 and st4 has no coordinates. st3
    // gives its coordinates as text and still counts, so st1, st3 and st5 remain in that order.
    const QList<QVariantMap> students{
        driverMapStudent(u"st1"_s, 30.51, 47.78, u"علي"_s),
        driverMapStudent(u"st2"_s, 95, 47.78, u"سارة"_s),
        driverMapStudent(u"st3"_s, u"30.505"_s, u"47.775"_s, u"حسن"_s),
        driverMapStudent(u"st4"_s, QVariant(), QVariant(), u"زينب"_s),
        driverMapStudent(u"st5"_s, 30.5, 47.79),
    };
    box->setStudents(students, {}, {});
    EXPECT_EQ(markerIds(), (QStringList{u"st1"_s, u"st3"_s, u"st5"_s}));

    QWidget *unnamed = markerOf(u"st5"_s);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->size(), QSize(128, 82));
    // The row has no studentName, so the marker falls back to a general word for a student.
    EXPECT_EQ(unnamed->property("label").toString(), u"طالب"_s);
    // The home lies at the middle of the marker's lower edge, not at its centre: for a marker of
    // 128 by 82 at (x, y) that is (x + 64, y + 82).
    const QPointF bottomCentre(unnamed->x() + unnamed->width() / 2.0, unnamed->y() + unnamed->height());
    EXPECT_LE(QLineF(bottomCentre, map->positionOf(QGeoCoordinate(30.5, 47.79))).length(), 1.0);

    // A long name stays on one line within the label.
    box->setStudents({driverMapStudent(u"st6"_s, 30.5, 47.79, u"عبد الرحمن محمد عبد الكريم الحسيني البغدادي"_s)}, {}, {});
    // The property holds the text as drawn, already shortened, so a name that was cut ends in the
    // ellipsis character U+2026.
    const QString cut = markerOf(u"st6"_s)->property("label").toString();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();

    // Every call rebuilds the markers from its own rows.
    box->setStudents({students.at(2)}, {}, {});
    EXPECT_EQ(markerIds(), QStringList{u"st3"_s});
    box->setStudents({}, {}, {});
    EXPECT_TRUE(markerIds().isEmpty());
}

TEST_F(DriverHomeMapTest, ANearHomeIsGreenAPhotoFillsItsCircleAndOthersStayGrey)
{
    const QList<QVariantMap> students{
        driverMapStudent(u"st1"_s, 30.51, 47.78, u"علي"_s),
        driverMapStudent(u"st2"_s, 30.52, 47.79, u"سارة"_s),
        driverMapStudent(u"st3"_s, 30.53, 47.80, u"حسن"_s),
    };
    // Keyed by student id. st1 has no entry and st2 has bytes that do not decode as a picture.
    // Both must end up with the person icon.
    const QHash<QString, QByteArray> photos{{u"st3"_s, driverMapPng(QColor(0xD0, 0x20, 0x20))},
                                            {u"st2"_s, QByteArray("not a picture")}};
    box->setStudents(students, photos, {u"st1"_s});

    const QColor green(0x16, 0xA3, 0x4A), grey(0x59, 0x62, 0x73);
    QWidget *near = markerOf(u"st1"_s);
    QWidget *far = markerOf(u"st2"_s);
    QWidget *pictured = markerOf(u"st3"_s);
    // The pointers are used without further checks below, so a missing marker has to end the test
    // here.
    ASSERT_TRUE(near && far && pictured);
    EXPECT_TRUE(near->property("near").toBool());
    EXPECT_FALSE(far->property("near").toBool());
    // Inside the circle, off the person icon: the circle's colour. The border is white.
    const QPoint inCircle(64 - 15, 3 + 22);
    // The point is 15 left of the middle of a circle with a radius of 22, which makes it (49, 25)
    // in the marker.
    EXPECT_TRUE(driverMapColourNear(markerPixel(near, inCircle), green)) << markerPixel(near, inCircle).name().toStdString();
    EXPECT_TRUE(driverMapColourNear(markerPixel(far, inCircle), grey)) << "an unreadable photo leaves the person";
    EXPECT_TRUE(driverMapColourNear(markerPixel(pictured, inCircle), QColor(0xD0, 0x20, 0x20)));
    // The exact middle is where the person icon would be, so the photo's colour here shows that
    // the photo has replaced it.
    EXPECT_TRUE(driverMapColourNear(markerPixel(pictured, QPoint(64, 3 + 22)), QColor(0xD0, 0x20, 0x20)));
    // 21 left of the middle, one pixel inside the circle's edge at 42, so it falls on the border.
    EXPECT_TRUE(driverMapColourNear(markerPixel(near, QPoint(43, 3 + 22)), Qt::white)) << "the border";
    // The label under the circle: green when near, white otherwise.
    EXPECT_TRUE(driverMapColourNear(labelPixel(near), green)) << labelPixel(near).name().toStdString();
    EXPECT_TRUE(driverMapColourNear(labelPixel(far), QColor(Qt::white), 8)) << labelPixel(far).name().toStdString();
}

TEST_F(DriverHomeMapTest, TheCarStaysAboveTheStudentsWhenTheyAreRebuilt)
{
    // The car is placed before the students on purpose: new widgets go on top of their siblings,
    // so the car stays above them only if it is raised again after the rebuild.
    box->setPosition(driverMapFix(30.51, 47.78));
    box->setStudents({driverMapStudent(u"st1"_s, 30.51, 47.78), driverMapStudent(u"st2"_s, 30.5101, 47.7801)}, {}, {});
    // Qt keeps sibling widgets in stacking order in the parent's child list, with later ones drawn
    // above earlier ones, so a larger index means higher up.
    const QObjectList order = map->children();
    ASSERT_NE(car(), nullptr);
    EXPECT_GT(order.indexOf(car()), order.indexOf(markerOf(u"st1"_s)));
    EXPECT_GT(order.indexOf(car()), order.indexOf(markerOf(u"st2"_s)));
    EXPECT_GT(order.indexOf(markerOf(u"st2"_s)), order.indexOf(markerOf(u"st1"_s))) << "later students above earlier ones";
    EXPECT_GT(order.indexOf(map->findChild<QLabel *>(u"mapCredit"_s)), order.indexOf(car())) << "the credit on top";
}

TEST_F(DriverHomeMapTest, TappingAMarkerAsksForThatStudentAndTheTopMarkerWins)
{
    QList<QVariantMap> tapped;
    QObject::connect(box, &DriverHomeMap::studentTapped, box,
                     [&](const QVariantMap &row) { tapped << row; });
    // st1 and st2 are 0.0001 degrees apart, about 11 metres in latitude. At zoom 15 that is only a
    // few pixels, so st2's circle covers the middle of st1's.
    box->setStudents({driverMapStudent(u"st1"_s, 30.51, 47.78, u"علي"_s),
                      driverMapStudent(u"st2"_s, 30.5101, 47.7801, u"سارة"_s),
                      driverMapStudent(u"st3"_s, 30.505, 47.77, u"حسن"_s)},
                     {}, {});
    // This first fix recentres the map at zoom 16, so it has to come before the moveTo that sets
    // the view for the taps. The second fix below then moves the car alone and leaves the pixel
    // positions valid.
    box->setPosition(driverMapFix(30.505, 47.77));
    map->moveTo(QGeoCoordinate(30.5075, 47.775), 15);
    // The car over a marker lets the tap through.
    const QGeoCoordinate overSt3 = map->pointAt(circleCentreOf(markerOf(u"st3"_s)));
    // A home is at the marker's lower edge but the tap goes to its circle, so the car is put on
    // the coordinate under the circle's middle and not on the home.
    box->setPosition(driverMapFix(overSt3.latitude(), overSt3.longitude()));
    ASSERT_TRUE(car()->geometry().contains(circleCentreOf(markerOf(u"st3"_s)).toPoint()));

    // The click is sent to the map itself, not to the marker or the car, so the map has to work
    // out which student lies under the point.
    driverMapClick(map, circleCentreOf(markerOf(u"st3"_s)));
    driverMapClick(map, circleCentreOf(markerOf(u"st1"_s))); // under st2's marker, drawn above it
    ASSERT_EQ(tapped.size(), 2);
    EXPECT_EQ(tapped.at(0).value(u"studentId"_s).toString(), u"st3"_s);
    EXPECT_EQ(tapped.at(0).value(u"studentName"_s).toString(), u"حسن"_s);
    EXPECT_EQ(tapped.at(1).value(u"studentId"_s).toString(), u"st2"_s);

    // The free corner of a marker's box and the open map are no taps on a student.
    QWidget *lone = markerOf(u"st3"_s);
    // (2, 2) is inside the marker's rectangle but far from its circle around (64, 25), so the
    // shape decides and not the widget's box.
    driverMapClick(map, QPointF(lone->pos()) + QPointF(2, 2));
    driverMapClick(map, QPointF(5, 5));
    // A drag that starts on a marker pans the map.
    const QGeoCoordinate before = map->center();
    driverMapDrag(map, circleCentreOf(lone), circleCentreOf(lone) + QPointF(60, 40));
    EXPECT_NE(map->center(), before);
    // Still the two taps from above: neither the corner, the open map nor the drag has added one.
    EXPECT_EQ(tapped.size(), 2);
}

TEST_F(DriverHomeMapTest, ABoxTooSmallDrawsNothing)
{
    box->setStudents({driverMapStudent(u"st1"_s, 30.51, 47.78)}, {}, {});
    box->resize(20, DriverHomeMap::kBoxHeight);
    // Lets queued resize and layout work run before the state is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(map->isDrawing());
    EXPECT_FALSE(recentreButton->isVisible());
    EXPECT_FALSE(markerOf(u"st1"_s)->isVisible());

    box->resize(600, DriverHomeMap::kBoxHeight);
    QCoreApplication::processEvents();
    EXPECT_TRUE(map->isDrawing());
    EXPECT_TRUE(recentreButton->isVisible());
}

// --- Coordinates and links ----------------------------------------------------------------------

struct DriverCoordinateCase
{
    const char *name;
    double value;
    QString text;
};

class DriverHomeMapCoordinateTextTest : public ::testing::TestWithParam<DriverCoordinateCase>
{
};

TEST_P(DriverHomeMapCoordinateTextTest, WritesTheShortestTextThatReadsBackAsTheSameNumber)
{
    const DriverCoordinateCase &c = GetParam();
    // The text goes into a link, so it must bring back the very same double: the comparison below
    // is exact on purpose.
    const QString text = DriverNavigation::coordinateText(c.value);
    EXPECT_EQ(text, c.text);
    bool ok = false;
    EXPECT_EQ(text.toDouble(&ok), c.value);
    EXPECT_TRUE(ok);
}

// Whole numbers keep one decimal (31 gives 31.0) and tiny ones are written out without an
// exponent. 0.1 + 0.2 needs all 17 digits to read back as the same number, while the last case
// drops the final digit of its literal because the shorter text already gives that double.
INSTANTIATE_TEST_SUITE_P(
    DriverHomeMapCoordinates, DriverHomeMapCoordinateTextTest,
    ::testing::Values(DriverCoordinateCase{"Whole", 31, u"31.0"_s}, DriverCoordinateCase{"Zero", 0, u"0.0"_s},
                      DriverCoordinateCase{"Latitude", 30.5085, u"30.5085"_s},
                      DriverCoordinateCase{"Longitude", 47.7804, u"47.7804"_s},
                      DriverCoordinateCase{"Negative", -0.1, u"-0.1"_s},
                      DriverCoordinateCase{"WholeNegative", -180, u"-180.0"_s},
                      DriverCoordinateCase{"Tiny", 1e-7, u"0.0000001"_s},
                      DriverCoordinateCase{"SumOfTenths", 0.1 + 0.2, u"0.30000000000000004"_s},
                      DriverCoordinateCase{"ManyDigits", 33.312345678901234, u"33.31234567890123"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DriverHomeMapLinksTest, GoogleThenWazeWithTheCoordinatesWrittenExactly)
{
    const QList<DriverNavigation::Link> links = DriverNavigation::linksFor(30.5085, 47.7804);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links.at(0).label, u"خرائط Google"_s);
    EXPECT_EQ(links.at(0).url.toString(), u"google.navigation:q=30.5085,47.7804&mode=d"_s);
    EXPECT_EQ(links.at(1).label, u"Waze"_s);
    EXPECT_EQ(links.at(1).url.toString(), u"waze://?ll=30.5085,47.7804&navigate=yes"_s);
    // The scheme is what the navigation tests below use to say which apps a device has, so it has
    // to come out of the URL exactly like this.
    EXPECT_EQ(links.at(0).url.scheme(), u"google.navigation"_s);
    EXPECT_EQ(links.at(1).url.scheme(), u"waze"_s);

    const QList<DriverNavigation::Link> whole = DriverNavigation::linksFor(-0.1, 31);
    EXPECT_EQ(whole.at(0).url.toString(), u"google.navigation:q=-0.1,31.0&mode=d"_s);
    EXPECT_EQ(whole.at(1).url.toString(), u"waze://?ll=-0.1,31.0&navigate=yes"_s);
}

// --- Navigation to a student's home ---------------------------------------------------------------

class DriverHomeMapNavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 800);
        // The screen is a child of the window, so a test can delete it alone while the window,
        // with the sheet and the bar looked up on it, lives on.
        screen = new QWidget(window.get());
        screen->resize(600, 800);
        window->show();
        // Notes each scheme before answering, so a test can also tell that an app was asked about
        // and found missing.
        NorvoUi::setCanOpenUrlHandler([this](const QUrl &url) {
            asked << url.scheme();
            return openable.contains(url.scheme());
        });
        // The URL is noted first, so failed attempts are in the list too. An error text takes
        // priority over the prepared answer.
        NorvoUi::setOpenUrlHandler([this](const QUrl &url) -> bool {
            opened << url.toString();
            if (!openError.isEmpty())
                throw NorvoError(openError);
            return openAnswer;
        });
    }

    void TearDown() override
    {
        // Both handlers hold a pointer to this fixture, so they must be gone before it is
        // destroyed.
        NorvoUi::setCanOpenUrlHandler(nullptr);
        NorvoUi::setOpenUrlHandler(nullptr);
        window.reset();
        // Gives events that are still queued a chance to run while the fixture's members exist.
        QCoreApplication::processEvents();
    }

    // Starts the hand-off and may return before it has ended, so tests wait for the sheet or for
    // done. The flag is cleared first because the hand-off can end at once. Its end is tied to the
    // window and not to the screen, so done is still set when the screen has been deleted.
    void navigate(const QVariantMap &student)
    {
        done = false;
        QCoro::connect(DriverNavigation::navigateToStudent(screen, student), window.get(), [this] { done = true; });
    }

    NorvoBottomSheet *sheet() const { return NorvoBottomSheet::current(window.get()); }

    // Collects the rows by the number at the end of their names, starting at 0, and stops at the
    // first gap or when no sheet is open. The result is therefore empty without a sheet.
    QList<QWidget *> rows() const
    {
        QList<QWidget *> found;
        for (int i = 0; NorvoBottomSheet *open = sheet(); ++i) {
            QWidget *row = open->content()->findChild<QWidget *>(u"driverNavigationLink_"_s + QString::number(i));
            if (!row)
                break;
            found << row;
        }
        return found;
    }

    QString barText() const { return NorvoSnackBar::currentText(window.get()); }

    // Taps the row of the link and waits for the hand-off to end.
    void choose(int row)
    {
        // A failed ASSERT here leaves only this helper, not the test that called it, so the
        // caller's own checks still run.
        ASSERT_TRUE(waitFor([this] { return sheet() != nullptr; }));
        const QList<QWidget *> shown = rows();
        ASSERT_GT(shown.size(), row);
        tap(shown.at(row));
        ASSERT_TRUE(waitFor([this] { return done; }));
    }

    // The latitude is text and the longitude a number, so the whole way to the link is tried with
    // both kinds.
    static QVariantMap student(const QString &name = u"سارة"_s)
    {
        return driverMapStudent(u"st1"_s, u"30.5085"_s, 47.7804, name);
    }

    std::unique_ptr<QWidget> window;
    QWidget *screen = nullptr;
    // The schemes the pretended device can open. It is read each time the handler is asked, so a
    // test has to change it before calling navigate.
    QStringList openable{u"google.navigation"_s, u"waze"_s};
    QStringList asked;
    QStringList opened;
    bool openAnswer = true;
    QString openError;
    bool done = false;
};

TEST_F(DriverHomeMapNavigationTest, AStudentWithoutAHomePointIsRefusedBeforeAnyAppIsAsked)
{
    navigate(driverMapStudent(u"st1"_s, 95, 47.78, u"سارة"_s));
    ASSERT_TRUE(waitFor([this] { return done; }));
    EXPECT_EQ(barText(), u"هذا الطالب لم يحدد موقع المنزل بعد."_s);
    // An empty list shows the order of the checks: the home point is settled before the device is
    // asked about its apps.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DriverHomeMapNavigationTest, WithoutANavigationAppThereIsNoSheet)
{
    openable.clear();
    navigate(student());
    ASSERT_TRUE(waitFor([this] { return done; }));
    EXPECT_EQ(barText(), u"لم يتم العثور على تطبيق خرائط مناسب."_s);
    // Both apps were asked about, in the order of the links, before the search was given up.
    EXPECT_EQ(asked, (QStringList{u"google.navigation"_s, u"waze"_s}));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

struct DriverNavigationAppsCase
{
    const char *name;
    QStringList openable;
    QStringList labels;
    QString firstUrl;
};

// The base is already a googletest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class DriverHomeMapNavigationAppsTest : public DriverHomeMapNavigationTest,
                                        public ::testing::WithParamInterface<DriverNavigationAppsCase>
{
};

TEST_P(DriverHomeMapNavigationAppsTest, TheSheetListsOnlyTheAppsTheDeviceHasAndOpensTheChosenOne)
{
    const DriverNavigationAppsCase &c = GetParam();
    openable = c.openable;
    navigate(student());
    ASSERT_TRUE(waitFor([this] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->content()->objectName(), u"driverNavigationSheet"_s);
    auto *title = sheet()->content()->findChild<QLabel *>(u"driverNavigationTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), u"الاتجاه إلى منزل سارة"_s);
    EXPECT_DOUBLE_EQ(title->font().pointSizeF(), 18);
    QStringList labels;
    for (QWidget *row : rows())
        labels << row->findChild<QLabel *>(u"driverNavigationLinkLabel"_s)->text();
    EXPECT_EQ(labels, c.labels);

    // Rows are numbered after the missing apps are left out: with Waze alone, row 0 opens Waze
    // although it is the second link.
    choose(0);
    EXPECT_EQ(opened, QStringList{c.firstUrl});
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(barText().isEmpty()) << barText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    DriverHomeMapNavigationApps, DriverHomeMapNavigationAppsTest,
    ::testing::Values(DriverNavigationAppsCase{"Both", {u"google.navigation"_s, u"waze"_s}, {u"خرائط Google"_s, u"Waze"_s},
                                               u"google.navigation:q=30.5085,47.7804&mode=d"_s},
                      DriverNavigationAppsCase{"GoogleOnly", {u"google.navigation"_s}, {u"خرائط Google"_s},
                                               u"google.navigation:q=30.5085,47.7804&mode=d"_s},
                      DriverNavigationAppsCase{"WazeOnly", {u"waze"_s}, {u"Waze"_s},
                                               u"waze://?ll=30.5085,47.7804&navigate=yes"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriverHomeMapNavigationTest, AStudentWithoutANameIsCalledTheStudentAndTheSecondRowOpensWaze)
{
    navigate(driverMapStudent(u"st1"_s, 30.5, 47.25));
    ASSERT_TRUE(waitFor([this] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->content()->findChild<QLabel *>(u"driverNavigationTitle"_s)->text(), u"الاتجاه إلى منزل الطالب"_s);
    // With both apps present, row 1 is Waze. Its link also shows that 30.5 and 47.25 are written
    // without padding zeros.
    choose(1);
    EXPECT_EQ(opened, QStringList{u"waze://?ll=30.5,47.25&navigate=yes"_s});
}

struct DriverOpenFailureCase
{
    const char *name;
    // What the open handler returns, used only when the error below is empty.
    bool answer;
    QString error;
    QString bar;
};

class DriverHomeMapNavigationOpenTest : public DriverHomeMapNavigationTest,
                                        public ::testing::WithParamInterface<DriverOpenFailureCase>
{
};

TEST_P(DriverHomeMapNavigationOpenTest, AnAppThatDoesNotOpenIsReported)
{
    openAnswer = GetParam().answer;
    openError = GetParam().error;
    navigate(student());
    choose(0);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(barText(), GetParam().bar);
}

// A plain refusal gives the general message, and an exception adds its own text after a colon. The
// throwing case has an answer of true, so its message can only come from the exception.
INSTANTIATE_TEST_SUITE_P(
    DriverHomeMapNavigationOpen, DriverHomeMapNavigationOpenTest,
    ::testing::Values(DriverOpenFailureCase{"ReportsFailure", false, {}, u"تعذر فتح تطبيق الخرائط."_s},
                      DriverOpenFailureCase{"Throws", true, u"الرابط مرفوض"_s, u"تعذر فتح تطبيق الخرائط: الرابط مرفوض"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriverHomeMapNavigationTest, ClosingTheSheetWithoutAChoiceOpensNothing)
{
    navigate(student());
    ASSERT_TRUE(waitFor([this] { return sheet() != nullptr; }));
    sendKey(sheet(), Qt::Key_Escape);
    // Closing the sheet must also end the hand-off. If it kept waiting for a choice, done would
    // stay false and this would fail.
    ASSERT_TRUE(waitFor([this] { return done; }));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(barText().isEmpty());
}

TEST_F(DriverHomeMapNavigationTest, AScreenClosedWhileTheSheetIsOpenGetsNoBar)
{
    // Opening is made to fail because that would normally show a bar, as the tests above check.
    // The empty bar at the end therefore comes from the missing screen and not from a success.
    openAnswer = false;
    navigate(student());
    ASSERT_TRUE(waitFor([this] { return sheet() != nullptr; }));
    delete screen;
    // The window drops a deleted child from its list by itself, but this pointer would still point
    // to freed memory.
    screen = nullptr;
    choose(0);
    EXPECT_EQ(opened.size(), 1) << "the driver's choice is still handed on";
    EXPECT_TRUE(barText().isEmpty());
}
