// The home picker offscreen: a tap selects, the choose button returns the selection (the initial
// point without a tap), the back action returns nothing, and the device's one fix with its
// scripted service, permission, errors and time-out.
#include "student/pages/student_home_location_picker.h"

#include "location/norvo_location.h"
#include "map/norvo_tile_map.h"
#include "test_position_feed.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"

#include <QGeoPositionInfoSource>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Drives a StudentHomeLocationPicker pushed onto a navigator window and checks what it hands back.
// Two channels are recorded: the picker's selection callback appends to `selections`, while the
// navigator's result goes to `returned` and sets `popped`. The device is scripted through the
// position feed, the permission handler or the source factory, which a test sets before it presses
// the locate button and TearDown clears. A located fix closes the screen by itself, while a
// refusal, an error or a time-out leaves it open with a message in the snack bar.
class StudentHomeLocationPickerTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        look = std::make_unique<AppLook>();
        window = std::make_unique<NorvoNavigator>();
        window->resize(480, 860);
        // An empty page at the bottom of the stack gives the picker something to be popped back
        // to.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The handler and the factory are set through static calls, so they would carry over into
        // the next test if they stayed.
        feed.uninstall();
        NorvoLocation::setPermissionHandler({});
        NorvoLocation::setSourceFactory({});
        // Reset by hand, because members are destroyed only after TearDown has returned, and the
        // window has to go before the base fixture and the look do.
        window.reset();
        UiTest::TearDown();
        look.reset();
    }

    // The picker pushed for its result; `returned` is set once it is popped.
    StudentHomeLocationPicker *openPicker(QGeoCoordinate initial = NorvoTileMap::defaultCenter())
    {
        auto *picker = new StudentHomeLocationPicker(initial, [this](QGeoCoordinate point) { selections << point; });
        // The window is the context of the connection, so the lambda writes to the fixture only
        // while the window exists.
        QCoro::connect(window->pushForResult(picker), window.get(), [this](QVariant result) {
            returned = result;
            popped = true;
        });
        // Waits for the end of the push animation, so that positions read from the map are final.
        // EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(waitUntil([this, picker] { return window->top() == picker && !window->isAnimating(); }));
        return picker;
    }

    static QPushButton *locateButton(StudentHomeLocationPicker *picker)
    {
        return find<QPushButton>(picker, u"studentHomePickerLocate"_s);
    }

    // Presses the locate button and waits for an attempt that leaves the screen open to end.
    bool locate(StudentHomeLocationPicker *picker, int hangMs = 20000)
    {
        // A successful attempt pops the picker and may delete it during the wait, so the predicate
        // must not hold a bare pointer.
        QPointer<StudentHomeLocationPicker> guard(picker);
        locateButton(picker)->click();
        // True for either ending, popped or idle again, so a caller that expects the screen to
        // stay open checks `popped` as well.
        return waitUntil([this, guard] { return popped || (guard && !guard->isLocating()); }, hangMs);
    }

    QString barText() const { return NorvoSnackBar::currentText(window.get()); }

    std::unique_ptr<AppLook> look;
    std::unique_ptr<NorvoNavigator> window;
    TestPositionFeed feed;
    QList<QGeoCoordinate> selections;
    QVariant returned;
    bool popped = false;
};

TEST_F(StudentHomeLocationPickerTest, ChoosingAtOnceReturnsTheInitialPoint)
{
    auto *picker = openPicker();
    EXPECT_DOUBLE_EQ(picker->map()->zoom(), StudentHomeLocationPicker::kZoom);
    EXPECT_EQ(picker->map()->center(), NorvoTileMap::defaultCenter());
    find<QPushButton>(picker, u"studentHomePickerChoose"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return popped; }));
    // The numbers are written out instead of calling defaultCenter() again, so a changed default
    // point fails here.
    EXPECT_EQ(returned.value<QGeoCoordinate>(), QGeoCoordinate(30.5085, 47.7804));
}

