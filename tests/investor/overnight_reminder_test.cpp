// The overnight reminder on the accounts department's home, signed in as a real investor account:
// the balance it works out per past day, the threshold, the latest day named in its dialog, the
// hand-over a yes records (and a no does not), a day already handed over in the day book, and the
// one check per home.
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "investor/investor_home_page.h"
#include "investor/overnight_accounting_reminder.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"
#include "widgets/dovrane_role_header.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace {

using Reminder = _OvernightAccountingReminder;

const QString kReminderPassword = u"overnight-1"_s;
const QString kClosings = u"dovrane_accountant_daily_closings"_s;
// The object name the dialog is looked up by, both while it is expected and when its absence is
// checked.
const QString kDialog = u"overnightReminderDialog"_s;

// Now: 15 June 2026, 10:00 local (07:00 UTC, the zone being UTC+3).
const QDateTime kNow(QDate(2026, 6, 15), QTime(7, 0), Qt::UTC);

// Builds one stored-document row in the QVariantMap form that balances() takes. A key listed twice
// would keep its last value, since insert replaces.
QVariantMap record(std::initializer_list<std::pair<QString, QVariant>> fields)
{
    QVariantMap map;
    for (const auto &[key, value] : fields)
        map.insert(key, value);
    return map;
}

// A payment of the school, at the UTC time given.
void seedPayment(const QString &id, const QString &schoolId, double amount, const QString &paidAt,
                 QJsonObject fields = {})
{
    // The four keys set here win over the same keys in fields, so fields is for extras such as
    // accountantId. Both time fields carry the same text, which means these payments do not
    // exercise the fallback to createdAt; the balances table does that.
    fields.insert(u"schoolId"_s, schoolId);
    fields.insert(u"amount"_s, amount);
    fields.insert(u"paymentDate"_s, paidAt);
    fields.insert(u"createdAt"_s, paidAt);
    StandIn::seedDocument(u"tuition_payments"_s, id, fields);
}

// Every stored document of a collection, read past the client.
QList<QVariantMap> storedIn(const QString &collection)
{
    // Rows come back in the order they were created. The collection name is percent-encoded
    // because it goes into the query string as a filter value.
    StandIn::Request r;
    r.path = u"/rest/v1/norvo_documents?select=data&order=created_at.asc&collection_path=eq."_s
             + QString::fromLatin1(QUrl::toPercentEncoding(collection));
    // The service key serves as both API key and bearer, so the result does not depend on which
    // account the test has signed in.
    r.apiKey = StandIn::env().serviceKey;
    r.bearer = StandIn::env().serviceKey;
    const StandIn::HttpResult result = StandIn::http(r);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a bad status the body is still parsed, and the test goes on with
    // whatever rows that gives.
    EXPECT_EQ(result.status, 200) << result.body.toStdString();
    QList<QVariantMap> documents;
    for (const QVariant &row : NorvoJson::parse(result.body).toList())
        documents.append(row.toMap().value(u"data"_s).toMap());
    return documents;
}

