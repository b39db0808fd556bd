// The student's home as the signed-in student sees it: the tile columns by width, the three counts,
// the transport switch, where each tile and notice leads, the two latest notices, and the activity
// stamp on a return to the foreground.
#include "captured_log.h"
#include "pages/about_page.h"
#include "pages/account_switcher_sheet.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "student/pages/student_home_connected.h"
#include "student_records_screen_fixture.h"
#include "transport/transport_feature_card.h"
#include "ui/norvo_dialogs.h"
#include "widget_input.h"
#include "widgets/dovrane_role_header.h"

#include <QAbstractButton>
#include <QDialog>
#include <QJsonObject>
#include <QSignalSpy>
#include <climits>
#include <optional>
#include <gtest/gtest.h>

namespace {

// Shared by the connected tests: signs in stu1 of sch1, pushes the home onto the test window, and
// seeds records that belong to that student unless another id is given.
class StudentHomeTest : public StudentRecordsScreenTest
{
protected:
    void TearDown() override
    {
        // A test may install a clock that refers to its own local variable. Resetting the source
        // here keeps later code from calling it after that variable is gone.
        NorvoClock::setSource(nullptr);
        StudentRecordsScreenTest::TearDown();
    }

    QVariantMap signIn(QJsonObject extraProfile = {})
    {
        return signInStudent(u"st_home"_s, u"stu1"_s, u"sch1"_s, extraProfile);
    }

    // The home pushed onto the window, once its first counts and transport switch are shown and its
    // first activity stamp has ended.
    StudentHomeConnected *openHome(const QVariantMap &profile)
    {
        auto *home = new StudentHomeConnected(profile);
        // The spies are attached before the home is shown, so that a signal sent while it is being
        // shown is not missed.
        QSignalSpy counts(home, &StudentHomeConnected::summaryLoaded);
        QSignalSpy transport(home, &StudentHomeConnected::transportLoaded);
        QSignalSpy recorded(home, &StudentHomeConnected::activityRecorded);
        show(home);
        // The three loads end independently, so all three signals are awaited. The notices are not
        // part of this wait; tests that look at them have to wait for them separately.
        EXPECT_TRUE(waitUntil([&] { return counts.count() > 0 && transport.count() > 0 && recorded.count() > 0; }));
        return home;
    }

    // The two inserts overwrite whatever the caller put under studentId and schoolId. A record of
    // another student therefore has to be made through the third argument, not through fields.
    static void seedAttendance(const QString &id, QJsonObject fields, const QString &studentId = u"stu1"_s)
    {
        fields.insert(u"studentId"_s, studentId);
        fields.insert(u"schoolId"_s, u"sch1"_s);
        StandIn::seedDocument(u"attendance"_s, id, fields);
    }

    // A day with the type and source that the summary counts. Tests change one of these fields at
    // a time to show that both are required.
    static QJsonObject managerDay(const QString &status, const QString &date)
    {
        return {{u"attendanceType"_s, u"dailyGeneral"_s}, {u"source"_s, u"manager"_s}, {u"status"_s, status},
                {u"date"_s, date}};
    }

    static void seedNotice(const QString &id, QJsonObject fields, const QString &studentId = u"stu1"_s)
    {
        fields.insert(u"studentId"_s, studentId);
        StandIn::seedDocument(u"notifications"_s, id, fields);
    }

    // In the order present, absent, new, which is also the order of summaryCounts(), so labels and
    // numbers can be compared position by position.
    static QStringList countTexts(const QWidget *home)
    {
        return {shownText(home, u"studentHomeCount_present"_s), shownText(home, u"studentHomeCount_absent"_s),
                shownText(home, u"studentHomeCount_new"_s)};
    }

