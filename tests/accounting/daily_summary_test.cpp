// The daily summary as the accounts department sees it: which records a day holds (the school, the
// day in local time, the stored time's many forms), its totals, what its report card and its PDF
// say, an empty day, the day picker, and the failures that show the error card or the bar.
#include "refunds_fixture.h"

#include "accounting/dovrane_daily_summary_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_error.h"
#include "utils/record_text.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Today: 15 June 2026 in the fixture's UTC+3 zone.
const QDate kToday(2026, 6, 15);

// A test seeds records, opens the page through openSummary, which waits for the first load, and
// then compares the loaded data, the boxes, the preview card and the PDF. After a change of school
// or day the test has to call waitLoaded before reading the page again.
class DailySummaryTest : public RefundsTest
{
protected:
    // An invalid QVariant leaves the name field out altogether, which is how a test gets a school
    // without a name.
    static QVariantMap schoolDocument(const QString &id, const QVariant &name)
    {
        QVariantMap school{{u"_documentId"_s, id}};
        if (name.isValid())
            school.insert(u"name"_s, name);
        return school;
    }

    static QList<QVariantMap> bothSchools()
    {
        return {schoolDocument(u"sch1"_s, u"مدرسة النور الأهلية"_s), schoolDocument(u"sch2"_s, u"مدرسة الفرات"_s)};
    }

    // The page pushed on the window, its first load ended.
    DovraneDailySummaryPage *openSummary(QList<QVariantMap> schools = bothSchools(), const QString &active = {})
    {
        // The wait ends when loading stops, also when it stopped with an error. Tests therefore
        // check data() first and print loadError() if it is empty.
        auto *page = show(new DovraneDailySummaryPage(std::move(schools), active));
        EXPECT_TRUE(waitLoaded(page));
        return page;
    }

    static bool waitLoaded(const DovraneDailySummaryPage *page)
    {
        // Returns at once when no load is running. It works after an action only if that action
        // has set isLoading by the time it returns; if the load starts later, something else has
        // to be awaited first.
        return waitUntil([&] { return !page->isLoading(); });
    }

    static QString boxValue(const QWidget *page, const QString &name)
    {
        const auto *box = findShown<_SummaryBox>(page, name);
        return box ? box->value() : u"<none>"_s;
    }

    static QStringList boxValues(const QWidget *page)
    {
        QStringList values;
        // The expected lists follow this order: new students, payments, deleted payments, refunds,
        // benefit, net.
        for (const QString &name : {u"dailySummaryNewStudents"_s, u"dailySummaryPayments"_s, u"dailySummaryDeleted"_s,
                                    u"dailySummaryRefunds"_s, u"dailySummaryBenefit"_s, u"dailySummaryNet"_s})
            values << boxValue(page, name);
        return values;
    }

    static QStringList previewLines(const QWidget *page)
    {
        const auto *preview = findShown<_OperationsPreview>(page, QString());
        return preview ? preview->lines() : QStringList{u"<none>"_s};
    }

    static QStringList ids(const QList<QVariantMap> &records)
    {
        QStringList found;
        for (const QVariantMap &record : records)
            found << RecordText::documentId(record);
        return found;
    }

    // The report handed to the preview (the print handler, there being no app navigator).
    QByteArray openReport(DovraneDailySummaryPage *page)
    {
        // Remembers how many documents were handed over before, so the helper can be called
        // repeatedly in a test. It also waits for the page to stop being busy, because the
        // document reaches the handler while the page is still finishing its work.
        const qsizetype before = printed.size();
        tap(findShown<QPushButton>(page, u"dailySummaryPdf"_s));
        EXPECT_TRUE(waitUntil([&] { return printed.size() == before + 1 && !page->isBusy(); }));
        return printed.isEmpty() ? QByteArray() : printed.last().first;
    }

    static QStringList pdfLines(const QByteArray &pdf)
    {
        QStringList lines;
        for (const QString &line : NorvoPdfReader(pdf).textLines())
            lines << NorvoPdfArabic::comparable(line);
        return lines;
    }

