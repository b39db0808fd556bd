// The teacher's daily plans against the stand-in, as a signed-in teacher three hours east of UTC:
// the row a send writes (the picked day's local midnight in UTC), the live list of this school's
// daily plans by their local day, the refused and the failed sends, and the stand-in's refusal of
// a plan in another teacher's name.
#include "fixed_time_zone.h"
#include "timetables/timetables_fixture.h"

#include "plans/teacher_daily_plan_page.h"
#include "services/norvo_clock.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/field_value.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Both accounts get the same password. SetUp signs in only the first; the second is there so that
// its uid can be put into a row as somebody else's.
const QString kDailyTeacher = u"daily.teacher"_s;
const QString kDailyOther = u"daily.other"_s;
const QString kDailyPassword = u"daily-pass-1"_s;

// The ids are built from the names, so a test can tell which assignment a stored row came from.
// The section id uses the trimmed name while the name itself stays raw: a section of two spaces
// gives the id "c-" and the name "  ".
QVariantMap dailyAssignment(const QString &subject, const QString &grade, const QString &section)
{
    return {{u"schoolId"_s, u"s1"_s}, {u"subject"_s, subject},   {u"subjectId"_s, u"sub-"_s + subject},
            {u"gradeId"_s, u"g-"_s + grade}, {u"gradeName"_s, grade}, {u"sectionId"_s, u"c-"_s + section.trimmed()},
            {u"sectionName"_s, section}};
}

// A day the picker offers whatever the year the tests run in.
QDate dailyPickableDay()
{
    // 5 March lies inside the picker's range in any year. The send test writes the matching UTC
    // text by hand as 03-04T21:00, so month and day have to change in both places together.
    return QDate(QDate::currentDate().year(), 3, 5);
}