    // Taps the named control and waits for the screen it pushes.
    QWidget *tapAndWaitForPush(QWidget *home, const QString &name)
    {
        // Taken before the tap, so that the push shows as exactly one level more, whatever the
        // depth was at the start.
        const int depth = window->depth();
        QWidget *control = find<QWidget>(home, name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        // EXPECT_NE does not stop the function, and ASSERT cannot be used where a value is
        // returned, so this check keeps tap() from getting a null control.
        if (!control)
            return nullptr;
        tap(control);
        // Waiting for the animation as well keeps the next tap or pop from landing in the middle
        // of a transition.
        EXPECT_TRUE(waitUntil([&] { return window->depth() == depth + 1 && !window->isAnimating(); }))
            << name.toStdString();
        // Null tells the caller that nothing, or more than one screen, was pushed. Callers assert
        // on it before they read the page.
        return window->depth() == depth + 1 ? window->top() : nullptr;
    }

    void backTo(QWidget *home)
    {
        // The depth check ends the loop if home is not in the stack at all; without it the loop
        // would go on at the last screen.
        while (window->top() != home && window->depth() > 1) {
            window->pop();
            waitUntil([&] { return !window->isAnimating(); });
        }
    }
};

// --- Profile texts

TEST(StudentHomeTexts, ClassNameAndDefaultsFollowThePresentKeysOnly)
{
    struct Case { const char *label; QVariantMap profile; QString classText; QString name; QString school; };
    // Defaults depend on whether a key is present, not on its value: a missing gradeName gives the
    // "not specified" text, while an empty one stays empty. The section is treated differently: a
    // blank or empty one is dropped together with its dash. With only the section ب the class text
    // is the default grade, a dash and ب. For the name, fullName is preferred to name.
    const Case cases[] = {
        {"grade and section", {{u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s}}, u"الخامس - أ"_s,
         u"طالب"_s, u"مدرسة غير محددة"_s},
        {"blank section", {{u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"   "_s}}, u"الخامس"_s, u"طالب"_s,
         u"مدرسة غير محددة"_s},
        {"empty section", {{u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, QString()}}, u"الخامس"_s, u"طالب"_s,
         u"مدرسة غير محددة"_s},
        {"no grade key", {{u"sectionName"_s, u"ب"_s}}, u"صف غير محدد - ب"_s, u"طالب"_s, u"مدرسة غير محددة"_s},
        {"empty values stay empty", {{u"gradeName"_s, QString()}, {u"fullName"_s, QString()}, {u"schoolName"_s, QString()}},
         QString(), QString(), QString()},
        {"name when no fullName", {{u"name"_s, u"سارة"_s}, {u"schoolName"_s, u"النور"_s}}, u"صف غير محدد"_s,
         u"سارة"_s, u"النور"_s},
        {"fullName first", {{u"fullName"_s, u"علي"_s}, {u"name"_s, u"سارة"_s}}, u"صف غير محدد"_s, u"علي"_s,
         u"مدرسة غير محددة"_s},
    };
    for (const Case &c : cases) {
        // Names the failing row in the output, since the cases share the same three expectations.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(StudentHomeConnected::classTextOf(c.profile), c.classText);
        EXPECT_EQ(StudentHomeConnected::studentNameOf(c.profile), c.name);
        EXPECT_EQ(StudentHomeConnected::schoolNameOf(c.profile), c.school);
    }
}

TEST_F(StudentHomeTest, TheHeaderShowsTheSchoolAndClassOfTheProfile)
{
    const QVariantMap profile = signIn({{u"schoolName"_s, u"مدرسة النور"_s},
                                        {u"gradeName"_s, u"السادس"_s},
                                        {u"sectionName"_s, u"ج"_s}});
    StudentHomeConnected *home = openHome(profile);
    auto *header = find<DovraneRoleHeader>(home, u"studentHomeHeader"_s);
    ASSERT_NE(header, nullptr);
    // No name is passed to signIn() here, so this is the name that the sign-in helper gives the
    // student stu1.
    EXPECT_EQ(header->name(), u"طالب stu1"_s);
    EXPECT_EQ(header->roleTitle(), u"حساب الطالب"_s);
    // School name and class text are joined by a bullet; the class text itself is the grade and
    // section joined by a dash, as checked in the test above.
    EXPECT_EQ(header->description(), u"مدرسة النور • السادس - ج"_s);
}

// --- Tile columns

TEST(StudentHomeColumns, TheWidthLeftDecidesTheColumns)
{
    // Both limits are tested from either side: 1180 gives five columns and 1179 four, 900 gives
    // four and 899 three. Below that it stays at three, even at 300.
    struct Case { int widthLeft; int columns; };
    for (const Case c : {Case{1304, 5}, Case{1180, 5}, Case{1179, 4}, Case{900, 4}, Case{899, 3}, Case{300, 3}})
        EXPECT_EQ(StudentHomeConnected::columnsFor(c.widthLeft), c.columns) << c.widthLeft;
    // The window is capped at the content width before the two side paddings come off.
    EXPECT_EQ(StudentHomeConnected::widthLeftFor(1236), 1180);
    // The paddings take 56 in total, as 1236 leaves 1180. A window of 2400 leaves 1304, which puts
    // the cap at 1360, so wider windows never gain more room for tiles.
    EXPECT_EQ(StudentHomeConnected::widthLeftFor(2400), 1304);
}

TEST_F(StudentHomeTest, TheGridFollowsTheWindowWidth)
{
    StudentHomeConnected *home = openHome(signIn());
    struct Case { int windowWidth; int columns; };
    // 1236 - 56 = 1180, 956 - 56 = 900.
    for (const Case c : {Case{1236, 5}, Case{1235, 4}, Case{956, 4}, Case{955, 3}, Case{1800, 5}}) {
        // One home goes through the widths in turn, so growing and shrinking are both covered.
        // 1235 leaves 1179 and drops to four columns, 955 leaves 899 and drops to three, and 1800
        // is over the cap, leaving 1304 and five columns.
        window->resize(c.windowWidth, 900);
        // The grid may be rebuilt some time after the resize, so the column count is awaited
        // instead of read at once.
        EXPECT_TRUE(waitUntil([&] { return home->gridColumns() == c.columns; })) << c.windowWidth << " shows "
                                                                                   << home->gridColumns();
    }
}

// --- Summary counts

TEST_F(StudentHomeTest, CountsOnlyTheManagersDaysAndEveryUnreadNotice)
{
    const QVariantMap profile = signIn();
    seedAttendance(u"a1"_s, managerDay(u"حاضر"_s, u"2026-12-01"_s));
    seedAttendance(u"a2"_s, managerDay(u"حاضر"_s, u"2026-12-02"_s));
    seedAttendance(u"a3"_s, managerDay(u"غائب"_s, u"2026-12-03"_s));
    seedAttendance(u"a4"_s, managerDay(u"مجاز"_s, u"2026-12-04"_s)); // excused: neither
    // Differs from a counted day in its source alone; the lesson record below differs in its type
    // alone. Counting either would change the totals.
    QJsonObject teacherDay = managerDay(u"حاضر"_s, u"2026-12-05"_s);
    teacherDay.insert(u"source"_s, u"teacher"_s);
    seedAttendance(u"a5"_s, teacherDay);
    QJsonObject lesson = managerDay(u"غائب"_s, u"2026-12-06"_s);
    lesson.insert(u"attendanceType"_s, u"lesson"_s);
    seedAttendance(u"a6"_s, lesson);
    seedAttendance(u"a7"_s, managerDay(u"غائب"_s, u"2026-12-07"_s), u"stu2"_s); // another student's

    seedNotice(u"n1"_s, {{u"type"_s, u"marks"_s}, {u"title"_s, u"درجة"_s}});
    seedNotice(u"n2"_s, {{u"type"_s, u"behavior"_s}, {u"title"_s, u"سلوك"_s}}); // hidden in lists, still counted
    seedNotice(u"n3"_s, {{u"type"_s, u"tuitionPayment"_s}, {u"isRead"_s, false}});
    seedNotice(u"n4"_s, {{u"type"_s, u"marks"_s}, {u"isRead"_s, true}});
    seedNotice(u"n5"_s, {{u"type"_s, u"marks"_s}, {u"isRead"_s, u"true"_s}}); // only the boolean marks it read
    seedNotice(u"n6"_s, {{u"type"_s, u"marks"_s}}, u"stu2"_s);

    StudentHomeConnected *home = openHome(profile);
    // Present are a1 and a2, absent is a3. Unread are n1, n2, n3 and n5: a missing isRead counts
    // as unread, and so does the text "true". n4 is read and n6 belongs to another student.
    EXPECT_EQ(home->summaryCounts(), (QList<int>{2, 1, 4}));
    EXPECT_EQ(countTexts(home), (QStringList{u"2"_s, u"1"_s, u"4"_s}));
}

TEST_F(StudentHomeTest, FailedReadsShowZeroCountsNoServiceAndTheNoticesError)
{
    const QVariantMap profile = signIn();
    // This day and the enabled school would give a count of 1 and an active service. The zeros
    // below therefore come from the failed reads, not from a lack of data.
    seedAttendance(u"a1"_s, managerDay(u"حاضر"_s, u"2026-12-01"_s));
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{u"transportEnabled"_s, true}});
    // Every read fails, retries included: the counts, the school and the notices.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 40, 500, "GET");
    // openHome() waits for the same three signals here, so they have to be sent after failed loads
    // too. A home that stayed silent on failure would time out.
    StudentHomeConnected *home = openHome(profile);
    EXPECT_EQ(home->summaryCounts(), (QList<int>{0, 0, 0}));
    EXPECT_EQ(countTexts(home), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
    EXPECT_FALSE(home->transportEnabled());
    // The notices load on their own, so their message needs its own wait.
    EXPECT_TRUE(waitUntil([&] { return shownText(home, u"studentHomeNoticesMessage"_s) == u"تعذر تحميل الإشعارات حالياً."_s; }));
}

TEST_F(StudentHomeTest, WithoutAStudentIdNothingIsCountedAndTheNoticesSaySo)
{
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{u"name"_s, u"النور"_s}, {u"transportEnabled"_s, true}});
    // This record has a blank student id itself, so a home that queried with the blank id could
    // find it. The expected count of zero shows that no such match is made.
    seedAttendance(u"a1"_s, managerDay(u"حاضر"_s, u"2026-12-01"_s), QString());
    QVariantMap profile = signIn();
    // Replaced after the sign-in, so the session is a normal one and just the profile handed to
    // the home lacks an id. Spaces are used to check that a blank id is treated as missing.
    profile.insert(u"studentId"_s, u"  "_s);
    StudentHomeConnected *home = openHome(profile);
    EXPECT_EQ(home->summaryCounts(), (QList<int>{0, 0, 0}));
    EXPECT_EQ(shownText(home, u"studentHomeNoticesMessage"_s), u"تعذر تحديد رقم الطالب لعرض الإشعارات."_s);
    // The transport card depends on the school alone.
    EXPECT_TRUE(home->transportEnabled());
}