    static bool hasLine(const QStringList &lines, const QStringList &parts)
    {
        // All parts have to be on one line, which ties a row's label to its figures. Each part is
        // looked for as a substring, in no particular order within the line.
        return std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
            return std::all_of(parts.begin(), parts.end(),
                               [&](const QString &part) { return line.contains(NorvoPdfArabic::comparable(part)); });
        });
    }

    static void expectLines(const QStringList &lines, const QList<QStringList> &expected)
    {
        // Uses EXPECT, so a missing line does not hide the next ones, and prints the whole text so
        // that the nearest line can be found.
        for (const QStringList &parts : expected)
            EXPECT_TRUE(hasLine(lines, parts)) << parts.join(u" | "_s).toStdString() << "\n"
                                               << lines.join(u'\n').toStdString();
    }

    // The seven rows of the report's summary grid: item, count, amount.
    static QList<QStringList> summaryRows(const QString &students, const QString &payments, const QString &paid,
                                          const QString &deletions, const QString &deleted, const QString &refunds,
                                          const QString &refunded, const QString &benefit, const QString &deliveries,
                                          const QString &delivered, const QString &net)
    {
        // The header comes first, followed by the seven rows. New students have a count and no
        // amount, while the benefit and the net have an amount and no count, so those rows take
        // one figure.
        return {{u"البند"_s, u"عدد العمليات"_s, u"المبلغ"_s},
                {u"الطلاب الجدد"_s, students},
                {u"التسديدات"_s, payments, paid},
                {u"الدفعات المحذوفة"_s, deletions, deleted},
                {u"المبالغ المسترجعة"_s, refunds, refunded},
                {u"المستفاد من الاسترجاع"_s, benefit},
                {u"للمؤسسة"_s, deliveries, delivered},
                {u"صافي الحركة المالية"_s, net}};
    }
};

// One record and whether the day (15 June 2026, all schools unless the case chooses one) holds it.
struct RecordCase
{
    const char *name;
    QString collection;
    QJsonObject fields;
    // When fields has no schoolId the test adds sch1, so a case mentions the school only if the
    // school is what it is about.
    bool counts;
    bool onlyFirstSchool = false; // the page is given sch1 alone
    QString active = {};          // the school preselected
};

// GoogleTest finds this function through the argument's type, so it has to stay in the namespace
// of RecordCase. A failing case is then printed by its name and not as raw bytes.
void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.name; }

class DailySummaryRecords : public DailySummaryTest, public ::testing::WithParamInterface<RecordCase>
{
};

// Epoch seconds of 15 June 2026, 11:00 local.
const qint64 kElevenLocalSeconds = QDateTime(kToday, QTime(11, 0), Qt::OffsetFromUTC, 3 * 3600).toSecsSinceEpoch();

TEST_P(DailySummaryRecords, HoldsARecordOnlyWhenItsSchoolAndItsLocalDayAreTheChosenOnes)
{
    const RecordCase &c = GetParam();
    QJsonObject fields = c.fields;
    // Filled in just when absent, so the cases with a padded id or the other school keep their own
    // value.
    if (!fields.contains(u"schoolId"_s))
        fields.insert(u"schoolId"_s, u"sch1"_s);
    seedDocument(c.collection, u"rec"_s, fields);
    QList<QVariantMap> schools = bothSchools();
    if (c.onlyFirstSchool)
        schools.removeLast();
    DovraneDailySummaryPage *page = openSummary(schools, c.active);
    // Without this a failed load would leave no data to look at, and a record that should not
    // count could not be told from one that was never read.
    ASSERT_TRUE(page->data()) << page->loadError().toStdString();
    const _DailySummaryData &data = *page->data();
    // The five lists are joined, so the record has to appear exactly once across them. Which list
    // holds it is not checked here.
    const QList<QVariantMap> all = data.students + data.payments + data.deletedPayments + data.refunds + data.deliveries;
    EXPECT_EQ(ids(all), c.counts ? QStringList{u"rec"_s} : QStringList{});
}

