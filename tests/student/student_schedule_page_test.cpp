// The student's weekly timetable: which saved timetable is the student's, the lessons and texts a
// day shows, the day that opens, and the screen against the stand-in as the signed-in student.
#include "services/norvo_clock.h"
#include "student/pages/student_exam_schedule_panel.h"
#include "student/pages/student_schedule_entrance.h"
#include "student/pages/student_schedule_page.h"
#include "student_portal_fixture.h"
#include "support/fixed_time_zone.h"
#include "ui/norvo_navigator.h"

#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>

using StudentPortal::StudentSchedulePage;

namespace {

QVariantMap scheduleMap(std::initializer_list<std::pair<QString, QVariant>> fields)
{
    QVariantMap map;
    for (const auto &[key, value] : fields)
        map.insert(key, value);
    return map;
}

// --- the day that opens ------------------------------------------------------------------------

struct OpeningDayCase
{
    // Becomes part of the GoogleTest case name, so it must be unique in its table and hold only
    // letters, digits and underscores. The same goes for the name field of the other case tables.
    const char *name;
    QDate day;
    // Position of the day's chip, counted from Saturday as 0, so Thursday is 5.
    int index;
};

class StudentScheduleOpeningDay : public ::testing::TestWithParam<OpeningDayCase> {};

TEST_P(StudentScheduleOpeningDay, MapsTheWeekdayToItsChip)
{
    EXPECT_EQ(StudentSchedulePage::todayIndex(GetParam().day), GetParam().index);
}

// The dates are one real week in December 2026. Friday the 18th shares index 0 with Saturday the
// 12th, so a student who looks on a Friday gets the first day of the week.
INSTANTIATE_TEST_SUITE_P(Week, StudentScheduleOpeningDay,
                         ::testing::Values(OpeningDayCase{"Saturday", QDate(2026, 12, 12), 0},
                                           OpeningDayCase{"Sunday", QDate(2026, 12, 13), 1},
                                           OpeningDayCase{"Monday", QDate(2026, 12, 14), 2},
                                           OpeningDayCase{"Wednesday", QDate(2026, 12, 16), 4},
                                           OpeningDayCase{"Thursday", QDate(2026, 12, 17), 5},
                                           OpeningDayCase{"FridayOpensSaturday", QDate(2026, 12, 18), 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- whose timetable it is ---------------------------------------------------------------------

struct MatchCase
{
    const char *name;
    QVariantMap profile;
    QVariantMap timetable;
    // The expected answer of _matches, which takes the timetable first and the profile second, the
    // reverse of the field order here.
    bool matches;
};

class StudentScheduleMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(StudentScheduleMatching, DecidesWhetherTheTimetableIsTheStudents)
{
    EXPECT_EQ(StudentSchedulePage::_matches(GetParam().timetable, GetParam().profile), GetParam().matches);
}

// The school id is padded here and the grade name is padded in the timetable below, so even the
// plain matching case passes only if both sides are trimmed. There is no schoolName, so that a
// case can add it or leave the school unknown.
const QVariantMap kSectionProfile{{u"schoolId"_s, u" sch1 "_s}, {u"gradeName"_s, u"الأول"_s}, {u"sectionId"_s, u"sec1"_s},
                                  {u"sectionName"_s, u"أ"_s}};
const QVariantMap kSectionTimetable{{u"schoolId"_s, u"sch1"_s}, {u"schoolName"_s, u"مدرسة النور"_s},
                                    {u"gradeName"_s, u"الأول "_s}, {u"sectionId"_s, u"sec1"_s},
                                    {u"sectionName"_s, u"أ"_s}};

// Works on its own copy, so calls can be nested without touching the shared constants. An invalid
// QVariant removes the key, while an empty string stays as a present but blank field; the cases
// below use both.
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    return map;
}

// An id in the profile decides before the name does. Without a sectionId in the profile, the
// timetable's "other-id" is ignored and the equal section names give a match. A school id of two
// spaces counts as missing, and with no school name either, nothing matches although grade and
// section agree. A student with no section matches a timetable whose section is blank or carries
// the no-section name, but not one made for a section.
INSTANTIATE_TEST_SUITE_P(
    Rules, StudentScheduleMatching,
    ::testing::Values(
        MatchCase{"SameSectionByIdTrimmed", kSectionProfile, kSectionTimetable, true},
        MatchCase{"OtherSchoolId", kSectionProfile, with(kSectionTimetable, u"schoolId"_s, u"sch2"_s), false},
        MatchCase{"OtherGrade", kSectionProfile, with(kSectionTimetable, u"gradeName"_s, u"الثاني"_s), false},
        MatchCase{"OtherSectionId", kSectionProfile, with(kSectionTimetable, u"sectionId"_s, u"sec2"_s), false},
        MatchCase{"SchoolByNameWithoutId",
                  with(with(kSectionProfile, u"schoolId"_s, QVariant()), u"schoolName"_s, u" مدرسة النور"_s),
                  kSectionTimetable, true},
        MatchCase{"NeitherSchoolIdNorName", with(kSectionProfile, u"schoolId"_s, u"  "_s), kSectionTimetable, false},
        MatchCase{"SectionByNameWithoutId", with(kSectionProfile, u"sectionId"_s, QVariant()),
                  with(kSectionTimetable, u"sectionId"_s, u"other-id"_s), true},
        MatchCase{"SectionNameDiffers", with(kSectionProfile, u"sectionId"_s, QVariant()),
                  with(kSectionTimetable, u"sectionName"_s, u"ب"_s), false},
        MatchCase{"NoSectionTakesSectionLess",
                  with(with(kSectionProfile, u"sectionId"_s, QVariant()), u"sectionName"_s, QVariant()),
                  with(with(kSectionTimetable, u"sectionId"_s, u""_s), u"sectionName"_s, u""_s), true},
        MatchCase{"NoSectionTakesTheNoSectionName",
                  with(with(kSectionProfile, u"sectionId"_s, QVariant()), u"sectionName"_s, QVariant()),
                  with(with(kSectionTimetable, u"sectionId"_s, QVariant()), u"sectionName"_s, u"بدون شعبة"_s), true},
        MatchCase{"NoSectionSkipsASectionsTimetable",
                  with(with(kSectionProfile, u"sectionId"_s, QVariant()), u"sectionName"_s, QVariant()),
                  kSectionTimetable, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StudentScheduleChoice, TheLatestSavedMatchingTimetableWinsAndAnUndatedOneLoses)
{
    // The tag plays no part in matching; it only tells afterwards which of the otherwise equal
    // maps was chosen.
    const QVariantMap older = with(with(kSectionTimetable, u"updatedAt"_s, u"2026-12-01T08:00:00.000Z"_s), u"tag"_s, 1);
    const QVariantMap newer = with(with(kSectionTimetable, u"updatedAt"_s, u"2026-12-10T08:00:00.000Z"_s), u"tag"_s, 2);
    const QVariantMap undated = with(kSectionTimetable, u"tag"_s, 3);
    // Dated later than the rest but for section sec2, so it would win if dates were compared
    // before the section was checked.
    const QVariantMap foreign = with(with(with(kSectionTimetable, u"updatedAt"_s, u"2027-01-01T00:00:00Z"_s),
                                          u"sectionId"_s, u"sec2"_s),
                                     u"tag"_s, 4);
    // The expected timetable stands last and the undated one first, so a choice by first position
    // would fail here.
    const auto chosen = StudentSchedulePage::_latestMatching({undated, older, foreign, newer}, kSectionProfile);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->value(u"tag"_s).toInt(), 2);

    // A date that cannot be parsed counts like a missing one: the dated timetable wins although it
    // stands second and is the older of the dated samples.
    const auto onlyUndated = StudentSchedulePage::_latestMatching({with(undated, u"updatedAt"_s, u"غير صالح"_s), older},
                                                                  kSectionProfile);
    ASSERT_TRUE(onlyUndated.has_value());
    EXPECT_EQ(onlyUndated->value(u"tag"_s).toInt(), 1);
    // With no match the answer is an empty optional, not the nearest timetable of another section.
    EXPECT_FALSE(StudentSchedulePage::_latestMatching({foreign}, kSectionProfile).has_value());
}

// --- the lessons a day shows -------------------------------------------------------------------

struct LessonsShownCase
{
    const char *name;
    QVariantMap timetable;
    // Expected lesson indexes, counted from 0 to 5, in rising order and without repeats.
    QList<int> lessons;
    // Six entries in each case, one per lesson, with blanks where no time is known. Qt compares a
    // null QString equal to an empty one, so {} stands for both.
    QStringList times;
};

class StudentScheduleLessonsShown : public ::testing::TestWithParam<LessonsShownCase> {};

// Both functions get the same map because the choice of lessons falls back on the stored times
// when no usable indexes are there.
TEST_P(StudentScheduleLessonsShown, PicksTheLessonsAndTheirTimes)
{
    EXPECT_EQ(StudentSchedulePage::_activeLessonIndexes(GetParam().timetable), GetParam().lessons);
    EXPECT_EQ(StudentSchedulePage::_timesFor(GetParam().timetable), GetParam().times);
}

// Only the first three lessons have a default time, which fits the three lessons shown when
// nothing is stored.
const QStringList kDefaultTimes{u"08:00 ص - 09:20 ص"_s, u"09:30 ص - 10:50 ص"_s, u"11:00 ص - 12:20 م"_s, {}, {}, {}};

INSTANTIATE_TEST_SUITE_P(
    Rules, StudentScheduleLessonsShown,
    ::testing::Values(
        LessonsShownCase{"IndexesFilteredDedupedSorted",
                         scheduleMap({{u"activeLessonIndexes"_s, QVariantList{5, 1, 1, 9, u"2"_s, -1, 3.0}}}),
                         {1, 3, 5},
                         kDefaultTimes},
        LessonsShownCase{"EmptyIndexesFallBackToTimedLessons",
                         scheduleMap({{u"activeLessonIndexes"_s, QVariantList{}},
                                      {u"lessonTimes"_s, QVariantList{u" "_s, u" 09:00 ص - 09:45 ص "_s}}}),
                         {1},
                         {{}, u"09:00 ص - 09:45 ص"_s, {}, {}, {}, {}}},
        LessonsShownCase{"NoTimedLessonShowsTheFirstThree",
                         scheduleMap({{u"activeLessonIndexes"_s, QVariantList{}},
                                      {u"lessonTimes"_s, QVariantList{u""_s, u""_s, u""_s, u""_s, u""_s, u""_s}}}),
                         {0, 1, 2},
                         {{}, {}, {}, {}, {}, {}}},
        LessonsShownCase{"NothingStoredShowsTheDefaults", {}, {0, 1, 2}, kDefaultTimes},
        LessonsShownCase{"TwoStoredTimesLeaveTheRestEmpty",
                         scheduleMap({{u"lessonTimes"_s, QVariantList{u"a"_s, u"b"_s}}}),
                         {0, 1},
                         {u"a"_s, u"b"_s, {}, {}, {}, {}}},
        LessonsShownCase{"WrongTypesFallBack",
                         scheduleMap({{u"activeLessonIndexes"_s, u"1,2"_s}, {u"lessonTimes"_s, u"08:00"_s}}),
                         {0, 1, 2},
                         kDefaultTimes}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the texts of a day's lessons --------------------------------------------------------------

struct LessonTextCase
{
    const char *name;
    QVariant cells;       // the day's entry of `days`
    QVariant assignments; // the day's entry of `lessonAssignments`
    QString first;        // the text of lesson 1
};

class StudentScheduleLessonTexts : public ::testing::TestWithParam<LessonTextCase> {};

TEST_P(StudentScheduleLessonTexts, JoinsSubjectAndTeacher)
{
    QVariantMap timetable;
    // An invalid QVariant leaves the key out altogether, which is a different input from a day
    // stored with the wrong type.
    if (GetParam().cells.isValid())
        timetable.insert(u"days"_s, QVariantMap{{u"الأحد"_s, GetParam().cells}});
    if (GetParam().assignments.isValid())
        timetable.insert(u"lessonAssignments"_s, QVariantMap{{u"الأحد"_s, GetParam().assignments}});
    const QStringList lessons = StudentSchedulePage::_lessonsFor(timetable, u"الأحد"_s);
    // Six texts come back whatever is stored, even when the day is not a list, so a caller can
    // index them by lesson.
    ASSERT_EQ(lessons.size(), 6);
    EXPECT_EQ(lessons.first(), GetParam().first);
    // No case stores anything for the sixth lesson, so its text must be the blank filler.
    EXPECT_EQ(lessons.last(), QString());
}

// An invalid subject leaves the key out, so the lesson has a teacher but no subject of its own.
// The teacherId is the same in all cases and none of the expected texts contains it.
QVariantMap lessonAssignment(const QVariant &subject, const QString &teacher)
{
    QVariantMap map{{u"teacherName"_s, teacher}, {u"teacherId"_s, u"t1"_s}};
    if (subject.isValid())
        map.insert(u"subject"_s, subject);
    return map;
}

// A subject from the assignment replaces the cell, which is why the "x" never shows, and the
// teacher follows on a second line. An honorific already in the name is removed before the short
// one is put in front, so it is not doubled; a name that merely starts with alif keeps its first
// letter. Without a subject the cell stays and the teacher is added to it. An empty or non-map
// assignment leaves the cell as it is, including one that already has two lines.
INSTANTIATE_TEST_SUITE_P(
    Rules, StudentScheduleLessonTexts,
    ::testing::Values(
        LessonTextCase{"CellAloneTrimmed", QVariantList{u"  علوم  "_s}, {}, u"علوم"_s},
        LessonTextCase{"HonorificWithDotStripped", QVariantList{u"x"_s},
                       QVariantList{lessonAssignment(u" رياضيات "_s, u"أ. علي"_s)}, u"رياضيات\nأ. علي"_s},
        LessonTextCase{"NameStartingWithAlifKept", QVariantList{u"x"_s},
                       QVariantList{lessonAssignment(u"رياضيات"_s, u"احمد سالم"_s)}, u"رياضيات\nأ. احمد سالم"_s},
        LessonTextCase{"TitleWordStripped", QVariantList{u"x"_s},
                       QVariantList{lessonAssignment(u"علوم"_s, u"الأستاذ محمد"_s)}, u"علوم\nأ. محمد"_s},
        LessonTextCase{"NoSubjectKeepsTheCell", QVariantList{u"فنية"_s},
                       QVariantList{lessonAssignment(QVariant(), u"ليلى"_s)}, u"فنية\nأ. ليلى"_s},
        LessonTextCase{"EmptyAssignmentKeepsATwoLineCell", QVariantList{u"عربي\nأ. سعاد"_s}, QVariantList{QVariantMap{}},
                       u"عربي\nأ. سعاد"_s},
        LessonTextCase{"NonMapAssignmentKeepsTheCell", QVariantList{u"تاريخ"_s}, QVariantList{u"text"_s}, u"تاريخ"_s},
        LessonTextCase{"NonListDayIsEmpty", u"رياضيات"_s, u"x"_s, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StudentScheduleRestDays, OnlyAListedDayIsRest)
{
    EXPECT_TRUE(StudentSchedulePage::_isRest(scheduleMap({{u"restDays"_s, QVariantList{u"الخميس"_s}}}), u"الخميس"_s));
    EXPECT_FALSE(StudentSchedulePage::_isRest(scheduleMap({{u"restDays"_s, QVariantList{u"الخميس"_s}}}), u"السبت"_s));
    // The right day name stored as a bare string does not make a rest day; restDays has to be a
    // list.
    EXPECT_FALSE(StudentSchedulePage::_isRest(scheduleMap({{u"restDays"_s, u"الخميس"_s}}), u"الخميس"_s));
}

} // namespace

// --- the screen, signed in as the student --------------------------------------------------------

class StudentSchedulePageTest : public StudentPortalTest
{
protected:
    void TearDown() override
    {
        // The window and its page go first, so no page is still running when the clock is put back
        // and the base fixture is torn down.
        window.reset();
        // The source is shared by the whole process; left in place, it would give later tests this
        // test's day.
        NorvoClock::setSource(nullptr);
        StudentPortalTest::TearDown();
    }

    // The clock at noon UTC of the day (the local zone three hours ahead: the same local day).
    static void fixDay(const QDate &day)
    {
        const qint64 ms = QDateTime(day, QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        // The source answers in microseconds, hence the factor 1000. The value is captured by copy
        // because the function outlives this call.
        NorvoClock::setSource([ms] { return ms * 1000; });
    }

    // The default profile fits the timetable built by timetable() below: school sch1, the same
    // grade and section sec1. A test passes its own profile to break that match.
    QVariantMap signIn(QJsonObject profile = {{"gradeName", "الأول"}, {"sectionId", "sec1"}, {"sectionName", "أ"}})
    {
        return signInStudent(u"sched_student"_s, u"stu1"_s, u"sch1"_s, profile);
    }

    // Returns without waiting for the load, so a test must wait for the widget it needs before it
    // reads the page. The clock has to be fixed by then, and documents seeded earlier are there
    // for the first load.
    StudentSchedulePage *open(const QVariantMap &profile, const QString &examScheduleId = {})
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 900);
        auto *page = new StudentSchedulePage(profile, examScheduleId);
        window->push(page);
        window->show();
        return page;
    }

    // Sunday's first lesson carries the given text both as cell and as assigned subject, with a
    // teacher; the second has a cell and an empty assignment, so it shows no teacher. Lessons 0
    // and 1 are active and Thursday is a rest day.
    static QJsonObject timetable(const QString &updatedAt, const QString &sundayFirst, QJsonObject extra = {})
    {
        QJsonObject data{{"schoolId", "sch1"},
                         {"schoolName", "مدرسة النور"},
                         {"gradeName", "الأول"},
                         {"sectionId", "sec1"},
                         {"sectionName", "أ"},
                         {"days", QJsonObject{{"الأحد", QJsonArray{sundayFirst, "علوم"}}}},
                         {"lessonAssignments",
                          QJsonObject{{"الأحد", QJsonArray{QJsonObject{{"subject", sundayFirst},
                                                                       {"teacherName", "أ. علي"}},
                                                           QJsonObject{}}}}},
                         {"lessonTimes", QJsonArray{"08:00 ص - 08:45 ص", "09:00 ص - 09:45 ص", "", "", "", ""}},
                         {"activeLessonIndexes", QJsonArray{0, 1}},
                         {"restDays", QJsonArray{"الخميس"}}};
        // An empty string leaves the field out, which makes the timetable an undated one.
        if (!updatedAt.isEmpty())
            data.insert(u"updatedAt"_s, updatedAt);
        // Replaces whole top-level fields and merges nothing: a "days" in extra drops the Sunday
        // cells above, while the Sunday assignments stay.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            data.insert(it.key(), it.value());
        return data;
    }

    // False when the chip is not shown, as in the exam view, so it can be polled while the page is
    // still being built.
    static bool dayChecked(StudentSchedulePage *page, int day)
    {
        auto *chip = findShown<QPushButton>(page, u"studentScheduleDay_"_s + QString::number(day));
        return chip && chip->isChecked();
    }

    // Fails at once when the chip is not there yet, so wait for the chip first. After the click
    // both the page's own day and the checked chip must agree; the chip is looked up again each
    // time in case the page has rebuilt it.
    bool clickDay(StudentSchedulePage *page, int day)
    {
        auto *chip = findShown<QPushButton>(page, u"studentScheduleDay_"_s + QString::number(day));
        if (!chip)
            return false;
        chip->click();
        return waitUntil([&] { return page->selectedDay() == day && dayChecked(page, day); });
    }

    // Waits for the widget's entrance to reach its end; false when it had none or it hangs.
    static bool entranceEnds(QWidget *widget)
    {
        // The entrance has to be still under way: one that has already finished and gone gives
        // false.
        StudentScheduleEntrance *entrance = StudentScheduleEntrance::of(widget);
        if (!entrance)
            return false;
        bool ended = false;
        QObject::connect(entrance, &StudentScheduleEntrance::finished, [&ended] { ended = true; });
        // The signal alone is not enough. Until the graphics effect is removed the widget is still
        // drawn through it, and a picture taken then might not show the widget as itself.
        return waitUntil([&] { return ended; }) && waitUntil([&] { return widget->graphicsEffect() == nullptr; });
    }

    // What the window shows of the widget's place, with its entrance held at its start.
    QImage atEntranceStart(QWidget *widget)
    {
        StudentScheduleEntrance *entrance = StudentScheduleEntrance::of(widget);
        // Paused so that time 0 still holds while the picture is taken. Resuming afterwards lets
        // the entrance play to its end, so entranceEnds can follow on the same widget. The caller
        // must have made sure that there is an entrance.
        entrance->animation()->pause();
        entrance->animation()->setCurrentTime(0);
        const QImage shot = placeOf(widget);
        entrance->animation()->resume();
        return shot;
    }

    // Grabs the window rather than the widget, so the picture includes the background that shows
    // through a faded, shifted or scaled card. mapTo turns the widget's corner into window
    // coordinates for that.
    QImage placeOf(QWidget *widget)
    {
        const QRect place(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        return window->grab(place).toImage();
    }

    // A member, so the zone is set before SetUp runs and is kept until after TearDown.
    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(StudentSchedulePageTest, ShowsTheLatestOfTheSectionsTimetablesOnTheDayThatOpens)
{
    fixDay(QDate(2026, 12, 20)); // a Sunday
    StandIn::seedDocument(u"student_schedules"_s, u"old"_s, timetable(u"2026-12-01T08:00:00.000Z"_s, u"قديم"_s));
    StandIn::seedDocument(u"student_schedules"_s, u"new"_s, timetable(u"2026-12-10T08:00:00.000Z"_s, u"رياضيات"_s));
    StandIn::seedDocument(u"student_schedules"_s, u"undated"_s, timetable({}, u"بلا تاريخ"_s));
    // The latest date of the four, but for section sec2; of the rest, "undated" loses to any date
    // and "new" is nine days later than "old".
    StandIn::seedDocument(u"student_schedules"_s, u"other"_s,
                          timetable(u"2027-01-01T08:00:00.000Z"_s, u"شعبة أخرى"_s, {{"sectionId", "sec2"}}));
    auto *page = open(signIn());

    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"studentScheduleSubject_0"_s).isEmpty(); }));
    // Identifies the chosen document itself, since a text on the screen could also come from a mix
    // of timetables.
    EXPECT_EQ(page->shownTimetable()->value(u"_documentId"_s).toString(), u"new"_s);
    EXPECT_EQ(page->selectedDay(), 1);
    EXPECT_TRUE(dayChecked(page, 1));
    EXPECT_EQ(shownText(page, u"studentScheduleHeaderPlace"_s), u"الأول • أ"_s);
    EXPECT_EQ(shownText(page, u"studentScheduleSubject_0"_s), u"رياضيات"_s);
    EXPECT_EQ(shownText(page, u"studentScheduleTeacher_0"_s), u"أ. علي"_s);
    EXPECT_EQ(shownText(page, u"studentScheduleTime_0"_s), u"08:00 ص - 08:45 ص"_s);
    EXPECT_EQ(shownText(page, u"studentScheduleSubject_1"_s), u"علوم"_s);
    // The second lesson's assignment is an empty map, so there is no teacher widget at all rather
    // than a blank one.
    EXPECT_EQ(findShown<QWidget>(page, u"studentScheduleTeacher_1"_s), nullptr);
    // Only indexes 0 and 1 are active, so a third card must not appear although six times are
    // stored.
    EXPECT_EQ(findShown<QWidget>(page, u"studentScheduleLesson_2"_s), nullptr);
    waitUntil([&] { return findShown<QWidget>(page, u"studentScheduleLesson_1"_s)->isVisible(); }, 3000);
    saveScreenshot(page, u"student_schedule_week"_s);
}

TEST_F(StudentSchedulePageTest, FridayOpensOnSaturdayWithEmptyLessonsMarked)
{
    fixDay(QDate(2026, 12, 18)); // a Friday
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s, timetable(u"2026-12-10T08:00:00.000Z"_s, u"رياضيات"_s));
    auto *page = open(signIn());

    // Cells are stored for Sunday only, but the active lessons count for every day, so Saturday
    // still gets its two cards.
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentScheduleLesson_0"_s) != nullptr; }));
    EXPECT_EQ(page->selectedDay(), 0);
    EXPECT_TRUE(dayChecked(page, 0));
    // Saturday holds no cells: both lessons say so.
    EXPECT_EQ(shownText(page, u"studentScheduleSubject_0"_s), u"لا توجد مادة"_s);
    EXPECT_EQ(shownText(page, u"studentScheduleSubject_1"_s), u"لا توجد مادة"_s);
    EXPECT_NE(findShown<QWidget>(page, u"studentScheduleNoSubjectIcon"_s), nullptr);
}

TEST_F(StudentSchedulePageTest, ARestDayShowsOnlyTheRestCardWhateverItsCells)
{
    fixDay(QDate(2026, 12, 20));
    // The extra "days" gives Thursday real cells while restDays still lists it, which sets the two
    // against each other.
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s,
                          timetable(u"2026-12-10T08:00:00.000Z"_s, u"رياضيات"_s,
                                    {{"days", QJsonObject{{"الخميس", QJsonArray{"رياضيات", "علوم"}}}}}));
    auto *page = open(signIn());
    // clickDay does not wait for a missing chip, so the timetable has to be on the screen first.
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentScheduleDay_5"_s) != nullptr; }));

    ASSERT_TRUE(clickDay(page, 5));
    EXPECT_EQ(shownText(page, u"studentScheduleRestTitle"_s), u"الخميس يوم استراحة للشعبة"_s);
    EXPECT_EQ(shownText(page, u"studentScheduleRestText"_s), u"تم تحديده من إدارة المدرسة"_s);
    EXPECT_EQ(findShown<QWidget>(page, u"studentScheduleLesson_0"_s), nullptr);

    ASSERT_TRUE(clickDay(page, 1));
    EXPECT_EQ(findShown<QWidget>(page, u"studentScheduleRest"_s), nullptr);
    // Sunday's cells were replaced along with "days", so this subject comes from the lesson
    // assignment that stayed.
    EXPECT_EQ(shownText(page, u"studentScheduleSubject_0"_s), u"رياضيات"_s);
}

TEST_F(StudentSchedulePageTest, AManagersSaveReachesTheOpenScreen)
{
    fixDay(QDate(2026, 12, 20));
    auto *page = open(signIn());
    // Nothing has been seeded yet, so the empty card proves that the first load is over before the
    // save arrives.
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentScheduleEmpty"_s) != nullptr; }));
    EXPECT_EQ(shownText(page, u"studentScheduleEmptyTitle"_s), u"لم يُرسل الجدول بعد"_s);
    EXPECT_EQ(shownText(page, u"studentScheduleEmptyText"_s), u"سيظهر هنا مباشرةً عندما يحفظ المدير جدول صفك وشعبتك."_s);

    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s, timetable(u"2026-12-10T08:00:00.000Z"_s, u"رياضيات"_s));
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"studentScheduleSubject_0"_s) == u"رياضيات"_s; }));

    // The same document id overwrites the first save, so this checks an update, where the step
    // before checked an addition.
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s, timetable(u"2026-12-11T08:00:00.000Z"_s, u"فيزياء"_s));
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"studentScheduleSubject_0"_s) == u"فيزياء"_s; }));
}