// Signs a teacher of two schools in, shows an empty navigator and lets each test push the page
// itself, because the clock or the rows often have to be prepared first. The helpers work on the
// page that open() stored last, so open() comes before any of them.
class TeacherDailyPlanTest : public TimetablesUiTest
{
protected:
    void SetUp() override
    {
        TimetablesUiTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"النور"_s}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{u"name"_s, u"الأمل"_s}});
        teacherUid = seedAccount(kDailyTeacher, kDailyPassword,
                                 {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"أحمد علي"_s},
                                  {u"schoolIds"_s, QJsonArray{u"s1"_s, u"s2"_s}}});
        otherUid = seedAccount(kDailyOther, kDailyPassword,
                               {{u"role"_s, u"teacher"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
        // The account must be seeded before it can sign in. Pages are opened after this, so their
        // reads and writes go out under this teacher's name.
        signInAs(kDailyTeacher, kDailyPassword);
        auto nav = std::make_unique<NorvoNavigator>();
        // The raw pointer is taken before the move further down empties nav; from then on window
        // owns the navigator and this member only looks at it.
        navigator = nav.get();
        navigator->resize(900, 1100);
        navigator->show();
        window = std::move(nav);
    }

    void TearDown() override
    {
        // Neither pointer owns its widget. They are cleared first so that nothing in the fixture
        // points at widgets the base TearDown may destroy.
        page = nullptr;
        navigator = nullptr;
        TimetablesUiTest::TearDown();
    }

    QList<QVariantMap> assignments() const
    {
        // The second assignment has a section name of blanks only, which the dropdown entry and
        // the card line have to leave out.
        return {dailyAssignment(u"رياضيات"_s, u"الخامس"_s, u"أ"_s), dailyAssignment(u"علوم"_s, u"السادس"_s, u"  "_s)};
    }

    // The screen on the navigator; with assignments, once its list has come.
    TeacherDailyPlanPage *open(std::optional<QList<QVariantMap>> list = std::nullopt)
    {
        page = new TeacherDailyPlanPage({{u"fullName"_s, u"أحمد علي"_s}}, u"s1"_s, u"مدرسة النور"_s,
                                        list.value_or(assignments()));
        navigator->push(page);
        // An omitted list means the two default assignments, so the plan list is expected and
        // waited for: the busy mark gone and either a card or the empty card shown. An explicitly
        // empty list skips the wait, because then the page shows only its note and the condition
        // would not be met.
        if (!list || !list->isEmpty()) {
            EXPECT_TRUE(waitUntil([&] {
                return !findShown(page, u"teacherDailyPlanListBusy"_s)
                       && (findShown(page, u"teacherDailyPlanCard"_s) || findShown(page, u"teacherDailyPlanEmptyCard"_s));
            }));
        }
        return page;
    }

    QDialog *openPicker()
    {
        QTest::mouseClick(find<DovraneWatermarkCard>(page, u"teacherDailyPlanDate"_s), Qt::LeftButton);
        QDialog *dialog = nullptr;
        // The lambda stores the dialog as it looks for it, so after a wait that ran out the result
        // is null and the caller has to check it.
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
        return dialog;
    }

    // Picks a day through the dialog as a user would and waits until the page has taken it over.
    // An ASSERT here returns from this helper only; the calling test is marked as failed but runs
    // on.
    void pickDay(const QDate &day)
    {
        QDialog *dialog = openPicker();
        ASSERT_TRUE(dialog);
        dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(day);
        dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return page->planDay() == day; }));
    }

    void fill(const QString &title, const QString &details)
    {
        find<QLineEdit>(page, u"teacherDailyPlanLessonTitle"_s)->setText(title);
        find<QPlainTextEdit>(page, u"teacherDailyPlanDetails"_s)->setPlainText(details);
    }

    // Presses the send button and waits for the send to end.
    bool send()
    {
        // True means that the send ended, not that it succeeded: a failed add emits sendFinished
        // as well. A refused press emits nothing, so this helper would wait in vain there, and the
        // test for empty details presses the button itself.
        bool finished = false;
        // Connected before the click, so that a signal emitted during the click is not missed.
        const auto connection =
            QObject::connect(page, &TeacherDailyPlanPage::sendFinished, [&] { finished = true; });
        find<QPushButton>(page, u"teacherDailyPlanSend"_s)->click();
        const bool done = waitUntil([&] { return finished; });
        // The lambda holds a reference to a local of this call; left connected, the next send
        // would write to a variable that no longer exists.
        QObject::disconnect(connection);
        return done;
    }

    // Gives one entry per card in the order findChildren returns them, with an empty string where
    // a card lacks the label. Lists taken for two label names therefore line up card by card.
    QStringList shownTexts(const QString &name) const
    {
        QStringList texts;
        for (const DovraneWatermarkCard *card : page->findChildren<DovraneWatermarkCard *>(u"teacherDailyPlanCard"_s)) {
            // A card just added waits for the event loop to be shown; only one hidden on purpose is gone.
            if (card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide))
                continue;
            const auto *label = card->findChild<QLabel *>(name);
            texts << (label ? label->text() : QString());
        }
        return texts;
    }

    static void seedPlan(const QString &id, QJsonObject fields)
    {
        StandIn::seedDocument(u"lesson_plans"_s, id, fields);
    }

    // A minimal daily plan of the signed-in teacher. It has no title, subject or grade unless
    // extra brings them, which is how the tests reach the fallback texts.
    QJsonObject dailyRow(const QString &schoolId, const QString &planDate, QJsonObject extra = {}) const
    {
        QJsonObject row{{u"entryType"_s, u"dailyPlan"_s}, {u"teacherId"_s, teacherUid}, {u"teacherUid"_s, teacherUid},
                        {u"schoolId"_s, schoolId},        {u"planDate"_s, planDate},    {u"details"_s, u"خطة"_s}};
        // insert() replaces an existing key, so extra can also override the fields set above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it.key(), it.value());
        return row;
    }

    // As a member it is in force before SetUp runs and until after TearDown, so the dates made by
    // the page and those made by the test share one offset.
    FixedTimeZone zone;
    AppLook look;
    QString teacherUid;
    QString otherUid;
    NorvoNavigator *navigator = nullptr;
    TeacherDailyPlanPage *page = nullptr;
};

