// The accounts department's home, signed in as a real investor account: the school list, header
// and active school for a table of profiles, the tiles' subtitles and the screens they open with
// the home's list, the refunds tile, the grid's columns by width, a failed and a changing school
// list, the account switcher, sign-out and the sign-in gate.
#include "ui_fixture.h"
#include "widget_input.h"

#include "accounting/dovrane_daily_accountant_page.h"
#include "accounting/dovrane_daily_summary_page.h"
#include "accounting/dovrane_payment_schedule_page.h"
#include "accounting/refund_registry_page.h"
#include "committee/exam_committee_motion.h"
#include "investor/investor_accounts_page.h"
#include "investor/investor_financial_summary_page.h"
#include "investor/investor_home_page.h"
#include "investor/investor_schools_page.h"
#include "investor/investor_students_stats_page.h"
#include "investor/transport_fees_page.h"
#include "pages/about_page.h"
#include "pages/account_switcher_sheet.h"
#include "pages/auth_gate.h"
#include "services/account_manager.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "utils/record_text.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_tile_grid.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QToolButton>
#include <memory>

namespace {

// Shared by the seeding, the sign-in and the saved account of the gate test, which all have to use
// the same password.
const QString kInvestorHomePassword = u"investor-home-1"_s;

// The schools, by name: s3 "أ", s1 "ب", s2 "ج"; s4 is named in no profile.
void seedInvestorHomeSchools()
{
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "ب"}});
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "ج"}});
    StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"name", "أ"}});
    // Exists on the server but is linked to no account, so a home that read all schools instead of
    // the profile's own would show it and fail the list checks.
    StandIn::seedDocument(u"schools"_s, u"s4"_s, {{"name", "د"}});
}

// Keeps the list's order, so an equality check covers the sorting as well as the content.
QStringList idsOf(const QList<QVariantMap> &schools)
{
    QStringList ids;
    for (const QVariantMap &school : schools)
        ids << RecordText::documentId(school);
    return ids;
}

// Each test starts with the schools seeded and a window 1000 wide that holds only a blank page.
// The tests push a home on it, tap tiles and follow the window's depth to see what opened.
class InvestorHomeTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        seedInvestorHomeSchools();
        newWindow(1000);
    }

    void TearDown() override
    {
        // The pages have to be destroyed before the count of running motions is read below; a tile
        // still alive could rightly be animating.
        window.reset();
        UiTest::TearDown();
        EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0) << "a tile's motion outlived the home";
    }

    // Also called in the middle of a test to change the width. Assigning the new window destroys
    // the old one with its pages, so pointers to an earlier home must not be used afterwards.
    void newWindow(int width)
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(width, 1400);
        // The blank page stays at the bottom, so a home can be popped without emptying the window.
        window->push(new QWidget);
        window->show();
    }

    // A real investor account under the user name with the record's fields, signed in; the record
    // with its uid, as the gate passes it.
    QVariantMap signInInvestor(const QString &username, QJsonObject record)
    {
        // The record is a copy, so cases can reuse theirs, and the role is set whatever the case
        // holds.
        record.insert(u"role"_s, u"investor"_s);
        const QString uid = seedAccount(username, kInvestorHomePassword, record);
        signInAs(username, kInvestorHomePassword);
        QVariantMap profile = record.toVariantMap();
        // Added after seeding, because only seedAccount knows the uid; the stored record does not
        // carry it as a field.
        profile.insert(u"uid"_s, uid);
        return profile;
    }

    // Opens the home and waits for its first school list (or error).
    InvestorHomePage *openHome(const QVariantMap &profile)
    {
        auto *home = new InvestorHomePage(profile);
        window->push(home);
        // Error also ends the wait, so the failure test can use this helper; other tests check the
        // state or the schools themselves.
        EXPECT_TRUE(waitUntil([&] {
            return home->state() != InvestorHomePage::State::Loading && !window->isAnimating();
        }));
        return home;
    }

    // Taps the tile and waits for a new page on top.
    QWidget *tapAndWaitForTop(_InvestorActionCard *card)
    {
        // The depth is taken before the tap, so the helper works from any level of the stack. If
        // no page arrives it returns null, which the callers' casts pass on to their null checks.
        const int before = window->depth();
        tap(card);
        EXPECT_TRUE(waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); }))
            << card->title().toStdString();
        return window->depth() == before + 1 ? window->top() : nullptr;
    }

    // An ASSERT inside a helper ends only the helper, so after a failed pop the test carries on
    // with the page still on top.
    void popTop()
    {
        const int before = window->depth();
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == before - 1 && !window->isAnimating(); }));
    }

    // Reads past the client until the stand-in answers them again: injected failures the home did
    // not use up.
    static void drainFailingReads()
    {
        StandIn::Request r;
        // Has to be the path that failNext was given, as only requests to it use up the injected
        // failures.
        r.path = u"/rest/v1/norvo_documents?select=path&limit=1"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        // The request in the condition does the work, so the body is empty. It stops at the first
        // answer that is not 500. With 20 failures injected, at most 20 are left and the 21st read
        // gets through, so 25 is enough and still bounds the loop.
        for (int i = 0; i < 25 && StandIn::http(r).status == 500; ++i) {
        }
    }

    std::unique_ptr<NorvoNavigator> window;
};

