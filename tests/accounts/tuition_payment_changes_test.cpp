/*
 * Applies payment edits and deletions through TuitionPaymentActions and compares the stored
 * records and the message bar with what each change should leave. The usual path is to seed a
 * student and payments, open a host widget for one payment, wait for the change, then read the
 * documents back. Other tests go through the menu and dialogs, check which roles are admitted,
 * make a write fail to prove that nothing is half saved, and follow a deletion into its audit
 * record, notifications and pushes.
 */
#include "accounts/tuition_paid_totals.h"
#include "payment_changes_fixture.h"
#include "services/norvo_document_store.h"
#include "support/fixed_time_zone.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// ---------------------------------------------------------------------------------------------
// One change applied to a student of two payments (p1 300 on 1 February, p2 200 on 1 March).

struct ChangeCase
{
    // The name is more than a label: the test compares it with "DeletingTheOnlyPayment" to decide
    // whether p2 is seeded, so renaming that row changes its data. Rows are filled by position, so
    // a field inserted or moved here shifts the values of the whole table.
    const char *name;
    QJsonObject student;              // added to the student record (fee 1000, paid 500 unless given)
    QList<QPair<QString, double>> refunds; // payment id, amount
    bool deletePayment = false;
    QString payment = u"p1"_s;
    // The new amount and day are passed on for edits only; deletion rows fill them with 0 and an
    // invalid date.
    double newAmount = 0;
    QDate newDay = QDate(2026, 2, 1);
    // Expected: empty refusal means the change lands.
    QString refusal;
    // The expected totals are compared only when the change lands. Refused rows leave them at 0,
    // and the test looks for the seeded 500 instead.
    double paid = 0;
    double remaining = 0;
    QDate lastPaymentDay;             // invalid: lastPaymentAt removed
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ChangeCase. Failures then show the row's name instead of a dump of the struct's bytes.
void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.name; }

// The parameter comes in through WithParamInterface because PaymentChangesTest is already a test
// fixture; TestWithParam would add a second ::testing::Test base.
class PaymentChange : public PaymentChangesTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PaymentChange, RecomputesTheStudentFromAllPaymentsAndRefundsOrRefuses)
{
    // Expected days are turned into local times below, so the zone is fixed before any date is
    // built.
    FixedTimeZone zone;
    const ChangeCase &c = GetParam();
    // The defaults agree with the two seeded payments: 300 + 200 = 500 paid, 500 left of 1000, and
    // the last payment on the day of p2.
    QJsonObject student{{"tuitionFee", 1000}, {"tuitionPaid", 500}, {"tuitionRemaining", 500},
                        {"lastPaymentAt", "2026-03-01T09:00:00.000Z"}};
    // Inserting replaces a key that is already there, so a row can override a default, such as a
    // fee of 100 in place of 1000, as well as add fields like the discount.
    for (auto it = c.student.begin(); it != c.student.end(); ++it)
        student.insert(it.key(), it.value());
    seedStudent(u"s1"_s, u"sch1"_s, student);
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s);
    // Building a std::string makes this a comparison of text; two const char pointers would be
    // compared by address.
    if (c.name != std::string("DeletingTheOnlyPayment"))
        seedPayment(u"p2"_s, u"s1"_s, 200, u"2026-03-01"_s);
    int n = 0;
    // Refunds get the ids r1, r2 and so on in row order, and each names both its payment and the
    // student.
    for (const auto &[paymentId, amount] : c.refunds)
        seedRefund(u"r"_s + QString::number(++n), paymentId, u"s1"_s, amount);
    QWidget *host = openPaymentHost(c.payment);

    TuitionPaymentChangeOptions options;
    options.deletePayment = c.deletePayment;
    if (!c.deletePayment) {
        options.newAmount = c.newAmount;
        // An edited payment is dated at local noon, while the seeded ones lie at 09:00 UTC. The
        // check of lastPaymentAt further down relies on this difference.
        options.newDate = QDateTime(c.newDay, QTime(12, 0));
        options.newPaymentMethod = u"cash"_s;
    }
    wait(TuitionPaymentActions::_changePayment(host, paymentDocument(c.payment), options));

    const QVariantMap after = stored(u"students"_s, u"s1"_s);
    const QVariantMap payment = stored(u"tuition_payments"_s, c.payment);
    // A refusal must leave everything as seeded: the student's total and last date, the payment's
    // own amount (300 for p1, 200 for p2), and no deletion record. The return keeps the checks for
    // a landed change from running.
    if (!c.refusal.isEmpty()) {
        EXPECT_EQ(barText(), u"تعذر حفظ العملية: "_s + c.refusal);
        EXPECT_EQ(number(after, u"tuitionPaid"_s), 500);
        EXPECT_EQ(after.value(u"lastPaymentAt"_s).toString(), u"2026-03-01T09:00:00.000Z"_s);
        EXPECT_EQ(number(payment, u"amount"_s), c.payment == u"p1"_s ? 300 : 200);
        EXPECT_TRUE(storedIn(u"tuition_payment_deletions"_s).isEmpty());
        return;
    }
    EXPECT_EQ(barText(), c.deletePayment ? u"تم حذف الدفعة"_s : u"تم تعديل الدفعة"_s);
    // A document that is gone reads back as an empty map, so emptiness has to match whether the
    // row deletes.
    EXPECT_EQ(payment.isEmpty(), c.deletePayment);
    if (!c.deletePayment) {
        EXPECT_EQ(number(payment, u"amount"_s), c.newAmount);
        EXPECT_EQ(storedTime(payment.value(u"paymentDate"_s)), QDateTime(c.newDay, QTime(12, 0)));
        EXPECT_FALSE(payment.value(u"updatedAt"_s).toString().isEmpty());
        // Kept in step with the method: cash holds the whole amount.
        EXPECT_EQ(number(payment, u"cashAmount"_s), c.newAmount);
        EXPECT_EQ(number(payment, u"cardAmount"_s), 0);
    }
    EXPECT_EQ(number(after, u"tuitionPaid"_s), c.paid);
    EXPECT_EQ(number(after, u"tuitionRemaining"_s), c.remaining);
    EXPECT_FALSE(after.value(u"tuitionUpdatedAt"_s).toString().isEmpty());
    if (c.lastPaymentDay.isValid()) {
        // The expected time depends on which payment is now the latest. Moving p1 to 10 May makes
        // the edited payment the latest, at local noon; moving it to 15 January leaves p2 the
        // latest, at its seeded 09:00 UTC.
        const QDateTime expected = c.lastPaymentDay == c.newDay && !c.deletePayment
                                       ? QDateTime(c.newDay, QTime(12, 0))
                                       : QDateTime(c.lastPaymentDay, QTime(9, 0), Qt::UTC).toLocalTime();
        EXPECT_EQ(storedTime(after.value(u"lastPaymentAt"_s)), expected);
    } else {
        // With no payment left the key itself must be gone; a null or empty value would still fail
        // here.
        EXPECT_FALSE(after.contains(u"lastPaymentAt"_s));
    }
}

