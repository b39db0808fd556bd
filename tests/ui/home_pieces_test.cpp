// The shared pieces of the role homes, offscreen: the tiles' taps, the cap's long press, the
// centred column's margins and the bar without a switch button.
#include "wait_for.h"
#include "widgets/dovrane_cap_tile.h"
#include "widgets/dovrane_centred_column.h"
#include "widgets/dovrane_home_action_tile.h"
#include "widgets/dovrane_home_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Sends synthetic mouse events to the home tiles and counts how often their action runs, then
// checks what the column host and the bar lay out. perform() turns a Gesture into QTest events,
// and the action's lambda raises a local counter that the test compares with the expected runs.
// The long press is driven by hand instead, since it needs a press that stays down while the event
// loop runs. Each test builds its own widgets, so no state passes from one to the next.
enum class Gesture { Click, RightClick, ReleaseOutside };

void perform(QWidget *widget, Gesture gesture)
{
    const QPoint inside = widget->rect().center();
    switch (gesture) {
    case Gesture::Click:
        QTest::mouseClick(widget, Qt::LeftButton, {}, inside);
        break;
    case Gesture::RightClick:
        QTest::mouseClick(widget, Qt::RightButton, {}, inside);
        break;
    case Gesture::ReleaseOutside:
        QTest::mousePress(widget, Qt::LeftButton, {}, inside);
        // Five pixels past the right edge, so a 200 wide tile gets its release at x = 205. QTest
        // sends the event straight to the widget, which therefore sees the release although it
        // lies outside.
        QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(widget->width() + 5, inside.y()));
        break;
    }
}

struct TapCase
{
    const char *name;
    Gesture gesture;
    int runs;
};

class HomeTileTaps : public ::testing::TestWithParam<TapCase> {};

TEST_P(HomeTileTaps, RunTheActionOnlyForALeftClickReleasedInside)
{
    // Declared before the tile because the action captures it by reference.
    int runs = 0;
    DovraneHomeActionTile tile(QIcon(), Qt::blue, u"الحسابات"_s, u"سطر"_s, Qt::black, 14, [&runs] { ++runs; });
    tile.resize(200, 140);
    perform(&tile, GetParam().gesture);
    EXPECT_EQ(runs, GetParam().runs);

    int capRuns = 0;
    DovraneCapTile cap(u"cap"_s, u"تبديل الحساب"_s, [&capRuns] { ++capRuns; });
    perform(&cap, GetParam().gesture);
    EXPECT_EQ(capRuns, GetParam().runs) << "the cap tile";
    // The same cap and counter go on, so the total covers both rounds: a click gives 1 and then 2,
    // the other gestures stay at 0. QTest's click releases at once and must still count as a tap.
    cap.runOnLongPress();
    perform(&cap, GetParam().gesture);
    EXPECT_EQ(capRuns, 2 * GetParam().runs) << "the cap tile with a long press";
}