TEST_F(StudentSchedulePageTest, AStudentWithoutASectionSeesOnlyTheSectionLessTimetable)
{
    fixDay(QDate(2026, 12, 20));
    // Eleven days later than the section-less timetable, so choosing by date alone would pick the
    // wrong one.
    StandIn::seedDocument(u"student_schedules"_s, u"sectioned"_s,
                          timetable(u"2026-12-12T08:00:00.000Z"_s, u"للشعبة"_s));
    StandIn::seedDocument(u"student_schedules"_s, u"plain"_s,
                          timetable(u"2026-12-01T08:00:00.000Z"_s, u"للصف"_s,
                                    {{"sectionId", ""}, {"sectionName", "بدون شعبة"}}));
    auto *page = open(signIn({{"gradeName", "الأول"}}));
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"studentScheduleSubject_0"_s).isEmpty(); }));
    EXPECT_EQ(shownText(page, u"studentScheduleSubject_0"_s), u"للصف"_s);
    // Without a section the header shows the grade alone, with no bullet after it.
    EXPECT_EQ(shownText(page, u"studentScheduleHeaderPlace"_s), u"الأول"_s);
}

TEST_F(StudentSchedulePageTest, AFailedLoadShowsItsCardUntilTheWeeklyViewIsShownAnew)
{
    fixDay(QDate(2026, 12, 20));
    // Signs in before the failures are set up, so that requests made while signing in cannot use
    // them up.
    const QVariantMap profile = signIn();
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s, timetable(u"2026-12-10T08:00:00.000Z"_s, u"رياضيات"_s));
    // The filtered read and the whole-collection read after it.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    auto *page = open(profile);
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentScheduleError"_s) != nullptr; }));
    EXPECT_EQ(shownText(page, u"studentScheduleErrorTitle"_s), u"تعذر تحميل الجدول"_s);
    EXPECT_FALSE(shownText(page, u"studentScheduleErrorText"_s).isEmpty());

    // Going to the exam view and back makes the weekly view load anew. Both failures are spent by
    // then, so this load succeeds and the timetable replaces the error card.
    find<QPushButton>(page, u"studentScheduleExamTab"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return page->examPanel() != nullptr; }));
    find<QPushButton>(page, u"studentScheduleWeeklyTab"_s)->click();
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"studentScheduleSubject_0"_s) == u"رياضيات"_s; }));
}