// Days are local here. 22:00Z on the 15th is 01:00 on the 16th and out; 22:30Z on the 14th is
// 01:30 on the 15th and in. Epoch seconds and milliseconds are both accepted, but 1000 is not
// taken as a date. For payments createdAt decides and paymentDate stands in, the reverse of the
// day book. A hand-over counts by deliveredAt or by its date text, delivered or not. An active
// school that was not given leaves all given schools selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, DailySummaryRecords,
    ::testing::Values(
        RecordCase{"StudentOfTheAccounts", u"students"_s,
                   {{"createdFrom", "accounts"}, {"createdAt", "2026-06-15T06:00:00Z"}}, true},
        RecordCase{"DeletedStudentOfTheInvestorRoleStillCounts", u"students"_s,
                   {{"createdByRole", "investor"}, {"isDeleted", true}, {"createdAt", "2026-06-15T06:00:00Z"}}, true},
        RecordCase{"StudentOfTheManagerNeverCounts", u"students"_s,
                   {{"createdFrom", "manager"}, {"createdByRole", "manager"}, {"createdAt", "2026-06-15T06:00:00Z"}},
                   false},
        RecordCase{"PaddedSchoolIdMatches", u"tuition_payments"_s,
                   {{"schoolId", "  sch1 "}, {"amount", 10}, {"createdAt", "2026-06-15T06:00:00Z"}}, true},
        RecordCase{"SchoolNotGivenNeverCountsUnderAll", u"tuition_payments"_s,
                   {{"schoolId", "sch2"}, {"amount", 10}, {"createdAt", "2026-06-15T06:00:00Z"}}, false, true},
        RecordCase{"OtherSchoolThanTheChosenOne", u"tuition_payments"_s,
                   {{"schoolId", "sch2"}, {"amount", 10}, {"createdAt", "2026-06-15T06:00:00Z"}}, false, false,
                   u" sch1 "_s},
        RecordCase{"ActiveSchoolOfNoDocumentLeavesAll", u"tuition_payments"_s,
                   {{"amount", 10}, {"createdAt", "2026-06-15T06:00:00Z"}}, true, true, u"sch2"_s},
        RecordCase{"PaymentPlacedByItsPaymentDate", u"tuition_payments"_s,
                   {{"amount", 10}, {"paymentDate", "2026-06-15T08:00:00.000Z"}}, true},
        RecordCase{"CreatedAtComesBeforePaymentDate", u"tuition_payments"_s,
                   {{"amount", 10}, {"createdAt", "2026-06-14T08:00:00Z"}, {"paymentDate", "2026-06-15T08:00:00Z"}},
                   false},
        RecordCase{"UtcTodayButLocalTomorrow", u"tuition_payments"_s,
                   {{"amount", 10}, {"createdAt", "2026-06-15T22:00:00Z"}}, false},
        RecordCase{"UtcYesterdayButLocalToday", u"tuition_payments"_s,
                   {{"amount", 10}, {"createdAt", "2026-06-14T22:30:00Z"}}, true},
        RecordCase{"EpochSeconds", u"tuition_payments"_s, {{"amount", 10}, {"createdAt", kElevenLocalSeconds}}, true},
        RecordCase{"EpochMilliseconds", u"tuition_payments"_s,
                   {{"amount", 10}, {"createdAt", kElevenLocalSeconds * 1000}}, true},
        RecordCase{"EpochSecondsOfYesterday", u"tuition_payments"_s,
                   {{"amount", 10}, {"createdAt", kElevenLocalSeconds - 86400}}, false},
        RecordCase{"SmallNumberIsNoDate", u"tuition_payments"_s, {{"amount", 10}, {"createdAt", 1000}}, false},
        RecordCase{"DeletedAtComesBeforeCreatedAt", u"tuition_payment_deletions"_s,
                   {{"amount", 10}, {"deletedAt", "2026-06-14T08:00:00Z"}, {"createdAt", "2026-06-15T08:00:00Z"}},
                   false},
        RecordCase{"RefundPlacedByCreatedAtWithoutRefundedAt", u"tuition_payment_refunds"_s,
                   {{"amount", 10}, {"createdAt", "2026-06-15T08:00:00Z"}}, true},
        RecordCase{"UndeliveredHandOverOfTheDayCounts", u"dovrane_accountant_daily_closings"_s,
                   {{"deliveredAmount", 10}, {"delivered", false}, {"deliveredAt", "2026-06-15T08:00:00Z"}}, true},
        RecordCase{"HandOverByItsCalendarDayText", u"dovrane_accountant_daily_closings"_s,
                   {{"deliveredAmount", 10}, {"deliveredAt", "2026-06-13T08:00:00Z"}, {"date", "2026-06-15"}}, true},
        RecordCase{"HandOverOfAnotherDay", u"dovrane_accountant_daily_closings"_s,
                   {{"deliveredAmount", 10}, {"deliveredAt", "2026-06-13T08:00:00Z"}, {"date", "2026-06-13"}},
                   false}),
    [](const ::testing::TestParamInfo<RecordCase> &info) { return std::string(info.param.name); });