// --- The school list, the header and the active school

TEST_F(InvestorHomeTest, TheSchoolListHeaderAndActiveSchoolFollowTheProfile)
{
    // The shown list and the active school are separate results: the list comes from schoolIds and
    // the schools found, while an active school may be one that is not in the list.
    struct Case
    {
        const char *what;
        QJsonObject record;
        QStringList shown;
        // A single shown school gives the fixed text; any other number, 0 included, gives the line
        // with the count.
        QString headerLine;
        QString active;
    };
    // The active school is the trimmed schoolId, then school_id if that is blank, and then the
    // only id listed. So "  s2 " makes s2 active although just s1 and s3 are shown. With "s1", ""
    // and "s9" one school is shown, but two ids that are not blank are listed, so none is active.
    // A plain text in schoolIds counts as no list, and its "s1" is not used for the active school
    // either.
    const Case cases[] = {
        {"one listed school", {{"schoolIds", QJsonArray{"s1"}}}, {u"s1"_s}, u"مدرسة الدوفران"_s, u"s1"_s},
        {"a padded schoolId outside the list",
         {{"schoolId", "  s2 "}, {"schoolIds", QJsonArray{"s1", "s3"}}},
         {u"s3"_s, u"s1"_s},
         u"المدارس المرتبطة: 2"_s,
         u"s2"_s},
        {"a blank id and a missing school", {{"schoolIds", QJsonArray{"s1", "", "s9"}}}, {u"s1"_s},
         u"مدرسة الدوفران"_s, QString()},
        {"school_id after a blank schoolId",
         {{"schoolId", " "}, {"school_id", "s3"}, {"schoolIds", QJsonArray{"s2", "s3"}}},
         {u"s3"_s, u"s2"_s},
         u"المدارس المرتبطة: 2"_s,
         u"s3"_s},
        {"no list at all", {{"schoolId", "s1"}}, {}, u"المدارس المرتبطة: 0"_s, u"s1"_s},
        {"a list that is no list", {{"schoolIds", "s1"}}, {}, u"المدارس المرتبطة: 0"_s, QString()},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject record = c.record;
        record.insert(u"fullName"_s, u"قسم الحسابات"_s);
        // Numbered user names, inv.case1 to inv.case6, keep the accounts of the cases apart.
        const QVariantMap profile = signInInvestor(u"inv.case"_s + QString::number(++n), record);
        InvestorHomePage *home = openHome(profile);
        ASSERT_EQ(home->state(), InvestorHomePage::State::Schools);
        EXPECT_EQ(idsOf(home->schools()), c.shown);
        // The ids must match the list exactly, order included, and leave out those without a
        // school, such as "s9".
        EXPECT_EQ(home->shownSchoolIds(), c.shown);
        EXPECT_EQ(home->activeAccountingSchoolId(), c.active);
        ASSERT_NE(home->header(), nullptr);
        EXPECT_EQ(home->header()->name(), u"قسم الحسابات"_s);
        EXPECT_EQ(home->header()->roleTitle(), u"حسابات الدوفران"_s);
        EXPECT_EQ(home->header()->description(), c.headerLine);
        // The cap in the header is also a control: the switcher test taps it by this name.
        EXPECT_EQ(home->header()->leading()->objectName(), u"investorHomeCap"_s);
        // Without schools only the refunds tile is inert; every other tile still opens.
        for (_InvestorActionCard *card : home->cards()) {
            const bool refunds = card == home->card(InvestorHomePage::RefundsCard);
            EXPECT_EQ(card->hasAction(), !(refunds && c.shown.isEmpty())) << card->title().toStdString();
        }
        // The home is removed while its account is still signed in; signing out afterwards leaves
        // the next case a clean start.
        popTop();
        wait(AuthService::signOut());
    }
}