TEST_F(StudentSchedulePageTest, ANamedExamTimetableOpensTheExamViewAndTheSwitchKeepsTheDay)
{
    fixDay(QDate(2026, 12, 20));
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s, timetable(u"2026-12-10T08:00:00.000Z"_s, u"رياضيات"_s));
    // The id is padded on purpose: the panel must select the trimmed "exam7", while the page's
    // property keeps the text exactly as it was given.
    auto *page = open(signIn(), u" exam7 "_s);
    EXPECT_TRUE(page->isExamMode());
    EXPECT_TRUE(find<QPushButton>(page, u"studentScheduleExamTab"_s)->isChecked());
    ASSERT_NE(page->examPanel(), nullptr);
    EXPECT_EQ(page->examPanel()->selectedId().value_or(QString()), u"exam7"_s);
    EXPECT_EQ(page->property("examScheduleId").toString(), u" exam7 "_s);
    EXPECT_EQ(page->property("profile").toMap().value(u"studentId"_s).toString(), u"stu1"_s);

    find<QPushButton>(page, u"studentScheduleWeeklyTab"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentScheduleDay_3"_s) != nullptr; }));
    EXPECT_FALSE(page->isExamMode());
    // Day 3 is not today's chip, which is 1 for this Sunday, so the last check can tell a kept
    // choice from a fresh opening.
    ASSERT_TRUE(clickDay(page, 3));

    find<QPushButton>(page, u"studentScheduleExamTab"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return page->examPanel() != nullptr; }));
    // Each switch to the exam view must select the named timetable again, not only the first one.
    EXPECT_EQ(page->examPanel()->selectedId().value_or(QString()), u"exam7"_s);
    find<QPushButton>(page, u"studentScheduleWeeklyTab"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentScheduleDay_3"_s) != nullptr; }));
    EXPECT_TRUE(dayChecked(page, 3));
}

