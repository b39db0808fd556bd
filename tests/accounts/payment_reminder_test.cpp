// Payment reminders sent by the accounts department against the stand-in: who needs one, the
// notice it writes, the push and its target, and what the student then sees.
#include "accounts/dovrane_payment_reminder_service.h"
#include "accounts_fixture.h"
#include "services/firestore/timestamp.h"
#include "student/pages/student_payments_page.h"
#include "support/captured_log.h"
#include "support/fixed_time_zone.h"

#include <QSignalSpy>
#include <QUrl>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QVariantMap reminderStudent(QVariantMap fields)
{
    // By default the student owes 900 of 1000. The given fields are inserted afterwards and
    // replace defaults of the same name, so {tuitionPaid: 1000} turns it into a student who owes
    // nothing.
    QVariantMap student{{u"fullName"_s, u"أحمد علي"_s}, {u"tuitionFee"_s, 1000}, {u"tuitionPaid"_s, 100}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        student.insert(it.key(), it.value());
    return student;
}

// -------------------------------------------------------------------------------------------
// Who needs a reminder

struct NeedCase
{
    const char *name;
    QVariantMap student;
    bool needs;
};

// Lets GoogleTest print the case name on failure rather than the bytes of the struct.
void PrintTo(const NeedCase &c, std::ostream *os) { *os << c.name; }

class ReminderNeed : public ::testing::TestWithParam<NeedCase> {};

TEST_P(ReminderNeed, FollowsTheNetFeeAndThePaidTotal)
{
    EXPECT_EQ(DovranePaymentReminderService::needsPayment(GetParam().student), GetParam().needs);
}

// A fixed discount of 200 on a fee of 1000 leaves a net fee of 800, the limit that the paid
// amounts below are placed around.
const QVariantMap kDiscount200{{u"tuitionFee"_s, 1000},
                               {u"tuitionDiscountEnabled"_s, true},
                               {u"tuitionDiscountType"_s, u"amount"_s},
                               {u"tuitionDiscountValue"_s, 200}};

QVariantMap withPaid(QVariantMap student, const QVariant &paid)
{
    // An invalid QVariant means that tuitionPaid is left out altogether, which is a different
    // record from one that stores zero.
    if (paid.isValid())
        student.insert(u"tuitionPaid"_s, paid);
    return student;
}

// With the net fee at 800, 800 paid is enough and 799 is not. A discount of 100 percent brings the
// net fee to 0, so nothing is owed although no payment is recorded. Amounts stored as text count
// by their number: "500" falls short and "800" is enough, while a word that is no number does not
// count as payment.
INSTANTIATE_TEST_SUITE_P(Students, ReminderNeed, ::testing::Values(
    NeedCase{"PaidTheNetFee", withPaid(kDiscount200, 800), false},
    NeedCase{"OneShortOfTheNetFee", withPaid(kDiscount200, 799), true},
    NeedCase{"PaidMoreThanTheFee", withPaid(kDiscount200, 1200), false},
    NeedCase{"NoFee", QVariantMap{{u"tuitionFee"_s, 0}, {u"tuitionPaid"_s, 0}}, false},
    NeedCase{"DiscountCoversTheFee", QVariantMap{{u"tuitionFee"_s, 1000}, {u"tuitionDiscountEnabled"_s, true},
                                                 {u"tuitionDiscountType"_s, u"percent"_s},
                                                 {u"tuitionDiscountValue"_s, 100}}, false},
    NeedCase{"NothingPaidYet", withPaid(kDiscount200, QVariant()), true},
    NeedCase{"PaidAsTextBelow", withPaid(kDiscount200, u"500"_s), true},
    NeedCase{"PaidAsTextInFull", withPaid(kDiscount200, u"800"_s), false},
    NeedCase{"PaidTextNoNumber", withPaid(kDiscount200, u"خمسمئة"_s), true}),
    [](const auto &info) { return std::string(info.param.name); });

// -------------------------------------------------------------------------------------------
// Sending

class PaymentReminder : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        // No users row is seeded here, so by default the student has no account to push to; tests
        // that expect a push add the row themselves.
        seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 100}});
    }

    // The stored notices, read past the client, oldest first.
    static QList<QVariantMap> notices()
    {
        // The service key makes the result independent of which account is signed in at that
        // moment.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=data&collection_path=eq.notifications&order=created_at.asc"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        // Several tests expect an empty list, so the status is checked to keep a failed request
        // from passing as "no notices".
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QList<QVariantMap> out;
        // The response wraps each document in an object under "data"; only the document itself is
        // kept.
        for (const QVariant &row : NorvoJson::parse(result.body).toList())
            out << row.toMap().value(u"data"_s).toMap();
        return out;
    }

    static bool sendNow(const QVariantMap &student, const QString &studentId = u"st1"_s,
                        const QString &schoolId = u"sch1"_s)
    {
        // The due date is fixed so that messages can be compared exactly. The afternoon time is
        // deliberate: only the day may reach the notice.
        return wait(DovranePaymentReminderService::send(QDateTime(QDate(2024, 5, 7), QTime(15, 30)), schoolId,
                                                        u"مدرسة النور الأهلية"_s, student, studentId));
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the zone holds
    // for the whole test. The expected due time depends on it.
    FixedTimeZone zone;
};

