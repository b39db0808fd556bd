// A student's payment history against the stand-in: the three live lists merged into one list of
// cards, newest first, with their refund states, and the payment menu only where it may act.
#include "accounts/student_payment_history_page.h"
#include "accounts_fixture.h"
#include "support/fixed_time_zone.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Shared ground for the tests below: the seed helpers write documents, openHistory builds the page
// over them, and cardNames, card and line read back what it shows, finding widgets by object name.
class PaymentHistoryTest : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 3000}});
    }

    // The school is fixed to sch1 for every payment, so one seeded for another student differs
    // from st1's by studentId and not by school.
    static void seedPayment(const QString &id, double amount, const QString &paymentDate,
                            const QString &studentId = u"st1"_s)
    {
        seedDocument(u"tuition_payments"_s, id,
                     {{"studentId", studentId}, {"schoolId", "sch1"}, {"amount", amount}, {"paymentDate", paymentDate}});
    }

    static void seedRefund(const QString &id, const QString &paymentId, double amount, const QString &refundedAt)
    {
        QJsonObject refund{{"studentId", "st1"}, {"schoolId", "sch1"}, {"amount", amount}, {"refundedAt", refundedAt}};
        // A null id leaves the paymentId key out altogether, which is how a refund naming no
        // payment is made. An empty but non-null string would still be written as a key.
        if (!paymentId.isNull())
            refund.insert(u"paymentId"_s, paymentId);
        seedDocument(u"tuition_payment_refunds"_s, id, refund);
    }

    // The two inserts overwrite any studentId or schoolId the caller passed. The other fields go
    // in as given, so a test can seed padded ids, an amount held as text or a malformed date.
    static void seedDeletion(const QString &id, QJsonObject fields)
    {
        fields.insert(u"studentId"_s, u"st1"_s);
        fields.insert(u"schoolId"_s, u"sch1"_s);
        seedDocument(u"tuition_payment_deletions"_s, id, fields);
    }

    // Returns once the loading bar is no longer shown, so callers can check the cards straight
    // away. A timeout is recorded as a failure but still returns the page, and the test carries
    // on.
    StudentPaymentHistoryPage *openHistory(bool readOnly = false)
    {
        auto *page = show(new StudentPaymentHistoryPage(u"st1"_s, u"أحمد علي"_s, readOnly));
        EXPECT_TRUE(waitUntil([&] { return !findShown<QProgressBar>(page, u"paymentHistoryLoading"_s); }));
        return page;
    }

    // The cards on screen, in list order.
    static QStringList cardNames(const QWidget *page)
    {
        QStringList names;
        // findChildren follows the order of the widget tree, not positions on screen, so the
        // result matches the list only while the cards' child order does.
        for (QWidget *card : page->findChildren<QWidget *>()) {
            const QString name = card->objectName();
            if (!card->isHidden() && (name.startsWith(u"paymentCard_"_s) || name.startsWith(u"deletedPaymentCard_"_s)))
                names << name;
        }
        return names;
    }

    static QWidget *card(const QWidget *page, const QString &name)
    {
        return findShown<QWidget>(page, name);
    }

    // A null card reads as an empty string, so a missing card fails a comparison with real text
    // instead of crashing the test.
    static QString line(const QWidget *card, const QString &name)
    {
        return card ? shownText(card, name) : QString();
    }

    // Being a member, the zone is in place before SetUp runs and lasts until the fixture is
    // destroyed. The expected local dates and times depend on it.
    FixedTimeZone zone;
};

