/*
 * Drives the tuition payment action of a student account card from its dialog to the stored
 * result, against a test backend that can be told to fail, delay or report. A UI test seeds a
 * student and accountants, opens the card, starts the action and fills in the dialog, then checks
 * the message shown, the payment documents, the student's totals, the pushes and the receipt
 * question. The tests of receipt numbers and of the accountant list mostly call
 * TuitionPaymentService directly, without a dialog. Seeding comes before the card is opened, and a
 * failure is armed only after the seeding it could otherwise hit.
 */
#include "accounts/tuition_payment_service.h"
#include "accounts_fixture.h"
#include "captured_log.h"
#include "fixed_time_zone.h"
#include "services/norvo_clock.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Shared ground for the payment tests: it starts the action, answers the receipt question in the
// background and works the dialog's controls. Googletest builds a new instance for each test, so
// the receipt counter begins at zero every time.
class AccountPayment : public AccountsTest
{
protected:
    // Runs even when an ASSERT ended the test body early, so the filler rows and the timer do not
    // outlive a failed test.
    void TearDown() override
    {
        // The timer's callback uses this fixture, so it goes first, before the base class takes
        // its own parts down.
        receiptWatch.reset();
        // Two tests below fill the receipt number table with rows carrying this mark, up to the
        // whole range 10000 to 99999. Only marked rows are deleted; left behind, they would hold
        // numbers a later payment could need.
        BackendProbe::sql("DELETE FROM norvo_money.receipt_numbers WHERE payment_id = 'test-filler'");
        NorvoClock::setSource(nullptr);
        AccountsTest::TearDown();
    }

    // Starts the payment action of the card; the flag turns true when it has ended. A recorded
    // payment ends by asking for the receipt's size: the watch answers A5 and counts the questions.
    std::shared_ptr<bool> start(StudentAccountCard *card)
    {
        // The watch has to be running before the action begins: after a recorded payment the
        // action waits on the receipt dialog, and without an answer the flag would not turn true.
        watchReceipts();
        // The callback holds its own copy of the pointer, so a task that ends after the test body
        // has returned still writes to live memory.
        auto done = std::make_shared<bool>(false);
        // The window, not the card, is the context of the connection. QCoro drops the callback
        // once its context is destroyed, so tying it to the card would leave the flag false in the
        // test that deletes the card.
        QCoro::connect(card->_addPayment(), window.get(), [done] { *done = true; });
        return done;
    }

    // Polls from the event loop, so it makes progress only while a test is waiting and events are
    // being handled. Calling it again replaces the timer but keeps the count and the last answered
    // dialog. TheMenuWaitsForThePaymentBeingSaved calls it directly because it goes through the
    // menu instead of start().
    void watchReceipts()
    {
        receiptWatch = std::make_unique<QTimer>();
        receiptWatch->setInterval(10);
        QObject::connect(receiptWatch.get(), &QTimer::timeout, [this] {
            QDialog *asked = NorvoDialogs::findOpen(u"accountReceiptSizeDialog"_s);
            // A dialog already answered can still be found open on later ticks; without this
            // comparison one question would be counted several times.
            if (!asked || asked == answeredReceipt)
                return;
            // Remembered before the click, so that a tick arriving while the click is being
            // handled does not answer the same dialog again.
            answeredReceipt = asked;
            ++receiptQuestions;
            if (auto *a5 = asked->findChild<QPushButton *>(u"accountReceiptA5"_s))
                a5->click();
        });
        receiptWatch->start();
    }

    // Waits for the dialog to appear and returns null if it does not in time, which is why callers
    // assert on the result before touching any control.
    static QDialog *paymentDialog()
    {
        QDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"accountPaymentDialog"_s)) != nullptr; });
        return dialog;
    }

    // Picks a day through the dialog's date line.
    static void pickDay(QDialog *dialog, const QDate &day)
    {
        find<QPushButton>(dialog, u"accountPaymentDate"_s)->click();
        QDialog *picker = nullptr;
        // An ASSERT inside a helper leaves only the helper. The calling test goes on, so a picker
        // that never opened shows up there as a wrong date as well.
        ASSERT_TRUE(waitUntil([&] { return (picker = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
        picker->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(day);
        picker->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
        // Returns only once the picker is gone, so the caller's next steps act on the payment
        // dialog with no other dialog above it.
        ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"norvoDatePicker"_s) == nullptr; }));
    }

    // Selects by the item's data, such as cash, card or mixed, and so does not depend on the
    // translated label. A method the box does not know gives index -1, which clears the selection.
    static void choose(QDialog *dialog, const QString &method)
    {
        auto *box = find<QComboBox>(dialog, u"accountPaymentMethod"_s);
        box->setCurrentIndex(box->findData(method));
    }

    // Types the amount into the amount field and confirms.
    void pay(const QString &amount, const std::shared_ptr<bool> &done)
    {
        // Leaves the method as the dialog preset it and fills the single amount field only. It
        // then waits for the whole action to end, so it does not suit an amount the dialog itself
        // refuses: that keeps the dialog open and the flag false until the wait gives up.
        QDialog *dialog = paymentDialog();
        ASSERT_NE(dialog, nullptr);
        find<QLineEdit>(dialog, u"accountPaymentAmount"_s)->setText(amount);
        find<QPushButton>(dialog, u"accountPaymentSubmit"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return *done; }));
    }

    std::unique_ptr<QTimer> receiptWatch;
    // A QPointer turns null when its dialog is destroyed, so a later dialog created at the same
    // address is still counted as a new question.
    QPointer<QDialog> answeredReceipt;
    // Receipt dialogs seen since the test began: 1 after one recorded payment, 0 when the save
    // failed.
    int receiptQuestions = 0;

    // The student's payments as stored.
    static QList<QVariantMap> paymentsOf(const QString &studentId)
    {
        QList<QVariantMap> out;
        // The query supplies only the document ids. Each payment is then read again by its id
        // through stored(), and the tests compare the fields of that second read.
        for (const QVariantMap &payment : wait(NorvoDocumentStore::where(u"tuition_payments"_s, {{u"studentId"_s, studentId}})))
            out.append(stored(u"tuition_payments"_s, payment.value(u"_documentId"_s).toString()));
        return out;
    }

    // The student's sign-in account, at the school (pushes reach only accounts of one's schools).
    static void seedStudentAccount(const QString &uid)
    {
        seedDocument(u"users"_s, uid, {{"uid", uid}, {"role", "student"}, {"schoolId", "sch1"}});
    }

    // Writes the payment document directly, without recordPayment: no student's totals change and
    // no receipt number is drawn for it. That is how a number can be in use on a payment and yet
    // be absent from the table of given numbers.
    void seedPayment(const QString &id, const QString &schoolId, const QString &receiptNumber)
    {
        seedDocument(u"tuition_payments"_s, id,
                     {{"studentId", "someone"}, {"schoolId", schoolId}, {"receiptNumber", receiptNumber}, {"amount", 10}});
    }
};

