// The teacher's home against the stand-in: the grid's columns at its width bounds, the tools
// opened with the profile read afresh (or the given one), the committee card over real committee
// records, sign-out, and the sign-in gate's choice of this home for a teacher.
#include "fixed_time_zone.h"
#include "unreachable_backend.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "marks/teacher_all_marks_pdf_page.h"
#include "marks/teacher_marks_flow_page.h"
#include "pages/account_switcher_sheet.h"
#include "pages/auth_gate.h"
#include "pages/fresh_profile.h"
#include "plans/lesson_plan_page.h"
#include "school/schools_page.h"
#include "services/account_manager.h"
#include "plans/teacher_committee_hub_card.h"
#include "teacher/teacher_home_page.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <functional>

namespace {

// Shared by account creation and the sign-in that follows, so the two always agree; the sign-out
// test also saves the current account with it.
const QString kTeacherHomePassword = u"teacher-pass-1"_s;

// --- The grid's columns

struct TeacherHomeColumnsCase
{
    qreal width;
    int columns;
};

// columnsFor is called on the class with nothing but a width, so this suite needs no page, window
// or signed-in teacher.
class TeacherHomeColumns : public ::testing::TestWithParam<TeacherHomeColumnsCase> {};

TEST_P(TeacherHomeColumns, FollowTheGridsWidthWithBothBoundsInclusive)
{
    EXPECT_EQ(TeacherHomePage::columnsFor(GetParam().width), GetParam().columns) << GetParam().width;
}

// The fractional widths sit just under each bound: 1180 gives 5 columns and 1179.9 gives 4, 900
// gives 4 and 899.9 gives 3. Rounding the width to a whole number before comparing would turn
// 1179.9 into 1180 and fail here. 1360 and 320 are samples well away from the bounds.
INSTANTIATE_TEST_SUITE_P(Widths, TeacherHomeColumns,
                         ::testing::Values(TeacherHomeColumnsCase{1360, 5}, TeacherHomeColumnsCase{1180, 5}, TeacherHomeColumnsCase{1179.9, 4},
                                           TeacherHomeColumnsCase{900, 4}, TeacherHomeColumnsCase{899.9, 3}, TeacherHomeColumnsCase{320, 3}));

// --- The screen

class TeacherHomeTest : public UiTest
{
protected:
    // The plain widget pushed first is the bottom of the stack, so the window has depth 1 before a
    // test starts, a home shown on it makes 2, and a tool opened from that home makes 3. Several
    // tests below compare against these depths.
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 1500);
        window->push(new QWidget);
        window->show();
    }

    // The window goes before the base fixture is torn down, the reverse of the order in SetUp, so
    // it never exists without the fixture it was built on.
    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    // A teacher of s1 with an account, signed in; its id.
    QString signInTeacher(QJsonObject record = {})
    {
        // Inserting replaces what the caller passed for role and schoolId, so the account is a
        // teacher of s1 in every test. The name is filled in only when absent, which lets the gate
        // test pass its own.
        record.insert(u"role"_s, u"teacher"_s);
        record.insert(u"schoolId"_s, u"s1"_s);
        if (!record.contains(u"fullName"_s))
            record.insert(u"fullName"_s, u"مدرس الصفحة"_s);
        // Kept in the fixture because storeTwoAssignments and seedUnread address their documents
        // with it; a test has to sign in before it calls either of them.
        teacherUid = seedAccount(u"home.teacher"_s, kTeacherHomePassword, record);
        signInAs(u"home.teacher"_s, kTeacherHomePassword);
        return teacherUid;
    }

    // The stored profile of the signed-in teacher now holds two assignments.
    void storeTwoAssignments()
    {
        // Written under the account's own uid, so it is the document a fresh read of the profile
        // finds. Both the name and the number of assignments differ from what the tests build the
        // home with, and that is how they tell a fresh profile from the home's own copy.
        StandIn::seedDocument(
            u"users"_s, teacherUid,
            {{"role", "teacher"}, {"uid", teacherUid}, {"schoolId", "s1"}, {"fullName", "مدرس محدث"},
             {"email", email(u"home.teacher"_s)}, {"username", "home.teacher"},
             {"assignments", QJsonArray{QJsonObject{{"schoolId", "s1"}, {"gradeId", "g1"}},
                                        QJsonObject{{"schoolId", "s2"}, {"gradeId", "g2"}}}}});
    }

    // Returns once the push animation is over, so the caller can tap at once. The check is an
    // EXPECT because googletest's ASSERT macros work only in functions that return void.
    TeacherHomePage *showHome(QVariantMap profile)
    {
        auto *home = new TeacherHomePage(std::move(profile));
        window->push(home);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return home;
    }

    // Waits until the card has shown the committee state it follows.
    static bool settles(TeacherCommitteeHubCard *card, bool enabled, int unread = 0)
    {
        // Flag and count are compared in the same poll, so a card that is already enabled but
        // still shows an old count does not pass. With the default, a disabled card must also
        // report zero unread messages.
        return waitUntil([&] { return card->isCommitteeEnabled() == enabled && card->unreadCount() == unread; });
    }

    // Taps the named card of the page and waits for a new page to settle on top.
    QWidget *tapAndWaitForTop(QWidget *page, const QString &name)
    {
        // The page may be any widget that contains the card; the hub test passes the committee
        // card itself.
        auto *card = find<DovraneWatermarkCard>(page, name);
        EXPECT_NE(card, nullptr) << name.toStdString();
        if (!card)
            return nullptr;
        // Read before the tap, because a tool that needs no profile is pushed during the tap
        // itself. A depth read afterwards would already include the new page, and the wait would
        // then look for one page more.
        const int before = window->depth();
        tap(card);
        EXPECT_TRUE(waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); }))
            << name.toStdString();
        return window->top();
    }

    void backToHome(TeacherHomePage *home)
    {
        // Pops until the home is on top, then waits for the animation too, since callers go on to
        // tap another tile or compare depths. A failed ASSERT here ends only this helper, not the
        // test that called it.
        window->popUntil([home](QWidget *top) { return top == home; });
        ASSERT_TRUE(waitUntil([&] { return window->top() == home && !window->isAnimating(); }));
    }

    static void seedCommittee(const QString &id, QJsonObject profile)
    {
        // The role and uid are set here and the remaining fields come from the caller. Tests
        // change a committee's state by seeding the same id again while the card is following it.
        profile.insert(u"role"_s, u"examCommittee"_s);
        profile.insert(u"uid"_s, id);
        StandIn::seedDocument(u"users"_s, id, profile);
    }

    // The range is half open: seedUnread(0, 99) writes m0 to m98, which is 99 messages, and
    // seedUnread(99, 100) adds m99 to make 100. The messages are addressed to teacherUid, so the
    // teacher must be signed in first.
    void seedUnread(int from, int to)
    {
        for (int i = from; i < to; ++i)
            StandIn::seedDocument(u"exam_committee_messages"_s, u"m%1"_s.arg(i),
                                  {{"type", "committeeChat"}, {"recipientUid", teacherUid}, {"committeeUid", "c1"},
                                   {"isRead", false}});
    }

    static QDialog *waitForDialog(const QString &name)
    {
        // The predicate stores what it finds, so the dialog that ended the wait is the one
        // returned. After a timeout the result is null, which callers check before using it.
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    static void press(QDialog *dialog, const QString &button)
    {
        // The button is looked up by object name within this dialog, not by its Arabic label, so
        // the labels can be checked separately.
        auto *b = dialog->findChild<QPushButton *>(button);
        ASSERT_NE(b, nullptr) << button.toStdString();
        b->click();
        ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    }

    // Being a member, it is built with the fixture before SetUp runs and destroyed after TearDown,
    // so it covers the whole test.
    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
    // Empty until signInTeacher has run.
    QString teacherUid;
};

