// The student's exam timetables: which are the student's, the order of the list and of the entries,
// the date text, and the panel against the stand-in as the signed-in student.
#include "student/pages/student_exam_schedule_panel.h"
#include "student_portal_fixture.h"
#include "support/fixed_time_zone.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using StudentPortal::StudentExamSchedulePanel;

namespace {

// --- date text ---------------------------------------------------------------------------------

struct ExamDateCase
{
    // The generator passed to INSTANTIATE_TEST_SUITE_P turns this into the test's name, so it must
    // be unique within the suite and made of letters and digits.
    const char *name;
    QVariantMap entry;
    QString text;
};

class StudentExamDateText : public ::testing::TestWithParam<ExamDateCase> {};

TEST_P(StudentExamDateText, ReadsDayMonthYear)
{
    // Declared before the call and kept until the end of the body, so the zone is in force while
    // the date is formatted. The expected texts are calendar days, which must not shift with the
    // zone of the machine running the test.
    const FixedTimeZone zone;
    EXPECT_EQ(StudentExamSchedulePanel::_formatDate(GetParam().entry), GetParam().text);
}

// In the first case the two fields disagree on purpose: dateText says the 9th and date says the
// 10th, and the trimmed dateText wins. A blank dateText falls through to date, so 2026-03-09
// becomes 9/3/2026, day first and without padding. A date that cannot be parsed gives an empty
// text, the same as having no date.
INSTANTIATE_TEST_SUITE_P(
    Rules, StudentExamDateText,
    ::testing::Values(
        ExamDateCase{"WrittenTextTrimmedWins",
                     {{u"dateText"_s, u"  الأحد 9 آذار "_s}, {u"date"_s, u"2026-03-10T00:00:00.000"_s}},
                     u"الأحد 9 آذار"_s},
        ExamDateCase{"IsoDateWithoutLeadingZeros", {{u"dateText"_s, u" "_s}, {u"date"_s, u"2026-03-09T00:00:00.000"_s}},
                     u"9/3/2026"_s},
        ExamDateCase{"DateOnly", {{u"date"_s, u"2026-11-05"_s}}, u"5/11/2026"_s},
        ExamDateCase{"UnreadableDate", {{u"date"_s, u"الأسبوع القادم"_s}}, QString()},
        ExamDateCase{"NoDate", {}, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

// --- whose exam timetable it is ------------------------------------------------------------------

struct ExamMatchCase
{
    const char *name;
    QVariantMap profile;
    bool matches;
};

class StudentExamMatching : public ::testing::TestWithParam<ExamMatchCase> {};

// The trailing space in the stored section id is deliberate: "sec1 " must equal the profile's
// "sec1". The SectionById case does the same from the other side, with a leading space in the
// profile's grade name, so the comparison has to trim both the timetable and the profile.
const QVariantMap kExamSchedule{{u"schoolId"_s, u"sch1"_s}, {u"schoolName"_s, u"مدرسة النور"_s},
                                {u"gradeName"_s, u"الأول"_s}, {u"sectionId"_s, u"sec1 "_s},
                                {u"sectionName"_s, u"أ"_s}};

TEST_P(StudentExamMatching, DecidesWhetherTheExamTimetableIsTheStudents)
{
    EXPECT_EQ(StudentExamSchedulePanel::_matches(kExamSchedule, GetParam().profile), GetParam().matches);
}

// Names stand in for ids when the profile has no ids, as in SchoolAndSectionByName. The two
// negative cases with sec2 and the second grade differ from the timetable in one field each. In
// the last two, a missing section or school counts as no match, even though the remaining fields
// agree; otherwise an incomplete profile would see the timetables of others.
INSTANTIATE_TEST_SUITE_P(
    Rules, StudentExamMatching,
    ::testing::Values(
        ExamMatchCase{"SectionById",
                      {{u"schoolId"_s, u"sch1"_s}, {u"gradeName"_s, u" الأول"_s}, {u"sectionId"_s, u"sec1"_s}}, true},
        ExamMatchCase{"SchoolAndSectionByName",
                      {{u"schoolName"_s, u"مدرسة النور"_s}, {u"gradeName"_s, u"الأول"_s}, {u"sectionName"_s, u"أ"_s}},
                      true},
        ExamMatchCase{"OtherSection",
                      {{u"schoolId"_s, u"sch1"_s}, {u"gradeName"_s, u"الأول"_s}, {u"sectionId"_s, u"sec2"_s}}, false},
        ExamMatchCase{"OtherGrade",
                      {{u"schoolId"_s, u"sch1"_s}, {u"gradeName"_s, u"الثاني"_s}, {u"sectionId"_s, u"sec1"_s}}, false},
        ExamMatchCase{"NoSectionMatchesNothing", {{u"schoolId"_s, u"sch1"_s}, {u"gradeName"_s, u"الأول"_s}}, false},
        ExamMatchCase{"NoSchoolMatchesNothing", {{u"gradeName"_s, u"الأول"_s}, {u"sectionId"_s, u"sec1"_s}}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StudentExamEntries, DatedInCalendarOrderAfterUndatedOnesAndOnlyMaps)
{
    // The dated entries stand as 21, 2 and 9 March with the undated one between them, so neither
    // the input order nor its reverse gives the expected result. The plain text among the maps
    // must be dropped, not turned into an empty entry.
    const QVariantList items{QVariantMap{{u"subjectName"_s, u"late"_s}, {u"date"_s, u"2026-03-21T00:00:00.000"_s}},
                             u"not an entry"_s,
                             QVariantMap{{u"subjectName"_s, u"early"_s}, {u"date"_s, u"2026-03-02T00:00:00.000"_s}},
                             QVariantMap{{u"subjectName"_s, u"undated"_s}},
                             QVariantMap{{u"subjectName"_s, u"mid"_s}, {u"date"_s, u"2026-03-09T00:00:00.000"_s}}};
    QStringList order;
    for (const QVariantMap &entry : StudentExamSchedulePanel::orderedEntries(items))
        order << entry.value(u"subjectName"_s).toString();
    EXPECT_EQ(order, (QStringList{u"undated"_s, u"early"_s, u"mid"_s, u"late"_s}));
    // The items field may hold something other than a list; that must read as no entries.
    EXPECT_TRUE(StudentExamSchedulePanel::orderedEntries(u"items"_s).isEmpty());
}

} // namespace

// --- the panel, signed in as the student ---------------------------------------------------------

class StudentExamSchedulePanelTest : public StudentPortalTest
{
protected:
    void TearDown() override
    {
        // The panel is destroyed before the base class takes its environment down. Left to the
        // member's own destructor, it would live on until after TearDown and could still be using
        // what the base has already ended.
        panel.reset();
        StudentPortalTest::TearDown();
    }

    // The default profile names section sec1 of the first grade, the same section that
    // examSchedule() writes unless told otherwise. Passing a profile replaces this default as a
    // whole, so a test can leave the section out.
    QVariantMap signIn(QJsonObject profile = {{"gradeName", "الأول"}, {"sectionId", "sec1"}, {"sectionName", "أ"}})
    {
        return signInStudent(u"exam_student"_s, u"stu1"_s, u"sch1"_s, profile);
    }

    // Shows a panel and returns once its first list has arrived. The fixture keeps ownership, so
    // the returned pointer is valid until the next open() or TearDown.
    StudentExamSchedulePanel *open(const QVariantMap &profile, const QString &examScheduleId = {})
    {
        panel = std::make_unique<StudentExamSchedulePanel>(profile, examScheduleId);
        panel->resize(800, 900);
        panel->show();
        // EXPECT is used because ASSERT macros cannot be used in a function that returns a value.
        // A timeout is recorded as a failure, yet the caller still gets the panel.
        EXPECT_TRUE(waitUntil([&] { return panel->listsArrived() > 0; }));
        return panel.get();
    }

    static QJsonObject examSchedule(const QString &title, const QString &updatedAt, QJsonArray items,
                                    const QString &sectionId = u"sec1"_s)
    {
        QJsonObject data{{"schoolId", "sch1"},  {"schoolName", "مدرسة النور"}, {"gradeName", "الأول"},
                         {"sectionId", sectionId}, {"sectionName", "أ"},           {"items", items}};
        // A null title leaves the key out of the document, which is how a test asks for the
        // panel's default title. An empty but non-null title would still be written.
        if (!title.isNull())
            data.insert(u"title"_s, title);
        if (!updatedAt.isEmpty())
            data.insert(u"updatedAt"_s, updatedAt);
        return data;
    }

    static QJsonObject entry(const QString &subject, const QString &date, const QString &day = u"الأحد"_s)
    {
        QJsonObject item{{"day", day}, {"lessonName", "الدرس الثاني"}, {"subjectName", subject}, {"note", ""},
                         {"isCompleted", false}};
        // An entry seeded with an empty date gets no date key at all, which makes it undated and
        // puts it ahead of the dated ones.
        if (!date.isEmpty())
            item.insert(u"date"_s, date);
        return item;
    }

    // Collects titles by counting up from studentExamCard_0 until an index has no shown card. With
    // three cards, 0 to 2 are found and 3 ends the loop, so the result also proves that there is
    // no fourth card directly after them.
    static QStringList cardTitles(StudentExamSchedulePanel *shown)
    {
        QStringList titles;
        for (int i = 0; QWidget *card = findShown<QWidget>(shown, u"studentExamCard_"_s + QString::number(i)); ++i)
            titles << shownText(card, u"studentExamCardTitle"_s);
        return titles;
    }

    static void tap(QWidget *card) { QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center()); }

    std::unique_ptr<StudentExamSchedulePanel> panel;
};

TEST_F(StudentExamSchedulePanelTest, ListsTheSectionsTimetablesNewestFirstAndOpensOne)
{
    // October was updated on 1 October and March on 1 December, so March must lead the list. The
    // exam dates themselves fall in March and have no say in the order of the cards.
    StandIn::seedDocument(u"exam_schedules"_s, u"october"_s,
                          examSchedule(u"امتحانات تشرين"_s, u"2026-10-01T08:00:00.000Z"_s, {entry(u"علوم"_s, {})}));
    // Four items, of which one is plain text. The middle map has spaces around its dateText,
    // lesson and note to check trimming, and is completed to check that completion does not hide
    // it.
    StandIn::seedDocument(
        u"exam_schedules"_s, u"march"_s,
        examSchedule(u"امتحانات آذار"_s, u"2026-12-01T08:00:00.000Z"_s,
                     {entry(u"رياضيات"_s, u"2026-03-21T00:00:00.000"_s, u"السبت"_s), u"not an entry"_s,
                      QJsonObject{{"subjectName", "عربي"}, {"date", "2026-03-09T00:00:00.000"}, {"day", "الاثنين"},
                                  {"dateText", " 9/3/2026 "}, {"lessonName", " الدرس الأول "}, {"note", " مع الإملاء "},
                                  {"isCompleted", true}},
                      entry(u"انكليزي"_s, {})}));
    // With neither title nor updatedAt, this one has to sort last and carry the default title.
    StandIn::seedDocument(u"exam_schedules"_s, u"untitled"_s, examSchedule({}, {}, {}));
    // Updated later than the others, so it would be the first card if the section were not
    // checked.
    StandIn::seedDocument(u"exam_schedules"_s, u"other"_s,
                          examSchedule(u"شعبة أخرى"_s, u"2026-12-05T08:00:00.000Z"_s, {}, u"sec2"_s));
    auto *shown = open(signIn());

    EXPECT_EQ(shownText(shown, u"studentExamListTitle"_s), u"جداول الامتحانات"_s);
    EXPECT_EQ(cardTitles(shown), (QStringList{u"امتحانات آذار"_s, u"امتحانات تشرين"_s, u"جدول الامتحانات"_s}));
    // The card counts the raw items, including the text that is not an entry, hence 4. The details
    // count the entries left after filtering, hence 3 further down.
    EXPECT_EQ(shownText(findShown<QWidget>(shown, u"studentExamCard_0"_s), u"studentExamCardLine"_s),
              u"4 مادة  •  الأول • أ"_s);

    tap(findShown<QWidget>(shown, u"studentExamCard_0"_s));
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(shown, u"studentExamRow_0"_s) != nullptr; }));
    EXPECT_EQ(shown->selectedId().value_or(QString()), u"march"_s);
    EXPECT_EQ(shownText(shown, u"studentExamDetailsTitle"_s), u"امتحانات آذار"_s);
    EXPECT_EQ(shownText(shown, u"studentExamDetailsSection"_s), u"الأول  •  أ"_s);
    EXPECT_EQ(shownText(shown, u"studentExamCount"_s), u"3 مادة"_s);
    // Three valid entries fill rows 0 to 2. A row 3 would mean that the plain text item had been
    // given a row.
    EXPECT_EQ(findShown<QWidget>(shown, u"studentExamRow_3"_s), nullptr);
    // Undated first, then by date; completed entries listed like the others.
    EXPECT_EQ(shownText(shown, u"studentExamSubject_0"_s), u"انكليزي"_s);
    EXPECT_EQ(shownText(shown, u"studentExamDate_0"_s), QString());
    EXPECT_EQ(shownText(shown, u"studentExamSubject_1"_s), u"عربي"_s);
    EXPECT_EQ(shownText(shown, u"studentExamDay_1"_s), u"الاثنين"_s);
    EXPECT_EQ(shownText(shown, u"studentExamDate_1"_s), u"9/3/2026"_s);
    EXPECT_EQ(shownText(shown, u"studentExamLesson_1"_s), u"الدرس الأول"_s);
    EXPECT_EQ(shownText(shown, u"studentExamNote_1"_s), u"مع الإملاء"_s);
    // Row 2 was seeded with an empty note, and an empty note gets no label instead of a blank one.
    EXPECT_EQ(findShown<QWidget>(shown, u"studentExamNote_2"_s), nullptr);
    EXPECT_EQ(shownText(shown, u"studentExamSubject_2"_s), u"رياضيات"_s);
    EXPECT_EQ(shownText(shown, u"studentExamDate_2"_s), u"21/3/2026"_s);
    // The result is ignored on purpose: this wait serves the screenshot, and a slow row should not
    // fail the test.
    waitUntil([&] { return findShown<QWidget>(shown, u"studentExamRow_1"_s)->isVisible(); }, 3000);
    saveScreenshot(shown, u"student_exam_schedule_details"_s);

    findShown<QPushButton>(shown, u"studentExamAllSchedules"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(shown, u"studentExamCard_0"_s) != nullptr; }));
    // Going back through this button clears the selection, unlike the case where an opened
    // timetable leaves the student's list.
    EXPECT_FALSE(shown->selectedId().has_value());
}