TEST_F(StudentHomeLocationPickerTest, ATapSelectsThePointWithoutMovingTheCamera)
{
    auto *picker = openPicker(QGeoCoordinate(30.55, 47.75));
    NorvoTileMap *map = picker->map();
    ASSERT_TRUE(waitUntil([map] { return map->isDrawing(); }));
    const QGeoCoordinate centre = map->center();
    // A third of the way in lies clear of the centre: on a map 480 wide x is 160 and the middle
    // 240. The tapped point thus differs from the initial selection.
    const QPoint spot(map->width() / 3, map->height() / 3);
    const QGeoCoordinate tapped = map->pointAt(spot);
    QTest::mouseClick(map, Qt::LeftButton, {}, spot);
    ASSERT_TRUE(waitUntil([this] { return !selections.isEmpty(); }));
    // A millionth of a degree of latitude is about 11 cm, which leaves room for rounding in the
    // projection and nothing more.
    EXPECT_NEAR(picker->selected().latitude(), tapped.latitude(), 1e-6);
    EXPECT_NEAR(picker->selected().longitude(), tapped.longitude(), 1e-6);
    EXPECT_EQ(map->center(), centre);
    // The pin follows the point: its centre is where the tap was.
    const QRect pin = picker->marker()->geometry();
    // One pixel of slack, because QRect::center() works in whole pixels: a marker 40 wide placed
    // at 0 has its centre at 19, not 20.
    EXPECT_LE(std::abs(pin.center().x() - spot.x()), 1);
    EXPECT_LE(std::abs(pin.center().y() - spot.y()), 1);

    // Outside the camera's box still selects; a point that is not finite does nothing.
    picker->selectTappedPoint(QGeoCoordinate(40.0, 30.0));
    EXPECT_EQ(picker->selected(), QGeoCoordinate(40.0, 30.0));
    const qsizetype before = selections.size();
    // Built with the setters, so that the latitude alone is not a number while the longitude stays
    // an ordinary 47.
    QGeoCoordinate broken;
    broken.setLatitude(std::numeric_limits<double>::quiet_NaN());
    broken.setLongitude(47.0);
    picker->selectTappedPoint(broken);
    EXPECT_EQ(selections.size(), before);
    EXPECT_EQ(picker->selected(), QGeoCoordinate(40.0, 30.0));

    find<QPushButton>(picker, u"studentHomePickerChoose"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return popped; }));
    EXPECT_EQ(returned.value<QGeoCoordinate>(), QGeoCoordinate(40.0, 30.0));
}

TEST_F(StudentHomeLocationPickerTest, TheBackActionReturnsNoPoint)
{
    auto *picker = openPicker();
    // A point is selected first, so an invalid result proves that going back drops the selection,
    // not that there was none.
    picker->selectTappedPoint(QGeoCoordinate(30.6, 47.9));
    window->maybePop();
    ASSERT_TRUE(waitUntil([this] { return popped; }));
    EXPECT_FALSE(returned.isValid());
}

TEST_F(StudentHomeLocationPickerTest, TheDevicesFixIsSelectedAndReturnedAtOnce)
{
    feed.install();
    feed.push(30.612, 47.733);
    auto *picker = openPicker();
    locateButton(picker)->click();
    // Nothing waits between the click and these checks, so the busy state has to be set by the
    // time click() returns, and the fix has to arrive later.
    EXPECT_TRUE(picker->isLocating());
    EXPECT_FALSE(locateButton(picker)->isEnabled());
    EXPECT_EQ(locateButton(picker)->text(), u"جاري تحديد موقعك..."_s);
    EXPECT_FALSE(find<QProgressBar>(picker, u"studentHomePickerSpinner"_s)->isHidden());
    ASSERT_TRUE(waitUntil([this] { return popped; }));
    const QGeoCoordinate point = returned.value<QGeoCoordinate>();
    EXPECT_NEAR(point.latitude(), 30.612, 1e-5);
    EXPECT_NEAR(point.longitude(), 47.733, 1e-5);
    // One entry means that the fix was reported once through the callback, and the next line ties
    // it to the popped result.
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(selections.first(), point);
}

// One row of scripted answers: whether the service is on, what the permission check says, what a
// request would say, how often a request may be made, and the message expected.
struct PickerRefusalCase
{
    const char *name;
    bool serviceOn;
    NorvoLocationPermission check;
    NorvoLocationPermission request;
    int requestsExpected;
    QString bar;
};

// GoogleTest finds this by its name and prints the case's name in place of the struct's raw bytes.
void PrintTo(const PickerRefusalCase &c, std::ostream *os) { *os << c.name; }

class StudentHomePickerRefusal : public StudentHomeLocationPickerTest,
                                 public ::testing::WithParamInterface<PickerRefusalCase>
{
};