TEST_F(TeacherHomeTest, TheGridReflowsWhenItsWidthCrossesEitherBound)
{
    signInTeacher();
    TeacherHomePage *home = showHome({{u"fullName"_s, u"مدرس"_s}});
    auto *grid = find<QWidget>(home, u"teacherHomeGrid"_s);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitUntil([&] { return grid->width() > 0; }));
    // What the page takes around the grid, below the widest content.
    const int around = window->width() - grid->width();

    struct Case { int gridWidth; int columns; };
    // The widths step down over both bounds and end back at 1180, so widening is checked too, in
    // one jump from 3 columns to 5. Widget widths are whole numbers, so 1179 and 899 are the
    // nearest widths below the bounds.
    for (const Case c : {Case{1180, 5}, Case{1179, 4}, Case{900, 4}, Case{899, 3}, Case{1180, 5}}) {
        // The space around the grid is constant while the content is below its maximum width, so
        // adding it to the wanted grid width gives the window width that produces exactly that
        // grid.
        window->resize(c.gridWidth + around, window->height());
        ASSERT_TRUE(waitUntil([&] { return grid->width() == c.gridWidth; }))
            << c.gridWidth << " shown " << grid->width();
        EXPECT_EQ(home->gridColumns(), c.columns) << c.gridWidth;

        // The first tile stands at the right; the tile after a full row starts the next row there.
        auto *first = find<QWidget>(grid, u"teacherHomeSchools"_s);
        auto *second = find<QWidget>(grid, u"teacherHomeSchedule"_s);
        // Only direct children are taken, so a card nested deeper inside the grid would not
        // disturb the tile count or the indexes used below.
        const QList<DovraneWatermarkCard *> tiles = grid->findChildren<DovraneWatermarkCard *>(
            QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(tiles.size(), 9);
        // QRect::right() is left plus width minus one, so a tile flush with the right edge ends at
        // width() - 1.
        EXPECT_EQ(first->geometry().right(), grid->width() - 1) << c.gridWidth;
        EXPECT_LT(second->geometry().right(), first->geometry().left()) << c.gridWidth;
        // The tiles come in child order, so the index equal to the column count is the first tile
        // of the second row: with 5 columns, tiles 0 to 4 fill the first row and tile 5 starts the
        // next. Nine tiles are enough for a second row in each of these cases.
        const QWidget *nextRow = tiles.at(c.columns);
        EXPECT_EQ(nextRow->geometry().right(), first->geometry().right()) << c.gridWidth;
        EXPECT_GT(nextRow->geometry().top(), first->geometry().bottom()) << c.gridWidth;
        // Tile sizes are whole pixels and cannot hold the ratio exactly, hence the tolerance.
        EXPECT_NEAR(qreal(first->width()) / first->height(), TeacherHomePage::tileAspect, 0.02) << c.gridWidth;
        // Every row is shown: the grid is as tall as its rows.
        EXPECT_GE(grid->height(), tiles.last()->geometry().bottom()) << c.gridWidth;
    }

    saveScreenshot(window.get(), u"teacher_home"_s);

    // Past the widest content the grid stays at it, centred.
    window->resize(1800, window->height());
    ASSERT_TRUE(waitUntil([&] { return window->width() == 1800 && grid->width() == TeacherHomePage::maxContentWidth; }))
        << grid->width();
    const QPoint left = grid->mapTo(window.get(), QPoint(0, 0));
    // The left margin is compared with what remains to the right of the grid; two pixels of
    // difference allow for an odd remainder and rounding.
    EXPECT_NEAR(left.x(), window->width() - (left.x() + grid->width()), 2);
}