struct NamedExamCase
{
    const char *name;
    QString examScheduleId;
    bool opensDetails;
};

// The base fixture is not parameterised, so WithParamInterface is mixed in. That lets TEST_P reuse
// signIn(), open() and the seeding helpers.
class StudentExamNamedTimetable : public StudentExamSchedulePanelTest,
                                  public ::testing::WithParamInterface<NamedExamCase> {};

// Rows and cards exclude one another: a named timetable of the student opens its details, and
// otherwise the list is shown, where "mine" still appears as a card.
TEST_P(StudentExamNamedTimetable, OpensItsDetailsOnlyWhenItIsTheStudents)
{
    StandIn::seedDocument(u"exam_schedules"_s, u"mine"_s,
                          examSchedule(u"امتحاناتي"_s, u"2026-12-01T08:00:00.000Z"_s, {entry(u"علوم"_s, {})}));
    StandIn::seedDocument(u"exam_schedules"_s, u"theirs"_s,
                          examSchedule(u"امتحانات غيري"_s, u"2026-12-01T08:00:00.000Z"_s, {}, u"sec2"_s));
    auto *shown = open(signIn(), GetParam().examScheduleId);
    EXPECT_EQ(findShown<QWidget>(shown, u"studentExamRow_0"_s) != nullptr, GetParam().opensDetails);
    EXPECT_EQ(findShown<QWidget>(shown, u"studentExamCard_0"_s) != nullptr, !GetParam().opensDetails);
}

