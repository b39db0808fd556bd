// The school accounts statement from the accounts screen: the dialog's choices reach the statement
// document as its bounds, labels and placement, read back from the printed text.
#include "accounts_search_fixture.h"

#include "accounts/school_accounts_statement.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "support/fixed_time_zone.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QSpinBox>

namespace {

// 1 May 2024, 12:00 in the fixed zone (UTC+3).
constexpr qint64 statementTodayMs = 1714554000000;

// These tests open the statement dialog from the accounts screen, make choices in it and read the
// outcome from the printed text. openStatement starts the report and leaves it pending at the
// dialog, the choose and pick helpers change rows, and printStatement confirms and waits for the
// end. Clock and time zone are both fixed: the dialog's first dates come from today, and the
// bounds of a period depend on local midnight.
class SchoolAccountsStatementTest : public AccountsSearchTest
{
protected:
    void SetUp() override
    {
        AccountsSearchTest::SetUp();
        // The source delivers microseconds, hence the factor of 1000 on a value in milliseconds.
        // It is set before any page opens, because the dialog takes its first day from it.
        NorvoClock::setSource([] { return statementTodayMs * 1000; });
        // The only student with a paid amount on record; the other three check that unpaid
        // accounts are printed as well.
        seedStudent(u"s1"_s, u"sch1"_s, {{"fullName", "أحمد"}, {"gradeName", "الأول"}, {"tuitionFee", 1000000},
                                         {"tuitionPaid", 250000}});
        // The grade is under "grade" here and must be offered and printed like the ones under
        // "gradeName".
        seedStudent(u"s2"_s, u"sch1"_s, {{"fullName", "باسم"}, {"grade", "الثاني"}, {"tuitionFee", 800000}});
        // A gradeName of blanks counts as no grade, which puts this student under the heading for
        // an unspecified one.
        seedStudent(u"s3"_s, u"sch1"_s, {{"fullName", "جميل"}, {"gradeName", "  "}, {"tuitionFee", 600000}});
        // A deleted student still belongs in the statement, and the grade is still offered in the
        // list.
        seedStudent(u"s4"_s, u"sch1"_s,
                    {{"fullName", "داود"}, {"gradeName", "الثالث"}, {"isDeleted", true}, {"tuitionFee", 500000}});
    }

    void TearDown() override
    {
        // The clock source is global, so it is taken out here to keep the fixed time from
        // outliving the test.
        NorvoClock::setSource(nullptr);
        AccountsSearchTest::TearDown();
    }

    QList<QueryDocumentSnapshot> schoolFolder() { return folder({u"s1"_s, u"s2"_s, u"s3"_s, u"s4"_s}); }

    // Returns with the report still pending. The dialog can be null if it did not appear, so
    // callers check it before going on.
    QDialog *openStatement(SchoolAccountsPage *page)
    {
        start(page->_printSchoolReport(schoolFolder()), page);
        return openDialog(u"accountsStatementDialog"_s);
    }

    // Picks an entry by its visible text. A failed ASSERT leaves only this helper, not the calling
    // test, which goes on with the choice unmade.
    void choose(const QString &comboName, const QString &text)
    {
        QDialog *dialog = openDialog(u"accountsStatementDialog"_s);
        ASSERT_NE(dialog, nullptr);
        auto *combo = find<QComboBox>(dialog, comboName);
        ASSERT_NE(combo, nullptr);
        // findText gives -1 for an unknown text, and setting that index would clear the selection
        // without any error.
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        // Setting the index from code emits currentIndexChanged, but not the activated signal of a
        // user's own pick.
        combo->setCurrentIndex(index);
    }

    void choosePeriod(const QString &text) { choose(u"accountsStatementPeriod"_s, text); }

