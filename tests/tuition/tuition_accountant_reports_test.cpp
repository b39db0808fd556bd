// The accountant's day book and range report: their totals, and the bytes they return read back.
#include "services/firestore/timestamp.h"
#include "support/fixed_time_zone.h"
#include "tuition_documents_fixture.h"

#include <QJsonDocument>

namespace {

// Turns a JSON literal into a record map. Strings, numbers and nulls keep their JSON kinds, so a
// case can tell "75000" from 75000 and a null key from an absent one. Malformed JSON isn't
// reported: it gives an empty map, which would then count as a record with no fields, so check the
// literal first when a case fails oddly.
QVariantMap accountantRecord(const char *json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

// ---------------------------------------------------------------------------------------------
// The six totals

struct AccountantTotalsCase
{
    const char *label;
    // Payments and refunds carry their sum in "amount", deliveries in "deliveredAmount". A record
    // with the wrong key counts as 0.
    QList<QVariantMap> payments;
    QList<QVariantMap> refunds;
    QList<QVariantMap> deliveries;
    // Filled by position in the cases below: cash, card, taken in, refunds, delivered, left to
    // deliver. Reordering the fields of the struct would silently change what each case expects.
    TuitionPdfService::_AccountantTotals totals;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type. The instantiation has no name generator and numbers its cases, so the label is what
// identifies a failing one.
void PrintTo(const AccountantTotalsCase &c, std::ostream *os)
{
    *os << c.label;
}

// Needs no fixture state, because the sums are computed straight from the lists without building a
// document.
class TuitionAccountantTotals : public ::testing::TestWithParam<AccountantTotalsCase>
{
};

TEST_P(TuitionAccountantTotals, SplitsCashAndCardAndWhatIsLeftToDeliver)
{
    const AccountantTotalsCase &c = GetParam();
    const auto totals = TuitionPdfService::_accountantTotals(c.payments, c.refunds, c.deliveries);
    // Each total has its own EXPECT, so one wrong figure doesn't hide the others.
    EXPECT_DOUBLE_EQ(totals.cash, c.totals.cash);
    EXPECT_DOUBLE_EQ(totals.card, c.totals.card);
    EXPECT_DOUBLE_EQ(totals.takenIn, c.totals.takenIn);
    EXPECT_DOUBLE_EQ(totals.refunds, c.totals.refunds);
    EXPECT_DOUBLE_EQ(totals.delivered, c.totals.delivered);
    EXPECT_DOUBLE_EQ(totals.leftToDeliver, c.totals.leftToDeliver);
}

// A split key that is present beats "amount", even when its value can't be read: "" and null both
// give 0, so taken in is 0 despite an amount of 100000. Without split keys the whole amount goes
// to card for "card" and to cash for "mixed" or a missing method. Numeric strings count as
// numbers, and "x" as 0. What is left is taken in less refunds less delivered, held at 0: 100000 -
// 80000 - 70000 would be -50000, and the last case expects 0.
INSTANTIATE_TEST_SUITE_P(
    Records, TuitionAccountantTotals,
    ::testing::Values(
        AccountantTotalsCase{"nothing", {}, {}, {}, {0, 0, 0, 0, 0, 0}},
        AccountantTotalsCase{"mixed with its split",
                             {accountantRecord(R"({"paymentMethod":"mixed","amount":100000,"cashAmount":60000,"cardAmount":40000})")},
                             {}, {}, {60000, 40000, 100000, 0, 0, 100000}},
        AccountantTotalsCase{"mixed without a split counts as cash",
                             {accountantRecord(R"({"paymentMethod":"mixed","amount":100000})")}, {}, {},
                             {100000, 0, 100000, 0, 0, 100000}},
        AccountantTotalsCase{"an unreadable split is 0, not the amount",
                             {accountantRecord(R"({"paymentMethod":"cash","amount":100000,"cashAmount":"","cardAmount":null})")},
                             {}, {}, {0, 0, 0, 0, 0, 0}},
        AccountantTotalsCase{"card without a split",
                             {accountantRecord(R"({"paymentMethod":"card","amount":"75000"})"),
                              accountantRecord(R"({"amount":25000})")},
                             {}, {}, {25000, 75000, 100000, 0, 0, 100000}},
        AccountantTotalsCase{"refunds and deliveries",
                             {accountantRecord(R"({"amount":500000})")},
                             {accountantRecord(R"({"amount":50000})"), accountantRecord(R"({"amount":"x"})")},
                             {accountantRecord(R"({"deliveredAmount":300000})"), accountantRecord(R"({})")},
                             {500000, 0, 500000, 50000, 300000, 150000}},
        AccountantTotalsCase{"more paid back and delivered than taken in",
                             {accountantRecord(R"({"amount":100000})")}, {accountantRecord(R"({"amount":80000})")},
                             {accountantRecord(R"({"deliveredAmount":"70000"})")}, {100000, 0, 100000, 80000, 70000, 0}}));

// ---------------------------------------------------------------------------------------------
// The documents

class TuitionAccountantReportsTest : public TuitionDocumentsTest
{
protected:
    // A report with its heading fields set and its three lists empty. Tests use it as it is for
    // the empty day, or fill in the lists.
    TuitionPdfService::DailyAccountantReport day()
    {
        TuitionPdfService::DailyAccountantReport report;
        report.accountantName = u"سارة"_s;
        report.day = QDate(2025, 1, 10);
        report.schoolId = u"sch1"_s;
        return report;
    }

    TuitionPdfService::AccountantRangeReport range()
    {
        TuitionPdfService::AccountantRangeReport report;
        report.accountantName = u"سارة"_s;
        report.firstDay = QDate(2025, 1, 1);
        report.lastDay = QDate(2025, 1, 31);
        report.schoolId = u"sch1"_s;
        return report;
    }

    // Saves before parsing, so the output is handed over even when a later text check fails. Each
    // caller passes a different name.
    static TuitionPdfText read(const QByteArray &bytes, const QString &name)
    {
        saveImage(bytes, name);
        return TuitionPdfText::of(bytes);
    }

    // Held for the whole test, so that days derived from UTC times don't depend on the machine
    // running it. The late refund below relies on a zone ahead of UTC.
    FixedTimeZone zone;
};

TEST_F(TuitionAccountantReportsTest, AnEmptyDayShowsZeroTotalsAndOnlyThePaymentsHeader)
{
    const TuitionPdfText text = read(wait(TuitionPdfService::buildDailyAccountantReport(day())), u"day_empty"_s);
    // An ASSERT, because the body goes on to read the first page, which must exist.
    ASSERT_EQ(text.pageCount(), 1);
    EXPECT_TRUE(text.has(u"السجل اليومي للمحاسب"_s)) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"المحاسب: سارة"_s, u"التاريخ:"_s, u"2025/01/10"_s})) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"المسدد نقداً"_s, u"المسدد بالبطاقة"_s, u"إجمالي التسديد"_s}));
    EXPECT_TRUE(text.has({u"المبالغ المسترجعة للطلاب"_s, u"مجموع المسلم للمؤسسة"_s, u"الباقي للتسليم"_s}));
    // Six zero totals stand in two rows of three, so two lines match here while the next check
    // counts six occurrences. That count matches substrings and would also find the end of "10,000
    // د.ع", so it holds only while no other amount is printed.
    EXPECT_EQ(text.countLines({u"0 د.ع"_s}), 2) << text.dump().toStdString();
    EXPECT_EQ(NorvoPdfArabic::comparable(text.pages.first().join(u' ')).count(u"0 د.ع"_s), 6);
    EXPECT_TRUE(text.has(u"حركات التسديد"_s));
    EXPECT_TRUE(text.has({u"الاسم"_s, u"النوع"_s, u"المبلغ"_s}));
    // The refunds heading only names a box here; the deliveries section is absent.
    EXPECT_EQ(text.countLines({u"المبالغ المسترجعة للطلاب"_s}), 1);
    EXPECT_FALSE(text.has(u"عمليات التسليم للمؤسسة"_s));
}