// Each entry is filed under one date: pC under its refund of 10 May, pA under the later of its two
// refunds, 20 April, d1 under its deletion on 1 April, pB under its payment on 1 March, and d2
// under 15 February.
TEST_F(PaymentHistoryTest, ListsEntriesNewestFirstByLatestRefundOrDeletion)
{
    seedPayment(u"pA"_s, 300, u"2024-01-05T09:00:00.000Z"_s);
    seedRefund(u"rA1"_s, u"pA"_s, 100, u"2024-02-01T09:00:00.000Z"_s);
    // The padded id must still match pA: only with this refund does the total reach 100 + 150 =
    // 250, and only its date puts pA ahead of d1.
    seedRefund(u"rA2"_s, u" pA "_s, 150, u"2024-04-20T09:00:00.000Z"_s);
    seedPayment(u"pB"_s, 500, u"2024-03-01T09:00:00.000Z"_s);
    seedPayment(u"pC"_s, 1000, u"2023-12-01T09:00:00.000Z"_s);
    seedRefund(u"rC"_s, u"pC"_s, 1000, u"2024-05-10T09:00:00.000Z"_s);
    // A deleted payment still on record, a refund of it and a refund naming no payment: no card.
    seedPayment(u"pD"_s, 400, u"2023-11-01T09:00:00.000Z"_s);
    // Dated after every expected entry, so if this refund counted towards the order, d1 would move
    // to the top.
    seedRefund(u"rD"_s, u"pD"_s, 400, u"2024-06-01T09:00:00.000Z"_s);
    seedRefund(u"rX"_s, QString(), 50, u"2024-06-02T09:00:00.000Z"_s);
    seedDeletion(u"d1"_s, {{"paymentId", " pD "}, {"amount", 400}, {"originalPaymentDate", "2023-11-01T09:00:00.000Z"},
                          {"deletedAt", "2024-04-01T09:30:00.000Z"}, {"deletedByName", " سعد "}});
    // No readable deletion time: filed by its payment date.
    seedDeletion(u"d2"_s, {{"paymentId", "pE"}, {"amount", "250"}, {"paymentDate", "2024-02-15T09:00:00.000Z"},
                          {"deletedAt", "not a date"}});
    // Another student's payment.
    seedStudent(u"st2"_s, u"sch1"_s);
    // Newer than anything of st1's, so it would head the list if the page did not filter by
    // student.
    seedPayment(u"pOther"_s, 700, u"2024-07-01T09:00:00.000Z"_s, u"st2"_s);

    StudentPaymentHistoryPage *page = openHistory();
    EXPECT_EQ(shownText(page, u"paymentHistoryTitle"_s), u"دفعات أحمد علي"_s);
    EXPECT_EQ(cardNames(page), (QStringList{u"paymentCard_pC"_s, u"paymentCard_pA"_s, u"deletedPaymentCard_d1"_s,
                                            u"paymentCard_pB"_s, u"deletedPaymentCard_d2"_s}));

    QWidget *partial = card(page, u"paymentCard_pA"_s);
    // Stops the test here when the card is missing, because the next line dereferences the
    // pointer.
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->property("refundState").toString(), u"partial"_s);
    EXPECT_EQ(line(partial, u"paymentTitle"_s), u"300 دينار"_s);
    EXPECT_EQ(line(partial, u"paymentState"_s), u"استرجاع جزئي"_s);
    EXPECT_EQ(line(partial, u"paymentDateLine"_s), u"تاريخ التسديد: 2024/01/05"_s);
    EXPECT_EQ(line(partial, u"paymentRefundedLine"_s), u"المبلغ المسترجع: 250 دينار"_s);
    EXPECT_EQ(line(partial, u"paymentBenefitLine"_s), u"المستفاد من الاسترجاع: 50 دينار"_s);
    // A partial refund is enough to take the menu away; pB, with no refund, keeps its own.
    EXPECT_EQ(findShown<QToolButton>(page, u"paymentMenu_pA"_s), nullptr);

    QWidget *plain = card(page, u"paymentCard_pB"_s);
    EXPECT_EQ(line(plain, u"paymentState"_s), QString());
    EXPECT_EQ(line(plain, u"paymentRefundedLine"_s), QString());
    EXPECT_NE(findShown<QToolButton>(page, u"paymentMenu_pB"_s), nullptr);

    QWidget *deleted = card(page, u"deletedPaymentCard_d1"_s);
    EXPECT_EQ(line(deleted, u"deletedPaymentTitle"_s), u"400 دينار"_s);
    EXPECT_EQ(line(deleted, u"deletedPaymentState"_s), u"دفعة محذوفة"_s);
    EXPECT_EQ(line(deleted, u"deletedPaymentDateLine"_s), u"تاريخ التسديد: 2023/11/01"_s);
    // The stored 09:30 UTC shows as 12:30, three hours ahead in the fixed zone. The payment date
    // line carries no time.
    EXPECT_EQ(line(deleted, u"deletedPaymentDeletedAtLine"_s), u"تاريخ الحذف: 2024/04/01 - 12:30"_s);
    EXPECT_EQ(line(deleted, u"deletedPaymentByLine"_s), u"حذفها: سعد"_s);

    // This card rests on the deletion record alone, as no payment pE is seeded. The amount stored
    // as the text "250" is still read, and the unreadable deletion time and absent name drop their
    // lines rather than leaving them blank.
    QWidget *undated = card(page, u"deletedPaymentCard_d2"_s);
    EXPECT_EQ(line(undated, u"deletedPaymentTitle"_s), u"250 دينار"_s);
    EXPECT_EQ(line(undated, u"deletedPaymentDateLine"_s), u"تاريخ التسديد: 2024/02/15"_s);
    EXPECT_EQ(findShown<QLabel>(undated, u"deletedPaymentDeletedAtLine"_s), nullptr);
    EXPECT_EQ(findShown<QLabel>(undated, u"deletedPaymentByLine"_s), nullptr);
}