// ---------------------------------------------------------------------------------------------
// The dialog and the documents it leaves

struct MethodCase
{
    // Describes the row for the reader; the test's name is built from the method instead.
    const char *what;
    QString method;
    // The three texts are typed into their fields whatever the method is, so a row can also put
    // text in a field that its method hides.
    QString amountText;
    QString cashText;
    QString cardText;
    // What must be stored: amount is the sum of cash and card, as in 150000 + 50000.5 = 200000.5
    // for the mixed row.
    double amount;
    double cash;
    double card;
};

class AccountPaymentMethods : public AccountPayment, public ::testing::WithParamInterface<MethodCase> {};

// Goes through the dialog once per method: checks what the method shows, is refused for want of an
// accountant, then submits again and compares the payment and the student field by field. The
// first submit leaves the dialog open, so the second one uses the same typed values.
TEST_P(AccountPaymentMethods, StoreThePaymentAndRaiseTheStudentsPaidTotal)
{
    const MethodCase &c = GetParam();
    // Pins the local zone before the dialog works out any date; the expected paymentDate further
    // down depends on it.
    FixedTimeZone zone;
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "علي حسن"}, {"schoolName", "مدرسة النور الأهلية"},
                                      {"tuitionFee", 1000000}, {"tuitionPaid", 100000}});
    // Seeded in the reverse of their name order, so finding the other accountant at index 0 below
    // shows that the list is sorted by name and not by insertion.
    seedAccountant(u"acc-b"_s, investorUid, u"باسم"_s);
    seedAccountant(u"acc-a"_s, investorUid, u"أحمد"_s);
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    QDialog *dialog = paymentDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownText(dialog, u"dialogTitle"_s), u"تسجيل تسديد علي حسن"_s);
    EXPECT_EQ(shownText(dialog, u"accountPaymentRemaining"_s), u"المتبقي: 900,000"_s);

    choose(dialog, c.method);
    // Mixed swaps the single amount field for the cash and card pair and empties the remaining
    // line; the other two methods do the opposite.
    const bool mixed = c.method == u"mixed"_s;
    EXPECT_EQ(findShown<QLineEdit>(dialog, u"accountPaymentAmount"_s) != nullptr, !mixed);
    EXPECT_EQ(findShown<QLineEdit>(dialog, u"accountPaymentCash"_s) != nullptr, mixed);
    EXPECT_EQ(shownText(dialog, u"accountPaymentRemaining"_s).isEmpty(), mixed);
    // Fields hidden by the method are filled as well. In the mixed row 999999 goes into the hidden
    // amount field and would exceed the 900,000 owed if it were counted.
    find<QLineEdit>(dialog, u"accountPaymentAmount"_s)->setText(c.amountText);
    find<QLineEdit>(dialog, u"accountPaymentCash"_s)->setText(c.cashText);
    find<QLineEdit>(dialog, u"accountPaymentCard"_s)->setText(c.cardText);
    pickDay(dialog, QDate(2026, 3, 5));
    EXPECT_TRUE(waitUntil([&] { return find<QPushButton>(dialog, u"accountPaymentDate"_s)->text() == u"2026/03/05"_s; }));

    // Two accountants: none is chosen at first, and the dialog insists on one.
    auto *accountant = find<QComboBox>(dialog, u"accountPaymentAccountantChoice"_s);
    ASSERT_NE(accountant, nullptr);
    ASSERT_EQ(accountant->count(), 2);
    EXPECT_EQ(accountant->itemText(0), u"أحمد"_s);
    EXPECT_EQ(accountant->currentIndex(), -1);
    find<QPushButton>(dialog, u"accountPaymentSubmit"_s)->click();
    EXPECT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(dialog) == u"اختر المحاسب المستلم"_s; }));
    EXPECT_NE(NorvoDialogs::findOpen(u"accountPaymentDialog"_s), nullptr);
    // The refusal for a missing accountant comes before anything is stored, so exactly one payment
    // is expected after the second submit.
    EXPECT_TRUE(paymentsOf(u"st1"_s).isEmpty());

    // Index 1 is the accountant with id acc-b, which the stored payment must name.
    accountant->setCurrentIndex(1);
    find<QPushButton>(dialog, u"accountPaymentSubmit"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(barText(), u"تم تسجيل التسديد بنجاح"_s);
    // The receipt follows: asked once, printed on A5.
    EXPECT_EQ(receiptQuestions, 1);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed.first().second.contains(u"A5"_s)) << printed.first().second.toStdString();

    const QList<QVariantMap> payments = paymentsOf(u"st1"_s);
    ASSERT_EQ(payments.size(), 1);
    const QVariantMap &payment = payments.first();
    // QVariantMap returns its keys sorted, hence the alphabetical list. The comparison is exact: a
    // field added to or dropped from the payment document has to be changed here too.
    EXPECT_EQ(payment.keys(), (QStringList{u"accountantId"_s, u"accountantName"_s, u"amount"_s, u"cardAmount"_s,
                                           u"cashAmount"_s, u"createdAt"_s, u"paymentDate"_s, u"paymentMethod"_s,
                                           u"receiptNumber"_s, u"schoolId"_s, u"schoolName"_s, u"studentId"_s,
                                           u"studentName"_s}));
    EXPECT_EQ(payment.value(u"studentId"_s).toString(), u"st1"_s);
    EXPECT_EQ(payment.value(u"studentName"_s).toString(), u"علي حسن"_s);
    EXPECT_EQ(payment.value(u"schoolId"_s).toString(), u"sch1"_s);
    EXPECT_EQ(payment.value(u"schoolName"_s).toString(), u"مدرسة النور الأهلية"_s);
    EXPECT_EQ(payment.value(u"paymentMethod"_s).toString(), c.method);
    EXPECT_DOUBLE_EQ(payment.value(u"amount"_s).toDouble(), c.amount);
    EXPECT_DOUBLE_EQ(payment.value(u"cashAmount"_s).toDouble(), c.cash);
    EXPECT_DOUBLE_EQ(payment.value(u"cardAmount"_s).toDouble(), c.card);
    EXPECT_EQ(payment.value(u"accountantId"_s).toString(), u"acc-b"_s);
    EXPECT_EQ(payment.value(u"accountantName"_s).toString(), u"باسم"_s);
    // Noon of the picked day in the local zone (three hours ahead of UTC).
    EXPECT_EQ(payment.value(u"paymentDate"_s).toString(), u"2026-03-05T09:00:00.000Z"_s);
    EXPECT_TRUE(Timestamp::parse(payment.value(u"createdAt"_s).toString()).has_value());
    const QString receipt = payment.value(u"receiptNumber"_s).toString();
    EXPECT_EQ(receipt.size(), 5);
    // Together with the length of five this rules out a number padded with leading zeros, such as
    // 00042.
    EXPECT_GE(receipt.toInt(), 10000);

    const QVariantMap student = stored(u"students"_s, u"st1"_s);
    // The payment is added to the 100,000 already paid: the cash row of 250,000 leaves 350,000
    // paid and 650,000 remaining of the 1,000,000 fee.
    EXPECT_DOUBLE_EQ(student.value(u"tuitionPaid"_s).toDouble(), 100000 + c.amount);
    EXPECT_DOUBLE_EQ(student.value(u"tuitionRemaining"_s).toDouble(), 900000 - c.amount);
    EXPECT_EQ(student.value(u"lastPaymentAt"_s).toString(), u"2026-03-05T09:00:00.000Z"_s);
    EXPECT_TRUE(Timestamp::parse(student.value(u"tuitionUpdatedAt"_s).toString()).has_value());
    EXPECT_TRUE(Timestamp::parse(student.value(u"paymentReminderClearedAt"_s).toString()).has_value());
    // A student without a discount must not gain discount fields from a payment; the next test
    // covers the student who has one.
    EXPECT_FALSE(student.contains(u"tuitionDiscountBaseAmount"_s));
    // No sign-in account, no push.
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Methods, AccountPaymentMethods,
    ::testing::Values(MethodCase{"cash with separators", u"cash"_s, u"250,000"_s, u""_s, u""_s, 250000, 250000, 0},
                      MethodCase{"card in Arabic-Indic digits", u"card"_s, u"١٠٠٠٠٠"_s, u""_s, u""_s, 100000, 0, 100000},
                      MethodCase{"mixed ignores the amount field", u"mixed"_s, u"999999"_s, u"150,000"_s, u"50000.5"_s,
                                 200000.5, 150000, 50000.5}),
    [](const auto &info) {
        // Googletest accepts only letters, digits and underscores in these names and needs them to
        // be unique, so the spaced description cannot serve, and a second row with the same method
        // would clash.
        return std::string(info.param.method.toStdString());
    });