    // The value is a label named after its row with "Value" added. Without a dialog the result is
    // an empty string, so a wait can poll this without a crash.
    QString rowValue(const QString &rowName)
    {
        QDialog *dialog = openDialog(u"accountsStatementDialog"_s);
        return dialog ? shownText(dialog, rowName + u"Value"_s) : QString();
    }

    // Taps the date row and picks the day (or cancels the picker).
    void pickDate(const QString &rowName, const QDate &day, bool confirm = true)
    {
        press(u"accountsStatementDialog"_s, rowName);
        QDialog *picker = openDialog(u"norvoDatePicker"_s);
        ASSERT_NE(picker, nullptr);
        auto *calendar = find<QCalendarWidget>(picker, u"norvoDatePickerCalendar"_s);
        ASSERT_NE(calendar, nullptr);
        calendar->setSelectedDate(day);
        press(u"norvoDatePicker"_s, confirm ? u"norvoDatePickerConfirm"_s : u"norvoDatePickerCancel"_s);
        // The picker must be gone before the row is read, since its answer is passed on only after
        // it closes.
        ASSERT_TRUE(dialogGone(u"norvoDatePicker"_s));
        // An empty text tells settlePick that the picker was cancelled and that there is no new
        // value to wait for.
        settlePick(rowName, confirm ? day.toString(u"yyyy/MM/dd"_s) : QString());
    }

    // The picker's answer reaches the dialog from the event loop: wait for the row to show it (or,
    // for a cancelled picker, let the loop run once).
    void settlePick(const QString &rowName, const QString &shown)
    {
        // After a cancel the row should stay as it was, so there is no change to wait for, only a
        // chance for a wrong one to show up.
        if (shown.isEmpty()) {
            QCoreApplication::processEvents();
            // The second pass gives its turn to anything the first one queued.
            QCoreApplication::processEvents();
            return;
        }
        // On failure the value the row really shows is printed, which tells a late update from a
        // wrong one.
        EXPECT_TRUE(waitUntil([&] { return rowValue(rowName) == shown; })) << rowValue(rowName).toStdString();
    }

    // Taps the time row and sets the twelve-hour clock to the time.
    void pickTime(const QString &rowName, const QTime &time)
    {
        press(u"accountsStatementDialog"_s, rowName);
        QDialog *picker = openDialog(u"norvoTimePicker"_s);
        ASSERT_NE(picker, nullptr);
        // The hour is turned into its twelve-hour form: 18 becomes 6, while 0 and 12 both become
        // 12. With the half of the day set below, 18:05 is entered as 6, 5 and Pm.
        find<QSpinBox>(picker, u"norvoTimePickerHour"_s)->setValue(time.hour() % 12 == 0 ? 12 : time.hour() % 12);
        find<QSpinBox>(picker, u"norvoTimePickerMinute"_s)->setValue(time.minute());
        // Hours 0 to 11 are Am and 12 to 23 are Pm, which tells midnight from noon although both
        // show 12.
        find<QAbstractButton>(picker, time.hour() < 12 ? u"norvoTimePickerAm"_s : u"norvoTimePickerPm"_s)->click();
        press(u"norvoTimePicker"_s, u"norvoTimePickerConfirm"_s);
        ASSERT_TRUE(dialogGone(u"norvoTimePicker"_s));
        settlePick(rowName, time.toString(u"HH:mm"_s));
    }

