// The manager's preview of a saved section timetable: which document it shows, the week it draws
// and its default labels, signed in as the school's manager.
#include "timetables/student_schedule_preview_page.h"
#include "ui_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

using Timetables::StudentSchedulePage;

namespace {

// One row of the table test: a stored timetable with the lesson indexes and the time labels
// expected from it. The rows below use aggregate initialisation, so the field order matters.
struct PreviewLessonsCase
{
    // Becomes the test name's suffix through the generator lambda, so it must be unique and hold
    // only characters GoogleTest accepts in names.
    const char *name;
    QVariantMap timetable;
    // Zero-based lesson positions, expected in ascending order.
    QList<int> lessons;
    // Each row expects six labels, with an empty string where a lesson has no time.
    QStringList times;
};

class StudentSchedulePreviewLessons : public ::testing::TestWithParam<PreviewLessonsCase> {};

TEST_P(StudentSchedulePreviewLessons, PicksTheLessonsAndLabels)
{
    EXPECT_EQ(StudentSchedulePage::previewLessons(GetParam().timetable), GetParam().lessons);
    EXPECT_EQ(StudentSchedulePage::previewTimes(GetParam().timetable), GetParam().times);
}

// Labels expected when no times are stored: the first three lessons have one and the other three
// are empty, which is why a timetable without an index list shows lessons 0, 1 and 2.
const QStringList kPreviewDefaults{u"08:00 ص - 09:20 ص"_s, u"09:30 ص - 10:50 ص"_s, u"11:00 ص - 12:20 م"_s, {}, {}, {}};

// A missing index list and an empty one differ. Missing, the lessons are those with a label: " a "
// is trimmed to "a", the stored "" blanks lesson 1 and lesson 2 keeps its default, giving 0 and 2.
// Empty, the first three show even though six labels exist. In the list 4, 9, "1", 4, 0, the 9 is
// beyond the six lessons, the string is not taken as a number and the second 4 collapses, leaving
// 0 and 4 sorted.
INSTANTIATE_TEST_SUITE_P(
    Rules, StudentSchedulePreviewLessons,
    ::testing::Values(
        PreviewLessonsCase{"TwoStoredTimesKeepTheDefaultsAfterThem",
                           {{u"lessonTimes"_s, QVariantList{u" a "_s, u""_s}}},
                           {0, 2},
                           {u"a"_s, {}, u"11:00 ص - 12:20 م"_s, {}, {}, {}}},
        PreviewLessonsCase{"EmptyIndexListShowsTheFirstThree",
                           {{u"activeLessonIndexes"_s, QVariantList{}},
                            {u"lessonTimes"_s, QVariantList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}}},
                           {0, 1, 2},
                           {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}},
        PreviewLessonsCase{"IndexesOutOfRangeDropped",
                           {{u"activeLessonIndexes"_s, QVariantList{4, 9, u"1"_s, 4, 0}}},
                           {0, 4},
                           kPreviewDefaults},
        PreviewLessonsCase{"MissingIndexesFollowTheLabels", {}, {0, 1, 2}, kPreviewDefaults}),
    [](const auto &info) { return std::string(info.param.name); });

// Covers a blank cell, an index past the end of the list and a day stored as a plain string
// instead of a list; all give the placeholder. Real text comes back with its outer spaces, unlike
// the time labels, which are trimmed.
TEST(StudentSchedulePreviewText, BlankOrMissingCellsSayNoSubject)
{
    const QVariantMap timetable{
        {u"days"_s, QVariantMap{{u"الأحد"_s, QVariantList{u"   "_s, u" رياضيات "_s}}, {u"الاثنين"_s, u"علوم"_s}}}};
    EXPECT_EQ(StudentSchedulePage::previewLessonText(timetable, u"الأحد"_s, 0), u"لا توجد مادة محددة"_s);
    EXPECT_EQ(StudentSchedulePage::previewLessonText(timetable, u"الأحد"_s, 1), u" رياضيات "_s);
    EXPECT_EQ(StudentSchedulePage::previewLessonText(timetable, u"الأحد"_s, 2), u"لا توجد مادة محددة"_s);
    EXPECT_EQ(StudentSchedulePage::previewLessonText(timetable, u"الاثنين"_s, 0), u"لا توجد مادة محددة"_s);
}

} // namespace

class StudentSchedulePreviewTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        seedAccount(u"pv_manager"_s, u"secret-1"_s,
                    {{"role", "manager"}, {"fullName", "مدير المدرسة"}, {"schoolIds", kTestSchools}});
        signInAs(u"pv_manager"_s, u"secret-1"_s);
    }

    void TearDown() override
    {
        // The page has to go before the base fixture tears down; as a member it would otherwise
        // live on until the fixture's destructor.
        page.reset();
        UiTest::TearDown();
    }

    // Returns once a first result has arrived, even one without a match, so the empty state can be
    // checked straight away. The fixture keeps ownership, and another call replaces the page and
    // invalidates the earlier pointer.
    StudentSchedulePage *open(const QString &gradeName = u"الأول"_s)
    {
        page = std::make_unique<StudentSchedulePage>(u"sch1"_s, gradeName, u"sec1"_s);
        page->resize(800, 1200);
        page->show();
        EXPECT_TRUE(waitUntil([&] { return page->resultsArrived() > 0; }));
        return page.get();
    }

    // Builds a document that matches the arguments open() uses by default. The assignments name a
    // different subject from the cells, so a page reading them would show the wrong text.
    static QJsonObject timetable(const QString &sundayFirst, const QString &updatedAt, QJsonObject extra = {})
    {
        QJsonObject data{{"schoolId", "sch1"},
                         {"gradeName", "الأول"},
                         {"sectionId", "sec1"},
                         {"days", QJsonObject{{"الأحد", QJsonArray{sundayFirst, "علوم\nأ. ليلى"}}}},
                         {"lessonAssignments",
                          QJsonObject{{"الأحد", QJsonArray{QJsonObject{{"subject", "غيرها"}, {"teacherName", "علي"}}}}}},
                         {"lessonTimes", QJsonArray{"08:00 ص - 08:45 ص", ""}},
                         {"activeLessonIndexes", QJsonArray{0, 1, 2}},
                         {"restDays", QJsonArray{"الخميس"}},
                         {"updatedAt", updatedAt}};
        // Replaces whole top-level keys without merging: passing "days" discards the Sunday cells.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            data.insert(it.key(), it.value());
        return data;
    }

    std::unique_ptr<StudentSchedulePage> page;
};