TEST_F(StudentHomeTest, AWidthChangeReadsTheCountsAgain)
{
    const QVariantMap profile = signIn();
    StudentHomeConnected *home = openHome(profile);
    EXPECT_EQ(home->summaryCounts(), (QList<int>{0, 0, 0}));
    // Added after the first load. The counts do not follow the store by themselves in this test;
    // the resize below is what makes the home read again.
    seedAttendance(u"a1"_s, managerDay(u"غائب"_s, u"2026-12-01"_s));
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{u"transportEnabled"_s, true}});
    window->resize(window->width() + 40, window->height());
    // Counts and transport switch are reloaded separately, so the condition waits until both show
    // the new data.
    EXPECT_TRUE(waitUntil([&] { return home->summaryCounts() == QList<int>{0, 1, 0} && home->transportEnabled(); }));
    EXPECT_EQ(shownText(home, u"studentHomeCount_absent"_s), u"1"_s);
}

// --- Transport switch

struct TransportSwitchCase
{
    const char *label;
    // Optional, because a field that is missing and a field that holds false are separate cases,
    // although both leave the service off.
    std::optional<QJsonValue> value; // nothing: the field is missing
    bool enabled;
};

class StudentHomeTransportTest : public StudentHomeTest, public ::testing::WithParamInterface<TransportSwitchCase>
{
};