TEST_F(TeacherHomeTest, TheHeaderGreetsTheTeacherAndTheCardGetsTheTeachersId)
{
    const QString uid = signInTeacher();
    struct Case { const char *name; QVariantMap profile; QString greeting; QString cardId; };
    // The first case fills every field and so shows the order of preference: the trimmed fullName
    // beats name, and uid beats teacherId. The second leaves out the preferred fields. In the
    // third a fullName of spaces counts as missing, so the greeting falls back to the general word
    // for a teacher, and the id comes from the session.
    const Case cases[] = {
        {"full name", {{u"fullName"_s, u" علي حسن "_s}, {u"name"_s, u"علي"_s}, {u"uid"_s, u"u-1"_s}, {u"teacherId"_s, u"t-1"_s}},
         u"علي حسن"_s, u"u-1"_s},
        {"name and teacher id", {{u"name"_s, u"سارة"_s}, {u"teacherId"_s, u"t-2"_s}}, u"سارة"_s, u"t-2"_s},
        {"neither: the session's id", {{u"fullName"_s, u"  "_s}}, u"مدرس"_s, uid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeacherHomePage *home = showHome(c.profile);
        auto *header = home->findChild<DovraneRoleHeader *>();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->name(), c.greeting);
        EXPECT_EQ(header->roleTitle(), u"مدرس"_s);
        EXPECT_EQ(header->description(), u"إدارة صفوفك وطلابك من مكان واحد"_s);
        EXPECT_EQ(header->leading(), find<QWidget>(home, u"teacherHomeLogo"_s));
        EXPECT_EQ(home->committeeCard()->teacherId(), c.cardId);
        backToHome(home);
        // Each case removes its own home, so the next one starts again from depth 1.
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 1; }));
    }

    // The third case above showed an empty id being replaced by the session's, so an empty result
    // needs the session ended first.
    wait(AuthService::signOut());
    EXPECT_TRUE(TeacherHomePage::teacherIdOf({}).isEmpty()) << "without a session there is no id";
}