// Paid is the sum of payments less refunds, plus any imported balance. Cutting p1 to 150 with 150
// refunded gives 150 + 200 - 150 = 200, leaving 800. A 10 percent discount makes the net fee 900,
// which 700 + 200 exactly reaches, so it is allowed; without the discount, 900 + 200 exceeds 1000
// and is refused. After the fee cut to 100, deleting p2 still leaves 300 paid, so that is refused
// as well. An imported "250" plus the remaining 300 gives 550.
INSTANTIATE_TEST_SUITE_P(Cases, PaymentChange, ::testing::Values(
    ChangeCase{"EditWithoutRefunds", {}, {}, false, u"p1"_s, 400, QDate(2026, 1, 15), {}, 600, 400, QDate(2026, 3, 1)},
    ChangeCase{"EditToALaterDateMovesTheLastPayment", {}, {}, false, u"p1"_s, 300, QDate(2026, 5, 10), {}, 500, 500,
               QDate(2026, 5, 10)},
    ChangeCase{"EditBelowTheRefundedAmountIsRefused", {}, {{u"p1"_s, 150}}, false, u"p1"_s, 100, QDate(2026, 2, 1),
               u"قيمة الدفعة بعد التعديل لا يمكن أن تكون أقل من المبلغ المسترجع منها"_s},
    ChangeCase{"EditDownToTheRefundedAmountIsAllowed", {}, {{u"p1"_s, 150}}, false, u"p1"_s, 150, QDate(2026, 2, 1), {},
               200, 800, QDate(2026, 3, 1)},
    ChangeCase{"EditAboveTheNetFeeIsRefused", {}, {}, false, u"p1"_s, 900, QDate(2026, 2, 1),
               u"مجموع الدفعات لا يمكن أن يتجاوز قيمة القسط بعد الخصم"_s},
    ChangeCase{"EditRecomputesTheDiscountFromTheCurrentFee",
               {{"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 10}},
               {}, false, u"p1"_s, 700, QDate(2026, 2, 1), {}, 900, 0, QDate(2026, 3, 1)},
    ChangeCase{"DeleteWithoutRefunds", {}, {}, true, u"p2"_s, 0, {}, {}, 300, 700, QDate(2026, 2, 1)},
    ChangeCase{"DeletingThePaymentOfARefundIsRefused", {}, {{u"p1"_s, 100}}, true, u"p1"_s, 0, {},
               u"لا يمكن حذف دفعة مسجل عليها استرجاع. سجل الاسترجاع يجب أن يبقى مرتبطاً بالدفعة الأصلية."_s},
    ChangeCase{"DeletingAnotherPaymentOfARefundedStudent", {}, {{u"p1"_s, 100}}, true, u"p2"_s, 0, {}, {}, 200, 800,
               QDate(2026, 2, 1)},
    ChangeCase{"DeletionAfterAFeeCutIsRefusedWhilePaidStaysAboveIt", {{"tuitionFee", 100}}, {}, true, u"p2"_s, 0, {},
               u"مجموع الدفعات لا يمكن أن يتجاوز قيمة القسط بعد الخصم"_s},
    ChangeCase{"DeletingTheOnlyPayment", {}, {}, true, u"p1"_s, 0, {}, {}, 0, 1000, {}},
    ChangeCase{"AnImportedOpeningBalanceIsKept", {{"legacyImportedTuitionPaid", "250"}}, {}, true, u"p2"_s, 0, {}, {},
               550, 450, QDate(2026, 2, 1)}));

// ---------------------------------------------------------------------------------------------

class PaymentChanges : public PaymentChangesTest {};

TEST_F(PaymentChanges, ThePaidTotalIsPaymentsLessRefundsNeverBelowZeroPlusTheImportedBalance)
{
    // For s1 the sum is 300 + 200 - 100 + 100 = 500.
    seedStudent(u"s1"_s, u"sch1"_s, {{"legacyImportedTuitionPaid", 100}});
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s);
    seedPayment(u"p2"_s, u"s1"_s, 200, u"2026-03-01"_s);
    seedRefund(u"r1"_s, u"p1"_s, u"s1"_s, 100);
    // Refunds above the payments left (their payment removed by the administrator) count as 0.
    seedStudent(u"s2"_s, u"sch1"_s, {{"legacyImportedTuitionPaid", "50"}});
    seedPayment(u"p3"_s, u"s2"_s, 100, u"2026-02-01"_s);
    // The refund names a payment that does not exist, yet it still counts against its student. For
    // s2 the 100 - 250 is raised to 0 before the imported 50 is added, giving 50; clamping only
    // the final sum would give 0, and ignoring the refund would give 150.
    seedRefund(u"r2"_s, u"gone"_s, u"s2"_s, 250);
    // An imported balance that is not a number counts as 0, so s3 ends at its single payment of
    // 80. The numeric text "50" above is accepted.
    seedStudent(u"s3"_s, u"sch1"_s, {{"legacyImportedTuitionPaid", "غير معروف"}});
    seedPayment(u"p4"_s, u"s3"_s, 80, u"2026-02-01"_s);

    EXPECT_EQ(wait(TuitionPaidTotals::recompute(u"s1"_s)), 500);
    EXPECT_EQ(wait(TuitionPaidTotals::recompute(u"s2"_s)), 50);
    EXPECT_EQ(wait(TuitionPaidTotals::recompute(u"s3"_s)), 80);
}

TEST_F(PaymentChanges, ABatchFailingHalfWayLeavesPaymentAndStudentAsTheyWere)
{
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 500}});
    // The receipt number is an extra field that the change itself has no use for. Since the whole
    // document is compared afterwards, a restore that dropped it would be noticed.
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s, {{"receiptNumber", "12345"}});
    seedPayment(u"p2"_s, u"s1"_s, 200, u"2026-03-01"_s);
    QWidget *host = openPaymentHost(u"p1"_s);
    // Taken before the failure is armed, as the reference for the comparison after the failed
    // batch.
    const QVariantMap before = stored(u"tuition_payments"_s, u"p1"_s);

    // The payment's removal and its audit record go through; the student's write after them fails.
    armFailingWrites("students");
    TuitionPaymentChangeOptions options;
    options.deletePayment = true;
    wait(TuitionPaymentActions::_changePayment(host, paymentDocument(u"p1"_s), options));
    // Disarmed as soon as the change has ended, so the forced failure cannot reach any later
    // write.
    disarmFailingWrites();

    EXPECT_TRUE(barText().startsWith(u"تعذر حفظ العملية: "_s)) << barText().toStdString();
    EXPECT_EQ(stored(u"tuition_payments"_s, u"p1"_s), before);
    EXPECT_EQ(number(stored(u"students"_s, u"s1"_s), u"tuitionPaid"_s), 500);
    // The audit record belongs to the same all-or-nothing batch and must vanish with it.
    // Notifications may follow only a batch that succeeded, so there are none either.
    EXPECT_TRUE(storedIn(u"tuition_payment_deletions"_s).isEmpty());
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());
}