// The first match wins over the newer one: a_first is shown although b_later has a later
// updatedAt. c_other differs only by section and must be left out.
TEST_F(StudentSchedulePreviewTest, ShowsTheWeekOfTheFirstMatchWithItsLabels)
{
    StandIn::seedDocument(u"student_schedules"_s, u"a_first"_s, timetable(u"رياضيات"_s, u"2026-12-01T08:00:00.000Z"_s));
    StandIn::seedDocument(u"student_schedules"_s, u"b_later"_s, timetable(u"فيزياء"_s, u"2026-12-10T08:00:00.000Z"_s));
    StandIn::seedDocument(u"student_schedules"_s, u"c_other"_s,
                          timetable(u"شعبة أخرى"_s, u"2026-12-11T08:00:00.000Z"_s, {{"sectionId", "sec2"}}));
    auto *shown = open();

    ASSERT_TRUE(shown->shownTimetable().has_value());
    // Widget names end in day and lesson, both from zero. The week starts on Saturday, so 1_0 is
    // Sunday's first lesson.
    EXPECT_EQ(shownText(shown, u"studentSchedulePreviewLesson_1_0"_s), u"رياضيات"_s);
    EXPECT_EQ(shownText(shown, u"studentSchedulePreviewLessonTime_1_0"_s), u"الدرس الأول - 08:00 ص - 08:45 ص"_s);
    // The stored cell, teacher line and all; the assignments are not read.
    EXPECT_EQ(shownText(shown, u"studentSchedulePreviewLesson_1_1"_s), u"علوم\nأ. ليلى"_s);
    // The stored time is empty, so the label is the ordinal alone, without a separator.
    EXPECT_EQ(shownText(shown, u"studentSchedulePreviewLessonTime_1_1"_s), u"الدرس الثاني"_s);
    // Lesson 2 is active but Sunday has only two cells, hence the placeholder; its time falls back
    // to the default because only two times are stored.
    EXPECT_EQ(shownText(shown, u"studentSchedulePreviewLesson_1_2"_s), u"لا توجد مادة محددة"_s);
    EXPECT_EQ(shownText(shown, u"studentSchedulePreviewLessonTime_1_2"_s), u"الدرس الثالث - 11:00 ص - 12:20 م"_s);
    for (int day = 0; day < 6; ++day)
        EXPECT_NE(findShown<QWidget>(shown, u"studentSchedulePreviewDay_"_s + QString::number(day)), nullptr) << day;
    // Day 5 is Thursday, the one listed in restDays; it shows the rest texts and no lesson
    // widgets.
    EXPECT_EQ(shownText(shown, u"studentSchedulePreviewRest_5"_s), u"يوم استراحة"_s);
    EXPECT_EQ(shownText(shown, u"studentSchedulePreviewRestText_5"_s), u"لا توجد دروس مقررة لهذا اليوم"_s);
    EXPECT_EQ(findShown<QWidget>(shown, u"studentSchedulePreviewLesson_5_0"_s), nullptr);
    waitUntil([&] { return findShown<QWidget>(shown, u"studentSchedulePreviewDay_0"_s)->isVisible(); }, 3000);
    saveScreenshot(shown, u"student_schedule_preview"_s);
}

// Grade names are compared exactly, so the stored trailing space leaves the page in its empty
// state.
TEST_F(StudentSchedulePreviewTest, AGradeNameWithATrailingSpaceDoesNotMatch)
{
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s,
                          timetable(u"رياضيات"_s, u"2026-12-01T08:00:00.000Z"_s, {{"gradeName", "الأول "}}));
    auto *shown = open();
    EXPECT_EQ(shownText(shown, u"studentSchedulePreviewEmpty"_s), u"لم تُرسل الإدارة جدول هذه الشعبة بعد"_s);
}

TEST_F(StudentSchedulePreviewTest, ALaterSaveShowsAtOnce)
{
    auto *shown = open();
    ASSERT_FALSE(shownText(shown, u"studentSchedulePreviewEmpty"_s).isEmpty());
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s, timetable(u"رياضيات"_s, u"2026-12-01T08:00:00.000Z"_s));
    // Saturday has no cells in this first save, so the placeholder at 0_0 shows that the document
    // has replaced the empty state.
    ASSERT_TRUE(waitUntil([&] { return shownText(shown, u"studentSchedulePreviewLesson_0_0"_s) == u"لا توجد مادة محددة"_s; }));
    // Saving under the same id updates the document in place, and the open page must follow
    // without being reopened.
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s,
                          timetable(u"رياضيات"_s, u"2026-12-02T08:00:00.000Z"_s,
                                    {{"days", QJsonObject{{"السبت", QJsonArray{"تربية إسلامية"}}}}}));
    EXPECT_TRUE(waitUntil([&] { return shownText(shown, u"studentSchedulePreviewLesson_0_0"_s) == u"تربية إسلامية"_s; }));
}

// No timetable is seeded, so the properties must be there even when nothing matches.
TEST_F(StudentSchedulePreviewTest, KeepsItsArgumentsAsProperties)
{
    auto *shown = open();
    EXPECT_EQ(shown->objectName(), u"studentSchedulePage"_s);
    EXPECT_EQ(shown->property("schoolId").toString(), u"sch1"_s);
    EXPECT_EQ(shown->property("gradeName").toString(), u"الأول"_s);
    EXPECT_EQ(shown->property("sectionId").toString(), u"sec1"_s);
}
