// The teacher's weekly schedule: the time and day rules, the live screen signed in as a teacher, and
// the landscape document read back from the bytes handed to the preview.
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"
#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_output.h"
#include "teacher/schedule_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>

namespace {

// SetUp seeds the account and signs in with this same pair, so the two steps have to keep using
// these constants.
const QString kScheduleTeacher = u"schedule_teacher"_s;
const QString kSchedulePassword = u"secret-1"_s;

// The words of an extracted line in a fixed order; a time's digit groups sorted too, as an Arabic
// line may give them back in either order ("8:00" as "00:8").
QStringList scheduleWords(const QString &line)
{
    // Both sides of a comparison go through comparable(), so letter forms that differ between
    // source text and extracted text do not matter. A blank line gives an empty list, which the
    // caller skips.
    QStringList words = NorvoPdfArabic::comparable(line).split(u' ', Qt::SkipEmptyParts);
    for (QString &word : words) {
        // Groups are sorted as text, so "8:00" and "00:8" both become "00:8", and "12:45" stays
        // "12:45". The result is only good for comparing with another line treated the same way,
        // since it no longer says which group is the hour.
        if (word.contains(u':')) {
            QStringList groups = word.split(u':');
            std::sort(groups.begin(), groups.end());
            word = groups.join(u':');
        }
    }
    // Sorting gives up the order of words within a line; a missing, extra or repeated word still
    // makes the lists differ.
    std::sort(words.begin(), words.end());
    return words;
}

// ---------------------------------------------------------------------------------------------
// Rules

struct DisplayCase
{
    // Becomes the last part of the generated test's name, so it must be unique in its table and
    // hold only letters, digits or underscores.
    const char *label;
    QString stored;
    QString shown;
};

class ScheduleDisplayTime : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P(ScheduleDisplayTime, ShowsTheTwelveHourClock)
{
    EXPECT_EQ(SchedulePage::_displayTime(GetParam().stored), GetParam().shown);
}

// The hour loses its leading zero and the minutes are padded to two digits: "13:05" gives 13 - 12
// = 1, so "1:05 م", and "8:5" gives "8:05 ص". Hour 0 and hour 12 both read 12, told apart by the
// suffix. Text that is not a time comes back as text, with outer spaces trimmed, rather than being
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Times, ScheduleDisplayTime,
    ::testing::Values(DisplayCase{"afternoon", u"13:05"_s, u"1:05 م"_s},
                      DisplayCase{"afterMidnight", u"00:30"_s, u"12:30 ص"_s},
                      DisplayCase{"noon", u"12:00"_s, u"12:00 م"_s},
                      DisplayCase{"unpadded", u"8:5"_s, u"8:05 ص"_s},
                      DisplayCase{"secondsDropped", u"08:00:00"_s, u"8:00 ص"_s},
                      DisplayCase{"lastMinute", u" 23:59 "_s, u"11:59 م"_s},
                      DisplayCase{"noColon", u" الحصة الأولى "_s, u"الحصة الأولى"_s},
                      DisplayCase{"notANumber", u"8:ab"_s, u"8:ab"_s},
                      DisplayCase{"empty", u""_s, u""_s}),
    [](const auto &info) { return std::string(info.param.label); });

struct OrderCase
{
    const char *label;
    // The fields as stored; a field left out of the map is truly absent, which _lessonTimes and
    // the fallback in the test body treat as a case of its own.
    QVariantMap row;
    int day;     // _dayOrder of the stored name
    int minutes; // _timeToMinutes of the start
    // The pair _lessonTimes should return, still in stored form and not yet on the twelve-hour
    // clock. An empty end means that the row gives none.
    QString start;
    QString end;
};

class ScheduleRowOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(ScheduleRowOrder, PlacesTheRowByDayAndStart)
{
    const OrderCase &c = GetParam();
    EXPECT_EQ(SchedulePage::_dayOrder(c.row.value(u"dayName"_s).toString()), c.day);
    const auto [start, end] = SchedulePage::_lessonTimes(c.row);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    // timeText stands in only when startTimeText is absent. An older row therefore hands its whole
    // range to _timeToMinutes, which must still yield the first time: " 08:00 - 09:20 " counts as
    // 480.
    const QString startText = c.row.value(u"startTimeText"_s, c.row.value(u"timeText"_s)).toString();
    EXPECT_EQ(SchedulePage::_timeToMinutes(startText), c.minutes);
}

// Days count from Saturday as 0 to Friday as 6, and a name that does not match exactly gets 99,
// even a known day with spaces round it. Minutes run from midnight, so 13:05 is 13 * 60 + 5 = 785;
// a start without a colon gets 99999 and sorts after real times. A range in timeText is split only
// when both halves are there and no separate end is stored.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScheduleRowOrder,
    ::testing::Values(
        OrderCase{"saturdayFirst", {{u"dayName"_s, u"السبت"_s}, {u"startTimeText"_s, u"08:00"_s}, {u"endTimeText"_s, u"08:45"_s}},
                  0, 480, u"08:00"_s, u"08:45"_s},
        OrderCase{"fridayLast", {{u"dayName"_s, u"الجمعة"_s}, {u"startTimeText"_s, u"13:05"_s}}, 6, 785, u"13:05"_s, u""_s},
        OrderCase{"spacedNameUnknownWhenStored", {{u"dayName"_s, u" الأحد "_s}, {u"startTimeText"_s, u"9:00"_s}}, 99, 540,
                  u"9:00"_s, u""_s},
        OrderCase{"otherName", {{u"dayName"_s, u"يوم العطلة"_s}, {u"startTimeText"_s, u"10:00"_s}}, 99, 600, u"10:00"_s,
                  u""_s},
        OrderCase{"olderRangeInTimeText", {{u"dayName"_s, u"الاثنين"_s}, {u"timeText"_s, u" 08:00 - 09:20 "_s}}, 2, 480,
                  u"08:00"_s, u"09:20"_s},
        OrderCase{"rangeKeptWhenAnEndIsStored",
                  {{u"dayName"_s, u"الثلاثاء"_s}, {u"timeText"_s, u"08:00-09:20"_s}, {u"endTimeText"_s, u"10:00"_s}}, 3, 480,
                  u"08:00-09:20"_s, u"10:00"_s},
        OrderCase{"halfARange", {{u"dayName"_s, u"الأربعاء"_s}, {u"timeText"_s, u"08:00-"_s}}, 4, 480, u"08:00-"_s, u""_s},
        OrderCase{"noColonLast", {{u"dayName"_s, u"الخميس"_s}, {u"startTimeText"_s, u"الحصة الأولى"_s}}, 5, 99999,
                  u"الحصة الأولى"_s, u""_s},
        OrderCase{"wordMinutesCountZero", {{u"dayName"_s, u"الخميس"_s}, {u"startTimeText"_s, u"9:ab"_s}}, 5, 540, u"9:ab"_s,
                  u""_s},
        OrderCase{"noStart", {{u"dayName"_s, u"السبت"_s}}, 0, 99999, u""_s, u""_s}),
    [](const auto &info) { return std::string(info.param.label); });

// Parts are trimmed first and joined with " - " only when both remain, so a lone section shows no
// stray dash and an empty row gives an empty string.
TEST(ScheduleRules, GradeSectionLeavesOutEmptyParts)
{
    EXPECT_EQ(SchedulePage::_gradeSection({{u"gradeName"_s, u" الخامس "_s}, {u"sectionName"_s, u"أ"_s}}), u"الخامس - أ"_s);
    EXPECT_EQ(SchedulePage::_gradeSection({{u"gradeName"_s, u""_s}, {u"sectionName"_s, u"ب"_s}}), u"ب"_s);
    EXPECT_EQ(SchedulePage::_gradeSection({}), u""_s);
}