TEST_F(PaymentChanges, APaymentWithoutStudentIsDeletedWithoutTouchingAnyStudent)
{
    // The student is seeded with 500 paid against a fee of 100. If the deletion wrongly recomputed
    // or checked this student, the total would change or the change would be refused.
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 100}, {"tuitionPaid", 500}});
    seedPayment(u"loose"_s, QString(), 300, u"2026-02-01"_s, {{"schoolName", "مدرسة النور"}});
    QWidget *host = openPaymentHost(u"loose"_s);

    TuitionPaymentChangeOptions options;
    options.deletePayment = true;
    wait(TuitionPaymentActions::_changePayment(host, paymentDocument(u"loose"_s), options));

    EXPECT_EQ(barText(), u"تم حذف الدفعة"_s);
    EXPECT_TRUE(stored(u"tuition_payments"_s, u"loose"_s).isEmpty());
    EXPECT_EQ(number(stored(u"students"_s, u"s1"_s), u"tuitionPaid"_s), 500);
    const auto deletions = storedIn(u"tuition_payment_deletions"_s);
    ASSERT_EQ(deletions.size(), 1);
    // With no student to draw on, the record keeps an empty id and grade, falls back to a generic
    // word for the name, and takes the school name from the payment itself.
    EXPECT_EQ(deletions[0].value(u"studentId"_s).toString(), QString());
    EXPECT_EQ(deletions[0].value(u"studentName"_s).toString(), u"طالب"_s);
    EXPECT_EQ(deletions[0].value(u"schoolName"_s).toString(), u"مدرسة النور"_s);
    EXPECT_EQ(deletions[0].value(u"gradeName"_s).toString(), QString());
}

