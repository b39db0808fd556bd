// The exam committee's home against the stand-in: tiles disabled without schools, each tile's
// screen with its arguments, the unlock banner following the committee's requests live (reviews
// from another session included), the column bound of the window, accents and badges, the account
// switcher's roles and sign-out without asking.
#include "local_backend/backend_probe.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/exam_committee_hero_card.h"
#include "committee/exam_committee_home_page.h"
#include "committee/exam_committee_motion.h"
#include "investor/investor_subjects_activity_page.h"
#include "investor/investor_success_rates_page.h"
#include "investor/investor_teachers_page.h"
#include "pages/account_switcher_sheet.h"
#include "services/account_manager.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// The same password seeds the committee account, signs it in and is handed to
// AccountManager::saveCurrentAccount in the sign-out test, so those uses have to stay in step.
const QString kCommitteeHomePassword = u"committee-home-1"_s;

// --- Rules of the tiles

struct CommitteeAccentCase
{
    QString title;
    // Alpha is part of the value: the comparison uses rgba(), so expected colours need the leading
    // 0xFF.
    QRgb accent;
};

class CommitteeActionAccent : public ::testing::TestWithParam<CommitteeAccentCase> {};

// Calls the static rule directly, so no widget, window or account is needed; a failure prints the
// title, which is the input that chose the colour.
TEST_P(CommitteeActionAccent, TheFirstMatchingRuleOfTheTitleGivesTheColour)
{
    EXPECT_EQ(_CommitteeAction::accentFor(GetParam().title).rgba(), GetParam().accent) << GetParam().title.toStdString();
}

// Titles that contain two keywords pin the order of the rules. "تحليل الخطط الشهرية" holds both
// "تحليل" and "شهرية" and must give 0xFF0288D1, while "تحليل الخطط" without the second word gives
// 0xFF00897B. A title that matches no rule, the empty one included, falls back to 0xFF2F6F8F, so
// reordering the rules can change colours without any title changing.
INSTANTIATE_TEST_SUITE_P(
    Titles, CommitteeActionAccent,
    ::testing::Values(CommitteeAccentCase{u"الخطط السنوية"_s, 0xFF6C5CE7}, CommitteeAccentCase{u"الخطط الشهرية"_s, 0xFF0288D1},
                      // "شهرية" comes before "تحليل".
                      CommitteeAccentCase{u"تحليل الخطط الشهرية"_s, 0xFF0288D1},
                      CommitteeAccentCase{u"تحليل الخطط"_s, 0xFF00897B},
                      CommitteeAccentCase{u"مراسلات المدرسين"_s, 0xFF2E7D32},
                      CommitteeAccentCase{u"أسئلة المدرسين"_s, 0xFFE67E22},
                      CommitteeAccentCase{u"تسليم الأسئلة"_s, 0xFFE67E22},
                      CommitteeAccentCase{u"سجل الدرجات"_s, 0xFFC0392B},
                      // "درجات" alone is not "الدرجات".
                      CommitteeAccentCase{u"درجات الطلاب"_s, 0xFF2F6F8F},
                      CommitteeAccentCase{u"نسب النجاح"_s, 0xFF8E44AD}, CommitteeAccentCase{u"نشاط المواد"_s, 0xFF16A085},
                      CommitteeAccentCase{u"معلومات المدرسين"_s, 0xFF2F6F8F}, CommitteeAccentCase{QString(), 0xFF2F6F8F}));

struct CommitteeBadgeCase
{
    int count;
    QString badge;
    // The subtitle wanted from the page's static function for the same count; at 0 it is the
    // tile's ordinary description instead of a number.
    QString gradeChangesSubtitle;
};

class CommitteeActionBadgeText : public ::testing::TestWithParam<CommitteeBadgeCase> {};

TEST_P(CommitteeActionBadgeText, ShowsTheCountUpTo99AndTheGradeChangeSubtitleTheWholeNumber)
{
    // The badge depends on the count passed to the constructor, so an empty icon, subtitle and tap
    // action are enough here.
    _CommitteeAction tile(QIcon(), u"سجل الدرجات"_s, QString(), [] {}, GetParam().count);
    EXPECT_EQ(tile.badgeText(), GetParam().badge);
    // The same count goes through both functions because they part above 99: 150 gives the badge
    // "99+" but a subtitle that still says 150.
    EXPECT_EQ(ExamCommitteeHomePage::gradeChangesSubtitle(GetParam().count), GetParam().gradeChangesSubtitle);
}