TEST_F(StudentSchedulePageTest, AProfileWithoutSchoolFindsNoTimetable)
{
    fixDay(QDate(2026, 12, 20));
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s, timetable(u"2026-12-10T08:00:00.000Z"_s, u"رياضيات"_s));
    QVariantMap profile = signIn();
    // Both the id and the name have to go, because either one is enough to recognise the school.
    // The seeded timetable still fits in grade and section, so only the unknown school keeps it
    // off the screen.
    profile.remove(u"schoolId"_s);
    profile.remove(u"schoolName"_s);
    auto *page = open(profile);
    EXPECT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentScheduleEmpty"_s) != nullptr; }));
}

namespace {

TEST_F(StudentSchedulePageTest, TheDaysLessonsAndMessagesComeInAndEndInPlace)
{
    fixDay(QDate(2026, 12, 20));
    // Opened with nothing seeded, so that the message card comes first and the lessons can arrive
    // later on the open page.
    auto *page = open(signIn());

    // The message card scales in, without fading.
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentScheduleEmpty"_s) != nullptr; }));
    QWidget *message = findShown<QWidget>(page, u"studentScheduleEmpty"_s);
    StudentScheduleEntrance *grow = StudentScheduleEntrance::of(message);
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(grow->motion().durationMs, StudentSchedulePage::messageScaleMs);
    EXPECT_FALSE(grow->motion().fades);
    // The page's own push animation must be over, otherwise two pictures of the same place could
    // differ because the whole page moved.
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    const QImage small = atEntranceStart(message);
    // The event loop has not run since the animation was resumed, so it still stands at time 0 and
    // shows the start value exactly.
    EXPECT_DOUBLE_EQ(grow->scaleNow(), StudentSchedulePage::messageStartScale);
    ASSERT_TRUE(entranceEnds(message));
    EXPECT_NE(placeOf(message), small);

    // The timetable arrives: every lesson card rises at once, each a step longer than the one above.
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s, timetable(u"2026-12-10T08:00:00.000Z"_s, u"رياضيات"_s));
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentScheduleLesson_1"_s) != nullptr; }));
    QWidget *first = findShown<QWidget>(page, u"studentScheduleLesson_0"_s);
    QWidget *second = findShown<QWidget>(page, u"studentScheduleLesson_1"_s);
    // Position 0 gets the plain rise time and position 1 one step more. Both must already be
    // running, so the stagger comes from the length and not from a later start.
    for (const auto &[card, position] : {std::pair{first, 0}, std::pair{second, 1}}) {
        SCOPED_TRACE(position);
        StudentScheduleEntrance *rise = StudentScheduleEntrance::of(card);
        ASSERT_NE(rise, nullptr);
        EXPECT_EQ(rise->animation()->state(), QAbstractAnimation::Running);
        EXPECT_EQ(rise->motion().durationMs,
                  StudentSchedulePage::lessonRiseMs + StudentSchedulePage::lessonRiseStepMs * position);
        EXPECT_EQ(rise->motion().shift, QPointF(0, StudentSchedulePage::lessonRise));
        EXPECT_TRUE(rise->motion().fades);
    }
    // At its start a card is not drawn at all; at its end it is drawn as itself.
    const QImage unseen = atEntranceStart(first);
    EXPECT_DOUBLE_EQ(StudentScheduleEntrance::of(first)->opacityNow(), 0.0);
    ASSERT_TRUE(entranceEnds(first));
    // The second card rises one step longer, so it is waited for last; the other way round, the
    // first could be finished before anything listened for its signal.
    ASSERT_TRUE(entranceEnds(second));
    const QImage drawn = placeOf(first);
    EXPECT_NE(drawn, unseen);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(shownText(page, u"studentScheduleSubject_0"_s), u"رياضيات"_s);