// The seeded discount amounts are stale: 10 percent was applied to a base of 500,000, giving
// 50,000, while the fee is now 1,000,000. The payment has to work from the current fee, so the
// discount is 100,000, the net fee 900,000, and paying 900,000 leaves 0.
TEST_F(AccountPayment, OneAccountantIsFixedAndTheWholeRemainderSettlesTheDiscountedFee)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 1000000}, {"tuitionPaid", 0}, {"tuitionDiscountEnabled", true},
                                      {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 10},
                                      {"tuitionDiscountBaseAmount", 500000}, {"tuitionDiscountAppliedAmount", 50000}});
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    QDialog *dialog = paymentDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownText(dialog, u"accountPaymentAccountant"_s), u"المحاسب المستلم: سعد"_s);
    // With a single accountant the dialog shows a plain line and has no choice box at all, so
    // there is nothing to select before submitting.
    EXPECT_EQ(find<QComboBox>(dialog, u"accountPaymentAccountantChoice"_s), nullptr);
    EXPECT_EQ(find<QPushButton>(dialog, u"accountPaymentDate"_s)->text(), QDate::currentDate().toString(u"yyyy/MM/dd"_s));
    pay(u"900000"_s, done);
    EXPECT_EQ(barText(), u"تم تسجيل التسديد بنجاح"_s);

    const QVariantMap student = stored(u"students"_s, u"st1"_s);
    EXPECT_DOUBLE_EQ(student.value(u"tuitionPaid"_s).toDouble(), 900000);
    EXPECT_DOUBLE_EQ(student.value(u"tuitionRemaining"_s).toDouble(), 0);
    // The payment also brings the stored discount up to date: the base moves from 500,000 to
    // 1,000,000 and the applied amount from 50,000 to 100,000.
    EXPECT_DOUBLE_EQ(student.value(u"tuitionDiscountBaseAmount"_s).toDouble(), 1000000);
    EXPECT_DOUBLE_EQ(student.value(u"tuitionDiscountAppliedAmount"_s).toDouble(), 100000);
    const QList<QVariantMap> payments = paymentsOf(u"st1"_s);
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments.first().value(u"accountantId"_s).toString(), u"acc1"_s);
    // pay() does not touch the method box, so this is the method the dialog starts with.
    EXPECT_EQ(payments.first().value(u"paymentMethod"_s).toString(), u"cash"_s);

    // The settled account refuses the next payment.
    auto *settled = openCard(u"st1"_s);
    const auto again = start(settled);
    // The action ends by itself here: a settled account is turned away before any dialog opens, so
    // there is nothing to cancel.
    ASSERT_TRUE(waitUntil([&] { return *again; }));
    EXPECT_EQ(barText(), u"القسط مسدّد بالكامل"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"accountPaymentDialog"_s), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Refusals: nothing is written

