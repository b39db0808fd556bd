#include "accounts/tuition_refund_dialog.h"
#include "payment_changes_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

class TuitionRefunds : public PaymentChangesTest
{
protected:
    // A student of 1000 with p1 (300, receipt 12345) and p2 (200) paid.
    void seedAccount()
    {
        // The totals agree with the two payments seeded below: 300 + 200 = 500 paid and 1000 - 500
        // = 500 remaining. lastPaymentAt falls on the day of p2, so a refund of p1 must not move
        // it.
        seedStudent(u"s1"_s, u"sch1"_s,
                    {{"fullName", "علي حسن"}, {"schoolName", "مدرسة النور الأهلية"}, {"gradeName", "الأول"},
                     {"sectionId", "sec1"}, {"sectionName", "أ"}, {"tuitionFee", 1000}, {"tuitionPaid", 500},
                     {"tuitionRemaining", 500}, {"lastPaymentAt", "2026-03-01T09:00:00.000Z"}});
        seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s,
                    {{"receiptNumber", "12345"}, {"accountantId", "acc1"}, {"accountantName", "سعد"}});
        seedPayment(u"p2"_s, u"s1"_s, 200, u"2026-03-01"_s);
    }

    // Opens the refund of the payment from its menu; the dialog.
    QDialog *openRefund(QWidget *host, const QString &paymentId)
    {
        // Goes through the menu's choice handler rather than the service, so the checks made
        // before the dialog run too. Callers have to test the returned pointer before using it.
        TuitionPaymentActions::choose(host, paymentDocument(paymentId), u"refund"_s);
        return openDialog(u"tuitionRefundDialog"_s);
    }
};