    // For statements that do get printed: it reads the document back once the report has finished.
    // Tests that expect a refusal press the button themselves, as they have no document to read.
    AccountsPdfText printStatement()
    {
        press(u"accountsStatementDialog"_s, u"accountsStatementPrint"_s);
        EXPECT_TRUE(waitFinished());
        return printedText();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the zone holds for the
    // whole test.
    FixedTimeZone zone;
};

// No choice is made in the dialog, so this also pins its defaults: all grades and the whole
// account.
TEST_F(SchoolAccountsStatementTest, WholeAccountsPrintEveryStudentPaidOrNot)
{
    auto *page = openAccounts();
    ASSERT_NE(openStatement(page), nullptr);
    const AccountsPdfText text = printStatement();
    EXPECT_EQ(printed.first().second, u"كشف حسابات مدرسة النور الأهلية.pdf"_s);
    EXPECT_TRUE(text.has({u"المرحلة: كل المراحل"_s, u"الفترة: كشف كامل للحسابات"_s})) << text.dump().toStdString();
    for (const QString &name : {u"أحمد"_s, u"باسم"_s, u"جميل"_s, u"داود"_s})
        EXPECT_TRUE(text.has(name)) << name.toStdString();
    // A student without a grade under its own heading; the deleted one under its stored grade.
    EXPECT_TRUE(text.has(u"صف غير محدد - 1 طالب"_s)) << text.dump().toStdString();
    EXPECT_TRUE(text.has(u"الثالث - 1 طالب"_s));
    // The count of payments belongs to statements over a period and must be missing from a full
    // one.
    EXPECT_FALSE(text.has(u"عدد الدفعات ضمن الفترة"_s));
}

// Both ends of the day are tested one millisecond apart. Each of s1's amounts is twice the one
// before, so every mix of payments gives its own sum, and 3,300 can only be 1100 + 2200.
TEST_F(SchoolAccountsStatementTest, OneDayCountsPaymentDatesFromMidnightToTheLastMillisecond)
{
    // Local +03: the day runs from 2024-04-30T21:00:00.000Z to 2024-05-01T20:59:59.999Z.
    seedPayment(u"atStart"_s, u"s1"_s, u"sch1"_s, {{"amount", 1100}, {"paymentDate", "2024-04-30T21:00:00.000Z"}});
    seedPayment(u"atEnd"_s, u"s1"_s, u"sch1"_s, {{"amount", 2200}, {"paymentDate", "2024-05-01T20:59:59.999Z"}});
    seedPayment(u"before"_s, u"s1"_s, u"sch1"_s, {{"amount", 4400}, {"paymentDate", "2024-04-30T20:59:59.999Z"}});
    // Exactly midnight of the next day in local time, so it already belongs to 2 May.
    seedPayment(u"after"_s, u"s1"_s, u"sch1"_s, {{"amount", 8800}, {"paymentDate", "2024-05-01T21:00:00.000Z"}});
    // Recorded on the day, paid another: the day goes by the payment date.
    seedPayment(u"recorded"_s, u"s2"_s, u"sch1"_s,
                {{"amount", 16600}, {"createdAt", "2024-05-01T09:00:00.000Z"}, {"paymentDate", "2024-04-20T09:00:00.000Z"}});

    auto *page = openAccounts();
    ASSERT_NE(openStatement(page), nullptr);
    choosePeriod(u"يوم محدد"_s);
    // Today is the day shown first.
    EXPECT_EQ(rowValue(u"accountsStatementDay"_s), u"2024/05/01"_s);
    const AccountsPdfText text = printStatement();
    EXPECT_TRUE(text.has({u"الفترة: يوم 2024/05/01"_s})) << text.dump().toStdString();
    // Only the payments at the two edges are counted, of the five that were seeded.
    EXPECT_TRUE(text.has(u"عدد الدفعات ضمن الفترة: 2"_s)) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"أحمد"_s, u"3,300"_s}));
    // The one payment of s2 was recorded on the day but is dated 20 April. With nothing in the
    // period, the student is left out of the statement.
    EXPECT_FALSE(text.has(u"باسم"_s));
}