TEST_F(TuitionAccountantReportsTest, TheDayListsPaymentsRefundsAndNumberedDeliveries)
{
    TuitionPdfService::DailyAccountantReport report = day();
    // Cash is 60,000 from the split plus 25,000 from the payment with no method; card is 40,000
    // plus 75,000. The second record has no name and the third gives its amount as a string.
    report.payments = {
        accountantRecord(R"({"studentName":"أحمد علي","paymentMethod":"mixed","amount":100000,"cashAmount":60000,"cardAmount":40000})"),
        accountantRecord(R"({"paymentMethod":"card","amount":75000})"),
        accountantRecord(R"({"studentName":"باسم","amount":"25000"})")};
    report.refunds = {accountantRecord(R"({"studentName":"جميل","amount":30000})")};
    // These records hold no number of their own; the 1, 2, 3 expected below come from their place
    // in the list.
    report.deliveries = {accountantRecord(R"({"deliveredAmount":10000})"), accountantRecord(R"({"deliveredAmount":20000})"),
                         accountantRecord(R"({"deliveredAmount":40000})")};
    const TuitionPdfText text = read(wait(TuitionPdfService::buildDailyAccountantReport(report)), u"day_full"_s);
    // Cash 85,000, card 115,000, taken in 200,000; refunds 30,000; delivered 70,000; left 100,000.
    EXPECT_TRUE(text.has({u"85,000 د.ع"_s, u"115,000 د.ع"_s, u"200,000 د.ع"_s})) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"30,000 د.ع"_s, u"70,000 د.ع"_s, u"100,000 د.ع"_s}));
    EXPECT_TRUE(text.has({u"أحمد علي"_s, u"نقداً + بطاقة"_s, u"100,000 د.ع"_s}));
    // A payment without a student name is listed under a general word for a student instead of a
    // blank.
    EXPECT_TRUE(text.has({u"طالب"_s, u"بطاقة"_s, u"75,000 د.ع"_s}));
    // The missing method is labelled as cash, in step with how the totals count it.
    EXPECT_TRUE(text.has({u"باسم"_s, u"نقداً"_s, u"25,000 د.ع"_s}));
    EXPECT_TRUE(text.has({u"جميل"_s, u"30,000 د.ع"_s}));
    EXPECT_TRUE(text.has(u"عمليات التسليم للمؤسسة"_s));
    EXPECT_TRUE(text.has({u"التسلسل"_s, u"المبلغ المسلم"_s}));
    EXPECT_TRUE(text.has({u"1"_s, u"10,000 د.ع"_s}));
    EXPECT_TRUE(text.has({u"2"_s, u"20,000 د.ع"_s}));
    EXPECT_TRUE(text.has({u"3"_s, u"40,000 د.ع"_s}));
    // One is the box heading seen on the empty day, the other heads the refunds list, which
    // appears once there is a refund.
    EXPECT_EQ(text.countLines({u"المبالغ المسترجعة للطلاب"_s}), 2);
}