struct PaymentRefusalCase
{
    const char *what;
    // Fields the student is seeded with; they alone decide whether the dialog opens.
    QJsonObject student;
    QString method;   // empty: no dialog opens
    QString amount;
    QString cash;
    QString card;
    // The exact text expected, in the dialog's own bar when a method is given and in the window's
    // bar when no dialog opens.
    QString message;
};

class AccountPaymentRefusals : public AccountPayment, public ::testing::WithParamInterface<PaymentRefusalCase> {};

// Covers two kinds of refusal: the account itself is turned away before a dialog opens, or the
// typed amount is refused inside it. Both must leave no payment and a student document equal to
// the copy taken before the card was opened.
TEST_P(AccountPaymentRefusals, ShowWhyAndWriteNothing)
{
    const PaymentRefusalCase &c = GetParam();
    seedStudent(u"st1"_s, u"sch1"_s, c.student);
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    const QVariantMap before = stored(u"students"_s, u"st1"_s);
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    if (!c.method.isEmpty()) {
        // A refused amount keeps the dialog open with what was typed, and says why in it.
        QDialog *dialog = paymentDialog();
        ASSERT_NE(dialog, nullptr);
        choose(dialog, c.method);
        find<QLineEdit>(dialog, u"accountPaymentAmount"_s)->setText(c.amount);
        find<QLineEdit>(dialog, u"accountPaymentCash"_s)->setText(c.cash);
        find<QLineEdit>(dialog, u"accountPaymentCard"_s)->setText(c.card);
        find<QPushButton>(dialog, u"accountPaymentSubmit"_s)->click();
        EXPECT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(dialog) == c.message; }))
            << NorvoSnackBar::currentText(dialog).toStdString();
        // Compares the pointer, so a dialog closed and opened anew would not pass: it has to be
        // the same one, still holding the typed text.
        ASSERT_EQ(NorvoDialogs::findOpen(u"accountPaymentDialog"_s), dialog);
        EXPECT_EQ(find<QLineEdit>(dialog, u"accountPaymentAmount"_s)->text(), c.amount);
        EXPECT_EQ(find<QLineEdit>(dialog, u"accountPaymentCash"_s)->text(), c.cash);
        // A refused submit does not end the action, so the dialog has to be cancelled before the
        // flag can turn true.
        find<QPushButton>(dialog, u"accountPaymentCancel"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return *done; }));
    } else {
        ASSERT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_EQ(barText(), c.message);
    }
    EXPECT_EQ(NorvoDialogs::findOpen(u"accountPaymentDialog"_s), nullptr);
    EXPECT_TRUE(paymentsOf(u"st1"_s).isEmpty());
    EXPECT_EQ(stored(u"students"_s, u"st1"_s), before);
}

// Owes 600 (1000 - 400), the limit the amount rows below and several later tests are measured
// against.
const QJsonObject kOwing{{"tuitionFee", 1000}, {"tuitionPaid", 400}};

// The rows sit at the edges of the rules. A discount of 100 percent leaves nothing to pay and is
// treated like a missing fee. 601 is one above the 600 owed, as is 300 + 301 in mixed, where the 1
// in the amount field does not count. -100 + 300 would make an acceptable 200, yet a negative part
// is refused by itself, and so is a part that cannot be read.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountPaymentRefusals,
    ::testing::Values(
        PaymentRefusalCase{"noFee", {{"tuitionPaid", 0}}, {}, {}, {}, {}, u"حدد قيمة القسط أولاً"_s},
        PaymentRefusalCase{"wholeDiscount", {{"tuitionFee", 1000}, {"tuitionDiscountEnabled", true},
                                      {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 100}},
                    {}, {}, {}, {}, u"حدد قيمة القسط أولاً"_s},
        PaymentRefusalCase{"settled", {{"tuitionFee", 1000}, {"tuitionPaid", 1000}}, {}, {}, {}, {}, u"القسط مسدّد بالكامل"_s},
        PaymentRefusalCase{"aboveRemaining", kOwing, u"cash"_s, u"601"_s, {}, {}, u"مبلغ التسديد أكبر من المبلغ المتبقي"_s},
        PaymentRefusalCase{"mixedAboveRemaining", kOwing, u"mixed"_s, u"1"_s, u"300"_s, u"301"_s,
                    u"مبلغ التسديد أكبر من المبلغ المتبقي"_s},
        PaymentRefusalCase{"letters", kOwing, u"cash"_s, u"مئة"_s, {}, {}, u"أدخل مبلغ تسديد صحيحاً"_s},
        PaymentRefusalCase{"empty", kOwing, u"card"_s, u""_s, {}, {}, u"أدخل مبلغ تسديد صحيحاً"_s},
        PaymentRefusalCase{"zero", kOwing, u"cash"_s, u"0"_s, {}, {}, u"أدخل مبلغ تسديد صحيحاً"_s},
        PaymentRefusalCase{"negativePart", kOwing, u"mixed"_s, {}, u"-100"_s, u"300"_s, u"أدخل مبلغ تسديد صحيحاً"_s},
        PaymentRefusalCase{"unreadablePart", kOwing, u"mixed"_s, {}, u"abc"_s, u"300"_s, u"أدخل مبلغ تسديد صحيحاً"_s}),
    [](const auto &info) { return std::string(info.param.what); });