TEST_F(SchoolAccountsStatementTest, ADayPickedInTheCalendarIsTheOnePrinted)
{
    seedPayment(u"may5"_s, u"s2"_s, u"sch1"_s, {{"amount", 7700}, {"paymentDate", "2024-05-05T09:00:00.000Z"}});
    // This payment lies on the day shown first. If the pick were ignored, s1 would be printed and
    // the last check would fail.
    seedPayment(u"may1"_s, u"s1"_s, u"sch1"_s, {{"amount", 1100}, {"paymentDate", "2024-05-01T09:00:00.000Z"}});
    auto *page = openAccounts();
    ASSERT_NE(openStatement(page), nullptr);
    choosePeriod(u"يوم محدد"_s);
    // Another day is selected before cancelling, so a picker that passed on its selection anyway
    // would show 2024/05/09.
    pickDate(u"accountsStatementDay"_s, QDate(2024, 5, 9), false); // cancelled: nothing changes
    EXPECT_EQ(rowValue(u"accountsStatementDay"_s), u"2024/05/01"_s);
    pickDate(u"accountsStatementDay"_s, QDate(2024, 5, 5));
    EXPECT_EQ(rowValue(u"accountsStatementDay"_s), u"2024/05/05"_s);
    const AccountsPdfText text = printStatement();
    EXPECT_TRUE(text.has(u"الفترة: يوم 2024/05/05"_s)) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"باسم"_s, u"7,700"_s}));
    EXPECT_FALSE(text.has(u"أحمد"_s));
}

// A range goes by createdAt, unlike a single day, which goes by paymentDate. Start and end are the
// same minute, and the end still takes in the whole of it.
TEST_F(SchoolAccountsStatementTest, ARangeOfOneMinuteGoesByRecordingTimeToItsLastMillisecond)
{
    // 10:00 local is 07:00Z; the range ends at 10:00:59.999 local.
    seedPayment(u"first"_s, u"s2"_s, u"sch1"_s,
                {{"amount", 1100}, {"createdAt", "2024-05-01T07:00:00.000Z"}, {"paymentDate", "2024-04-01T09:00:00.000Z"}});
    seedPayment(u"last"_s, u"s2"_s, u"sch1"_s,
                {{"amount", 2200}, {"createdAt", "2024-05-01T07:00:59.999Z"}, {"paymentDate", "2024-04-01T09:00:00.000Z"}});
    // Recorded one millisecond too early but with a payment date inside the minute, so it would be
    // counted if the range went by paymentDate.
    seedPayment(u"early"_s, u"s2"_s, u"sch1"_s,
                {{"amount", 4400}, {"createdAt", "2024-05-01T06:59:59.999Z"}, {"paymentDate", "2024-05-01T07:00:30.000Z"}});
    // Recorded at 10:01:00.000 local time, the first millisecond after the range.
    seedPayment(u"late"_s, u"s2"_s, u"sch1"_s, {{"amount", 8800}, {"createdAt", "2024-05-01T07:01:00.000Z"}});

    auto *page = openAccounts();
    ASSERT_NE(openStatement(page), nullptr);
    choosePeriod(u"من تاريخ ووقت إلى تاريخ ووقت"_s);
    // Until a time is picked, the range covers the whole of today, from 00:00 to 23:59.
    EXPECT_EQ(rowValue(u"accountsStatementFromTime"_s), u"00:00"_s);
    EXPECT_EQ(rowValue(u"accountsStatementToTime"_s), u"23:59"_s);
    pickTime(u"accountsStatementFromTime"_s, QTime(10, 0));
    pickTime(u"accountsStatementToTime"_s, QTime(10, 0));
    EXPECT_EQ(rowValue(u"accountsStatementToTime"_s), u"10:00"_s);
    const AccountsPdfText text = printStatement();
    EXPECT_TRUE(text.has({u"الفترة:"_s, u"2024/05/01 10:00"_s})) << text.dump().toStdString();
    // The bound runs to 10:00:59.999, but the label shows hours and minutes only.
    EXPECT_FALSE(text.has(u"10:00:59"_s));
    EXPECT_TRUE(text.has(u"عدد الدفعات ضمن الفترة: 2"_s)) << text.dump().toStdString();
    // 1100 + 2200, the payments recorded on the first and the last millisecond of the range.
    EXPECT_TRUE(text.has({u"باسم"_s, u"3,300"_s}));
}