TEST_F(PaymentChanges, AnEditOfAPaymentDeletedMeanwhileIsRefusedAndWritesNothingBack)
{
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 300}});
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s);
    QWidget *host = openPaymentHost(u"p1"_s);
    // The snapshot is taken while the payment still exists, so the edit below starts from data
    // that is out of date by the time it is applied.
    const QueryDocumentSnapshot shown = paymentDocument(u"p1"_s);
    // Deleted on another device meanwhile.
    BackendProbe::sql("DELETE FROM public.norvo_documents WHERE path = 'tuition_payments/p1'");

    TuitionPaymentChangeOptions options;
    options.newAmount = 250;
    options.newDate = QDateTime(QDate(2026, 2, 1), QTime(12, 0));
    wait(TuitionPaymentActions::_changePayment(host, shown, options));

    EXPECT_EQ(barText(), u"تعذر حفظ العملية: لم تعد هذه الدفعة موجودة"_s);
    // The edit must not bring the payment back: a write that creates absent documents would leave
    // a p1 of 250 here.
    EXPECT_TRUE(stored(u"tuition_payments"_s, u"p1"_s).isEmpty());
}

// The edit dialog: a mixed payment opens with its parts, the parts must add up, and bad amounts
// keep the dialog open.
TEST_F(PaymentChanges, TheEditDialogKeepsTheCashAndCardPartsInStepWithTheAmount)
{
    // The date button shows a calendar day in local time, so the zone has to be fixed for the text
    // to be predictable.
    FixedTimeZone zone;
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 300}});
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s,
                {{"paymentMethod", "mixed"}, {"cashAmount", 100}, {"cardAmount", 200}});
    QWidget *host = openPaymentHost(u"p1"_s);

    auto *button = find<QToolButton>(host, u"paymentMenu_p1"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), u"خيارات الدفعة"_s);
    QStringList texts;
    for (QAction *action : button->menu()->actions())
        texts << action->text();
    // Compared as a list, so the order of the menu entries counts as well as their wording.
    EXPECT_EQ(texts, (QStringList{u"تعديل"_s, u"استرجاع مبلغ"_s, u"حذف"_s}));

    // The entry is looked up by object name, which keeps this step independent of the displayed
    // text.
    button->menu()->findChild<QAction *>(u"paymentMenu_edit"_s)->trigger();
    QDialog *dialog = openDialog(u"paymentEditDialog"_s);
    ASSERT_NE(dialog, nullptr);
    auto *amount = find<QLineEdit>(dialog, u"paymentEditAmount"_s);
    auto *method = find<QComboBox>(dialog, u"paymentEditMethod"_s);
    auto *cash = find<QLineEdit>(dialog, u"paymentEditCash"_s);
    auto *card = find<QLineEdit>(dialog, u"paymentEditCard"_s);
    EXPECT_EQ(amount->text(), u"300"_s);
    EXPECT_EQ(method->currentText(), u"نقداً + بطاقة"_s);
    EXPECT_EQ(cash->text(), u"100"_s);
    EXPECT_EQ(card->text(), u"200"_s);
    EXPECT_EQ(find<QPushButton>(dialog, u"paymentEditDate"_s)->text(), u"تاريخ التسديد: 2026/02/01"_s);

    // One attempt at saving: the text typed into the three fields and the error it must produce.
    struct Typed
    {
        QString amount, cash, card, message;
    };
    // The amount is judged before the parts: -300 does not match 100 + 200 either, yet the message
    // is about the amount. In the first row 0 = 0 + 0 adds up, so only the rule of more than zero
    // refuses it. In the last row "1,000" is read as 1000, and the parts reach only 300.
    const QList<Typed> refused{
        {u"0"_s, u"0"_s, u"0"_s, u"أدخل مبلغاً صحيحاً أكبر من صفر"_s},
        {u"abc"_s, u"100"_s, u"200"_s, u"أدخل مبلغاً صحيحاً أكبر من صفر"_s},
        {u"-300"_s, u"100"_s, u"200"_s, u"أدخل مبلغاً صحيحاً أكبر من صفر"_s},
        {u"1,000"_s, u"100"_s, u"200"_s, u"مجموع المبلغ النقدي ومبلغ البطاقة يجب أن يساوي مبلغ الدفعة"_s},
    };
    // All attempts share one dialog, so each also shows that the previous refusal left it open and
    // usable, with the error text replaced.
    for (const Typed &t : refused) {
        amount->setText(t.amount);
        cash->setText(t.cash);
        card->setText(t.card);
        tap(find<QPushButton>(dialog, u"paymentEditSave"_s));
        EXPECT_TRUE(dialog->isVisible()) << t.amount.toStdString();
        EXPECT_EQ(shownText(dialog, u"paymentEditError"_s), t.message) << t.amount.toStdString();
    }
    // Now 400 + 600 = 1000 matches the amount, and the total exactly equals the fee, which is
    // still allowed.
    amount->setText(u"1,000"_s);
    cash->setText(u"400"_s);
    card->setText(u"600"_s);
    tap(find<QPushButton>(dialog, u"paymentEditSave"_s));

    EXPECT_EQ(barText(), u"تم تعديل الدفعة"_s);
    const QVariantMap payment = stored(u"tuition_payments"_s, u"p1"_s);
    EXPECT_EQ(number(payment, u"amount"_s), 1000);
    EXPECT_EQ(payment.value(u"paymentMethod"_s).toString(), u"mixed"_s);
    EXPECT_EQ(number(payment, u"cashAmount"_s), 400);
    EXPECT_EQ(number(payment, u"cardAmount"_s), 600);
    EXPECT_EQ(storedTime(payment.value(u"paymentDate"_s)), QDateTime(QDate(2026, 2, 1), QTime(12, 0)));
    // The student's total follows from the edited payment alone: 300 becomes 1000.
    EXPECT_EQ(number(stored(u"students"_s, u"s1"_s), u"tuitionPaid"_s), 1000);
}

