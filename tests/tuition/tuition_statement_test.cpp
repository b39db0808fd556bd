// The school accounts statement as the accounts department prints it, read back from the bytes
// handed to the preview.
#include "support/fixed_time_zone.h"
#include "tuition_documents_fixture.h"
#include "utils/grade_order.h"

#include <algorithm>

namespace {

// Builds the test data and the two report shapes, the whole account and one month, then prints
// through the real service. A test seeds first, calls whole() or january() next and print() last,
// because the student list is read when the report is built, not when it is printed.
class TuitionStatementTest : public TuitionDocumentsTest
{
protected:
    // A student of sch1: fee 1,000,000, nothing off, 250,000 paid to date unless changed.
    void seedStudent(const QString &id, const QString &name, const QString &grade, const QJsonObject &changes = {})
    {
        // The defaults leave 750,000 to pay, so a row that shows 250,000 paid and 750,000
        // remaining belongs to an unchanged student.
        QJsonObject student{{"schoolId", "sch1"}, {"fullName", name}, {"gradeName", grade},
                            {"tuitionFee", 1000000}, {"tuitionPaid", 250000}};
        // A null in changes removes the field and anything else overwrites it. That keeps a
        // missing field apart from an empty one: {"fullName", QJsonValue()} gives a student with
        // no name field, while {"fullName", ""} keeps the field with an empty string.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                student.remove(it.key());
            else
                student.insert(it.key(), it.value());
        }
        seed(u"students"_s, id, student);
    }

    void seedPayment(const QString &id, const QString &studentId, double amount, const QJsonObject &times,
                     const QString &schoolId = u"sch1"_s)
    {
        QJsonObject payment{{"studentId", studentId}, {"schoolId", schoolId}, {"amount", amount}};
        // The times are merged in as they come, so a test decides whether createdAt, paymentDate,
        // both or neither exist and may store text that is no date.
        for (auto it = times.begin(); it != times.end(); ++it)
            payment.insert(it.key(), it.value());
        seed(u"tuition_payments"_s, id, payment);
    }

    // The school's students as the accounts screen passes them: by name.
    QList<QueryDocumentSnapshot> listed()
    {
        QList<QueryDocumentSnapshot> students = studentsOf(u"sch1"_s);
        // A missing name reads as an empty string and sorts before the others. Equal names have no
        // fixed order between them, so a test that checks positions needs distinct names.
        std::sort(students.begin(), students.end(), [](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
            return a.data().value(u"fullName"_s).toString() < b.data().value(u"fullName"_s).toString();
        });
        return students;
    }

    TuitionPdfService::SchoolAccountsReport whole()
    {
        // No period is set here, which makes this the full statement. Called before anything is
        // seeded it carries an empty list, which the refusal test relies on.
        TuitionPdfService::SchoolAccountsReport report;
        report.gradeLabel = u"كل المراحل"_s;
        report.periodLabel = u"كشف كامل للحسابات"_s;
        report.schoolName = u"مدرسة النور"_s;
        report.students = listed();
        return report;
    }

    // January 2025 in local time, both ends inclusive.
    TuitionPdfService::SchoolAccountsReport january(bool byRecordingTime = false)
    {
        TuitionPdfService::SchoolAccountsReport report = whole();
        report.byRecordingTime = byRecordingTime;
        report.periodStart = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::LocalTime);
        // The end is the last millisecond of the day, since QDateTime counts in milliseconds:
        // 23:59:59.999 still belongs to January and the next step is already February.
        report.periodEnd = QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
        report.periodLabel = u"من 2025/01/01 00:00 إلى 2025/01/31 23:59"_s;
        return report;
    }

    TuitionPdfText print(TuitionPdfService::SchoolAccountsReport report)
    {
        // Emptied first so that printedText() and printed.first() speak of this run alone; one
        // test prints twice with different settings and would otherwise read the earlier document
        // again.
        printed.clear();
        wait(TuitionPdfService::printSchoolAccountsReport(std::move(report)));
        return printedText();
    }

    // Held for the fixture's whole life so that the Qt::LocalTime ends in january() fall on the
    // same UTC instants on any machine. The UTC times written in the tests assume an offset of
    // three hours.
    FixedTimeZone zone;
};

