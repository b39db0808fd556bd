// A student's lesson attendance history in one section, against the stand-in, signed in as a
// teacher of the student's school: which rows show, their order, the four counts, live changes.
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "school/section_links.h"
#include "teacher/attendance_page.h"
#include "ui/norvo_navigator.h"

#include <QJsonObject>
#include <QLabel>
#include <QSet>

namespace {

const QString kHistoryTeacher = u"history_teacher"_s;
const QString kHistoryPassword = u"secret-1"_s;

// Joins date and status with one space, so a single list comparison checks both order and status.
// A row without a status keeps the trailing space, as in "2026-02-02 ".
QStringList historyDates(const AttendancePage *page)
{
    QStringList dates;
    for (const QVariantMap &row : page->shownRows())
        dates << row.value(u"date"_s).toString() + u' ' + row.value(u"status"_s).toString();
    return dates;
}

} // namespace

TEST(AttendanceHistoryRules, OnlyTheManagersDailyRowsAreNotLessons)
{
    // The type is compared exactly and without trimming: a leading space before dailyGeneral is
    // enough to make the row a lesson, and so is having no type.
    struct Case { const char *label; QVariant type; bool lesson; };
    const Case cases[] = {
        {"lesson", u"lesson"_s, true}, {"missing", QVariant(), true}, {"daily", u"dailyGeneral"_s, false},
        {"paddedDaily", u" dailyGeneral"_s, true}, {"other", u"exam"_s, true},
    };
    for (const Case &c : cases) {
        QVariantMap row;
        // An invalid QVariant means the key is absent, so the "missing" case tests an empty map
        // and not a map holding a null value.
        if (c.type.isValid())
            row.insert(u"attendanceType"_s, c.type);
        EXPECT_EQ(AttendancePage::_isTeacherLesson(row), c.lesson) << c.label;
    }
}

TEST(AttendanceHistoryRules, ExcusedCountsBothWordsAndOtherWordsCountNowhere)
{
    // Six rows: two excused words, one present, then a padded present, an unknown word and no
    // status at all. The last three must match no group.
    const QList<QVariantMap> rows{{{u"status"_s, u"مجاز"_s}}, {{u"status"_s, u"بعذر"_s}}, {{u"status"_s, u"حاضر"_s}},
                                  {{u"status"_s, u" حاضر"_s}}, {{u"status"_s, u"هارب"_s}}, {}};
    EXPECT_EQ(AttendancePage::_countStatus(rows, {u"مجاز"_s, u"بعذر"_s}), 2);
    EXPECT_EQ(AttendancePage::_countStatus(rows, {u"حاضر"_s}), 1);
    // Summing over the groups also catches a row counted twice: 2 excused + 1 present = 3 of the 6
    // rows.
    int counted = 0;
    for (const AttendancePage::StatusGroup &group : AttendancePage::statusGroups())
        counted += AttendancePage::_countStatus(rows, group.words);
    EXPECT_EQ(counted, 3);
    EXPECT_EQ(AttendancePage::statusColour(u"بعذر"_s), AttendancePage::statusColour(u"مجاز"_s));
    EXPECT_NE(AttendancePage::statusColour(u"هارب"_s), AttendancePage::statusColour(u"متأخر"_s));
}

class AttendanceHistoryTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        seedAccount(kHistoryTeacher, kHistoryPassword, {{"role", "teacher"}, {"fullName", "مدرس"}, {"schoolId", "sch1"}});
        StandIn::seedDocument(u"students"_s, u"st1"_s,
                              {{"fullName", "علي حسن"}, {"schoolId", "sch1"}, {"schoolName", "مدرسة النور"},
                               {"gradeName", "الخامس"}, {"sectionName", ""}});
        signInAs(kHistoryTeacher, kHistoryPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        // A plain page goes in first, so open() pushes the tested page on top of another one.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes before the base class tears down, the reverse of the order in SetUp.
        window.reset();
        UiTest::TearDown();
    }

    // Fills in student and section only where the test left them out, so a test can seed a row for
    // another student or section. The school is overwritten in each case. The row is taken by
    // value, so the caller's object stays as it was.
    static void seedRow(const QString &id, QJsonObject row)
    {
        if (!row.contains(u"studentId"_s))
            row.insert(u"studentId"_s, u"st1"_s);
        if (!row.contains(u"sectionId"_s))
            row.insert(u"sectionId"_s, u"subA"_s);
        row.insert(u"schoolId"_s, u"sch1"_s);
        StandIn::seedDocument(u"attendance"_s, id, row);
    }

    AttendancePage *open(const QString &studentId)
    {
        auto *page = qobject_cast<AttendancePage *>(SectionLinks::attendancePage(studentId, u"علي حسن"_s, u"subA"_s));
        EXPECT_TRUE(page);
        bool shown = false;
        QObject scope; // the connection ends with this helper
        // Connected before the push so that an early signal is not missed. The lambda writes to a
        // local by reference; scope is declared after that local and so is destroyed first, which
        // cuts the connection in time.
        QObject::connect(page, &AttendancePage::bodyShown, &scope, [&shown] { shown = true; });
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return shown && !window->isAnimating(); }));
        return page;
    }

    static QString count(AttendancePage *page, const QString &key)
    {
        return shownText(page, u"attendanceHistoryCount-"_s + key);
    }

    // A member, so the zone is already in place when SetUp runs.
    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(AttendanceHistoryTest, ShowsTheSectionsLessonRowsNewestFirstWithTheirCounts)
{
    // Rows a to f belong in the list. Rows g to j each break one condition: daily type, padded
    // section id, other student, other section. Their dates are later than those of a to f, so one
    // let in by mistake would come first.
    seedRow(u"a"_s, {{"date", "2026-02-01"}, {"status", "حاضر"}, {"attendanceType", "lesson"},
                     {"lessonTitle", "الخامس - أ - علوم"}, {"schoolName", "مدرسة النور"}, {"gradeName", "الخامس"},
                     {"sectionName", "أ"}});
    seedRow(u"b"_s, {{"date", "2026-02-03"}, {"status", "غائب"}, {"attendanceType", "lesson"}});
    // Another teacher's id on the row does not keep it out of the list.
    seedRow(u"c"_s, {{"date", "2026-02-03"}, {"status", "بعذر"}, {"attendanceType", "lesson"}, {"teacherId", "other"}});
    seedRow(u"d"_s, {{"date", "2026-02-05"}, {"status", "مجاز"}});
    seedRow(u"e"_s, {{"date", "2026-02-04"}, {"status", "متأخر"}, {"attendanceType", "lesson"}});
    // Without a status the row is listed but counted nowhere, so the tiles add up to 1 + 1 + 2 + 1
    // = 5 for six rows.
    seedRow(u"f"_s, {{"date", "2026-02-02"}, {"attendanceType", "lesson"}});
    seedRow(u"g"_s, {{"date", "2026-02-06"}, {"status", "حاضر"}, {"attendanceType", "dailyGeneral"}});
    seedRow(u"h"_s, {{"date", "2026-02-07"}, {"status", "حاضر"}, {"sectionId", " subA"}});
    seedRow(u"i"_s, {{"date", "2026-02-08"}, {"status", "حاضر"}, {"studentId", "st2"}});
    seedRow(u"j"_s, {{"date", "2026-02-09"}, {"status", "حاضر"}, {"sectionId", "subB"}});
    auto *page = open(u"st1"_s);

    EXPECT_EQ(shownText(page, u"attendanceHistoryTitle"_s), u"حضور علي حسن"_s);
    EXPECT_EQ(shownText(page, u"attendanceHistoryDetails"_s), u"المدرسة: مدرسة النور\nالصف: الخامس"_s);
    const QStringList dates = historyDates(page);
    ASSERT_EQ(dates.size(), 6) << dates.join(u", "_s).toStdString();
    EXPECT_EQ(dates.mid(0, 2), (QStringList{u"2026-02-05 مجاز"_s, u"2026-02-04 متأخر"_s}));
    EXPECT_EQ(QSet<QString>(dates.begin() + 2, dates.begin() + 4),
              (QSet<QString>{u"2026-02-03 غائب"_s, u"2026-02-03 بعذر"_s})); // one day: no fixed order
    EXPECT_EQ(dates.mid(4), (QStringList{u"2026-02-02 "_s, u"2026-02-01 حاضر"_s}));
    EXPECT_EQ(count(page, u"present"_s), u"1"_s);
    EXPECT_EQ(count(page, u"absent"_s), u"1"_s);
    EXPECT_EQ(count(page, u"excused"_s), u"2"_s);
    EXPECT_EQ(count(page, u"late"_s), u"1"_s);

    // The cards in the order shown: a status word as the title, its mark's colour, the lines under it.
    const auto card = [page](int index) { return page->findChild<QWidget *>(u"attendanceHistoryRow-"_s + QString::number(index)); };
    const auto title = [&](int index) { return card(index)->findChild<QLabel *>(u"attendanceHistoryRowTitle"_s)->text(); };
    const auto colour = [&](int index) {
        return card(index)->findChild<QLabel *>(u"attendanceHistoryMark"_s)->property("markColour").value<QColor>();
    };
    // The sixth card must exist before the helpers above are used, since they dereference what
    // they find.
    ASSERT_TRUE(card(5));
    EXPECT_EQ(title(0), u"مجاز"_s);
    // The row stores one excused word and the colour is looked up with the other, so both must map
    // to the same mark.
    EXPECT_EQ(colour(0), AttendancePage::statusColour(u"بعذر"_s));
    // Index 4 is row f: its title stays blank and its mark takes the colour given for an empty
    // word.
    EXPECT_EQ(title(4), QString());
    EXPECT_EQ(colour(4), AttendancePage::statusColour(QString()));
    // Row a is the oldest and the only one seeded with lesson, school, grade and section names, so
    // its card shows the full set of lines.
    EXPECT_EQ(card(5)->findChild<QLabel *>(u"attendanceHistoryRowSubtitle"_s)->text(),
              u"2026-02-01\nالحصة: الخامس - أ - علوم\nالمدرسة: مدرسة النور\nالصف: الخامس\nالشعبة: أ"_s);
    EXPECT_FALSE(page->findChild<QLabel *>(u"attendanceHistoryEmpty"_s));
    saveScreenshot(window.get(), u"attendance_history"_s);

    // A row saved elsewhere joins the list and the counts.
    seedRow(u"k"_s, {{"date", "2026-02-10"}, {"status", "حاضر"}, {"attendanceType", "lesson"}});
    ASSERT_TRUE(waitUntil([&] { return page->shownRows().size() == 7; }));
    EXPECT_EQ(page->shownRows().first().value(u"date"_s), u"2026-02-10"_s);
    // The tile gets its own wait, because the new row being in shownRows() does not prove that the
    // label has been redrawn.
    ASSERT_TRUE(waitUntil([&] { return count(page, u"present"_s) == u"2"_s; }));
}