TEST_F(PaymentChanges, SwitchingToCardMovesTheWholeAmountToTheCardPart)
{
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 300}});
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s, {{"cashAmount", 300}, {"cardAmount", 0}});
    QWidget *host = openPaymentHost(u"p1"_s);
    TuitionPaymentActions::choose(host, paymentDocument(u"p1"_s), u"edit"_s);
    QDialog *dialog = openDialog(u"paymentEditDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // isVisibleTo asks whether the parts would show if the dialog did, so the result does not
    // depend on the dialog being on screen. For a payment made wholly in cash they stay hidden.
    EXPECT_FALSE(find<QWidget>(dialog, u"paymentEditParts"_s)->isVisibleTo(dialog));
    auto *method = find<QComboBox>(dialog, u"paymentEditMethod"_s);
    // Selecting by the item's data rather than by a fixed index keeps the test valid when the
    // methods are reordered.
    method->setCurrentIndex(method->findData(u"card"_s));
    find<QLineEdit>(dialog, u"paymentEditAmount"_s)->setText(u"250"_s);
    tap(find<QPushButton>(dialog, u"paymentEditSave"_s));

    EXPECT_EQ(barText(), u"تم تعديل الدفعة"_s);
    const QVariantMap payment = stored(u"tuition_payments"_s, u"p1"_s);
    EXPECT_EQ(payment.value(u"paymentMethod"_s).toString(), u"card"_s);
    // Nothing was typed into the part fields, so the split has to come from the method: cash drops
    // from 300 to 0 and card takes the full new amount of 250.
    EXPECT_EQ(number(payment, u"cashAmount"_s), 0);
    EXPECT_EQ(number(payment, u"cardAmount"_s), 250);
    EXPECT_EQ(number(stored(u"students"_s, u"s1"_s), u"tuitionPaid"_s), 250);
}

TEST_F(PaymentChanges, DeletingAsksFirstAndACancelKeepsThePayment)
{
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 300}});
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s);
    QWidget *host = openPaymentHost(u"p1"_s);

    TuitionPaymentActions::choose(host, paymentDocument(u"p1"_s), u"delete"_s);
    QDialog *dialog = openDialog(u"paymentDeleteDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownText(dialog, u"dialogText"_s), u"هل تريد حذف هذه الدفعة نهائيًا؟"_s);
    tap(find<QPushButton>(dialog, u"paymentDeleteCancel"_s));
    // The cancelled dialog has to be gone before the second round, because the next one has the
    // same object name and a lookup could return the old one.
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"paymentDeleteDialog"_s); }));
    EXPECT_FALSE(stored(u"tuition_payments"_s, u"p1"_s).isEmpty());

    // The same request is made again and confirmed this time, which also shows that a cancel does
    // not block a later deletion.
    TuitionPaymentActions::choose(host, paymentDocument(u"p1"_s), u"delete"_s);
    dialog = openDialog(u"paymentDeleteDialog"_s);
    ASSERT_NE(dialog, nullptr);
    tap(find<QPushButton>(dialog, u"paymentDeleteConfirm"_s));
    EXPECT_EQ(barText(), u"تم حذف الدفعة"_s);
    EXPECT_TRUE(stored(u"tuition_payments"_s, u"p1"_s).isEmpty());
    // The total falls from 300 to 0 because no payment is left to sum.
    EXPECT_EQ(number(stored(u"students"_s, u"s1"_s), u"tuitionPaid"_s), 0);
}

// ---------------------------------------------------------------------------------------------
// Who may manage payments.

struct PaymentRightsCase
{
    const char *name;
    QJsonObject profile;
    bool allowed;
    // Empty both for admitted roles and for founders, who are refused without a word; only the
    // teacher row expects text.
    QString message;
};