TEST(ScheduleRules, GroupsSevenDaysByStartAndOtherNamesAfter)
{
    // The rows are given out of order on purpose: each of the two shared days lists its later
    // lesson first, and one Thursday name carries spaces.
    const QList<QVariantMap> rows = {
        {{u"id"_s, u"a"_s}, {u"dayName"_s, u"الخميس"_s}, {u"startTimeText"_s, u"الحصة الأولى"_s}},
        {{u"id"_s, u"b"_s}, {u"dayName"_s, u" الخميس "_s}, {u"startTimeText"_s, u"12:00"_s}},
        {{u"id"_s, u"c"_s}, {u"dayName"_s, u"السبت"_s}, {u"startTimeText"_s, u"13:05"_s}},
        {{u"id"_s, u"d"_s}, {u"dayName"_s, u"يوم العطلة"_s}, {u"startTimeText"_s, u"10:00"_s}},
        {{u"id"_s, u"e"_s}, {u"dayName"_s, u"السبت"_s}, {u"timeText"_s, u"8:00-9:00"_s}},
    };
    // Sorting comes before grouping, and the order inside each day is checked on the two together.
    // Eight groups are the seven fixed days, present even when empty, plus one for the name that
    // is not a weekday.
    const auto groups = SchedulePage::_groupDocsByDay(SchedulePage::sortedRows(rows));
    ASSERT_EQ(groups.size(), 8);
    // Reduces one group to its row ids, so that a failure prints which rows landed there and in
    // what order.
    const auto ids = [&groups](int day) {
        QStringList found;
        for (const QVariantMap &row : groups.at(day).second)
            found << row.value(u"id"_s).toString();
        return found;
    };
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(groups.at(day).first, SchedulePage::dayNames().at(day));
    // Row e has only the range "8:00-9:00", so it sorts at 480, ahead of c at 785.
    EXPECT_EQ(ids(0), (QStringList{u"e"_s, u"c"_s}));
    // Row b reaches Thursday although its stored name has spaces, so grouping trims where
    // _dayOrder does not. It starts at 720; a has no clock time and goes last.
    EXPECT_EQ(ids(5), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(groups.at(7).first, u"يوم العطلة"_s);
    EXPECT_EQ(ids(7), QStringList{u"d"_s});
    for (int day : {1, 2, 3, 4, 6})
        EXPECT_TRUE(ids(day).isEmpty()) << day;
}

TEST(ScheduleDocument, AFullWeekFlowsOnWithTheHeadingsOnceAndEveryLessonOnce)
{
    QList<QVariantMap> rows;
    for (int day = 0; day < 7; ++day) {
        // Nine lessons a day start from 8:00 to 16:00. Because k stops at 8, day * 10 + k never
        // repeats: day 0 gives 0 to 8, day 1 gives 10 to 18, and day 6 ends at 68.
        for (int k = 0; k < 9; ++k)
            rows << QVariantMap{{u"dayName"_s, SchedulePage::dayNames().at(day)},
                                {u"startTimeText"_s, u"%1:00"_s.arg(8 + k)},
                                {u"subject"_s, u"حصة%1"_s.arg(day * 10 + k)},
                                {u"schoolName"_s, u"مدرسة النور"_s}};
    }
    const NorvoPdfReader reader(SchedulePage::buildDocument(rows));
    // With a single page the checks on page breaks below would prove nothing.
    ASSERT_GE(reader.pageCount(), 2);
    QMap<QString, int> seen;
    for (int page = 0; page < reader.pageCount(); ++page) {
        const QString text = reader.pageText(page);
        // The column heading and the title belong to the first page alone, while the closing line
        // with the app's name belongs to the last.
        EXPECT_EQ(text.contains(NorvoPdfArabic::comparable(u"الدروس مرتبة حسب الوقت"_s)), page == 0) << page;
        EXPECT_EQ(text.contains(NorvoPdfArabic::comparable(u"جدول المدرس الأسبوعي"_s)), page == 0) << page;
        EXPECT_EQ(text.contains(u"Quillane"_s), page == reader.pageCount() - 1) << page;
        for (const QString &word : NorvoPdfArabic::comparable(text).split(QRegularExpression(u"\\s+"_s))) {
            // The number may come back on either side of the word.
            if (word.contains(NorvoPdfArabic::comparable(u"حصة"_s)))
                ++seen[QString(word).remove(NorvoPdfArabic::comparable(u"حصة"_s))];
        }
    }
    // 7 * 9 = 63 different numbers means that no lesson was lost at a page break; the loop after
    // it makes sure that none was printed twice.
    EXPECT_EQ(seen.size(), 63);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

// ---------------------------------------------------------------------------------------------
// The screen against the stand-in, signed in as a teacher

class ScheduleScreenTest : public UiTest
{
protected:
    // The order matters: the base fixture first, then the account, then the sign-in that needs it,
    // and the window last so that screens open with a signed-in teacher.
    void SetUp() override
    {
        UiTest::SetUp();
        teacherUid = seedAccount(kScheduleTeacher, kSchedulePassword,
                                 {{"role", "teacher"}, {"fullName", "مدرس الجدول"}, {"schoolIds", kTestSchools}});
        signInAs(kScheduleTeacher, kSchedulePassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(1100, 800);
        // A blank page at the bottom of the stack, so that the schedule is pushed over something,
        // as in the running app.
        window->push(new QWidget);
        // The export finds the navigator through this shared pointer; while it is set, the
        // document opens in the preview instead of going to the printer.
        NorvoAppNavigator::key() = window.get();
        window->show();
    }

    // The shared pointer is cleared before the window is destroyed, so nothing can reach a dead
    // navigator, and the window goes before the base fixture takes down what its pages rely on.
    void TearDown() override
    {
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        UiTest::TearDown();
    }

    // A lesson row as a manager's timetable saves it for the owner.
    void seedLesson(const QString &id, QJsonObject row, const QString &owner = {})
    {
        // An empty owner means the signed-in teacher. The row is a copy, so adding the field
        // leaves the caller's object alone.
        row.insert(u"ownerId"_s, owner.isEmpty() ? teacherUid : owner);
        StandIn::seedDocument(u"schedules"_s, id, row);
    }

    // The week the tests below read on screen and on paper.
    void seedWeek()
    {
        // Each row brings its own case: r1 has every field, r2 a spaced day name and only a range,
        // r3 no end, r4 a name outside the week, r5 a start that is no clock time, and r7 neither
        // subject nor school. Changing one alters the expected counts, cards and printed lines in
        // the tests below.
        seedLesson(u"r1"_s, {{"dayName", "السبت"}, {"startTimeText", "13:05"}, {"endTimeText", "14:00"},
                             {"timeText", "13:05"}, {"subject", "رياضيات"}, {"schoolName", "مدرسة النور"},
                             {"gradeName", "الخامس"}, {"sectionName", "أ"}, {"note", "قاعة المختبر"}});
        seedLesson(u"r2"_s, {{"dayName", " الأحد "}, {"timeText", "08:00-09:20"}, {"subject", "علوم"},
                             {"schoolName", "مدرسة الأمل"}, {"gradeName", "السادس"}});
        seedLesson(u"r3"_s, {{"dayName", "السبت"}, {"startTimeText", "08:00"}, {"subject", "لغة عربية"},
                             {"schoolName", "مدرسة النور"}, {"sectionName", "ب"}});
        seedLesson(u"r4"_s, {{"dayName", "يوم العطلة"}, {"startTimeText", "10:00"}, {"subject", "تاريخ"},
                             {"schoolName", "مدرسة النور"}});
        seedLesson(u"r5"_s, {{"dayName", "الخميس"}, {"startTimeText", "الحصة الأولى"}, {"subject", "فيزياء"},
                             {"schoolName", "مدرسة الأمل"}});
        seedLesson(u"r6"_s, {{"dayName", "الخميس"}, {"startTimeText", "12:00"}, {"endTimeText", "12:45"},
                             {"subject", "كيمياء"}, {"schoolName", "مدرسة الأمل"}});
        seedLesson(u"r7"_s, {{"dayName", "الاثنين"}, {"startTimeText", "00:30"}});
        // Owned by someone else, so the screen has to end up with seven rows although eight are
        // stored.
        seedLesson(u"other"_s, {{"dayName", "السبت"}, {"startTimeText", "09:00"}, {"subject", "جغرافيا"},
                                {"schoolName", "مدرسة النور"}},
                   u"someone-else"_s);
    }

    // Waits for the push animation only. The rows arrive separately, so each test must wait for
    // the state it needs before reading the page.
    SchedulePage *open()
    {
        auto *page = new SchedulePage;
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    static QString cardText(const QWidget *card, const QString &name) { return shownText(card, name); }

    // Null while any other page is on top, which lets a test use it as the condition to wait on.
    NorvoPdfPreviewPage *preview() const { return qobject_cast<NorvoPdfPreviewPage *>(window->top()); }

    QString teacherUid;
    // Built with the fixture, before SetUp runs, and destroyed after TearDown, so it covers the
    // sign-in and the window's whole life.
    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(ScheduleScreenTest, ShowsTheWeekByDayAndStartWithTwelveHourTimes)
{
    seedWeek();
    SchedulePage *page = open();
    ASSERT_TRUE(waitUntil([&] { return page->rows().size() == 7; })) << page->rows().size();
    EXPECT_TRUE(find<QToolButton>(page, u"scheduleExport"_s)->isEnabled());
    EXPECT_EQ(shownText(page, u"scheduleHeroText"_s), u"يصل جدولك مباشرة من إدارات المدارس المرتبطة بك."_s);
    EXPECT_EQ(shownText(page, u"scheduleStatLessons"_s), u"7"_s); // the other day's row counts
    // Saturday, Sunday, Monday and Thursday. The name outside the week adds a lesson but no day,
    // and the spaced Sunday counts as Sunday.
    EXPECT_EQ(shownText(page, u"scheduleStatDays"_s), u"4"_s);
    // The row without a school does not count as a third one.
    EXPECT_EQ(shownText(page, u"scheduleStatSchools"_s), u"2"_s);

    struct Card
    {
        // What the card's labels should read; an empty string means that nothing is shown there.
        QString subject, school, klass, note, start, end;
    };
    // Day index to its cards in order; the other day name shows nowhere.
    const QList<QPair<int, QList<Card>>> week = {
        {0, {{u"لغة عربية"_s, u"مدرسة النور"_s, u"ب"_s, u""_s, u"8:00 ص"_s, u""_s},
             {u"رياضيات"_s, u"مدرسة النور"_s, u"الخامس - أ"_s, u"قاعة المختبر"_s, u"1:05 م"_s, u"2:00 م"_s}}},
        {1, {{u"علوم"_s, u"مدرسة الأمل"_s, u"السادس"_s, u""_s, u"8:00 ص"_s, u"9:20 ص"_s}}},
        {2, {{u"مادة غير محددة"_s, u"مدرسة غير محددة"_s, u"-"_s, u""_s, u"12:30 ص"_s, u""_s}}},
        {3, {}},
        {4, {}},
        {5, {{u"كيمياء"_s, u"مدرسة الأمل"_s, u"-"_s, u""_s, u"12:00 م"_s, u"12:45 م"_s},
             {u"فيزياء"_s, u"مدرسة الأمل"_s, u"-"_s, u""_s, u"الحصة الأولى"_s, u""_s}}},
        {6, {}},
    };
    for (const auto &[day, cards] : week) {
        const QString name = u"scheduleDay-"_s + QString::number(day);
        QWidget *section = find(page, name);
        ASSERT_NE(section, nullptr) << day;
        EXPECT_EQ(shownText(section, name + u"Name"_s), SchedulePage::dayNames().at(day));
        EXPECT_EQ(shownText(section, name + u"Count"_s), QString::number(cards.size()) + u" درس"_s);
        EXPECT_EQ(shownText(section, name + u"Empty"_s), cards.isEmpty() ? u"لا توجد دروس"_s : QString()) << day;
        // Cards are numbered from 0, so the index equal to the count must not exist. This catches
        // an extra card that the loop below would never look at.
        EXPECT_EQ(find(section, name + u"-"_s + QString::number(cards.size())), nullptr) << day;
        for (int k = 0; k < cards.size(); ++k) {
            // Puts day and card into one number for failure messages: 51 is the second card on
            // Thursday.
            SCOPED_TRACE(day * 10 + k);
            const QWidget *card = find(section, name + u"-"_s + QString::number(k));
            ASSERT_NE(card, nullptr);
            const Card &want = cards.at(k);
            EXPECT_EQ(cardText(card, u"scheduleLessonSubject"_s), want.subject);
            EXPECT_EQ(cardText(card, u"scheduleLessonSchool"_s), want.school);
            EXPECT_EQ(cardText(card, u"scheduleLessonClass"_s), want.klass);
            EXPECT_EQ(cardText(card, u"scheduleLessonNote"_s), want.note);
            EXPECT_EQ(cardText(card, u"scheduleLessonStart"_s), want.start);
            EXPECT_EQ(cardText(card, u"scheduleLessonEnd"_s), want.end);
        }
    }
    EXPECT_EQ(find(page, u"scheduleDay-7"_s), nullptr);
    // The lesson outside the week must not slip into one of the seven sections either.
    for (QLabel *label : page->findChildren<QLabel *>(u"scheduleLessonSubject"_s))
        EXPECT_NE(label->text(), u"تاريخ"_s);
    saveScreenshot(window.get(), u"teacher_schedule"_s);
}

TEST_F(ScheduleScreenTest, AManagersRowArrivesLive)
{
    SchedulePage *page = open();
    // The hero text appears once the first read has been answered; before that the empty-state
    // labels may not exist yet.
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(page, u"scheduleHeroText"_s) != nullptr; }));
    EXPECT_EQ(shownText(page, u"scheduleHeroText"_s), u"لم ترسل إدارة المدرسة جدولاً مرتبطاً بك بعد"_s);
    for (const QString &stat : {u"scheduleStatLessons"_s, u"scheduleStatDays"_s, u"scheduleStatSchools"_s})
        EXPECT_EQ(shownText(page, stat), u"0"_s) << stat.toStdString();
    // All seven sections stay on screen with no lessons, each with its own empty text.
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(shownText(page, u"scheduleDay-%1Empty"_s.arg(day)), u"لا توجد دروس"_s) << day;
    // The same pointer is read again after the row arrives, so this also relies on the button
    // surviving the rebuild of the body.
    auto *exportButton = find<QToolButton>(page, u"scheduleExport"_s);
    EXPECT_FALSE(exportButton->isEnabled());

    // Another teacher's lesson never shows; the teacher's own arrives without reopening the screen.
    seedLesson(u"foreign"_s, {{"dayName", "الثلاثاء"}, {"startTimeText", "09:00"}, {"subject", "جغرافيا"}},
               u"someone-else"_s);
    seedLesson(u"live"_s, {{"dayName", "الثلاثاء"}, {"startTimeText", "10:15"}, {"endTimeText", "11:00"},
                           {"subject", "أحياء"}, {"schoolName", "مدرسة النور"}, {"gradeName", "الرابع"}});
    // Until the whole body shows the row, its counters as well as its card.
    ASSERT_TRUE(waitUntil([&] {
        return find(page, u"scheduleDay-3-0"_s) != nullptr && shownText(page, u"scheduleStatLessons"_s) == u"1"_s;
    }));
    const QWidget *card = find(page, u"scheduleDay-3-0"_s);
    EXPECT_EQ(cardText(card, u"scheduleLessonSubject"_s), u"أحياء"_s);
    EXPECT_EQ(cardText(card, u"scheduleLessonStart"_s), u"10:15 ص"_s);
    EXPECT_EQ(cardText(card, u"scheduleLessonEnd"_s), u"11:00 ص"_s);
    // The foreign lesson is on the same day and starts earlier, so had it leaked in there would be
    // a second card here and the first would be the wrong one.
    EXPECT_EQ(find(page, u"scheduleDay-3-1"_s), nullptr);
    EXPECT_EQ(shownText(page, u"scheduleStatLessons"_s), u"1"_s);
    EXPECT_EQ(shownText(page, u"scheduleDay-3Count"_s), u"1 درس"_s);
    EXPECT_EQ(shownText(page, u"scheduleHeroText"_s), u"يصل جدولك مباشرة من إدارات المدارس المرتبطة بك."_s);
    EXPECT_TRUE(exportButton->isEnabled());
}

TEST_F(ScheduleScreenTest, AFailedReadShowsTheErrorAndNoExport)
{
    // Set up before the page opens, so that its very first read of the documents meets the 500
    // answers.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 4, 500);
    SchedulePage *page = open();
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"scheduleError"_s).isEmpty(); }));
    // Only the fixed prefix is checked, as the text after it depends on the failure.
    EXPECT_TRUE(shownText(page, u"scheduleError"_s).startsWith(u"حدث خطأ:\n"_s)) << shownText(page, u"scheduleError"_s).toStdString();
    EXPECT_FALSE(find<QToolButton>(page, u"scheduleExport"_s)->isEnabled());
    // The error takes the place of the body, so an empty schedule is not mistaken for a failed
    // read.
    EXPECT_EQ(find(page, u"scheduleHero"_s), nullptr);
}