TEST_F(PaymentReminder, WritesTheNoticeAndPushesItToTheSignInAccount)
{
    seedUser(u"acc-st1"_s, {{"uid", "acc-st1"}, {"role", "student"}, {"studentId", "st1"}, {"schoolId", "sch1"}});

    // The school id and name are passed with spaces around them, while the notice and the push are
    // expected to hold them trimmed.
    EXPECT_TRUE(wait(DovranePaymentReminderService::send(QDateTime(QDate(2024, 5, 7), QTime(15, 30)), u" sch1 "_s,
                                                         u" مدرسة النور الأهلية "_s, reminderStudent({}),
                                                         u"st1"_s)));

    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 1);
    const QVariantMap notice = stored.first();
    // The date appears as year/month/day without the 15:30 that was passed in.
    const QString message = u"عزيزي الطالب أحمد علي، مطلوب تسديد دفعة جديدة. يرجى التسديد في موعد أقصاه 2024/05/07. "
                            u"يمكنك مراجعة مواعيد التسديد من قسم المدفوعات."_s;
    // Only these keys are compared; values that vary between sends, such as the event id and the
    // times, are checked separately below.
    const QList<std::pair<QString, QVariant>> expected{
        {u"studentId"_s, u"st1"_s},
        {u"userUid"_s, u"acc-st1"_s},
        {u"schoolId"_s, u"sch1"_s},
        {u"schoolName"_s, u"مدرسة النور الأهلية"_s},
        {u"title"_s, u"تذكير بتسديد القسط"_s},
        {u"message"_s, message},
        {u"type"_s, u"dovranePaymentReminder"_s},
        {u"targetType"_s, u"student"_s},
        {u"senderRole"_s, u"investor"_s},
        {u"sentByName"_s, u"الحسابات"_s},
        {u"isRead"_s, false},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(notice.value(key), value) << key.toStdString();
    // Just the prefix is fixed, since the rest of the id differs from one send to the next.
    EXPECT_TRUE(notice.value(u"eventId"_s).toString().startsWith(u"dovrane_payment_reminder_st1_"_s));
    // The time marker is resolved to the writer's time, not stored as an empty value.
    EXPECT_TRUE(Timestamp::parse(notice.value(u"createdAt"_s).toString()).has_value())
        << notice.value(u"createdAt"_s).toString().toStdString();
    // Midnight of the chosen day in the local zone (three hours ahead of UTC).
    const QDateTime due = QDateTime::fromString(notice.value(u"dueDate"_s).toString(), Qt::ISODateWithMs);
    // Midnight on 7 May at three hours ahead of UTC is 21:00 on 6 May in UTC. The comparison is
    // made in UTC, so the offset used in the stored text does not matter.
    EXPECT_EQ(due.toUTC(), QDateTime(QDate(2024, 5, 6), QTime(21, 0), Qt::UTC));

    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject push = pushes[0].toObject();
    EXPECT_EQ(push.value(u"recipients"_s).toArray(), QJsonArray{u"acc-st1"_s});
    const QJsonObject body = push.value(u"body"_s).toObject();
    EXPECT_EQ(body.value(u"external_id"_s).toString(), u"acc-st1"_s);
    EXPECT_EQ(body.value(u"title"_s).toString(), u"تذكير بتسديد القسط"_s);
    EXPECT_EQ(body.value(u"message"_s).toString(), message);
    // The data object is compared as a whole, so an added or missing key fails the test. The event
    // id is taken from the stored notice, which ties the push to that notice.
    const QJsonObject data{{u"type"_s, u"dovranePaymentReminder"_s},
                           {u"eventId"_s, notice.value(u"eventId"_s).toString()},
                           {u"studentId"_s, u"st1"_s},
                           {u"schoolId"_s, u"sch1"_s}};
    EXPECT_EQ(body.value(u"data"_s).toObject(), data);
}

