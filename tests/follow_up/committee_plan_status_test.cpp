// The plan follow-up's shared vocabulary: the status texts, which teachers a filter lets through,
// the date text of the plan screens, and the filter strip's taps.
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/committee_monthly_plans_page_state_date.h"
#include "follow_up/committee_plan_status.h"

#include <QAbstractButton>
#include <QDateTime>

namespace {

// Total comes before received here, as in the call under test, but the text prints received first:
// total 3 and received 1 read "1 من 3".
struct PlanStatusTextCase
{
    _TeacherPlanStatus status;
    int total;
    int received;
    QString text;
};

class PlanStatusText : public ::testing::TestWithParam<PlanStatusTextCase> {};

TEST_P(PlanStatusText, NamesTheStatusAndTheCounts)
{
    EXPECT_EQ(teacherStatusText(GetParam().status, GetParam().total, GetParam().received), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PlanStatusText,
    ::testing::Values(PlanStatusTextCase{_TeacherPlanStatus::complete, 3, 3, u"مكتمل • 3 من 3"_s},
                      PlanStatusTextCase{_TeacherPlanStatus::incomplete, 3, 1, u"غير مكتمل • 1 من 3"_s},
                      // The received count plays no part once nothing is received.
                      PlanStatusTextCase{_TeacherPlanStatus::missing, 2, 5, u"غير مستلم • 0 من 2"_s},
                      PlanStatusTextCase{_TeacherPlanStatus::missing, 0, 0, u"غير مستلم • 0 من 0"_s}));

TEST(PlanStatusFilter, AllPassesEveryStatusAndEachOtherOnlyItsOwn)
{
    const QList<_TeacherPlanStatus> statuses{_TeacherPlanStatus::complete, _TeacherPlanStatus::incomplete,
                                             _TeacherPlanStatus::missing};
    // The filter "all" is left out because it has its own check. Both lists must keep the same
    // order: the inner loop expects a pass exactly where the two indexes match.
    const QList<_PlanTeacherFilter> filters{_PlanTeacherFilter::complete, _PlanTeacherFilter::incomplete,
                                            _PlanTeacherFilter::missing};
    for (int s = 0; s < statuses.size(); ++s) {
        EXPECT_TRUE(planFilterPasses(_PlanTeacherFilter::all, statuses.at(s)));
        for (int f = 0; f < filters.size(); ++f)
            EXPECT_EQ(planFilterPasses(filters.at(f), statuses.at(s)), s == f) << s << " " << f;
    }
}

TEST(PlanStatusDate, WritesDayMonthAndYearPadded)
{
    // 5 March shows the day-first order and the padding: 03/05 or 5/3 would fail. The second date,
    // a minute before midnight, must stay on the 31st.
    EXPECT_EQ(CommitteeMonthlyPlansPageStateDate::shortDate(QDateTime(QDate(2025, 3, 5), QTime(9, 0))), u"05/03/2025"_s);
    EXPECT_EQ(CommitteeMonthlyPlansPageStateDate::shortDate(QDateTime(QDate(2025, 12, 31), QTime(23, 59))),
              u"31/12/2025"_s);
}

class PlanFilterStripTest : public ::testing::Test
{
protected:
    // Built with the fixture, so it exists before the strip and outlives it.
    AppLook look;
};

TEST_F(PlanFilterStripTest, ShowsTheFourCountersAndHandsEveryTapOnAlsoTheSelectedOne)
{
    // Declared before the strip because the callback holds a reference to it.
    QList<_PlanTeacherFilter> tapped;
    // The counts go to the tiles in the order all, received, incomplete, missing, so 7 belongs to
    // "الكل" and 4 to "غير المستلمة".
    _FilterStrip strip(_PlanTeacherFilter::incomplete, 7, 3, 0, 4,
                       [&tapped](_PlanTeacherFilter filter) { tapped << filter; });
    strip.show();
    // Fatal on purpose: the loop below reads indexes 0 to 3.
    ASSERT_EQ(strip.tiles().size(), 4);
    const QStringList labels{u"الكل"_s, u"المستلمة"_s, u"غير المكتمل"_s, u"غير المستلمة"_s};
    const QList<int> counts{7, 3, 0, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(strip.tiles().at(i).label, labels.at(i));
        EXPECT_EQ(strip.tiles().at(i).count, counts.at(i));
    }
    auto *incomplete = strip.findChild<QAbstractButton *>(u"planFilterTile-incomplete"_s);
    auto *missing = strip.findChild<QAbstractButton *>(u"planFilterTile-missing"_s);
    ASSERT_TRUE(incomplete && missing);
    // This tile is already the selected one, and its tap must still reach the callback.
    tap(incomplete);
    tap(missing);
    EXPECT_EQ(tapped, (QList<_PlanTeacherFilter>{_PlanTeacherFilter::incomplete, _PlanTeacherFilter::missing}));
    // The strip keeps no choice of its own until the page gives one back.
    EXPECT_EQ(strip.selection(), _PlanTeacherFilter::incomplete);
    strip.setSelection(_PlanTeacherFilter::missing);
    EXPECT_EQ(strip.selection(), _PlanTeacherFilter::missing);
    // New counts must show in the existing strip: the first tile goes from 7 to 1.
    strip.setCounts(1, 1, 0, 0);
    EXPECT_EQ(strip.tiles().at(0).count, 1);
}

} // namespace