TEST_F(ScheduleScreenTest, AFailedPreviewShowsTheBarAndFreesTheButton)
{
    seedLesson(u"r1"_s, {{"dayName", "السبت"}, {"startTimeText", "08:00"}, {"subject", "رياضيات"}});
    SchedulePage *page = open();
    // Export is disabled until there is a lesson, so a tap before this point would do nothing.
    ASSERT_TRUE(waitUntil([&] { return page->rows().size() == 1; }));
    // Without the app's navigator the document goes to the printer, which fails here.
    NorvoAppNavigator::key() = nullptr;
    int printed = 0;
    // The co_return is never reached, but it makes the lambda a coroutine, so the error is stored
    // in the task and surfaces when the export awaits it rather than at the call itself.
    NorvoPdfOutput::setPrintHandler([&printed](QByteArray, QString) -> QCoro::Task<bool> {
        ++printed;
        throw NorvoError(u"الطابعة غير متاحة"_s);
        co_return false;
    });
    bool finished = false;
    // Connected before the tap, so that a quick finish cannot be missed.
    QObject::connect(page, &SchedulePage::exportFinished, page, [&] { finished = true; });
    tap(find<QToolButton>(page, u"scheduleExport"_s));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The handler is shared and refers to the local counter, so it is removed before the test
    // ends, and only after the export has finished with it.
    NorvoPdfOutput::setPrintHandler({});
    EXPECT_EQ(printed, 1);
    // The bar joins a fixed prefix to the message carried by the NorvoError.
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"فشل تصدير جدول المدرس: الطابعة غير متاحة"_s);
    EXPECT_FALSE(page->isExporting());
    EXPECT_TRUE(find<QToolButton>(page, u"scheduleExport"_s)->isEnabled());
    EXPECT_EQ(page->rows().size(), 1);
}