TEST_F(InvestorHomeTest, TheNamesAndKeyFallBackAsTheProfileLacksThem)
{
    // Only provides a session. The homes below get hand-made profiles, because a real one always
    // carries a uid and would never reach the later fallbacks.
    signInInvestor(u"inv.names"_s, {{"schoolIds", QJsonArray{"s1"}}});
    struct Case { const char *what; QVariantMap profile; QString name; QString key; };
    // The name is fullName, then name, then the default text; the key is the uid, then the
    // document id, then whatever name was found. The third case has neither id, so "حسن" is both
    // name and key, and the empty profile uses the default text for both.
    const Case cases[] = {
        {"uid first", {{u"uid"_s, u"u1"_s}, {u"_documentId"_s, u"d1"_s}, {u"fullName"_s, u"علي"_s}}, u"علي"_s, u"u1"_s},
        {"the document id next", {{u"_documentId"_s, u"d1"_s}, {u"name"_s, u"حسن"_s}}, u"حسن"_s, u"d1"_s},
        {"the display name as the key", {{u"name"_s, u"حسن"_s}}, u"حسن"_s, u"حسن"_s},
        {"nothing at all", {}, u"المستثمر"_s, u"المستثمر"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InvestorHomePage *home = openHome(c.profile);
        EXPECT_EQ(home->displayName(), c.name);
        EXPECT_EQ(home->investorKey(), c.key);
        EXPECT_EQ(home->header()->name(), c.name);
        // The accounts menu is handed the same key.
        auto *menu = qobject_cast<InvestorAccountsPage *>(tapAndWaitForTop(home->card(InvestorHomePage::AccountsCard)));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->investorKey(), c.key);
        // Two pops: the first closes the accounts menu, the second the home.
        popTop();
        popTop();
    }
}

// --- The tiles