void PrintTo(const PaymentRightsCase &c, std::ostream *os) { *os << c.name; }

class PaymentRights : public PaymentChangesTest, public ::testing::WithParamInterface<PaymentRightsCase> {};

TEST_P(PaymentRights, AdmitsTheManagingRolesAndRefusesFoundersSilently)
{
    makeAccount(u"someone"_s, GetParam().profile);
    signInAs(u"someone"_s);
    auto *page = new QWidget;
    show(page);
    // The check is called directly, without a payment or a dialog, so the result depends on the
    // signed-in profile alone.
    EXPECT_EQ(wait(TuitionPaymentActions::_canManagePayment(page)), GetParam().allowed);
    // Pending events are run first so that a queued message has appeared before the text is read.
    // Without this, an empty text would not prove that the refusal was silent.
    QCoreApplication::processEvents();
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), GetParam().message);
}

// Being a founder outweighs the role: an investor with the founder flag and a manager whose
// account type is founder are both refused, although the plain investor and manager rows are
// admitted.
INSTANTIATE_TEST_SUITE_P(Roles, PaymentRights, ::testing::Values(
    PaymentRightsCase{"Investor", {{"role", "investor"}, {"schoolIds", QJsonArray{"sch1"}}}, true, {}},
    PaymentRightsCase{"Manager", {{"role", "manager"}, {"schoolId", "sch1"}}, true, {}},
    PaymentRightsCase{"SystemAdministrator", {{"role", "superAdmin"}}, true, {}},
    PaymentRightsCase{"Teacher", {{"role", "teacher"}, {"schoolId", "sch1"}}, false,
               u"إدارة الدفعات متاحة للمدير أو المستثمر أو مدير النظام"_s},
    PaymentRightsCase{"FounderByFlag", {{"role", "investor"}, {"isFounder", true}}, false, {}},
    PaymentRightsCase{"FounderByAccountType", {{"role", "manager"}, {"accountType", "founder"}}, false, {}}));

TEST_F(PaymentChanges, ASchoolManagerEditsAndDeletesPaymentsOfItsSchool)
{
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 500}});
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s);
    seedPayment(u"p2"_s, u"s1"_s, 200, u"2026-03-01"_s);
    // The full name given here is what the audit record must later show as the name of the person
    // who deleted.
    makeAccount(u"manager1"_s, {{"role", "manager"}, {"schoolId", "sch1"}, {"fullName", "مدير النور"}});
    signInAs(u"manager1"_s);
    QWidget *host = openPaymentHost(u"p1"_s);

    TuitionPaymentChangeOptions edit;
    // Raising p1 from 300 to 350 makes the total 550, within the fee of 1000. Deleting p2
    // afterwards takes 200 off, which leaves the 350 checked below.
    edit.newAmount = 350;
    edit.newDate = QDateTime(QDate(2026, 2, 1), QTime(12, 0));
    wait(TuitionPaymentActions::_changePayment(host, paymentDocument(u"p1"_s), edit));
    EXPECT_EQ(barText(), u"تم تعديل الدفعة"_s);
    TuitionPaymentChangeOptions remove;
    remove.deletePayment = true;
    wait(TuitionPaymentActions::_changePayment(host, paymentDocument(u"p2"_s), remove));

    // The message of the edit may still be on the bar, so the test polls until the deletion's text
    // is there instead of reading whatever is shown first.
    EXPECT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == u"تم حذف الدفعة"_s; }));
    EXPECT_EQ(number(stored(u"students"_s, u"s1"_s), u"tuitionPaid"_s), 350);
    const auto deletions = storedIn(u"tuition_payment_deletions"_s);
    // The edit adds no record of its own to this collection; only the deletion does. The assertion
    // also guards the index access that follows.
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(deletions[0].value(u"deletedByRole"_s).toString(), u"manager"_s);
    EXPECT_EQ(deletions[0].value(u"deletedByName"_s).toString(), u"مدير النور"_s);
}

// ---------------------------------------------------------------------------------------------
// The audit of a deletion.