// Runs the reminder on a real home page with a fixed zone and clock, two seeded schools and a
// window to push homes on. A test signs in with signInDepartment(), seeds its money, then calls
// openHome(), askedBy() and answer() in that order; closeHome() makes room for another home over
// the same stored data.
class OvernightReminderTest : public UiTest
{
protected:
    void SetUp() override
    {
        // Zone and clock are fixed before the base set-up, so whatever it starts already sees 15
        // June 2026 in UTC+3.
        zone = std::make_unique<FixedTimeZone>();
        // The source gives microseconds: milliseconds since the epoch times 1000. The lambda needs
        // no capture because kNow has namespace scope.
        NorvoClock::setSource([] { return kNow.toMSecsSinceEpoch() * 1000; });
        UiTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة الأمل"}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة النور"}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 1200);
        // A blank page at the bottom of the stack, so that closeHome() can pop the home and still
        // leave a page beneath it.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the window and its pages go first, while the session and the
        // fixed clock are still there, and the zone goes last.
        window.reset();
        UiTest::TearDown();
        NorvoClock::setSource(nullptr);
        zone.reset();
    }

    // The accounts department signed in with the record's fields; the profile as the gate passes it.
    QVariantMap signInDepartment(QJsonObject fields)
    {
        // Role and full name are set here whatever the caller passed. The full name is the
        // accountant name a hand-over carries when no accounting preference is stored.
        fields.insert(u"role"_s, u"investor"_s);
        fields.insert(u"fullName"_s, u"قسم الحسابات"_s);
        // The id exists only once the account is seeded, so it is added to the returned profile
        // and not to the stored fields. It is also kept in uid for the tests' own records and
        // checks, so sign in before seeding anything that uses uid.
        uid = seedAccount(u"overnight.dept"_s, kReminderPassword, fields);
        signInAs(u"overnight.dept"_s, kReminderPassword);
        QVariantMap profile = fields.toVariantMap();
        profile.insert(u"uid"_s, uid);
        return profile;
    }

    // A new home on the window, once its first school list is shown.
    InvestorHomePage *openHome(const QVariantMap &profile)
    {
        auto *home = new InvestorHomePage(profile);
        window->push(home);
        // Waits for the page transition as well as the list, so that a later tap or pop does not
        // land in the middle of an animation.
        EXPECT_TRUE(waitUntil([&] {
            return home->state() != InvestorHomePage::State::Loading && !window->isAnimating();
        }));
        return home;
    }

    void closeHome()
    {
        // The depth is read before the pop, as the wait compares against it. Waiting for the
        // animation too lets the next openHome() start from a settled stack.
        const int before = window->depth();
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == before - 1 && !window->isAnimating(); }));
    }

    // The reminder's dialog once it asks, or none when its check ends without asking.
    static QDialog *askedBy(InvestorHomePage *home)
    {
        // The outcome stays NotRun while the dialog is open, so the wait ends on whichever comes
        // first: the dialog or a finished check. A null result therefore means the check ended
        // unasked, or that the wait timed out, which is reported as a failure.
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            dialog = NorvoDialogs::findOpen(kDialog);
            return dialog || home->reminder()->outcome() != Reminder::Outcome::NotRun;
        }));
        return dialog;
    }

    // A missing dialog or label gives an empty string, so a comparison with offered() fails with a
    // readable message instead of crashing.
    static QString dialogText(QDialog *dialog)
    {
        auto *label = dialog ? dialog->findChild<QLabel *>(u"dialogText"_s) : nullptr;
        return label ? label->text() : QString();
    }

    // Presses one of the dialog's answers and waits for the check to end.
    static void answer(InvestorHomePage *home, QDialog *dialog, const QString &button)
    {
        // A fatal assertion here leaves this helper only; the calling test carries on with its
        // next line.
        ASSERT_NE(dialog, nullptr);
        auto *pressed = dialog->findChild<QPushButton *>(button);
        ASSERT_NE(pressed, nullptr);
        tap(pressed);
        ASSERT_TRUE(waitUntil([&] { return home->reminder()->outcome() != Reminder::Outcome::NotRun; }));
    }

    // The whole sentence expected in the dialog, with the day written as yyyy-MM-dd.
    static QString offered(const QString &day)
    {
        return u"يوجد مبلغ من يوم "_s + day + u" لم يُسجّل كتسليم للمؤسسة. هل قمت بالتسليم؟"_s;
    }

    std::unique_ptr<FixedTimeZone> zone;
    std::unique_ptr<NorvoNavigator> window;
    // Id of the signed-in account, empty until signInDepartment() has run.
    QString uid;
};

// --- What a day's balance takes in