TEST_F(DailySummaryTest, ADayShowsItsTotalsItsContentsAndItsReport)
{
    const auto at = [](int hour, int minute) { return localIso(kToday, QTime(hour, minute)); };
    // This pupil has gradeName and a pending status, the next one grade and no status. The report
    // is expected to show a grade for both, with the second as active.
    seedStudent(u"st1"_s, u"sch1"_s,
                {{"fullName", "سارة علي"}, {"gradeName", "الأول"}, {"createdFrom", "accounts"},
                 {"registrationStatus", "pending_manager"}, {"createdAt", at(9, 5)}});
    seedStudent(u"st2"_s, u"sch2"_s,
                {{"fullName", "حسن كريم"}, {"grade", "الثاني"}, {"createdByRole", "investor"}, {"createdAt", at(8, 0)}});
    // Registered by the manager's role and without an accounts origin, so this pupil is missing
    // from the count of two.
    seedStudent(u"st3"_s, u"sch1"_s, {{"createdByRole", "manager"}, {"createdAt", at(8, 30)}});
    seedDocument(u"tuition_payments"_s, u"p1"_s,
                 {{"schoolId", "sch1"}, {"studentName", "سارة علي"}, {"amount", 500000}, {"receiptNumber", "R-77"},
                  {"createdAt", at(9, 30)}});
    // No receipt number: the report shows the document id.
    seedDocument(u"tuition_payments"_s, u"p2"_s,
                 {{"schoolId", "sch2"}, {"studentName", "حسن كريم"}, {"amount", 12.5}, {"paymentDate", at(10, 15)}});
    // An amount stored as text with a thousands separator counts as 0. The payment itself still
    // counts, so there are three payments and the report has a line with 0.
    seedDocument(u"tuition_payments"_s, u"p3"_s,
                 {{"schoolId", "sch1"}, {"amount", "1,000"}, {"createdAt", at(7, 0)}});
    seedDocument(u"tuition_payment_deletions"_s, u"d1"_s,
                 {{"schoolId", "sch1"}, {"studentName", "علي"}, {"amount", 100000}, {"accountantName", "أمين"},
                  {"deletedAt", at(11, 0)}});
    // The benefit already moved into the refunded amount still counts by its original figure.
    seedRefund(u"r1"_s, 50000, at(12, 0),
               {{"studentName", "زينب"}, {"benefitAmount", 0}, {"originalBenefitAmount", 20000},
                {"reason", " نقل المدرسة "}});
    seedRefund(u"r2"_s, 999.4, at(12, 30), {{"schoolId", "sch2"}, {"benefitAmount", 500}});
    seedDocument(u"dovrane_accountant_daily_closings"_s, u"c1"_s,
                 {{"schoolId", "sch1"}, {"accountantName", "أمين الصندوق"}, {"deliveredAmount", 300000},
                  {"deliveredAt", at(13, 45)}});

    DovraneDailySummaryPage *page = openSummary();
    ASSERT_TRUE(page->data()) << page->loadError().toStdString();
    const _DailySummaryData &data = *page->data();
    // Newest first.
    EXPECT_EQ(ids(data.students), (QStringList{u"st1"_s, u"st2"_s}));
    // p2 has no createdAt and is ordered by its paymentDate of 10:15, which puts it ahead of 09:30
    // and 07:00.
    EXPECT_EQ(ids(data.payments), (QStringList{u"p2"_s, u"p1"_s, u"p3"_s}));
    EXPECT_EQ(ids(data.refunds), (QStringList{u"r2"_s, u"r1"_s}));
    // The net is payments less deletions less refunds; benefit and hand-overs are not part of it.
    // It is computed from unrounded sums, 349,013.1, and rounded for display. Subtracting the
    // rounded boxes would give 500,013 - 100,000 - 50,999 = 349,014, one more than the page shows.
    EXPECT_DOUBLE_EQ(data.netTotal(), 500012.5 - 100000 - 50999.4);
    // Halves round up: 500,012.5 is shown as 500,013. The benefit is 20,000 from the original
    // figure of the first refund plus 500 from the second.
    EXPECT_EQ(boxValues(page), (QStringList{u"2"_s, u"500,013"_s, u"100,000"_s, u"50,999"_s, u"20,500"_s,
                                            u"349,013"_s}));
    EXPECT_EQ(previewLines(page),
              (QStringList{u"محتوى التقرير"_s, u"• الطلاب المضافون: 2"_s, u"• التسديدات: 3 عملية - 500,013 دينار"_s,
                           u"• الدفعات المحذوفة: 1 عملية - 100,000 دينار"_s,
                           u"• الاسترجاعات: 2 عملية - 50,999 دينار"_s, u"• المستفاد من الاسترجاع: 20,500 دينار"_s,
                           u"• التسليم للمؤسسة: 1 عملية - 300,000 دينار"_s, u"الصافي: 349,013 دينار"_s}));
    EXPECT_EQ(find<QPushButton>(page, u"dailySummaryDay"_s)->text(), u"2026/06/15"_s);

    const QByteArray pdf = openReport(page);
    EXPECT_EQ(printed.last().second, u"Daily_Accounting_Summary_2026-06-15.pdf"_s);
    const QStringList lines = pdfLines(pdf);
    // The parts of the date are matched separately, so their order and separators on the extracted
    // line are not tested.
    expectLines(lines, {{u"ملخص اليوم - الحسابات"_s}, {u"كل المدارس المرتبطة"_s}, {u"2026"_s, u"06"_s, u"15"_s}});
    expectLines(lines, summaryRows(u"2"_s, u"3"_s, u"500,013"_s, u"1"_s, u"100,000"_s, u"2"_s, u"50,999"_s,
                                   u"20,500"_s, u"1"_s, u"300,000"_s, u"349,013"_s));
    // Times are local and in 24-hour form. The reason is trimmed, and the refund without one goes
    // straight from the benefit to the time, with no empty label between them.
    expectLines(lines, {{u"الطلاب المضافون اليوم"_s},
                        {u"سارة علي"_s},
                        {u"الأول - بانتظار المدير - 09:05"_s},
                        {u"الثاني - مفعّل - 08:00"_s},
                        {u"13 دينار - رقم الوصل:"_s, u"p2"_s, u"10:15"_s},
                        {u"500,000 دينار - رقم الوصل:"_s, u"R"_s, u"77"_s, u"09:30"_s},
                        {u"0 دينار - رقم الوصل:"_s, u"p3"_s, u"07:00"_s},
                        {u"100,000 دينار - حذف بواسطة أمين - 11:00"_s},
                        {u"المبالغ المسترجعة والمستفاد من الاسترجاع"_s},
                        {u"المبلغ المسترجع: 50,000 دينار - المستفاد من الاسترجاع: 20,000 دينار - السبب: نقل المدرسة - 12:00"_s},
                        {u"المبلغ المسترجع: 999 دينار - المستفاد من الاسترجاع: 500 دينار - 12:30"_s},
                        {u"أمين الصندوق"_s},
                        {u"300,000 دينار - 13:45"_s}});
}

