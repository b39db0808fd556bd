// The accounts department's cash ledger against the stand-in: the people screen, one person's
// ledger with its totals, adding and deleting entries (deletions only add their audit record),
// archiving, and the notices and pushes to the department's supervisors.

#include "accounting/investor_payment_ledger_service.h"
#include "accounting/payment_registry_page.h"
#include "accounting/person_payment_ledger_page.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_firestore_compat.h"
#include "support/fixed_time_zone.h"
#include "support/widget_input.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QUrl>
#include <memory>

namespace {

// --- Rules that need no backend

TEST(PaymentLedgerRules, ReadsTypedAmountsWithCommasAndRefusesTheRest)
{
    // An empty optional means the text was refused, which keeps a refusal apart from an amount of
    // zero when the two optionals are compared.
    struct Case { QString typed; std::optional<double> amount; };
    // Commas and outer spaces are dropped before reading, so " 2,500 " gives 2500, and
    // Arabic-Indic digits count as digits. Zero and negatives are refused although they are
    // numbers. "12abc" is refused as a whole instead of being read as 12, and a lone comma counts
    // as no amount.
    const Case cases[] = {
        {u"1,500,000"_s, 1500000.0},
        {u" 2,500 "_s, 2500.0},
        {u"750.5"_s, 750.5},
        {u"١٢٠٠"_s, 1200.0},
        {u"0"_s, std::nullopt},
        {u"-5"_s, std::nullopt},
        {u"مئة"_s, std::nullopt},
        {u"12abc"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u","_s, std::nullopt},
    };
    // The typed text is printed with a failure, since the loop would otherwise not tell which case
    // broke.
    for (const Case &c : cases)
        EXPECT_EQ(InvestorPaymentLedgerService::typedAmount(c.typed), c.amount) << c.typed.toStdString();
}

// Covers the page's readers for stored values, which have to cope with numbers, numeric text,
// missing fields and text that can't be read. The clock is pinned because a date that can't be
// read falls back to the current moment.
TEST(PaymentLedgerRules, ReadsStoredAmountsDatesAndMoney)
{
    // Has to stand before the dates below: they mix local and UTC times, and match only while
    // local time is three hours ahead of UTC.
    FixedTimeZone zone;
    // The clock source delivers microseconds, hence the milliseconds times 1000.
    const qint64 now = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    // With a running clock, the moment could move on between reading current and calling _date
    // below, and the fallback checks would then fail at random.
    NorvoClock::setSource([now] { return now; });

    // A number and its text form read alike, while unreadable text and a missing value both give
    // 0.0 and raise no error.
    EXPECT_EQ(PersonPaymentLedgerPage::_amount(QVariant(1500)), 1500.0);
    EXPECT_EQ(PersonPaymentLedgerPage::_amount(u"400000"_s), 400000.0);
    EXPECT_EQ(PersonPaymentLedgerPage::_amount(u"abc"_s), 0.0);
    EXPECT_EQ(PersonPaymentLedgerPage::_amount(QVariant()), 0.0);
    // Thousands are grouped, the minus sign stays in front and fractions are rounded to a whole
    // number: 2.5 is shown as 3.
    EXPECT_EQ(PersonPaymentLedgerPage::_money(1250000), u"1,250,000"_s);
    EXPECT_EQ(PersonPaymentLedgerPage::_money(-150000), u"-150,000"_s);
    EXPECT_EQ(PersonPaymentLedgerPage::_money(2.5), u"3"_s);

    // Noon local time at +03 is 09:00 UTC, so the ISO text and the Timestamp below must both lead
    // to this same moment.
    const QDateTime noon(QDate(2026, 1, 5), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(PersonPaymentLedgerPage::_date(u"2026-01-05T09:00:00.000Z"_s), noon);
    EXPECT_EQ(PersonPaymentLedgerPage::_date(QVariant::fromValue(Timestamp::fromDate(noon))), noon);
    // A missing date and an unreadable one both fall back to the current moment, in local time.
    const QDateTime current = NorvoClock::now().toLocalTime();
    EXPECT_EQ(PersonPaymentLedgerPage::_date(QVariant()), current);
    EXPECT_EQ(PersonPaymentLedgerPage::_date(u"yesterday"_s), current);
    // The source is static state that would outlive this test. The checks above are EXPECTs, which
    // don't leave the function on failure, so this line is still reached when one of them fails.
    NorvoClock::setSource(nullptr);
}

// Checks how deletion records are turned into the set of hidden entry ids for one person, without
// any backend. The ledger screen test further down seeds the same three shapes of record for its
// person.
TEST(PaymentLedgerRules, DeletionRecordsHideTheEntriesTheyName)
{
    // For p1, d1 hides e1 by its field and the second record hides e2 by its own id. An empty
    // deletedEntryId is not treated like a missing one: d3 adds neither "" nor "d3". The last
    // record names p2, so e4 stays out of p1's set.
    const QList<NorvoDoc> deletions{
        {u"d1"_s, {{u"personId"_s, u"p1"_s}, {u"deletedEntryId"_s, u"e1"_s}}},
        {u"e2"_s, {{u"personId"_s, u"p1"_s}}},                                  // no deletedEntryId: its own id
        {u"d3"_s, {{u"personId"_s, u"p1"_s}, {u"deletedEntryId"_s, u""_s}}},    // empty: hides nothing
        {u"d4"_s, {{u"personId"_s, u"p2"_s}, {u"deletedEntryId"_s, u"e4"_s}}},  // another person's
    };
    const QSet<QString> expected{u"e1"_s, u"e2"_s};
    EXPECT_EQ(InvestorPaymentLedgerService::deletedIds(deletions, u"p1"_s), expected);
}

// --- The screens against the stand-in

class PaymentLedgerTest : public UiTest
{
protected:
    // One password serves all accounts made by makeAccount, so a test can sign in as any of them
    // by username alone.
    static inline const QString kPassword = u"ledger-pass-1"_s;

    // The order matters: the base fixture comes first, the account has to exist before its key can
    // be put on the school, and the sign-in comes before any page is opened, since the pages read
    // as the signed-in user.
    void SetUp() override
    {
        UiTest::SetUp();
        // The navigator key is shared by the whole process, so whatever an earlier test left in it
        // is cleared before this test makes its own navigator.
        NorvoAppNavigator::key() = nullptr;
        // The account's uid becomes the department's key. The seed helpers put it on people,
        // entries and deletions as investorKey, and on supervisors as monitorInvestorId.
        key = makeAccount(u"ledger1"_s, {{"role", "investor"}, {"fullName", "قسم الحسابات"},
                                         {"schoolIds", QJsonArray{"sch1"}}});
        // The department's school names it, as its sign-in leaves it: the push service lets it
        // reach the supervisors of its schools' department.
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "مدرسة النور الأهلية"}, {"investorId", key}});
        signInAs(u"ledger1"_s, kPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(760, 1000);
        // A blank page lies at the bottom of the stack, so popping a ledger opened directly leaves
        // a depth of 1, which several tests wait for.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The pages go with their window while the base fixture is still up. Resetting is harmless
        // if a test has already dropped the window itself.
        window.reset();
        UiTest::TearDown();
    }

    // Creates a sign-in account and the users record that belongs to it, tied together by the
    // returned uid. The profile is taken by value, so the additions below don't reach the caller's
    // object.
    QString makeAccount(const QString &username, QJsonObject profile)
    {
        // Active is a default and not forced: a caller can pass isActive false and have it kept.
        if (!profile.contains(u"isActive"_s))
            profile.insert(u"isActive"_s, true);
        const QString uid = account(email(username), kPassword);
        profile.insert(u"uid"_s, uid);
        profile.insert(u"username"_s, username);
        profile.insert(u"email"_s, email(username));
        seedUser(uid, profile);
        return uid;
    }

    // A supervisor of a department (a users record only; the ledger never signs it in).
    static void seedMonitor(const QString &id, const QString &department, bool active = true)
    {
        // The document id doubles as the uid, so tests can expect notices and pushes addressed to
        // exactly the id they passed in.
        seedUser(id, {{"uid", id}, {"role", "monitor"}, {"monitorInvestorId", department}, {"isActive", active}});
    }

