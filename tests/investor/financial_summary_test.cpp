// The two financial summaries against the stand-in, signed in as a real accounts department and as
// founders: which of a record's fee, paid and remaining fields give its figures (the fee rules for
// a record that holds tuitionFee, older records from their payments net of refunds), a student
// counted in two schools by name, the founder's fee rules, and a failed load that ends in its error
// rather than an endless indicator.
#include "ui_fixture.h"
#include "widget_input.h"

#include "accounts/school_accounts_page.h"
#include "investor/founder_financial_summary_page.h"
#include "investor/investor_financial_summary_page.h"
#include "investor/investor_school_students_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/pro_card.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <memory>

namespace {

const QString kSummaryPassword = u"summary-pass-1"_s;

using Figures = InvestorFinancialSummaryPage::StudentFigures;

// --- Which fields give a student's figures

struct FiguresCase
{
    const char *name;
    QVariantMap student;
    double payments;
    double fee;
    double paid;
    double remaining;
    bool completed;
};

void PrintTo(const FiguresCase &c, std::ostream *os)
{
    *os << c.name;
}

class StudentFiguresFromFields : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(StudentFiguresFromFields, FollowTheFieldsThatApply)
{
    const FiguresCase &c = GetParam();
    const Figures f = InvestorFinancialSummaryPage::_studentFigures(c.student, c.payments);
    EXPECT_DOUBLE_EQ(f.fee, c.fee);
    EXPECT_DOUBLE_EQ(f.paid, c.paid);
    EXPECT_DOUBLE_EQ(f.remaining, c.remaining);
    EXPECT_EQ(f.completed(), c.completed);
}

INSTANTIATE_TEST_SUITE_P(
    Records, StudentFiguresFromFields,
    ::testing::Values(
        // tuitionFee present at all: the fee rules decide, whatever the other fee fields say.
        FiguresCase{"tuitionFee zero", {{u"tuitionFee"_s, 0}, {u"totalFee"_s, 900}}, 0, 0, 0, 0, false},
        FiguresCase{"tuitionFee null", {{u"tuitionFee"_s, QVariant::fromValue(nullptr)}, {u"fee"_s, 900}}, 0, 0, 0, 0, false},
        FiguresCase{"tuitionFee not a number", {{u"tuitionFee"_s, u"غير معروف"_s}, {u"annualFee"_s, 900}, {u"tuitionPaid"_s, 100}},
                    0, 0, 100, 0, false},
        FiguresCase{"tuitionFee less its discount",
                    {{u"tuitionFee"_s, 1000}, {u"tuitionDiscountEnabled"_s, true}, {u"tuitionDiscountType"_s, u"percent"_s},
                     {u"tuitionDiscountValue"_s, 10}, {u"tuitionPaid"_s, 900}, {u"tuitionRemaining"_s, 100}},
                    0, 900, 900, 0, true},
        FiguresCase{"tuitionFee as text, paid in part", {{u"tuitionFee"_s, u"1000"_s}, {u"tuitionPaid"_s, u"250"_s}, {u"paidAmount"_s, 900}},
                    0, 1000, 250, 750, false},
        // Without tuitionFee: the first non-zero of each list of fields.
        FiguresCase{"paid and remaining without a fee", {{u"tuitionPaid"_s, 300}, {u"remaining"_s, 200}}, 0, 500, 300, 200, false},
        FiguresCase{"the first non-zero fee field", {{u"tuition_fee"_s, 0}, {u"totalFee"_s, u"abc"_s}, {u"fees"_s, 700}, {u"received"_s, 700}},
                    0, 700, 700, 0, true},
        FiguresCase{"only a remaining figure", {{u"tuition_remaining"_s, 250}}, 0, 250, 0, 250, false},
        FiguresCase{"an alias fee with an alias remaining", {{u"requiredAmount"_s, 800}, {u"amountPaid"_s, 800}, {u"remainingAmount"_s, 50}},
                    0, 800, 800, 0, true},
        FiguresCase{"no figure at all", {{u"fullName"_s, u"طالب"_s}}, 0, 0, 0, 0, false},
        // A fee rules record: its stored paid total (refunds already out of it), whatever its payments.
        FiguresCase{"payments above the stored paid", {{u"tuitionFee"_s, 1000}, {u"tuitionPaid"_s, 400}}, 600, 1000, 400, 600, false},
        FiguresCase{"stored paid above the payments", {{u"tuitionFee"_s, 1000}, {u"tuitionPaid"_s, 700}}, 300, 1000, 700, 300, false},
        FiguresCase{"payments without a stored paid", {{u"tuitionFee"_s, 1000}}, 1200, 1000, 0, 1000, false},
        // An older record: the larger of its stored paid and its payments net of refunds.
        FiguresCase{"older record, payments above the stored paid", {{u"totalFee"_s, 1000}, {u"paidAmount"_s, 400}}, 600, 1000, 600, 400, false},
        FiguresCase{"older record, payments above the fee", {{u"totalFee"_s, 1000}}, 1200, 1000, 1200, 0, true},
        FiguresCase{"payments without any fee field", {{u"tuitionRemaining"_s, 100}}, 400, 500, 400, 100, false}));

// --- The screens against the stand-in

class FinancialSummaryTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1400);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    void signInWith(const QString &username, QJsonObject profile)
    {
        profile.insert(u"fullName"_s, u"حساب الملخص"_s);
        seedAccount(username, kSummaryPassword, profile);
        signInAs(username, kSummaryPassword);
    }

    template <typename Page>
    Page *show(Page *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating() && page->isLoaded(); }));
        return page;
    }

    QWidget *tapAndWaitForTop(QWidget *card)
    {
        const int before = window->depth();
        tap(find<QWidget>(card, u"proCardTapArea"_s));
        EXPECT_TRUE(waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); }));
        return window->depth() == before + 1 ? window->top() : nullptr;
    }

    void popTop()
    {
        const int before = window->depth();
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == before - 1 && !window->isAnimating(); }));
    }

    static QString lineValue(const QWidget *page, const QString &name)
    {
        const auto *line = find<_FinancialLine>(page, name);
        return line ? line->valueText() : QString();
    }

    static QString statusValue(const QWidget *page, const QString &name)
    {
        const auto *card = find<_FinancialStatusCard>(page, name);
        return card ? card->valueText() : QString();
    }

    static void drainFailingReads()
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=path&limit=1"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        for (int i = 0; i < 25 && StandIn::http(r).status == 500; ++i) {
        }
    }

    static QVariantMap school(const QString &id, const QVariantMap &data)
    {
        QVariantMap document = data;
        document.insert(u"_documentId"_s, id);
        return document;
    }

    std::unique_ptr<NorvoNavigator> window;
};