TEST_P(StudentHomeTransportTest, OnlyABooleanTrueEnablesTheService)
{
    const TransportSwitchCase &c = GetParam();
    QJsonObject school{{u"name"_s, u"النور"_s}};
    if (c.value)
        school.insert(u"transportEnabled"_s, *c.value);
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, school);
    // The signed-in student belongs to sch1, the school seeded just above, which is how the home
    // gets to this switch.
    StudentHomeConnected *home = openHome(signIn());
    ASSERT_NE(home->transportCard(), nullptr);
    EXPECT_EQ(home->transportEnabled(), c.enabled);
    EXPECT_EQ(home->transportCard()->isActive(), c.enabled);
    EXPECT_EQ(home->transportCard()->title(), u"النقل المدرسي"_s);
    EXPECT_EQ(home->transportCard()->subtitle(), c.enabled ? u"عرض تفاصيل السائق والرحلة وتتبع الحافلة"_s
                                                           : u"الخدمة غير مفعّلة في المدرسة حاليًا"_s);

    // The card can be tapped in both states. Enabled, it pushes the transport page; disabled, it
    // explains itself in a dialog and pushes nothing, which the rest of the test checks.
    if (c.enabled) {
        QWidget *page = tapAndWaitForPush(home, u"studentHomeTransport"_s);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), u"studentTransportPage"_s);
        EXPECT_EQ(page->property("profile").toMap(), home->profile());
        return;
    }
    const int depth = window->depth();
    tap(home->transportCard());
    QDialog *dialog = nullptr;
    // The lambda stores the dialog while it waits, so the pointer is set once the assertion has
    // passed.
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"studentHomeTransportDisabled"_s)) != nullptr; }));
    EXPECT_EQ(shownText(dialog, u"studentHomeTransportDisabledText"_s), u"ميزة النقل المدرسي غير متاحة في مدرستك حاليًا."_s);
    auto *ok = find<QAbstractButton>(dialog, u"studentHomeTransportDisabledOk"_s);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), u"حسنًا"_s);
    ok->click();
    EXPECT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(u"studentHomeTransportDisabled"_s) == nullptr; }));
    // An unchanged depth shows that closing the dialog does not go on to open the transport page.
    EXPECT_EQ(window->depth(), depth);
}