// --- The tools

// How a tool's page tells which profile it was given: its number of assignments.
struct TeacherHomeToolCase
{
    // The object name of the tile to tap; the next field is the object name expected of the page
    // it opens.
    const char *tile;
    const char *page;
    // Null where the page offers no count to compare; both tests that use the table check for that
    // before calling it.
    std::function<int(QWidget *)> assignments;
};

// Reads the profile through the meta-object, so the page's class need not be known here. On a page
// without such a property the result is an empty map and a count of 0, which fails the checks for
// 1 or 2 instead of passing unnoticed.
int teacherHomeProfileAssignments(QWidget *page)
{
    return int(page->property("profile").toMap().value(u"assignments"_s).toList().size());
}

// Behaviour and attendance lead to the same page, so the object name cannot tell them apart; the
// test also compares its mode property.
const TeacherHomeToolCase kTeacherHomeFreshTools[] = {
    {"teacherHomeSchools", "schoolsPage",
     [](QWidget *page) { return int(qobject_cast<SchoolsPage *>(page)->assignments().size()); }},
    {"teacherHomeGroupNotification", "teacherGroupNotificationPage", teacherHomeProfileAssignments},
    {"teacherHomeMarks", "teacherMarksFlowPage",
     [](QWidget *page) { return int(qobject_cast<TeacherMarksFlowPage *>(page)->assignments().size()); }},
    {"teacherHomeBehavior", "teacherQuickFlowPage", teacherHomeProfileAssignments},
    {"teacherHomeAttendance", "teacherQuickFlowPage", teacherHomeProfileAssignments},
    {"teacherHomeAllMarksPdf", "teacherAllMarksPdfPage", nullptr},
};

TEST_F(TeacherHomeTest, ToolsThatNeedTheProfileGetItAsStoredWhenTapped)
{
    signInTeacher();
    // The home was built before the manager gave the teacher two assignments.
    TeacherHomePage *home = showHome({{u"fullName"_s, u"مدرس قديم"_s}, {u"assignments"_s, QVariantList{}}});
    // Stored only after the home was built with an empty list: a tool given the home's own copy
    // would count 0, one given the profile read on the tap counts 2.
    storeTwoAssignments();
    for (const TeacherHomeToolCase &tool : kTeacherHomeFreshTools) {
        SCOPED_TRACE(tool.tile);
        QWidget *page = tapAndWaitForTop(home, QString::fromLatin1(tool.tile));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), QString::fromLatin1(tool.page));
        if (tool.assignments)
            EXPECT_EQ(tool.assignments(page), 2);
        if (QString::fromLatin1(tool.tile) == u"teacherHomeBehavior"_s)
            EXPECT_EQ(page->property("mode"), u"behavior"_s);
        if (QString::fromLatin1(tool.tile) == u"teacherHomeAttendance"_s) {
            EXPECT_EQ(page->property("mode"), u"attendance"_s);
            // The name must be the stored one as well, which shows that the profile was replaced
            // as a whole and not just its assignments.
            EXPECT_EQ(page->property("profile").toMap().value(u"fullName"_s), u"مدرس محدث"_s);
        }
        backToHome(home);
    }
}