// Two schools of the department and a third it does not hold; a student counted in both by id and
// by name, one marked deleted, two older records read from their payments (one with a refund, one
// overpaid).
void seedDepartmentSchools()
{
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة النور الأهلية"}});
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة الأمل"}});
    const auto student = [](const QString &id, QJsonObject fields) { StandIn::seedDocument(u"students"_s, id, fields); };
    const auto payment = [](const QString &id, QJsonObject fields) {
        StandIn::seedDocument(u"tuition_payments"_s, id, fields);
    };
    // a: fee 1000, paid 400 stored, payments 600 less a refund of 100: paid 500.
    student(u"a"_s, {{"schoolId", "s1"}, {"fullName", "أ"}, {"totalFee", 1000}, {"tuitionPaid", 400}});
    payment(u"pa1"_s, {{"schoolId", "s1"}, {"studentId", "a"}, {"amount", 350}});
    payment(u"pa2"_s, {{"schoolId", "s1"}, {"studentId", "a"}, {"amount", "250"}});
    StandIn::seedDocument(u"tuition_payment_refunds"_s, u"ra1"_s,
                          {{"schoolId", "s1"}, {"studentId", "a"}, {"paymentId", "pa1"}, {"amount", 100}});
    // b: fee 1000, an older payment of 1200 under paidAmount: completed; its surplus pays no one else's fee.
    student(u"b"_s, {{"schoolId", "s1"}, {"fullName", "ب"}, {"totalFee", 1000}});
    payment(u"pb1"_s, {{"schoolId", "s1"}, {"studentId", "b"}, {"paidAmount", 1200}});
    // c: of s1 by id and of s2 by name: fee 500 (paid 300 + remaining 200) in both.
    student(u"c"_s, {{"schoolId", "s1"}, {"schoolName", "الأمل للبنين"}, {"tuitionPaid", 300}, {"remaining", 200}});
    // d: marked deleted by the manager, still counted: fully paid.
    student(u"d"_s, {{"schoolId", "s2"}, {"isDeleted", true}, {"tuitionFee", 500}, {"tuitionPaid", 500}});
    // Another department's school: neither counted nor read.
    student(u"x"_s, {{"schoolId", "s9"}, {"tuitionFee", 7000}});
    payment(u"px1"_s, {{"schoolId", "s9"}, {"studentId", "x"}, {"amount", 7000}});
}