// 0 stands for no badge at all, and 99 and 100 sit on either side of the cap, so an off-by-one in
// the comparison fails one of them.
INSTANTIATE_TEST_SUITE_P(Counts, CommitteeActionBadgeText,
                         ::testing::Values(CommitteeBadgeCase{0, QString(), u"تعديل وحذف واستبدال الدرجات"_s},
                                           CommitteeBadgeCase{1, u"1"_s, u"1 تغيير غير مقروء"_s},
                                           CommitteeBadgeCase{99, u"99"_s, u"99 تغيير غير مقروء"_s},
                                           CommitteeBadgeCase{100, u"99+"_s, u"100 تغيير غير مقروء"_s},
                                           CommitteeBadgeCase{150, u"99+"_s, u"150 تغيير غير مقروء"_s}));

// --- The screen

class CommitteeHomeTest : public UiTest
{
protected:
    // The base fixture is set up first, since the window and the pages in it rely on it. The plain
    // widget gives the navigator a bottom page, so the home is pushed over something as any later
    // screen is. At 1000 wide the home is above the 900 bound and lays out four columns.
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 1400);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window has to go before the base fixture is torn down and before the check below.
        // The running count is static, so a motion still running after its page is destroyed would
        // show up there and also disturb the counts of later tests.
        window.reset();
        UiTest::TearDown();
        EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0) << "a controller outlived the home";
    }

    // A committee account, signed in; its id.
    QString signInCommittee(QJsonObject record = {})
    {
        // The role is forced whatever the caller passed, while the two schools are a default that
        // a record with its own schoolIds replaces.
        record.insert(u"role"_s, u"examCommittee"_s);
        if (!record.contains(u"schoolIds"_s))
            record.insert(u"schoolIds"_s, QJsonArray{u"s1"_s, u"s2"_s});
        // Kept in the fixture because seedUnlock and reviewElsewhere write it into requests; both
        // must therefore be called after this method, or they would carry an empty id.
        committeeUid = seedAccount(u"home.committee"_s, kCommitteeHomePassword, record);
        signInAs(u"home.committee"_s, kCommitteeHomePassword);
        return committeeUid;
    }

    // Pushes a home built from the given profile and returns once the transition is over, so taps
    // and geometry checks do not meet a moving page. The check is an EXPECT because a gtest ASSERT
    // cannot be used in a function that returns a value.
    ExamCommitteeHomePage *showHome(QVariantMap profile)
    {
        auto *home = new ExamCommitteeHomePage(std::move(profile));
        window->push(home);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return home;
    }

    // A profile with schools, which enables the tiles, and with two investors, so that the joined
    // line in the hero card has a separator to check.
    static QVariantMap servingProfile()
    {
        return {{u"fullName"_s, u"لجنة النور"_s},
                {u"schoolIds"_s, QStringList{u"s1"_s, u"s2"_s}},
                {u"investorNames"_s, QStringList{u"شركة الأمل"_s, u"شركة الفجر"_s}}};
    }

    void seedUnlock(const QString &id, const QString &status) const
    {
        StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, id,
                              {{u"planId"_s, u"p_"_s + id}, {u"teacherId"_s, u"t1"_s}, {u"committeeUid"_s, committeeUid},
                               {u"schoolId"_s, u"s1"_s}, {u"status"_s, status}});
    }

    // The committee's review of a request from another device: the write procedure called with the
    // committee's own token, past this client.
    void reviewElsewhere(const QString &id) const
    {
        // The data holds just the new status and the reviewer, hence the merge flag: the request's
        // plan, teacher and school are not sent again.
        const StandIn::HttpResult r = StandIn::postJson(
            u"/rest/v1/rpc/norvo_exam_committee_write"_s,
            QJsonObject{{u"p_collection"_s, u"exam_monthly_plan_edit_requests"_s}, {u"p_document_id"_s, id},
                        {u"p_data"_s, QJsonObject{{u"status"_s, u"approved"_s}, {u"reviewedBy"_s, committeeUid}}},
                        {u"p_merge"_s, true}},
            BackendProbe::userToken(committeeUid, 600));
        // A refused call would leave the request pending and show up later as a banner that never
        // changes; checking here prints the server's answer at the point of failure.
        EXPECT_LT(r.status, 300) << r.body.toStdString();
    }

    // Gives an empty string while there is no banner, so a polling caller can ask again and again
    // without touching a null label.
    static QString bannerLine(ExamCommitteeHomePage *home)
    {
        auto *line = home->findChild<QLabel *>(u"examCommitteeHomeUnlockLine"_s);
        return line ? line->text() : QString();
    }

    // Taps the tile and waits for a new page on top.
    QWidget *tapAndWaitForTop(_CommitteeAction *tile)
    {
        // The depth is taken before the tap and must grow by exactly one. A tap that opens
        // nothing, or two pages, returns null, which the caller has to check before using the
        // page.
        const int before = window->depth();
        tap(tile);
        EXPECT_TRUE(waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); }))
            << tile->title().toStdString();
        return window->depth() == before + 1 ? window->top() : nullptr;
    }

    void backTo(QWidget *home)
    {
        // Pops by identity, not by a number of steps, so it works however deep the opened screen
        // went. The ASSERT below leaves this helper alone; the calling test goes on after a
        // failure.
        window->popUntil([home](QWidget *top) { return top == home; });
        ASSERT_TRUE(waitUntil([&] { return window->top() == home && !window->isAnimating(); }));
    }

    // Owns the navigator for one test; TearDown resets it by hand to control when the pages die.
    std::unique_ptr<NorvoNavigator> window;
    QString committeeUid;
};

