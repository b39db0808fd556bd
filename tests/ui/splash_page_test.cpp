// The animated splash, checked through the frame it computes for a given progress, plus
// screenshots of three moments of the run.
#include "pages/dovrane_full_logo_splash_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Position as a fraction of the free space around the window's centre: 0 is the centre, and
// negative values lie to the left or above.
struct Start
{
    double x, y;
};

// Open book, pencil, calculator, school bus, story book, science flask.
constexpr Start kStarts[] = {{-0.72, -0.35}, {0.72, -0.48}, {-0.35, -0.78}, {0.62, 0.4}, {-0.64, 0.48}, {0.48, 0.78}};

// The 900 by 640 size is the basis of the expected numbers in the tests, such as the centre at
// 450, 320. A test that needs another size resizes the page itself.
class SplashPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.resize(900, 640);
        page.show();
        QCoreApplication::processEvents();
    }

    DovraneFullLogoSplashPage page;
};

} // namespace

TEST_F(SplashPage, AtTheStartOnlyTheIconsShowAtTheirStartPositions)
{
    // Showing the page has already started its animation, but frame() is read directly after
    // setProgress with no event processing between, so the animation cannot move the progress in
    // the meantime.
    page.setProgress(0);
    const auto f = page.frame();
    EXPECT_EQ(f.logoOpacity, 0);
    EXPECT_EQ(f.sloganOpacity, 0);
    for (std::size_t i = 0; i < f.icons.size(); ++i) {
        const auto &icon = f.icons[i];
        EXPECT_EQ(icon.opacity, 1) << i;
        EXPECT_NEAR(icon.scale, 0.72, 1e-9) << i;
        // An alignment start: -1 and 1 put the icon's edges on the window's edges.
        EXPECT_NEAR(icon.centre.x(), 450 + kStarts[i].x * (900 - 39) / 2, 1e-6) << i;
        EXPECT_NEAR(icon.centre.y(), 320 + kStarts[i].y * (640 - 39) / 2, 1e-6) << i;
    }
}

TEST_F(SplashPage, MidRunTheLogoIsFadingInAndTheSloganStillHidden)
{
    page.setProgress(0.5);
    const auto f = page.frame();
    // Bounds instead of exact values, so the test does not depend on the curve of the fade.
    EXPECT_GT(f.logoOpacity, 0);
    EXPECT_LT(f.logoOpacity, 1);
    EXPECT_LT(f.logoScale, 1);
    EXPECT_EQ(f.sloganOpacity, 0);
    EXPECT_EQ(f.sloganOffset, 12);
}

TEST_F(SplashPage, AtTheEndTheIconsAreGoneAndLogoAndSloganAreInPlace)
{
    page.setProgress(1);
    const auto f = page.frame();
    for (std::size_t i = 0; i < f.icons.size(); ++i) {
        EXPECT_EQ(f.icons[i].opacity, 0) << i;
        // Though invisible by now, the icons must have ended their flight at the window's centre,
        // the same point the logo is centred on.
        EXPECT_NEAR(f.icons[i].centre.x(), 450, 1e-6) << i;
        EXPECT_NEAR(f.icons[i].centre.y(), 320, 1e-6) << i;
    }
    EXPECT_EQ(f.logoOpacity, 1);
    EXPECT_NEAR(f.logoScale, 1, 1e-9);
    // 0.67 * 900 gives a logo 603 wide.
    EXPECT_NEAR(f.logoRect.width(), 0.67 * 900, 1e-6);
    EXPECT_NEAR(f.logoRect.center().x(), 450, 1e-6);
    EXPECT_NEAR(f.logoRect.center().y(), 320, 1e-6);
    EXPECT_EQ(f.sloganOpacity, 1);
    EXPECT_EQ(f.sloganOffset, 0);
    // The slogan ends 64 above the window's lower edge, at 576, and its rectangle spans the full
    // width.
    EXPECT_NEAR(f.sloganRect.bottom(), 640 - 64, 1e-6);
    EXPECT_EQ(f.sloganRect.width(), 900);
}

