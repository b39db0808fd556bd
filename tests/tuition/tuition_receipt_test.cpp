// The payment receipt as the accounts department prints it, read back from the bytes handed to the
// preview.
#include "support/fixed_time_zone.h"
#include "tuition_documents_fixture.h"

namespace {

// Common ground of the receipt tests: the student st1 is stored before each of them, a test adds
// the payments it needs, prints, and searches the text read back from the PDF.
class TuitionReceiptTest : public TuitionDocumentsTest
{
protected:
    void SetUp() override
    {
        // Goes first: it brings up the session, signs the account in and sets the print handler
        // that fills the list of printed documents.
        TuitionDocumentsTest::SetUp();
        seedStudent(u"st1"_s, {});
    }

    // A student of sch1 with a fee of 1,000,000, 400,000 paid and a fixed discount of 150,000.
    void seedStudent(const QString &id, const QJsonObject &changes)
    {
        // By these figures the fee after the discount is 850,000 and 450,000 remains; without the
        // discount 600,000 would remain. The expected texts below rest on these numbers.
        QJsonObject student{{"schoolId", "sch1"},
                            {"schoolName", "مدرسة النور"},
                            {"fullName", "أحمد علي"},
                            {"gradeName", "الأول"},
                            {"tuitionFee", 1000000},
                            {"tuitionPaid", 400000},
                            {"tuitionDiscountEnabled", true},
                            {"tuitionDiscountType", "amount"},
                            {"tuitionDiscountValue", 150000},
                            {"tuitionDiscountNote", "خصم الأخوة"}};
        // A JSON null in the changes takes the field out of the record; any other value replaces
        // or adds it.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                student.remove(it.key());
            else
                student.insert(it.key(), it.value());
        }
        seed(u"students"_s, id, student);
    }

    void seedPayment(const QString &id, const QJsonObject &changes, const QString &studentId = u"st1"_s)
    {
        // Seeding a payment does not touch the student's paid total, which stays at 400,000
        // however many payments a test adds. Changing the amount alone also leaves the cash share
        // at 400,000, so a test about the split sets the shares too.
        QJsonObject payment{{"studentId", studentId},
                            {"studentName", "أحمد علي"},
                            {"schoolId", "sch1"},
                            {"amount", 400000},
                            {"paymentDate", "2025-01-10T09:00:00.000Z"},
                            {"createdAt", "2025-01-10T09:05:00.000Z"},
                            {"paymentMethod", "cash"},
                            {"cashAmount", 400000},
                            {"cardAmount", 0},
                            {"accountantName", "سارة"},
                            {"receiptNumber", "rc-101"}};
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                payment.remove(it.key());
            else
                payment.insert(it.key(), it.value());
        }
        seed(u"tuition_payments"_s, id, payment);
    }

    // An empty payment id asks for no particular payment, and the newest one is printed.
    TuitionPdfText print(bool a5, const QString &paymentId = {}, const QString &studentId = u"st1"_s)
    {
        // A test may print several times, while reading the text back expects exactly one
        // document.
        printed.clear();
        // The student is read through the client, so the record must be one that the signed-in
        // account may see.
        wait(TuitionPdfService::printStudentReceipt(a5, readStudent(studentId), studentId, paymentId));
        return printedText();
    }

    // Built with the fixture, before SetUp runs, so that seeding, printing and reading back all
    // happen in the same zone.
    FixedTimeZone zone;
};

// ---------------------------------------------------------------------------------------------
// Page formats

struct ReceiptFormatCase
{
    const char *label;
    bool a5;
    QJsonObject settings; // stored under the school's id; empty: none
    // In points: A4 is 595 by 842 and A5 420 by 595, width first.
    QSizeF page;
    QString fileName;
};

void PrintTo(const ReceiptFormatCase &c, std::ostream *os)
{
    *os << c.label;
}