TEST_F(TeacherHomeTest, WithoutASessionOrAStoredProfileToolsGetTheGivenOne)
{
    // One assignment here, against the two that storeTwoAssignments writes, so a count of 1
    // identifies the given profile.
    const QVariantMap given{{u"fullName"_s, u"مدرس"_s},
                            {u"assignments"_s, QVariantList{QVariantMap{{u"schoolId"_s, u"s7"_s}}}}};
    // Signed in, but no users document for the account.
    account(email(u"bare.teacher"_s), kTeacherHomePassword);
    signInAs(u"bare.teacher"_s, kTeacherHomePassword);
    // The signed-in pass has to come first, because the second pass signs out and nothing signs in
    // again.
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "no stored profile" : "no session");
        if (!signedIn)
            wait(AuthService::signOut());
        // The temporary page lives until the end of the full expression, so it outlasts the read
        // that wait runs to its end. It is never shown, so the fallback does not depend on the
        // home being on the window.
        EXPECT_EQ(wait(TeacherHomePage(given)._freshProfile()), given);
        TeacherHomePage *home = showHome(given);
        for (const TeacherHomeToolCase &tool : kTeacherHomeFreshTools) {
            if (!tool.assignments)
                continue;
            SCOPED_TRACE(tool.tile);
            QWidget *page = tapAndWaitForTop(home, QString::fromLatin1(tool.tile));
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(tool.assignments(page), 1);
            backToHome(home);
        }
        // The second pass pushes a home of its own, so the first one is removed and the stack is
        // back at depth 1.
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));
    }
}

TEST_F(TeacherHomeTest, ToolsWithoutArgumentsOpenAtOnce)
{
    signInTeacher();
    TeacherHomePage *home = showHome({{u"fullName"_s, u"مدرس"_s}});
    struct Case { const char *tile; const char *page; };
    for (const Case c : {Case{"teacherHomeSchedule", "schedulePage"}, Case{"teacherHomeLessonPlans", "lessonPlanPage"},
                         Case{"teacherHomeAbout", "aboutPage"}}) {
        SCOPED_TRACE(c.tile);
        tap(find<DovraneWatermarkCard>(home, QString::fromLatin1(c.tile)));
        // Checked straight after the tap, with no waiting in between: the plain widget, the home
        // and the tool make 3, so the push must happen within the tap.
        ASSERT_EQ(window->depth(), 3) << "pushed without waiting for a read";
        EXPECT_EQ(window->top()->objectName(), QString::fromLatin1(c.page));
        if (QString::fromLatin1(c.page) == u"lessonPlanPage"_s) {
            auto *lessons = qobject_cast<LessonPlanPage *>(window->top());
            ASSERT_NE(lessons, nullptr);
            // The teacher opens their own plans, so the page must neither act on a manager's
            // behalf nor start by adding a plan.
            EXPECT_FALSE(lessons->arguments().isManagerProxy);
            EXPECT_FALSE(lessons->arguments().openAddOnStart);
        }
        backToHome(home);
    }
}

