// The three screens the accounts department's home opens with its school list, signed in as a
// real investor account: the accounts menu's cards and what they open, the schools list, and the
// student counts (every stored record of a school, the total, a failed read, no schools).
#include "ui_fixture.h"
#include "widget_input.h"

#include "accounts/school_accounts_page.h"
#include "accounting/payment_registry_page.h"
#include "investor/investor_accounts_page.h"
#include "investor/investor_school_students_page.h"
#include "investor/investor_schools_page.h"
#include "investor/investor_students_stats_page.h"
#include "investor/teacher_salaries_page.h"
#include "ui/norvo_navigator.h"
#include "widgets/pro_card.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <memory>

namespace {

const QString kInvestorMenuPassword = u"investor-menu-1"_s;

// The home's list as it hands it on: s3 "أ" first, then s1 which has no name.
QList<QVariantMap> menuSchools()
{
    // Ids travel under _documentId here. The second entry has no name key at all, so a screen has
    // to supply its own title for it, and the tests below expect مدرسة.
    return {QVariantMap{{u"_documentId"_s, u"s3"_s}, {u"name"_s, u"أ"_s}},
            QVariantMap{{u"_documentId"_s, u"s1"_s}}};
}

// Signs in one investor account per test and keeps a navigator window on show, so that cards can
// be tapped and the pages they open read back from the top of the stack.
class InvestorMenuTest : public UiTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first and its tear-down last, so the account and the window live
        // entirely inside it.
        UiTest::SetUp();
        // The uid is kept because the pages take it as their investor key. The account holds s1
        // and s3, the same two schools as menuSchools(); s2 stays outside it.
        investorUid = seedAccount(u"inv.menu"_s, kInvestorMenuPassword,
                                  {{"role", "investor"}, {"fullName", "حسابات"}, {"schoolIds", QJsonArray{"s1", "s3"}}});
        signInAs(u"inv.menu"_s, kInvestorMenuPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1200);
        // An empty page forms the bottom of the stack, so each page under test is pushed onto
        // something and can be popped again.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes before the base fixture is torn down, the reverse of the order in SetUp.
        window.reset();
        UiTest::TearDown();
    }

    // Returns the pointer it was given with its concrete type, so callers need no cast. The check
    // is an EXPECT because a gtest ASSERT can't be used in a function that returns a value.
    template <typename Page>
    Page *show(Page *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Taps the card and waits for a new page on top.
    QWidget *tapAndWaitForTop(ProCard *card)
    {
        // Taken before the tap, as the wait is for exactly one page more than this. If no page
        // arrives the result is null, qobject_cast passes the null on, and the caller's ASSERT_NE
        // ends the test.
        const int before = window->depth();
        tap(find<QWidget>(card, u"proCardTapArea"_s));
        EXPECT_TRUE(waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); }))
            << card->title().toStdString();
        return window->depth() == before + 1 ? window->top() : nullptr;
    }

    // An ASSERT that fails here leaves only this helper, not the calling test.
    void popTop()
    {
        const int before = window->depth();
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == before - 1 && !window->isAnimating(); }));
    }

    // Two waits are needed: show() covers the animation and isLoaded() the read. A failed read has
    // to end as loaded too, since the failure test also opens its page through here.
    InvestorStudentsStatsPage *openCounts(QList<QVariantMap> schools)
    {
        auto *page = show(new InvestorStudentsStatsPage(std::move(schools)));
        EXPECT_TRUE(waitUntil([&] { return page->isLoaded(); }));
        return page;
    }

    // Uses up the failures failNext() still has queued. The request sits in the loop's condition,
    // so the loop ends at the first answer other than 500. With 20 queued, 25 rounds are enough to
    // reach the end of them.
    static void drainFailingReads()
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=path&limit=1"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        for (int i = 0; i < 25 && StandIn::http(r).status == 500; ++i) {
        }
    }

    QString investorUid;
    std::unique_ptr<NorvoNavigator> window;
};

// Keeps the order of the cards, so one comparison checks both the titles and their order.
QStringList titlesOf(const QList<ProCard *> &cards)
{
    QStringList titles;
    for (const ProCard *card : cards)
        titles << card->title();
    return titles;
}

// --- The accounts menu