TEST_F(InvestorHomeTest, EachTileShowsItsTextsAndOpensItsScreenWithTheHomesList)
{
    // schoolId is s3 while the list begins with s1, so the pages that take an active school can be
    // told apart from ones that take the first listed id.
    const QVariantMap profile = signInInvestor(
        u"inv.tiles"_s, {{"fullName", "حسابات المدارس"}, {"schoolId", "s3"}, {"schoolIds", QJsonArray{"s1", "s3"}}});
    InvestorHomePage *home = openHome(profile);
    const QString key = profile.value(u"uid"_s).toString();
    // The order by name, s3 "أ" before s1 "ب", not the order in the profile. Each page that is
    // given schools must receive this sorted list.
    const QStringList ids{u"s3"_s, u"s1"_s};

    // In the order of cards(), as the loop below compares titles and subtitles by index. A tile
    // that moves must move in both lists.
    const QStringList titles{u"المدارس"_s, u"الملخص المالي"_s, u"الحسابات"_s, u"المبالغ المسترجعة للطلاب"_s,
                             u"أجور النقل"_s, u"الإعدادات"_s, u"السجل اليومي"_s, u"ملخص اليوم"_s,
                             u"حول البرنامج"_s, u"طلابي"_s};
    // The two empty entries belong to the schools and the financial summary tiles, which must then
    // hide the subtitle and not leave a blank line.
    const QStringList subtitles{QString(), QString(), u"الأقساط والدفعات والوصولات لمدارسك"_s,
                                u"لا توجد استرجاعات مسجلة"_s, u"تحديد أجور النقل للطلاب"_s,
                                u"تحديد تواريخ الدفعات للطلاب بدون إرسال إشعارات"_s,
                                u"استلامات اليوم وتسليم الأموال للمؤسسة"_s, u"كل عمليات الحسابات حسب اليوم مع PDF"_s,
                                u"معلومات تطبيق الدوفران والتواصل"_s, u"أعداد الطلاب في المدارس المرتبطة بك"_s};
    ASSERT_EQ(home->cards().size(), 10);
    for (int i = 0; i < 10; ++i) {
        _InvestorActionCard *card = home->cards().at(i);
        EXPECT_EQ(card->title(), titles.at(i));
        EXPECT_EQ(card->subtitle(), subtitles.at(i));
        EXPECT_EQ(card->showsSubtitle(), !subtitles.at(i).isEmpty()) << i;
        EXPECT_TRUE(card->hasAction()) << i;
    }
    EXPECT_EQ(shownText(home, u"investorHomeSectionTitle"_s), u"الإدارة والمتابعة"_s);
    EXPECT_EQ(shownText(home, u"investorHomeTitle"_s), u"الحسابات"_s);
    EXPECT_EQ(find<QToolButton>(home, u"investorHomeSwitchAccount"_s)->toolTip(), u"تبديل حسابات الجهاز"_s);
    EXPECT_EQ(find<QToolButton>(home, u"investorHomeSignOut"_s)->toolTip(), u"تسجيل الخروج"_s);
    // The tiles fade in once shown.
    ASSERT_TRUE(waitUntil([&] { return home->cards().first()->entranceProgress() >= 1.0; }));

    using Home = InvestorHomePage;
    const auto schoolIdsOf = [](QWidget *page) {
        QStringList found;
        for (const QVariant &school : page->property("schools").toList())
            found << RecordText::documentId(school.toMap());
        return found;
    };
    {
        // Each page is checked in a block of its own and popped at its end, because the next tile
        // can be tapped only when the home is back on top.
        auto *page = qobject_cast<InvestorSchoolsPage *>(tapAndWaitForTop(home->card(Home::SchoolsCard)));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(idsOf(page->schools()), ids);
        popTop();
    }
    {
        auto *page = qobject_cast<InvestorFinancialSummaryPage *>(
            tapAndWaitForTop(home->card(Home::FinancialSummaryCard)));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(idsOf(page->schools()), ids);
        popTop();
    }
    {
        auto *page = qobject_cast<InvestorAccountsPage *>(tapAndWaitForTop(home->card(Home::AccountsCard)));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(idsOf(page->schools()), ids);
        // The key is the uid here, as the profile has one.
        EXPECT_EQ(page->investorKey(), key);
        popTop();
    }
    {
        auto *page = qobject_cast<RefundRegistryPage *>(tapAndWaitForTop(home->card(Home::RefundsCard)));
        ASSERT_NE(page, nullptr);
        // The register takes ids instead of school records, still in the order of the names.
        EXPECT_EQ(page->schoolIds(), ids);
        EXPECT_EQ(page->title(), u"المبالغ المسترجعة للطلاب"_s);
        EXPECT_TRUE(page->canClearBenefit());
        popTop();
    }
    {
        auto *page = qobject_cast<TransportFeesPage *>(tapAndWaitForTop(home->card(Home::TransportFeesCard)));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(idsOf(page->schools()), ids);
        popTop();
    }
    {
        auto *page = qobject_cast<DovranePaymentSchedulePage *>(tapAndWaitForTop(home->card(Home::SettingsCard)));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(idsOf(page->schools()), ids);
        popTop();
    }
    {
        auto *page = qobject_cast<DovraneDailyAccountantPage *>(tapAndWaitForTop(home->card(Home::DailyAccountantCard)));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(idsOf(page->schools()), ids);
        // The active school from the profile's schoolId is handed on as the preferred one.
        EXPECT_EQ(page->preferredSchoolId(), u"s3"_s);
        EXPECT_EQ(page->investorKey(), key);
        // The accounts department may make entries here, unlike the founder, for whom the same
        // page opens read-only.
        EXPECT_FALSE(page->isReadOnly());
        // Lets the page finish its first load before it is popped, so that it is not destroyed
        // halfway through.
        ASSERT_TRUE(waitUntil([&] { return page->state() != DovraneDailyAccountantPage::State::Loading; }));
        popTop();
    }
    {
        auto *page = qobject_cast<DovraneDailySummaryPage *>(tapAndWaitForTop(home->card(Home::DailySummaryCard)));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(idsOf(page->schools()), ids);
        EXPECT_EQ(page->activeSchoolId(), u"s3"_s);
        // The page must start on the active school, not merely know it.
        EXPECT_EQ(page->selectedSchool(), u"s3"_s);
        popTop();
    }
    EXPECT_NE(qobject_cast<AboutPage *>(tapAndWaitForTop(home->card(Home::AboutCard))), nullptr);
    popTop();
    {
        auto *page = qobject_cast<InvestorStudentsStatsPage *>(tapAndWaitForTop(home->card(Home::StudentsStatsCard)));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(idsOf(page->schools()), ids);
        // Waits for the figures to load, so the pop does not cut the page's reads short.
        ASSERT_TRUE(waitUntil([&] { return page->isLoaded(); }));
        popTop();
    }
}