// The typed 100 is within the 600 owed and would have been accepted, so only the cancel can
// account for nothing being stored.
TEST_F(AccountPayment, CancelWritesNothing)
{
    seedStudent(u"st1"_s, u"sch1"_s, kOwing);
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    QDialog *dialog = paymentDialog();
    ASSERT_NE(dialog, nullptr);
    find<QLineEdit>(dialog, u"accountPaymentAmount"_s)->setText(u"100"_s);
    find<QPushButton>(dialog, u"accountPaymentCancel"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(paymentsOf(u"st1"_s).isEmpty());
    EXPECT_DOUBLE_EQ(stored(u"students"_s, u"st1"_s).value(u"tuitionPaid"_s).toDouble(), 400);
}

// The dialog opened when 600 was owed, so 500 passes its own check. The save then compares it with
// the stored record, where 1000 - 900 leaves 100, and refuses. The message therefore carries the
// prefix of a failed save, unlike the same refusal made inside the dialog.
TEST_F(AccountPayment, APaymentTakenElsewhereWhileTheDialogIsOpenIsCaughtOnTheStoredRecord)
{
    seedStudent(u"st1"_s, u"sch1"_s, kOwing);
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    ASSERT_NE(paymentDialog(), nullptr);
    // Another device records 500 meanwhile: only 100 is left.
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 900}});
    pay(u"500"_s, done);
    EXPECT_EQ(barText(), u"تعذر تسجيل التسديد: مبلغ التسديد أكبر من المبلغ المتبقي"_s);
    EXPECT_TRUE(paymentsOf(u"st1"_s).isEmpty());
    EXPECT_DOUBLE_EQ(stored(u"students"_s, u"st1"_s).value(u"tuitionPaid"_s).toDouble(), 900);
}

TEST_F(AccountPayment, AManagerMayNotRecordAPayment)
{
    seedStudent(u"st1"_s, u"sch1"_s, kOwing);
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    makeAccount(u"manager1"_s, {{"role", "manager"}, {"fullName", "مدير"}, {"schoolId", "sch1"}});
    auto *card = openCard(u"st1"_s);
    // The account is switched after the card is open, so the refusal has to come from a check made
    // when the action starts, not when the card was built.
    signInAs(u"manager1"_s);
    const auto done = start(card);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(barText(), u"تعديل الحسابات متاح لمدير النظام أو المستثمر"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"accountPaymentDialog"_s), nullptr);
    // Signs back in before the payments are read, so that an empty list does not merely reflect
    // what the manager is allowed to see.
    signInAs(u"accounts1"_s);
    EXPECT_TRUE(paymentsOf(u"st1"_s).isEmpty());
}

// The card's menu waits while a payment is being saved: a second click records nothing twice.
TEST_F(AccountPayment, TheMenuWaitsForThePaymentBeingSaved)
{
    seedStudent(u"st1"_s, u"sch1"_s, kOwing);
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    auto *card = openCard(u"st1"_s);
    auto *menu = find<QToolButton>(card, u"accountCardMenuButton"_s);
    ASSERT_NE(menu, nullptr);
    watchReceipts();
    card->triggerMenuValue(u"payment"_s);
    QDialog *dialog = paymentDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(menu->isEnabled());
    find<QLineEdit>(dialog, u"accountPaymentAmount"_s)->setText(u"100"_s);
    // Holds the save back, which opens a stretch of time in which the dialog has closed but
    // nothing is stored yet. It is set before the submit so that it catches this very call.
    StandIn::delayNext(u"/rest/v1/rpc/norvo_tuition_record_payment_v1"_s, 1, 300, "POST");
    find<QPushButton>(dialog, u"accountPaymentSubmit"_s)->click();
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"accountPaymentDialog"_s) == nullptr; }));
    EXPECT_TRUE(paymentsOf(u"st1"_s).isEmpty()) << "the save is still on its way";
    EXPECT_FALSE(menu->isEnabled());
    // The second request goes past the disabled button straight to the card's menu handling. One
    // payment, one receipt question and no open dialog at the end show that it was ignored.
    card->triggerMenuValue(u"payment"_s);

    // The menu is enabled again only when the whole action is over, so this wait also covers the
    // receipt question counted below.
    ASSERT_TRUE(waitUntil([&] { return menu->isEnabled(); }));
    EXPECT_EQ(barText(), u"تم تسجيل التسديد بنجاح"_s);
    EXPECT_EQ(receiptQuestions, 1);
    EXPECT_EQ(NorvoDialogs::findOpen(u"accountPaymentDialog"_s), nullptr);
    EXPECT_EQ(paymentsOf(u"st1"_s).size(), 1);
}