TEST(OvernightReminderBalances, CountTheAccountantsPastMoneyOnTheDayItsTimeCarries)
{
    // Must be in place before midnight is built, because Qt::LocalTime is resolved through the
    // zone: local midnight of 15 June is 21:00 UTC on 14 June.
    const FixedTimeZone zone;
    const QDateTime midnight(QDate(2026, 6, 15), QTime(0, 0), Qt::LocalTime);
    const Reminder::Scope scope{u"acc1"_s, {u"s1"_s}, {u"مدرسة الأمل"_s}};
    const QString d13 = u"2026-06-13"_s;
    const QString d14 = u"2026-06-14"_s;
    // One row of the table: the three record lists handed to balances() and the exact map of day
    // to balance expected back.
    struct Case
    {
        const char *what;
        QList<QVariantMap> payments;
        QList<QVariantMap> deletions;
        QList<QVariantMap> closings;
        QMap<QString, double> balances;
    };
    // By default the payment belongs to school s1 and its accountantId is present but empty, which
    // is the "no accountant" case.
    const auto paid = [](double amount, const QVariant &at, const QString &accountant = {},
                         const QString &school = u"s1"_s) {
        return record({{u"schoolId"_s, school}, {u"amount"_s, amount}, {u"paymentDate"_s, at},
                       {u"accountantId"_s, accountant}});
    };
    // Payments and deletions are matched by school and person, hand-overs by accountant or school.
    // For example 21:30 UTC on 14 June is 00:30 local on the 15th, so it counts as today and is
    // left out. In the deletion row, 30 by acc1 and 5 from the school accountant's payment give
    // -35, while 7 and 9 are ignored. Hand-overs have no cut-off at midnight, so 20 June still
    // gets -8; their delivered flag must be a real boolean, as the text "true" does not count.
    const Case cases[] = {
        {"no accountant, the accountant, the school as accountant",
         {paid(10, u"2026-06-14T09:00:00.000Z"_s), paid(20, u"2026-06-14T09:00:00.000Z"_s, u"acc1"_s),
          paid(40, u"2026-06-14T09:00:00.000Z"_s, u"s1"_s)},
         {}, {}, {{d14, 70}}},
        {"another accountant, another school, today",
         {paid(10, u"2026-06-14T09:00:00.000Z"_s, u"acc2"_s), paid(20, u"2026-06-14T09:00:00.000Z"_s, {}, u"s2"_s),
          paid(40, u"2026-06-14T21:30:00.000Z"_s)},
         {}, {}, {}},
        {"a UTC evening keeps its UTC day; createdAt stands in for a missing paymentDate",
         {paid(10, u"2026-06-13T20:59:00.000Z"_s),
          record({{u"schoolId"_s, u"s1"_s}, {u"amount"_s, u"25.5"_s}, {u"createdAt"_s, u"2026-06-14T05:00:00Z"_s}})},
         {}, {}, {{d13, 10}, {d14, 25.5}}},
        {"an unreadable time is left out, an unreadable amount is 0",
         {paid(10, u"أمس"_s), paid(0, QVariant()), record({{u"schoolId"_s, u"s1"_s}, {u"amount"_s, u"كثير"_s},
                                                            {u"paymentDate"_s, u"2026-06-14T09:00:00Z"_s}})},
         {}, {}, {{d14, 0}}},
        {"a deletion lowers its own day; one by another person counts only for a school accountant's payment",
         {paid(100, u"2026-06-13T09:00:00.000Z"_s)},
         {record({{u"schoolId"_s, u"s1"_s}, {u"amount"_s, 30}, {u"deletedByUid"_s, u"acc1"_s},
                  {u"deletedAt"_s, u"2026-06-14T09:00:00Z"_s}}),
          record({{u"schoolId"_s, u"s1"_s}, {u"amount"_s, 5}, {u"deletedByUid"_s, u"mgr"_s}, {u"accountantId"_s, u"s1"_s},
                  {u"deletedAt"_s, u"2026-06-14T10:00:00Z"_s}}),
          record({{u"schoolId"_s, u"s1"_s}, {u"amount"_s, 7}, {u"deletedByUid"_s, u"mgr"_s}, {u"accountantId"_s, u"mgr"_s},
                  {u"deletedAt"_s, u"2026-06-14T10:00:00Z"_s}}),
          record({{u"schoolId"_s, u"s2"_s}, {u"amount"_s, 9}, {u"deletedByUid"_s, u"acc1"_s},
                  {u"createdAt"_s, u"2026-06-14T10:00:00Z"_s}})},
         {}, {{d13, 100}, {d14, -35}}},
        {"delivered hand-overs of the accountant and of the school, on any day",
         {},
         {},
         {record({{u"accountantId"_s, u"acc1"_s}, {u"date"_s, d13}, {u"delivered"_s, true}, {u"deliveredAmount"_s, 1}}),
          record({{u"accountantId"_s, u"s1"_s}, {u"schoolId"_s, u"s1"_s}, {u"date"_s, d14}, {u"delivered"_s, true},
                  {u"deliveredAmount"_s, u"2"_s}}),
          record({{u"schoolName"_s, u"مدرسة الأمل"_s}, {u"date"_s, d14}, {u"delivered"_s, true}, {u"deliveredAmount"_s, 4}}),
          record({{u"accountantId"_s, u"acc1"_s}, {u"date"_s, u"2026-06-20"_s}, {u"delivered"_s, true},
                  {u"deliveredAmount"_s, 8}})},
         {{d13, -1}, {d14, -6}, {u"2026-06-20"_s, -8}}},
        {"hand-overs not delivered, undated, of another school or another accountant do not count",
         {},
         {},
         {record({{u"accountantId"_s, u"acc1"_s}, {u"date"_s, d13}, {u"delivered"_s, false}, {u"deliveredAmount"_s, 1}}),
          record({{u"accountantId"_s, u"acc1"_s}, {u"date"_s, d13}, {u"delivered"_s, u"true"_s}, {u"deliveredAmount"_s, 1}}),
          record({{u"accountantId"_s, u"acc1"_s}, {u"date"_s, u" "_s}, {u"delivered"_s, true}, {u"deliveredAmount"_s, 1}}),
          record({{u"accountantId"_s, u"s1"_s}, {u"schoolId"_s, u"s2"_s}, {u"date"_s, d13}, {u"delivered"_s, true},
                  {u"deliveredAmount"_s, 1}}),
          record({{u"accountantId"_s, u"acc2"_s}, {u"date"_s, d13}, {u"delivered"_s, true}, {u"deliveredAmount"_s, 1}})},
         {}},
    };
    // Whole maps are compared, so a day with balance 0 differs from a day that is absent: the
    // unreadable amount must still leave an entry for 14 June, and an ignored record must leave
    // none.
    for (const Case &c : cases)
        EXPECT_EQ(Reminder::balances(scope, c.payments, c.deletions, c.closings, midnight), c.balances) << c.what;
    // The threshold is strict: 0.6 is due and 0.5 is not, nor is a negative balance. Days come
    // back newest first, which puts the day to offer at the front.
    EXPECT_EQ(Reminder::dueDays({{d13, 0.6}, {d14, 0.5}, {u"2026-06-12"_s, 3}, {u"2026-06-11"_s, -4}}),
              (QStringList{d13, u"2026-06-12"_s}));
}