// What disables the tiles is the profile handed to the page, not the account: signInCommittee
// still seeds s1 and s2, yet the hero counts 0 schools because the map below has no schoolIds.
TEST_F(CommitteeHomeTest, WithoutSchoolsEveryTileIsFadedAndTakesNoTaps)
{
    signInCommittee();
    ExamCommitteeHomePage *home = showHome({{u"role"_s, u"examCommittee"_s}});
    auto *hero = home->findChild<ExamCommitteeHeroCard *>();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->title(), u"اللجنة الامتحانية"_s);
    // With no investor names the label keeps its prefix, trailing space included, and nothing
    // follows it.
    EXPECT_EQ(hero->subtitle(), u"المستثمرون: "_s);
    EXPECT_EQ(hero->schoolCount(), 0);

    const QList<_CommitteeAction *> tiles = home->actions();
    // Fatal on purpose: an empty list would let the loop below pass without checking a single
    // tile.
    ASSERT_EQ(tiles.size(), 12);
    const int depth = window->depth();
    for (_CommitteeAction *tile : tiles) {
        SCOPED_TRACE(tile->title().toStdString());
        EXPECT_FALSE(tile->hasTapAction());
        EXPECT_DOUBLE_EQ(tile->glowOpacity(), 0.02);
        // Title and subtitle must fade by the same alpha; the next line then bounds that shared
        // value.
        EXPECT_EQ(tile->titleColour().alphaF(), tile->subtitleColour().alphaF());
        EXPECT_LT(tile->titleColour().alphaF(), 0.5f) << "faded";
        EXPECT_EQ(tile->glowMotion(), nullptr) << "a faded tile does not breathe";
        tap(tile);
        QCoreApplication::processEvents();
        EXPECT_FALSE(tile->isPressed());
    }
    // The wait is expected to run out. It comes once after the loop, so a screen opened late by
    // one of the taps is still caught without paying the delay for each tile.
    EXPECT_FALSE(waitUntil([&] { return window->depth() != depth; }, 300)) << "a disabled tile opened a screen";
}