TEST_F(SplashPage, IconsSetOffOneAfterAnotherAndAllArriveBeforeTheLogoSettles)
{
    // This progress must fall after the first icon's departure and before the last one's; a change
    // to the stagger may require another value.
    page.setProgress(0.04);
    const auto early = page.frame();
    page.setProgress(0);
    const auto start = page.frame();
    EXPECT_NE(early.icons[0].centre, start.icons[0].centre);    // the open book is on its way
    EXPECT_EQ(early.icons[5].centre, start.icons[5].centre);    // the flask has not set off
    for (const auto &icon : early.icons)
        EXPECT_EQ(icon.opacity, 1);

    // Every flight is over by t = 0.654; after that nothing of the icons is drawn.
    page.setProgress(0.655);
    for (const auto &icon : page.frame().icons)
        EXPECT_EQ(icon.opacity, 0);
}

TEST_F(SplashPage, ANarrowWindowScalesTheLogoButNotTheIcons)
{
    page.resize(360, 640);
    QCoreApplication::processEvents();
    page.setProgress(1);
    const auto narrow = page.frame();
    EXPECT_NEAR(narrow.logoRect.width(), 0.67 * 360, 1e-6);
    // Taken at width 360 and compared at 1200: the logo grows from 241.2 to 804 wide, and its
    // height must grow in the same proportion.
    const double aspect = narrow.logoRect.height() / narrow.logoRect.width();

    page.resize(1200, 640);
    QCoreApplication::processEvents();
    const auto wide = page.frame();
    EXPECT_NEAR(wide.logoRect.width(), 0.67 * 1200, 1e-6);
    EXPECT_NEAR(wide.logoRect.height() / wide.logoRect.width(), aspect, 1e-9);   // fitted whole

    // The sizes are compared across both a different progress and a different width, so neither
    // may affect them.
    page.setProgress(0.2);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(page.frame().icons[i].size, narrow.icons[i].size);
    EXPECT_EQ(page.frame().icons[0].size, 39);
}

TEST(SplashPageRun, RunsOnceFromTheFirstShowToTheEnd)
{
    DovraneFullLogoSplashPage page;
    auto *controller = page.findChild<QVariantAnimation *>(u"splashController"_s);
    // The animation is found by its object name among the page's children, so renaming it or
    // giving it another parent fails here.
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(page.progress(), 0);

    page.resize(600, 400);
    page.show();
    EXPECT_EQ(controller->state(), QAbstractAnimation::Running);
    EXPECT_EQ(controller->duration(), 2300);

    QEventLoop loop;
    // Connected before the loop starts, so the end of the run cannot be missed. Either route
    // leaves the loop, and the state and progress checks after it tell a finished run from a
    // timeout.
    QObject::connect(controller, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);       // only catches a hang
    loop.exec();
    EXPECT_EQ(controller->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(page.progress(), 1);

    // Showing the page again must not replay the run: the animation stays stopped and the progress
    // stays at 1.
    page.hide();
    page.show();
    EXPECT_EQ(controller->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(page.progress(), 1);
}

TEST(SplashPageScreenshots, SavedAtStartMiddleAndEnd)
{
    const QString dir = QString::fromUtf8(NORVO_TEST_OUTPUT_DIR);
    // mkpath also succeeds when the directory already exists, so repeated runs pass and overwrite
    // the earlier pictures.
    ASSERT_TRUE(QDir().mkpath(dir));
    DovraneFullLogoSplashPage page;
    page.resize(900, 640);
    page.show();
    QCoreApplication::processEvents();
    for (const auto &[t, name] : {std::pair{0.0, "splash_t0.png"}, std::pair{0.5, "splash_t050.png"},
                                  std::pair{1.0, "splash_t100.png"}}) {
        page.setProgress(t);
        // grab() renders the page at once, so the picture shows the progress just set without
        // waiting for a paint event.
        const QImage shot = page.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QString::fromUtf8(name)))) << name;
    }
}