// The fixture already descends from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TuitionReceiptFormat : public TuitionReceiptTest, public ::testing::WithParamInterface<ReceiptFormatCase>
{
};

TEST_P(TuitionReceiptFormat, PrintsOnePageOfTheSchoolsOrientation)
{
    seedPayment(u"p1"_s, {});
    // Without this record the receipt falls back to its default orientations, A4 upright and A5
    // lying.
    if (!GetParam().settings.isEmpty())
        seed(u"dovrane_payment_schedules"_s, u"sch1"_s, GetParam().settings);
    const TuitionPdfText text = print(GetParam().a5);
    // Stops the test here, because the next line takes the first element of the list.
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed.first().second, GetParam().fileName);
    ASSERT_EQ(text.pageCount(), 1) << text.dump().toStdString();
    // One point of tolerance, as the exact A4 sheet is about 595.28 by 841.89 points.
    EXPECT_NEAR(text.sizes.first().width(), GetParam().page.width(), 1);
    EXPECT_NEAR(text.sizes.first().height(), GetParam().page.height(), 1);
    EXPECT_TRUE(text.has(u"وصل تسديد قسط دراسي"_s)) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"أحمد علي"_s, u"اسم الطالب"_s}));
    // Only the A5 receipt shows its number; only the A4 one lists payments and has signatures.
    // (A Latin-and-digits number may come back from the page with its runs swapped.)
    EXPECT_EQ(text.has({u"رقم الوصل:"_s, u"RC"_s, u"101"_s}), GetParam().a5) << text.dump().toStdString();
    EXPECT_EQ(text.has(u"الدفعات المسددة"_s), !GetParam().a5);
    EXPECT_EQ(text.has({u"توقيع المستلم"_s, u"ختم وتوقيع الإدارة"_s}), !GetParam().a5);
}

// Each record that sets both orientations gives the other size the opposite one, so reading the
// wrong key would show. The lying default of A5 holds only without a setting: "Landscape" with a
// capital is not the expected word and gives an upright page.
INSTANTIATE_TEST_SUITE_P(
    Formats, TuitionReceiptFormat,
    ::testing::Values(
        ReceiptFormatCase{"A4 without settings", false, {}, {595, 842}, u"وصل تسديد A4 - أحمد علي.pdf"_s},
        ReceiptFormatCase{"A4 landscape", false, {{"receiptA4Orientation", "landscape"}, {"receiptA5Orientation", "portrait"}},
                          {842, 595}, u"وصل تسديد A4 - أحمد علي.pdf"_s},
        ReceiptFormatCase{"A5 without settings", true, {}, {595, 420}, u"وصل تسديد A5 - أحمد علي.pdf"_s},
        ReceiptFormatCase{"A5 portrait", true, {{"receiptA5Orientation", "portrait"}, {"receiptA4Orientation", "landscape"}},
                          {420, 595}, u"وصل تسديد A5 - أحمد علي.pdf"_s},
        ReceiptFormatCase{"A5 of another word", true, {{"receiptA5Orientation", "Landscape"}}, {420, 595},
                          u"وصل تسديد A5 - أحمد علي.pdf"_s}));

// ---------------------------------------------------------------------------------------------
// The account cells