    // Seeds a person under this department unless the fields already name an investorKey, which is
    // how tests plant people of another department. A missing isActive is left missing, since that
    // is a case of its own.
    void seedPerson(const QString &id, QJsonObject fields)
    {
        if (!fields.contains(u"investorKey"_s))
            fields.insert(u"investorKey"_s, key);
        StandIn::seedDocument(InvestorPaymentLedgerService::kPeople, id, fields);
    }

    // An entry of the person, paid on that day at 12:00 (+03, as FixedTimeZone has it).
    void seedEntry(const QString &id, const QString &personId, const QString &type, const QJsonValue &amount,
                   const QString &note, const QString &day, QJsonObject fields = {})
    {
        // An investorKey in the fields wins over the default, so an entry of another department
        // can be seeded for the same person id.
        if (!fields.contains(u"investorKey"_s))
            fields.insert(u"investorKey"_s, key);
        // From here on the arguments win: insert replaces a field of the same name that came in
        // through fields.
        fields.insert(u"personId"_s, personId);
        fields.insert(u"personName"_s, u"سعيد"_s);
        // An empty type leaves the field out, which gives the record without a type that the page
        // must treat as an expense.
        if (!type.isEmpty())
            fields.insert(u"type"_s, type);
        // Taken as a JSON value so that both stored forms can be seeded: 250000 as a number and
        // "400000" as text.
        fields.insert(u"amount"_s, amount);
        // The test is for null and not for empty: QString() leaves the note out, while "" or "  "
        // is stored as it is and exercises the blank-note case.
        if (!note.isNull())
            fields.insert(u"note"_s, note);
        // The day given as "2026-01-05" becomes 2026-01-05T09:00:00.000Z, which is noon at +03 and
        // therefore still the same calendar day in local time.
        fields.insert(u"paymentDate"_s, day + u"T09:00:00.000Z"_s);
        StandIn::seedDocument(InvestorPaymentLedgerService::kEntries, id, fields);
    }

    // The record's own id matters here: without a deletedEntryId among the fields, the id itself
    // names the hidden entry. The investorKey is always this department's, whatever the fields
    // say.
    void seedDeletion(const QString &id, QJsonObject fields)
    {
        fields.insert(u"investorKey"_s, key);
        StandIn::seedDocument(InvestorPaymentLedgerService::kDeletions, id, fields);
    }

    // Puts a page on the navigator and returns it under its own type. Waiting for the transition
    // to end means later lookups and taps meet a page at rest. The page is handed over to the
    // navigator; the tests never delete it.
    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Waits for the first rebuild before returning. Without that wait, a check that something is
    // absent could pass simply because the list had not been loaded yet.
    PaymentRegistryPage *openRegistry()
    {
        auto *page = show(new PaymentRegistryPage(key));
        EXPECT_TRUE(waitUntil([&] { return page->rebuilds() > 0; }));
        return page;
    }

    // The name and the archived flag are passed in by the caller, so a ledger can be opened for a
    // person id that has no person record at all. Most of the ledger tests do just that and seed
    // entries alone.
    PersonPaymentLedgerPage *openLedger(const QString &personId, const QString &name, bool archived = false)
    {
        auto *page = show(new PersonPaymentLedgerPage(key, personId, name, {}, archived));
        EXPECT_TRUE(waitUntil([&] { return page->rebuilds() > 0; }));
        return page;
    }

    // Returns null when no dialog of that name appears in time. The result of waitUntil is dropped
    // on purpose, because the pointer set inside the condition already says the same; callers test
    // it before use.
    static QDialog *openDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; });
        return dialog;
    }

    // Every stored document of a collection, read past the client, oldest first, with its id.
    static QList<NorvoDoc> storedIn(const QString &collection)
    {
        // The request carries the service key instead of the signed-in user's token, so it also
        // returns documents that the user may not read. The access test counts on this when it
        // finds two people where the client sees one.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&order=created_at.asc&collection_path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(collection));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        // A failed request is reported here, with the server's answer. Otherwise an empty list
        // could pass for an empty collection in the many tests that expect nothing stored.
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QList<NorvoDoc> documents;
        // Each row is a document id with its data beside it, and the order of the rows is kept, so
        // the position in the list tells which document was written first.
        for (const QVariant &row : NorvoJson::parse(result.body).toList())
            documents.append({row.toMap().value(u"document_id"_s).toString(), row.toMap().value(u"data"_s).toMap()});
        return documents;
    }

    // Keeps the order of the recorded pushes, because the supervisor tests match pushes to notices
    // by position.
    static QList<QJsonObject> pushBodies()
    {
        QList<QJsonObject> out;
        for (const QJsonValue &push : StandIn::pushes())
            out << push.toObject().value(u"body"_s).toObject();
        return out;
    }

    // Waits until a snack bar shows some text. If none comes in time the result is empty, which
    // fails the caller's comparison with the expected text.
    QString barText()
    {
        waitUntil([&] { return !NorvoSnackBar::currentText(window.get()).isEmpty(); });
        return NorvoSnackBar::currentText(window.get());
    }

    // Fills the add-entry dialog and presses "حفظ العملية"; the dialog.
    QDialog *fillEntry(PersonPaymentLedgerPage *page, bool received, const QString &amount, const QString &note,
                       std::optional<QDate> day = std::nullopt)
    {
        // Missing widgets are reported with EXPECT and an early return, because ASSERT macros
        // can't be used in a function that returns a value. The caller then stops on the null
        // pointer.
        auto *add = findShown<QPushButton>(page, u"personLedgerAddEntry"_s);
        EXPECT_TRUE(add);
        if (!add)
            return nullptr;
        add->click();
        QDialog *dialog = openDialog(u"personLedgerEntryDialog"_s);
        if (!dialog)
            return nullptr;
        // Expense needs no click, since the dialog opens with it selected; another test pins down
        // that default.
        if (received)
            dialog->findChild<QRadioButton *>(u"personLedgerEntryReceived"_s)->click();
        dialog->findChild<QLineEdit *>(u"personLedgerEntryAmount"_s)->setText(amount);
        dialog->findChild<QLineEdit *>(u"personLedgerEntryNote"_s)->setText(note);
        // Without a day the date button is left alone and the entry gets the dialog's first day,
        // which is today.
        if (day) {
            dialog->findChild<QPushButton *>(u"personLedgerEntryDate"_s)->click();
            QDialog *picker = openDialog(u"norvoDatePicker"_s);
            EXPECT_TRUE(picker);
            if (!picker)
                return dialog;
            auto *calendar = picker->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s);
            // The picker's bounds are checked whenever a day is chosen, so the test that picks a
            // date covers them as well.
            EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
            EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
            calendar->setSelectedDate(*day);
            picker->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
            // The chosen day reaches the dialog when its button shows it, for example
            // "2026/01/05". Pressing save before that could store today instead.
            EXPECT_TRUE(waitUntil([&] {
                return dialog->findChild<QPushButton *>(u"personLedgerEntryDate"_s)->text()
                       == day->toString(u"yyyy/MM/dd"_s);
            }));
        }
        // Returns right after the click without waiting for the write. A refusal can be read from
        // the dialog at once; a test of a successful write has to wait for the list or the signal,
        // and should not use the dialog again, as it closes by then.
        dialog->findChild<QPushButton *>(u"personLedgerEntrySave"_s)->click();
        return dialog;
    }

    // Opens the delete dialog of the shown entry at index and types the word.
    QDialog *typeDeleteWord(PersonPaymentLedgerPage *page, int index, const QString &word)
    {
        // The index is the position in the shown list, newest first, and not an entry id. It
        // shifts as soon as an entry is added or hidden.
        auto *remove = findShown<QToolButton>(page, u"personLedgerEntryDelete_"_s + QString::number(index));
        EXPECT_TRUE(remove);
        if (!remove)
            return nullptr;
        remove->click();
        QDialog *dialog = openDialog(u"personLedgerDeleteDialog"_s);
        // Types the word but confirms nothing, so the caller decides between the button, Enter and
        // cancel.
        if (dialog)
            dialog->findChild<QLineEdit *>(u"personLedgerDeleteWord"_s)->setText(word);
        return dialog;
    }

    // Builds on the page's own count of entries and reads the titles as displayed, so a comparison
    // checks the number, the order and the text together.
    static QStringList titlesOf(const PersonPaymentLedgerPage *page)
    {
        QStringList titles;
        for (int i = 0; i < page->entries().size(); ++i)
            titles << shownText(page, u"personLedgerEntryTitle_"_s + QString::number(i));
        return titles;
    }

    // As a member it is in place before SetUp runs and stays until after TearDown, so seeding,
    // pages and expected dates share one time zone.
    FixedTimeZone zone;
    // The department's uid, set in SetUp, and the investorKey by which its records are told apart
    // from those of others.
    QString key;
    // Owned by the fixture and destroyed in TearDown, or earlier when a test changes the signed-in
    // user.
    std::unique_ptr<NorvoNavigator> window;
};