// The first home shows the count moving from 0 to 2 to 3 while it stays open. It is popped before
// the second home, which has no schools, is opened.
TEST_F(InvestorHomeTest, TheRefundsTileCountsItsSchoolsRefundsLiveAndIsInertWithoutSchools)
{
    const QVariantMap profile = signInInvestor(u"inv.refunds"_s, {{"schoolIds", QJsonArray{"s1"}}});
    InvestorHomePage *home = openHome(profile);
    _InvestorActionCard *refunds = home->card(InvestorHomePage::RefundsCard);
    EXPECT_EQ(refunds->subtitle(), u"لا توجد استرجاعات مسجلة"_s);
    // A count of 0 still opens the register.
    QWidget *page = tapAndWaitForTop(refunds);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), u"refundRegistryPage"_s);
    popTop();

    // Seeded while the home is open, so the tile has to pick the refunds up by itself. Two belong
    // to s1; the one of s2 must be left out, which gives 2. Unlike the founder's card, this one
    // shows no amount.
    StandIn::seedDocument(u"tuition_payment_refunds"_s, u"r1"_s, {{"schoolId", "s1"}, {"amount", 1000}});
    StandIn::seedDocument(u"tuition_payment_refunds"_s, u"r2"_s, {{"schoolId", "s1"}, {"amount", 500}});
    StandIn::seedDocument(u"tuition_payment_refunds"_s, u"other"_s, {{"schoolId", "s2"}, {"amount", 9}});
    EXPECT_TRUE(waitUntil([&] { return refunds->subtitle() == u"2 عملية استرجاع"_s; })) << refunds->subtitle().toStdString();
    EXPECT_EQ(home->refundCount(), 2);
    // A second change shows that the tile goes on listening after its first update.
    StandIn::seedDocument(u"tuition_payment_refunds"_s, u"r3"_s, {{"schoolId", "s1"}, {"amount", 10}});
    EXPECT_TRUE(waitUntil([&] { return refunds->subtitle() == u"3 عملية استرجاع"_s; })) << refunds->subtitle().toStdString();
    popTop();

    // This profile has a uid but no schoolIds, so the list is empty and there are no schools to
    // count refunds for.
    InvestorHomePage *empty = openHome({{u"uid"_s, u"x"_s}});
    refunds = empty->card(InvestorHomePage::RefundsCard);
    EXPECT_FALSE(refunds->hasAction());
    const int depth = window->depth();
    tap(refunds);
    // A page pushed by way of the event queue would appear only now, so the depth is compared
    // after the queue has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->depth(), depth);
    // The other tiles still open their screens with the empty list.
    auto *schools = qobject_cast<InvestorSchoolsPage *>(tapAndWaitForTop(empty->card(InvestorHomePage::SchoolsCard)));
    ASSERT_NE(schools, nullptr);
    EXPECT_TRUE(schools->schools().isEmpty());
}