class TuitionReceiptBySize : public TuitionReceiptTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(TuitionReceiptBySize, ShowsTheFixedDiscountOnlyOnAFirstPayment)
{
    seedPayment(u"p1"_s, {});
    TuitionPdfText text = print(GetParam());
    EXPECT_TRUE(text.has({u"الخصم الثابت للطالب"_s, u"150,000 د.ع - خصم الأخوة"_s})) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"قيمة القسط بعد الخصم"_s, u"850,000 د.ع"_s})) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"المبلغ المتبقي"_s, u"450,000 د.ع"_s}));
    EXPECT_TRUE(text.has({u"مجموع المدفوع"_s, u"400,000 د.ع"_s}));
    // Before the discount 1,000,000 - 400,000 = 600,000 remains, after it 850,000 - 400,000 =
    // 450,000.
    EXPECT_TRUE(text.has({u"المتبقي قبل الخصم:"_s, u"600,000 د.ع"_s, u"بعد الخصم:"_s, u"450,000 د.ع"_s}))
        << text.dump().toStdString();
    // On a first payment with a discount the payment number is left out; without a discount the
    // number 1 is printed, as the next test shows.
    EXPECT_FALSE(text.has(u"رقم الدفعة"_s));

    // A second payment: the same discount, no longer shown as a first payment's.
    seedPayment(u"p0"_s, {{"amount", 100000}, {"paymentDate", "2024-12-01T09:00:00.000Z"}});
    // The added payment is older, so p1 is still the one printed. What changes the receipt is that
    // the student now has two payments.
    text = print(GetParam());
    EXPECT_TRUE(text.has({u"رقم الدفعة"_s, u"2"_s})) << text.dump().toStdString();
    EXPECT_FALSE(text.has(u"الخصم الثابت للطالب"_s));
    EXPECT_FALSE(text.has(u"المتبقي قبل الخصم"_s));
    // The discount still counts in the fee; only its own cells are gone.
    EXPECT_TRUE(text.has({u"قيمة القسط بعد الخصم"_s, u"850,000 د.ع"_s}));
}

// The type, value and note of the discount stay in the record; the switch alone turns it off.
TEST_P(TuitionReceiptBySize, NamesTheFeePlainWithoutADiscount)
{
    seedStudent(u"st1"_s, {{"tuitionDiscountEnabled", false}});
    seedPayment(u"p1"_s, {});
    const TuitionPdfText text = print(GetParam());
    EXPECT_TRUE(text.has({u"قيمة القسط"_s, u"1,000,000 د.ع"_s})) << text.dump().toStdString();
    // The plain label is the beginning of the longer one, so finding it proves nothing until the
    // longer one is ruled out.
    EXPECT_FALSE(text.has(u"قيمة القسط بعد الخصم"_s));
    EXPECT_TRUE(text.has({u"رقم الدفعة"_s, u"1"_s}));
    EXPECT_TRUE(text.has({u"المبلغ المتبقي"_s, u"600,000 د.ع"_s}));
}

TEST_P(TuitionReceiptBySize, PrintsAnOlderPaymentOverThePresentAccount)
{
    seedPayment(u"new"_s, {});
    seedPayment(u"old"_s, {{"amount", 150000},
                           {"paymentDate", "2024-11-05T09:00:00.000Z"},
                           {"paymentMethod", "mixed"},
                           {"cashAmount", 100000},
                           {"cardAmount", 50000},
                           {"accountantName", "خالد"}});
    const TuitionPdfText text = print(GetParam(), u"old"_s);
    EXPECT_TRUE(text.has({u"تاريخ التسديد"_s, u"2024/11/05"_s})) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"مبلغ هذه الدفعة"_s, u"150,000 د.ع"_s}));
    EXPECT_TRUE(text.has({u"نوع التسديد"_s, u"نقداً 100,000 + بطاقة 50,000"_s})) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"المحاسب"_s, u"خالد"_s}));
    // The number counts the payments recorded by now: the older of the two prints 2 as well, not
    // 1.
    EXPECT_TRUE(text.has({u"رقم الدفعة"_s, u"2"_s}));
    // Taken from the student's record, not added up from the payments, which would come to
    // 550,000.
    EXPECT_TRUE(text.has({u"مجموع المدفوع"_s, u"400,000 د.ع"_s}));
}