TEST_F(TuitionAccountantReportsTest, TheRangeDatesEachRowAndKeepsDeliveryDaysAsStored)
{
    TuitionPdfService::AccountantRangeReport report = range();
    // The payment date wins over the creation time, which is used only when the payment date is
    // absent. One that is present but unreadable, "soon", gives "-" and doesn't fall back.
    report.payments = {
        accountantRecord(R"({"studentName":"أحمد","amount":1000,"paymentDate":"2025-01-05T09:00:00Z","createdAt":"2025-01-06T09:00:00Z"})"),
        accountantRecord(R"({"studentName":"باسم","amount":2000,"createdAt":"2025-01-07T09:00:00Z"})"),
        accountantRecord(R"({"studentName":"جميل","amount":4000,"paymentDate":"soon","createdAt":"2025-01-08T09:00:00Z"})")};
    QVariantMap refund = accountantRecord(R"({"studentName":"دريد","amount":500,"createdAt":"2025-01-09T09:00:00Z"})");
    // A refund time as the document classes hand it out: dated in local time, just after midnight.
    QVariantMap late = accountantRecord(R"({"studentName":"سامر","amount":700})");
    // Inserted separately because JSON can't carry a Timestamp. 21:15 UTC on the 19th is already
    // the 20th in the fixed zone, so dating it in UTC would print 2025/01/19 and fail the row
    // check.
    late.insert(u"refundedAt"_s, QVariant::fromValue(*Timestamp::parse(u"2025-01-19T21:15:00Z"_s)));
    report.refunds = {refund, late};
    // The delivery day is a plain string printed unchanged, hence the hyphens where other rows
    // have slashes. A delivery without one shows "-".
    report.deliveries = {accountantRecord(R"({"date":"2025-01-11","deliveredAmount":300})"),
                         accountantRecord(R"({"deliveredAmount":600})")};
    const TuitionPdfText text = read(wait(TuitionPdfService::buildAccountantRangeReport(report)), u"range_full"_s);
    EXPECT_TRUE(text.has(u"التقرير المالي للمحاسب"_s)) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"المحاسب: سارة"_s, u"المدة:"_s, u"2025/01/01"_s, u"إلى"_s, u"2025/01/31"_s}));
    EXPECT_TRUE(text.has(u"حركات التسديد ضمن المدة"_s));
    EXPECT_TRUE(text.has({u"التاريخ"_s, u"الاسم"_s, u"النوع"_s, u"المبلغ"_s}));
    EXPECT_TRUE(text.has({u"2025/01/05"_s, u"أحمد"_s, u"1,000 د.ع"_s})) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"2025/01/07"_s, u"باسم"_s, u"2,000 د.ع"_s}));
    EXPECT_TRUE(text.has({u"-"_s, u"جميل"_s, u"4,000 د.ع"_s}));
    EXPECT_FALSE(text.has(u"2025/01/08"_s));
    EXPECT_TRUE(text.has({u"2025/01/09"_s, u"دريد"_s, u"500 د.ع"_s}));
    EXPECT_TRUE(text.has({u"2025/01/20"_s, u"سامر"_s, u"700 د.ع"_s}));
    EXPECT_TRUE(text.has({u"2025-01-11"_s, u"300 د.ع"_s}));
    EXPECT_TRUE(text.has({u"-"_s, u"600 د.ع"_s}));
    // Taken in 7,000; refunds 1,200; delivered 900; left 4,900.
    EXPECT_TRUE(text.has({u"7,000 د.ع 0 د.ع 7,000 د.ع"_s})) << text.dump().toStdString();
    // A single string pins the sequence of the amounts on the line: left, delivered, refunds, the
    // reverse of their order in the totals.
    EXPECT_TRUE(text.has({u"4,900 د.ع 900 د.ع 1,200 د.ع"_s}));
}