// The paper differs from the screen for a lesson without subject or school: the screen shows
// placeholder words, while the document leaves those places blank and keeps the separators.
TEST_F(ScheduleScreenTest, PrintsTheWeekOnOneLandscapePage)
{
    seedWeek();
    SchedulePage *page = open();
    ASSERT_TRUE(waitUntil([&] { return page->rows().size() == 7; }));
    bool finished = false;
    QObject::connect(page, &SchedulePage::exportFinished, page, [&] { finished = true; });
    tap(find<QToolButton>(page, u"scheduleExport"_s));
    // The preview has to be on top and settled, as the depth read below would be unreliable in the
    // middle of a push. If nothing opens, the snack bar's text explains why.
    ASSERT_TRUE(waitUntil([&] { return preview() && !window->isAnimating(); }))
        << NorvoSnackBar::currentText(window.get()).toStdString();
    // Busy while the preview is open; a second press makes nothing.
    EXPECT_TRUE(page->isExporting());
    EXPECT_FALSE(find<QToolButton>(page, u"scheduleExport"_s)->isVisible());
    const int depth = window->depth();
    // Called directly because the button is hidden by now; the guard against a second export has
    // to be in startExport itself.
    page->startExport();
    // Gives a wrongly started second export the chance to push its page before the depth is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->depth(), depth);
    EXPECT_EQ(preview()->title(), u"teacher schedule"_s);
    // Copied out before the pop, since the preview is no longer on top afterwards.
    const QByteArray pdf = preview()->bytes();
    window->pop();
    // The export ends when the preview is closed, not when it opens, and only then is the button
    // freed.
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(page->isExporting());
    EXPECT_TRUE(find<QToolButton>(page, u"scheduleExport"_s)->isEnabled());

    const NorvoPdfReader reader(pdf);
    ASSERT_EQ(reader.pageCount(), 1);
    // A4 on its side in PDF points, about 841.89 by 595.28, which toSize() rounds to whole
    // numbers.
    EXPECT_EQ(reader.pageSize(0).toSize(), QSize(842, 595));
    QList<QStringList> lines;
    for (const QString &line : reader.pageText(0).split(u'\n', Qt::SkipEmptyParts)) {
        // Tested after normalising, so a line that holds only spaces is left out as well.
        if (!scheduleWords(line).isEmpty())
            lines << scheduleWords(line);
    }
    SCOPED_TRACE(reader.pageText(0).toStdString());
    // One line per text run: each day's name, then its boxes (the time and the subject as stored,
    // then the school and the class), or the empty day's text; the note is not printed; the
    // other day name and the other teacher's lesson stay off the paper.
    const QStringList expected = {
        u"جدول المدرس الأسبوعي"_s,
        u"اليوم الدروس مرتبة حسب الوقت"_s,
        u"السبت"_s,
        u"8:00 ص  •  لغة عربية"_s,
        u"مدرسة النور  |  ب"_s,
        u"1:05 م - 2:00 م  •  رياضيات"_s,
        u"مدرسة النور  |  الخامس - أ"_s,
        u"الأحد"_s,
        u"8:00 ص - 9:20 ص  •  علوم"_s,
        u"مدرسة الأمل  |  السادس"_s,
        u"الاثنين"_s,
        u"12:30 ص  •  "_s,
        u"  |  -"_s,
        u"الثلاثاء لا توجد دروس"_s,
        u"الأربعاء لا توجد دروس"_s,
        u"الخميس"_s,
        u"12:00 م - 12:45 م  •  كيمياء"_s,
        u"مدرسة الأمل  |  -"_s,
        u"الحصة الأولى  •  فيزياء"_s,
        u"مدرسة الأمل  |  -"_s,
        u"الجمعة لا توجد دروس"_s,
        u"تم إنشاء الجدول بواسطة Quillane Teacher"_s,
    };
    // The expected lines take the same path as the extracted ones. The order of the lines is
    // therefore compared strictly, so days and lessons must be printed in sequence, while the
    // order of words within a line is not.
    QList<QStringList> wanted;
    for (const QString &line : expected)
        wanted << scheduleWords(line);
    EXPECT_EQ(lines, wanted);
}

} // namespace