// An id that matches no payment is not an error. The two payments differ in date, accountant and
// method, so the three cells together show that the newest record was used.
TEST_P(TuitionReceiptBySize, PrintsTheNewestPaymentForAnUnknownId)
{
    seedPayment(u"new"_s, {{"accountantName", "سارة"}, {"paymentMethod", "card"}});
    seedPayment(u"old"_s, {{"paymentDate", "2024-11-05T09:00:00.000Z"}, {"accountantName", "خالد"}});
    const TuitionPdfText text = print(GetParam(), u"nothing"_s);
    EXPECT_TRUE(text.has({u"تاريخ التسديد"_s, u"2025/01/10"_s})) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"المحاسب"_s, u"سارة"_s}));
    EXPECT_TRUE(text.has({u"نوع التسديد"_s, u"بطاقة"_s}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TuitionReceiptBySize, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "A5" : "A4"; });

// Without a stored number the receipt shows the last ten characters of the payment's id in
// capitals: "uidabcdefgh" has eleven, which leaves IDABCDEFGH.
TEST_F(TuitionReceiptTest, NumbersTheA5ReceiptByTheStoredNumberElseTheIdsEnd)
{
    seedPayment(u"1736500000000000_uidabcdefgh"_s, {{"receiptNumber", QJsonValue()}});
    TuitionPdfText text = print(true);
    EXPECT_TRUE(text.has(u"رقم الوصل: IDABCDEFGH"_s)) << text.dump().toStdString();

    // Stored again under the same id, so the student still has a single payment. The stored number
    // is trimmed and put in capitals.
    seedPayment(u"1736500000000000_uidabcdefgh"_s, {{"receiptNumber", "  rc-7a  "}});
    EXPECT_TRUE(print(true).has(u"رقم الوصل: RC-7A"_s));

    // A number made only of blanks counts as missing, and the id's end is used again.
    seedPayment(u"1736500000000000_uidabcdefgh"_s, {{"receiptNumber", "   "}, {"paymentMethod", QJsonValue()}});
    text = print(true);
    EXPECT_TRUE(text.has(u"رقم الوصل: IDABCDEFGH"_s));
    // No method stored: cash.
    EXPECT_TRUE(text.has({u"نوع التسديد"_s, u"نقداً"_s}));
}

TEST_F(TuitionReceiptTest, DatesThePaymentByItsRecordingTimeThenTheStudentsLastPayment)
{
    // Recorded just after local midnight: that local day, not the UTC one before it.
    seedPayment(u"p1"_s, {{"paymentDate", QJsonValue()}, {"createdAt", "2025-02-03T21:10:00.000Z"}});
    TuitionPdfText text = print(false);
    EXPECT_TRUE(text.has({u"تاريخ التسديد"_s, u"2025/02/04"_s})) << text.dump().toStdString();

    // With both times gone from the payment, the student's last payment dates the receipt: 21:30
    // UTC on 4 March is 00:30 on 5 March here.
    seedStudent(u"st1"_s, {{"lastPaymentAt", "2025-03-04T21:30:00.000Z"}});
    seedPayment(u"p1"_s, {{"paymentDate", QJsonValue()}, {"createdAt", QJsonValue()}});
    text = print(false);
    EXPECT_TRUE(text.has({u"تاريخ التسديد"_s, u"2025/03/05"_s})) << text.dump().toStdString();
    // The payments table dates the same payment by its own times only.
    EXPECT_TRUE(text.has({u"-"_s, u"400,000 د.ع"_s, u"1"_s}));

    // Stores the student without the last payment time; the payment still has none of its own, so
    // nothing is left to date it by.
    seedStudent(u"st1"_s, {});
    text = print(false);
    EXPECT_TRUE(text.has({u"تاريخ التسديد"_s, u"-"_s})) << text.dump().toStdString();
}