TEST_F(AccountPayment, ACardThatGoesAwayTakesTheDialogAlongAndWritesNothing)
{
    seedStudent(u"st1"_s, u"sch1"_s, kOwing);
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    QDialog *dialog = paymentDialog();
    ASSERT_NE(dialog, nullptr);
    find<QLineEdit>(dialog, u"accountPaymentAmount"_s)->setText(u"100"_s);
    // The dialog is expected to go with the card, so its pointer is not used from here on; the
    // checks look it up by name instead.
    delete card;
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(NorvoDialogs::findOpen(u"accountPaymentDialog"_s), nullptr);
    EXPECT_TRUE(paymentsOf(u"st1"_s).isEmpty());
    // An action that ends because its card is gone leaves no message on the window, neither
    // success nor failure.
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Failed writes

// The server records the payment and the student's totals in one transaction: whichever of its
// writes fails, neither is left behind, nor the receipt number it drew.
class AccountPaymentFailedWrites : public AccountPayment, public ::testing::WithParamInterface<const char *> {};

// The parameter names the collection whose writes are made to fail. The stored remaining amount of
// 123 does not match 1000 - 200 = 800, so even a recalculation without a payment would change the
// text compared below.
TEST_P(AccountPaymentFailedWrites, LeaveTheStudentsTotalsAsTheyWere)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 200}, {"tuitionRemaining", 123},
                                      {"userUid", "stu-1"}});
    seedStudentAccount(u"stu-1"_s);
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    // Takes the whole document as text, so a change to any field at all is noticed, not only to
    // the totals.
    const QByteArray before = BackendProbe::sql("SELECT data::text FROM public.norvo_documents WHERE path = 'students/st1'");
    const qint64 numbers = BackendProbe::count("norvo_money.receipt_numbers");
    // Armed after the seeding, since seeding writes a student document as well and would fail with
    // it.
    armFailingWrites(GetParam());
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    pay(u"300"_s, done);
    EXPECT_TRUE(barText().startsWith(u"تعذر تسجيل التسديد: "_s)) << barText().toStdString();
    disarmFailingWrites();
    EXPECT_TRUE(paymentsOf(u"st1"_s).isEmpty());
    EXPECT_EQ(BackendProbe::sql("SELECT data::text FROM public.norvo_documents WHERE path = 'students/st1'"), before);
    // The count must be back where it was: a number drawn for a payment that was not kept would
    // otherwise stay used up.
    EXPECT_EQ(BackendProbe::count("norvo_money.receipt_numbers"), numbers);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_EQ(receiptQuestions, 0);
}

INSTANTIATE_TEST_SUITE_P(Writes, AccountPaymentFailedWrites, ::testing::Values("tuition_payments", "students"),
                         [](const auto &info) { return std::string(info.param); });

// Here the call itself is answered with status 500, whereas the test above lets the server begin
// and fail on one of its writes. The user sees the same kind of message either way, and neither a
// payment nor a push may result.
TEST_F(AccountPayment, AFailedCallWritesNothing)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 200}, {"userUid", "stu-1"}});
    seedStudentAccount(u"stu-1"_s);
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    QDialog *dialog = paymentDialog();
    ASSERT_NE(dialog, nullptr);
    find<QLineEdit>(dialog, u"accountPaymentAmount"_s)->setText(u"300"_s);
    StandIn::failNext(u"/rest/v1/rpc/norvo_tuition_record_payment_v1"_s, 1, 500, "POST");
    find<QPushButton>(dialog, u"accountPaymentSubmit"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(barText().startsWith(u"تعذر تسجيل التسديد: "_s)) << barText().toStdString();
    EXPECT_TRUE(paymentsOf(u"st1"_s).isEmpty());
    EXPECT_DOUBLE_EQ(stored(u"students"_s, u"st1"_s).value(u"tuitionPaid"_s).toDouble(), 200);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The student's push

TEST_F(AccountPayment, TheStudentsAccountIsToldOfThePayment)
{
    // The spaces around the user id are part of the test: the push must go to the trimmed stu-1,
    // the id under which the account is seeded.
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 1000000}, {"tuitionPaid", 100000}, {"userUid", "  stu-1 "}});
    seedStudentAccount(u"stu-1"_s);
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    pay(u"250000"_s, done);
    EXPECT_EQ(barText(), u"تم تسجيل التسديد بنجاح"_s);

    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes[0].toObject().value(u"body"_s).toObject();
    EXPECT_EQ(body.value(u"external_id"_s).toString(), u"stu-1"_s);
    EXPECT_EQ(body.value(u"title"_s).toString(), u"تم تسجيل دفعة القسط"_s);
    // Of the 900,000 owed before, 250,000 is paid, which leaves 650,000. The text shows both with
    // separators, while the data below carries them as plain numbers.
    EXPECT_EQ(body.value(u"message"_s).toString(), u"تم استلام 250,000 دينار. المتبقي من القسط: 650,000 دينار."_s);
    const QJsonObject data = body.value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"type"_s).toString(), u"tuitionPayment"_s);
    EXPECT_EQ(data.value(u"senderRole"_s).toString(), u"investor"_s);
    EXPECT_EQ(data.value(u"studentId"_s).toString(), u"st1"_s);
    EXPECT_DOUBLE_EQ(data.value(u"amount"_s).toDouble(), 250000);
    EXPECT_DOUBLE_EQ(data.value(u"remaining"_s).toDouble(), 650000);
    const QString eventId = data.value(u"eventId"_s).toString();
    EXPECT_TRUE(eventId.startsWith(u"tuitionPayment_"_s) && eventId.endsWith(u"_st1"_s)) << eventId.toStdString();
    // The event id has the form type_number_student, so section 1 between the underscores is the
    // middle part. It must read as a positive number; text that is not a number converts to 0 and
    // fails.
    EXPECT_GT(eventId.section(u'_', 1, 1).toLongLong(), 0);
}