TEST_P(StudentHomePickerRefusal, SaysWhyAndStaysOpenWithTheSelectionKept)
{
    const PickerRefusalCase c = GetParam();
    feed.install(); // a fix would be there: only the answers below stop it
    feed.push(30.7, 47.7);
    int requests = 0;
    NorvoLocation::PermissionHandler handler;
    handler.serviceEnabled = [c] { return c.serviceOn; };
    handler.check = [c] { return c.check; };
    handler.request = [c, &requests] {
        ++requests;
        return c.request;
    };
    NorvoLocation::setPermissionHandler(handler);

    auto *picker = openPicker(QGeoCoordinate(30.55, 47.75));
    // locate() also succeeds when the picker was popped, hence the separate check that follows.
    ASSERT_TRUE(locate(picker));
    EXPECT_FALSE(popped);
    EXPECT_EQ(barText(), c.bar);
    EXPECT_EQ(requests, c.requestsExpected);
    EXPECT_EQ(picker->selected(), QGeoCoordinate(30.55, 47.75));
    EXPECT_TRUE(locateButton(picker)->isEnabled());
    EXPECT_EQ(locateButton(picker)->text(), u"تحديد موقعي الحالي"_s);
    EXPECT_TRUE(selections.isEmpty());
}

// Each row leaves one obstacle. With the service off both permission answers are Granted, so only
// the service can stop the attempt. In the last row a request would be granted, so asking again
// after DeniedForever would raise the count and let the fix through.
INSTANTIATE_TEST_SUITE_P(
    Answers, StudentHomePickerRefusal,
    ::testing::Values(
        PickerRefusalCase{"ServiceOff", false, NorvoLocationPermission::Granted, NorvoLocationPermission::Granted, 0,
                          u"فعّل خدمة الموقع GPS أولًا."_s},
        PickerRefusalCase{"DeniedThenRefused", true, NorvoLocationPermission::Denied, NorvoLocationPermission::Denied, 1,
                          u"اسمح للتطبيق بالوصول إلى الموقع ثم حاول مرة ثانية."_s},
        PickerRefusalCase{"DeniedThenForever", true, NorvoLocationPermission::Denied,
                          NorvoLocationPermission::DeniedForever, 1, u"اسمح للتطبيق بالوصول إلى الموقع ثم حاول مرة ثانية."_s},
        PickerRefusalCase{"DeniedForeverIsNotAskedAgain", true, NorvoLocationPermission::DeniedForever,
                          NorvoLocationPermission::Granted, 0, u"اسمح للتطبيق بالوصول إلى الموقع ثم حاول مرة ثانية."_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StudentHomeLocationPickerTest, AskingAgainAfterAGrantedRequestTakesTheFix)
{
    feed.install();
    feed.push(30.61, 47.71);
    NorvoLocation::PermissionHandler handler;
    handler.serviceEnabled = [] { return true; };
    // The check goes on saying Denied after the request was granted, so the picker has to go by
    // the request's own answer.
    handler.check = [] { return NorvoLocationPermission::Denied; };
    handler.request = [] { return NorvoLocationPermission::Granted; };
    NorvoLocation::setPermissionHandler(handler);
    auto *picker = openPicker();
    locateButton(picker)->click();
    ASSERT_TRUE(waitUntil([this] { return popped; }));
    EXPECT_NEAR(returned.value<QGeoCoordinate>().latitude(), 30.61, 1e-5);
}

TEST_F(StudentHomeLocationPickerTest, ASourceErrorShowsTheSettingsHintWithTheError)
{
    NorvoLocation::PermissionHandler handler;
    handler.serviceEnabled = [] { return true; };
    handler.check = [] { return NorvoLocationPermission::Granted; };
    NorvoLocation::setPermissionHandler(handler);
    // A factory that yields no source makes the attempt end in an error, although service and
    // permission are both in order.
    NorvoLocation::setSourceFactory([](QObject *) -> QGeoPositionInfoSource * { return nullptr; });
    auto *picker = openPicker();
    ASSERT_TRUE(locate(picker));
    EXPECT_FALSE(popped);
    const QString hint = u"تعذر تحديد موقعك. من إعدادات iPhone > الخصوصية والأمان > خدمات الموقع اسمح لـ Safari بالموقع ثم أعد المحاولة.\n"_s;
    EXPECT_TRUE(barText().startsWith(hint)) << barText().toStdString();
    // The hint ends in a line break, and a longer text shows that the error's own words follow it.
    // Their wording is left open.
    EXPECT_GT(barText().size(), hint.size());
    EXPECT_FALSE(picker->isLocating());
}

TEST_F(StudentHomeLocationPickerTest, NoFixWithinFifteenSecondsIsATimeOut)
{
    feed.install(); // sources that never report
    auto *picker = openPicker();
    // The default limit of 20 seconds would leave little room above a fifteen second time-out, so
    // this wait gets 40.
    ASSERT_TRUE(locate(picker, 40000));
    EXPECT_FALSE(popped);
    EXPECT_EQ(barText(), u"تعذر تحديد الموقع بسرعة. تأكد أن Safari مسموح له بالموقع ثم حاول مرة ثانية."_s);
    EXPECT_TRUE(locateButton(picker)->isEnabled());
}