// Walks the tiles by index against a table, tapping each one, checking the page that opens and
// returning to the same home before the next.
TEST_F(CommitteeHomeTest, EachTileOpensItsScreenWithItsArgumentsInOrder)
{
    const QString uid = signInCommittee();
    const QVariantMap profile = servingProfile();
    ExamCommitteeHomePage *home = showHome(profile);
    const QStringList schools{u"s1"_s, u"s2"_s};
    auto *hero = home->findChild<ExamCommitteeHeroCard *>();
    EXPECT_EQ(hero->title(), u"لجنة النور"_s);
    EXPECT_EQ(hero->subtitle(), u"المستثمرون: شركة الأمل، شركة الفجر"_s);
    EXPECT_EQ(hero->schoolCount(), 2);

    // One row per tile. The keys of arguments are property names read from the opened page, so an
    // empty map means that no arguments are checked for that screen.
    struct Opens
    {
        QString title;
        QString subtitle;
        QString page;
        QVariantMap arguments;
        QRgb accent;
    };
    // The row order is the order of home->actions(). Position matters beyond this table: index 5
    // is the grade record whose subtitle is awaited below, and index 8 is the analysis tile used
    // by the press test. Inserting a tile shifts both.
    const QList<Opens> expected{
        {u"معلومات المدرسين"_s, u"المدرسون والمواد"_s, u"investorTeachersPage"_s, {{u"schoolIds"_s, schools}}, 0xFF2F6F8F},
        {u"نسب النجاح"_s, u"حسب المدرس والمادة"_s, u"investorSuccessRatesPage"_s, {{u"schoolIds"_s, schools}}, 0xFF8E44AD},
        {u"نشاط المواد"_s, u"تحضير وامتحانات ودرجات"_s, u"investorSubjectsActivityPage"_s, {{u"schoolIds"_s, schools}},
         0xFF16A085},
        {u"درجات الطلاب"_s, u"الصف والشعبة والطالب وتطبيق القرار"_s, u"examCommitteeStudentGradesPage"_s,
         {{u"profile"_s, profile}, {u"readOnly"_s, false}, {u"title"_s, u"درجات الطلاب"_s}}, 0xFF2F6F8F},
        {u"الخطط اليومية"_s, u"تحديد المدرسين واستلام الخطط اليومية"_s, u"committeeDailyPlansPage"_s,
         {{u"profile"_s, profile}}, 0xFF2F6F8F},
        {u"سجل الدرجات"_s, u"تعديل وحذف واستبدال الدرجات"_s, u"monitorGradeChangesPage"_s,
         {{u"schoolIds"_s, schools}, {u"viewerId"_s, uid}, {u"canEditMarks"_s, true}}, 0xFFC0392B}, // the real audit
        {u"الخطط السنوية"_s, u"المستلمة وغير المستلمة"_s, u"committeeAnnualPlansPage"_s, {{u"schoolIds"_s, schools}},
         0xFF6C5CE7},
        {u"الخطط الشهرية"_s, u"طلب، متابعة، تحليل وإصلاح"_s, u"committeeMonthlyPlansPage"_s, {{u"profile"_s, profile}},
         0xFF0288D1},
        {u"تحليل الخطط"_s, u"وين لازم يوصل المدرس ووين واصل فعلياً"_s, u"examCommitteeAnalysisPage"_s,
         {{u"schoolIds"_s, schools}, {u"teacherUid"_s, QString()}, {u"title"_s, u"تحليل الخطط الشهرية"_s}}, 0xFF00897B},
        {u"مراسلات المدرسين"_s, u"محادثة مباشرة مع المدرسين حسب المدرسة"_s, u"committeeTeacherInboxPage"_s, {},
         0xFF2E7D32}, // the real inbox
        {u"أسئلة المدرسين"_s, u"أرشيف السنوات السابقة والمقارنة"_s, u"examTeacherQuestionArchivePage"_s,
         {{u"profile"_s, profile}}, 0xFFE67E22},
        {u"تسليم الأسئلة"_s, u"المسلّمون وغير المسلّمين"_s, u"committeeQuestionDeliveryPage"_s, {{u"profile"_s, profile}},
         0xFFE67E22},
    };
    const QList<_CommitteeAction *> tiles = home->actions();
    // Guards the indexed access below: at() must not be asked for a tile that the home does not
    // have.
    ASSERT_EQ(tiles.size(), expected.size());
    // The unseen grade changes have been counted (none yet) before the tiles are read.
    ASSERT_TRUE(waitUntil([&] { return tiles.at(5)->subtitle() == expected.at(5).subtitle; }));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Opens &e = expected.at(i);
        _CommitteeAction *tile = tiles.at(i);
        SCOPED_TRACE(e.title.toStdString());
        EXPECT_EQ(tile->title(), e.title);
        EXPECT_EQ(tile->subtitle(), e.subtitle);
        EXPECT_EQ(tile->_accent().rgba(), e.accent);
        EXPECT_EQ(tile->badgeCount(), 0);
        EXPECT_TRUE(tile->hasTapAction());
        QWidget *page = tapAndWaitForTop(tile);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), e.page);
        // A property that the page does not have reads as an invalid QVariant, so an argument
        // dropped on the way to the screen fails here just as a wrong value does.
        for (auto it = e.arguments.cbegin(); it != e.arguments.cend(); ++it)
            EXPECT_EQ(page->property(it.key().toUtf8().constData()), it.value()) << it.key().toStdString();
        // An object name can be set on any widget, so for the three investor screens the class is
        // checked as well.
        if (e.page == u"investorTeachersPage"_s)
            EXPECT_NE(qobject_cast<InvestorTeachersPage *>(page), nullptr) << "the real teachers screen";
        if (e.page == u"investorSuccessRatesPage"_s)
            EXPECT_NE(qobject_cast<InvestorSuccessRatesPage *>(page), nullptr) << "the real success rates screen";
        if (e.page == u"investorSubjectsActivityPage"_s)
            EXPECT_NE(qobject_cast<InvestorSubjectsActivityPage *>(page), nullptr) << "the real activity screen";
        // The tile pointers belong to this home, so it has to be uncovered, not rebuilt, before
        // the next tap.
        backTo(home);
    }
}