TEST_F(AttendanceHistoryTest, OnlyDailyRowsLeaveTheTilesAtZero)
{
    // The daily row is an absence, so counting it by mistake would turn the absent tile to 1.
    seedRow(u"daily_1"_s, {{"date", "2026-02-06"}, {"status", "غائب"}, {"attendanceType", "dailyGeneral"}});
    auto *page = open(u"st1"_s);
    EXPECT_TRUE(page->shownRows().isEmpty());
    for (const char *key : {"present", "absent", "excused", "late"})
        EXPECT_EQ(count(page, QString::fromLatin1(key)), u"0"_s) << key;
    EXPECT_EQ(shownText(page, u"attendanceHistoryEmpty"_s), u"لا توجد سجلات حضور للحصص"_s);
}

TEST_F(AttendanceHistoryTest, AMissingStudentLeavesTheNameAlone)
{
    // No such student is seeded, so the name shown can only be the one passed in through the link.
    auto *page = open(u"nobody"_s);
    EXPECT_EQ(shownText(page, u"attendanceHistoryName"_s), u"علي حسن"_s);
    EXPECT_EQ(shownText(page, u"attendanceHistoryDetails"_s), QString());
}

TEST_F(AttendanceHistoryTest, AFailedRowStreamShowsTheError)
{
    // The student read, then the stream's filtered read and its whole-collection fallback.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 3, 500, "GET");
    // The failures are armed before opening, because the page starts its reads when it opens.
    auto *page = open(u"st1"_s);
    EXPECT_TRUE(shownText(page, u"attendanceHistoryError"_s).startsWith(u"حدث خطأ:\n"_s))
        << shownText(page, u"attendanceHistoryError"_s).toStdString();
    // After an error the tiles are not built at all, unlike the empty list, which shows them at
    // zero.
    EXPECT_FALSE(page->findChild<QWidget *>(u"attendanceHistoryTiles"_s));
}