TEST_F(TuitionRefunds, APartialRefundKeepsTheRestAsBenefitAndLowersThePaidTotal)
{
    seedAccount();
    // A monitor tied to the same department receives the push: the event id checked at the end
    // carries sup1 after the student's id.
    seedUser(u"sup1"_s, {{"uid", "sup1"}, {"role", "monitor"}, {"monitorInvestorId", kDepartment}});
    QWidget *host = openPaymentHost(u"p1"_s);
    // Kept to prove at the end that the payment document is left as it was; the refund lives in a
    // record of its own.
    const QVariantMap paymentBefore = stored(u"tuition_payments"_s, u"p1"_s);

    QDialog *dialog = openRefund(host, u"p1"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownText(dialog, u"tuitionRefundAvailable"_s), u"قيمة الدفعة المتاحة: 300 د.ع"_s);
    EXPECT_EQ(shownText(dialog, u"tuitionRefundBenefit"_s), u"المستفاد من الاسترجاع: 300 د.ع"_s);
    find<QLineEdit>(dialog, u"tuitionRefundAmount"_s)->setText(u"100"_s);
    EXPECT_EQ(shownText(dialog, u"tuitionRefundBenefit"_s), u"المستفاد من الاسترجاع: 200 د.ع"_s);
    find<QPlainTextEdit>(dialog, u"tuitionRefundReason"_s)->setPlainText(u"  خطأ في المبلغ \n"_s);
    tap(find<QPushButton>(dialog, u"tuitionRefundConfirm"_s));

    EXPECT_EQ(barText(), u"تم استرجاع 100 د.ع وتحديث حساب الطالب"_s);
    const auto refunds = storedIn(u"tuition_payment_refunds"_s);
    ASSERT_EQ(refunds.size(), 1);
    const QVariantMap &record = refunds[0];
    // The accountant and the receipt number come from the payment, while the refundedBy fields
    // name the signed-in user who gives the money back. The reason is expected without the spaces
    // and line break typed around it.
    const QVariantMap texts{
        {u"paymentId"_s, u"p1"_s},
        {u"studentId"_s, u"s1"_s},
        {u"studentName"_s, u"علي حسن"_s},
        {u"schoolId"_s, u"sch1"_s},
        {u"schoolName"_s, u"مدرسة النور الأهلية"_s},
        {u"gradeName"_s, u"الأول"_s},
        {u"sectionId"_s, u"sec1"_s},
        {u"sectionName"_s, u"أ"_s},
        {u"reason"_s, u"خطأ في المبلغ"_s},
        {u"receiptNumber"_s, u"12345"_s},
        {u"originalPaymentDate"_s, u"2026-02-01T09:00:00.000Z"_s},
        {u"accountantId"_s, u"acc1"_s},
        {u"accountantName"_s, u"سعد"_s},
        {u"refundedByUid"_s, investorUid},
        {u"refundedByName"_s, u"قسم الحسابات"_s},
        {u"refundedByRole"_s, u"investor"_s},
        {u"investorId"_s, kDepartment},
    };
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        EXPECT_EQ(record.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_EQ(number(record, u"amount"_s), 100);
    EXPECT_EQ(number(record, u"benefitAmount"_s), 200);
    EXPECT_EQ(number(record, u"originalBenefitAmount"_s), 200);
    EXPECT_EQ(record.value(u"benefitCleared"_s), QVariant(false));
    EXPECT_EQ(number(record, u"originalPaymentAmount"_s), 300);
    EXPECT_TRUE(storedTime(record.value(u"refundedAt"_s)).isValid());
    EXPECT_TRUE(storedTime(record.value(u"createdAt"_s)).isValid());

    const QVariantMap student = stored(u"students"_s, u"s1"_s);
    // 500 - 100 = 400 paid, and 1000 - 400 = 600 remaining.
    EXPECT_EQ(number(student, u"tuitionPaid"_s), 400);
    EXPECT_EQ(number(student, u"tuitionRemaining"_s), 600);
    EXPECT_EQ(student.value(u"lastPaymentAt"_s).toString(), u"2026-03-01T09:00:00.000Z"_s);
    EXPECT_EQ(stored(u"tuition_payments"_s, u"p1"_s), paymentBefore);

    const auto notices = storedIn(u"notifications"_s);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].value(u"type"_s).toString(), u"tuitionPaymentRefunded"_s);
    EXPECT_EQ(notices[0].value(u"title"_s).toString(), u"استرجاع مبلغ طالب"_s);
    EXPECT_EQ(notices[0].value(u"message"_s).toString(), u"تم استرجاع 100 دينار للطالب علي حسن في مدرسة النور الأهلية."_s);
    EXPECT_EQ(number(notices[0], u"amount"_s), 100);
    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject data = pushes[0].toObject().value(u"body"_s).toObject().value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"type"_s).toString(), u"tuitionPaymentRefunded"_s);
    // The amount must travel as a JSON number; the text "100" would fail here.
    EXPECT_TRUE(data.value(u"amount"_s).isDouble());
    EXPECT_EQ(data.value(u"amount"_s).toDouble(), 100);
    EXPECT_TRUE(data.value(u"eventId"_s).toString().startsWith(u"tuitionRefund_"_s));
    EXPECT_TRUE(data.value(u"eventId"_s).toString().endsWith(u"_s1_sup1"_s));
}

// Refunds of one payment: what stays as benefit, and the paid total, which never goes below 0.
struct TuitionRefundCase
{
    const char *name;
    QList<QPair<QString, double>> earlier; // payment id, amount
    double amount;
    // What is left of p1: 300 less its own earlier refunds and this amount.
    double benefit;
    bool cleared;
    // The student's new total: 300 less all the refunds, those of other payments included, held at
    // 0.
    double paid;
};

// GoogleTest finds this overload by the argument's type and prints the name in a failure instead
// of the struct's raw bytes.
void PrintTo(const TuitionRefundCase &c, std::ostream *os) { *os << c.name; }

// WithParamInterface is used rather than TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class RefundRecords : public TuitionRefunds, public ::testing::WithParamInterface<TuitionRefundCase> {};

