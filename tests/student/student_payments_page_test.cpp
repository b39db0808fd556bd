// The student's payments screen, signed in as the student against the stand-in: the account
// tiles, the payment reminder, the due dates, the timeline and the refresh action.
#include "student/pages/student_payments_page.h"
#include "student_portal_fixture.h"
#include "support/fixed_time_zone.h"

#include <QFont>
#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The path under which documents are read. The failure tests use it both for the schedule and for
// the account, so an armed failure hits whichever matching read comes next.
const QString kPaymentsRoute = u"/rest/v1/norvo_documents"_s;

class StudentPaymentsPageTest : public StudentPortalTest
{
protected:
    void TearDown() override
    {
        // The page goes first, so that it is no longer alive when the base fixture takes its own
        // state down.
        m_page.reset();
        StudentPortalTest::TearDown();
    }

    // The screen for the profile, shown, once its first loads have all ended.
    StudentPaymentsPage *open(const QVariantMap &profile)
    {
        // The fixture owns the page. Opening another one destroys the first, and pointers returned
        // earlier then dangle.
        m_page = std::make_unique<StudentPaymentsPage>(profile);
        m_page->resize(900, 1600);
        m_page->show();
        // The spy is attached after the page is built and shown, which works because the loads end
        // later, in the event loop. A load that ended inside the constructor would go uncounted
        // and the wait would run out.
        QSignalSpy finished(m_page.get(), &StudentPaymentsPage::loadsFinished);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }));
        showAdded();
        return m_page.get();
    }

    // Presses refresh and waits for the loads it started.
    void refresh()
    {
        // The spy has to exist before the click, so that it counts just the loads ending from here
        // on and not those of the first opening.
        QSignalSpy finished(m_page.get(), &StudentPaymentsPage::loadsFinished);
        auto *button = find<QToolButton>(m_page.get(), u"studentPaymentsRefresh"_s);
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
        showAdded();
    }

    // A widget added to a shown layout is shown by a queued call: run it before looking.
    static void showAdded() { QCoreApplication::sendPostedEvents(); }

    // The timeline entries on screen, top to bottom.
    QList<QWidget *> shownItems() const
    {
        QList<QWidget *> items;
        for (QWidget *item : m_page->findChildren<QWidget *>(u"studentPaymentItem"_s))
            if (!item->isHidden())
                items << item;
        return items;
    }

    static QString itemText(const QWidget *item, const QString &name)
    {
        const auto *label = item->findChild<QLabel *>(name);
        // A missing label gives an empty text, so a row without it shows up as a difference in the
        // comparison and not as a crash.
        return label ? label->text() : QString();
    }

    // The default account owes 800,000. A caller's fields replace the default as a whole, so
    // passing an empty object gives a record with no fee at all, not the default one.
    QVariantMap signInOwing(QJsonObject studentFields = {{u"tuitionFee"_s, 900000}, {u"tuitionPaid"_s, 100000}})
    {
        return signInStudent(u"st_pay"_s, u"stu1"_s, u"sch1"_s, {}, studentFields);
    }

    AppLook m_look;
    // Declared before m_page, so it is built earlier and destroyed later than the page, whose
    // dates are shown in local time.
    FixedTimeZone m_zone;
    std::unique_ptr<StudentPaymentsPage> m_page;
};

// ---------------------------------------------------------------------------------------------
// The account card

struct TileCase
{
    // A free sentence that is added to failure messages. The suite has no name generator, so it
    // may contain spaces.
    const char *what;
    QJsonObject student;
    QString fee;
    QString paid;
    QString remaining;
    // The tile's tone property: green when a discount applies or the fee is fully paid, amber
    // otherwise.
    QString remainingTone;
    QString struck;       // empty: none
    QString discountLine; // empty: none
};

class StudentPaymentsTiles : public StudentPaymentsPageTest, public ::testing::WithParamInterface<TileCase>
{
};