TEST_F(TeacherHomeTest, AReadThatFailsOrEndsAfterTheHomeIsCoveredOpensNothing)
{
    signInTeacher();
    TeacherHomePage *home = showHome({{u"fullName"_s, u"مدرس"_s}});
    // The card reads its state from the backend as well. Letting it settle first keeps its reads
    // from using up the single failure prepared below.
    ASSERT_TRUE(settles(home->committeeCard(), false));
    int made = 0;
    // Counts how often a page is asked for, so the test can tell that none was built, not merely
    // that none was shown.
    const auto page = [&made](QVariantMap) {
        ++made;
        return new QWidget;
    };

    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500);
    wait(FreshProfile::open(home, home->profile(), page));
    EXPECT_EQ(made, 0) << "a failed read";
    EXPECT_EQ(window->top(), home);

    // The read ends while another screen covers the home.
    auto opening = FreshProfile::open(home, home->profile(), page);
    // The schedule opens without a read, so it covers the home before the profile read started
    // above has been waited for.
    tap(find<DovraneWatermarkCard>(home, u"teacherHomeSchedule"_s));
    wait(std::move(opening));
    EXPECT_EQ(made, 0) << "the home was covered";
    EXPECT_EQ(window->top()->objectName(), u"schedulePage"_s);

    backToHome(home);
    // With the home on top again the same call builds its page, so the earlier zeros came from the
    // failure and the covering, not from a call that never opens anything.
    wait(FreshProfile::open(home, home->profile(), page));
    EXPECT_EQ(made, 1) << "shown again, the home opens it";
}

// A tile tapped while the server cannot be reached says so, and opens nothing; once it is back the
// same tile opens its tool.
TEST_F(TeacherHomeTest, ATileTappedWhileTheServerIsUnreachableSaysSo)
{
    signInTeacher();
    TeacherHomePage *home = showHome({{u"fullName"_s, u"مدرس"_s}});
    ASSERT_TRUE(settles(home->committeeCard(), false));
    {
        // Lives only inside this block; when it is destroyed the server can be reached again,
        // which the second tap depends on.
        UnreachableBackend down;
        tap(find<DovraneWatermarkCard>(home, u"teacherHomeSchools"_s));
        EXPECT_TRUE(waitUntil([&] {
            return NorvoSnackBar::currentText(home) == u"تعذر الاتصال بالخادم، تحقق من الاتصال ثم أعد المحاولة"_s;
        })) << NorvoSnackBar::currentText(home).toStdString();
        EXPECT_EQ(window->top(), home);
    }
    tap(find<DovraneWatermarkCard>(home, u"teacherHomeSchools"_s));
    EXPECT_TRUE(waitUntil([&] { return window->top() != home && !window->isAnimating(); }));
}

TEST_F(TeacherHomeTest, TheLogoOpensEverySavedAccount)
{
    signInTeacher();
    TeacherHomePage *home = showHome({{u"fullName"_s, u"مدرس"_s}});
    tap(find<QWidget>(home, u"teacherHomeLogo"_s));
    NorvoBottomSheet *bottom = NorvoBottomSheet::current(home);
    ASSERT_NE(bottom, nullptr);
    // The sheet may be the bottom sheet's content itself or sit deeper inside it, so both places
    // are tried.
    auto *sheet = qobject_cast<AccountSwitcherSheet *>(bottom->content());
    if (!sheet)
        sheet = bottom->findChild<AccountSwitcherSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), AccountSwitcherSheet::Mode::Plain) << "no role filter";
    bottom->close();
}

// --- The committee card