// --- People

TEST_F(PaymentLedgerTest, PeopleAreSplitIntoCurrentAndArchivedBothByName)
{
    // The seeding order runs against the expected order in both groups: سعيد comes before أحمد
    // here, and كريم before باسم. The checks below therefore fail if the names are merely listed
    // as stored.
    seedPerson(u"p1"_s, {{"name", "سعيد"}, {"isActive", true}});
    seedPerson(u"p2"_s, {{"name", "أحمد"}});                      // no isActive: current
    seedPerson(u"p3"_s, {{"name", "كريم"}, {"isActive", false}});
    seedPerson(u"p4"_s, {{"name", "باسم"}, {"isActive", false}});
    seedPerson(u"p5"_s, {{"name", "غريب"}, {"investorKey", "other-department"}});
    PaymentRegistryPage *page = openRegistry();

    EXPECT_EQ(shownText(page, u"paymentRegistryTitle"_s), u"سجل المدفوعات"_s);
    EXPECT_EQ(shownText(page, u"paymentRegistryCurrentHeading"_s), u"الأشخاص الحاليون"_s);
    EXPECT_EQ(shownText(page, u"paymentRegistryCurrentName_0"_s), u"أحمد"_s);
    EXPECT_EQ(shownText(page, u"paymentRegistryCurrentName_1"_s), u"سعيد"_s);
    EXPECT_EQ(shownText(page, u"paymentRegistryCurrentLine_0"_s), u"عرض الوارد والصادر"_s);
    // Numbering starts at 0 in each group, so a card 2 would be a third current person, such as
    // the one from the other department. The archived group gets the same check at the end.
    EXPECT_FALSE(findShown(page, u"paymentRegistryCurrent_2"_s));
    EXPECT_EQ(shownText(page, u"paymentRegistryArchivedHeading"_s), u"الأشخاص المؤرشفون"_s);
    EXPECT_EQ(shownText(page, u"paymentRegistryArchivedName_0"_s), u"باسم"_s);
    EXPECT_EQ(shownText(page, u"paymentRegistryArchivedName_1"_s), u"كريم"_s);
    EXPECT_EQ(shownText(page, u"paymentRegistryArchivedLine_0"_s), u"مؤرشف - سجل المدفوعات محفوظ"_s);
    // The archived cards carry a restore button, numbered like the card it belongs to.
    EXPECT_TRUE(findShown(page, u"paymentRegistryRestore_1"_s));
    EXPECT_FALSE(findShown(page, u"paymentRegistryArchived_2"_s));
}

TEST_F(PaymentLedgerTest, AnEmptyRegistrySaysSo)
{
    // The collection is not empty: it holds a person of another department. The message must come
    // from the filtered list and not from the collection as a whole.
    seedPerson(u"p5"_s, {{"name", "غريب"}, {"investorKey", "other-department"}});
    PaymentRegistryPage *page = openRegistry();
    EXPECT_EQ(shownText(page, u"paymentRegistryMessage"_s), u"لا يوجد أشخاص في سجل المدفوعات بعد"_s);
    // With nobody to list, the heading of the current group is left out as well.
    EXPECT_FALSE(findShown(page, u"paymentRegistryCurrentHeading"_s));
}

TEST_F(PaymentLedgerTest, AddingAPersonRefusesAnEmptyNameAndStoresATrimmedOne)
{
    PaymentRegistryPage *page = openRegistry();
    ASSERT_TRUE(findShown<QPushButton>(page, u"paymentRegistryAddPerson"_s));
    findShown<QPushButton>(page, u"paymentRegistryAddPerson"_s)->click();
    QDialog *dialog = openDialog(u"paymentRegistryAddPersonDialog"_s);
    ASSERT_TRUE(dialog);
    auto *name = dialog->findChild<QLineEdit *>(u"paymentRegistryPersonName"_s);
    // Spaces alone count as no name, so the check must work on the trimmed text.
    name->setText(u"   "_s);
    dialog->findChild<QPushButton *>(u"paymentRegistryAddPersonConfirm"_s)->click();
    // Read straight after the click without waiting, because the refusal happens before anything
    // is sent.
    EXPECT_EQ(shownText(dialog, u"paymentRegistryPersonError"_s), u"اكتب اسم الشخص"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(storedIn(InvestorPaymentLedgerService::kPeople).isEmpty());

    // The same dialog is used again, which shows that a refusal doesn't block a later, valid try.
    name->setText(u"  علي حسن "_s);
    dialog->findChild<QPushButton *>(u"paymentRegistryAddPersonConfirm"_s)->click();
    // The dialog closes after the write has succeeded, so the collection can be read once it is
    // gone.
    ASSERT_TRUE(waitUntil([&] { return !NorvoDialogs::findOpen(u"paymentRegistryAddPersonDialog"_s); }));
    const QList<NorvoDoc> people = storedIn(InvestorPaymentLedgerService::kPeople);
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people.first().data.value(u"name"_s).toString(), u"علي حسن"_s);
    EXPECT_EQ(people.first().data.value(u"investorKey"_s).toString(), key);
    EXPECT_EQ(people.first().data.value(u"isActive"_s), QVariant(true));
    EXPECT_TRUE(Timestamp::parse(people.first().data.value(u"createdAt"_s).toString()));
    EXPECT_TRUE(Timestamp::parse(people.first().data.value(u"updatedAt"_s).toString()));
    // The page picks up the new person by itself; nothing here reopens or refreshes it.
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"paymentRegistryCurrentName_0"_s) == u"علي حسن"_s; }));
}