TEST_P(RefundRecords, StoreTheBenefitAndTheNewPaidTotal)
{
    const TuitionRefundCase &c = GetParam();
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 300}});
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s);
    int n = 0;
    // seedRefund leaves the student's stored total at 300, so the right result has to come from
    // the records. After an earlier 100, refunding 200 must give 300 - 100 - 200 = 0, where the
    // stored total alone would give 300 - 200 = 100.
    for (const auto &[paymentId, amount] : c.earlier)
        seedRefund(u"earlier"_s + QString::number(++n), paymentId, u"s1"_s, amount);

    QVariantMap payment = paymentDocument(u"p1"_s).data();
    payment.insert(u"id"_s, u"p1"_s);
    wait(TuitionPaymentChangeService::refund(payment, TuitionRefundInput{c.amount, {}}));

    QVariantMap record;
    // Earlier refunds lie in the same collection, so the new one is picked by its benefitAmount,
    // whatever the order of the records.
    for (const QVariantMap &refund : storedIn(u"tuition_payment_refunds"_s)) {
        if (refund.value(u"benefitAmount"_s).isValid())
            record = refund;
    }
    EXPECT_EQ(number(record, u"amount"_s), c.amount);
    EXPECT_EQ(number(record, u"benefitAmount"_s), c.benefit);
    EXPECT_EQ(number(record, u"originalBenefitAmount"_s), c.benefit);
    EXPECT_EQ(record.value(u"benefitCleared"_s), QVariant(c.cleared));
    // No receipt number on the payment: the record names the payment itself.
    EXPECT_EQ(record.value(u"receiptNumber"_s).toString(), u"p1"_s);
    EXPECT_EQ(record.value(u"reason"_s).toString(), QString());
    EXPECT_EQ(number(stored(u"students"_s, u"s1"_s), u"tuitionPaid"_s), c.paid);
}

// In the third case 300 - 100 - 200 = 0 clears the benefit, though 200 is less than the whole
// payment. In the last, 300 - 250 - 200 = -150 is held at 0, while the benefit is 300 - 200 = 100,
// because the 250 belongs to another payment.
INSTANTIATE_TEST_SUITE_P(Cases, RefundRecords, ::testing::Values(
    TuitionRefundCase{"Partial", {}, 120, 180, false, 180},
    TuitionRefundCase{"TheWholePayment", {}, 300, 0, true, 0},
    TuitionRefundCase{"TheRestAfterAnEarlierRefund", {{u"p1"_s, 100}}, 200, 0, true, 0},
    // Refunds of a payment removed by the administrator still count against the student.
    TuitionRefundCase{"PaidNeverBelowZero", {{u"gone"_s, 250}}, 200, 100, false, 0}));

TEST_F(TuitionRefunds, AnAmountOutsideTheAvailableOneKeepsTheDialogOpen)
{
    seedAccount();
    QWidget *host = openPaymentHost(u"p1"_s);
    QDialog *dialog = openRefund(host, u"p1"_s);
    ASSERT_NE(dialog, nullptr);
    auto *amount = find<QLineEdit>(dialog, u"tuitionRefundAmount"_s);
    // Zero, a negative, a text, one above the 300 available and an empty field, all tried in the
    // same dialog, which must survive each refusal.
    for (const QString &typed : {u"0"_s, u"-5"_s, u"abc"_s, u"301"_s, u""_s}) {
        amount->setText(typed);
        tap(find<QPushButton>(dialog, u"tuitionRefundConfirm"_s));
        EXPECT_TRUE(dialog->isVisible()) << typed.toStdString();
        EXPECT_EQ(shownText(dialog, u"tuitionRefundError"_s), u"أدخل مبلغاً أكبر من صفر ولا يتجاوز 300 د.ع"_s)
            << typed.toStdString();
    }
    // Text that is no number counts as 0, so the benefit shows 300 - 0 = 300.
    amount->setText(u"abc"_s);
    EXPECT_EQ(shownText(dialog, u"tuitionRefundBenefit"_s), u"المستفاد من الاسترجاع: 300 د.ع"_s);
    tap(find<QPushButton>(dialog, u"tuitionRefundCancel"_s));
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"tuitionRefundDialog"_s); }));
    EXPECT_TRUE(storedIn(u"tuition_payment_refunds"_s).isEmpty());
    EXPECT_EQ(number(stored(u"students"_s, u"s1"_s), u"tuitionPaid"_s), 500);
}

TEST_F(TuitionRefunds, TypedAmountsAreReadWithoutThousandsSeparators)
{
    EXPECT_EQ(TuitionRefundDialog::typedAmount(u" 1,250 "_s), 1250);
    EXPECT_EQ(TuitionRefundDialog::typedAmount(u"١٢٥"_s), 125);
    EXPECT_EQ(TuitionRefundDialog::typedAmount(u"nan"_s), 0);
    EXPECT_EQ(TuitionRefundDialog::typedAmount(u"12a"_s), 0);
}

// A refund of the same payment recorded on another device while the dialog was open.
struct StaleCase
{
    const char *name;
    double elsewhere;
    QString message;
};