TEST_F(PaymentChanges, ADeletionLeavesItsAuditRecord)
{
    seedStudent(u"s1"_s, u"sch1"_s,
                {{"fullName", "علي حسن"}, {"schoolName", "مدرسة النور الأهلية"}, {"gradeName", "الأول"},
                 {"sectionId", "sec1"}, {"sectionName", "أ"}, {"tuitionFee", 1000}, {"tuitionPaid", 300}});
    // Two fields are there to be passed over: the student name differs from the one on the student
    // record, which must win, and the accountant id is a single blank, which must count as absent.
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s,
                {{"note", "قسط أول"}, {"accountantId", " "}, {"studentName", "اسم قديم"}});
    QWidget *host = openPaymentHost(u"p1"_s);

    TuitionPaymentChangeOptions options;
    options.deletePayment = true;
    wait(TuitionPaymentActions::_changePayment(host, paymentDocument(u"p1"_s), options));
    EXPECT_EQ(barText(), u"تم حذف الدفعة"_s);

    const auto deletions = storedIn(u"tuition_payment_deletions"_s);
    ASSERT_EQ(deletions.size(), 1);
    const QVariantMap &record = deletions[0];
    // Student, school, grade and section come from the student record, the description from the
    // payment's note, and the original date from the payment. With a blank accountant id, the
    // accountant fields repeat the person who deleted.
    const QVariantMap expected{
        {u"paymentId"_s, u"p1"_s},
        {u"studentId"_s, u"s1"_s},
        {u"studentName"_s, u"علي حسن"_s},
        {u"schoolId"_s, u"sch1"_s},
        {u"schoolName"_s, u"مدرسة النور الأهلية"_s},
        {u"gradeName"_s, u"الأول"_s},
        {u"sectionId"_s, u"sec1"_s},
        {u"sectionName"_s, u"أ"_s},
        {u"description"_s, u"قسط أول"_s},
        {u"originalPaymentDate"_s, u"2026-02-01T09:00:00.000Z"_s},
        {u"deletedByUid"_s, investorUid},
        {u"deletedByName"_s, u"قسم الحسابات"_s},
        {u"deletedByRole"_s, u"investor"_s},
        {u"accountantId"_s, investorUid},
        {u"accountantName"_s, u"قسم الحسابات"_s},
        {u"investorId"_s, kDepartment},
    };
    // Values are compared as text and only for the listed keys, so further fields in the record do
    // not fail the test. The amount and the deletion time are checked separately, by number and by
    // validity.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(record.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_EQ(number(record, u"amount"_s), 300);
    EXPECT_TRUE(storedTime(record.value(u"deletedAt"_s)).isValid());
}

// The school's audit recipients: the department's supervisors, then the founders covering the
// school; each once, inactive ones skipped.
class PaymentAuditRecipients : public PaymentChangesTest
{
protected:
    // Each user stands for one rule. The first is both a supervisor and a founder of sch1, and
    // must be told once. The idle supervisor, the one of another department, the founder of sch2
    // and the teacher are left out. A founder without any school covers all of them, and founders
    // are recognised by flag, by app role or by account type.
    void seedRecipients()
    {
        seedUser(u"sup-founder"_s, {{"uid", "sup-founder"}, {"role", "monitor"}, {"monitorInvestorId", kDepartment},
                                    {"isFounder", true}, {"schoolIds", QJsonArray{"sch1"}}});
        seedUser(u"sup-idle"_s, {{"uid", "sup-idle"}, {"role", "monitor"}, {"monitorInvestorId", kDepartment},
                                 {"isActive", false}});
        seedUser(u"sup-other"_s, {{"uid", "sup-other"}, {"role", "monitor"}, {"monitorInvestorId", "dept-other"}});
        seedUser(u"founder-all"_s, {{"uid", "founder-all"}, {"role", "investor"}, {"appRole", "founder"}});
        seedUser(u"founder-own"_s, {{"uid", "founder-own"}, {"accountType", "founder"}, {"schoolId", "sch1"}});
        seedUser(u"founder-far"_s, {{"uid", "founder-far"}, {"isFounder", true}, {"schoolIds", QJsonArray{"sch2"}}});
        seedUser(u"teacher-here"_s, {{"uid", "teacher-here"}, {"role", "teacher"}, {"schoolId", "sch1"}});
    }

    // The order matters because results are compared as lists: the supervisor first, then the two
    // founders.
    static const inline QStringList kExpected{u"sup-founder"_s, u"founder-all"_s, u"founder-own"_s};

    // Lists the recipient of each recorded push in sending order and keeps repeats, so a second
    // push to the same person would break a comparison with kExpected.
    static QStringList pushedTo()
    {
        QStringList ids;
        for (const QJsonValue &push : StandIn::pushes())
            ids << push.toObject().value(u"body"_s).toObject().value(u"external_id"_s).toString();
        return ids;
    }
};