// --- On the home

TEST_F(OvernightReminderTest, AsksOnlyWhenMoreThanHalfADinarIsLeftOfYesterday)
{
    // Two schools and no active one: the accountant is the signed-in user.
    const QVariantMap profile = signInDepartment({{"schoolIds", QJsonArray{"s1", "s2"}}});
    // One payment names no accountant and the other names the user. Both count, which makes
    // yesterday's takings 150 + 100 = 250.
    seedPayment(u"p1"_s, u"s1"_s, 150, u"2026-06-14T08:00:00.000Z"_s);
    seedPayment(u"p2"_s, u"s2"_s, 100, u"2026-06-14T12:00:00.000Z"_s, {{"accountantId", uid}});
    struct Case { double delivered; bool asks; };
    // Against 250, handing over 249.6 leaves 0.4 and no question, while 249.4 leaves 0.6 and asks.
    // The asking case has to come last, because its yes stores a hand-over that settles the day
    // for any later round.
    const Case cases[] = {{249.6, false}, {249.4, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delivered);
        // As the reminder writes a hand-over without an active school.
        StandIn::seedDocument(kClosings, u"c1"_s,
                              {{"accountantId", uid}, {"schoolId", ""}, {"schoolName", ""}, {"date", "2026-06-14"},
                               {"deliveredAmount", c.delivered}, {"delivered", true}, {"investorKey", uid}});
        InvestorHomePage *home = openHome(profile);
        QDialog *dialog = askedBy(home);
        EXPECT_EQ(dialog != nullptr, c.asks);
        if (!dialog) {
            // NothingDue means the check ran and found no day over the threshold, as opposed to
            // Skipped, where there was no school to check.
            EXPECT_EQ(home->reminder()->outcome(), Reminder::Outcome::NothingDue);
            closeHome();
            continue;
        }
        EXPECT_EQ(dialogText(dialog), offered(u"2026-06-14"_s));
        answer(home, dialog, u"overnightReminderDelivered"_s);
        // Without an active school the hand-over is the accountant's, under the department's key.
        QVariantMap written;
        // The seeded c1 is in the same collection; the reminder's own record is told apart by
        // confirmedNextDay, which c1 does not have. If none is found, written stays empty and the
        // accountant check below fails.
        for (const QVariantMap &closing : storedIn(kClosings)) {
            if (closing.value(u"confirmedNextDay"_s) == QVariant(true))
                written = closing;
        }
        EXPECT_EQ(written.value(u"accountantId"_s).toString(), uid);
        EXPECT_EQ(written.value(u"accountantName"_s).toString(), u"قسم الحسابات"_s);
        EXPECT_EQ(written.value(u"schoolId"_s).toString(), QString());
        EXPECT_EQ(written.value(u"schoolName"_s).toString(), QString());
        // A tolerance is needed because 250 - 249.4 is not exactly 0.6 in binary floating point.
        EXPECT_NEAR(written.value(u"deliveredAmount"_s).toDouble(), 0.6, 1e-9);
        EXPECT_EQ(written.value(u"investorKey"_s).toString(), uid);
        closeHome();
    }
}