void PrintTo(const StaleCase &c, std::ostream *os) { *os << c.name; }

class StaleRefund : public TuitionRefunds, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleRefund, FailsOnTheFreshReadAndWritesNothing)
{
    seedAccount();
    QWidget *host = openPaymentHost(u"p1"_s);
    QDialog *dialog = openRefund(host, u"p1"_s);
    ASSERT_NE(dialog, nullptr);
    // Seeded only once the dialog is open. Any earlier, and the refund would already be counted in
    // the available amount, leaving the fresh read untested.
    seedRefund(u"elsewhere"_s, u"p1"_s, u"s1"_s, GetParam().elsewhere);
    find<QLineEdit>(dialog, u"tuitionRefundAmount"_s)->setText(u"100"_s);
    tap(find<QPushButton>(dialog, u"tuitionRefundConfirm"_s));

    EXPECT_EQ(barText(), u"تعذر استرجاع المبلغ: "_s + GetParam().message);
    // The one record is the refund seeded above, and the total stays 500 because neither refund
    // touches the student.
    EXPECT_EQ(storedIn(u"tuition_payment_refunds"_s).size(), 1);
    EXPECT_EQ(number(stored(u"students"_s, u"s1"_s), u"tuitionPaid"_s), 500);
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());
}

// With 250 gone only 50 of the 300 is left, so 100 is too much; with 300 gone nothing is left and
// the message differs.
INSTANTIATE_TEST_SUITE_P(Cases, StaleRefund, ::testing::Values(
    StaleCase{"NowTooLarge", 250, u"مبلغ الاسترجاع أكبر من المبلغ المتاح حالياً"_s},
    StaleCase{"NowWhollyRefunded", 300, u"تم استرجاع كامل قيمة هذه الدفعة سابقاً"_s}));

// Refusals before any write, each with its own message.
struct RefusalCase
{
    const char *name;
    QJsonObject payment;   // the payment p9 as stored
    double earlier;        // refunded from p9 before
    bool deleteStudent;
    // True when the refusal comes only on confirming, so the dialog must be filled in first; false
    // when the menu choice itself is refused.
    bool needsDialog;
    QString message;
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class RefundRefusal : public TuitionRefunds, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefundRefusal, ShowsItsMessageAndWritesNothing)
{
    const RefusalCase &c = GetParam();
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 300}});
    StandIn::seedDocument(u"tuition_payments"_s, u"p9"_s, c.payment);
    if (c.earlier > 0)
        seedRefund(u"earlier"_s, u"p9"_s, u"s1"_s, c.earlier);
    QWidget *host = openPaymentHost(u"p9"_s);
    // Deleted only after the host has opened, so the loss is met by the refund and not by the
    // page.
    if (c.deleteStudent)
        StandIn::seedDocument(u"students"_s, u"s1"_s, {{"_deleted", true}, {"schoolId", "sch1"}});

    TuitionPaymentActions::choose(host, paymentDocument(u"p9"_s), u"refund"_s);
    if (c.needsDialog) {
        QDialog *dialog = openDialog(u"tuitionRefundDialog"_s);
        ASSERT_NE(dialog, nullptr);
        find<QLineEdit>(dialog, u"tuitionRefundAmount"_s)->setText(u"50"_s);
        tap(find<QPushButton>(dialog, u"tuitionRefundConfirm"_s));
    }
    EXPECT_EQ(barText(), c.message);
    // Both paths end without a dialog: it never opened, or it closed on confirming although the
    // refund failed.
    EXPECT_EQ(NorvoDialogs::findOpen(u"tuitionRefundDialog"_s), nullptr);
    EXPECT_EQ(storedIn(u"tuition_payment_refunds"_s).size(), c.earlier > 0 ? 1 : 0);
}