INSTANTIATE_TEST_SUITE_P(Gestures, HomeTileTaps,
                         ::testing::Values(TapCase{"Click", Gesture::Click, 1},
                                           TapCase{"RightClick", Gesture::RightClick, 0},
                                           TapCase{"ReleaseOutside", Gesture::ReleaseOutside, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HomeTile, WithoutAnActionTakesNoTapAndAnActionMayReplaceItself)
{
    auto tile = std::make_unique<DovraneHomeActionTile>(QIcon(), Qt::blue, u"المدارس"_s, QString(), Qt::black, 14,
                                                        std::function<void()>());
    tile->resize(200, 140);
    EXPECT_FALSE(tile->hasAction());
    EXPECT_EQ(tile->cursor().shape(), Qt::ArrowCursor);
    perform(tile.get(), Gesture::Click); // nothing to run, nothing breaks

    // The action drops itself while it runs: the tile ran a copy.
    int runs = 0;
    // The lambda is stored in the tile itself, so it takes a plain pointer; the tile lives until
    // the test ends.
    DovraneHomeActionTile *raw = tile.get();
    tile->setAction([raw, &runs] {
        ++runs;
        raw->setAction({});
    });
    EXPECT_EQ(tile->cursor().shape(), Qt::PointingHandCursor);
    perform(tile.get(), Gesture::Click);
    // The first click has already removed the action, so this one must leave runs at 1.
    perform(tile.get(), Gesture::Click);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(tile->hasAction());
}

TEST(HomeTile, ABlankSubtitleIsNotShownAndANewOneIs)
{
    // The subtitle is two spaces, not an empty string, so a plain isEmpty() test would still show
    // it.
    DovraneHomeActionTile tile(QIcon(), Qt::blue, u"المبالغ المسترجعة"_s, u"  "_s, Qt::black, 14, [] {});
    tile.resize(220, 150);
    EXPECT_EQ(tile.toolTip(), u"المبالغ المسترجعة"_s);
    EXPECT_FALSE(tile.showsSubtitle());
    tile.setSubtitle(u"3 عملية استرجاع"_s);
    EXPECT_TRUE(tile.showsSubtitle());
    EXPECT_EQ(tile.subtitleLines(), QStringList{u"3 عملية استرجاع"_s});
}

TEST(HomeCapTile, ALongPressRunsTheActionOnceAndItsReleaseNothing)
{
    int runs = 0;
    DovraneCapTile cap(u"cap"_s, u"تبديل الحساب"_s, [&runs] { ++runs; });
    cap.runOnLongPress();
    // Pressed without a release, so only the time held can raise runs.
    QTest::mousePress(&cap, Qt::LeftButton, {}, cap.rect().center());
    ASSERT_TRUE(waitFor([&] { return runs == 1; }));
    QTest::mouseRelease(&cap, Qt::LeftButton, {}, cap.rect().center());
    // A second run that was merely queued by the release would be delivered here, before the count
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

struct ColumnCase
{
    int maxWidth;
    QMargins padding;
    int width;
    int side; // the left and right margin
};

class CentredColumnMargins : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(CentredColumnMargins, GiveTheRoomBeyondTheWidestColumnToBothSides)
{
    const ColumnCase c = GetParam();
    DovraneCentredColumn host(u"body"_s, c.maxWidth, c.padding, 16);
    host.resize(c.width, 400);
    host.show();
    // The margins depend on the host's real width, so they are read only once the window is up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QMargins shown = host.column()->contentsMargins();
    EXPECT_EQ(shown.left(), c.side) << c.width;
    EXPECT_EQ(shown.right(), c.side) << c.width;
    EXPECT_EQ(shown.top(), c.padding.top());
    EXPECT_EQ(shown.bottom(), c.padding.bottom());
}

// Each side is the larger of the padding and half the spare width. At 1600 with a column of 1360
// that is 240 / 2 = 120; at 1396 it is exactly the padding of 18; at 1461 with 1304 it is 157 / 2,
// cut to 78.
INSTANTIATE_TEST_SUITE_P(Widths, CentredColumnMargins,
                         ::testing::Values(ColumnCase{1360, QMargins(18, 18, 18, 18), 800, 18},
                                           ColumnCase{1360, QMargins(18, 18, 18, 18), 1396, 18},
                                           ColumnCase{1360, QMargins(18, 18, 18, 18), 1600, 120},
                                           ColumnCase{1304, QMargins(28, 18, 28, 24), 1360, 28},
                                           ColumnCase{1304, QMargins(28, 18, 28, 24), 1461, 78}));

TEST(HomeBar, WithoutSwitchHoldsTheTitleAndTheSignOutButtonOnly)
{
    QWidget home;
    const DovraneHomeBar::Bar bar = DovraneHomeBar::createWithoutSwitch(&home, u"لوحة المدرس"_s, u"teacherHome"_s,
                                                                        u"تسجيل خروج"_s);
    DovraneHomeBar::layOut(&home, bar.row, new QWidget, 0.045, 0.78);
    EXPECT_EQ(bar.switchAccount, nullptr);
    // findChildren searches the whole tree, so a switch button left anywhere under home would be
    // counted too.
    EXPECT_EQ(home.findChildren<QToolButton *>().size(), 1);
    EXPECT_EQ(bar.signOut->objectName(), u"teacherHomeSignOut"_s);
    EXPECT_EQ(bar.signOut->toolTip(), u"تسجيل خروج"_s);
    EXPECT_EQ(bar.title->objectName(), u"teacherHomeTitle"_s);
    EXPECT_EQ(bar.title->text(), u"لوحة المدرس"_s);
    // The spacing before the title is as wide as the one button after it.
    ASSERT_NE(bar.row->itemAt(0)->spacerItem(), nullptr);
    EXPECT_EQ(bar.row->itemAt(0)->sizeHint().width(), bar.signOut->sizeHint().width());
}

} // namespace