TEST_F(InvestorMenuTest, TheAccountsMenuListsTheLedgerThePayrollAndOneFolderPerSchool)
{
    auto *menu = show(new InvestorAccountsPage(menuSchools(), investorUid));
    EXPECT_EQ(shownText(menu, u"investorAccountsTitle"_s), u"حسابات مدارسي"_s);
    const QList<ProCard *> cards = menu->cards();
    // Two fixed cards and one per school make 2 + 2 = 4. The test must stop here on another size,
    // because at(0) to at(3) follow.
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(titlesOf(cards), (QStringList{u"سجل المدفوعات"_s, u"رواتب المدرسين"_s, u"أ"_s, u"مدرسة"_s}));
    EXPECT_EQ(cards.at(0)->subtitle(), u"المبالغ المستلمة والمصروفة حسب الشخص"_s);
    EXPECT_EQ(cards.at(1)->subtitle(), u"إضافة المدرسين وتسجيل الرواتب الشهرية"_s);
    EXPECT_EQ(cards.at(2)->subtitle(), u"الأقساط والدفعات والوصولات"_s);
    EXPECT_EQ(cards.at(3)->subtitle(), u"الأقساط والدفعات والوصولات"_s);

    // The cast checks which page the card opened: it is null for a page of another type as well as
    // for no page.
    auto *ledger = qobject_cast<PaymentRegistryPage *>(tapAndWaitForTop(cards.at(0)));
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(ledger->investorKey(), investorUid);
    // The remaining cards belong to the menu, so it has to be on top again before the next tap.
    popTop();

    auto *payroll = qobject_cast<TeacherSalariesPage *>(tapAndWaitForTop(cards.at(1)));
    ASSERT_NE(payroll, nullptr);
    EXPECT_EQ(payroll->objectName(), u"teacherSalariesPage"_s);
    // This page's key and schools are read as Qt properties by name. An unknown name yields an
    // invalid QVariant, which turns into an empty string or list and fails the checks.
    EXPECT_EQ(payroll->property("investorKey").toString(), investorUid);
    // The payroll gets the schools in another shape than the menu did: id in place of _documentId,
    // and the missing name already filled in.
    const QVariantList payrollSchools = payroll->property("schools").toList();
    ASSERT_EQ(payrollSchools.size(), 2);
    EXPECT_EQ(payrollSchools.at(0).toMap(), (QVariantMap{{u"id"_s, u"s3"_s}, {u"name"_s, u"أ"_s}}));
    EXPECT_EQ(payrollSchools.at(1).toMap(), (QVariantMap{{u"id"_s, u"s1"_s}, {u"name"_s, u"مدرسة"_s}}));
    popTop();

    // The card index is the school's place in the list plus the two fixed cards, so s3 is card 2
    // and s1 is card 3.
    struct Folder { int card; QString id; QString name; };
    for (const Folder &f : {Folder{2, u"s3"_s, u"أ"_s}, Folder{3, u"s1"_s, u"مدرسة"_s}}) {
        auto *folder = qobject_cast<SchoolAccountsPage *>(tapAndWaitForTop(cards.at(f.card)));
        ASSERT_NE(folder, nullptr) << f.card;
        EXPECT_EQ(folder->schoolId(), f.id);
        EXPECT_EQ(folder->schoolName(), f.name);
        EXPECT_EQ(folder->accent(), SchoolAccountsPage::kAmber);
        // Compared with the literal colour as well as with the constant, so a change to the
        // constant's own value fails too.
        EXPECT_EQ(folder->accent().rgba(), 0xFFF59E0Bu);
        EXPECT_FALSE(folder->readOnly());
        EXPECT_EQ(folder->investorKey(), investorUid);
        popTop();
    }
}

// --- The schools list

TEST_F(InvestorMenuTest, TheSchoolsListOpensEachSchoolsStudents)
{
    auto *page = show(new InvestorSchoolsPage(menuSchools()));
    EXPECT_EQ(shownText(page, u"investorSchoolsTitle"_s), u"مدارسي"_s);
    EXPECT_EQ(find<QLabel>(page, u"investorSchoolsEmpty"_s), nullptr);
    const QList<ProCard *> cards = page->cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(titlesOf(cards), (QStringList{u"أ"_s, u"مدرسة"_s}));
    struct Opened { int card; QString id; QString name; };
    for (const Opened &o : {Opened{0, u"s3"_s, u"أ"_s}, Opened{1, u"s1"_s, u"مدرسة"_s}}) {
        EXPECT_EQ(cards.at(o.card)->subtitle(), u"عرض الصفوف والطلاب والأقساط"_s);
        auto *students = qobject_cast<InvestorSchoolStudentsPage *>(tapAndWaitForTop(cards.at(o.card)));
        ASSERT_NE(students, nullptr);
        EXPECT_EQ(students->objectName(), u"investorSchoolStudentsPage"_s);
        EXPECT_EQ(students->schoolId(), o.id);
        EXPECT_EQ(students->schoolName(), o.name);
        // From this list a school opens with its tools, not in the summary form.
        EXPECT_FALSE(students->summaryMode());
        popTop();
    }
}