// An amount that is text or 0 and a fully refunded payment are refused at the menu choice. The
// missing student id and the deleted student are reported after the confirm, and the latter alone
// carries the prefix of a failed refund.
INSTANTIATE_TEST_SUITE_P(Cases, RefundRefusal, ::testing::Values(
    RefusalCase{"PaymentOfNoValue", {{"studentId", "s1"}, {"schoolId", "sch1"}, {"amount", "لا شيء"}}, 0, false, false,
                u"قيمة الدفعة غير صالحة للاسترجاع"_s},
    RefusalCase{"PaymentOfZero", {{"studentId", "s1"}, {"schoolId", "sch1"}, {"amount", 0}}, 0, false, false,
                u"قيمة الدفعة غير صالحة للاسترجاع"_s},
    RefusalCase{"WhollyRefundedBefore", {{"studentId", "s1"}, {"schoolId", "sch1"}, {"amount", 300}}, 300, false, false,
                u"تم استرجاع كامل قيمة هذه الدفعة سابقاً"_s},
    RefusalCase{"NoStudentId", {{"schoolId", "sch1"}, {"amount", 300}}, 0, false, true,
                u"تعذر تحديد الطالب المرتبط بالدفعة"_s},
    RefusalCase{"StudentRecordGone", {{"studentId", "s1"}, {"schoolId", "sch1"}, {"amount", 300}}, 0, true, true,
                u"تعذر استرجاع المبلغ: تعذر العثور على بيانات الطالب"_s}));

// The payment's button waits while its refund is being saved: a second choice sends nothing.
TEST_F(TuitionRefunds, ThePaymentsButtonWaitsForTheRefundBeingSaved)
{
    seedAccount();
    QWidget *host = openPaymentHost(u"p1"_s);
    auto *button = find<QToolButton>(host, u"paymentMenu_p1"_s);
    ASSERT_NE(button, nullptr);
    QAction *refund = button->menu()->findChild<QAction *>(u"paymentMenu_refund"_s);
    ASSERT_NE(refund, nullptr);
    refund->trigger();
    QDialog *dialog = openDialog(u"tuitionRefundDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(button->isEnabled());
    find<QLineEdit>(dialog, u"tuitionRefundAmount"_s)->setText(u"100"_s);
    // Holds back the refund call, which leaves time to look at the button between the dialog's
    // closing and the end of the save.
    StandIn::delayNext(u"/rest/v1/rpc/norvo_tuition_refund_v1"_s, 1, 300, "POST");
    tap(find<QPushButton>(dialog, u"tuitionRefundConfirm"_s));
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"tuitionRefundDialog"_s) == nullptr; }));
    EXPECT_FALSE(button->isEnabled());
    // Triggered directly, as disabling a tool button does not disable the actions of its menu; the
    // second choice has to be ignored further on.
    refund->trigger();

    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
    EXPECT_EQ(barText(), u"تم استرجاع 100 د.ع وتحديث حساب الطالب"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"tuitionRefundDialog"_s), nullptr);
    EXPECT_EQ(storedIn(u"tuition_payment_refunds"_s).size(), 1);
}

TEST_F(TuitionRefunds, AFounderIsRefusedWithoutAnyMessage)
{
    seedAccount();
    // An investor by role, like the accounts department, but isFounder takes away the right to
    // refund.
    makeAccount(u"founder1"_s, {{"role", "investor"}, {"isFounder", true}, {"schoolIds", QJsonArray{"sch1"}}});
    signInAs(u"founder1"_s);
    QWidget *host = openPaymentHost(u"p1"_s);
    // Waits for the refund's own task to end, so that finding no dialog is not just a matter of
    // looking too early.
    wait(TuitionPaymentActions::refund(host, paymentDocument(u"p1"_s)));
    QCoreApplication::processEvents();
    EXPECT_EQ(NorvoDialogs::findOpen(u"tuitionRefundDialog"_s), nullptr);
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), QString());
    EXPECT_TRUE(storedIn(u"tuition_payment_refunds"_s).isEmpty());
}

TEST_F(TuitionRefunds, AFailedBatchLeavesNoRefundAndTheStudentAsItWas)
{
    seedAccount();
    QVariantMap payment = paymentDocument(u"p1"_s).data();
    payment.insert(u"id"_s, u"p1"_s);
    // The refund record goes in; the student's totals after it fail.
    armFailingWrites("students");
    EXPECT_THROW(wait(TuitionPaymentChangeService::refund(payment, TuitionRefundInput{100, {}})), std::exception);
    disarmFailingWrites();
    // The record and the totals go in together or not at all: an empty list shows the insert did
    // not outlive the failed update.
    EXPECT_TRUE(storedIn(u"tuition_payment_refunds"_s).isEmpty());
    EXPECT_EQ(number(stored(u"students"_s, u"s1"_s), u"tuitionPaid"_s), 500);
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());
}

} // namespace