TEST_F(CommitteeHomeTest, ATileShrinksWhileHeldAndOpensOnRelease)
{
    signInCommittee();
    ExamCommitteeHomePage *home = showHome(servingProfile());
    _CommitteeAction *tile = home->actions().at(8); // the plan delivery analysis
    // Waits for the entrance to finish, since the resting scale of 1.0 is checked next. The glow
    // motion can be dereferenced because this profile has schools; a disabled tile has none.
    ASSERT_TRUE(waitUntil([&] { return tile->glowMotion()->isRunning() && tile->hasEntered(); }));
    EXPECT_DOUBLE_EQ(tile->scale(), 1.0);
    const QPoint centre = tile->rect().center();
    // Press and release are sent separately, unlike in tap(), so that the held state can be
    // observed between them. The scale is read at once, with no polling in between.
    QTest::mousePress(tile, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(tile->isPressed());
    EXPECT_NEAR(tile->scale(), _CommitteeAction::pressedScale, 1e-9);
    EXPECT_EQ(window->top(), home) << "nothing opens until the release";
    QTest::mouseRelease(tile, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(tile->isPressed());
    ASSERT_TRUE(waitUntil([&] { return window->top() != home && !window->isAnimating(); }));
    EXPECT_EQ(window->top()->objectName(), u"examCommitteeAnalysisPage"_s);
    // The covered home's controllers stand still: whatever runs belongs to the opened screen's own
    // animated background.
    int opened = 0;
    for (const ExamCommitteeMotion *motion : window->top()->findChildren<ExamCommitteeMotion *>())
        opened += motion->isRunning() ? 1 : 0;
    // The static count covers the whole process, so it is compared with the motions found under
    // the top page. If that page ran 2 and a tile of the covered home kept glowing, this would
    // read 3 against 2.
    EXPECT_EQ(ExamCommitteeMotion::runningCount(), opened);
}

// Nothing on the page is touched while the requests change, so each new banner text has to arrive
// through the home's own watching of the requests.
TEST_F(CommitteeHomeTest, TheUnlockBannerFollowsPendingRequestsReviewedFromAnotherSession)
{
    signInCommittee();
    seedUnlock(u"e1"_s, u"pending"_s);
    seedUnlock(u"e2"_s, u"pending"_s);
    seedUnlock(u"e3"_s, u"pending"_s);
    // Already approved, so it must stay out of the count: four requests are seeded and 3 are
    // expected.
    seedUnlock(u"e4"_s, u"approved"_s);
    ExamCommitteeHomePage *home = showHome(servingProfile());
    ASSERT_TRUE(waitUntil([&] { return home->pendingUnlockCount() == 3; }));
    EXPECT_EQ(bannerLine(home), u"3 طلب بانتظار الموافقة أو الرفض"_s);
    EXPECT_TRUE(waitUntil([&] { return shownText(home, u"examCommitteeHomeUnlockTitle"_s) == u"طلبات فتح خطط شهرية"_s; }));

    reviewElsewhere(u"e1"_s);
    ASSERT_TRUE(waitUntil([&] { return bannerLine(home) == u"2 طلب بانتظار الموافقة أو الرفض"_s; }));
    // Two reviews follow without a wait between them. Just the final 0 is awaited, because the
    // home may pass through 1 too quickly for polling to see it.
    reviewElsewhere(u"e2"_s);
    reviewElsewhere(u"e3"_s);
    ASSERT_TRUE(waitUntil([&] { return home->pendingUnlockCount() == 0; }));
    // Polled apart from the count, since the banner widget may outlast the moment the count
    // reaches 0.
    EXPECT_TRUE(waitUntil([&] { return home->findChild<QWidget *>(u"examCommitteeHomeUnlockBanner"_s) == nullptr; }));
    EXPECT_EQ(window->top(), home) << "the banner leaves without leaving the screen";

    // A new request brings it back, and a tap opens the committee's requests.
    seedUnlock(u"e5"_s, u"pending"_s);
    ASSERT_TRUE(waitUntil([&] { return bannerLine(home) == u"1 طلب بانتظار الموافقة أو الرفض"_s; }));
    QWidget *banner = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Looked up afresh on each poll: the earlier banner is gone, and this one may exist before
        // it is visible and able to take a tap.
        banner = home->findChild<QWidget *>(u"examCommitteeHomeUnlockBanner"_s);
        return banner && banner->isVisible();
    })) << "the banner comes into view";
    tap(banner);
    ASSERT_TRUE(waitUntil([&] { return window->top() != home && !window->isAnimating(); }));
    EXPECT_EQ(window->top()->objectName(), u"committeeMonthlyEditRequestsInboxPage"_s);
}