TEST_F(TuitionAccountantReportsTest, DrawsBothReportsOnTheSchoolsReportTemplate)
{
    const QColor blue(30, 30, 220);
    // The receipt template gets a different colour, so a report drawn on the wrong kind would show
    // red and fail.
    seedTemplate(u"sch1"_s, u"receipt"_s, QColor(220, 30, 30));
    seedTemplate(u"sch1"_s, u"report"_s, blue);
    const QColor dayCorner = cornerColour(wait(TuitionPdfService::buildDailyAccountantReport(day())));
    EXPECT_TRUE(nearColour(dayCorner, blue)) << dayCorner.name().toStdString();
    const QColor rangeCorner = cornerColour(wait(TuitionPdfService::buildAccountantRangeReport(range())));
    EXPECT_TRUE(nearColour(rangeCorner, blue)) << rangeCorner.name().toStdString();
    // Another school's letterhead is that school's alone.
    TuitionPdfService::DailyAccountantReport other = day();
    // No template is seeded for this school. Building it after both reports of the first school
    // would also expose a template carried over from them.
    other.schoolId = u"sch2"_s;
    const QColor otherCorner = cornerColour(wait(TuitionPdfService::buildDailyAccountantReport(other)));
    EXPECT_FALSE(nearColour(otherCorner, blue)) << otherCorner.name().toStdString();
}

TEST_F(TuitionAccountantReportsTest, AnEmptyRangeOfOneDayNamesBothEnds)
{
    TuitionPdfService::AccountantRangeReport report = range();
    // With equal ends the date must still be printed twice, both times on the same line: one
    // matching line, two occurrences.
    report.lastDay = report.firstDay;
    const TuitionPdfText text = read(wait(TuitionPdfService::buildAccountantRangeReport(report)), u"range_empty"_s);
    EXPECT_EQ(text.countLines({u"2025/01/01"_s}), 1) << text.dump().toStdString();
    EXPECT_EQ(NorvoPdfArabic::comparable(text.pages.first().join(u' ')).count(u"2025/01/01"_s), 2);
    EXPECT_EQ(NorvoPdfArabic::comparable(text.pages.first().join(u' ')).count(u"0 د.ع"_s), 6);
    EXPECT_TRUE(text.has({u"التاريخ"_s, u"الاسم"_s, u"النوع"_s, u"المبلغ"_s}));
    EXPECT_EQ(text.countLines({u"المبالغ المسترجعة للطلاب"_s}), 1);
    EXPECT_FALSE(text.has(u"عمليات التسليم للمؤسسة"_s));
}

} // namespace