TEST_P(StudentPaymentsTiles, ShowTheFeeRulesFigures)
{
    const TileCase &c = GetParam();
    StudentPaymentsPage *page = open(signInOwing(c.student));

    EXPECT_EQ(shownText(page, u"studentPaymentsFeeTileValue"_s), c.fee) << c.what;
    EXPECT_EQ(shownText(page, u"studentPaymentsPaidTileValue"_s), c.paid) << c.what;
    EXPECT_EQ(shownText(page, u"studentPaymentsRemainingTileValue"_s), c.remaining) << c.what;
    EXPECT_EQ(find(page, u"studentPaymentsRemainingTile"_s)->property("tone").toString(), c.remainingTone) << c.what;
    EXPECT_EQ(find(page, u"studentPaymentsPaidTile"_s)->property("tone").toString(), u"green"_s) << c.what;
    EXPECT_EQ(find(page, u"studentPaymentsFeeTile"_s)->property("tone").toString(), u"blue"_s) << c.what;
    // An empty expectation also covers the absence of the struck-out figure.
    EXPECT_EQ(shownText(page, u"studentPaymentsRemainingTileStruck"_s), c.struck) << c.what;
    // Guarded because the label need not exist without a discount, and its font could then not be
    // read.
    if (!c.struck.isEmpty())
        EXPECT_TRUE(find<QLabel>(page, u"studentPaymentsRemainingTileStruck"_s)->font().strikeOut()) << c.what;
    EXPECT_EQ(shownText(page, u"studentPaymentsDiscountLine"_s), c.discountLine) << c.what;
    EXPECT_EQ(shownText(page, u"studentPaymentsStudentName"_s), u"طالب stu1"_s);
}

// Ten percent of 1,500,000 is 150,000, so the fee is 1,350,000 and 350,000 remains after paying
// 1,000,000; the struck figure is what would remain without the discount, 500,000. A blank note is
// dropped, while a real one keeps its trailing space. Amounts may be stored as text, but the
// discount switch must be a real boolean: "true" leaves 500,000 undiscounted. NaN and Infinity
// count as 0, and an account with no fee stays amber although nothing remains.
INSTANTIATE_TEST_SUITE_P(
    Accounts, StudentPaymentsTiles,
    ::testing::Values(
        TileCase{"a percent discount with part paid",
                 {{u"tuitionFee"_s, 1500000},
                  {u"tuitionPaid"_s, 1000000},
                  {u"tuitionDiscountEnabled"_s, true},
                  {u"tuitionDiscountType"_s, u"percent"_s},
                  {u"tuitionDiscountValue"_s, 10},
                  {u"tuitionDiscountNote"_s, u"خصم الأخوة "_s}},
                 u"1,350,000 د.ع"_s, u"1,000,000 د.ع"_s, u"350,000 د.ع"_s, u"green"_s, u"500,000 د.ع"_s,
                 u"القسط قبل الخصم: 1,500,000 د.ع • مقدار الخصم: 150,000 د.ع • القسط بعد الخصم: 1,350,000 د.ع • خصم الأخوة "_s},
        TileCase{"a discount without a note",
                 {{u"tuitionFee"_s, 800000},
                  {u"tuitionPaid"_s, 0},
                  {u"tuitionDiscountEnabled"_s, true},
                  {u"tuitionDiscountType"_s, u"amount"_s},
                  {u"tuitionDiscountValue"_s, u"100000"_s},
                  {u"tuitionDiscountNote"_s, u"   "_s}},
                 u"700,000 د.ع"_s, u"0 د.ع"_s, u"700,000 د.ع"_s, u"green"_s, u"800,000 د.ع"_s,
                 u"القسط قبل الخصم: 800,000 د.ع • مقدار الخصم: 100,000 د.ع • القسط بعد الخصم: 700,000 د.ع"_s},
        TileCase{"fully paid without a discount",
                 {{u"tuitionFee"_s, 900000}, {u"tuitionPaid"_s, 900000}},
                 u"900,000 د.ع"_s, u"900,000 د.ع"_s, u"0 د.ع"_s, u"green"_s, {}, {}},
        TileCase{"money still owed", {{u"tuitionFee"_s, 600000}, {u"tuitionPaid"_s, u"250000"_s}},
                 u"600,000 د.ع"_s, u"250,000 د.ع"_s, u"350,000 د.ع"_s, u"amber"_s, {}, {}},
        TileCase{"nothing set", {}, u"0 د.ع"_s, u"0 د.ع"_s, u"0 د.ع"_s, u"amber"_s, {}, {}},
        TileCase{"a discount switched on only as text",
                 {{u"tuitionFee"_s, 500000},
                  {u"tuitionDiscountEnabled"_s, u"true"_s},
                  {u"tuitionDiscountType"_s, u"percent"_s},
                  {u"tuitionDiscountValue"_s, 50}},
                 u"500,000 د.ع"_s, u"0 د.ع"_s, u"500,000 د.ع"_s, u"amber"_s, {}, {}},
        TileCase{"a stored amount that is not a number",
                 {{u"tuitionFee"_s, u"NaN"_s}, {u"tuitionPaid"_s, u"Infinity"_s}},
                 u"0 د.ع"_s, u"0 د.ع"_s, u"0 د.ع"_s, u"amber"_s, {}, {}}));

