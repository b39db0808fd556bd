// One school's tuition totals on every screen that shows them, signed in as the role that opens
// each: a student on an 80 % discount whose payment was partly refunded, beside a plain student.
// Each screen shows the net fees, the paid money net of the refund (taken out once) and what the
// students still owe, the same figures everywhere.
#include "ui_fixture.h"

#include "accounts/school_accounts_page.h"
#include "investor/founder_financial_summary_page.h"
#include "investor/investor_financial_summary_page.h"
#include "ui/norvo_navigator.h"
#include "widgets/pro_card.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace {

const QString kTotalsPassword = u"totals-pass-1"_s;
const QString kTotalsSchool = u"مدرسة النور الأهلية"_s;

enum class TotalsKind { SchoolAccounts, DepartmentSummary, FounderSummary };

// One screen together with the role that opens it. `readOnly` matters only for the school accounts
// page, and `name` becomes part of the test's name.
struct TotalsScreen
{
    const char *name;
    QJsonObject profile;
    TotalsKind kind;
    bool readOnly = false;
};

// GoogleTest finds this function through the namespace of its argument and prints the screen's
// name in place of the raw bytes of the struct.
void PrintTo(const TotalsScreen &s, std::ostream *os)
{
    *os << s.name;
}

// Seeds the same school, students, payments and refund for every screen, so a difference between
// two screens can come only from how they add the figures up.
class TuitionTotalsOnEveryScreen : public UiTest, public ::testing::WithParamInterface<TotalsScreen>
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", kTotalsSchool}});
        // Fee 1,500,000 less 80 %: 300,000, paid in one payment of which 200,000 was given back. The
        // refund lowered the stored paid total, as every refund does.
        StandIn::seedDocument(u"students"_s, u"discounted"_s,
                              {{"schoolId", "s1"}, {"fullName", "سارة خالد العلي"}, {"gradeName", "الرابع"},
                               {"tuitionFee", 1500000}, {"tuitionDiscountEnabled", true},
                               {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 80},
                               {"tuitionPaid", 100000}, {"tuitionRemaining", 200000}});
        StandIn::seedDocument(u"tuition_payments"_s, u"pay1"_s,
                              {{"schoolId", "s1"}, {"studentId", "discounted"}, {"amount", 300000}});
        // The refund exists twice in the data: as this record and as the already lowered
        // `tuitionPaid` of 100000 (300000 less 200000). A screen that subtracts the record from
        // that field once more would arrive at -100000 for this student.
        StandIn::seedDocument(u"tuition_payment_refunds"_s, u"ref1"_s,
                              {{"schoolId", "s1"}, {"studentId", "discounted"}, {"paymentId", "pay1"},
                               {"amount", 200000}, {"benefitAmount", 100000}});
        // Fee 4,000,000, no discount, 1,650,000 paid.
        StandIn::seedDocument(u"students"_s, u"plain"_s,
                              {{"schoolId", "s1"}, {"fullName", "علي حسن"}, {"gradeName", "الرابع"},
                               {"tuitionFee", 4000000}, {"tuitionPaid", 1650000}, {"tuitionRemaining", 2350000}});
        StandIn::seedDocument(u"tuition_payments"_s, u"pay2"_s,
                              {{"schoolId", "s1"}, {"studentId", "plain"}, {"amount", 1650000}});

        // The parameter brings only the role; the name and the school are added here, so the
        // accounts differ in nothing else.
        QJsonObject profile = GetParam().profile;
        profile.insert(u"fullName"_s, u"حساب المجاميع"_s);
        profile.insert(u"schoolIds"_s, QJsonArray{"s1"});
        seedAccount(u"totals.user"_s, kTotalsPassword, profile);
        signInAs(u"totals.user"_s, kTotalsPassword);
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

    std::unique_ptr<NorvoNavigator> window;
};

QList<QVariantMap> totalsSchools()
{
    return {QVariantMap{{u"_documentId"_s, u"s1"_s}, {u"id"_s, u"s1"_s}, {u"name"_s, kTotalsSchool}}};
}

TEST_P(TuitionTotalsOnEveryScreen, ShowTheNetFeesThePaidMoneyNetOfRefundsAndWhatIsStillOwed)
{
    const TotalsScreen &screen = GetParam();
    // Fees are 300000 + 4000000, paid is 100000 + 1650000, and remaining is 200000 + 2350000.
    // Taking the refund out twice would show 1,550,000 as paid, and leaving out the discount would
    // show fees of 5,500,000.
    const QStringList right{u"4,300,000"_s, u"1,750,000"_s, u"2,550,000"_s};
    // These words are parts of the widgets' object names, so "Fees" leads to
    // accountsSummaryFeesValue here and to investorFinancialSummaryFees on the department's page.
    // Their order matches that of `right`.
    const QStringList items{u"Fees"_s, u"Paid"_s, u"Remaining"_s};
    QStringList shown;
    if (screen.kind == TotalsKind::SchoolAccounts) {
        auto *page = new SchoolAccountsPage(kTotalsSchool, u"s1"_s, SchoolAccountsPage::kAmber, screen.readOnly);
        window->push(page);
        // The summary widget becoming visible is the sign that the figures are ready to be read.
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating() && findShown<QWidget>(page, u"accountsSummary"_s); }));
        for (const QString &item : items)
            shown << shownText(page, u"accountsSummary"_s + item + u"Value"_s);
    } else {
        const bool department = screen.kind == TotalsKind::DepartmentSummary;
        // The cast gives both branches a common type, since pointers to two different derived
        // pages do not convert to each other.
        FinancialSummaryPage *page = department
            ? static_cast<FinancialSummaryPage *>(new InvestorFinancialSummaryPage(totalsSchools()))
            : new FounderFinancialSummaryPage(totalsSchools());
        const QString name = department ? u"investorFinancialSummary"_s : u"founderFinancialSummary"_s;
        window->push(page);
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating() && page->isLoaded(); }));
        for (const QString &item : items) {
            const auto *row = find<_FinancialLine>(page, name + item);
            // A line that is not found adds an empty string, so the comparison at the end fails
            // with the whole list in view and no null pointer is used. The currency word is
            // removed so that one list of expected figures serves all screens.
            shown << (row ? row->valueText().remove(u" دينار"_s) : QString());
        }
        const auto *card = find<ProCard>(page, name + u"School_s1"_s);
        ASSERT_NE(card, nullptr);
        // The school's own card must agree with the totals above it; it is the only place here
        // where the number of students is checked.
        EXPECT_EQ(card->subtitle(), u"الطلاب: 2\nالمستلم: 1,750,000 — المتبقي: 2,550,000"_s);
    }
    EXPECT_EQ(shown, right);
}

// The last lambda turns each `name` into the test's suffix, so the names must be unique and
// consist of letters, digits or underscores. The founder opens the accounts page read-only and
// must see the same figures there.
INSTANTIATE_TEST_SUITE_P(
    Screens, TuitionTotalsOnEveryScreen,
    ::testing::Values(TotalsScreen{"SchoolAccountsHeader", {{"role", "investor"}}, TotalsKind::SchoolAccounts},
                      TotalsScreen{"DepartmentSummary", {{"role", "investor"}}, TotalsKind::DepartmentSummary},
                      TotalsScreen{"FounderSummary", {{"role", "founder"}}, TotalsKind::FounderSummary},
                      TotalsScreen{"FounderSchoolAccounts", {{"role", "founder"}}, TotalsKind::SchoolAccounts, true}),
    [](const ::testing::TestParamInfo<TotalsScreen> &info) { return std::string(info.param.name); });

} // namespace