// The text "true" and the number 1 both become true through QVariant::toBool(), so the home has to
// check the type of the value and not just convert it. Otherwise these two cases would switch the
// service on.
INSTANTIATE_TEST_SUITE_P(Values, StudentHomeTransportTest,
                         ::testing::Values(TransportSwitchCase{"true", QJsonValue(true), true},
                                           TransportSwitchCase{"text", QJsonValue(u"true"_s), false},
                                           TransportSwitchCase{"one", QJsonValue(1), false},
                                           TransportSwitchCase{"false", QJsonValue(false), false},
                                           TransportSwitchCase{"missing", std::nullopt, false}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(StudentHomeTest, AMissingSchoolLeavesTheServiceDisabled)
{
    // No school document is seeded. openHome() still waits for transportLoaded, so the signal must
    // also be sent when there is no school to read.
    StudentHomeConnected *home = openHome(signIn());
    EXPECT_FALSE(home->transportEnabled());
    EXPECT_FALSE(home->transportCard()->isActive());
}

// --- Where the tiles and cards lead

TEST_F(StudentHomeTest, EachTileAndCountOpensItsScreenWithItsArguments)
{
    const QVariantMap profile = signIn();
    StudentHomeConnected *home = openHome(profile);
    struct Case { QString control; QString screen; QVariantMap properties; };
    const QString schoolId = profile.value(u"schoolId"_s).toString();
    const QString studentId = profile.value(u"studentId"_s).toString();
    // Each row names a control, the objectName of the screen it pushes and the properties that
    // screen must carry. The present and absent counts open the same attendance page as the tile
    // but with a status filter, while the tile passes an empty one. The contact page gets two ids
    // in place of the profile.
    const Case cases[] = {
        {u"studentHomeTile_marks"_s, u"studentMarksPage"_s,
         {{u"profile"_s, profile}, {u"focusSubject"_s, QString()}, {u"initialTab"_s, 0}}},
        {u"studentHomeTile_attendance"_s, u"studentAttendancePage"_s, {{u"profile"_s, profile}, {u"statusFilter"_s, QString()}}},
        {u"studentHomeTile_lessonPlans"_s, u"studentLessonPlansPage"_s, {{u"profile"_s, profile}}},
        {u"studentHomeTile_notifications"_s, u"studentNotificationsConnectedPage"_s, {{u"profile"_s, profile}}},
        {u"studentHomeTile_schedule"_s, u"studentSchedulePage"_s, {{u"profile"_s, profile}, {u"examScheduleId"_s, QString()}}},
        {u"studentHomeTile_behavior"_s, u"studentBehaviorPage"_s, {{u"profile"_s, profile}}},
        {u"studentHomeTile_payments"_s, u"studentPaymentsPage"_s, {{u"profile"_s, profile}}},
        {u"studentHomeTile_contact"_s, u"studentContactPage"_s, {{u"schoolId"_s, schoolId}, {u"studentId"_s, studentId}}},
        {u"studentHomeSummary_present"_s, u"studentAttendancePage"_s, {{u"profile"_s, profile}, {u"statusFilter"_s, u"حاضر"_s}}},
        {u"studentHomeSummary_absent"_s, u"studentAttendancePage"_s, {{u"profile"_s, profile}, {u"statusFilter"_s, u"غائب"_s}}},
        {u"studentHomeSummary_new"_s, u"studentNotificationsConnectedPage"_s, {{u"profile"_s, profile}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control.toStdString());
        QWidget *page = tapAndWaitForPush(home, c.control);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), c.screen);
        // A property the page does not have reads as an invalid QVariant, which does not equal an
        // empty QString. A renamed or forgotten property therefore fails even where an empty value
        // is expected.
        for (auto it = c.properties.begin(); it != c.properties.end(); ++it)
            EXPECT_EQ(page->property(it.key().toUtf8().constData()), it.value()) << it.key().toStdString();
        // The same home serves every row, so it has to be on top again before the next control is
        // tapped.
        backTo(home);
    }
    // Checked apart from the table, because the page is recognised by its class and is given no
    // arguments to compare.
    QWidget *about = tapAndWaitForPush(home, u"studentHomeTile_about"_s);
    EXPECT_NE(qobject_cast<AboutPage *>(about), nullptr);
}

TEST_F(StudentHomeTest, TheTilesKeepTheirOrderAndLabels)
{
    StudentHomeConnected *home = openHome(signIn());
    const QStringList keys{u"marks"_s, u"attendance"_s, u"lessonPlans"_s, u"notifications"_s, u"schedule"_s,
                           u"behavior"_s, u"payments"_s, u"contact"_s, u"about"_s};
    const QStringList labels{u"درجاتي"_s, u"حضوري"_s, u"التحضير والواجبات"_s, u"الإشعارات"_s, u"جدولي"_s,
                             u"السلوك والنشاط"_s, u"المدفوعات"_s, u"حول مدرستنا"_s, u"حول البرنامج"_s};
    window->resize(1236, 900); // five to a row: the first row holds the first five, right to left
    // Positions are read below, so the five-column layout must be in place first. With fewer
    // columns the fourth or fifth tile would start a new row and break the comparison.
    ASSERT_TRUE(waitUntil([&] { return home->gridColumns() == 5; }));
    // Starts at the largest int, so the first tile passes and sets the edge for the second.
    int previousRight = INT_MAX;
    for (int i = 0; i < keys.size(); ++i) {
        auto *tile = find<QWidget>(home, u"studentHomeTile_"_s + keys.at(i));
        ASSERT_NE(tile, nullptr) << keys.at(i).toStdString();
        EXPECT_EQ(tile->property("label").toString(), labels.at(i));
        // Positions are compared within the first row alone. The sixth tile starts the next row at
        // the right again, so its edge would not be smaller than that of the fifth; labels are
        // still checked for all nine.
        if (i < 5) {
            EXPECT_LT(tile->geometry().right(), previousRight) << keys.at(i).toStdString();
            previousRight = tile->geometry().right();
        }
    }
}

// --- Latest notices

TEST_F(StudentHomeTest, ShowsTheTwoNewestListedNoticesAndOpensTheirScreens)
{
    const QVariantMap profile = signIn();
    // By date the order is beh (9th), pay (8th), quiz (3rd), mark (2nd), old (1st), then the
    // undated one. The first two are of types hidden from lists, so quiz and mark are left as the
    // two newest. The space in " tuitionPayment" checks that the type is trimmed before it is
    // tested.
    seedNotice(u"old"_s, {{u"type"_s, u"marks"_s}, {u"title"_s, u"قديم"_s}, {u"createdAt"_s, u"2026-12-01T08:00:00Z"_s}});
    seedNotice(u"quiz"_s, {{u"type"_s, u"quizMark"_s}, {u"title"_s, u"كوز"_s}, {u"sentByName"_s, u"أ. علي"_s},
                           {u"message"_s, u"درجة الكوز"_s}, {u"createdAt"_s, u"2026-12-03T08:00:00Z"_s}});
    seedNotice(u"mark"_s, {{u"type"_s, u" marks "_s}, {u"subjectName"_s, u" الرياضيات "_s},
                           {u"createdAt"_s, u"2026-12-02T08:00:00Z"_s}});
    seedNotice(u"beh"_s, {{u"type"_s, u"behavior"_s}, {u"title"_s, u"سلوك"_s}, {u"createdAt"_s, u"2026-12-09T08:00:00Z"_s}});
    seedNotice(u"pay"_s, {{u"type"_s, u" tuitionPayment"_s}, {u"createdAt"_s, u"2026-12-08T08:00:00Z"_s}});
    seedNotice(u"undated"_s, {{u"type"_s, u"general"_s}, {u"title"_s, u"بلا تاريخ"_s}});

    StudentHomeConnected *home = openHome(profile);
    // Waiting for the second notice means that both are there before the first one is read.
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(home, u"studentHomeNotice_1"_s) != nullptr; }));
    EXPECT_EQ(find<QWidget>(home, u"studentHomeNotice_0"_s)->property("noticeId").toString(), u"quiz"_s);
    EXPECT_EQ(find<QWidget>(home, u"studentHomeNotice_1"_s)->property("noticeId").toString(), u"mark"_s);
    EXPECT_EQ(find<QWidget>(home, u"studentHomeNotice_2"_s), nullptr);
    EXPECT_EQ(shownText(home, u"studentHomeNoticeTitle_0"_s), u"كوز"_s);
    EXPECT_EQ(shownText(home, u"studentHomeNoticeTitle_1"_s), u"إشعار"_s); // no title: the fallback
    // The text is the sender, a line break and the message. A notice without a sender is shown as
    // coming from the administration, and without a message the line break remains at the end.
    EXPECT_EQ(shownText(home, u"studentHomeNoticeText_0"_s), u"أ. علي\nدرجة الكوز"_s);
    EXPECT_EQ(shownText(home, u"studentHomeNoticeText_1"_s), u"الإدارة\n"_s);
    for (const QString &name : {u"studentHomeNoticeTitle_0"_s, u"studentHomeNoticeTitle_1"_s})
        EXPECT_EQ(find<QLabel>(home, name)->font().weight(), QFont::Black) << name.toStdString();

    // A quiz mark opens the notices list, not the marks screen; a marks notice the marks on its subject.
    QWidget *list = tapAndWaitForPush(home, u"studentHomeNotice_0"_s);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->objectName(), u"studentNotificationsConnectedPage"_s);
    backTo(home);
    QWidget *marks = tapAndWaitForPush(home, u"studentHomeNotice_1"_s);
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->objectName(), u"studentMarksPage"_s);
    // The subject was stored with spaces around it. It reaches the marks page trimmed, so that it
    // can be compared with the subject names there.
    EXPECT_EQ(marks->property("focusSubject").toString(), u"الرياضيات"_s);
    EXPECT_EQ(marks->property("initialTab").toInt(), 0);
    backTo(home);
    // The preview never marks what it opened as read.
    EXPECT_FALSE(stored(u"notifications"_s, u"quiz"_s).contains(u"isRead"_s));
}