TEST_F(PaymentReminder, NothingIsWrittenForAStudentWhoOwesNothingOrHasNoId)
{
    // 1000 paid of a fee of 1000 leaves nothing due. The result is false and not an error, as
    // there was simply nothing to send.
    EXPECT_FALSE(sendNow(reminderStudent({{u"tuitionPaid"_s, 1000}})));
    // This student does owe money, so only the id made of spaces can stop the send.
    EXPECT_FALSE(sendNow(reminderStudent({}), u"  "_s));
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// A users row, the document id it is stored under and the account that the push should reach.
struct TargetCase
{
    const char *name;
    QString rowId;
    QJsonObject row;
    QString target; // empty: no userUid and no push
};

void PrintTo(const TargetCase &c, std::ostream *os) { *os << c.name; }

class ReminderTarget : public PaymentReminder, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(ReminderTarget, FollowsTheSignInRow)
{
    QJsonObject row = GetParam().row;
    // The fields that tie the row to st1 are added to every case, so the cases differ only in the
    // document id and the uid fields.
    row.insert(u"studentId"_s, u"st1"_s);
    row.insert(u"schoolId"_s, u"sch1"_s);
    row.insert(u"role"_s, u"student"_s);
    seedUser(GetParam().rowId, row);
    // The account the push goes to, when the row names another one.
    if (!GetParam().target.isEmpty() && GetParam().target != GetParam().rowId)
        seedUser(GetParam().target, {{"uid", GetParam().target}, {"role", "student"}, {"schoolId", "sch1"}});

    // The send succeeds even in the case without a target, because success depends on the notice
    // and not on the push.
    EXPECT_TRUE(sendNow(reminderStudent({})));

    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 1);
    const QJsonArray pushes = StandIn::pushes();
    if (GetParam().target.isEmpty()) {
        // The key must be absent, not present with an empty value.
        EXPECT_FALSE(stored.first().contains(u"userUid"_s));
        EXPECT_TRUE(pushes.isEmpty());
        return;
    }
    EXPECT_EQ(stored.first().value(u"userUid"_s).toString(), GetParam().target);
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].toObject().value(u"recipients"_s).toArray(), QJsonArray{GetParam().target});
}