// " mine " opens only if the id is trimmed before it is looked up. "theirs" exists but belongs to
// sec2, so knowing its id is not enough. A blank id counts as no id.
INSTANTIATE_TEST_SUITE_P(Ids, StudentExamNamedTimetable,
                         ::testing::Values(NamedExamCase{"OwnSection", u" mine "_s, true},
                                           NamedExamCase{"OtherSection", u"theirs"_s, false},
                                           NamedExamCase{"Blank", u"  "_s, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Without a section nothing can match, so the list arrives empty. The panel then explains that the
// timetable will appear once the school sends it, which is distinct from the error text of a
// failed load.
TEST_F(StudentExamSchedulePanelTest, AStudentWithoutASectionGetsTheEmptyState)
{
    StandIn::seedDocument(u"exam_schedules"_s, u"mine"_s,
                          examSchedule(u"امتحانات"_s, u"2026-12-01T08:00:00.000Z"_s, {}, u""_s));
    auto *shown = open(signIn({{"gradeName", "الأول"}}));
    EXPECT_EQ(shownText(shown, u"studentExamEmptyTitle"_s), u"لا يوجد جدول امتحانات حالياً"_s);
    EXPECT_EQ(shownText(shown, u"studentExamEmptyText"_s), u"سيظهر هنا عندما ترسله إدارة المدرسة."_s);
}

TEST_F(StudentExamSchedulePanelTest, FollowsTheManagersChangesAndFallsBackWhenTheOpenedOneLeaves)
{
    StandIn::seedDocument(u"exam_schedules"_s, u"mine"_s,
                          examSchedule(u"امتحانات"_s, u"2026-12-01T08:00:00.000Z"_s, {entry(u"علوم"_s, {})}));
    auto *shown = open(signIn(), u"mine"_s);
    ASSERT_EQ(shownText(shown, u"studentExamSubject_0"_s), u"علوم"_s);

    // Seeding the same id again replaces the document while the panel is open. Physics comes first
    // in the array but is dated, so it must land in row 1 behind the undated science entry;
    // waiting for row 1 therefore checks both the update and the order.
    StandIn::seedDocument(u"exam_schedules"_s, u"mine"_s,
                          examSchedule(u"امتحانات"_s, u"2026-12-02T08:00:00.000Z"_s,
                                       {entry(u"فيزياء"_s, u"2026-12-20T00:00:00.000"_s), entry(u"علوم"_s, {})}));
    ASSERT_TRUE(waitUntil([&] { return shownText(shown, u"studentExamSubject_1"_s) == u"فيزياء"_s; }));
    EXPECT_EQ(shownText(shown, u"studentExamCount"_s), u"2 مادة"_s);

    // Moved to another section: no longer the student's.
    StandIn::seedDocument(u"exam_schedules"_s, u"mine"_s,
                          examSchedule(u"امتحانات"_s, u"2026-12-03T08:00:00.000Z"_s, {}, u"sec2"_s));
    EXPECT_TRUE(waitUntil([&] { return findShown<QWidget>(shown, u"studentExamEmpty"_s) != nullptr; }));
    // The selection survives the fallback: the id stays "mine" although the timetable is no longer
    // shown.
    EXPECT_EQ(shown->selectedId().value_or(QString()), u"mine"_s);
}

TEST_F(StudentExamSchedulePanelTest, AFailedLoadShowsTheErrorText)
{
    // Signing in comes before the failures are queued, so its own requests cannot use them up. The
    // panel is then built by hand, because open() expects a list to arrive.
    const QVariantMap profile = signIn();
    // The filtered read and the whole-collection read after it.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    panel = std::make_unique<StudentExamSchedulePanel>(profile);
    panel->show();
    ASSERT_TRUE(waitUntil([&] { return findShown<QLabel>(panel.get(), u"studentExamError"_s) != nullptr; }));
    // Compares the fixed beginning alone, since the rest of the text depends on the error.
    EXPECT_TRUE(shownText(panel.get(), u"studentExamError"_s).startsWith(u"تعذر تحميل جدول الامتحانات: "_s));
}