TEST_F(StudentPaymentsPageTest, AMissingStudentRecordCountsAsAnEmptyAccount)
{
    const QVariantMap profile = signInOwing();
    QVariantMap other = profile;
    // Only the page's profile names the unknown student; the signed-in account keeps its own. The
    // page must treat the absent record as zeros and not as a failed load.
    other.insert(u"studentId"_s, u"no-such-student"_s);
    StudentPaymentsPage *page = open(other);
    EXPECT_EQ(shownText(page, u"studentPaymentsRemainingTileValue"_s), u"0 د.ع"_s);
    EXPECT_EQ(shownText(page, u"studentPaymentsTimelineEmpty"_s), u"لا توجد دفعات مسجلة بعد"_s);
    EXPECT_NE(findShown(page, u"studentPaymentsInfo"_s), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The reminder

struct ReminderCase
{
    const char *what;
    QJsonObject student;
    QList<QJsonObject> reminders;
    QList<QJsonObject> payments;
    QString shown; // empty: no reminder box
};

// Without a due date the field is left out altogether, not stored as an empty text, so the cases
// cover a reminder that has no such key.
QJsonObject paymentsReminder(const QString &createdAt, const QString &dueDate = {}, const QString &studentId = u"stu1"_s)
{
    QJsonObject reminder{{u"studentId"_s, studentId},
                         {u"type"_s, u"dovranePaymentReminder"_s},
                         {u"title"_s, u"تذكير بالدفع"_s},
                         {u"createdAt"_s, createdAt}};
    if (!dueDate.isEmpty())
        reminder.insert(u"dueDate"_s, dueDate);
    return reminder;
}

// Leaves 800,000 owed, so the cases using it depend on the reminder and payment times alone.
const QJsonObject kOwing{{u"tuitionFee"_s, 900000}, {u"tuitionPaid"_s, 100000}};

class StudentPaymentsReminder : public StudentPaymentsPageTest, public ::testing::WithParamInterface<ReminderCase>
{
};

TEST_P(StudentPaymentsReminder, ShowsTheNewestReminderOnlyWhileItIsStillDue)
{
    const ReminderCase &c = GetParam();
    const QVariantMap profile = signInOwing(c.student);
    // The reminders are stored as rem0, rem1 and so on, in table order. The case with several puts
    // the newest first, so taking the last one would fail.
    for (int i = 0; i < c.reminders.size(); ++i)
        StandIn::seedDocument(u"notifications"_s, u"rem%1"_s.arg(i), c.reminders.at(i));
    for (int i = 0; i < c.payments.size(); ++i)
        StandIn::seedDocument(u"tuition_payments"_s, u"pay%1"_s.arg(i), c.payments.at(i));
    StudentPaymentsPage *page = open(profile);
    EXPECT_EQ(shownText(page, u"studentPaymentsReminder"_s), c.shown) << c.what;
}

// A reminder of 10:00 is settled by a payment recorded at 11:00 but not by one of 09:00. Where
// createdAt is missing, paymentDate stands in. The size of the payment does not matter: an amount
// of 1 is enough. With several reminders only the newest counts, so a payment of 10 January does
// not settle that of 20 January. A fully paid account shows none.
INSTANTIATE_TEST_SUITE_P(
    Reminders, StudentPaymentsReminder,
    ::testing::Values(
        ReminderCase{"a payment recorded after the reminder",
                     kOwing,
                     {paymentsReminder(u"2026-01-05T10:00:00Z"_s, u"2026-01-15T09:00:00Z"_s)},
                     {{{u"studentId"_s, u"stu1"_s}, {u"amount"_s, 100000}, {u"createdAt"_s, u"2026-01-05T11:00:00Z"_s}}},
                     {}},
        ReminderCase{"a payment recorded before the reminder",
                     kOwing,
                     {paymentsReminder(u"2026-01-05T10:00:00Z"_s, u"2026-01-15T09:00:00Z"_s)},
                     {{{u"studentId"_s, u"stu1"_s}, {u"amount"_s, 100000}, {u"createdAt"_s, u"2026-01-05T09:00:00Z"_s}}},
                     u"مطلوب تسديد دفعة جديدة قبل 2026/01/15."_s},
        ReminderCase{"a payment without a recording time counts by its payment date",
                     kOwing,
                     {paymentsReminder(u"2026-01-05T10:00:00Z"_s, u"2026-01-15T09:00:00Z"_s)},
                     {{{u"studentId"_s, u"stu1"_s}, {u"amount"_s, 1}, {u"paymentDate"_s, u"2026-01-05T12:00:00Z"_s}}},
                     {}},
        ReminderCase{"a reminder without a due date", kOwing, {paymentsReminder(u"2026-01-05T10:00:00Z"_s)}, {},
                     u"مطلوب تسديد دفعة جديدة."_s},
        ReminderCase{"a due date in 1970 counts as none",
                     kOwing,
                     {paymentsReminder(u"2026-01-05T10:00:00Z"_s, u"1970-01-01T00:00:00Z"_s)},
                     {},
                     u"مطلوب تسديد دفعة جديدة."_s},
        ReminderCase{"the newest of several reminders",
                     kOwing,
                     {paymentsReminder(u"2026-01-20T10:00:00Z"_s, u"2026-02-01T09:00:00Z"_s),
                      paymentsReminder(u"2026-01-01T10:00:00Z"_s, u"2026-01-10T09:00:00Z"_s)},
                     {{{u"studentId"_s, u"stu1"_s}, {u"amount"_s, 1}, {u"createdAt"_s, u"2026-01-10T10:00:00Z"_s}}},
                     u"مطلوب تسديد دفعة جديدة قبل 2026/02/01."_s},
        ReminderCase{"nothing owed", {{u"tuitionFee"_s, 900000}, {u"tuitionPaid"_s, 900000}},
                     {paymentsReminder(u"2026-01-05T10:00:00Z"_s, u"2026-01-15T09:00:00Z"_s)}, {}, {}},
        ReminderCase{"another student's reminder", kOwing,
                     {paymentsReminder(u"2026-01-05T10:00:00Z"_s, {}, u"stu2"_s)}, {}, {}},
        ReminderCase{"no reminder at all", kOwing, {}, {}, {}}));

// ---------------------------------------------------------------------------------------------
// Due dates

TEST_F(StudentPaymentsPageTest, DueDatesListTheReadableDatesAscendingInACollapsedCard)
{
    const QVariantMap profile = signInOwing();
    // Three of the five entries are readable: the text for 1 March, the plain number for 1 January
    // and the map with seconds for 1 February, both counted in seconds. The 1970 date and the
    // words are dropped, which gives the 3 in the subtitle.
    StandIn::seedDocument(u"dovrane_payment_schedules"_s, u"sch1"_s,
                          {{u"schoolId"_s, u"sch1"_s},
                           {u"dates"_s, QJsonArray{u"2026-03-01T09:00:00Z"_s, 1767258000, u"1970-01-01T00:00:00Z"_s,
                                                   u"غير صالح"_s, QJsonObject{{u"seconds"_s, 1769936400}}}}});
    StudentPaymentsPage *page = open(profile);

    ASSERT_NE(findShown(page, u"studentPaymentsDueDates"_s), nullptr);
    EXPECT_EQ(shownText(page, u"studentPaymentsDueDatesSubtitle"_s), u"3 دفعات محددة من الحسابات"_s);
    EXPECT_EQ(findShown(page, u"studentPaymentsDueDatesList"_s), nullptr) << "collapsed at first";
    // The rows are read only after expanding, since the card starts with its list out of sight.
    find<QToolButton>(page, u"studentPaymentsDueDatesToggle"_s)->click();
    ASSERT_NE(findShown(page, u"studentPaymentsDueDatesList"_s), nullptr);
    saveScreenshot(page, u"student_payments_due_dates"_s);

    QStringList rows;
    for (QWidget *row : page->findChildren<QWidget *>(u"studentPaymentsDueDate"_s))
        rows << itemText(row, u"studentPaymentsDueDateTitle"_s) + u" "_s + itemText(row, u"studentPaymentsDueDateText"_s);
    // Numbers are given after sorting, so the March date, stored first, becomes payment 3.
    EXPECT_EQ(rows, (QStringList{u"الدفعة 1 2026/01/01"_s, u"الدفعة 2 2026/02/01"_s, u"الدفعة 3 2026/03/01"_s}));
}

TEST_F(StudentPaymentsPageTest, WithoutDueDatesNoCardShows)
{
    const QVariantMap profile = signInOwing();
    // The single date lies before 1970 and is discarded, so a schedule exists but has nothing to
    // show.
    StandIn::seedDocument(u"dovrane_payment_schedules"_s, u"sch1"_s,
                          {{u"schoolId"_s, u"sch1"_s}, {u"dates"_s, QJsonArray{u"1969-12-31T00:00:00Z"_s}}});
    StudentPaymentsPage *page = open(profile);
    EXPECT_EQ(findShown(page, u"studentPaymentsDueDates"_s), nullptr);
    // The heading shows that the body has been built. Without this check an error or loading state
    // would also pass as having no card.
    EXPECT_NE(findShown(page, u"studentPaymentsHistoryHeading"_s), nullptr);
}

struct ScheduleCase
{
    const char *what;
    // Pairs of document id and content, as the lookup can match on either the id or the schoolId
    // field.
    QList<std::pair<QString, QJsonObject>> schedules;
    QString schoolId;
    QStringList dates; // "yyyy/MM/dd", in order
};

class StudentPaymentsSchedule : public StudentPaymentsPageTest, public ::testing::WithParamInterface<ScheduleCase>
{
};

TEST_P(StudentPaymentsSchedule, FindsTheSchoolsDatesByIdThenBySchoolField)
{
    const ScheduleCase &c = GetParam();
    // The profile is not needed, but the sign-in is: which schedules can be read depends on the
    // student's school.
    signInOwing();
    for (const auto &[id, schedule] : c.schedules)
        StandIn::seedDocument(u"dovrane_payment_schedules"_s, id, schedule);
    QStringList dates;
    // The loader is static and takes the school id directly, so the lookup is tested without
    // building a page.
    for (const QDateTime &date : wait(StudentPaymentsPage::_loadSchedule(c.schoolId)))
        dates << StudentPaymentsPage::_dateText(date.toLocalTime());
    EXPECT_EQ(dates, c.dates) << c.what;
}

// The document stored under the school id comes first, and the schoolId field serves when that has
// no dates. So an empty list under sch1 gives way to legacy-1 with 1 May, and " sch1 " is trimmed
// before matching. A match without dates, a blank id and a school that is not the student's own
// give an empty list. Dates are sorted, January before February.
INSTANTIATE_TEST_SUITE_P(
    Schedules, StudentPaymentsSchedule,
    ::testing::Values(
        ScheduleCase{"the document under the school id",
                     {{u"sch1"_s, {{u"dates"_s, QJsonArray{u"2026-02-01T09:00:00Z"_s, u"2026-01-01T09:00:00Z"_s}}}}},
                     u"sch1"_s,
                     {u"2026/01/01"_s, u"2026/02/01"_s}},
        ScheduleCase{"a document naming the school in schoolId",
                     {{u"legacy-1"_s, {{u"schoolId"_s, u"sch1"_s}, {u"dates"_s, QJsonArray{u"2026-04-01T09:00:00Z"_s}}}}},
                     u" sch1 "_s,
                     {u"2026/04/01"_s}},
        ScheduleCase{"empty dates under the id give way to the schoolId match",
                     {{u"sch1"_s, {{u"dates"_s, QJsonArray{}}}},
                      {u"legacy-1"_s, {{u"schoolId"_s, u"sch1"_s}, {u"dates"_s, QJsonArray{u"2026-05-01T09:00:00Z"_s}}}}},
                     u"sch1"_s,
                     {u"2026/05/01"_s}},
        ScheduleCase{"a schoolId match without dates gives none",
                     {{u"legacy-1"_s, {{u"schoolId"_s, u"sch1"_s}}}},
                     u"sch1"_s,
                     {}},
        ScheduleCase{"another school's dates are not the student's to read",
                     {{u"sch2"_s, {{u"schoolId"_s, u"sch2"_s}, {u"dates"_s, QJsonArray{u"2026-02-01T09:00:00Z"_s}}}}},
                     u"sch2"_s,
                     {}},
        ScheduleCase{"a blank school id", {{u"sch1"_s, {{u"dates"_s, QJsonArray{u"2026-02-01T09:00:00Z"_s}}}}},
                     u"  "_s, {}}));

TEST_F(StudentPaymentsPageTest, AFailedScheduleReadFallsBackToTheStoredDocument)
{
    signInOwing();
    // No schoolId is stored here, so the dates can be reached through the document's id but not
    // through the field.
    StandIn::seedDocument(u"dovrane_payment_schedules"_s, u"sch1"_s,
                          {{u"dates"_s, QJsonArray{u"2026-02-01T09:00:00Z"_s}}});
    // One failure only: the first read is lost and the next one has to deliver the dates.
    StandIn::failNext(kPaymentsRoute, 1, 500, "GET");
    const QList<QDateTime> dates = wait(StudentPaymentsPage::_loadSchedule(u"sch1"_s));
    // Stops the test when the list is empty, because first() on an empty list is undefined.
    ASSERT_EQ(dates.size(), 1);
    EXPECT_EQ(StudentPaymentsPage::_dateText(dates.first().toLocalTime()), u"2026/02/01"_s);
}

// ---------------------------------------------------------------------------------------------
// The timeline

TEST_F(StudentPaymentsPageTest, TimelineOrdersPaymentsAndDeletionsNewestFirstAcrossStoredForms)
{
    const QVariantMap profile = signInOwing();
    // Adds the student's id to each payment, so the entries below differ just in amount and time.
    const auto payment = [](const QString &id, QJsonObject fields) {
        fields.insert(u"studentId"_s, u"stu1"_s);
        StandIn::seedDocument(u"tuition_payments"_s, id, fields);
    };
    // This number counts seconds and the next one milliseconds. They must land on 12 and 14 March
    // 2025; reading either in the other's unit would move it decades or millennia away.
    payment(u"p-seconds"_s, {{u"amount"_s, 250000}, {u"paymentDate"_s, 1741770000}});
    payment(u"p-millis"_s, {{u"amount"_s, 100000}, {u"paymentDate"_s, 1741942800000.0}});
    // The half is rounded up for display: 1234.5 becomes 1,235.
    payment(u"p-iso"_s, {{u"amount"_s, 1234.5}, {u"paymentDate"_s, u"2025-03-16T09:00:00Z"_s}});
    // An amount that is not a number shows as 0, and the payment still keeps its place in the
    // timeline.
    payment(u"p-map"_s, {{u"amount"_s, u"NaN"_s},
                         {u"paymentDate"_s, QJsonObject{{u"seconds"_s, 1742288400}, {u"nanoseconds"_s, 0}}}});
    // This payment and the next have the same payment date, so the recording time decides: 15:00
    // comes above 08:00.
    payment(u"p-early"_s, {{u"amount"_s, 111},
                           {u"paymentDate"_s, u"2025-03-11T09:00:00Z"_s},
                           {u"createdAt"_s, u"2025-03-11T08:00:00Z"_s}});
    payment(u"p-late"_s, {{u"amount"_s, 222},
                          {u"paymentDate"_s, u"2025-03-11T09:00:00Z"_s},
                          {u"createdAt"_s, u"2025-03-11T15:00:00Z"_s}});
    // A deletion is placed by the original payment date, 13 March, although its paymentDate and
    // deletedAt fall in April. It therefore stands between the payments of 14 and 12 March.
    StandIn::seedDocument(u"tuition_payment_deletions"_s, u"d-march"_s,
                          {{u"studentId"_s, u"stu1"_s},
                           {u"amount"_s, 75000},
                           {u"originalPaymentDate"_s, u"2025-03-13T09:00:00Z"_s},
                           {u"paymentDate"_s, u"2025-04-20T09:00:00Z"_s},
                           {u"deletedAt"_s, u"2025-04-21T09:00:00Z"_s},
                           {u"deletedByName"_s, u"  أحمد المحاسب "_s}});
    // With no deletion time and a blank name, neither of the two extra lines may be built, while
    // the badge remains.
    StandIn::seedDocument(u"tuition_payment_deletions"_s, u"d-bare"_s,
                          {{u"studentId"_s, u"stu1"_s},
                           {u"amount"_s, 5000},
                           {u"originalPaymentDate"_s, u"2025-03-10T09:00:00Z"_s},
                           {u"deletedByName"_s, u"  "_s}});
    // Another student's records never reach this student.
    StandIn::seedDocument(u"tuition_payments"_s, u"p-other"_s,
                          {{u"studentId"_s, u"stu2"_s}, {u"amount"_s, 999999}, {u"paymentDate"_s, u"2025-03-30T09:00:00Z"_s}});
    StandIn::seedDocument(u"tuition_payment_deletions"_s, u"d-other"_s,
                          {{u"studentId"_s, u"stu2"_s}, {u"amount"_s, 888888}, {u"originalPaymentDate"_s, u"2025-03-30T09:00:00Z"_s}});

    StudentPaymentsPage *page = open(profile);
    saveScreenshot(page, u"student_payments_timeline"_s);
    const QList<QWidget *> items = shownItems();
    QStringList lines;
    for (const QWidget *item : items)
        lines << itemText(item, u"studentPaymentAmount"_s) + u" | "_s + itemText(item, u"studentPaymentDate"_s);
    EXPECT_EQ(lines, (QStringList{
                         u"0 دينار | تاريخ التسديد: 2025/03/18"_s,
                         u"1,235 دينار | تاريخ التسديد: 2025/03/16"_s,
                         u"100,000 دينار | تاريخ التسديد: 2025/03/14"_s,
                         u"75,000 دينار | تاريخ التسديد: 2025/03/13"_s,
                         u"250,000 دينار | تاريخ التسديد: 2025/03/12"_s,
                         u"222 دينار | تاريخ التسديد: 2025/03/11"_s,
                         u"111 دينار | تاريخ التسديد: 2025/03/11"_s,
                         u"5,000 دينار | تاريخ التسديد: 2025/03/10"_s,
                     }));
    // The positions used below are fixed, so the test stops here if the number of entries differs.
    ASSERT_EQ(items.size(), 8);

    // Position 3 is the 75,000 entry of 13 March, the deletion with full details.
    const QWidget *deleted = items.at(3);
    EXPECT_TRUE(deleted->property("deleted").toBool());
    EXPECT_EQ(itemText(deleted, u"studentPaymentDeletedBadge"_s), u"محذوفة"_s);
    EXPECT_TRUE(deleted->findChild<QLabel *>(u"studentPaymentAmount"_s)->font().strikeOut());
    EXPECT_EQ(itemText(deleted, u"studentPaymentDeletedAt"_s), u"تاريخ الحذف: 2025/04/21"_s);
    EXPECT_EQ(itemText(deleted, u"studentPaymentDeletedBy"_s), u"حذفها: أحمد المحاسب"_s);

    const QWidget *bare = items.at(7);
    EXPECT_EQ(itemText(bare, u"studentPaymentDeletedBadge"_s), u"محذوفة"_s);
    EXPECT_EQ(bare->findChild<QLabel *>(u"studentPaymentDeletedAt"_s), nullptr);
    EXPECT_EQ(bare->findChild<QLabel *>(u"studentPaymentDeletedBy"_s), nullptr);

    // The newest entry is an ordinary payment, which confirms that the badge and the struck-out
    // amount belong to deletions alone.
    const QWidget *paid = items.at(0);
    EXPECT_FALSE(paid->property("deleted").toBool());
    EXPECT_EQ(paid->findChild<QLabel *>(u"studentPaymentDeletedBadge"_s), nullptr);
    EXPECT_FALSE(paid->findChild<QLabel *>(u"studentPaymentAmount"_s)->font().strikeOut());
}

// ---------------------------------------------------------------------------------------------
// Refresh and failures

TEST_F(StudentPaymentsPageTest, RefreshReadsTheAccountAndTheTimelineAgain)
{
    const QVariantMap profile = signInOwing();
    StandIn::seedDocument(u"tuition_payments"_s, u"p1"_s,
                          {{u"studentId"_s, u"stu1"_s}, {u"amount"_s, 100000}, {u"paymentDate"_s, u"2025-03-10T09:00:00Z"_s}});
    StudentPaymentsPage *page = open(profile);
    ASSERT_EQ(shownItems().size(), 1);
    EXPECT_EQ(find<QToolButton>(page, u"studentPaymentsRefresh"_s)->toolTip(), u"تحديث سجل المدفوعات"_s);

    // Payment, paid total and schedule all change while the page is open, so the refresh has to
    // renew each of them to pass the checks below.
    StandIn::seedDocument(u"tuition_payments"_s, u"p2"_s,
                          {{u"studentId"_s, u"stu1"_s}, {u"amount"_s, 300000}, {u"paymentDate"_s, u"2025-04-10T09:00:00Z"_s}});
    seedStudentRecord(u"stu1"_s, u"sch1"_s, {{u"tuitionFee"_s, 900000}, {u"tuitionPaid"_s, 400000}});
    StandIn::seedDocument(u"dovrane_payment_schedules"_s, u"sch1"_s,
                          {{u"dates"_s, QJsonArray{u"2026-02-01T09:00:00Z"_s}}});

    // Pressed twice: the second press's loads are the ones that show, once.
    find<QToolButton>(page, u"studentPaymentsRefresh"_s)->click();
    // Checked straight after the click, before the event loop runs, so the loading state must be
    // set by the press itself.
    EXPECT_NE(findShown(page, u"studentPaymentsLoading"_s), nullptr) << "the body waits for the record again";
    refresh();

    const QList<QWidget *> items = shownItems();
    // Two entries and not four: the loads of both presses must not be added to each other.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(itemText(items.at(0), u"studentPaymentAmount"_s), u"300,000 دينار"_s);
    EXPECT_EQ(shownText(page, u"studentPaymentsPaidTileValue"_s), u"400,000 د.ع"_s);
    // 900,000 less the newly stored 400,000, so the record was read again and not just the
    // timeline.
    EXPECT_EQ(shownText(page, u"studentPaymentsRemainingTileValue"_s), u"500,000 د.ع"_s);
    EXPECT_NE(findShown(page, u"studentPaymentsDueDates"_s), nullptr);
    EXPECT_EQ(findShown(page, u"studentPaymentsLoading"_s), nullptr);
}

TEST_F(StudentPaymentsPageTest, AFailedAccountReadShowsItsErrorAndNothingElse)
{
    const QVariantMap profile = signInOwing();
    // Forty failures are meant to outlast the page's reads, fallbacks included, so that none of
    // them reaches the stored data.
    StandIn::failNext(kPaymentsRoute, 40, 500, "GET");
    StudentPaymentsPage *page = open(profile);
    EXPECT_TRUE(shownText(page, u"studentPaymentsError"_s).startsWith(u"تعذر تحميل الحساب: "_s))
        << shownText(page, u"studentPaymentsError"_s).toStdString();
    // The text must be longer than its fixed opening, which means the error's own message follows
    // it.
    EXPECT_GT(shownText(page, u"studentPaymentsError"_s).size(), QString(u"تعذر تحميل الحساب: "_s).size());
    EXPECT_EQ(findShown(page, u"studentPaymentsAccountCard"_s), nullptr);
    EXPECT_EQ(findShown(page, u"studentPaymentsInfo"_s), nullptr);
    EXPECT_EQ(findShown(page, u"studentPaymentsLoading"_s), nullptr);
}

TEST_F(StudentPaymentsPageTest, AProfileWithoutAStudentReadsNothingAndOffersNoRefresh)
{
    // Built without open(), which would wait for loads to end; with no student there should be
    // none to wait for. The studentId of two spaces must count as blank.
    auto page = std::make_unique<StudentPaymentsPage>(
        QVariantMap{{u"fullName"_s, u"ولي أمر"_s}, {u"studentId"_s, u"  "_s}, {u"role"_s, u"student"_s}});
    page->show();
    EXPECT_EQ(shownText(page.get(), u"studentPaymentsUnlinked"_s), u"حساب الطالب غير مربوط بملف طالب"_s);
    // Uses find and not findShown: the refresh button must not exist at all, not merely be hidden.
    EXPECT_EQ(find(page.get(), u"studentPaymentsRefresh"_s), nullptr);
    EXPECT_EQ(find(page.get(), u"studentPaymentsLoading"_s), nullptr);
    EXPECT_EQ(page->property("profile").toMap().value(u"fullName"_s).toString(), u"ولي أمر"_s);
}

TEST_F(StudentPaymentsPageTest, ALinkedStudentIdServesWhenTheStudentIdIsBlank)
{
    // Signs in as stu1 so that the reads are allowed. The page gets the separate profile below, in
    // which the linked id is the one usable reference to the student.
    signInOwing();
    StandIn::seedDocument(u"tuition_payments"_s, u"p1"_s,
                          {{u"studentId"_s, u"stu1"_s}, {u"amount"_s, 100000}, {u"paymentDate"_s, u"2025-03-10T09:00:00Z"_s}});
    const QVariantMap profile{{u"studentId"_s, u""_s}, {u"linkedStudentId"_s, u" stu1 "_s}, {u"schoolId"_s, u"sch1"_s}};
    StudentPaymentsPage *page = open(profile);
    // The blank studentId is passed over even though its key is present, and the linked id is
    // trimmed.
    EXPECT_EQ(page->studentId(), u"stu1"_s);
    EXPECT_EQ(shownItems().size(), 1);
    // This profile carries no name, so the general word stands where the signed-in profile showed
    // طالب stu1.
    EXPECT_EQ(shownText(page, u"studentPaymentsStudentName"_s), u"طالب"_s);
}

} // namespace