TEST_F(StudentHomeTest, TheNoticesFollowNewRecordsAndReadOnesAreLighter)
{
    const QVariantMap profile = signIn();
    // A behaviour notice is hidden from the preview, so the home must show the "no notices"
    // message although a record exists.
    seedNotice(u"behOnly"_s, {{u"type"_s, u"behavior"_s}, {u"createdAt"_s, u"2026-12-01T08:00:00Z"_s}});
    StudentHomeConnected *home = openHome(profile);
    EXPECT_TRUE(waitUntil([&] { return shownText(home, u"studentHomeNoticesMessage"_s) == u"لا توجد إشعارات حالياً."_s; }));

    // Written while the home is open and without a resize, so the preview has to pick up new
    // records by itself, unlike the counts.
    seedNotice(u"plan"_s, {{u"type"_s, u"lessonPlan"_s}, {u"title"_s, u"تحضير"_s}, {u"isRead"_s, true},
                           {u"createdAt"_s, u"2026-12-02T08:00:00Z"_s}});
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(home, u"studentHomeNotice_0"_s) != nullptr; }));
    // Unread titles use Black, as in the test above; a read one is still listed, just in a lighter
    // weight.
    EXPECT_EQ(find<QLabel>(home, u"studentHomeNoticeTitle_0"_s)->font().weight(), QFont::DemiBold);
    EXPECT_FALSE(find<QWidget>(home, u"studentHomeNotice_0"_s)->property("unread").toBool());
    QWidget *plans = tapAndWaitForPush(home, u"studentHomeNotice_0"_s);
    ASSERT_NE(plans, nullptr);
    EXPECT_EQ(plans->objectName(), u"studentLessonPlansPage"_s);
}