TEST_F(DailySummaryTest, AnEmptyDayShowsZerosTheEmptyCardAndTheReportsEmptyLine)
{
    // Only records of other days, and one school chosen.
    seedDocument(u"tuition_payments"_s, u"old"_s,
                 {{"schoolId", "sch2"}, {"amount", 5000}, {"createdAt", "2026-06-14T08:00:00Z"}});
    // The seeded record belongs to the chosen school but to the day before, so the zeros come from
    // the day filter and not from the school filter.
    DovraneDailySummaryPage *page = openSummary(bothSchools(), u"sch2"_s);
    ASSERT_TRUE(page->data()) << page->loadError().toStdString();
    EXPECT_TRUE(page->data()->isEmpty());
    EXPECT_EQ(find<QComboBox>(page, u"dailySummarySchool"_s)->currentText(), u"مدرسة الفرات"_s);
    EXPECT_EQ(boxValues(page), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s}));
    EXPECT_EQ(previewLines(page), QStringList{u"لا توجد عمليات مسجلة في هذا اليوم."_s});
    EXPECT_EQ(shownText(page, u"dailySummaryPreviewEmpty"_s), u"لا توجد عمليات مسجلة في هذا اليوم."_s);

    // A day without records can still be reported: the button is there, and the document has the
    // full grid of zeros followed by the line that says nothing was recorded.
    const QStringList lines = pdfLines(openReport(page));
    expectLines(lines, {{u"ملخص اليوم - الحسابات"_s}, {u"مدرسة الفرات"_s}});
    expectLines(lines, summaryRows(u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s,
                                   u"0"_s));
    expectLines(lines, {{u"لا توجد عمليات حسابية مسجلة في هذا اليوم."_s}});
    EXPECT_FALSE(hasLine(lines, {u"التسديدات"_s, u"5,000"_s}));
}