// Follows one plan from the picker to the stored row and back into the list. A cancelled pick
// comes first and must leave today's date; then a real pick, a send, the row field by field, the
// card, and a second send with the choices left as they are.
TEST_F(TeacherDailyPlanTest, SendsTheChosenAssignmentForThePickedDaysLocalMidnight)
{
    open();
    EXPECT_EQ(shownText(page, u"teacherDailyPlanTitle"_s), u"الخطة اليومية - مدرسة النور"_s);
    // A blank section leaves the entry at the subject and the grade.
    EXPECT_EQ(entriesOf(page, u"teacherDailyPlanAssignment"_s),
              (QStringList{u"رياضيات • الخامس • شعبة أ"_s, u"علوم • السادس"_s}));
    EXPECT_EQ(shownText(page, u"teacherDailyPlanEmpty"_s), u"لا توجد خطط يومية سابقة."_s);
    EXPECT_EQ(shownText(page, u"teacherDailyPlanDateText"_s), QDate::currentDate().toString(u"dd/MM/yyyy"_s));

    // The picker starts at the plan date and offers 1 January of last year to 1 January of next year.
    QDialog *dialog = openPicker();
    ASSERT_TRUE(dialog);
    auto *calendar = dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s);
    const int year = QDate::currentDate().year();
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    EXPECT_EQ(calendar->minimumDate(), QDate(year - 1, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(year + 1, 1, 1));
    dialog->findChild<QPushButton *>(u"norvoDatePickerCancel"_s)->click();
    // The next openPicker() takes whatever open picker it finds, so this one has to be gone before
    // pickDay() runs.
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"norvoDatePicker"_s); }));
    EXPECT_EQ(page->planDay(), QDate::currentDate());

    ASSERT_TRUE(choose(page, u"teacherDailyPlanAssignment"_s, u"علوم • السادس"_s));
    pickDay(dailyPickableDay());
    EXPECT_EQ(shownText(page, u"teacherDailyPlanDateText"_s), dailyPickableDay().toString(u"dd/MM/yyyy"_s));
    // The blanks around both texts must not reach the row; the expected title and details below
    // are the trimmed ones.
    fill(u" الدرس الثالث "_s, u"  الأهداف والنشاط  "_s);
    ASSERT_TRUE(send());
    EXPECT_TRUE(waitForSnack(u"تم إرسال الخطة اليومية إلى اللجنة."_s));
    EXPECT_TRUE(find<QLineEdit>(page, u"teacherDailyPlanLessonTitle"_s)->text().isEmpty());
    EXPECT_TRUE(find<QPlainTextEdit>(page, u"teacherDailyPlanDetails"_s)->toPlainText().isEmpty());

    const QMap<QString, QVariantMap> rows = storedCollection(u"lesson_plans"_s);
    ASSERT_EQ(rows.size(), 1);
    // The document id ends in an underscore and the sender's uid. What stands before that is not
    // checked here.
    EXPECT_TRUE(rows.firstKey().endsWith(u"_"_s + teacherUid)) << rows.firstKey().toStdString();
    QVariantMap row = rows.first();
    // Both times depend on when the test runs. They are checked for being readable timestamps and
    // then taken out, so that the rest can be compared as one map.
    for (const QString &key : {u"createdAt"_s, u"updatedAt"_s}) {
        EXPECT_TRUE(Timestamp::parse(row.value(key).toString()).has_value()) << key.toStdString();
        row.remove(key);
    }
    // Three hours east of UTC, the picked day's midnight is 21:00 UTC of the day before.
    const QVariantMap expected{
        {u"entryType"_s, u"dailyPlan"_s},
        {u"teacherId"_s, teacherUid},
        {u"teacherUid"_s, teacherUid},
        {u"teacherName"_s, u"أحمد علي"_s},
        {u"schoolId"_s, u"s1"_s},
        {u"schoolName"_s, u"مدرسة النور"_s},
        {u"subjectId"_s, u"sub-علوم"_s},
        {u"subjectName"_s, u"علوم"_s},
        {u"gradeId"_s, u"g-السادس"_s},
        {u"gradeName"_s, u"السادس"_s},
        {u"sectionId"_s, u"c-"_s},
        {u"sectionName"_s, u"  "_s},
        {u"title"_s, u"الدرس الثالث"_s},
        {u"details"_s, u"الأهداف والنشاط"_s},
        {u"planDate"_s, u"%1-03-04T21:00:00.000Z"_s.arg(year)},
    };
    // Comparing whole maps makes a surplus field fail just like a missing one. The blank section
    // name is expected unchanged, since only the title and the details are trimmed.
    EXPECT_EQ(row, expected);

    // Listed under the day that was picked, not under its UTC day.
    const QString line = dailyPickableDay().toString(u"dd/MM/yyyy"_s) + u" • السادس"_s;
    // The card arrives through the live list some time after the send has ended, hence the wait.
    // The line stops at the grade because the section is blank.
    ASSERT_TRUE(waitUntil([&] { return shownTexts(u"teacherDailyPlanCardLine"_s) == QStringList{line}; }))
        << shownTexts(u"teacherDailyPlanCardLine"_s).join(u" | "_s).toStdString();

    // The assignment and the day stay: the same plan again is a second row, listed too.
    EXPECT_EQ(page->chosenIndex(), 1);
    // An empty title is accepted; the details alone are required.
    fill(QString(), u"مراجعة"_s);
    ASSERT_TRUE(send());
    EXPECT_EQ(storedCollection(u"lesson_plans"_s).size(), 2);
    EXPECT_TRUE(waitUntil([&] { return shownTexts(u"teacherDailyPlanCardLine"_s) == QStringList{line, line}; }));
    EXPECT_EQ(shownTexts(u"teacherDailyPlanCardSubject"_s), (QStringList{u"علوم"_s, u"علوم"_s}));
    // A daily plan tells nobody: no notice, no push.
    EXPECT_TRUE(storedCollection(u"notifications"_s).isEmpty());
    // Both sends are covered, since these checks come after the second.
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// The dates are stored as 21:00 UTC, which is midnight of the next day here: 10 February 21:00 has
// to show as 11/02 and 1 March 21:00 as 02/03.
TEST_F(TeacherDailyPlanTest, ListsThisSchoolsDailyPlansByTheirLocalDayNewestFirst)
{
    seedPlan(u"p1"_s, dailyRow(u"s1"_s, u"2026-02-10T21:00:00.000Z"_s,
                               {{u"subjectName"_s, u"رياضيات"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s}}));
    seedPlan(u"p2"_s, dailyRow(u"s1"_s, u"2026-03-01T21:00:00.000Z"_s,
                               {{u"subjectName"_s, u"علوم"_s}, {u"gradeName"_s, u"السادس"_s}, {u"sectionName"_s, u" "_s}}));
    // Its plan date is plain words, not a timestamp. Such a row is kept, sorted last and shown
    // without a date; lacking a subject, it gets the general word for one.
    seedPlan(u"p3"_s, dailyRow(u"s1"_s, u"الأسبوع القادم"_s, {{u"gradeName"_s, u"الخامس"_s}}));
    // Never listed: another school, another kind of entry, another teacher's plan.
    seedPlan(u"x1"_s, dailyRow(u"s2"_s, u"2026-03-02T21:00:00.000Z"_s, {{u"subjectName"_s, u"مدرسة أخرى"_s}}));
    // Dated later than both dated plans that belong in the list, so if it slipped through it would
    // stand at the top.
    QJsonObject preparation = dailyRow(u"s1"_s, u"2026-03-03T21:00:00.000Z"_s, {{u"subjectName"_s, u"تحضير"_s}});
    preparation.insert(u"entryType"_s, u"preparation"_s);
    preparation.insert(u"ownerId"_s, teacherUid);
    seedPlan(u"x2"_s, preparation);
    QJsonObject other = dailyRow(u"s1"_s, u"2026-03-03T21:00:00.000Z"_s, {{u"subjectName"_s, u"مدرس آخر"_s}});
    // Only teacherId changes; teacherUid still names the signed-in teacher. The row must stay out
    // even so, which means teacherId has to match too.
    other.insert(u"teacherId"_s, otherUid);
    seedPlan(u"x3"_s, other);

    open();
    EXPECT_EQ(shownTexts(u"teacherDailyPlanCardSubject"_s), (QStringList{u"علوم"_s, u"رياضيات"_s, u"مادة"_s}));
    EXPECT_EQ(shownTexts(u"teacherDailyPlanCardLine"_s),
              (QStringList{u"02/03/2026 • السادس"_s, u"11/02/2026 • الخامس • شعبة أ"_s, u"الخامس"_s}));
    EXPECT_FALSE(findShown(page, u"teacherDailyPlanEmpty"_s));

    // The list follows the collection live.
    seedPlan(u"p4"_s, dailyRow(u"s1"_s, u"2026-04-01T21:00:00.000Z"_s, {{u"subjectName"_s, u"لغة"_s}}));
    // value(0) gives an empty string while the list is empty, so polling needs no size check. The
    // new plan is dated latest and must come first.
    EXPECT_TRUE(waitUntil([&] { return shownTexts(u"teacherDailyPlanCardSubject"_s).value(0) == u"لغة"_s; }));
    // Without a grade and a section the line is the date alone, with no separator left over.
    EXPECT_EQ(shownTexts(u"teacherDailyPlanCardLine"_s).value(0), u"02/04/2026"_s);
    saveScreenshot(window.get(), u"teacher_daily_plan"_s);
}