TEST_F(PaymentLedgerTest, AFailedPersonWriteKeepsTheDialogAndItsName)
{
    PaymentRegistryPage *page = openRegistry();
    ASSERT_TRUE(findShown<QPushButton>(page, u"paymentRegistryAddPerson"_s));
    findShown<QPushButton>(page, u"paymentRegistryAddPerson"_s)->click();
    QDialog *dialog = openDialog(u"paymentRegistryAddPersonDialog"_s);
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit *>(u"paymentRegistryPersonName"_s)->setText(u"علي"_s);
    // Set up just before the click, so that the single failure hits the write of this person. The
    // later read of the collection goes through normally.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    dialog->findChild<QPushButton *>(u"paymentRegistryAddPersonConfirm"_s)->click();
    // The prefix alone is compared, since the rest of the message is the text of the error.
    ASSERT_TRUE(waitUntil([&] { return shownText(dialog, u"paymentRegistryPersonError"_s).startsWith(u"تعذر إضافة الشخص: "_s); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"paymentRegistryPersonName"_s)->text(), u"علي"_s);
    EXPECT_TRUE(storedIn(InvestorPaymentLedgerService::kPeople).isEmpty());
}

TEST_F(PaymentLedgerTest, RestoringAnArchivedPersonMakesItCurrentAgain)
{
    // The two dates are there for the checks after restoring: archivedAt must be emptied, while
    // createdAt must survive the update.
    seedPerson(u"p3"_s, {{"name", "كريم"}, {"isActive", false}, {"archivedAt", "2026-01-01T10:00:00.000Z"},
                        {"createdAt", "2025-12-01T10:00:00.000Z"}});
    PaymentRegistryPage *page = openRegistry();
    ASSERT_TRUE(findShown<QPushButton>(page, u"paymentRegistryRestore_0"_s));
    findShown<QPushButton>(page, u"paymentRegistryRestore_0"_s)->click();
    QDialog *dialog = openDialog(u"paymentRegistryRestoreDialog"_s);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(shownText(dialog, u"dialogTitle"_s), u"استعادة الشخص؟"_s);
    EXPECT_EQ(shownText(dialog, u"dialogText"_s),
              u"سيتم إعادة \"كريم\" إلى قائمة الأشخاص الحاليين، وسيبقى سجل المدفوعات محفوظاً."_s);
    // In this dialog and in the archive dialog, button 1 is the one that carries out the action.
    dialog->findChild<QPushButton *>(u"dialogButton1"_s)->click();

    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"paymentRegistryCurrentName_0"_s) == u"كريم"_s; }));
    EXPECT_FALSE(findShown(page, u"paymentRegistryArchivedHeading"_s));
    const QVariantMap person = stored(InvestorPaymentLedgerService::kPeople, u"p3"_s);
    EXPECT_EQ(person.value(u"isActive"_s), QVariant(true));
    // Both checks are needed. QVariantMap::value gives a null variant for a missing key too, so
    // isNull alone could not tell a field stored as null from one that was removed.
    EXPECT_TRUE(person.contains(u"archivedAt"_s));
    EXPECT_TRUE(person.value(u"archivedAt"_s).isNull());
    // The name and the creation date are unchanged, which shows that restoring updates single
    // fields and does not replace the document.
    EXPECT_EQ(person.value(u"name"_s).toString(), u"كريم"_s);
    EXPECT_EQ(person.value(u"createdAt"_s).toString(), u"2025-12-01T10:00:00.000Z"_s);
}

// Follows one card of each group into its ledger and back, checking that the id, the name and the
// archived state travel along with the tap.
TEST_F(PaymentLedgerTest, TappingAPersonOpensItsLedgerCurrentOrArchived)
{
    seedPerson(u"p1"_s, {{"name", "سعيد"}});
    seedPerson(u"p3"_s, {{"name", "كريم"}, {"isActive", false}});
    PaymentRegistryPage *page = openRegistry();

    struct Case { QString card; QString id; QString name; bool archived; };
    const Case cases[] = {
        {u"paymentRegistryCurrent_0"_s, u"p1"_s, u"سعيد"_s, false},
        {u"paymentRegistryArchived_0"_s, u"p3"_s, u"كريم"_s, true},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(findShown(page, c.card)) << c.card.toStdString();
        tap(findShown(page, c.card));
        PersonPaymentLedgerPage *ledger = nullptr;
        // The cast gives null while the registry is still on top, so the condition holds once a
        // ledger lies there and has stopped moving. The pointer found on the way is kept for the
        // checks.
        ASSERT_TRUE(waitUntil([&] {
            return (ledger = qobject_cast<PersonPaymentLedgerPage *>(window->top())) && !window->isAnimating();
        })) << c.card.toStdString();
        EXPECT_EQ(ledger->personId(), c.id);
        EXPECT_EQ(shownText(ledger, u"personLedgerTitle"_s), c.name);
        EXPECT_EQ(ledger->isArchived(), c.archived);
        // An archived ledger offers neither archiving nor adding; a current one offers both.
        EXPECT_EQ(findShown(ledger, u"personLedgerArchive"_s) != nullptr, !c.archived);
        EXPECT_EQ(findShown(ledger, u"personLedgerAddEntry"_s) != nullptr, !c.archived);
        window->pop();
        // The next card is looked up on the registry page, so it must be on top again and at rest
        // before the loop goes on.
        ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));
    }
}

// --- One person's ledger

TEST_F(PaymentLedgerTest, TheLedgerShowsLiveEntriesNewestFirstWithTheirTotals)
{
    // Of these seven entries e1, e2 and e5 must remain. The rest drop out for different reasons:
    // e3 and e4 are deleted, e6 belongs to another person and e7 to another department. Their odd
    // amounts would show up in a total if one slipped through.
    seedEntry(u"e1"_s, u"p1"_s, u"received"_s, 250000, u"دفعة أولى"_s, u"2026-01-05"_s);
    seedEntry(u"e2"_s, u"p1"_s, u"expense"_s, u"400000"_s, u"  "_s, u"2026-02-01"_s);   // text amount, blank note
    seedEntry(u"e3"_s, u"p1"_s, u"received"_s, 999, u"محذوفة"_s, u"2026-03-01"_s);
    seedEntry(u"e4"_s, u"p1"_s, u"received"_s, 888, u"محذوفة بلا معرّف"_s, u"2026-03-02"_s);
    seedEntry(u"e5"_s, u"p1"_s, u"expense"_s, 777, u"سجل حذف فارغ"_s, u"2025-12-31"_s);
    seedEntry(u"e6"_s, u"p2"_s, u"received"_s, 5000, u"لشخص آخر"_s, u"2026-01-10"_s);
    seedEntry(u"e7"_s, u"p1"_s, u"received"_s, 4000, u"لقسم آخر"_s, u"2026-01-10"_s, {{"investorKey", "other"}});
    // One deletion names its entry, one relies on its own id e4, and one has an empty
    // deletedEntryId and so leaves e5 visible.
    seedDeletion(u"d3"_s, {{"personId", "p1"}, {"deletedEntryId", "e3"}});
    seedDeletion(u"e4"_s, {{"personId", "p1"}});
    seedDeletion(u"d5"_s, {{"personId", "p1"}, {"deletedEntryId", ""}});
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);

    // Newest first by payment date: 1 February, 5 January, 31 December. The note serves as the
    // title; e2 has a blank one, so the word for its type takes its place.
    EXPECT_EQ(titlesOf(page), (QStringList{u"صادر"_s, u"دفعة أولى"_s, u"سجل حذف فارغ"_s}));
    EXPECT_EQ(shownText(page, u"personLedgerEntryLine_0"_s), u"مصروف | 400,000 د.ع | 2026/02/01"_s);
    EXPECT_EQ(shownText(page, u"personLedgerEntryLine_1"_s), u"مستلم | 250,000 د.ع | 2026/01/05"_s);
    EXPECT_EQ(shownText(page, u"personLedgerReceivedLabel"_s), u"الوارد"_s);
    EXPECT_EQ(shownText(page, u"personLedgerReceivedAmount"_s), u"250,000 د.ع"_s);
    // The text amount counts like a number: 400,000 from e2 plus 777 from e5.
    EXPECT_EQ(shownText(page, u"personLedgerExpenseAmount"_s), u"400,777 د.ع"_s);
    // Received minus spent: 250,000 - 400,777 = -150,777. The sentence below states the same
    // difference without the sign, since its words already say which side is larger.
    EXPECT_EQ(shownText(page, u"personLedgerNetAmount"_s), u"-150,777 د.ع"_s);
    EXPECT_EQ(shownText(page, u"personLedgerNetLine"_s), u"الصادر أكثر من الوارد بـ 150,777 د.ع"_s);
    // The colour is checked through the widget's tone property and not by its pixels.
    EXPECT_EQ(findShown(page, u"personLedgerNetLine"_s)->property("tone").toString(), u"red"_s);
}