// The menu keeps its two fixed cards, the list shows its message and the counts show a zero total.
// The pages simply pile up on the stack, as no step here goes back to an earlier one.
TEST_F(InvestorMenuTest, WithoutSchoolsEachScreenShowsItsEmptyForm)
{
    auto *menu = show(new InvestorAccountsPage({}, investorUid));
    EXPECT_EQ(titlesOf(menu->cards()), (QStringList{u"سجل المدفوعات"_s, u"رواتب المدرسين"_s}));

    auto *schools = show(new InvestorSchoolsPage({}));
    EXPECT_TRUE(schools->cards().isEmpty());
    EXPECT_EQ(shownText(schools, u"investorSchoolsEmpty"_s), u"لا توجد مدارس مرتبطة بهذا الحساب"_s);

    InvestorStudentsStatsPage *counts = openCounts({});
    EXPECT_EQ(shownText(counts, u"investorStudentsStatsTotal"_s), u"0"_s);
    EXPECT_TRUE(counts->findChildren<QLabel *>(u"investorStudentsStatsSchoolCount"_s).isEmpty());
}

// --- The student counts

TEST_F(InvestorMenuTest, EveryStoredStudentRecordOfASchoolCountsAndTheTotalAddsThemUp)
{
    const auto student = [](const QString &id, const QString &school, QJsonObject fields = {}) {
        fields.insert(u"schoolId"_s, school);
        fields.insert(u"fullName"_s, u"طالب "_s + id);
        StandIn::seedDocument(u"students"_s, id, fields);
    };
    // s1: two live records, one the manager marked deleted, one waiting for the manager; one removed
    // by the document layer does not count.
    student(u"a1"_s, u"s1"_s);
    student(u"a2"_s, u"s1"_s);
    student(u"a3"_s, u"s1"_s, {{"isDeleted", true}});
    student(u"a4"_s, u"s1"_s, {{"registrationStatus", "pending_manager"}, {"pendingManagerAssignment", true}});
    student(u"a5"_s, u"s1"_s, {{"_deleted", true}});
    for (int i = 1; i <= 5; ++i)
        student(u"b"_s + QString::number(i), u"s3"_s);
    // s2 is not in the list given to the page, so this record must not reach the total.
    student(u"c1"_s, u"s2"_s);

    InvestorStudentsStatsPage *page = openCounts(menuSchools());
    EXPECT_EQ(shownText(page, u"investorStudentsStatsTitle"_s), u"طلابي"_s);
    // Five records of s3 and a1 to a4 of s1: 5 + 4 = 9.
    EXPECT_EQ(shownText(page, u"investorStudentsStatsTotal"_s), u"9"_s);
    struct Row { QString id; QString name; QString count; };
    for (const Row &row : {Row{u"s3"_s, u"أ"_s, u"5"_s}, Row{u"s1"_s, u"مدرسة"_s, u"4"_s}}) {
        // The name and count labels carry the same object names in each card, so they are looked
        // up inside the card found by the school's id.
        QWidget *card = find<QWidget>(page, u"investorStudentsStatsSchool_"_s + row.id);
        ASSERT_NE(card, nullptr) << row.id.toStdString();
        EXPECT_EQ(find<QLabel>(card, u"investorStudentsStatsSchoolName"_s)->text(), row.name);
        EXPECT_EQ(find<QLabel>(card, u"investorStudentsStatsSchoolCount"_s)->text(), row.count);
    }
    // The cards follow the list's order.
    const QList<QLabel *> names = page->findChildren<QLabel *>(u"investorStudentsStatsSchoolName"_s);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.at(0)->text(), u"أ"_s);

    // Calls the counting step directly. Its result is a hash keyed by school id and has no order,
    // which is why the order is checked on the labels above.
    const QHash<QString, int> counts = wait(InvestorStudentsStatsPage::_loadCounts(menuSchools()));
    EXPECT_EQ(counts, (QHash<QString, int>{{u"s3"_s, 5}, {u"s1"_s, 4}}));
}

TEST_F(InvestorMenuTest, AFailedReadShowsItsErrorInPlaceOfAllCounts)
{
    // With one record stored for s3, a read that got through would have something to count.
    StandIn::seedDocument(u"students"_s, u"a1"_s, {{"schoolId", "s3"}});
    // Queued before the page opens, and limited to GET requests on this path.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    InvestorStudentsStatsPage *page = openCounts(menuSchools());
    // The page has already settled on its error; failures still queued would hit whichever read
    // comes next.
    drainFailingReads();
    const QString message = shownText(page, u"investorStudentsStatsMessage"_s);
    EXPECT_TRUE(message.startsWith(u"تعذر تحميل الإحصائيات: "_s)) << message.toStdString();
    // Longer than the fixed prefix, so some error text follows it.
    EXPECT_GT(message.size(), QStringLiteral("تعذر تحميل الإحصائيات: ").size());
    EXPECT_EQ(findShown<QWidget>(page, u"investorStudentsStatsList"_s), nullptr);
    EXPECT_TRUE(page->findChildren<QLabel *>(u"investorStudentsStatsTotal"_s).isEmpty());
}

} // namespace