// The amounts double from 1,000 to 16,000, so a sum names exactly the payments behind it. 19,000
// is 1,000 + 2,000 + 16,000: both ends and the middle, without the two that lie one millisecond
// outside.
TEST_F(TuitionStatementTest, CountsPaymentsAtBothEndsOfThePeriod)
{
    seedStudent(u"st1"_s, u"أحمد"_s, u"الأول"_s);
    // Local time is UTC+3: the period runs from 2024-12-31T21:00Z to 2025-01-31T20:59:59.999Z.
    seedPayment(u"start"_s, u"st1"_s, 1000, {{"paymentDate", "2024-12-31T21:00:00.000Z"}});
    seedPayment(u"end"_s, u"st1"_s, 2000, {{"paymentDate", "2025-01-31T20:59:59.999Z"}});
    seedPayment(u"before"_s, u"st1"_s, 4000, {{"paymentDate", "2024-12-31T20:59:59.999Z"}});
    seedPayment(u"after"_s, u"st1"_s, 8000, {{"paymentDate", "2025-01-31T21:00:00.000Z"}});
    seedPayment(u"middle"_s, u"st1"_s, 16000, {{"paymentDate", "2025-01-15T09:00:00.000Z"}});
    const TuitionPdfText text = print(january());
    EXPECT_TRUE(text.has(u"عدد الدفعات ضمن الفترة: 3"_s)) << text.dump().toStdString();
    EXPECT_TRUE(text.has(u"19,000 د.ع"_s));
    // Paid to date stays the stored amount beside the period's sum.
    EXPECT_TRUE(text.has({u"المسدد خلال الفترة"_s, u"المسدد الكلي"_s}));
    // Name, sum in the period, paid to date, remaining. The remainder is 1,000,000 - 250,000 and
    // takes nothing from the 19,000, because the stored paid amount is not recomputed from the
    // payments.
    EXPECT_TRUE(text.has({u"أحمد"_s, u"19,000"_s, u"250,000"_s, u"750,000"_s}));
    EXPECT_EQ(printed.first().second, u"كشف حسابات مدرسة النور.pdf"_s);
}

// With recording time chosen, createdAt decides when it can be read; a missing or unreadable one
// gives way to paymentDate. The sum 7,000 is 1,000 recorded in January plus 2,000 and 4,000 placed
// by their payment day. The payment with neither time readable is left out.
TEST_F(TuitionStatementTest, PlacesPaymentsByRecordingTimeFallingBackToThePaymentDay)
{
    seedStudent(u"st1"_s, u"أحمد"_s, u"الأول"_s);
    seedPayment(u"recorded"_s, u"st1"_s, 1000,
                {{"createdAt", "2025-01-10T09:00:00.000Z"}, {"paymentDate", "2024-12-10T09:00:00.000Z"}});
    seedPayment(u"noRecord"_s, u"st1"_s, 2000, {{"paymentDate", "2025-01-12T09:00:00.000Z"}});
    seedPayment(u"unreadableRecord"_s, u"st1"_s, 4000,
                {{"createdAt", "soon"}, {"paymentDate", "2025-01-13T09:00:00.000Z"}});
    // Recorded outside the period: its payment day inside it does not count.
    seedPayment(u"recordedLate"_s, u"st1"_s, 8000,
                {{"createdAt", "2025-02-10T09:00:00.000Z"}, {"paymentDate", "2025-01-10T09:00:00.000Z"}});
    seedPayment(u"noTimes"_s, u"st1"_s, 16000, {{"createdAt", "soon"}});
    TuitionPdfText text = print(january(true));
    EXPECT_TRUE(text.has(u"عدد الدفعات ضمن الفترة: 3"_s)) << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"أحمد"_s, u"7,000"_s}));

    // By the payment day the first and the late one swap places.
    text = print(january(false));
    EXPECT_TRUE(text.has(u"عدد الدفعات ضمن الفترة: 3"_s)) << text.dump().toStdString();
    // 2,000 + 4,000 + 8,000: the 1,000 has a December payment day and drops out, the 8,000 has a
    // January one and comes in. The count stays 3, so the sum is what tells the two modes apart.
    EXPECT_TRUE(text.has({u"أحمد"_s, u"14,000"_s}));
}