// Plain TEST without the fixture: the functions are static and need no window, account or server.
TEST(InvestorHomeRules, GridColumnsAndTexts)
{
    struct Case { int width; int columns; };
    // Both sides of each limit: 1180 gives five columns and 1179 four, 900 gives four and 899
    // three. Even a width of 320 keeps three, the smallest number here.
    for (const Case c : {Case{1500, 5}, Case{1180, 5}, Case{1179, 4}, Case{900, 4}, Case{899, 3}, Case{320, 3}})
        EXPECT_EQ(InvestorHomePage::columnsFor(c.width), c.columns) << c.width;
    EXPECT_EQ(InvestorHomePage::schoolsLine(0), u"المدارس المرتبطة: 0"_s);
    // Just one school has a text without a number; 0 and 3 both use the counted line.
    EXPECT_EQ(InvestorHomePage::schoolsLine(1), u"مدرسة الدوفران"_s);
    EXPECT_EQ(InvestorHomePage::schoolsLine(3), u"المدارس المرتبطة: 3"_s);
    EXPECT_EQ(InvestorHomePage::refundsLine(0), u"لا توجد استرجاعات مسجلة"_s);
    EXPECT_EQ(InvestorHomePage::refundsLine(12), u"12 عملية استرجاع"_s);
}

// The profile is signed in once, and each width gets a new window and a new home, as the grid's
// columns depend on the width it is laid out in.
TEST_F(InvestorHomeTest, TheGridTakesItsColumnsFromTheWidthItHas)
{
    const QVariantMap profile = signInInvestor(u"inv.grid"_s, {{"schoolIds", QJsonArray{"s1"}}});
    struct Case { int window; int columns; };
    // The grid is narrower than its window because of the side padding. 1600 still leaves it at
    // least 1180 for five columns, 1100 falls in the range for four, and 800 is below 900 and
    // gives three.
    for (const Case c : {Case{1600, 5}, Case{1100, 4}, Case{800, 3}}) {
        SCOPED_TRACE(c.window);
        newWindow(c.window);
        InvestorHomePage *home = openHome(profile);
        DovraneTileGrid *grid = home->grid();
        // The grid has no useful size until the layout has run, so both a real width and the
        // expected columns are waited for before anything is measured.
        ASSERT_TRUE(waitUntil([&] { return grid->width() > 0 && grid->columns() == c.columns; }))
            << "grid " << grid->width() << " columns " << grid->columns();
        // The content has a maximum width with padding on both sides, so the grid stops growing at
        // that limit however wide the window is.
        EXPECT_LE(grid->width(), InvestorHomePage::maxContentWidth - 2 * InvestorHomePage::sidePadding);
        const QWidget *tile = home->cards().first();
        // Width and height are whole pixels, so the ratio can miss the exact aspect slightly; the
        // tolerance covers that rounding.
        EXPECT_NEAR(qreal(tile->width()) / tile->height(), InvestorHomePage::tileAspect, 0.03);
        // The grid is as tall as its rows.
        EXPECT_EQ(grid->height(), grid->heightForWidth(grid->width()));
    }
}

// --- The live school list