TEST_F(TeacherDailyPlanTest, EmptyDetailsAreRefusedAndWriteNothing)
{
    open();
    fill(u"عنوان"_s, u" \n  "_s);
    // A refused press ends without sendFinished, so the flag is watched here instead of calling
    // send().
    bool finished = false;
    QObject::connect(page, &TeacherDailyPlanPage::sendFinished, [&] { finished = true; });
    find<QPushButton>(page, u"teacherDailyPlanSend"_s)->click();
    EXPECT_TRUE(waitForSnack(u"اكتب تفاصيل الخطة اليومية أولاً."_s));
    // Checked once the message is up, when the press has been dealt with; before that a false flag
    // would prove nothing.
    EXPECT_FALSE(finished);
    EXPECT_FALSE(page->isSending());
    EXPECT_EQ(find<QLineEdit>(page, u"teacherDailyPlanLessonTitle"_s)->text(), u"عنوان"_s);
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).isEmpty());
}

TEST_F(TeacherDailyPlanTest, AFailedAddKeepsTheFieldsAndLeavesNoRow)
{
    // Until a day is picked the plan is dated the moment the screen opened.
    const QDateTime opened(QDate(2026, 3, 5), QTime(0, 30), Qt::LocalTime);
    // The clock counts in microseconds, hence the factor of 1000 on the milliseconds.
    NorvoClock::setSource([opened] { return opened.toMSecsSinceEpoch() * 1000; });
    open();
    // The fixed time is dropped as soon as the page is open, so the plan date expected below can
    // only come from the moment of opening and not from the send.
    NorvoClock::setSource({});
    fill(u"عنوان"_s, u"تفاصيل الخطة"_s);
    // One POST fails with status 500 and the next goes through. Naming the method keeps reads of
    // the same path from using the failure up.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    ASSERT_TRUE(send());
    const QString phrase = u"تعذر إرسال الخطة اليومية: "_s;
    const QString bar = snackStartingWith(phrase);
    // The text after the phrase is the error itself, which is not pinned down; it only must not be
    // empty.
    EXPECT_TRUE(bar.startsWith(phrase) && bar.size() > phrase.size()) << bar.toStdString();
    EXPECT_EQ(find<QLineEdit>(page, u"teacherDailyPlanLessonTitle"_s)->text(), u"عنوان"_s);
    EXPECT_EQ(find<QPlainTextEdit>(page, u"teacherDailyPlanDetails"_s)->toPlainText(), u"تفاصيل الخطة"_s);
    EXPECT_TRUE(find<QPushButton>(page, u"teacherDailyPlanSend"_s)->isEnabled());
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).isEmpty());

    // The fields as they were go through on the next press.
    ASSERT_TRUE(send());
    const QMap<QString, QVariantMap> rows = storedCollection(u"lesson_plans"_s);
    ASSERT_EQ(rows.size(), 1);
    // Without a pick the time of day is kept: 00:30 local on 5 March is 21:30 UTC on 4 March, not
    // the 21:00 that a picked day gives.
    EXPECT_EQ(rows.first().value(u"planDate"_s), u"2026-03-04T21:30:00.000Z"_s);
    EXPECT_TRUE(waitUntil([&] { return shownTexts(u"teacherDailyPlanCardLine"_s).value(0).startsWith(u"05/03/2026"_s); }));
}