// The payments are seeded in an order that is neither the expected one nor its reverse. The one
// without a payment date is placed by its recording time, 1 November, between the other two, and
// rows are numbered from the oldest: 3, 2, 1.
TEST_F(TuitionReceiptTest, ListsEveryPaymentNewestFirstAndTheDueDatesInOrder)
{
    seedPayment(u"a"_s, {{"amount", 100000}, {"paymentDate", "2024-10-01T09:00:00.000Z"}});
    seedPayment(u"b"_s, {{"amount", 200000}, {"paymentDate", "2024-12-01T09:00:00.000Z"}});
    seedPayment(u"c"_s, {{"amount", 300000}, {"paymentDate", QJsonValue()}, {"createdAt", "2024-11-01T09:00:00.000Z"}});
    // Another school's payment of the same student is not this school's.
    seedPayment(u"elsewhere"_s, {{"amount", 999000}, {"schoolId", "sch2"}});
    // No dates under the school's own id: the record naming the school gives them, and its orientation.
    seed(u"dovrane_payment_schedules"_s, u"sch1"_s, {{"dates", QJsonArray()}, {"receiptA4Orientation", "portrait"}});
    // Of the six entries three are usable: 1738357200 seconds is local midnight on 1 February, and
    // 21:30 UTC on 15 January is already the 16th here. The day in 1970, the word and the bare
    // number are dropped before the rest is sorted and numbered.
    seed(u"dovrane_payment_schedules"_s, u"named"_s,
         {{"schoolId", "sch1"},
          {"receiptA4Orientation", "landscape"},
          {"dates", QJsonArray{"2025-03-01", QJsonObject{{"seconds", 1738357200}}, "1970-05-01", "soon", 5,
                               "2025-01-15T21:30:00Z"}}});
    const TuitionPdfText text = print(false);
    // Landscape comes from the record that gave the dates, although the one under the school's own
    // id says portrait.
    EXPECT_GT(text.sizes.first().width(), text.sizes.first().height());
    EXPECT_TRUE(text.has({u"رقم الدفعة"_s, u"3"_s})) << text.dump().toStdString();
    // The other school's payment carries the default date of January 2025, later than the three
    // above, so if it were let in it would also be the payment printed.
    EXPECT_FALSE(text.has(u"999,000"_s));

    // The pages are joined into one list so that positions can be compared even if the receipt
    // runs over a page.
    QStringList lines;
    for (const QStringList &page : text.pages)
        lines << page;
    // Gives the position of the first line holding all the parts, or -1. The parts are brought to
    // the comparable form in which the page lines are kept.
    const auto lineOf = [&](const QStringList &parts) {
        for (int i = 0; i < lines.size(); ++i) {
            bool all = true;
            for (const QString &p : parts)
                all = all && lines.at(i).contains(NorvoPdfArabic::comparable(p));
            if (all)
                return i;
        }
        return -1;
    };
    const int december = lineOf({u"2024/12/01"_s, u"200,000 د.ع"_s, u"3"_s});
    const int november = lineOf({u"2024/11/01"_s, u"300,000 د.ع"_s, u"2"_s});
    const int october = lineOf({u"2024/10/01"_s, u"100,000 د.ع"_s, u"1"_s});
    // Only the first position needs the check against -1: the rising chain makes the others
    // positive. The due dates below are chained to October in the same way.
    EXPECT_TRUE(december >= 0 && december < november && november < october) << text.dump().toStdString();

    const int heading = lineOf({u"مواعيد التسديد"_s});
    const int first = lineOf({u"2025/01/16"_s, u"1"_s});
    const int second = lineOf({u"2025/02/01"_s, u"2"_s});
    const int third = lineOf({u"2025/03/01"_s, u"3"_s});
    EXPECT_TRUE(october < heading && heading < first && first < second && second < third) << text.dump().toStdString();
    EXPECT_FALSE(text.has(u"1970"_s));
}