TEST_F(InvestorHomeTest, AFailedSchoolListShowsItsMessageAndLeavesTheBarUsable)
{
    const QVariantMap profile = signInInvestor(u"inv.fail"_s, {{"schoolIds", QJsonArray{"s1"}}});
    // Twenty failures instead of one, so that the home still ends in Error if the read is repeated
    // before it gives up. Only GET requests are hit. It is armed after the sign-in, which must
    // succeed.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    InvestorHomePage *home = openHome(profile);
    // Uses up what is left of the twenty, so that no later read runs into an injected failure. The
    // home keeps the state it already reached.
    drainFailingReads();
    EXPECT_EQ(home->state(), InvestorHomePage::State::Error);
    const QString message = shownText(home, u"investorHomeError"_s);
    EXPECT_TRUE(message.startsWith(u"تعذر تحميل المدارس: "_s)) << message.toStdString();
    // Longer than the bare prefix, so the message must also carry some detail of the error.
    EXPECT_GT(message.size(), QStringLiteral("تعذر تحميل المدارس: ").size());
    // findShown looks for a visible grid, so no tiles may be on screen while the list has failed.
    EXPECT_EQ(findShown<QWidget>(home, u"investorHomeGrid"_s), nullptr);
    // Switching accounts and signing out do not need the school list, and they are the user's way
    // out of a home that failed to load.
    EXPECT_TRUE(find<QToolButton>(home, u"investorHomeSwitchAccount"_s)->isEnabled());
    EXPECT_TRUE(find<QToolButton>(home, u"investorHomeSignOut"_s)->isEnabled());
}

TEST_F(InvestorHomeTest, ARenamedOrNewlyListedSchoolRebuildsTheListAndHeader)
{
    // s7 is linked but has no document yet, so the home opens with two schools and has to keep
    // watching the third id.
    const QVariantMap profile = signInInvestor(u"inv.live"_s, {{"schoolIds", QJsonArray{"s1", "s2", "s7"}}});
    InvestorHomePage *home = openHome(profile);
    ASSERT_EQ(idsOf(home->schools()), (QStringList{u"s1"_s, u"s2"_s}));
    // Seeding an existing id again changes its name. From "ج" to "آ", s2 moves ahead of s1 "ب", so
    // the list must be sorted anew and not just relabelled.
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "آ"}});
    ASSERT_TRUE(waitUntil([&] { return idsOf(home->schools()) == QStringList{u"s2"_s, u"s1"_s}; }));
    StandIn::seedDocument(u"schools"_s, u"s7"_s, {{"name", "ي"}});
    // Waits on the size first, so that the order and the header are checked against the finished
    // list; "ي" puts s7 last.
    ASSERT_TRUE(waitUntil([&] { return home->schools().size() == 3; }));
    EXPECT_EQ(idsOf(home->schools()), (QStringList{u"s2"_s, u"s1"_s, u"s7"_s}));
    EXPECT_EQ(home->header()->description(), u"المدارس المرتبطة: 3"_s);
    // The schools tile hands on the new list.
    auto *page = qobject_cast<InvestorSchoolsPage *>(tapAndWaitForTop(home->card(InvestorHomePage::SchoolsCard)));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(idsOf(page->schools()), (QStringList{u"s2"_s, u"s1"_s, u"s7"_s}));
}

// --- Switching and leaving