// One payment with its refunds and the texts expected on its card. The name also becomes the
// test's suffix, so it must be unique and limited to characters GoogleTest accepts.
struct RefundCase
{
    const char *name;
    double amount;
    QList<double> refunds;
    QString state;
    QString mark;
    QString refunded; // empty: no line
    QString benefit;  // empty: no line
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// RefundCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefundCase &c, std::ostream *os) { *os << c.name; }

class PaymentRefundState : public PaymentHistoryTest, public ::testing::WithParamInterface<RefundCase> {};

TEST_P(PaymentRefundState, ShowsTheRefundedAmountAndTheBenefit)
{
    const RefundCase &c = GetParam();
    seedPayment(u"p1"_s, c.amount, u"2024-01-05T09:00:00.000Z"_s);
    // Each refund becomes its own document, r0, r1 and so on, so the page has to add them up. An
    // empty list seeds none.
    for (int i = 0; i < c.refunds.size(); ++i)
        seedRefund(u"r"_s + QString::number(i), u"p1"_s, c.refunds[i], u"2024-02-01T09:00:00.000Z"_s);

    StudentPaymentHistoryPage *page = openHistory();
    QWidget *entry = card(page, u"paymentCard_p1"_s);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->property("refundState").toString(), c.state);
    EXPECT_EQ(line(entry, u"paymentState"_s), c.mark);
    EXPECT_EQ(line(entry, u"paymentRefundedLine"_s),
              c.refunded.isEmpty() ? QString() : u"المبلغ المسترجع: "_s + c.refunded + u" دينار"_s);
    EXPECT_EQ(line(entry, u"paymentBenefitLine"_s),
              c.benefit.isEmpty() ? QString() : u"المستفاد من الاسترجاع: "_s + c.benefit + u" دينار"_s);
    // Only a payment without any refund offers the menu.
    EXPECT_EQ(findShown<QToolButton>(page, u"paymentMenu_p1"_s) != nullptr, c.state == u"none"_s);
}