TEST_F(PaymentAuditRecipients, EachActiveSupervisorAndCoveringFounderHearsOnceOfADeletion)
{
    seedRecipients();
    // The student has paid 1250 against a fee of 1000, which does not stop this deletion because 0
    // remains paid afterwards.
    seedStudent(u"s1"_s, u"sch1"_s, {{"fullName", "علي حسن"}, {"schoolName", "مدرسة النور الأهلية"},
                                     {"tuitionFee", 1000}, {"tuitionPaid", 1250}});
    seedPayment(u"p1"_s, u"s1"_s, 1250, u"2026-02-01"_s);
    QWidget *host = openPaymentHost(u"p1"_s);

    TuitionPaymentChangeOptions options;
    options.deletePayment = true;
    wait(TuitionPaymentActions::_changePayment(host, paymentDocument(u"p1"_s), options));
    EXPECT_EQ(barText(), u"تم حذف الدفعة"_s);

    // The amount is grouped in the sentence, while the stored notice keeps the plain number 1250.
    const QString message = u"تم حذف دفعة بقيمة 1,250 دينار للطالب علي حسن في مدرسة النور الأهلية."_s;
    const auto notices = storedIn(u"notifications"_s);
    QStringList noticed;
    QString eventBase;
    for (const QVariantMap &notice : notices) {
        const QString id = notice.value(u"userUid"_s).toString();
        noticed << id;
        EXPECT_EQ(notice.value(u"monitorUid"_s).toString(), id);
        EXPECT_EQ(notice.value(u"type"_s).toString(), u"tuitionPaymentDeleted"_s);
        EXPECT_EQ(notice.value(u"title"_s).toString(), u"حذف دفعة طالب"_s);
        EXPECT_EQ(notice.value(u"message"_s).toString(), message);
        EXPECT_EQ(notice.value(u"studentId"_s).toString(), u"s1"_s);
        EXPECT_EQ(notice.value(u"schoolId"_s).toString(), u"sch1"_s);
        EXPECT_EQ(number(notice, u"amount"_s), 1250);
        EXPECT_EQ(notice.value(u"isRead"_s), QVariant(false));
        const QString eventId = notice.value(u"eventId"_s).toString();
        EXPECT_TRUE(eventId.startsWith(u"tuitionDelete_"_s) && eventId.endsWith(u"_s1_"_s + id)) << eventId.toStdString();
        // The event id ends in an underscore and the recipient's id, so size + 1 characters are
        // cut. For founder-own that is 12, leaving a base that ends in _s1.
        const QString base = eventId.chopped(id.size() + 1);
        // The base is empty only for the first notice; from then on each one must share it, which
        // ties all notices to a single deletion.
        EXPECT_TRUE(eventBase.isEmpty() || eventBase == base);
        eventBase = base;
    }
    // List equality checks three things at once: who was told, in which order, and that nobody was
    // told twice.
    EXPECT_EQ(noticed, kExpected);

    const QJsonArray pushes = StandIn::pushes();
    EXPECT_EQ(pushedTo(), kExpected);
    for (const QJsonValue &push : pushes) {
        const QJsonObject body = push.toObject().value(u"body"_s).toObject();
        EXPECT_EQ(body.value(u"title"_s).toString(), u"حذف دفعة طالب"_s);
        EXPECT_EQ(body.value(u"message"_s).toString(), message);
        const QJsonObject data = body.value(u"data"_s).toObject();
        EXPECT_EQ(data.value(u"type"_s).toString(), u"tuitionPaymentDeleted"_s);
        // A push carries the same event id as the stored notice of its recipient, rebuilt here
        // from the shared base and the push's external id.
        EXPECT_EQ(data.value(u"eventId"_s).toString(), eventBase + u'_' + body.value(u"external_id"_s).toString());
        EXPECT_EQ(data.value(u"studentId"_s).toString(), u"s1"_s);
        EXPECT_EQ(data.value(u"schoolId"_s).toString(), u"sch1"_s);
    }
}

TEST_F(PaymentAuditRecipients, AFailingPushDoesNotStopTheNextRecipientNorTheDeletion)
{
    seedRecipients();
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 300}});
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s);
    QWidget *host = openPaymentHost(u"p1"_s);

    // Only the first push request is answered with 503; those after it go through.
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 503);
    TuitionPaymentChangeOptions options;
    options.deletePayment = true;
    wait(TuitionPaymentActions::_changePayment(host, paymentDocument(u"p1"_s), options));

    EXPECT_EQ(barText(), u"تم حذف الدفعة"_s);
    // The notice of the first recipient is stored even though its push fails, so all three exist
    // while the list of pushes lacks the first id.
    EXPECT_EQ(storedIn(u"notifications"_s).size(), kExpected.size());
    EXPECT_EQ(pushedTo(), kExpected.mid(1));
    EXPECT_TRUE(stored(u"tuition_payments"_s, u"p1"_s).isEmpty());
}

TEST_F(PaymentAuditRecipients, AFailedAuditRecordKeepsThePaymentAndNotifiesNobody)
{
    seedRecipients();
    seedStudent(u"s1"_s, u"sch1"_s, {{"tuitionFee", 1000}, {"tuitionPaid", 300}});
    seedPayment(u"p1"_s, u"s1"_s, 300, u"2026-02-01"_s);
    QWidget *host = openPaymentHost(u"p1"_s);
    // The whole student document is kept for comparison, so a change to any field would show, not
    // just one to the total.
    const QVariantMap student = stored(u"students"_s, u"s1"_s);

    // Here the audit record is the write that fails. The payment must then survive, since a
    // deletion may not happen without its record.
    armFailingWrites("tuition_payment_deletions");
    TuitionPaymentChangeOptions options;
    options.deletePayment = true;
    wait(TuitionPaymentActions::_changePayment(host, paymentDocument(u"p1"_s), options));
    disarmFailingWrites();

    EXPECT_TRUE(barText().startsWith(u"تعذر حفظ العملية: "_s)) << barText().toStdString();
    EXPECT_FALSE(stored(u"tuition_payments"_s, u"p1"_s).isEmpty());
    EXPECT_EQ(stored(u"students"_s, u"s1"_s), student);
    EXPECT_TRUE(storedIn(u"tuition_payment_deletions"_s).isEmpty());
    // Recipients are seeded, so these empty results mean that notifying was held back, not that
    // there was nobody to tell.
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

} // namespace