// The push goes out after the payment is stored, so its failure must neither undo the payment nor
// turn the success message into an error. It is only written to the log, which is captured from
// before the card is opened.
TEST_F(AccountPayment, AFailedPushKeepsThePayment)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 0}, {"userUid", "stu-1"}});
    seedStudentAccount(u"stu-1"_s);
    seedAccountant(u"acc1"_s, investorUid, u"سعد"_s);
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 503);
    CapturedLog log;
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    pay(u"100"_s, done);
    EXPECT_EQ(barText(), u"تم تسجيل التسديد بنجاح"_s);
    EXPECT_EQ(paymentsOf(u"st1"_s).size(), 1);
    EXPECT_DOUBLE_EQ(stored(u"students"_s, u"st1"_s).value(u"tuitionPaid"_s).toDouble(), 100);
    EXPECT_TRUE(log.contains(u"Payment notification error: "_s));
}

// ---------------------------------------------------------------------------------------------
// Receipt numbers

// Every number but two is given already; of those two an older payment at another school holds
// one, which the table of given numbers does not know yet.
TEST_F(AccountPayment, ReceiptNumbersTakenAtAnySchoolAreSkipped)
{
    // Fills 89,998 of the 90,000 numbers. Numbers that are already present are skipped by the
    // conflict clause and keep their own payment id, so TearDown does not remove them.
    const QByteArray filled = BackendProbe::sql(
        "INSERT INTO norvo_money.receipt_numbers (number, payment_id) SELECT g, 'test-filler' FROM generate_series(10000, 99999) g "
        "WHERE g NOT IN (22222, 33333) ON CONFLICT DO NOTHING");
    // A failed statement comes back as text starting with this mark; without the check, an
    // unfilled table would surface only as a puzzling receipt number further down.
    ASSERT_FALSE(filled.startsWith("<error")) << filled.toStdString();
    seedPayment(u"p2"_s, u"sch9"_s, u"22222"_s); // a school of another accounts department
    seedStudent(u"st1"_s, u"sch1"_s, kOwing);
    const RecordedTuitionPayment recorded = wait(TuitionPaymentService::recordPayment(
        u"st1"_s, u"cash"_s, 100, 0, QDate(2026, 3, 5), PaymentAccountant{u"acc1"_s, u"سعد"_s}));
    // 22222 is free in the table but already stands on a payment document, so the draw has to look
    // at both places, which leaves 33333 as the only possible result.
    EXPECT_EQ(recorded.receiptNumber, u"33333"_s);
    EXPECT_EQ(stored(u"tuition_payments"_s, recorded.paymentId).value(u"receiptNumber"_s).toString(), u"33333"_s);
}

TEST_F(AccountPayment, WhenEveryNumberIsTakenThePaymentIsRefused)
{
    // The whole range is taken this time, so there is no number left to draw and the payment has
    // to be refused instead of being stored without one.
    BackendProbe::sql("INSERT INTO norvo_money.receipt_numbers (number, payment_id) SELECT g, 'test-filler' "
                      "FROM generate_series(10000, 99999) g ON CONFLICT DO NOTHING");
    seedStudent(u"st1"_s, u"sch1"_s, kOwing);
    const QVariantMap before = stored(u"students"_s, u"st1"_s);
    try {
        wait(TuitionPaymentService::recordPayment(u"st1"_s, u"cash"_s, 100, 0, QDate(2026, 3, 5),
                                                  PaymentAccountant{u"acc1"_s, u"سعد"_s}));
        // Reached only when no exception was thrown; without it the test would pass although the
        // payment had gone through.
        ADD_FAILURE() << "recorded without a receipt number";
    } catch (const NorvoError &e) {
        EXPECT_EQ(e.message(), u"لا يوجد رقم وصل متاح لدفعة جديدة"_s);
    }
    EXPECT_TRUE(paymentsOf(u"st1"_s).isEmpty());
    EXPECT_EQ(stored(u"students"_s, u"st1"_s), before);
}

// A lookup by receipt number still finds a payment of a school outside the user's reach, so a
// number in use can be recognised, but the result leaves out the amount and the school.
TEST_F(AccountPayment, AnotherSchoolsPaymentShowsItsReceiptNumberOnly)
{
    seedPayment(u"p2"_s, u"sch9"_s, u"22222"_s);
    const auto found = wait(NorvoDocumentStore::where(u"tuition_payments"_s, {{u"receiptNumber"_s, u"22222"_s}}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().value(u"receiptNumber"_s).toString(), u"22222"_s);
    EXPECT_FALSE(found.first().contains(u"amount"_s));
    EXPECT_FALSE(found.first().contains(u"schoolId"_s));
    // Its other fields cannot be probed by a filter either.
    EXPECT_TRUE(wait(NorvoDocumentStore::where(u"tuition_payments"_s, {{u"schoolId"_s, u"sch9"_s}})).isEmpty());
}

// Five payments of 10 take 50 of the 1000 owed, so none is refused for its amount. The set drops
// repeats, so a size of 5 at the end means that all the numbers differ.
TEST_F(AccountPayment, DrawnReceiptNumbersHaveFiveDigitsAndDiffer)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 0}});
    QSet<QString> numbers;
    for (int i = 0; i < 5; ++i) {
        const QString number = wait(TuitionPaymentService::recordPayment(
            u"st1"_s, u"cash"_s, 10, 0, QDate(2026, 3, 5), PaymentAccountant{u"acc1"_s, u"سعد"_s})).receiptNumber;
        EXPECT_EQ(number.size(), 5) << number.toStdString();
        EXPECT_GE(number.toInt(), 10000);
        EXPECT_LE(number.toInt(), 99999);
        numbers.insert(number);
    }
    EXPECT_EQ(numbers.size(), 5);
}