TEST(StudentHomeNotices, UndatedNoticesSortLast)
{
    // Notice c is the newest but of a hidden type. d is the one dated notice left, so it comes
    // first. a has no date and b has one that cannot be parsed; both count as undated and keep
    // their input order, so a takes the second place and b is cut off by the limit of two.
    const QList<QVariantMap> notices{
        {{u"id"_s, u"a"_s}, {u"type"_s, u"general"_s}},
        {{u"id"_s, u"b"_s}, {u"type"_s, u"general"_s}, {u"createdAt"_s, u"not a date"_s}},
        {{u"id"_s, u"c"_s}, {u"type"_s, u"managerAbsence"_s},
         {u"createdAt"_s, QVariant::fromValue(*Timestamp::parse(u"2026-12-09T08:00:00Z"_s))}},
        {{u"id"_s, u"d"_s}, {u"type"_s, u"general"_s},
         {u"createdAt"_s, QVariant::fromValue(*Timestamp::parse(u"2026-12-01T08:00:00Z"_s))}},
    };
    const QList<QVariantMap> latest = StudentHomeConnected::latestNotices(notices);
    ASSERT_EQ(latest.size(), 2);
    EXPECT_EQ(latest.at(0).value(u"id"_s), u"d"_s); // the hidden newer one is dropped
    EXPECT_EQ(latest.at(1).value(u"id"_s), u"a"_s); // undated ones keep their order, after it
}

// The notices read on a screen above the home no longer count as new once the home shows again.
TEST_F(StudentHomeTest, TheNewCountFollowsNoticesReadOnAScreenAbove)
{
    seedNotice(u"n1"_s, {{"title", "أ"}, {"isRead", false}});
    seedNotice(u"n2"_s, {{"title", "ب"}, {"isRead", false}});
    StudentHomeConnected *home = openHome(signIn());
    ASSERT_EQ(home->summaryCounts(), (QList<int>{0, 0, 2}));
    auto *above = new QWidget;
    show(above);
    // Seeding the same ids again replaces both notices with read ones, standing in for what a
    // notices screen above the home would have done.
    seedNotice(u"n1"_s, {{"title", "أ"}, {"isRead", true}});
    seedNotice(u"n2"_s, {{"title", "ب"}, {"isRead", true}});
    // Created after the first load and just before the pop, so the signal it waits for is the one
    // caused by the home showing again.
    QSignalSpy counts(home, &StudentHomeConnected::summaryLoaded);
    window->popPage(above);
    ASSERT_TRUE(waitUntil([&] { return counts.count() > 0; }));
    EXPECT_EQ(home->summaryCounts(), (QList<int>{0, 0, 0}));
    EXPECT_EQ(shownText(home, u"studentHomeCount_new"_s), u"0"_s);
}

// --- Activity