TEST_F(TeacherHomeTest, TheCommitteeCardFollowsTheCommitteeAndItsUnreadMessages)
{
    signInTeacher();
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}, {"teacherPortalEnabled", false}});
    // The messages exist from the start, yet the wait below expects a count of 0: a disabled card
    // does not report them. Enabling the committee then brings up all 99 without new messages.
    seedUnread(0, 99);
    TeacherHomePage *home = showHome({{u"fullName"_s, u"مدرس"_s}});
    TeacherCommitteeHubCard *card = home->committeeCard();
    const auto shown = [&](const QString &name) { return shownText(card, name); };

    ASSERT_TRUE(settles(card, false));
    EXPECT_EQ(shown(u"teacherCommitteeHubTitle"_s), u"اللجنة الامتحانية غير مفعلة"_s);
    EXPECT_EQ(shown(u"teacherCommitteeHubSubtitle"_s), u"تم إيقاف خدمات اللجنة عند المدرسين مؤقتاً"_s);
    EXPECT_EQ(shown(u"teacherCommitteeHubBadge"_s), QString()) << "no badge while disabled";

    // The administrator opens the committee to teachers: the unread messages show.
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}, {"teacherPortalEnabled", true}});
    ASSERT_TRUE(settles(card, true, 99));
    EXPECT_EQ(shown(u"teacherCommitteeHubTitle"_s), u"الخطة الشهرية ولجنة المتابعة"_s);
    EXPECT_EQ(shown(u"teacherCommitteeHubSubtitle"_s), u"الخطط السنوية والشهرية ورسائل اللجنة الامتحانية"_s);
    EXPECT_EQ(shown(u"teacherCommitteeHubBadge"_s), u"99"_s);

    // The hundredth message is where the badge stops showing the number and changes to "99+".
    seedUnread(99, 100);
    ASSERT_TRUE(settles(card, true, 100));
    EXPECT_EQ(shown(u"teacherCommitteeHubBadge"_s), u"99+"_s);

    // Every message read: no badge.
    for (int i = 0; i < 100; ++i)
        StandIn::seedDocument(u"exam_committee_messages"_s, u"m%1"_s.arg(i),
                              {{"type", "committeeChat"}, {"recipientUid", teacherUid}, {"isRead", true}});
    // The loop rewrote m0 to m99 as read, under the same ids. The committee is untouched, so the
    // card has to stay enabled and lose only its badge.
    ASSERT_TRUE(settles(card, true, 0));
    EXPECT_EQ(shown(u"teacherCommitteeHubBadge"_s), QString());

    // This time isActive turns the card off, where the start of the test used
    // teacherPortalEnabled; either field set to false is enough.
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}, {"isActive", false}});
    ASSERT_TRUE(settles(card, false));
    EXPECT_EQ(shown(u"teacherCommitteeHubTitle"_s), u"اللجنة الامتحانية غير مفعلة"_s);
}

TEST(TeacherCommitteeHubBadge, ShowsTheNumberBelowAHundred)
{
    // Zero and negative counts give no badge, 99 is the last one shown as a number, and from 100
    // on the text stays the same.
    const std::pair<int, QString> cases[] = {{0, QString()}, {-1, QString()}, {1, u"1"_s}, {99, u"99"_s},
                                             {100, u"99+"_s}, {2500, u"99+"_s}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(TeacherCommitteeHubCard::badgeText(count), text) << count;
}

TEST_F(TeacherHomeTest, ADisabledCardExplainsAndAnEnabledOneOpensTheHubWithTheFreshProfile)
{
    signInTeacher();
    TeacherHomePage *home = showHome({{u"fullName"_s, u"مدرس"_s}});
    TeacherCommitteeHubCard *card = home->committeeCard();
    // No committee has been seeded yet, and that alone counts as disabled.
    ASSERT_TRUE(settles(card, false));

    tap(find<DovraneWatermarkCard>(card, u"teacherCommitteeHubButton"_s));
    QDialog *dialog = waitForDialog(u"teacherCommitteeDisabledDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"اللجنة الامتحانية غير مفعلة"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(),
              u"تم إيقاف خدمات اللجنة عند المدرسين مؤقتاً من الإدارة."_s);
    EXPECT_TRUE(dialog->findChildren<QPushButton *>().isEmpty()) << "the dialog has no buttons";
    sendKey(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"teacherCommitteeDisabledDialog"_s); }));
    EXPECT_EQ(window->top(), home) << "the open action did not run";

    // Neither teacherPortalEnabled nor isActive is set, and the card becomes enabled: a missing
    // field does not disable it.
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}});
    ASSERT_TRUE(settles(card, true));
    // Stored after the home was built, so the count of 2 on the hub shows that this card reads the
    // profile on the tap, as the tiles do.
    storeTwoAssignments();
    QWidget *hub = tapAndWaitForTop(card, u"teacherCommitteeHubButton"_s);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->objectName(), u"teacherCommitteeHubPage"_s);
    EXPECT_EQ(teacherHomeProfileAssignments(hub), 2);
}

// --- Sign-out