TEST_F(PaymentLedgerTest, TheNetLineTellsWhichSideIsLarger)
{
    struct Case { QString person; QString line; QString tone; };
    seedEntry(u"a1"_s, u"neg"_s, u"received"_s, 250000, u"و"_s, u"2026-01-05"_s);
    seedEntry(u"a2"_s, u"neg"_s, u"expense"_s, 400000, u"ص"_s, u"2026-01-06"_s);
    seedEntry(u"b1"_s, u"pos"_s, u"received"_s, 1250000, u"و"_s, u"2026-01-05"_s);
    seedEntry(u"b2"_s, u"pos"_s, QString(), 250000, u"بلا نوع"_s, u"2026-01-06"_s);   // no type: an expense
    seedEntry(u"c1"_s, u"eq"_s, u"received"_s, 1000, u"و"_s, u"2026-01-05"_s);
    seedEntry(u"c2"_s, u"eq"_s, u"expense"_s, 1000, u"ص"_s, u"2026-01-06"_s);
    // The nets are 250,000 - 400,000 = -150,000, then 1,250,000 - 250,000 = 1,000,000, then 1,000
    // - 1,000 = 0. A person without entries also has a net of zero and gets the same line as the
    // balanced one.
    const Case cases[] = {
        {u"neg"_s, u"الصادر أكثر من الوارد بـ 150,000 د.ع"_s, u"red"_s},
        {u"pos"_s, u"صافي الوارد 1,000,000 د.ع"_s, u"green"_s},
        {u"eq"_s, u"الوارد والصادر متساويان"_s, u"grey"_s},
        {u"none"_s, u"الوارد والصادر متساويان"_s, u"grey"_s},
    };
    for (const Case &c : cases) {
        // The person id is passed as the name as well, as no person records are seeded here.
        PersonPaymentLedgerPage *page = openLedger(c.person, c.person);
        EXPECT_EQ(shownText(page, u"personLedgerNetLine"_s), c.line) << c.person.toStdString();
        EXPECT_EQ(findShown(page, u"personLedgerNetLine"_s)->property("tone").toString(), c.tone);
        // The notice about having no entries must appear for "none" alone. The balanced person has
        // the same net line but does have entries.
        EXPECT_EQ(shownText(page, u"personLedgerEmpty"_s).isEmpty(), c.person != u"none"_s);
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));
    }
}

TEST_F(PaymentLedgerTest, AnEntryTypedWithCommasIsStoredAsANumberOnTheChosenDay)
{
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);
    QDialog *dialog = fillEntry(page, true, u"1,500,000"_s, u"  قرطاسية "_s, QDate(2026, 1, 5));
    ASSERT_TRUE(dialog);
    // Waits for the live list instead of the dialog, which proves that the page shows the entry
    // without being reopened.
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 1; }));
    // The live list may show the entry before the write's own answer has closed the dialog.
    EXPECT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"personLedgerEntryDialog"_s); }));

    const QList<NorvoDoc> entries = storedIn(InvestorPaymentLedgerService::kEntries);
    ASSERT_EQ(entries.size(), 1);
    const QVariantMap entry = entries.first().data;
    // The type is checked because toLongLong would also accept the text "1500000". The amount
    // typed with commas has to be stored as a whole number.
    EXPECT_EQ(entry.value(u"amount"_s).typeId(), QMetaType::LongLong);
    EXPECT_EQ(entry.value(u"amount"_s).toLongLong(), 1500000);
    EXPECT_EQ(entry.value(u"type"_s).toString(), u"received"_s);
    // The spaces typed around the note are gone.
    EXPECT_EQ(entry.value(u"note"_s).toString(), u"قرطاسية"_s);
    EXPECT_EQ(entry.value(u"personId"_s).toString(), u"p1"_s);
    EXPECT_EQ(entry.value(u"personName"_s).toString(), u"سعيد"_s);
    EXPECT_EQ(entry.value(u"investorKey"_s).toString(), key);
    // The chosen day is stored as noon local time, which is the same moment seedEntry writes,
    // 09:00 UTC. The clock time at which the entry was saved plays no part in it.
    EXPECT_EQ(Timestamp::parse(entry.value(u"paymentDate"_s).toString())->toDate(),
              QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::LocalTime));
    EXPECT_TRUE(Timestamp::parse(entry.value(u"createdAt"_s).toString()));
    EXPECT_EQ(shownText(page, u"personLedgerEntryLine_0"_s), u"مستلم | 1,500,000 د.ع | 2026/01/05"_s);
    EXPECT_EQ(shownText(page, u"personLedgerNetLine"_s), u"صافي الوارد 1,500,000 د.ع"_s);

    // No supervisor: nobody is told.
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());
    // Saving has to succeed even when the list of supervisors to tell is empty.
    EXPECT_TRUE(StandIn::pushes().isEmpty());

    // Opened again, the entry keeps its day.
    window->pop();
    ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));
    // A new page reads the entry back from storage, so the date has gone through the stored text
    // and not just the first page's memory.
    PersonPaymentLedgerPage *again = openLedger(u"p1"_s, u"سعيد"_s);
    EXPECT_EQ(shownText(again, u"personLedgerEntryLine_0"_s), u"مستلم | 1,500,000 د.ع | 2026/01/05"_s);
}

// Fills in the dialog by hand instead of through fillEntry, because the defaults have to be seen
// before anything is changed.
TEST_F(PaymentLedgerTest, AnExpenseIsPreselectedAndTodayIsTheFirstDay)
{
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);
    ASSERT_TRUE(findShown<QPushButton>(page, u"personLedgerAddEntry"_s));
    findShown<QPushButton>(page, u"personLedgerAddEntry"_s)->click();
    QDialog *dialog = openDialog(u"personLedgerEntryDialog"_s);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(shownText(dialog, u"dialogTitle"_s), u"إضافة عملية - سعيد"_s);
    EXPECT_TRUE(dialog->findChild<QRadioButton *>(u"personLedgerEntryExpense"_s)->isChecked());
    // Today is taken from the application's clock in local time, the same way the dialog's first
    // day is expected to be.
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"personLedgerEntryDate"_s)->text(),
              NorvoClock::now().toLocalTime().date().toString(u"yyyy/MM/dd"_s));
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"personLedgerEntryNote"_s)->placeholderText(), u"مثال: قرطاسية"_s);
    dialog->findChild<QLineEdit *>(u"personLedgerEntryAmount"_s)->setText(u"25000"_s);
    dialog->findChild<QLineEdit *>(u"personLedgerEntryNote"_s)->setText(u"نقل"_s);
    dialog->findChild<QPushButton *>(u"personLedgerEntrySave"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 1; }));
    // The type was never clicked, so the stored value comes from the preselected button.
    EXPECT_EQ(storedIn(InvestorPaymentLedgerService::kEntries).first().data.value(u"type"_s).toString(), u"expense"_s);
    EXPECT_EQ(shownText(page, u"personLedgerExpenseAmount"_s), u"25,000 د.ع"_s);
}

TEST_F(PaymentLedgerTest, ABadAmountOrAnEmptyNoteWritesNothingAndKeepsTheDialog)
{
    // With a supervisor in place, the checks for no notices and no pushes mean something: there is
    // somebody who would be told if a refused entry got through.
    seedMonitor(u"sup1"_s, key);
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);
    struct Case { QString amount; QString note; QString message; };
    // Each case has a single fault, so the message shows which rule refused it. The last one has a
    // valid amount of 1,000 and fails on a note made of spaces.
    const Case cases[] = {
        {u"0"_s, u"قرطاسية"_s, u"أدخل مبلغاً أكبر من صفر"_s},
        {u"-5"_s, u"قرطاسية"_s, u"أدخل مبلغاً أكبر من صفر"_s},
        {u"خمسة"_s, u"قرطاسية"_s, u"أدخل مبلغاً أكبر من صفر"_s},
        {u""_s, u"قرطاسية"_s, u"أدخل مبلغاً أكبر من صفر"_s},
        {u"1,000"_s, u"   "_s, u"اكتب البيان / سبب العملية"_s},
    };
    for (const Case &c : cases) {
        QDialog *dialog = fillEntry(page, false, c.amount, c.note);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(shownText(dialog, u"personLedgerEntryError"_s), c.message) << c.amount.toStdString();
        EXPECT_TRUE(dialog->isVisible());
        // The refused text stays in the field as it was typed, commas and signs included.
        EXPECT_EQ(dialog->findChild<QLineEdit *>(u"personLedgerEntryAmount"_s)->text(), c.amount);
        dialog->findChild<QPushButton *>(u"personLedgerEntryCancel"_s)->click();
        // The dialog has to be gone before the next round, because openDialog looks it up by name
        // and could otherwise find the old one.
        ASSERT_TRUE(waitUntil([&] { return !NorvoDialogs::findOpen(u"personLedgerEntryDialog"_s); }));
    }
    EXPECT_TRUE(storedIn(InvestorPaymentLedgerService::kEntries).isEmpty());
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(PaymentLedgerTest, AFailedEntryWriteKeepsTheDialogAndTellsNobody)
{
    seedMonitor(u"sup1"_s, key);
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);
    // The entry is the first document to be written, so the failure strikes it and the notices
    // must then not be sent at all.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    QDialog *dialog = fillEntry(page, false, u"5,000"_s, u"قرطاسية"_s);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return shownText(dialog, u"personLedgerEntryError"_s).startsWith(u"تعذر حفظ العملية: "_s); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"personLedgerEntryNote"_s)->text(), u"قرطاسية"_s);
    // Save can be pressed again after the failure, and the note is still there, so the user can
    // retry without typing it anew.
    EXPECT_TRUE(dialog->findChild<QPushButton *>(u"personLedgerEntrySave"_s)->isEnabled());
    EXPECT_TRUE(storedIn(InvestorPaymentLedgerService::kEntries).isEmpty());
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// --- Deleting