// The payment's own schoolId plays no part in the match, so p1 counts for its student although it
// is stored under sch2. p3 stays out because its student is not in the printed list. A zero
// payment counts as none, which drops that student's row and lowers the heading to one student.
TEST_F(TuitionStatementTest, MatchesPaymentsByStudentIdAloneAndLeavesOutWhoPaidNothing)
{
    seedStudent(u"st1"_s, u"أحمد"_s, u"الأول"_s);
    seedStudent(u"st2"_s, u"باسم"_s, u"الأول"_s);
    seedStudent(u"st3"_s, u"جميل"_s, u"الأول"_s);
    seedStudent(u"other"_s, u"دريد"_s, u"الأول"_s, {{"schoolId", "sch2"}});
    // Stored under the other school of the account, still the student's.
    seedPayment(u"p1"_s, u"st1"_s, 5000, {{"paymentDate", "2025-01-05T09:00:00.000Z"}}, u"sch2"_s);
    seedPayment(u"p2"_s, u"st2"_s, 0, {{"paymentDate", "2025-01-05T09:00:00.000Z"}});
    seedPayment(u"p3"_s, u"other"_s, 7000, {{"paymentDate", "2025-01-05T09:00:00.000Z"}}, u"sch2"_s);
    const TuitionPdfText text = print(january());
    EXPECT_TRUE(text.has({u"أحمد"_s, u"5,000"_s})) << text.dump().toStdString();
    EXPECT_FALSE(text.has(u"باسم"_s));
    EXPECT_FALSE(text.has(u"جميل"_s));
    EXPECT_FALSE(text.has(u"7,000"_s));
    EXPECT_TRUE(text.has(u"عدد الدفعات ضمن الفترة: 1"_s));
    EXPECT_TRUE(text.has(u"الأول - 1 طالب"_s));
}

// Both refusals arrive as an error from the service, with nothing handed to the preview. The
// refund lies inside January, yet a negative amount does not make the period count as having
// payments.
TEST_F(TuitionStatementTest, RefusesAnEmptyListAndAPeriodWithoutPayments)
{
    TuitionPdfService::SchoolAccountsReport report = whole();
    EXPECT_EQ(norvoErrorOf(TuitionPdfService::printSchoolAccountsReport(report)), u"لا يوجد طلبة لطباعة الكشف"_s);

    seedStudent(u"st1"_s, u"أحمد"_s, u"الأول"_s);
    seedPayment(u"p1"_s, u"st1"_s, 5000, {{"paymentDate", "2025-03-05T09:00:00.000Z"}});
    seedPayment(u"refund"_s, u"st1"_s, -3000, {{"paymentDate", "2025-01-05T09:00:00.000Z"}});
    EXPECT_EQ(norvoErrorOf(TuitionPdfService::printSchoolAccountsReport(january())), u"لا توجد دفعات ضمن الفترة المحددة"_s);
    // The calls above go straight to the service and not through print(), so nothing has cleared
    // the list and it covers both attempts.
    EXPECT_TRUE(printed.isEmpty());
}

// Five students cover how a grade is found: spaces around the name are trimmed, so the first joins
// the last in one grade, and a missing gradeName falls back to grade. A gradeName of spaces alone
// does not fall back and goes to the unnamed grade. That makes groups of 2, 2 and 1.
TEST_F(TuitionStatementTest, ListsGradesInTheSharedOrderWithTheirTotalsAndTheSchoolTotal)
{
    seedStudent(u"a"_s, u"أحمد"_s, u" الثاني "_s);
    seedStudent(u"b"_s, u"باسم"_s, u"الأول"_s, {{"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "percent"},
                                                {"tuitionDiscountValue", 10}});
    seedStudent(u"c"_s, u"جميل"_s, QString(), {{"gradeName", QJsonValue()}, {"grade", "الأول"}});
    seedStudent(u"d"_s, u"دريد"_s, u"   "_s, {{"grade", "الأول"}});
    seedStudent(u"e"_s, QString(), u"الثاني"_s, {{"fullName", QJsonValue()}});
    const TuitionPdfText text = print(whole());
    QStringList lines;
    for (const QStringList &page : text.pages)
        lines << page;
    // The pages are joined into one list, so a smaller index means printed earlier even across a
    // page break. The sought text goes through comparable() before it is matched against the lines
    // read from the document.
    const auto lineOf = [&](const QString &part) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).contains(NorvoPdfArabic::comparable(part)))
                return i;
        return -1;
    };
    const int first = lineOf(u"الأول - 2 طالب"_s);
    const int second = lineOf(u"الثاني - 2 طالب"_s);
    const int unknown = lineOf(u"صف غير محدد - 1 طالب"_s);
    // These must stop the test: a heading that is not found gives -1, which would pass as standing
    // before the others.
    ASSERT_GE(first, 0) << text.dump().toStdString();
    ASSERT_GE(second, 0);
    ASSERT_GE(unknown, 0);
    // The place of the unnamed grade is not fixed here. It has to agree with the shared
    // comparison, so a change of that order needs no change in this test.
    const int order = compareAcademicGrades(u"الثاني"_s, u"صف غير محدد"_s);
    EXPECT_LT(first, second);
    EXPECT_EQ(second < unknown, order < 0);
    // Inside a grade the given order; a student without a name gets one.
    EXPECT_LT(lineOf(u"باسم"_s), lineOf(u"جميل"_s));
    EXPECT_TRUE(text.has({u"طالب بدون اسم"_s, u"1,000,000"_s}));
    // The first grade's total: fees 900,000 + 1,000,000, discount 100,000.
    EXPECT_TRUE(text.has({u"مجموع الأول"_s, u"1,900,000"_s, u"100,000"_s, u"500,000"_s, u"1,400,000"_s}))
        << text.dump().toStdString();
    EXPECT_TRUE(text.has({u"عدد الطلبة"_s, u"الأقساط بعد الخصم"_s, u"الخصومات"_s}));
    // Over the school: four full fees and one of 900,000 make 4,900,000, and 5 x 250,000 paid
    // leaves 3,650,000.
    EXPECT_TRUE(text.has({u"5"_s, u"4,900,000 د.ع"_s, u"100,000 د.ع"_s}));
    EXPECT_TRUE(text.has(u"المجموع الكلي للمدرسة"_s));
    EXPECT_TRUE(text.has({u"الأقساط بعد الخصم: 4,900,000 د.ع"_s, u"الخصومات: 100,000 د.ع"_s,
                          u"المسدد الكلي: 1,250,000 د.ع"_s, u"المسدد: 1,250,000"_s}))
        << text.dump().toStdString();
    EXPECT_TRUE(text.has(u"المتبقي: 3,650,000 د.ع"_s));
    EXPECT_FALSE(text.has(u"عدد الدفعات ضمن الفترة"_s));
    EXPECT_FALSE(text.has(u"المسدد خلال الفترة"_s));
}