TEST_F(DailySummaryTest, TheSchoolLabelNamesTheChosenSchool)
{
    const QList<QVariantMap> schools{schoolDocument(u"sch1"_s, QVariant()), schoolDocument(u"sch2"_s, u"مدرسة الفرات"_s)};
    DovraneDailySummaryPage *page = openSummary(schools);
    auto *picker = find<QComboBox>(page, u"dailySummarySchool"_s);
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i)
        entries << picker->itemText(i);
    EXPECT_EQ(entries, (QStringList{u"كل المدارس المرتبطة"_s, u"مدرسة"_s, u"مدرسة الفرات"_s}));
    // Entry 0 stands for all schools, so a school sits one place further than in the given list. A
    // school without a name is called by the general word in the picker and by its definite form
    // in the label.
    const QList<std::pair<int, QString>> labels{
        {0, u"كل المدارس المرتبطة"_s}, {1, u"المدرسة"_s}, {2, u"مدرسة الفرات"_s}};
    for (const auto &[index, label] : labels) {
        // The signal is emitted directly because QComboBox sends activated for a user's choice and
        // not for an index set in code. The same picker serves all three rounds, so a load must
        // not replace it.
        emit picker->activated(index);
        ASSERT_TRUE(waitLoaded(page));
        EXPECT_EQ(page->_schoolLabel(), label) << index;
    }
    EXPECT_EQ(page->selectedSchool(), u"sch2"_s);
}