TEST_F(InvestorHomeTest, TheCapAndTheBarOpenTheSwitcherOfAccountsDepartmentsOnly)
{
    const QVariantMap profile = signInInvestor(u"inv.switch"_s, {{"schoolIds", QJsonArray{"s1"}}});
    // Two saved accounts of different roles, so the sheet has something to filter: only the
    // investor may be listed, which gives a size of 1.
    wait(AccountManager::saveVerifiedAccount(
        SavedAccount{u"i-uid"_s, u"saved.investor"_s, u"p-1"_s, u"حسابات"_s, u"investor"_s, QString()}));
    wait(AccountManager::saveVerifiedAccount(
        SavedAccount{u"t-uid"_s, u"saved.teacher"_s, u"p-2"_s, u"مدرس"_s, u"teacher"_s, QString()}));
    InvestorHomePage *home = openHome(profile);
    // Waits for the bottom sheet and keeps it through the assignment inside the condition. The
    // switcher may be the sheet's content itself or sit deeper inside it, so both are tried.
    // Returns null if neither is found.
    const auto openedSheet = [&]() -> AccountSwitcherSheet * {
        NorvoBottomSheet *bottom = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (bottom = NorvoBottomSheet::current(home)) != nullptr; }));
        if (!bottom)
            return nullptr;
        auto *sheet = qobject_cast<AccountSwitcherSheet *>(bottom->content());
        return sheet ? sheet : bottom->findChild<AccountSwitcherSheet *>();
    };

    tap(find<QWidget>(home, u"investorHomeCap"_s));
    AccountSwitcherSheet *sheet = openedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), AccountSwitcherSheet::Mode::AccountsOnly);
    // The saved accounts are read after the sheet opens, so the list is counted only once loading
    // is over.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
    ASSERT_EQ(sheet->accounts().size(), 1);
    EXPECT_EQ(sheet->accounts().first().role, u"investor"_s);
    NorvoBottomSheet::of(sheet)->close();
    // The first sheet must be gone before the second is opened; otherwise openedSheet would find
    // the old one and the button in the bar would go untested.
    ASSERT_TRUE(waitUntil([&] { return NorvoBottomSheet::current(home) == nullptr; }));

    find<QToolButton>(home, u"investorHomeSwitchAccount"_s)->click();
    sheet = openedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), AccountSwitcherSheet::Mode::AccountsOnly);
    NorvoBottomSheet::of(sheet)->close();
    ASSERT_TRUE(waitUntil([&] { return NorvoBottomSheet::current(home) == nullptr; }));
}

TEST_F(InvestorHomeTest, TheGateBuildsTheHomeAndSignOutForgetsTheAccountThenEndsTheSession)
{
    // The returned profile is not used: the gate has to load the record for the signed-in account
    // itself and pass it to the home.
    signInInvestor(u"inv.gate"_s, {{"fullName", "حسابات البوابة"}, {"schoolIds", QJsonArray{"s1", "s3"}}});
    // Saves the account on the device first, so that the empty list after signing out proves it
    // was removed. The size of 1 checks this starting point.
    wait(AccountManager::saveCurrentAccount(kInvestorHomePassword, u"inv.gate"_s));
    ASSERT_EQ(wait(AccountManager::getAccounts()).size(), 1);
    auto *gate = new AuthGate;
    window->push(gate);
    // The gate finds the session and the role by itself, so its screen is waited for before the
    // home is looked up inside it.
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"home:investor"_s; })) << gate->screenKey().toStdString();
    auto *home = gate->screen()->findChild<InvestorHomePage *>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->profile().value(u"fullName"_s), u"حسابات البوابة"_s);
    // The record was stored without a uid, so the gate must have added it; without it the key
    // would fall back to another field.
    EXPECT_EQ(home->investorKey(), currentUid());
    ASSERT_TRUE(waitUntil([&] { return idsOf(home->schools()) == QStringList{u"s3"_s, u"s1"_s}; }));

    find<QToolButton>(home, u"investorHomeSignOut"_s)->click();
    // The gate returns to the login screen once the session has ended, and only then are the user
    // and the saved accounts checked.
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"login"_s; })) << gate->screenKey().toStdString();
    EXPECT_FALSE(AuthService::auth().currentUser().has_value());
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty());
}

// The role is investor in both homes, so isFounder alone decides, and the gate has to test it
// before choosing by role.
TEST_F(InvestorHomeTest, AFounderStillGetsTheFounderHome)
{
    signInInvestor(u"inv.founder"_s, {{"isFounder", true}, {"schoolIds", QJsonArray{"s1"}}});
    auto *gate = new AuthGate;
    window->push(gate);
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"home:founder"_s; })) << gate->screenKey().toStdString();
    // The key names the screen, while this checks the pages really built: no accounts department
    // home may be among them.
    EXPECT_EQ(gate->screen()->findChild<InvestorHomePage *>(), nullptr);
}

} // namespace