// The report template and the receipt template get different colours, so the corner of the printed
// page shows which of the two was used.
TEST_F(TuitionStatementTest, EndsASingleGradeWithoutTheSchoolTotal)
{
    const QColor blue(30, 30, 220);
    seedTemplate(u"sch1"_s, u"report"_s, blue);
    seedTemplate(u"sch1"_s, u"receipt"_s, QColor(220, 30, 30));
    seedStudent(u"a"_s, u"أحمد"_s, u"الأول"_s);
    seedStudent(u"b"_s, u"باسم"_s, u"الأول"_s, {{"fullName", ""}});
    const TuitionPdfText text = print(whole());
    EXPECT_TRUE(text.has(u"مجموع الأول"_s)) << text.dump().toStdString();
    EXPECT_FALSE(text.has(u"المجموع الكلي للمدرسة"_s));
    // A name present but empty stays empty.
    EXPECT_FALSE(text.has(u"طالب بدون اسم"_s));
    // On the school's report letterhead.
    EXPECT_TRUE(nearColour(cornerColour(printed.first().first), blue));
}

TEST_F(TuitionStatementTest, RepeatsThePageHeaderOnEveryPageAndTheTableHeaderOnce)
{
    // Padding to three digits keeps the order by name equal to the order by number, and keeps one
    // name from being part of another, as "1" would be of "10".
    const auto nameOf = [](int i) { return u"طالب رقم "_s + QString::number(i).rightJustified(3, u'0'); };
    for (int i = 0; i < 80; ++i)
        seedStudent(u"s"_s + QString::number(i).rightJustified(3, u'0'), nameOf(i), u"الأول"_s);
    const TuitionPdfText text = print(whole());
    // With a single page the loop below would say nothing about repetition, so the test stops here
    // if the rows stop filling two.
    ASSERT_GE(text.pageCount(), 2) << text.dump().toStdString();
    for (int page = 0; page < text.pageCount(); ++page) {
        EXPECT_TRUE(text.has(u"كشف حسابات المدرسة - مدرسة النور"_s, page)) << page;
        EXPECT_TRUE(text.has({u"المرحلة: كل المراحل"_s, u"الفترة: كشف كامل للحسابات"_s}, page)) << page;
        EXPECT_TRUE(text.has(u"تاريخ الطباعة:"_s, page)) << page;
    }
    EXPECT_EQ(text.countLines({u"اسم الطالب"_s, u"القسط بعد الخصم"_s}), 1);
    EXPECT_TRUE(text.has(u"اسم الطالب"_s, 0));
    EXPECT_TRUE(text.has(u"مجموع الأول"_s, text.pageCount() - 1));
    // Exactly one line for each student shows that a page break neither loses a row nor prints it
    // again.
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(text.countLines({nameOf(i)}), 1) << i;
}

} // namespace