// The order of choice is uid, then the document id, then userUid. " u-1 " is trimmed and wins over
// u-2, and without a uid the document id acc-7 wins over u-2. An id of the form student_st1 is not
// taken as an account, so a blank uid there falls through to " u-9 ", and with no field at all
// there is no target.
INSTANTIATE_TEST_SUITE_P(Rows, ReminderTarget, ::testing::Values(
    TargetCase{"ItsUid", u"student_st1"_s, {{"uid", " u-1 "}, {"userUid", "u-2"}}, u"u-1"_s},
    TargetCase{"ItsDocumentId", u"acc-7"_s, {{"userUid", "u-2"}}, u"acc-7"_s},
    TargetCase{"ItsUserUidUnderAnOlderId", u"student_st1"_s, {{"uid", "  "}, {"userUid", " u-9 "}}, u"u-9"_s},
    TargetCase{"NoneUnderAnOlderId", u"student_st1"_s, {}, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaymentReminder, AStudentWithoutSignInAccountGetsTheNoticeWithoutPush)
{
    // SetUp seeds no users row for st1 and none is added, so the search for an account finds
    // nothing.
    EXPECT_TRUE(sendNow(reminderStudent({})));
    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored.first().contains(u"userUid"_s));
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// The name fields of a student and the name that the message should use.
struct NameCase
{
    const char *name;
    QVariantMap fields;
    QString addressed;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class ReminderName : public PaymentReminder, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ReminderName, AddressesTheStudent)
{
    // Built from the fee alone, because reminderStudent would add a full name and hide the cases
    // where it is missing. With no paid amount recorded the student still owes the fee, so the
    // send goes ahead.
    QVariantMap student{{u"tuitionFee"_s, 1000}};
    for (auto it = GetParam().fields.cbegin(); it != GetParam().fields.cend(); ++it)
        student.insert(it.key(), it.value());
    EXPECT_TRUE(sendNow(student));
    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 1);
    // The comma and the next word belong to the expected prefix, so the name must end exactly
    // there; untrimmed spaces around it would fail.
    EXPECT_TRUE(stored.first().value(u"message"_s).toString().startsWith(
        u"عزيزي الطالب "_s + GetParam().addressed + u"، مطلوب"_s));
}

// " سارة " is trimmed and preferred to the shorter name, a full name of spaces gives way to
// "ليلى", and with neither field the word "الطالب" takes the name's place.
INSTANTIATE_TEST_SUITE_P(Names, ReminderName, ::testing::Values(
    NameCase{"FullName", {{u"fullName"_s, u" سارة "_s}, {u"name"_s, u"س"_s}}, u"سارة"_s},
    NameCase{"NameWhenFullNameBlank", {{u"fullName"_s, u"  "_s}, {u"name"_s, u"ليلى"_s}}, u"ليلى"_s},
    NameCase{"NeitherName", {}, u"الطالب"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaymentReminder, AFailedPushKeepsTheNoticeAndIsLogged)
{
    seedUser(u"acc-st1"_s, {{"uid", "acc-st1"}, {"role", "student"}, {"studentId", "st1"}, {"schoolId", "sch1"}});
    // Only the next call to the push function fails, with status 500; the writing of the notice is
    // not affected.
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 500);
    // The capture must exist before the send, as the line is logged while it runs.
    CapturedLog log;

    // A lost push still counts as a sent reminder, so the caller gets true and the error shows up
    // only in the log.
    EXPECT_TRUE(sendNow(reminderStudent({})));

    EXPECT_EQ(notices().size(), 1);
    EXPECT_TRUE(log.contains(u"DOVRANE_PAYMENT_REMINDER_PUSH_ERROR [st1]: "_s)) << log.lines().join(u'\n').toStdString();
}

TEST_F(PaymentReminder, AFailedNoticeWriteFailsTheSendWithoutPush)
{
    // A school that is not the accounts department's: the notice is refused.
    seedStudent(u"far"_s, u"sch9"_s, {{"tuitionFee", 1000}});
    // The student has a sign-in row, so a push would have a target; that none arrives shows the
    // failed write ended the send.
    seedUser(u"acc-far"_s, {{"uid", "acc-far"}, {"role", "student"}, {"studentId", "far"}, {"schoolId", "sch9"}});
    // The refusal has to reach the caller as an error. Returning false would not do, since that is
    // the answer for a student who needs no reminder.
    EXPECT_FALSE(backendErrorOf(DovranePaymentReminderService::send(QDateTime::currentDateTime(), u"sch9"_s,
                                                                     u"مدرسة"_s, reminderStudent({}), u"far"_s))
                     .isEmpty());
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(PaymentReminder, TwoRemindersCarryDifferentEventIds)
{
    // Both sends use the same student, school and due date, so an event id made from those alone
    // would repeat.
    EXPECT_TRUE(sendNow(reminderStudent({})));
    EXPECT_TRUE(sendNow(reminderStudent({})));
    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_NE(stored[0].value(u"eventId"_s), stored[1].value(u"eventId"_s));
}

TEST_F(PaymentReminder, TheStudentSeesTheReminderOnItsPaymentsScreen)
{
    makeAccount(u"stud1"_s, {{"role", "student"}, {"studentId", "st1"}, {"schoolId", "sch1"}, {"fullName", "طالب st1"}});
    // Sent while the accounts department is still signed in; the session changes to the student
    // only afterwards.
    EXPECT_TRUE(sendNow(reminderStudent({})));

    signInAs(u"stud1"_s);
    const auto profile = wait(AuthService::myProfile());
    ASSERT_TRUE(profile.has_value());
    // The page has no parent widget, so the test owns it and deletes it at the end.
    auto page = std::make_unique<StudentPaymentsPage>(*profile);
    page->resize(900, 1600);
    page->show();
    QSignalSpy finished(page.get(), &StudentPaymentsPage::loadsFinished);
    // The page loads its data asynchronously, so the label is read only after the loads have
    // reported their end.
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    // The screen shows its own shorter sentence rather than the text of the notice, with the same
    // due day in the same format.
    EXPECT_EQ(shownText(page.get(), u"studentPaymentsReminder"_s), u"مطلوب تسديد دفعة جديدة قبل 2024/05/07."_s);
}

} // namespace