TEST_F(TeacherHomeTest, SignOutAsksFirstAndForgetsOnlyTheSignedInAccount)
{
    const QString uid = signInTeacher();
    wait(AccountManager::saveCurrentAccount(kTeacherHomePassword, u"home.teacher"_s));
    wait(AccountManager::saveVerifiedAccount(
        SavedAccount{u"other-uid"_s, u"other.teacher"_s, u"other-pass"_s, u"مدرس آخر"_s, u"teacher"_s, QString()}));
    // Reads the list again on each call, so the same lambda serves before the dialog, after cancel
    // and after confirm.
    const auto savedNames = [this] {
        QStringList names;
        for (const SavedAccount &a : wait(AccountManager::getAccounts()))
            names << a.username;
        return names;
    };
    ASSERT_EQ(savedNames(), (QStringList{u"home.teacher"_s, u"other.teacher"_s}));
    TeacherHomePage *home = showHome({{u"fullName"_s, u"مدرس"_s}});
    auto *signOut = find<QAbstractButton>(home, u"teacherHomeSignOut"_s);
    ASSERT_NE(signOut, nullptr);
    EXPECT_EQ(signOut->toolTip(), u"تسجيل خروج"_s);

    signOut->click();
    QDialog *dialog = waitForDialog(u"teacherSignOutDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تسجيل الخروج"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(), u"هل تريد تسجيل الخروج من الحساب؟"_s);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"teacherSignOutConfirm"_s)->text(), u"خروج"_s);
    // A QPointer becomes null when its dialog is destroyed. Waiting for that before the second
    // click also ensures that the next search by name cannot return the cancelled dialog.
    QPointer<QDialog> cancelled(dialog);
    press(dialog, u"teacherSignOutCancel"_s);
    // The dialog goes once its answer has been handed back and acted on.
    ASSERT_TRUE(waitUntil([&] { return cancelled.isNull(); }));
    EXPECT_EQ(currentUid(), uid) << "cancel keeps the session";
    EXPECT_EQ(savedNames(), (QStringList{u"home.teacher"_s, u"other.teacher"_s}));

    signOut->click();
    dialog = waitForDialog(u"teacherSignOutDialog"_s);
    ASSERT_NE(dialog, nullptr);
    press(dialog, u"teacherSignOutConfirm"_s);
    ASSERT_TRUE(waitUntil([] { return !AuthService::auth().currentUser().has_value(); }));
    EXPECT_EQ(savedNames(), QStringList{u"other.teacher"_s});
}

// --- The sign-in gate

TEST_F(TeacherHomeTest, TheGateOpensThisHomeForATeacherWithTheLoadedProfile)
{
    signInTeacher({{"fullName", "مدرسة البوابة"}});
    auto *gate = new AuthGate;
    window->push(gate);
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"home:teacher"_s; }, 30000)) << gate->screenKey().toStdString();
    // The home is nested inside the gate's screen and is not a page of the window, so it is
    // searched for there and not taken from the top of the stack.
    auto *home = gate->screen()->findChild<TeacherHomePage *>();
    ASSERT_NE(home, nullptr) << gate->screen()->metaObject()->className();
    EXPECT_EQ(home->profile().value(u"fullName"_s), u"مدرسة البوابة"_s);
    EXPECT_EQ(home->committeeCard()->teacherId(), teacherUid);
    EXPECT_EQ(shownText(home, u"teacherHomeTitle"_s), u"لوحة المدرس"_s);
    EXPECT_EQ(shownText(home, u"teacherHomeFooter"_s), TeacherHomePage::footerNote());
    // The two characters removed are Unicode's left-to-right isolate and its closing mark. They
    // are invisible, and taking them out lets the visible text be compared on its own.
    EXPECT_EQ(TeacherHomePage::footerNote().remove(QChar(0x2066)).remove(QChar(0x2069)),
              u"AL DOVRANE • نظام إدارة الصفوف والطلاب"_s);

    // A tool opens from inside the gate too.
    QWidget *marks = tapAndWaitForTop(home, u"teacherHomeMarks"_s);
    // The stack grows by one page above the gate, even though the home that was tapped is only a
    // child inside it.
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->objectName(), u"teacherMarksFlowPage"_s);
}

} // namespace