TEST_F(CommitteeHomeTest, AFailedUnlockCountShowsNoBanner)
{
    signInCommittee();
    seedUnlock(u"e1"_s, u"pending"_s);
    // Set after signing in and seeding, so those steps succeed, and before the page exists, so its
    // first read of the requests already meets the error.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 50, 500, "GET");
    ExamCommitteeHomePage *home = nullptr;
    bool failed = false;
    // Built by hand instead of through showHome, so that the signal is connected before the page
    // is pushed and an early emission is not lost.
    home = new ExamCommitteeHomePage(servingProfile());
    QObject::connect(home, &ExamCommitteeHomePage::pendingUnlockCountChanged, home, [&](int count) {
        // One pending request is seeded, so a successful count would report 1; a report of 0 marks
        // the failed read. Waiting for it matters, as the banner is also absent before any answer
        // arrives.
        if (count == 0)
            failed = true;
    });
    window->push(home);
    ASSERT_TRUE(waitUntil([&] { return failed; }));
    EXPECT_EQ(home->findChild<QWidget *>(u"examCommitteeHomeUnlockBanner"_s), nullptr);
}

TEST_F(CommitteeHomeTest, TheWindowsWidthSetsTwoOrFourColumns)
{
    signInCommittee();
    ExamCommitteeHomePage *home = showHome(servingProfile());
    const QList<_CommitteeAction *> tiles = home->actions();
    struct Case
    {
        int width;
        int columns;
    };
    // 899 and 900 pin the bound itself, and the run of widths goes from two columns to four and
    // back, so the grid is tested growing and shrinking on the same page.
    for (const Case c : {Case{899, 2}, Case{900, 4}, Case{1400, 4}, Case{600, 2}}) {
        SCOPED_TRACE(c.width);
        window->resize(c.width, 1400);
        // The column count may change before the tiles are moved. The tile at index c.columns is
        // the first of the second row, so its lying below tile 0 shows that the new layout is in
        // place: index 2 at 899, index 4 at 900.
        ASSERT_TRUE(waitUntil([&] { return home->gridColumns() == c.columns && tiles.at(0)->width() > 0
                                           && tiles.at(c.columns)->y() > tiles.at(0)->y(); }));
        // One row holds the columns, the first tile at the right.
        EXPECT_EQ(tiles.at(c.columns - 1)->y(), tiles.at(0)->y());
        // Right to left: a later index lies further left in the row.
        EXPECT_GT(tiles.at(0)->x(), tiles.at(1)->x());
        // Cells 1.22 times as wide as tall, 10 apart.
        const QRectF card = tiles.at(0)->cardRect().translated(tiles.at(0)->pos());
        // cardRect() is in the tile's own coordinates; adding pos() brings both cards into their
        // parent's, where the gap between them can be measured. Because the first card is on the
        // right, the gap runs from the right edge of the second to the left edge of the first.
        const QRectF next = tiles.at(1)->cardRect().translated(tiles.at(1)->pos());
        EXPECT_NEAR(card.width() / card.height(), ExamCommitteeHomePage::tileAspect, 0.02);
        EXPECT_NEAR(card.left() - next.right(), ExamCommitteeHomePage::tileSpacing, 1.0);
    }
}