TEST_F(PaymentLedgerTest, DeletingNeedsTheTypedWordAndOnlyAddsTheAuditRecord)
{
    // A creation date is seeded so that the test can show at the end that deleting did not rewrite
    // the entry.
    seedEntry(u"e1"_s, u"p1"_s, u"expense"_s, 400000, u"إيجار"_s, u"2026-02-01"_s, {{"createdAt", "2026-02-01T09:00:00.000Z"}});
    seedEntry(u"e2"_s, u"p1"_s, u"received"_s, 250000, u"دفعة"_s, u"2026-01-05"_s);
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);
    ASSERT_EQ(page->entries().size(), 2);

    // Position 0 is e1, as 1 February is newer than 5 January. The dialog text below confirms that
    // the right entry was picked.
    QDialog *dialog = typeDeleteWord(page, 0, QString());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(shownText(dialog, u"dialogTitle"_s), u"تأكيد حذف العملية نهائياً"_s);
    EXPECT_EQ(shownText(dialog, u"personLedgerDeleteText"_s), u"صادر: 400,000 د.ع\nالبيان: إيجار"_s);
    EXPECT_EQ(shownText(dialog, u"personLedgerDeletePrompt"_s), u"للتأكيد اكتب كلمة: حذف"_s);
    auto *word = dialog->findChild<QLineEdit *>(u"personLedgerDeleteWord"_s);
    auto *confirm = dialog->findChild<QPushButton *>(u"personLedgerDeleteConfirm"_s);
    struct Typed { QString text; bool enabled; };
    // Outer spaces are forgiven, but a part of the word, the word typed twice or the English word
    // leaves the button disabled.
    const Typed typed[] = {{u""_s, false}, {u"حذ"_s, false}, {u"delete"_s, false}, {u"حذف حذف"_s, false},
                           {u" حذف "_s, true}};
    for (const Typed &t : typed) {
        word->setText(t.text);
        EXPECT_EQ(confirm->isEnabled(), t.enabled) << t.text.toStdString();
    }
    // Enter with a wrong word confirms nothing.
    word->setText(u"حذ"_s);
    // Enter doesn't pass through the disabled button, so the word has to be checked on this path
    // as well. The signal is emitted directly, without a key event.
    emit word->returnPressed();
    EXPECT_TRUE(dialog->isVisible());
    word->setText(u"حذف"_s);
    confirm->click();

    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 1; }));
    EXPECT_EQ(barText(), u"تم حذف العملية بنجاح."_s);
    EXPECT_EQ(titlesOf(page), QStringList{u"دفعة"_s});
    // The totals follow the visible list: with the expense hidden, nothing is spent and the net
    // equals the remaining 250,000 received.
    EXPECT_EQ(shownText(page, u"personLedgerExpenseAmount"_s), u"0 د.ع"_s);
    EXPECT_EQ(shownText(page, u"personLedgerNetLine"_s), u"صافي الوارد 250,000 د.ع"_s);

    // The record is found under the entry's own id, so it hides the entry by its id as well as by
    // its deletedEntryId.
    const QVariantMap audit = stored(InvestorPaymentLedgerService::kDeletions, u"e1"_s);
    EXPECT_EQ(audit.value(u"investorKey"_s).toString(), key);
    EXPECT_EQ(audit.value(u"personId"_s).toString(), u"p1"_s);
    EXPECT_EQ(audit.value(u"personName"_s).toString(), u"سعيد"_s);
    EXPECT_EQ(audit.value(u"deletedEntryId"_s).toString(), u"e1"_s);
    // The audit record holds its own copy of the type, amount and note, so it can be understood
    // without looking up the entry.
    EXPECT_EQ(audit.value(u"entryType"_s).toString(), u"expense"_s);
    EXPECT_EQ(audit.value(u"amount"_s).toLongLong(), 400000);
    EXPECT_EQ(audit.value(u"note"_s).toString(), u"إيجار"_s);
    EXPECT_TRUE(Timestamp::parse(audit.value(u"deletedAt"_s).toString()));
    // The entry itself is untouched.
    const QVariantMap entry = stored(InvestorPaymentLedgerService::kEntries, u"e1"_s);
    EXPECT_EQ(entry.value(u"amount"_s).toLongLong(), 400000);
    EXPECT_EQ(entry.value(u"note"_s).toString(), u"إيجار"_s);
    EXPECT_EQ(entry.value(u"createdAt"_s).toString(), u"2026-02-01T09:00:00.000Z"_s);
    // Both entries are still stored although the page shows one: hiding comes from the deletion
    // record alone.
    EXPECT_EQ(storedIn(InvestorPaymentLedgerService::kEntries).size(), 2);
}

TEST_F(PaymentLedgerTest, EnterWithTheWordConfirmsAndCancelWritesNothing)
{
    // The amount is stored as text here too, so the record that is deleted below leans on each
    // fallback the page has for reading an entry.
    seedEntry(u"e1"_s, u"p1"_s, QString(), u"1200"_s, QString(), u"2026-02-01"_s);   // no type, no note
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);
    EXPECT_EQ(titlesOf(page), QStringList{u"صادر"_s});

    QDialog *dialog = typeDeleteWord(page, 0, u"حذف"_s);
    ASSERT_TRUE(dialog);
    // The correct word has already been typed, so it is the cancel button that keeps the deletion
    // from happening.
    dialog->findChild<QPushButton *>(u"personLedgerDeleteCancel"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !NorvoDialogs::findOpen(u"personLedgerDeleteDialog"_s); }));
    EXPECT_TRUE(storedIn(InvestorPaymentLedgerService::kDeletions).isEmpty());

    // The same entry can be offered for deletion again after a cancel.
    dialog = typeDeleteWord(page, 0, u"حذف"_s);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(shownText(dialog, u"personLedgerDeleteText"_s), u"صادر: 1,200 د.ع\nالبيان: "_s);
    emit dialog->findChild<QLineEdit *>(u"personLedgerDeleteWord"_s)->returnPressed();
    ASSERT_TRUE(waitUntil([&] { return page->entries().isEmpty(); }));
    const QVariantMap audit = stored(InvestorPaymentLedgerService::kDeletions, u"e1"_s);
    // The audit record states what the page made of the entry: a missing type is written as
    // expense and a missing note as an empty text.
    EXPECT_EQ(audit.value(u"entryType"_s).toString(), u"expense"_s);
    EXPECT_EQ(audit.value(u"note"_s).toString(), u""_s);
    EXPECT_EQ(audit.value(u"amount"_s).toLongLong(), 1200);
    EXPECT_EQ(shownText(page, u"personLedgerEmpty"_s), u"لا توجد عمليات مسجلة لهذا الشخص"_s);
}