    // A new list of the same timetable is drawn in place, without an entrance.
    StandIn::seedDocument(u"student_schedules"_s, u"t1"_s, timetable(u"2026-12-11T08:00:00.000Z"_s, u"فيزياء"_s));
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"studentScheduleSubject_0"_s) == u"فيزياء"_s; }));
    // An entrance here would make the cards jump each time a manager saves while the student is
    // reading.
    EXPECT_EQ(StudentScheduleEntrance::of(findShown<QWidget>(page, u"studentScheduleLesson_0"_s)), nullptr);
    EXPECT_EQ(StudentScheduleEntrance::of(findShown<QWidget>(page, u"studentScheduleDayContent"_s)), nullptr);

    // Another day: its content fades and slides in from the week's first side, its lessons rise with it.
    ASSERT_TRUE(clickDay(page, 0));
    QWidget *day = findShown<QWidget>(page, u"studentScheduleDayContent"_s);
    StudentScheduleEntrance *slide = StudentScheduleEntrance::of(day);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->motion().durationMs, StudentSchedulePage::daySlideMs);
    // Day 0 lies before the selected day 1, and the shift is horizontal only; the vertical
    // movement belongs to the lesson cards inside.
    EXPECT_EQ(slide->motion().shift, QPointF(StudentSchedulePage::daySlideShift, 0));
    QWidget *saturday = findShown<QWidget>(page, u"studentScheduleLesson_0"_s);
    // The lesson card has an entrance of its own inside the sliding day, so both have to end
    // before the text is read and the screenshot taken.
    ASSERT_NE(StudentScheduleEntrance::of(saturday), nullptr);
    ASSERT_TRUE(entranceEnds(day));
    ASSERT_TRUE(entranceEnds(saturday));
    EXPECT_EQ(shownText(page, u"studentScheduleSubject_0"_s), u"لا توجد مادة"_s);
    saveScreenshot(page, u"student_schedule_after_entrances"_s);
}

} // namespace