TEST_F(TuitionReceiptTest, ContinuesALongPaymentsListOnASecondPage)
{
    // The amounts run from 10,001 to 10,045, so each row can be found by its amount alone. Dates
    // rise with the number, which makes the 45th payment the newest and the one the receipt is
    // for.
    for (int i = 1; i <= 45; ++i)
        seedPayment(u"p"_s + QString::number(i).rightJustified(2, u'0'),
                    {{"amount", 10000 + i},
                     {"paymentDate", QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).addDays(i).toString(Qt::ISODate)}});
    const TuitionPdfText text = print(false);
    ASSERT_EQ(text.pageCount(), 2) << text.dump().toStdString();
    // Every row once; the newest payment's amount also stands in its cell.
    for (int i = 1; i <= 45; ++i)
        EXPECT_EQ(text.countLines({TuitionPdfService::_money(10000 + i) + u" د.ع"_s}), i == 45 ? 2 : 1) << i;
    // Pages count from zero, so this is the second one: the table's heading is repeated there,
    // once.
    EXPECT_EQ(text.countLines({u"التاريخ"_s, u"المبلغ"_s, u"الدفعة"_s}, 1), 1) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"توقيع المستلم"_s, u"ختم وتوقيع الإدارة"_s}, 1));
    // The signatures come after the whole list, not at the foot of every page.
    EXPECT_FALSE(text.has(u"توقيع المستلم"_s, 0));
}

// Both kinds of template are stored in different colours, so taking the report's sheet for a
// receipt would show as blue and not just as a missing red.
TEST_F(TuitionReceiptTest, DrawsOnlyTheA4ReceiptOnTheSchoolsReceiptTemplate)
{
    seedPayment(u"p1"_s, {});
    const QColor red(220, 30, 30);
    const QColor blue(30, 30, 220);
    seedTemplate(u"sch1"_s, u"receipt"_s, red);
    seedTemplate(u"sch1"_s, u"report"_s, blue);
    print(false);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(nearColour(cornerColour(printed.first().first), red)) << cornerColour(printed.first().first).name().toStdString();
    // A5 receipts stay on the application's own sheets.
    print(true);
    // Printing cleared the list first, so the one document here is the A5 receipt.
    ASSERT_EQ(printed.size(), 1);
    const QColor a5 = cornerColour(printed.first().first);
    EXPECT_FALSE(nearColour(a5, red) || nearColour(a5, blue)) << a5.name().toStdString();
}

TEST_F(TuitionReceiptTest, NamesANamelessStudentInTheFileName)
{
    seedStudent(u"st1"_s, {{"fullName", QJsonValue()}});
    seedPayment(u"p1"_s, {});
    const TuitionPdfText text = print(false);
    EXPECT_EQ(printed.first().second, u"وصل تسديد A4 - طالب بدون اسم.pdf"_s);
    EXPECT_TRUE(text.has({u"اسم الطالب"_s, u"طالب بدون اسم"_s}));
}

TEST_F(TuitionReceiptTest, RefusesAStudentWithoutASchoolOrWithoutPaymentsThere)
{
    // A student of no school is none of the account's: the record as stored.
    seedStudent(u"st1"_s, {{"schoolId", "  "}});
    seedPayment(u"p1"_s, {});
    // A school id of blanks counts as no school. The payment exists, so it is the missing school
    // that is refused.
    EXPECT_EQ(norvoErrorOf(TuitionPdfService::printStudentReceipt(false, stored(u"students"_s, u"st1"_s), u"st1"_s)),
              u"الطالب غير مربوط بمدرسة لطباعة الوصل"_s);

    seedStudent(u"st1"_s, {});
    // Neither payment fits both conditions: p1 now belongs to the student but to the other school,
    // and p2 to the school but to another student. Matching on one of the two alone would find
    // something to print.
    seedPayment(u"p1"_s, {{"schoolId", "sch2"}});
    seedPayment(u"p2"_s, {}, u"st2"_s);
    EXPECT_EQ(norvoErrorOf(TuitionPdfService::printStudentReceipt(true, readStudent(u"st1"_s), u"st1"_s)),
              u"لا توجد دفعة مسجلة لطباعة وصل تسديد"_s);
    // Covers both refusals: the list was emptied in the set-up and nothing in this test clears it
    // in between.
    EXPECT_TRUE(printed.isEmpty());
}

} // namespace