// The deletion record is what hides an entry, so when it can't be written the entry must stay in
// the list and no supervisor may hear of a deletion.
TEST_F(PaymentLedgerTest, AFailedAuditWriteKeepsTheEntryAndTellsNobody)
{
    seedMonitor(u"sup1"_s, key);
    seedEntry(u"e1"_s, u"p1"_s, u"expense"_s, 400000, u"إيجار"_s, u"2026-02-01"_s);
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);
    QDialog *dialog = typeDeleteWord(page, 0, u"حذف"_s);
    ASSERT_TRUE(dialog);
    // Armed after the dialog is open, so that the write set off by the confirm button is the one
    // to fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    dialog->findChild<QPushButton *>(u"personLedgerDeleteConfirm"_s)->click();
    // This failure is reported in the page's snack bar, unlike a failed new entry, whose error
    // stays inside its dialog.
    EXPECT_TRUE(barText().startsWith(u"تعذر حذف العملية من السجل: "_s)) << barText().toStdString();
    EXPECT_EQ(page->entries().size(), 1);
    EXPECT_TRUE(storedIn(InvestorPaymentLedgerService::kDeletions).isEmpty());
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// --- Supervisors

TEST_F(PaymentLedgerTest, ActiveSupervisorsOfTheDepartmentHearOfEveryAddedAndDeletedEntry)
{
    // These two are full accounts, since the first signs in at the end to read its own notices.
    // The inactive supervisor and the one from another department must be passed over.
    const QString first = makeAccount(u"sup1"_s, {{"role", "monitor"}, {"monitorInvestorId", key}});
    seedMonitor(u"sup-idle"_s, key, false);
    seedMonitor(u"sup-other"_s, u"other-department"_s);
    const QString second = makeAccount(u"sup2"_s, {{"role", "monitor"}, {"monitorInvestorId", key}});
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);
    int announcements = 0;
    // The signal marks the end of one round of notices and pushes. The page is the connection's
    // context, so the lambda, which refers to a local counter, is dropped together with the page.
    QObject::connect(page, &PersonPaymentLedgerPage::monitorsNotified, page, [&] { ++announcements; });

    ASSERT_TRUE(fillEntry(page, false, u"1,250,000"_s, u"قرطاسية"_s));
    // The first round must be finished before the deletion starts. Otherwise the notices of both
    // actions could mix, and the checks by position below would no longer hold.
    ASSERT_TRUE(waitUntil([&] { return announcements == 1; }));
    QDialog *dialog = typeDeleteWord(page, 0, u"حذف"_s);
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton *>(u"personLedgerDeleteConfirm"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return announcements == 2; }));

    const QString message = u"صادر بقيمة 1,250,000 د.ع للشخص سعيد. البيان: قرطاسية"_s;
    const QStringList titles{u"إضافة صادر - السجل المالي"_s, u"حذف صادر - السجل المالي"_s};
    const QList<NorvoDoc> notices = storedIn(u"notifications"_s);
    // Two actions times two active supervisors.
    ASSERT_EQ(notices.size(), 4);
    QStringList noticed;
    QSet<QString> eventIds;
    // The id carries a run of digits between the fixed prefix and the person's id.
    static const QRegularExpression eventShape(u"^investorLedger_[0-9]+_p1$"_s);
    for (int i = 0; i < notices.size(); ++i) {
        const QVariantMap notice = notices.at(i).data;
        const QString uid = notice.value(u"userUid"_s).toString();
        noticed << uid;
        EXPECT_EQ(notice.value(u"monitorUid"_s).toString(), uid);
        EXPECT_EQ(notice.value(u"investorKey"_s).toString(), key);
        EXPECT_EQ(notice.value(u"personId"_s).toString(), u"p1"_s);
        EXPECT_EQ(notice.value(u"personName"_s).toString(), u"سعيد"_s);
        EXPECT_EQ(notice.value(u"entryType"_s).toString(), u"expense"_s);
        EXPECT_EQ(notice.value(u"amount"_s).toLongLong(), 1250000);
        EXPECT_EQ(notice.value(u"note"_s).toString(), u"قرطاسية"_s);
        // Notices 0 and 1 belong to the addition, 2 and 3 to the deletion, so i / 2 picks the
        // title. The message is the same for both actions.
        EXPECT_EQ(notice.value(u"title"_s).toString(), titles.at(i / 2));
        EXPECT_EQ(notice.value(u"message"_s).toString(), message);
        EXPECT_EQ(notice.value(u"type"_s).toString(), u"investorPaymentRegistry"_s);
        EXPECT_EQ(notice.value(u"isRead"_s), QVariant(false));
        EXPECT_TRUE(Timestamp::parse(notice.value(u"createdAt"_s).toString()));
        const QString eventId = notice.value(u"eventId"_s).toString();
        EXPECT_TRUE(eventShape.match(eventId).hasMatch()) << eventId.toStdString();
        eventIds.insert(eventId);
    }
    // Each action tells both active supervisors, in the order they were read.
    QStringList expected{first, second};
    expected.sort();
    QStringList added = noticed.mid(0, 2);
    added.sort();
    EXPECT_EQ(added, expected);
    EXPECT_EQ(noticed.mid(2), noticed.mid(0, 2));
    // Four different ids: neither two supervisors nor two actions share one.
    EXPECT_EQ(eventIds.size(), 4);

    const QList<QJsonObject> pushes = pushBodies();
    ASSERT_EQ(pushes.size(), 4);
    for (int i = 0; i < pushes.size(); ++i) {
        const QJsonObject body = pushes.at(i);
        // Push i goes to the same supervisor as notice i and carries the same eventId, which ties
        // the two together.
        EXPECT_EQ(body.value(u"external_id"_s).toString(), noticed.at(i));
        EXPECT_EQ(body.value(u"title"_s).toString(), titles.at(i / 2));
        EXPECT_EQ(body.value(u"message"_s).toString(), message);
        const QJsonObject data = body.value(u"data"_s).toObject();
        EXPECT_EQ(data.value(u"type"_s).toString(), u"investorPaymentRegistry"_s);
        EXPECT_EQ(data.value(u"eventId"_s).toString(), notices.at(i).data.value(u"eventId"_s).toString());
        EXPECT_EQ(data.value(u"investorKey"_s).toString(), key);
        EXPECT_EQ(data.value(u"personId"_s).toString(), u"p1"_s);
    }

    // The supervisor reads the notices addressed to it, as itself.
    window.reset();
    // The window went first, so no page of the department is left open while the session changes
    // to another user.
    wait(AuthService::signOut());
    signInAs(u"sup1"_s, kPassword);
    // The query runs through the client with the supervisor's own rights and not with the service
    // key.
    const QuerySnapshot mine =
        wait(NorvoFirestoreCompat::instance().collection(u"notifications"_s).where(u"userUid"_s, first).get());
    // One notice for the addition and one for the deletion; the other supervisor's two are not
    // among them.
    EXPECT_EQ(mine.size(), 2);
}

TEST_F(PaymentLedgerTest, AFailedPushSkipsOnlyThatSupervisor)
{
    seedMonitor(u"sup1"_s, key);
    seedMonitor(u"sup2"_s, key);
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);
    int announcements = 0;
    QObject::connect(page, &PersonPaymentLedgerPage::monitorsNotified, page, [&] { ++announcements; });
    // No method is given, and the failure holds for one request, which is the push to the
    // supervisor served first.
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 503);
    ASSERT_TRUE(fillEntry(page, true, u"300"_s, u"تبرع"_s));
    ASSERT_TRUE(waitUntil([&] { return announcements == 1; }));

    // Both notices are stored, so the failed push cost its supervisor the push and nothing more.
    EXPECT_EQ(storedIn(u"notifications"_s).size(), 2);
    const QList<QJsonObject> pushes = pushBodies();
    // The refused push is not among the recorded ones. The single one left went to sup2, which
    // shows that the round continued after the failure.
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes.first().value(u"external_id"_s).toString(), u"sup2"_s);
    EXPECT_EQ(pushes.first().value(u"title"_s).toString(), u"إضافة وارد - السجل المالي"_s);
    EXPECT_EQ(pushes.first().value(u"message"_s).toString(), u"وارد بقيمة 300 د.ع للشخص سعيد. البيان: تبرع"_s);
    // The entry stays in the ledger: a failed push doesn't undo the write that came before it.
    EXPECT_EQ(page->entries().size(), 1);
}

// --- Archiving