TEST_F(DailySummaryTest, PickingADayLoadsThatDayAndCancellingKeepsTheDay)
{
    // One minute before local midnight, so the payment belongs to the 14th and the page opened on
    // the 15th shows 0.
    seedDocument(u"tuition_payments"_s, u"yesterday"_s,
                 {{"schoolId", "sch1"}, {"amount", 7000}, {"createdAt", localIso(kToday.addDays(-1), QTime(23, 59))}});
    DovraneDailySummaryPage *page = openSummary();
    EXPECT_EQ(boxValue(page, u"dailySummaryPayments"_s), u"0"_s);

    const auto openPicker = [&] {
        tap(find<QPushButton>(page, u"dailySummaryDay"_s));
        QDialog *dialog = openDialog(u"norvoDatePicker"_s);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    };
    QDialog *dialog = openPicker();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"اختيار يوم الملخص"_s);
    auto *calendar = dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s);
    EXPECT_EQ(calendar->minimumDate(), QDate(2024, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    EXPECT_EQ(calendar->selectedDate(), kToday);
    calendar->setSelectedDate(kToday.addDays(-1));
    dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
    // The chosen day is awaited before the load. Right after the click the page may not have taken
    // the dialog's answer yet, and waitLoaded would then return at once with the old day's
    // figures.
    ASSERT_TRUE(waitUntil([&] { return page->selectedDay().date() == kToday.addDays(-1); }));
    EXPECT_EQ(page->selectedDay().time(), QTime(0, 0));
    ASSERT_TRUE(waitLoaded(page));
    EXPECT_EQ(boxValue(page, u"dailySummaryPayments"_s), u"7,000"_s);
    EXPECT_EQ(find<QPushButton>(page, u"dailySummaryDay"_s)->text(), u"2026/06/14"_s);

    dialog = openPicker();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(kToday.addDays(3));
    dialog->findChild<QPushButton *>(u"norvoDatePickerCancel"_s)->click();
    // The dialog has to be gone before the page is checked; a cancel that wrongly changed the day
    // or began a load could otherwise go unnoticed.
    ASSERT_TRUE(waitUntil([&] { return !NorvoDialogs::findOpen(u"norvoDatePicker"_s); }));
    EXPECT_EQ(page->selectedDay().date(), kToday.addDays(-1));
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(boxValue(page, u"dailySummaryPayments"_s), u"7,000"_s);
}

TEST_F(DailySummaryTest, AFailedReadShowsTheErrorCardAndChoosingAgainLoads)
{
    seedDocument(u"tuition_payments"_s, u"p1"_s,
                 {{"schoolId", "sch1"}, {"amount", 4000}, {"createdAt", "2026-06-15T08:00:00Z"}});
    // Set before the page opens so that it hits the first load. One failed read is enough to leave
    // the page without data: no partial summary is shown, and there is no PDF button.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    DovraneDailySummaryPage *page = openSummary();
    EXPECT_FALSE(page->data());
    EXPECT_TRUE(shownText(page, u"dailySummaryErrorText"_s).startsWith(u"تعذر تحميل ملخص اليوم: "_s))
        << shownText(page, u"dailySummaryErrorText"_s).toStdString();
    EXPECT_EQ(findShown<QPushButton>(page, u"dailySummaryPdf"_s), nullptr);

    // Choosing the entry that is already selected loads again, which makes the picker the way to
    // retry. It therefore has to remain on the page next to the error card.
    emit find<QComboBox>(page, u"dailySummarySchool"_s)->activated(0);
    ASSERT_TRUE(waitLoaded(page));
    ASSERT_TRUE(page->data());
    EXPECT_EQ(boxValue(page, u"dailySummaryPayments"_s), u"4,000"_s);
    EXPECT_EQ(findShown<QWidget>(page, u"dailySummaryError"_s), nullptr);
}

// A stored number past the largest instant a date-time holds (8.64e15 ms).
class DailySummaryFarDates : public DailySummaryTest, public ::testing::WithParamInterface<double>
{
};

TEST_P(DailySummaryFarDates, FailTheLoadWithTheErrorCard)
{
    const double far = GetParam();
    // Whole values below 9e18 fit a 64-bit integer and are stored as one; the larger value stays a
    // double, since converting it would be undefined. Both JSON number forms are covered this way.
    const QJsonValue stored = far == std::trunc(far) && far < 9e18 ? QJsonValue(qint64(far)) : QJsonValue(far);
    seedRefund(u"far"_s, 10, QString(), {{"refundedAt", stored}});
    DovraneDailySummaryPage *page = openSummary();
    // One refund with an impossible time fails the whole load. It is not skipped like the small
    // number in the record cases, which is simply no date.
    EXPECT_FALSE(page->data());
    EXPECT_TRUE(shownText(page, u"dailySummaryErrorText"_s).startsWith(u"تعذر تحميل ملخص اليوم: "_s))
        << shownText(page, u"dailySummaryErrorText"_s).toStdString();
}

// The first value is one millisecond past the limit and still exact as a double, so it tests the
// border itself.
INSTANTIATE_TEST_SUITE_P(Values, DailySummaryFarDates, ::testing::Values(8'640'000'000'000'001.0, 1e17, 1e300));

TEST_F(DailySummaryTest, AReportThatCannotBeShownSaysSoAndFreesTheButton)
{
    NorvoPdfOutput::setPrintHandler([](QByteArray, QString) -> QCoro::Task<bool> {
        throw NorvoError(u"الطابعة غير متاحة"_s);
        // Never reached, but it makes the lambda a coroutine. The exception is then stored in the
        // task and appears when the page awaits it; without this line it would be thrown straight
        // from the call.
        co_return false;
    });
    DovraneDailySummaryPage *page = openSummary();
    QSignalSpy finished(page, &DovraneDailySummaryPage::pdfFinished);
    tap(findShown<QPushButton>(page, u"dailySummaryPdf"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(barText(), u"تعذر إنشاء PDF: الطابعة غير متاحة"_s);
    EXPECT_FALSE(page->isBusy());
    // The button is looked up anew and not kept from before the tap, so the check also holds if
    // the page was rebuilt while busy. Its normal caption has to be back as well.
    auto *button = findShown<QPushButton>(page, u"dailySummaryPdf"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), u"تحميل PDF لكل عمليات اليوم"_s);
}

} // namespace