// ---------------------------------------------------------------------------------------------
// Receiving accountants

struct AccountantCase
{
    const char *what;
    QJsonObject schedule;   // empty: none stored
    QJsonObject school;     // extra fields of sch1
    // Whether the caller passes the investor key along. When false, an empty string is passed and
    // the key has to come from the investorId of the school.
    bool cardKnowsTheKey;
    QStringList expected;   // "id=name"
};

class PaymentAccountants : public AccountPayment, public ::testing::WithParamInterface<AccountantCase> {};

// Sets up one row's schedule and school, seeds the accountants unless the row expects the
// signed-in user, and compares the loaded list as id=name texts. The comparison covers the order
// too, because that is the order in which the dialog offers them.
TEST_P(PaymentAccountants, ComeInTheirOrder)
{
    const AccountantCase &c = GetParam();
    if (!c.schedule.isEmpty())
        seedSchedule(u"sch1"_s, c.schedule);
    // Works on a copy, since the row is constant; any field marked as the signed-in user's own is
    // given investorUid before the school is stored.
    QJsonObject school = c.school;
    for (auto it = school.begin(); it != school.end(); ++it)
        if (it.value().toString() == u"<me>"_s)
            it.value() = investorUid;
    seedSchool(u"sch1"_s, u"مدرسة النور الأهلية"_s, school);
    if (c.expected.value(0) != u"<profile>"_s) {
        // Seeded out of name order. The one marked inactive must not appear, and the one without a
        // name must appear under the default label, also though it has no active field.
        seedAccountant(u"acc-z"_s, investorUid, u"زيد"_s);
        seedAccountant(u"acc-a"_s, investorUid, u"أحمد"_s);
        seedAccountant(u"acc-off"_s, investorUid, u"باسم"_s, false);
        seedDocument(u"dovrane_accountants"_s, u"acc-blank"_s, {{"investorKey", investorUid}});
    }
    // The school id, and the key passed below, carry surrounding spaces; both have to be trimmed
    // for the lookups to match.
    const QVariantMap student{{u"schoolId"_s, u" sch1 "_s}};
    const auto accountants = wait(TuitionPaymentService::_loadPaymentAccountants(
        student, c.cardKnowsTheKey ? u" "_s + investorUid + u" "_s : QString()));
    QStringList got;
    for (const PaymentAccountant &a : accountants)
        got << a.id + u'=' + a.name;
    QStringList expected = c.expected;
    // For the row without any accountant the expected entry is the signed-in user, with the uid as
    // id and the profile name as name.
    if (expected.value(0) == u"<profile>"_s)
        expected = {investorUid + u"=قسم الحسابات"_s};
    EXPECT_EQ(got, expected);
}

// The rows follow the order of preference. A name in the schedule settings wins over the seeded
// accountants and is trimmed; without an id there, the school's id is used. A blank name counts as
// none and falls through to the active accountants. The unnamed one comes first though its default
// label would sort last, so the sorting goes by the stored name. With no accountants at all, the
// signed-in user is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaymentAccountants,
    ::testing::Values(
        AccountantCase{"settingsName", {{"accountantName", " سلمان "}, {"accountantId", " acc-s "}}, {}, true,
                       {u"acc-s=سلمان"_s}},
        AccountantCase{"settingsWithoutId", {{"accountantName", "سلمان"}}, {}, true, {u"sch1=سلمان"_s}},
        AccountantCase{"activeByName", {{"accountantName", "  "}}, {}, true,
                       {u"acc-blank=محاسب"_s, u"acc-a=أحمد"_s, u"acc-z=زيد"_s}},
        AccountantCase{"schoolsKey", {}, {{"investorId", "<me>"}}, false,
                       {u"acc-blank=محاسب"_s, u"acc-a=أحمد"_s, u"acc-z=زيد"_s}},
        AccountantCase{"noneAnywhere", {}, {}, true, {u"<profile>"_s}}),
    [](const auto &info) { return std::string(info.param.what); });

// The same fallback as in the last row above, seen through the dialog: a single receiver is shown
// as a fixed line, and its id and name end up on the stored payment.
TEST_F(AccountPayment, WithoutAnAccountantAnywhereTheSignedInUserReceives)
{
    seedStudent(u"st1"_s, u"sch1"_s, kOwing);
    auto *card = openCard(u"st1"_s);
    const auto done = start(card);
    QDialog *dialog = paymentDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownText(dialog, u"accountPaymentAccountant"_s), u"المحاسب المستلم: قسم الحسابات"_s);
    pay(u"100"_s, done);
    const QList<QVariantMap> payments = paymentsOf(u"st1"_s);
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments.first().value(u"accountantId"_s).toString(), investorUid);
    EXPECT_EQ(payments.first().value(u"accountantName"_s).toString(), u"قسم الحسابات"_s);
}

// A read that fails must reach the caller as an exception. Taken for an empty list, it would
// silently name the signed-in user as the receiver although accountants may exist.
TEST_F(AccountPayment, AFailedReadOfTheAccountantsIsRaised)
{
    // No school: the accountants are the first read.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    EXPECT_THROW(wait(TuitionPaymentService::_loadPaymentAccountants({}, investorUid)), std::exception);
}

} // namespace