TEST_F(SchoolAccountsStatementTest, AReversedRangeIsRefusedAndNothingPrinted)
{
    // A payment exists at 10:00 local time, so the refusal is about the order of the times and not
    // about an empty period.
    seedPayment(u"any"_s, u"s1"_s, u"sch1"_s, {{"amount", 1100}, {"createdAt", "2024-05-01T07:00:00.000Z"}});
    auto *page = openAccounts();
    ASSERT_NE(openStatement(page), nullptr);
    choosePeriod(u"من تاريخ ووقت إلى تاريخ ووقت"_s);
    pickTime(u"accountsStatementFromTime"_s, QTime(10, 0));
    // One minute before the start is enough for a refusal, while an equal minute is accepted.
    pickTime(u"accountsStatementToTime"_s, QTime(9, 59));
    press(u"accountsStatementDialog"_s, u"accountsStatementPrint"_s);
    EXPECT_EQ(barText(), u"وقت نهاية الفترة يجب أن يكون بعد وقت البداية"_s);
    EXPECT_TRUE(waitFinished());
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(SchoolAccountsStatementTest, APeriodWithoutPaymentsIsReported)
{
    // The payment is dated 10 June and the day chosen is today, 1 May, so the period is empty
    // although the school has payments.
    seedPayment(u"other"_s, u"s1"_s, u"sch1"_s, {{"amount", 1100}, {"paymentDate", "2024-06-10T09:00:00.000Z"}});
    auto *page = openAccounts();
    ASSERT_NE(openStatement(page), nullptr);
    choosePeriod(u"يوم محدد"_s);
    press(u"accountsStatementDialog"_s, u"accountsStatementPrint"_s);
    EXPECT_EQ(barText(), u"لا توجد دفعات ضمن الفترة المحددة"_s);
    EXPECT_TRUE(waitFinished());
    // An empty period gives a message and no document, not a statement without rows.
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(SchoolAccountsStatementTest, OneGradePrintsOnlyItsStudents)
{
    auto *page = openAccounts();
    QDialog *dialog = openStatement(page);
    ASSERT_NE(dialog, nullptr);
    auto *grades = find<QComboBox>(dialog, u"accountsStatementGrade"_s);
    ASSERT_NE(grades, nullptr);
    QStringList offered;
    for (int i = 0; i < grades->count(); ++i)
        offered << grades->itemText(i);
    // One entry for all grades and four for the students' own, with the blank grade and the
    // deleted student's among them.
    ASSERT_EQ(offered.size(), 5) << offered.join(u", "_s).toStdString();
    EXPECT_EQ(offered.first(), u"كل المراحل"_s);
    for (const QString &grade : {u"الأول"_s, u"الثاني"_s, u"الثالث"_s, u"صف غير محدد"_s})
        EXPECT_TRUE(offered.contains(grade)) << grade.toStdString();
    // The chosen grade is stored under "grade" on s2, so filtering has to read the same fields as
    // the list does.
    choose(u"accountsStatementGrade"_s, u"الثاني"_s);
    const AccountsPdfText text = printStatement();
    EXPECT_TRUE(text.has(u"المرحلة: الثاني"_s)) << text.dump().toStdString();
    EXPECT_TRUE(text.has(u"باسم"_s));
    for (const QString &name : {u"أحمد"_s, u"جميل"_s, u"داود"_s})
        EXPECT_FALSE(text.has(name)) << name.toStdString();
}

// Day and range keep values of their own. Each is changed, hidden by switching to the other type
// and looked at again, so a switch that reset or shared them would show.
TEST_F(SchoolAccountsStatementTest, ChoicesStayWhenSwitchingPeriodTypes)
{
    auto *page = openAccounts();
    QDialog *dialog = openStatement(page);
    ASSERT_NE(dialog, nullptr);
    // findShown is used because only visibility matters here: both sets of rows start out hidden
    // and the note is shown.
    EXPECT_EQ(findShown<QWidget>(dialog, u"accountsStatementDay"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(dialog, u"accountsStatementRange"_s), nullptr);
    EXPECT_NE(findShown<QLabel>(dialog, u"accountsStatementNote"_s), nullptr);
    choosePeriod(u"من تاريخ ووقت إلى تاريخ ووقت"_s);
    EXPECT_NE(findShown<QWidget>(dialog, u"accountsStatementRange"_s), nullptr);
    pickDate(u"accountsStatementFromDate"_s, QDate(2024, 4, 2));
    // Only one end of the range is changed for the date and the other for the time, so mixed-up
    // rows would be noticed as well.
    pickTime(u"accountsStatementToTime"_s, QTime(18, 5));
    choosePeriod(u"يوم محدد"_s);
    EXPECT_NE(findShown<QWidget>(dialog, u"accountsStatementDay"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(dialog, u"accountsStatementRange"_s), nullptr);
    // A third date, different from today and from the range's start, so the two types cannot be
    // mistaken for each other.
    pickDate(u"accountsStatementDay"_s, QDate(2024, 3, 3));
    choosePeriod(u"من تاريخ ووقت إلى تاريخ ووقت"_s);
    EXPECT_EQ(rowValue(u"accountsStatementFromDate"_s), u"2024/04/02"_s);
    EXPECT_EQ(rowValue(u"accountsStatementToTime"_s), u"18:05"_s);
    choosePeriod(u"يوم محدد"_s);
    EXPECT_EQ(rowValue(u"accountsStatementDay"_s), u"2024/03/03"_s);
    press(u"accountsStatementDialog"_s, u"accountsStatementCancel"_s);
    EXPECT_TRUE(waitFinished());
    EXPECT_TRUE(printed.isEmpty());
}

// With no students there is nothing to choose, so the report ends at once and does not wait for an
// answer.
TEST_F(SchoolAccountsStatementTest, AnEmptyFolderShowsNoDialog)
{
    auto *page = openAccounts();
    start(page->_printSchoolReport({}), page);
    EXPECT_TRUE(waitFinished());
    EXPECT_EQ(NorvoDialogs::findOpen(u"accountsStatementDialog"_s), nullptr);
}

// --- the choices handed over --------------------------------------------------------------------

struct StatementChoiceCase
{
    const char *label;
    SchoolAccountsStatement::Period period;
    QDate day;
    QDate fromDate;
    QTime fromTime;
    // Dates and times of the range are separate, as in the dialog, and are joined to full moments
    // by the report.
    QDate toDate;
    QTime toTime;
    QString start; // local, yyyy-MM-dd HH:mm:ss.zzz; blank for none
    QString end;
    QString periodLabel;
    // True when payments are placed by the time they were recorded, false when by their payment
    // date. Of the cases below only the ranges set it.
    bool byRecordingTime;
};

// The choices are tested without a screen, but the bounds are local times, so the zone still has
// to be fixed.
class AccountsStatementChoicesTest : public ::testing::TestWithParam<StatementChoiceCase>
{
protected:
    FixedTimeZone zone;
};

TEST_P(AccountsStatementChoicesTest, HandsTheBoundsLabelAndPlacementOver)
{
    const StatementChoiceCase &c = GetParam();
    SchoolAccountsStatement::Choices choices;
    choices.period = c.period;
    choices.day = c.day;
    choices.fromDate = c.fromDate;
    choices.fromTime = c.fromTime;
    choices.toDate = c.toDate;
    choices.toTime = c.toTime;
    // The student list can be empty, because the bounds and labels come from the choices alone.
    const auto report = SchoolAccountsStatement::report(choices, u"مدرسة"_s, {});
    // A missing bound becomes an empty string, so the case without limits can be compared like the
    // others.
    const auto localText = [](const std::optional<QDateTime> &when) {
        if (!when)
            return QString();
        // The text below is the wall-clock time of whatever zone the value carries, so it is only
        // comparable once the value is known to be local.
        EXPECT_EQ(when->timeSpec(), Qt::LocalTime);
        return when->toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
    };
    EXPECT_EQ(localText(report.periodStart), c.start);
    EXPECT_EQ(localText(report.periodEnd), c.end);
    EXPECT_EQ(report.periodLabel, c.periodLabel);
    EXPECT_EQ(report.byRecordingTime, c.byRecordingTime);
    // No grade was set in the choices, and that stands for all grades.
    EXPECT_EQ(report.gradeLabel, u"كل المراحل"_s);
    EXPECT_EQ(report.schoolName, u"مدرسة"_s);
}

const QDate statementMay1(2024, 5, 1);

// Each case also fills the fields its period ignores: "whole" has dates but yields no bounds, and
// "day" uses 7 May while its range says 1 May. In "oneMinute" the start of 10:00:30 is cut back to
// 10:00:00.000 and the end of 10:00 is extended to 10:00:59.999, so seconds never narrow a range.
INSTANTIATE_TEST_SUITE_P(
    Periods, AccountsStatementChoicesTest,
    ::testing::Values(
        StatementChoiceCase{"whole", SchoolAccountsStatement::Period::Whole, statementMay1, statementMay1,
                            QTime(0, 0), statementMay1, QTime(23, 59), u""_s, u""_s,
                            u"كشف كامل للحسابات"_s, false},
        StatementChoiceCase{"day", SchoolAccountsStatement::Period::Day, QDate(2024, 5, 7), statementMay1,
                            QTime(0, 0), statementMay1, QTime(23, 59), u"2024-05-07 00:00:00.000"_s,
                            u"2024-05-07 23:59:59.999"_s, u"يوم 2024/05/07"_s, false},
        StatementChoiceCase{"oneMinute", SchoolAccountsStatement::Period::Range, statementMay1, statementMay1,
                            QTime(10, 0, 30), statementMay1, QTime(10, 0), u"2024-05-01 10:00:00.000"_s,
                            u"2024-05-01 10:00:59.999"_s, u"من 2024/05/01 10:00 إلى 2024/05/01 10:00"_s, true},
        StatementChoiceCase{"overDays", SchoolAccountsStatement::Period::Range, statementMay1, statementMay1,
                            QTime(7, 5), QDate(2024, 5, 3), QTime(16, 45), u"2024-05-01 07:05:00.000"_s,
                            u"2024-05-03 16:45:59.999"_s, u"من 2024/05/01 07:05 إلى 2024/05/03 16:45"_s, true}),
    [](const auto &info) { return std::string(info.param.label); });

// The end counts to the last millisecond of its minute, yet 09:59:59.999 is still before
// 10:00:00.000, so the range is refused. The refusal is thrown by report itself, before anything
// is printed.
TEST(AccountsStatementRangeTest, AnEndBeforeTheStartIsRefused)
{
    SchoolAccountsStatement::Choices choices = SchoolAccountsStatement::Choices::starting(QDate(2024, 5, 1));
    choices.period = SchoolAccountsStatement::Period::Range;
    choices.fromTime = QTime(10, 0);
    choices.toTime = QTime(9, 59);
    try {
        SchoolAccountsStatement::report(choices, u"مدرسة"_s, {});
        // Reached only if report returned normally; without this line a missing exception would
        // pass unnoticed.
        ADD_FAILURE() << "no refusal";
    } catch (const NorvoError &error) {
        // The same text appears in the message bar when the dialog is used, so the screen passes
        // it on unchanged.
        EXPECT_EQ(error.message(), u"وقت نهاية الفترة يجب أن يكون بعد وقت البداية"_s);
    }
}

} // namespace