// 600 + 399.995 falls 0.005 short of 1000 and counts as full, while 999.98 falls 0.02 short and
// stays partial, although its rounded texts read 1,000 refunded and 0 benefit. A refund of 1200
// shows no benefit line rather than a negative one. A refund of zero leaves the payment as if it
// had none, menu included.
INSTANTIATE_TEST_SUITE_P(States, PaymentRefundState, ::testing::Values(
    RefundCase{"None", 1000, {}, u"none"_s, QString(), QString(), QString()},
    RefundCase{"WithinOneHundredthIsFull", 1000, {600, 399.995}, u"full"_s, u"دفعة مسترجعة"_s, u"1,000"_s, QString()},
    RefundCase{"AboveTheAmountIsFull", 1000, {1200}, u"full"_s, u"دفعة مسترجعة"_s, u"1,200"_s, QString()},
    RefundCase{"TwoHundredthsShortIsPartial", 1000, {999.98}, u"partial"_s, u"استرجاع جزئي"_s, u"1,000"_s, u"0"_s},
    RefundCase{"Partial", 2500, {1000}, u"partial"_s, u"استرجاع جزئي"_s, u"1,000"_s, u"1,500"_s},
    RefundCase{"ZeroRefundIsNone", 1000, {0}, u"none"_s, QString(), QString(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaymentHistoryTest, AReadOnlyScreenOffersNoMenu)
{
    seedPayment(u"p1"_s, 500, u"2024-03-01T09:00:00.000Z"_s);
    seedPayment(u"p2"_s, 700, u"2024-03-02T09:00:00.000Z"_s);
    StudentPaymentHistoryPage *page = openHistory(true);
    // Shows that both cards are present, so the missing menus below come from the read-only flag
    // and not from missing cards.
    EXPECT_EQ(cardNames(page), (QStringList{u"paymentCard_p2"_s, u"paymentCard_p1"_s}));
    EXPECT_EQ(findShown<QToolButton>(page, u"paymentMenu_p1"_s), nullptr);
    EXPECT_EQ(findShown<QToolButton>(page, u"paymentMenu_p2"_s), nullptr);
}

TEST_F(PaymentHistoryTest, AStudentWithoutPaymentsSeesThatNoneIsRecorded)
{
    StudentPaymentHistoryPage *page = openHistory();
    EXPECT_EQ(shownText(page, u"paymentHistoryEmpty"_s), u"لا توجد دفعات مسجلة بعد"_s);
    EXPECT_TRUE(cardNames(page).isEmpty());
}

TEST_F(PaymentHistoryTest, ChangesByAnotherClientShowAtOnce)
{
    seedPayment(u"p1"_s, 500, u"2024-03-01T09:00:00.000Z"_s);
    StudentPaymentHistoryPage *page = openHistory();
    ASSERT_EQ(cardNames(page), QStringList{u"paymentCard_p1"_s});

    seedRefund(u"r1"_s, u"p1"_s, 200, u"2024-03-05T09:00:00.000Z"_s);
    // The change reaches the open page asynchronously, so the state is polled. The card is looked
    // up again on each pass, which holds whether the page updates the widget or replaces it.
    EXPECT_TRUE(waitUntil([&] {
        QWidget *entry = card(page, u"paymentCard_p1"_s);
        return entry && entry->property("refundState").toString() == u"partial"_s;
    }));

    // The payment document itself stays in place; the deletion record alone must swap its card for
    // the deleted one, even though a refund also refers to it.
    seedDeletion(u"d1"_s, {{"paymentId", "p1"}, {"amount", 500}, {"deletedAt", "2024-03-06T09:00:00.000Z"}});
    EXPECT_TRUE(waitUntil([&] { return cardNames(page) == QStringList{u"deletedPaymentCard_d1"_s}; }))
        << cardNames(page).join(u',').toStdString();
}

TEST_F(PaymentHistoryTest, AFailedListShowsItsMessage)
{
    // Every read of the document table fails, the whole-collection fallback included.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 50, 500, "GET");
    auto *page = show(new StudentPaymentHistoryPage(u"st1"_s, u"أحمد علي"_s, false));
    EXPECT_TRUE(waitUntil([&] { return !shownText(page, u"paymentHistoryError"_s).isEmpty(); }));
    // Only the fixed opening of the message is compared; whatever follows it is left open, and the
    // whole text is printed on failure.
    EXPECT_TRUE(shownText(page, u"paymentHistoryError"_s).startsWith(u"تعذر تحميل سجل الدفعات: "_s))
        << shownText(page, u"paymentHistoryError"_s).toStdString();
}

} // namespace