QList<QVariantMap> departmentSchools()
{
    return {QVariantMap{{u"_documentId"_s, u"s1"_s}, {u"name"_s, u"مدرسة النور الأهلية"_s}},
            QVariantMap{{u"_documentId"_s, u"s2"_s}, {u"name"_s, u"مدرسة الأمل"_s}}};
}

TEST_F(FinancialSummaryTest, TheDepartmentsSummaryAddsUpItsSchoolsAndOpensEachInSummaryMode)
{
    signInWith(u"inv.summary"_s, {{"role", "investor"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
    seedDepartmentSchools();

    auto *page = show(new InvestorFinancialSummaryPage(departmentSchools()));
    EXPECT_EQ(shownText(page, u"investorFinancialSummaryTitle"_s), u"الملخص المالي"_s);
    // s1: a 1000/500, b 1000/1200, c 500/300; s2: c 500/300, d 500/500.
    EXPECT_EQ(lineValue(page, u"investorFinancialSummaryFees"_s), u"3,500 دينار"_s);
    EXPECT_EQ(lineValue(page, u"investorFinancialSummaryPaid"_s), u"2,800 دينار"_s);
    EXPECT_EQ(lineValue(page, u"investorFinancialSummaryRemaining"_s), u"900 دينار"_s);
    EXPECT_EQ(find<_FinancialLine>(page, u"investorFinancialSummaryFees"_s)->label(), u"مجموع الأقساط"_s);
    EXPECT_EQ(find<_FinancialLine>(page, u"investorFinancialSummaryRemaining"_s)->label(), u"المبالغ المتبقية"_s);
    EXPECT_EQ(statusValue(page, u"investorFinancialSummaryCompleted"_s), u"2"_s);
    EXPECT_EQ(statusValue(page, u"investorFinancialSummaryWaiting"_s), u"3"_s);
    EXPECT_EQ(find<_FinancialStatusCard>(page, u"investorFinancialSummaryWaiting"_s)->label(), u"بانتظار التسديد"_s);
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());

    struct Card { QString id; QString name; QString line; };
    for (const Card &c : {Card{u"s1"_s, u"مدرسة النور الأهلية"_s, u"الطلاب: 3\nالمستلم: 2,000 — المتبقي: 700"_s},
                          Card{u"s2"_s, u"مدرسة الأمل"_s, u"الطلاب: 2\nالمستلم: 800 — المتبقي: 200"_s}}) {
        auto *card = find<ProCard>(page, u"investorFinancialSummarySchool_"_s + c.id);
        ASSERT_NE(card, nullptr) << c.id.toStdString();
        EXPECT_EQ(card->title(), c.name);
        EXPECT_EQ(card->subtitle(), c.line);
        auto *students = qobject_cast<InvestorSchoolStudentsPage *>(tapAndWaitForTop(card));
        ASSERT_NE(students, nullptr);
        EXPECT_EQ(students->objectName(), u"investorSchoolStudentsPage"_s);
        EXPECT_EQ(students->schoolId(), c.id);
        EXPECT_EQ(students->schoolName(), c.name);
        EXPECT_TRUE(students->summaryMode());
        popTop();
    }
}

TEST_F(FinancialSummaryTest, WithoutSchoolsEveryFigureIsZero)
{
    signInWith(u"inv.summary.none"_s, {{"role", "investor"}});
    auto *page = show(new InvestorFinancialSummaryPage({}));
    for (const QString &line : {u"Fees"_s, u"Paid"_s, u"Remaining"_s})
        EXPECT_EQ(lineValue(page, u"investorFinancialSummary"_s + line), u"0 دينار"_s);
    EXPECT_EQ(statusValue(page, u"investorFinancialSummaryCompleted"_s), u"0"_s);
    EXPECT_TRUE(page->findChildren<ProCard *>().isEmpty());
}

TEST_F(FinancialSummaryTest, AFailedPaymentsReadLeavesTheStoredPaidAmountsAndSaysSo)
{
    signInWith(u"inv.summary.pay"_s, {{"role", "investor"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
    seedDepartmentSchools();
    // The students' read is served; every read after it fails.
    StandIn::delayNext(u"/rest/v1/norvo_documents"_s, 1, 1, "GET");
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    auto *page = show(new InvestorFinancialSummaryPage(departmentSchools()));
    drainFailingReads();
    // a counts its stored 400, b nothing: 400 + 0 + 300 + 300 + 500.
    EXPECT_EQ(lineValue(page, u"investorFinancialSummaryPaid"_s), u"1,500 دينار"_s);
    EXPECT_EQ(lineValue(page, u"investorFinancialSummaryFees"_s), u"3,500 دينار"_s);
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر قراءة الدفعات: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
}

// --- The founder's summary, for both kinds of founder account

struct FounderKind
{
    const char *name;
    QJsonObject profile;
};

void PrintTo(const FounderKind &k, std::ostream *os)
{
    *os << k.name;
}

class FounderFinancialSummaryTest : public FinancialSummaryTest, public ::testing::WithParamInterface<FounderKind> {};

TEST_P(FounderFinancialSummaryTest, FollowsTheFeeRulesAndOpensTheFolderReadOnly)
{
    QJsonObject profile = GetParam().profile;
    profile.insert(u"schoolIds"_s, QJsonArray{"s1", "s2"});
    signInWith(u"founder.summary"_s, profile);
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"schoolName", "ثانوية الرافدين للبنين"}});
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {});
    const auto student = [](const QString &id, QJsonObject fields) { StandIn::seedDocument(u"students"_s, id, fields); };
    // Other fee and paid fields, a remaining figure and payments are not the fee rules' to read.
    student(u"f1"_s, {{"schoolId", "s1"}, {"totalFee", 900}, {"paidAmount", 500}, {"tuitionRemaining", 400}});
    StandIn::seedDocument(u"tuition_payments"_s, u"pf1"_s, {{"schoolId", "s1"}, {"studentId", "f1"}, {"amount", 900}});
    // The net fee, after its discount, paid: completed.
    student(u"f2"_s, {{"schoolId", "s1"}, {"tuitionFee", 1000}, {"tuitionPaid", "1000"}, {"tuitionDiscountEnabled", true},
                      {"tuitionDiscountType", "amount"}, {"tuitionDiscountValue", 200}});
    // Of s2 by id, of s1 by its school name: counted in both; "1,200" is no number here.
    student(u"f3"_s, {{"schoolId", "s2"}, {"schoolName", "الرافدين"}, {"tuitionFee", 600}, {"tuitionPaid", "1,200"},
                      {"isDeleted", true}});
    // A fee of 0 paid all the same: waiting, and its paid amount still counts.
    student(u"f4"_s, {{"school", QJsonObject{{"id", "s2"}}}, {"schoolId", "s2"}, {"tuitionPaid", 50}});

    const QList<QVariantMap> schools{school(u"s1"_s, {{u"schoolName"_s, u"ثانوية الرافدين للبنين"_s}}),
                                     school(u"s2"_s, {})};
    auto *page = show(new FounderFinancialSummaryPage(schools));
    ASSERT_EQ(shownText(page, u"founderFinancialSummaryMessage"_s), QString());
    // s1: f1 0/0, f2 800/1000, f3 600/0; s2: f3 600/0, f4 0/50 (which lowers no one's remaining).
    EXPECT_EQ(lineValue(page, u"founderFinancialSummaryFees"_s), u"2,000 دينار"_s);
    EXPECT_EQ(lineValue(page, u"founderFinancialSummaryPaid"_s), u"1,050 دينار"_s);
    EXPECT_EQ(lineValue(page, u"founderFinancialSummaryRemaining"_s), u"1,200 دينار"_s);
    EXPECT_EQ(statusValue(page, u"founderFinancialSummaryCompleted"_s), u"1"_s);
    EXPECT_EQ(statusValue(page, u"founderFinancialSummaryWaiting"_s), u"4"_s);

    struct Card { QString id; QString name; QString line; };
    for (const Card &c : {Card{u"s1"_s, u"ثانوية الرافدين للبنين"_s, u"الطلاب: 3\nالمستلم: 1,000 — المتبقي: 600"_s},
                          Card{u"s2"_s, u"مدرسة"_s, u"الطلاب: 2\nالمستلم: 50 — المتبقي: 600"_s}}) {
        auto *card = find<ProCard>(page, u"founderFinancialSummarySchool_"_s + c.id);
        ASSERT_NE(card, nullptr) << c.id.toStdString();
        EXPECT_EQ(card->title(), c.name);
        EXPECT_EQ(card->subtitle(), c.line);
        auto *folder = qobject_cast<SchoolAccountsPage *>(tapAndWaitForTop(card));
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->schoolId(), c.id);
        EXPECT_EQ(folder->schoolName(), c.name);
        EXPECT_EQ(folder->accent().rgba(), 0xFFF59E0Bu);
        EXPECT_TRUE(folder->readOnly());
        EXPECT_EQ(folder->investorKey(), QString());
        popTop();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, FounderFinancialSummaryTest,
    ::testing::Values(FounderKind{"investor with the founder mark", {{"role", "investor"}, {"isFounder", true}}},
                      FounderKind{"founder role", {{"role", "founder"}}}));

// --- A failed load

TEST_F(FinancialSummaryTest, AFailedStudentsReadShowsTheErrorInPlaceOfTheIndicator)
{
    signInWith(u"inv.summary.fail"_s, {{"role", "investor"}, {"isFounder", true}, {"schoolIds", QJsonArray{"s1"}}});
    StandIn::seedDocument(u"students"_s, u"a"_s, {{"schoolId", "s1"}, {"tuitionFee", 100}});
    const QList<QVariantMap> schools{school(u"s1"_s, {{u"name"_s, u"مدرسة النور"_s}})};
    struct Screen { QString name; std::function<QWidget *()> make; };
    const QList<Screen> screens{
        {u"investorFinancialSummary"_s, [&] { return new InvestorFinancialSummaryPage(schools); }},
        {u"founderFinancialSummary"_s, [&] { return new FounderFinancialSummaryPage(schools); }}};
    for (const Screen &screen : screens) {
        StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
        QWidget *page = screen.make();
        bool ended = false;
        bool ok = true;
        const auto finished = [&](bool shown) {
            ended = true;
            ok = shown;
        };
        if (auto *investor = qobject_cast<InvestorFinancialSummaryPage *>(page))
            QObject::connect(investor, &InvestorFinancialSummaryPage::loadFinished, finished);
        else
            QObject::connect(qobject_cast<FounderFinancialSummaryPage *>(page), &FounderFinancialSummaryPage::loadFinished,
                             finished);
        window->push(page);
        ASSERT_TRUE(waitUntil([&] { return ended; })) << screen.name.toStdString();
        drainFailingReads();
        EXPECT_FALSE(ok);
        const QString message = shownText(page, screen.name + u"Message"_s);
        EXPECT_TRUE(message.startsWith(u"تعذر تحميل الملخص: "_s)) << message.toStdString();
        EXPECT_GT(message.size(), QStringLiteral("تعذر تحميل الملخص: ").size());
        EXPECT_EQ(findShown<QProgressBar>(page, screen.name + u"Loading"_s), nullptr) << screen.name.toStdString();
        EXPECT_EQ(find<_FinancialLine>(page, screen.name + u"Fees"_s), nullptr);
        popTop();
    }
}

} // namespace