TEST_F(PaymentLedgerTest, ArchivingHidesThePersonKeepsItsEntriesAndClosesTheLedger)
{
    seedPerson(u"p1"_s, {{"name", "سعيد"}, {"isActive", true}});
    seedEntry(u"e1"_s, u"p1"_s, u"expense"_s, 5000, u"نقل"_s, u"2026-02-01"_s);
    PaymentRegistryPage *registry = openRegistry();
    ASSERT_TRUE(findShown(registry, u"paymentRegistryCurrent_0"_s));
    // The ledger is opened by tapping in the registry and not with openLedger, so that closing it
    // has to lead back to the registry.
    tap(findShown(registry, u"paymentRegistryCurrent_0"_s));
    PersonPaymentLedgerPage *page = nullptr;
    // Besides being on top and at rest, the page must have rebuilt once, since it was not opened
    // through a helper that waits for this.
    ASSERT_TRUE(waitUntil([&] {
        return (page = qobject_cast<PersonPaymentLedgerPage *>(window->top())) && !window->isAnimating()
               && page->rebuilds() > 0;
    }));

    ASSERT_TRUE(findShown<QPushButton>(page, u"personLedgerArchive"_s));
    findShown<QPushButton>(page, u"personLedgerArchive"_s)->click();
    QDialog *dialog = openDialog(u"personLedgerArchiveDialog"_s);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(shownText(dialog, u"dialogTitle"_s), u"إزالة الشخص من القائمة؟"_s);
    EXPECT_EQ(shownText(dialog, u"dialogText"_s),
              u"سيتم إخفاء \"سعيد\" من قائمة الأشخاص فقط.\n\nسجل المدفوعات السابق لن يُحذف وسيبقى محفوظاً."_s);
    dialog->findChild<QPushButton *>(u"dialogButton1"_s)->click();

    // The test pops nothing here: the ledger closes itself once the person has been archived.
    ASSERT_TRUE(waitUntil([&] { return window->top() == registry && !window->isAnimating(); }));
    const QVariantMap person = stored(InvestorPaymentLedgerService::kPeople, u"p1"_s);
    EXPECT_EQ(person.value(u"isActive"_s), QVariant(false));
    EXPECT_TRUE(Timestamp::parse(person.value(u"archivedAt"_s).toString()));
    EXPECT_TRUE(Timestamp::parse(person.value(u"updatedAt"_s).toString()));
    // Archiving changes the person's record and leaves the entries alone.
    EXPECT_EQ(storedIn(InvestorPaymentLedgerService::kEntries).size(), 1);
    // The registry stayed open beneath the ledger and moves the person to the archived group by
    // itself.
    ASSERT_TRUE(waitUntil([&] { return shownText(registry, u"paymentRegistryArchivedName_0"_s) == u"سعيد"_s; }));

    // The archived ledger still shows and deletes its entries, but adds none.
    ASSERT_TRUE(findShown(registry, u"paymentRegistryArchived_0"_s));
    tap(findShown(registry, u"paymentRegistryArchived_0"_s));
    // The pointer still refers to the ledger that was closed, so it is set anew inside the
    // condition before anything reads it.
    ASSERT_TRUE(waitUntil([&] {
        return (page = qobject_cast<PersonPaymentLedgerPage *>(window->top())) && !window->isAnimating()
               && page->rebuilds() > 0;
    }));
    EXPECT_FALSE(findShown(page, u"personLedgerArchive"_s));
    EXPECT_FALSE(findShown(page, u"personLedgerAddEntry"_s));
    QDialog *deletion = typeDeleteWord(page, 0, u"حذف"_s);
    ASSERT_TRUE(deletion);
    deletion->findChild<QPushButton *>(u"personLedgerDeleteConfirm"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return page->entries().isEmpty(); }));
    // Deleting from an archived ledger leaves the same kind of audit record as from a current one.
    EXPECT_EQ(stored(InvestorPaymentLedgerService::kDeletions, u"e1"_s).value(u"deletedEntryId"_s).toString(), u"e1"_s);
}

TEST_F(PaymentLedgerTest, AFailedArchiveKeepsTheLedgerOpenAndSaysNothingWasDeleted)
{
    seedPerson(u"p1"_s, {{"name", "سعيد"}, {"isActive", true}});
    PersonPaymentLedgerPage *page = openLedger(u"p1"_s, u"سعيد"_s);
    ASSERT_TRUE(findShown<QPushButton>(page, u"personLedgerArchive"_s));
    findShown<QPushButton>(page, u"personLedgerArchive"_s)->click();
    QDialog *dialog = openDialog(u"personLedgerArchiveDialog"_s);
    ASSERT_TRUE(dialog);
    // Set up once the dialog is open, so that the update of the person's record is the request
    // that fails.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    dialog->findChild<QPushButton *>(u"dialogButton1"_s)->click();
    EXPECT_EQ(barText(), u"تعذر إخفاء الشخص من قاعدة البيانات. لم يتم حذف أي سجل مالي."_s);
    // After a failure the ledger is not closed, unlike after a successful archive.
    EXPECT_EQ(window->top(), page);
    // Compares against false instead of expecting true, which puts the weight on the one outcome
    // that would mean the person was hidden after all.
    EXPECT_NE(stored(InvestorPaymentLedgerService::kPeople, u"p1"_s).value(u"isActive"_s), QVariant(false));
}

// --- Access

TEST_F(PaymentLedgerTest, ADepartmentReachesOnlyItsOwnLedgerAndChangesNoEntry)
{
    seedPerson(u"mine"_s, {{"name", "سعيد"}});
    seedPerson(u"theirs"_s, {{"name", "غريب"}, {"investorKey", "other-department"}});
    seedEntry(u"e1"_s, u"mine"_s, u"expense"_s, 5000, u"نقل"_s, u"2026-02-01"_s);
    seedEntry(u"e2"_s, u"theirs"_s, u"expense"_s, 5000, u"نقل"_s, u"2026-02-01"_s, {{"investorKey", "other-department"}});

    // The query has no filter of its own, so it is the backend that holds back the other
    // department's person. The same goes for the entries below.
    const auto people = wait(NorvoFirestoreCompat::instance().collection(InvestorPaymentLedgerService::kPeople).get());
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people.documents().first().id(), u"mine"_s);
    const auto entries = wait(NorvoFirestoreCompat::instance().collection(InvestorPaymentLedgerService::kEntries).get());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.documents().first().id(), u"e1"_s);

    // A person of another department, a change of an entry and a renamed person are refused.
    const QVariantMap foreign{{u"investorKey"_s, u"other-department"_s}, {u"name"_s, u"x"_s}, {u"isActive"_s, true}};
    // The signed-in department tries to add a person under a foreign investorKey.
    EXPECT_THROW(wait(NorvoFirestoreCompat::instance().collection(InvestorPaymentLedgerService::kPeople).add(foreign)),
                 std::exception);
    const QVariantMap changed{{u"amount"_s, 1}};
    // Even the department's own entry can't be changed once it is stored. This is why deleting
    // works through a separate record.
    EXPECT_THROW(wait(NorvoFirestoreCompat::instance().collection(InvestorPaymentLedgerService::kEntries).doc(u"e1"_s).update(changed)),
                 std::exception);
    const QVariantMap renamed{{u"name"_s, u"غيره"_s}};
    // The record is the department's own and archiving may update it, so the refusal is about the
    // name and not about the document.
    EXPECT_THROW(wait(NorvoFirestoreCompat::instance().collection(InvestorPaymentLedgerService::kPeople).doc(u"mine"_s).update(renamed)),
                 std::exception);
    // An exception alone would not prove that nothing was written, so the stored values are
    // compared with the seeded ones.
    EXPECT_EQ(stored(InvestorPaymentLedgerService::kEntries, u"e1"_s).value(u"amount"_s).toLongLong(), 5000);
    EXPECT_EQ(stored(InvestorPaymentLedgerService::kPeople, u"mine"_s).value(u"name"_s).toString(), u"سعيد"_s);
    // Just the two seeded people are there, so the refused addition left no document behind.
    EXPECT_EQ(storedIn(InvestorPaymentLedgerService::kPeople).size(), 2);
}

} // namespace
