/*
 * Checks how the host scales its window rectangle to the monitor and which command-line arguments
 * it hands to the app. The rectangle test compares one logical position and size at several DPI
 * values. The argument test runs each text through the single-argument call, then sends the same
 * texts through the list call, so both must agree.
 */
#include "host_launch.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(HostWindowPlacement, ProductsAreTruncatedOnEveryMonitorScale)
{
    struct Case { int dpi; QRect expected; };
    const Case cases[] = {
        {96, QRect(10, 10, 1280, 720)},
        {120, QRect(12, 12, 1600, 900)},   // 12.5 truncated
        {144, QRect(15, 15, 1920, 1080)},
        {168, QRect(17, 17, 2240, 1260)},  // 17.5 truncated
    };
    // Position and size are both multiplied by dpi / 96: at 168 the scale is 1.75, so 10 becomes
    // 17.5 and then 17, where rounding would give 18.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(HostLaunch::windowRect(QPoint(10, 10), QSize(1280, 720), c.dpi / 96.0), c.expected);
    }
}

TEST(HostArguments, TheProgramNameIsDroppedAndEachArgumentIsCappedOrEmptiedWhenNotValid)
{
    EXPECT_TRUE(HostLaunch::appArguments({}).isEmpty());
    EXPECT_TRUE(HostLaunch::appArguments({u"AL_DOVRANE.exe"_s}).isEmpty());

    const QString atCap(HostLaunch::maxArgumentUnits, u'a');
    const QString highSurrogate(QChar(0xD83D));
    const QString smile = u"😀"_s;   // two UTF-16 units
    ASSERT_EQ(smile.size(), 2);
    // One unit over the cap: the cut keeps only the smile's first half, and the result is empty
    // rather than the valid text before it.
    const QString pairAcrossCap = QString(HostLaunch::maxArgumentUnits - 1, u'a') + smile;
    struct Case { const char *what; QString given; QString handed; };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"Arabic text", u"مدرسة النور"_s, u"مدرسة النور"_s},
        {"at the cap", atCap, atCap},
        {"one over the cap", atCap + u'b', atCap},
        {"far over the cap", atCap + QString(5000, u'c'), atCap},
        {"a pair before the cap", QString(10, u'a') + smile, QString(10, u'a') + smile},
        {"unpaired surrogate", u"ab"_s + highSurrogate + u"c"_s, QString()},
        {"a pair cut in half by the cap", pairAcrossCap, QString()},
    };
    // Only the given list starts with a program name; emptied arguments keep their place in the
    // handed one.
    QStringList given{u"AL_DOVRANE.exe"_s};
    QStringList handed;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = HostLaunch::appArgument(c.given);
        EXPECT_EQ(out.size(), c.handed.size());
        EXPECT_EQ(out, c.handed);
        given << c.given;
        handed << c.handed;
    }
    EXPECT_EQ(HostLaunch::appArguments(given), handed);
}

} // namespace