TEST_F(StudentHomeTest, AReturnToTheForegroundRecordsActivityWithoutReloading)
{
    // The clock counts microseconds, hence the factor of 1000 on the milliseconds. The step added
    // further down, 3600 times a million, is one hour and moves the stamp from 09:00 to 10:00.
    qint64 now = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    // Captures by reference, so changing the variable later moves the clock without installing a
    // new source.
    NorvoClock::setSource([&now] { return now; });
    const QVariantMap profile = signIn();
    const QString uid = currentUid();

    // Built by hand instead of with openHome(), because both spies are needed for the whole test
    // and not just until the first load has ended.
    auto *home = new StudentHomeConnected(profile);
    QSignalSpy recorded(home, &StudentHomeConnected::activityRecorded);
    QSignalSpy counts(home, &StudentHomeConnected::summaryLoaded);
    show(home);
    ASSERT_TRUE(waitUntil([&] { return recorded.count() >= 1 && counts.count() >= 1; }));
    // The first load may signal more than once, so later checks compare with these two values and
    // not with a fixed number.
    const int loads = int(counts.count());
    const int recordings = int(recorded.count());
    EXPECT_EQ(stored(u"users"_s, uid).value(u"lastSeenAt"_s).toString(), u"2026-12-16T09:00:00.000Z"_s);

    // Leaving the foreground records nothing; coming back records again, and only that.
    now += 3600LL * 1000 * 1000;
    // Present in the store but not yet counted. If the return to the foreground reloaded the
    // summary, the present count would become 1.
    seedAttendance(u"a1"_s, managerDay(u"حاضر"_s, u"2026-12-16"_s));
    // The handler is called directly, since a test cannot reliably change the real application
    // state. The first two calls must not record anything; an extra recording from them would
    // break the exact count below.
    home->_onApplicationStateChanged(Qt::ApplicationInactive);
    home->_onApplicationStateChanged(Qt::ApplicationHidden);
    home->_onApplicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return recorded.count() >= recordings + 1; }));
    // Lets events that are already queued run, so that a surplus recording or reload has a chance
    // to show before the exact counts are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorded.count(), recordings + 1);
    EXPECT_EQ(stored(u"users"_s, uid).value(u"lastSeenAt"_s).toString(), u"2026-12-16T10:00:00.000Z"_s);
    // The number of loads is unchanged and the counts are still zero despite the new record, so
    // coming back wrote the stamp and read nothing for the summary.
    EXPECT_EQ(counts.count(), loads);
    EXPECT_EQ(home->summaryCounts(), (QList<int>{0, 0, 0}));
}

TEST_F(StudentHomeTest, AFailedRecordingOnlyGoesToTheDebugOutput)
{
    const QVariantMap profile = signIn();
    StudentHomeConnected *home = openHome(profile);
    // openHome() has already waited for the first stamp, so this spy starts at zero and counts the
    // failing one.
    QSignalSpy recorded(home, &StudentHomeConnected::activityRecorded);
    // Set up once the home is open, so the captured lines come from the failing stamp and not from
    // the first load.
    CapturedLog log;
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 4, 500);
    home->_onApplicationStateChanged(Qt::ApplicationActive);
    // The signal comes after a failed attempt too: it marks the end of the attempt, not its
    // success.
    ASSERT_TRUE(waitUntil([&] { return recorded.count() == 1; }));
    EXPECT_TRUE(log.contains(u"Student activity update failed: "_s)) << log.lines().join(u'\n').toStdString();
    // The home is still on top, so the failure has not opened another screen over what the student
    // is doing.
    EXPECT_EQ(window->top(), home);
}

// --- Account actions

TEST_F(StudentHomeTest, SignOutEndsTheSessionWithoutAsking)
{
    StudentHomeConnected *home = openHome(signIn());
    auto *signOut = find<QAbstractButton>(home, u"studentHomeSignOut"_s);
    ASSERT_NE(signOut, nullptr);
    EXPECT_EQ(signOut->toolTip(), u"تسجيل خروج"_s);
    signOut->click();
    // No dialog is answered between the click and this wait, so a confirmation step would leave
    // the user signed in and fail the test.
    EXPECT_TRUE(waitUntil([&] { return currentUid().isEmpty(); }));
}

TEST_F(StudentHomeTest, TheCapTileOffersTheStudentAccountSwitcher)
{
    StudentHomeConnected *home = openHome(signIn());
    tap(find<QWidget>(home, u"studentHomeCapTile"_s));
    QWidget *entry = nullptr;
    // Searched from the window and not from the home, so the entry is found wherever in the window
    // it is shown. The lambda keeps the pointer for the tap that follows.
    ASSERT_TRUE(waitUntil([&] { return (entry = findShown<QWidget>(window.get(), u"studentHomeSwitchAccount"_s)) != nullptr; }));
    EXPECT_EQ(shownText(entry, u"studentHomeSwitchLine"_s), u"إضافة حساب طالب آخر أو التبديل بين الحسابات"_s);
    tap(entry);
    AccountSwitcherSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = window->findChild<AccountSwitcherSheet *>()) != nullptr; }));
    // The sheet must be in the mode for the student role alone, so the expected value is asked
    // from modeFor() with that one role instead of being written out here.
    EXPECT_EQ(sheet->mode(), AccountSwitcherSheet::modeFor(QSet<QString>{u"student"_s}));
}

} // namespace