TEST_F(OvernightReminderTest, AYesRecordsTheLatestDayOnceAndTheNextHomeOffersTheDayBefore)
{
    // With schoolId set there is an active school: s2 stays in the list of schools, but only the
    // money of s1 is counted and the hand-over is made out to s1.
    const QVariantMap profile = signInDepartment({{"schoolId", "s1"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
    // The stored accountant name takes precedence over the account's full name, and its
    // surrounding spaces must be gone in the written record.
    StandIn::seedDocument(u"dovrane_accounting_preferences"_s, uid, {{"accountantName", "  أحمد المحاسب "}});
    seedPayment(u"p13"_s, u"s1"_s, 100, u"2026-06-13T09:00:00.000Z"_s);
    // The school's own accountant, as a school with payment settings stamps it.
    seedPayment(u"p14a"_s, u"s1"_s, 250, u"2026-06-14T09:00:00.000Z"_s, {{"accountantId", "s1"}});
    // 20:00 UTC is 23:00 local, still the 14th, so this late payment belongs to yesterday.
    // Yesterday then comes to 250 + 50.25 - 40 = 260.25, the last part being the deletion below.
    seedPayment(u"p14b"_s, u"s1"_s, 50.25, u"2026-06-14T20:00:00.000Z"_s);
    // Not counted: another accountant, a school outside the active one, today (local time).
    seedPayment(u"p14c"_s, u"s1"_s, 70, u"2026-06-14T10:00:00.000Z"_s, {{"accountantId", "someone-else"}});
    seedPayment(u"p14d"_s, u"s2"_s, 999, u"2026-06-14T10:00:00.000Z"_s);
    // 21:30 UTC is 00:30 local on the 15th. Its date text still says the 14th, so a cut-off made
    // on the text alone would wrongly add 500.
    seedPayment(u"p15"_s, u"s1"_s, 500, u"2026-06-14T21:30:00.000Z"_s);
    // Yesterday's deletion of the payment made the day before lowers yesterday.
    StandIn::seedDocument(u"tuition_payment_deletions"_s, u"del1"_s,
                          {{"schoolId", "s1"}, {"amount", 40}, {"deletedByUid", uid}, {"accountantId", "s1"},
                           {"deletedAt", "2026-06-14T11:00:00.000Z"}});

    InvestorHomePage *home = openHome(profile);
    QDialog *dialog = askedBy(home);
    // Fatal, because the dialog is dereferenced directly in the lines that follow.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"تنبيه السجل اليومي"_s);
    EXPECT_EQ(dialogText(dialog), offered(u"2026-06-14"_s));
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"overnightReminderNotDelivered"_s)->text(), u"لم يتم التسليم"_s);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"overnightReminderDelivered"_s)->text(), u"تم التسليم"_s);
    answer(home, dialog, u"overnightReminderDelivered"_s);
    EXPECT_EQ(home->reminder()->outcome(), Reminder::Outcome::Delivered);
    // The message is waited for separately, since answer() returns as soon as the outcome has
    // changed.
    EXPECT_TRUE(waitUntil([&] {
        return NorvoSnackBar::currentText(window.get()) == u"تم تثبيت التسليم السابق وبدأ سجل اليوم الجديد"_s;
    }));

    const QList<QVariantMap> closings = storedIn(kClosings);
    // Fatal, because first() on an empty list is undefined. The size also shows that one yes wrote
    // exactly one record.
    ASSERT_EQ(closings.size(), 1);
    const QVariantMap &closing = closings.first();
    // With an active school the accountant recorded is the school's id, not the user's; the user
    // appears only as investorKey.
    EXPECT_EQ(closing.value(u"accountantId"_s).toString(), u"s1"_s);
    EXPECT_EQ(closing.value(u"accountantName"_s).toString(), u"أحمد المحاسب"_s);
    EXPECT_EQ(closing.value(u"schoolId"_s).toString(), u"s1"_s);
    EXPECT_EQ(closing.value(u"schoolName"_s).toString(), u"مدرسة الأمل"_s);
    EXPECT_EQ(closing.value(u"date"_s).toString(), u"2026-06-14"_s);
    // Every amount in the sum is a multiple of a quarter, so binary floating point holds it
    // exactly and no wider tolerance is needed.
    EXPECT_DOUBLE_EQ(closing.value(u"deliveredAmount"_s).toDouble(), 260.25);
    EXPECT_EQ(closing.value(u"delivered"_s), QVariant(true));
    // Compared by prefix, so the fraction and zone suffix are left open. The time is the fixed
    // clock's, in UTC.
    EXPECT_TRUE(closing.value(u"deliveredAt"_s).toString().startsWith(u"2026-06-15T07:00:00"_s))
        << closing.value(u"deliveredAt"_s).toString().toStdString();
    EXPECT_EQ(closing.value(u"investorKey"_s).toString(), uid);
    EXPECT_EQ(closing.value(u"confirmedNextDay"_s), QVariant(true));
    closeHome();

    // Its own hand-over settles yesterday: the next home asks about the day before.
    home = openHome(profile);
    dialog = askedBy(home);
    EXPECT_EQ(dialogText(dialog), offered(u"2026-06-13"_s));
    answer(home, dialog, u"overnightReminderNotDelivered"_s);
    // Still the single record from the first home: the no has added nothing.
    EXPECT_EQ(storedIn(kClosings).size(), 1);
}