TEST_F(CommitteeHomeTest, TheAccountSwitcherOffersManagerInvestorAndCommitteeAccounts)
{
    signInCommittee({{"fullName", "لجنة"}});
    ExamCommitteeHomePage *home = showHome(servingProfile());
    auto *button = find<QAbstractButton>(home, u"examCommitteeHomeSwitchAccount"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), u"تبديل أو إضافة حساب"_s);
    button->click();
    NorvoBottomSheet *bottom = nullptr;
    // The assignment inside the condition is intended: it keeps the sheet found by the successful
    // poll for use below.
    ASSERT_TRUE(waitUntil([&] { return (bottom = NorvoBottomSheet::current(home)) != nullptr; }));
    // The switcher may be the content itself or sit somewhere inside the bottom sheet, so both
    // places are tried.
    auto *sheet = qobject_cast<AccountSwitcherSheet *>(bottom->content());
    if (!sheet)
        sheet = bottom->findChild<AccountSwitcherSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), AccountSwitcherSheet::Mode::ManagerAndCommittee);
    // Closed here so the sheet is not left open over the home when the window is torn down.
    bottom->close();
}

TEST_F(CommitteeHomeTest, SignOutWithoutAskingForgetsTheSignedInAccountOnly)
{
    signInCommittee({{"fullName", "لجنة الخروج"}});
    // Both accounts are saved, but just the first is signed in; the second is there to prove that
    // signing out removes one entry and not the whole list.
    wait(AccountManager::saveCurrentAccount(kCommitteeHomePassword, u"home.committee"_s));
    wait(AccountManager::saveVerifiedAccount(SavedAccount{u"other-uid"_s, u"other.manager"_s, u"other-pass"_s,
                                                          u"مدير آخر"_s, u"manager"_s, QString()}));
    // Reads the stored accounts again on each call, so the same lambda serves before and after
    // signing out. The comparisons are sensitive to order.
    const auto savedNames = [this] {
        QStringList names;
        for (const SavedAccount &a : wait(AccountManager::getAccounts()))
            names << a.username;
        return names;
    };
    ASSERT_EQ(savedNames(), (QStringList{u"home.committee"_s, u"other.manager"_s}));
    ExamCommitteeHomePage *home = showHome(servingProfile());
    auto *signOut = find<QAbstractButton>(home, u"examCommitteeHomeSignOut"_s);
    ASSERT_NE(signOut, nullptr);
    EXPECT_EQ(signOut->toolTip(), u"تسجيل الخروج"_s);
    signOut->click();
    // Signing out is asynchronous, so the checks below wait for the current user to be gone.
    ASSERT_TRUE(waitUntil([] { return !AuthService::auth().currentUser().has_value(); }));
    const QWidgetList tops = QApplication::topLevelWidgets();
    // Looks through the application's top-level widgets for a visible QDialog, which is how a
    // confirmation question would appear.
    EXPECT_TRUE(std::none_of(tops.cbegin(), tops.cend(),
                             [](QWidget *w) { return qobject_cast<QDialog *>(w) && w->isVisible(); }))
        << "nothing asked";
    EXPECT_EQ(savedNames(), QStringList{u"other.manager"_s});
    // Leaving the home after sign-out is up to whoever hosts it; here no one does, so it must
    // still be on top.
    EXPECT_EQ(window->top(), home) << "the home does not navigate itself";
}

} // namespace