TEST_F(TeacherDailyPlanTest, WithoutAssignmentsOnlyTheNoteIsShown)
{
    // The empty list is passed explicitly, because an omitted one would be replaced by the default
    // assignments.
    open(QList<QVariantMap>());
    EXPECT_EQ(shownText(page, u"teacherDailyPlanNoAssignments"_s), u"لا توجد مواد مرتبطة بك في هذه المدرسة."_s);
    EXPECT_FALSE(find(page, u"teacherDailyPlanSend"_s));
    EXPECT_FALSE(find(page, u"teacherDailyPlanAssignment"_s));
}

// The stand-in holds a daily plan to its sender, whatever the client writes.
struct ForeignPlanCase
{
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char *name;
    // True puts the other teacher's uid into that field, false the signed-in teacher's own.
    bool foreignTeacherId;
    bool foreignTeacherUid;
};

// The fixture already derives from a test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second test base.
class TeacherDailyPlanForeignName : public TeacherDailyPlanTest, public ::testing::WithParamInterface<ForeignPlanCase>
{
};

TEST_P(TeacherDailyPlanForeignName, IsRefusedByTheStandIn)
{
    // Written past the page, which fills both ids with the sender's own uid and so could not
    // produce such a row.
    const QVariantMap row{{u"entryType"_s, u"dailyPlan"_s},
                          {u"teacherId"_s, GetParam().foreignTeacherId ? otherUid : teacherUid},
                          {u"teacherUid"_s, GetParam().foreignTeacherUid ? otherUid : teacherUid},
                          {u"schoolId"_s, u"s1"_s},
                          {u"details"_s, u"خطة"_s},
                          {u"planDate"_s, u"2026-03-04T21:00:00.000Z"_s},
                          {u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
    // Any exception counts as the refusal; the check after it shows that the row was not kept
    // either.
    EXPECT_THROW(wait(NorvoFirestoreCompat::instance().collection(u"lesson_plans"_s).add(row)), std::exception);
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).isEmpty());
}

// The pair of two false flags is left out, as that row would be the teacher's own plan.
INSTANTIATE_TEST_SUITE_P(Names, TeacherDailyPlanForeignName,
                         ::testing::Values(ForeignPlanCase{"TeacherId", true, false},
                                           ForeignPlanCase{"TeacherUid", false, true},
                                           ForeignPlanCase{"Both", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The two static functions have to undo each other: midnight on 5 March becomes 21:00 UTC on 4
// March, and the same text must read as 05/03 again. They need no page or account, only the fixed
// zone.
TEST(TeacherDailyPlanRules, TheStoredDayIsTheLocalMidnightInUtc)
{
    const FixedTimeZone zone;
    EXPECT_EQ(TeacherDailyPlanPage::planDateText(QDateTime(QDate(2026, 3, 5), QTime(0, 0))), u"2026-03-04T21:00:00.000Z"_s);
    EXPECT_EQ(TeacherDailyPlanPage::pastPlanLine({{u"planDate"_s, u"2026-03-04T21:00:00.000Z"_s},
                                                  {u"gradeName"_s, u"الخامس"_s}}),
              u"05/03/2026 • الخامس"_s);
}

} // namespace