TEST_F(OvernightReminderTest, ANoWritesNothingAndTheSameDayComesBackAtTheNextHome)
{
    const QVariantMap profile = signInDepartment({{"schoolIds", QJsonArray{"s1"}}});
    // Three days back, with nothing on the days between: the day offered is the latest one with
    // money left, not necessarily yesterday.
    seedPayment(u"p1"_s, u"s1"_s, 80, u"2026-06-12T09:00:00.000Z"_s);
    // The second visit finds the same stored data as the first, so the same day must be offered
    // again; a refusal is not remembered from one home to the next.
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        InvestorHomePage *home = openHome(profile);
        QDialog *dialog = askedBy(home);
        EXPECT_EQ(dialogText(dialog), offered(u"2026-06-12"_s));
        answer(home, dialog, u"overnightReminderNotDelivered"_s);
        EXPECT_EQ(home->reminder()->outcome(), Reminder::Outcome::Declined);
        EXPECT_TRUE(storedIn(kClosings).isEmpty());
        EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
        closeHome();
    }
}

TEST_F(OvernightReminderTest, ADayHandedOverInTheDayBookIsNotOfferedAgain)
{
    const QVariantMap profile = signInDepartment({{"schoolIds", QJsonArray{"s1", "s2"}}, {"schoolId", "s1"}});
    // Stamped with the school's id as accountant and the only money there is, so a hand-over that
    // matches brings the day to exactly 0.
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-06-14T09:00:00.000Z"_s, {{"accountantId", "s1"}});
    struct Case { const char *what; QJsonObject closing; bool asks; };
    // In the first two cases 300 - 300 leaves nothing to ask about. In the third, the record's
    // schoolId s2 outweighs its accountantId s1, so the hand-over is not credited to s1 and the
    // full 300 is still due.
    const Case cases[] = {
        {"the day book's record of the school",
         {{"accountantId", "s1"}, {"accountantName", "محاسب المدرسة"}, {"schoolId", "s1"}, {"schoolName", "مدرسة الأمل"}},
         false},
        {"an older record naming the school as accountant only", {{"accountantId", "s1"}, {"schoolId", ""}}, false},
        {"a record of another school under this school's accountant id",
         {{"accountantId", "s1"}, {"schoolId", "s2"}, {"schoolName", "مدرسة النور"}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The table is const, so the fields shared by all cases are added to a copy.
        QJsonObject closing = c.closing;
        closing.insert(u"date"_s, u"2026-06-14"_s);
        closing.insert(u"deliveredAmount"_s, 300);
        closing.insert(u"delivered"_s, true);
        closing.insert(u"deliveredAt"_s, u"2026-06-14T15:00:00.000Z"_s);
        closing.insert(u"investorKey"_s, uid);
        // Each round seeds the same document id, so the cases take turns in one record instead of
        // adding up.
        StandIn::seedDocument(kClosings, u"daybook"_s, closing);
        InvestorHomePage *home = openHome(profile);
        QDialog *dialog = askedBy(home);
        EXPECT_EQ(dialog != nullptr, c.asks);
        if (dialog) {
            EXPECT_EQ(dialogText(dialog), offered(u"2026-06-14"_s));
            // Answered with a no, so that the round stores no hand-over of its own.
            answer(home, dialog, u"overnightReminderNotDelivered"_s);
        }
        closeHome();
    }
}

TEST_F(OvernightReminderTest, ChecksOncePerHomeWhateverTheRebuilds)
{
    const QVariantMap profile = signInDepartment({{"schoolIds", QJsonArray{"s1", "s2"}}});
    seedPayment(u"p1"_s, u"s1"_s, 80, u"2026-06-14T09:00:00.000Z"_s);
    InvestorHomePage *home = openHome(profile);
    // A QPointer turns null if its object is destroyed. Should a rebuild replace the reminder, the
    // comparisons with reminder.data() below would fail instead of touching a dead pointer.
    const QPointer<Reminder> reminder = home->reminder();
    QDialog *dialog = askedBy(home);
    ASSERT_NE(dialog, nullptr);
    // First in the list, and drawing nothing.
    const auto *column = home->findChild<QWidget *>(u"investorHomeColumn"_s);
    ASSERT_NE(column, nullptr);
    // Taking the first slot of the layout is checked again after the rebuild, where the same
    // widget must still hold it.
    EXPECT_EQ(column->layout()->itemAt(0)->widget(), reminder.data());
    answer(home, dialog, u"overnightReminderNotDelivered"_s);

    // A renamed school rebuilds the home, which hands the reminder its new list and no new check.
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "آ"}});
    // The new name sorts ahead of the other school's, so s2 arriving at index 0 is the sign that
    // the home has taken in the new list.
    ASSERT_TRUE(waitUntil([&] { return RecordText::documentId(home->schools().value(0)) == u"s2"_s; }));
    EXPECT_EQ(home->reminder(), reminder.data());
    EXPECT_EQ(reminder->schools().value(0).value(u"name"_s).toString(), u"آ"_s);
    EXPECT_EQ(column->layout()->itemAt(0)->widget(), reminder.data());
    // A check the rebuild started would have begun on this turn of the event loop.
    QCoreApplication::processEvents();
    // The 80 is still due after the no, so a second check would have opened the dialog again; the
    // count catches one that had started but not yet asked.
    EXPECT_EQ(reminder->checksStarted(), 1);
    EXPECT_EQ(NorvoDialogs::findOpen(kDialog), nullptr);
    EXPECT_EQ(reminder->outcome(), Reminder::Outcome::Declined);
}

TEST_F(OvernightReminderTest, AHomeWhoseFirstListIsEmptyNeverChecks)
{
    // The school arrives only after the home's first list.
    const QVariantMap profile = signInDepartment({{"schoolIds", QJsonArray{"s5"}}});
    // 80 is well over the threshold, so the silence below can come only from the empty school
    // list, not from a lack of money.
    seedPayment(u"p1"_s, u"s5"_s, 80, u"2026-06-14T09:00:00.000Z"_s);
    InvestorHomePage *home = openHome(profile);
    // No dialog is the expected result here; the wait inside ends when the outcome leaves NotRun.
    ASSERT_EQ(askedBy(home), nullptr);
    EXPECT_EQ(home->reminder()->outcome(), Reminder::Outcome::Skipped);
    StandIn::seedDocument(u"schools"_s, u"s5"_s, {{"name", "مدرسة الفجر"}});
    // Waits until the late school has reached the home, as the checks after it would otherwise
    // pass before there was anything to react to.
    ASSERT_TRUE(waitUntil([&] { return home->schools().size() == 1; }));
    QCoreApplication::processEvents();
    // The skipped check counts as the home's one check, so the school's arrival does not start
    // another.
    EXPECT_EQ(home->reminder()->checksStarted(), 1);
    EXPECT_EQ(NorvoDialogs::findOpen(kDialog), nullptr);
    EXPECT_EQ(home->reminder()->outcome(), Reminder::Outcome::Skipped);
}

} // namespace
