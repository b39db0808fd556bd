/*
 * Runs an AuthGate as the first page of a NorvoNavigator and checks which screen it settles on for
 * different accounts, profiles, failures and sign-outs. Most tests seed an account, sign in, open
 * the gate and then wait for its screen key, because the gate gets there through the event loop.
 * The sign-in test opens the gate first and signs in through its screen. Later tests go on from
 * the home that is shown, pressing its controls and watching the navigator's depth and top page or
 * the bottom sheet. The window member holds the navigator, and the tests that loop over accounts
 * drop it and sign out after each account, so that the next one starts from a fresh gate.
 */
#include "ui_fixture.h"

#include "committee/exam_committee_home_page.h"
#include "investor/investor_home_page.h"
#include "manager/manager_home_page.h"
#include "marks/teacher_marks_flow_page.h"
#include "pages/account_switcher_sheet.h"
#include "pages/auth_gate.h"
#include "investor/founder_home_page.h"
#include "pages/root_back_guard.h"
#include "student/pages/student_home_connected.h"
#include "supervision/inquiry_home_page.h"
#include "supervision/monitor_home_page.h"
#include "system_admin/system_admin_home_page.h"
#include "teacher/teacher_home_page.h"
#include "transport/contractor_home_page.h"
#include "transport/driver_home_page.h"
#include "services/account_manager.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "widget_input.h"

#include <QDialog>
#include <QJsonArray>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

namespace {

// Fixture for the tests that need a live gate. Its helpers hand out raw pointers into the window,
// so a gate, screen or home must not be used after the window member is reset.
class AuthGateTest : public UiTest
{
protected:
    // A gate as the app's first page, in a window of its own.
    AuthGate *openGate()
    {
        // Assigning here replaces a navigator left from an earlier call, so one test can open
        // gates one after another, though not two side by side.
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 700);
        auto *gate = new AuthGate;
        window->push(gate);
        window->show();
        return gate;
    }

    // Polls the gate's key until it matches or the time is up. A miss is recorded as a non-fatal
    // failure naming both keys, and the result lets the caller choose: ASSERT_TRUE ends the test,
    // while a plain if skips the checks for that account and lets a loop carry on to its clean-up.
    bool waitForScreen(AuthGate *gate, const QString &key, int hangMs = 20000)
    {
        const bool reached = waitUntil([&] { return gate->screenKey() == key; }, hangMs);
        EXPECT_TRUE(reached) << "expected " << key.toStdString() << ", shown " << gate->screenKey().toStdString();
        return reached;
    }

    // The profile the shown home (a role's own, or a placeholder home) was built with.
    static QVariantMap homeProfile(AuthGate *gate)
    {
        // findChild looks at descendants and not at the object itself, which suits the homes that
        // sit inside a RootBackGuard. The contractor and driver homes are the gate's screen
        // themselves, so they need a cast instead. A home that gains or loses its guard has to
        // change its lookup here too.
        if (auto *teacherHome = gate->screen()->findChild<TeacherHomePage *>())
            return teacherHome->profile();
        if (auto *committeeHome = gate->screen()->findChild<ExamCommitteeHomePage *>())
            return committeeHome->profile();
        if (auto *managerHome = gate->screen()->findChild<ManagerHomePage *>())
            return managerHome->profile();
        if (auto *contractorHome = qobject_cast<ContractorHomePage *>(gate->screen()))
            return contractorHome->profile();
        if (auto *driverHome = qobject_cast<DriverHomePage *>(gate->screen()))
            return driverHome->profile();
        if (auto *studentHome = gate->screen()->findChild<StudentHomeConnected *>())
            return studentHome->profile();
        if (auto *inquiryHome = gate->screen()->findChild<InquiryHomePage *>())
            return inquiryHome->profile();
        if (auto *monitorHome = gate->screen()->findChild<MonitorHomePage *>())
            return monitorHome->profile();
        if (auto *adminHome = gate->screen()->findChild<SystemAdminHomePage *>())
            return adminHome->profile();
        if (auto *investorHome = gate->screen()->findChild<InvestorHomePage *>())
            return investorHome->profile();
        if (auto *founderHome = gate->screen()->findChild<FounderHomePage *>())
            return founderHome->profile();
        // With no known home on screen the map is empty, so a caller's comparison fails on a
        // missing value instead of following a null pointer.
        return QVariantMap();
    }

    // Clicks a button, or taps a card; the homes use both.
    static void press(QWidget *control)
    {
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->click();
        else
            tap(control);
    }

    // Owns the navigator for the length of one test. googletest builds a new fixture object for
    // every test, so nothing is carried over from one to the next.
    std::unique_ptr<NorvoNavigator> window;
};

// Calls the gate's static functions on plain maps, so no window or account is needed.
TEST(AuthGateRules, ResolvesTheRoleWithTheFounderAndInquiryMarks)
{
    struct Case { QVariantMap profile; QString role; };
    // Surrounding blanks are dropped but letter case is kept: " teacher " gives "teacher", while
    // "Teacher" stays as it is. The two marks have opposite precedence. For inquiry accountType
    // wins over appRole, for founder appRole wins over accountType, so a manager with appRole
    // "staff" and accountType "founder" remains a manager. isFounder counts as the boolean true
    // and not as the text "true". An empty profile gives an empty role.
    const Case cases[] = {
        {{{u"role"_s, u" teacher "_s}}, u"teacher"_s},
        {{{u"role"_s, u"Teacher"_s}}, u"Teacher"_s},
        {{{u"role"_s, u"monitor"_s}, {u"accountType"_s, u"inquiry"_s}}, u"inquiry"_s},
        {{{u"role"_s, u"monitor"_s}, {u"appRole"_s, u" inquiry"_s}}, u"inquiry"_s},
        // accountType, when present, decides the inquiry mark even against appRole
        {{{u"role"_s, u"monitor"_s}, {u"appRole"_s, u"inquiry"_s}, {u"accountType"_s, u"staff"_s}}, u"monitor"_s},
        {{{u"role"_s, u"investor"_s}, {u"isFounder"_s, true}}, u"founder"_s},
        {{{u"role"_s, u"investor"_s}, {u"isFounder"_s, u"true"_s}}, u"investor"_s},
        {{{u"role"_s, u"manager"_s}, {u"accountType"_s, u"founder"_s}}, u"founder"_s},
        {{{u"role"_s, u"manager"_s}, {u"appRole"_s, u"staff"_s}, {u"accountType"_s, u"founder"_s}}, u"manager"_s},
        {{{u"role"_s, u" founder "_s}}, u"founder"_s},
        // a null mark stands for a missing one
        {{{u"role"_s, u"investor"_s}, {u"appRole"_s, QVariant::fromValue(nullptr)}, {u"accountType"_s, u"founder"_s}},
         u"founder"_s},
        {{{u"role"_s, u"monitor"_s}, {u"accountType"_s, QVariant::fromValue(nullptr)}, {u"appRole"_s, u"inquiry"_s}},
         u"inquiry"_s},
        {{}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AuthGate::resolvedRole(c.profile), c.role) << QVariant(c.profile).toString().toStdString();

    // The founder here is known by isFounder alone, so the three values checked below must have
    // been filled in by the call.
    const QVariantMap founder = AuthGate::withFounderFields({{u"role"_s, u"investor"_s}, {u"isFounder"_s, true}});
    EXPECT_EQ(founder.value(u"appRole"_s), u"founder"_s);
    EXPECT_EQ(founder.value(u"accountType"_s), u"founder"_s);
    EXPECT_EQ(founder.value(u"readOnly"_s), true);
    // Comparing the whole map proves that a profile without a founder mark gains no keys, not even
    // a readOnly set to false.
    const QVariantMap plain{{u"role"_s, u"investor"_s}};
    EXPECT_EQ(AuthGate::withFounderFields(plain), plain);
}

TEST_F(AuthGateTest, EachRoleLandsOnItsHomeAndOnlyTransportHomesAreUnguarded)
{
    struct Case { const char *user; QJsonObject record; QString screen; bool guarded; };
    // The key carries the resolved role and not the stored one: a monitor with accountType
    // "inquiry" lands on home:inquiry, and an investor with isFounder on home:founder. The last
    // column tells whether the gate's screen is itself a RootBackGuard.
    const Case cases[] = {
        {"admin1", {{"role", "superAdmin"}}, u"home:superAdmin"_s, true},
        {"acc1", {{"role", "investor"}}, u"home:investor"_s, true},
        {"found1", {{"role", "investor"}, {"isFounder", true}}, u"home:founder"_s, true},
        {"man1", {{"role", "manager"}}, u"home:manager"_s, true},
        {"teach1", {{"role", " teacher "}}, u"home:teacher"_s, true},
        {"mon1", {{"role", "monitor"}}, u"home:monitor"_s, true},
        {"inq1", {{"role", "monitor"}, {"accountType", "inquiry"}}, u"home:inquiry"_s, true},
        {"exam1", {{"role", "examCommittee"}}, u"home:examCommittee"_s, true},
        {"stud1", {{"role", "student"}}, u"home:student"_s, true},
        {"cont1", {{"role", "contractor"}}, u"home:contractor"_s, false},
        {"drv1", {{"role", "driver"}}, u"home:driver"_s, false},
    };
    for (const Case &c : cases) {
        // The same checks run for every account in the table, so the user name is added to failure
        // messages to tell which one broke.
        SCOPED_TRACE(c.user);
        QJsonObject record = c.record;
        // The name differs from user to user, so a home built with the profile of the account
        // before it would fail the comparison below.
        record.insert("fullName", u"مستخدم "_s + QString::fromLatin1(c.user));
        seedAccount(QString::fromLatin1(c.user), u"secret-1"_s, record);
        signInAs(QString::fromLatin1(c.user), u"secret-1"_s);
        AuthGate *gate = openGate();
        if (waitForScreen(gate, c.screen)) {
            EXPECT_EQ(qobject_cast<RootBackGuard *>(gate->screen()) != nullptr, c.guarded);
            EXPECT_EQ(homeProfile(gate).value(u"fullName"_s), u"مستخدم "_s + QString::fromLatin1(c.user));
        }
        // The window goes before the sign-out. A gate that is still alive answers a sign-out by
        // turning to the sign-in screen, which would be stray work between two accounts.
        window.reset();
        wait(AuthService::signOut());
    }
}

TEST_F(AuthGateTest, TheFounderHomeGetsTheReadOnlyFounderProfile)
{
    // The stored record has neither readOnly nor appRole nor accountType. Finding them in the
    // home's profile shows that the gate adds them on the way from the record to the page.
    seedAccount(u"founder"_s, u"secret-1"_s, {{"role", "investor"}, {"isFounder", true}});
    signInAs(u"founder"_s, u"secret-1"_s);
    AuthGate *gate = openGate();
    ASSERT_TRUE(waitForScreen(gate, u"home:founder"_s));
    const QVariantMap profile = homeProfile(gate);
    EXPECT_EQ(profile.value(u"readOnly"_s), true);
    EXPECT_EQ(profile.value(u"appRole"_s), u"founder"_s);
    EXPECT_EQ(profile.value(u"accountType"_s), u"founder"_s);
    // The founder fields are added beside the stored role, which keeps its value "investor".
    EXPECT_EQ(profile.value(u"role"_s), u"investor"_s);
}

TEST_F(AuthGateTest, ACapitalisedRoleGetsNoAccessAndItsSignOutReturnsToSignIn)
{
    // The role is matched with its case kept, so "Teacher" belongs to no home even though
    // "teacher" does.
    seedAccount(u"cap"_s, u"secret-1"_s, {{"role", "Teacher"}});
    signInAs(u"cap"_s, u"secret-1"_s);
    AuthGate *gate = openGate();
    ASSERT_TRUE(waitForScreen(gate, u"noAccess"_s));
    // The message shows the role as it stands in the record, which lets a user report the exact
    // value that was refused.
    EXPECT_EQ(shownText(gate, u"gateNoAccessText"_s), u"لا توجد صلاحية للدخول.\nدورك الحالي: Teacher"_s);
    find<QPushButton>(gate, u"gateSignOut"_s)->click();
    ASSERT_TRUE(waitForScreen(gate, u"login"_s));
    // The screen alone would not prove a sign-out, so the session itself is checked to be gone.
    EXPECT_FALSE(AuthService::auth().currentUser().has_value());
}

TEST_F(AuthGateTest, AnAccountWithoutRecordEndsOnNoAccessInsteadOfLoadingForever)
{
    // Unlike seedAccount, this call is given no record, so the sign-in works but there is no
    // profile for the gate to find.
    account(email(u"ghost"_s), u"secret-1"_s);
    signInAs(u"ghost"_s, u"secret-1"_s);
    AuthGate *gate = openGate();
    // Read straight after the window is shown and before the test waits on anything, so this is
    // the gate's starting state.
    EXPECT_EQ(gate->screenKey(), u"loading"_s);
    // The limit is longer than the default because the gate first uses up its retries, as the
    // count below confirms.
    ASSERT_TRUE(waitForScreen(gate, u"noAccess"_s, 30000));
    EXPECT_EQ(gate->retryCount(), AuthGate::maxProfileRetries);
    // With no profile there is no role to name, so the text ends right after the colon and its
    // blank.
    EXPECT_EQ(shownText(gate, u"gateNoAccessText"_s), u"لا توجد صلاحية للدخول.\nدورك الحالي: "_s);
}

TEST_F(AuthGateTest, AProfileThatCannotBeReadOffersRetryAndSignOut)
{
    seedAccount(u"offline"_s, u"secret-1"_s, {{"role", "teacher"}});
    signInAs(u"offline"_s, u"secret-1"_s);
    // Set after the sign-in and before the gate exists, so that the gate's own profile reads are
    // the ones that meet the failure. Set any earlier, it could be spent on the preparation.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 500, 503);
    AuthGate *gate = openGate();
    ASSERT_TRUE(waitForScreen(gate, u"loadFailed"_s, 30000));
    EXPECT_NE(find<QPushButton>(gate, u"gateRetry"_s), nullptr);
    // A raw network error would carry the server's address; the text meant for users must leave it
    // out.
    EXPECT_FALSE(shownText(gate, u"gateLoadFailedText"_s).contains(u"127.0.0.1"_s));
    // Leaving must work even though no profile was ever loaded, or the user would be stuck with
    // the retry.
    find<QPushButton>(gate, u"gateSignOut"_s)->click();
    ASSERT_TRUE(waitForScreen(gate, u"login"_s));
}

TEST_F(AuthGateTest, SignInThroughTheSignInScreenOpensTheHome)
{
    seedAccount(u"t.ali"_s, u"secret-1"_s, {{"role", "teacher"}, {"fullName", u"علي"_s}});
    // Nobody is signed in yet, so the gate starts on the sign-in screen. It then has to notice the
    // new session by itself, since the test tells it nothing after the click.
    AuthGate *gate = openGate();
    ASSERT_TRUE(waitForScreen(gate, u"login"_s));
    find<QLineEdit>(gate, u"loginUsername"_s)->setText(u"t.ali"_s);
    find<QLineEdit>(gate, u"loginPassword"_s)->setText(u"secret-1"_s);
    find<QAbstractButton>(gate, u"loginButton"_s)->click();
    ASSERT_TRUE(waitForScreen(gate, u"home:teacher"_s));
    EXPECT_EQ(homeProfile(gate).value(u"fullName"_s), u"علي"_s);
}

TEST_F(AuthGateTest, SigningOutAndInAgainAsTheSameUserReloadsTheProfile)
{
    // The uid is kept so that the same user's record can be changed further down.
    const QString uid = seedAccount(u"mover"_s, u"secret-1"_s, {{"role", "teacher"}});
    signInAs(u"mover"_s, u"secret-1"_s);
    AuthGate *gate = openGate();
    ASSERT_TRUE(waitForScreen(gate, u"home:teacher"_s));
    find<QAbstractButton>(gate, u"teacherHomeSignOut"_s)->click();
    // The home's button does not sign out by itself but opens a dialog, which appears through the
    // event loop and has to be waited for before its confirm button can be clicked.
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"teacherSignOutDialog"_s) != nullptr; }));
    NorvoDialogs::findOpen(u"teacherSignOutDialog"_s)->findChild<QPushButton *>(u"teacherSignOutConfirm"_s)->click();
    ASSERT_TRUE(waitForScreen(gate, u"login"_s));
    // The role changes from teacher to manager while the user is signed out. The uid stays the
    // same, so a gate that kept the profile it had loaded for that uid would show the teacher's
    // home again.
    seedUser(uid, {{"role", "manager"}, {"email", email(u"mover"_s)}});
    signInAs(u"mover"_s, u"secret-1"_s);
    ASSERT_TRUE(waitForScreen(gate, u"home:manager"_s));
}

TEST_F(AuthGateTest, AMustChangePasswordUserReachesTheHomeAfterAValidChange)
{
    const QString uid = seedAccount(u"fresh"_s, u"temp-pass"_s, {{"role", "superAdmin"}, {"mustChangePassword", true}});
    signInAs(u"fresh"_s, u"temp-pass"_s);
    AuthGate *gate = openGate();
    ASSERT_TRUE(waitForScreen(gate, u"changePassword"_s));
    find<QLineEdit>(gate, u"changePasswordNew"_s)->setText(u"new-pass-1"_s);
    find<QLineEdit>(gate, u"changePasswordRepeat"_s)->setText(u"new-pass-1"_s);
    find<QAbstractButton>(gate, u"changePasswordSave"_s)->click();
    ASSERT_TRUE(waitForScreen(gate, u"home:superAdmin"_s));
    // Both halves of the change are checked: the flag in the stored record, without which the next
    // sign-in would ask again, and the new password at the sign-in service.
    EXPECT_EQ(stored(u"users"_s, uid).value(u"mustChangePassword"_s), false);
    EXPECT_TRUE(passwordWorks(email(u"fresh"_s), u"new-pass-1"_s));
}

TEST_F(AuthGateTest, ALockedStudentGetsInAfterTheAccountIsUnlocked)
{
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", u"مدرسة"_s}, {"accountsPhone", "0770 111 2222"}});
    StandIn::seedDocument(u"students"_s, u"st1"_s, {{"schoolId", "sch1"}, {"dovraneStudentAccountLocked", true}});
    // The lock is set on the student's document and not on the account, so reaching the locked
    // screen proves that the flag on the student's document is enough.
    seedAccount(u"pupil"_s, u"secret-1"_s, {{"role", "student"}, {"studentId", "st1"}, {"dovraneStudentAccountLocked", false}});
    signInAs(u"pupil"_s, u"secret-1"_s);
    AuthGate *gate = openGate();
    ASSERT_TRUE(waitForScreen(gate, u"locked"_s));
    EXPECT_EQ(qobject_cast<RootBackGuard *>(gate->screen()), nullptr);

    // Still locked: the same screen comes back.
    find<QAbstractButton>(gate, u"lockRetryButton"_s)->click();
    // Read directly after the click, so the retry must turn to loading at once. This also gives
    // the next wait its meaning: if the old locked screen were still up, that wait would succeed
    // without a new check.
    EXPECT_EQ(gate->screenKey(), u"loading"_s);
    ASSERT_TRUE(waitForScreen(gate, u"locked"_s));

    StandIn::seedDocument(u"students"_s, u"st1"_s, {{"schoolId", "sch1"}, {"dovraneStudentAccountLocked", false}});
    find<QAbstractButton>(gate, u"lockRetryButton"_s)->click();
    ASSERT_TRUE(waitForScreen(gate, u"home:student"_s));
    // The student's own home, behind the root back guard, with the signed-in profile.
    auto *guard = qobject_cast<RootBackGuard *>(gate->screen());
    ASSERT_NE(guard, nullptr);
    auto *home = guard->findChild<StudentHomeConnected *>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->profile().value(u"studentId"_s), u"st1"_s);
}

TEST_F(AuthGateTest, TheBackActionOnAGuardedHomeAsksBeforeLeaving)
{
    seedAccount(u"guard"_s, u"secret-1"_s, {{"role", "teacher"}});
    signInAs(u"guard"_s, u"secret-1"_s);
    AuthGate *gate = openGate();
    ASSERT_TRUE(waitForScreen(gate, u"home:teacher"_s));
    // Kept to show later that staying leaves the very same screen in place, not a rebuilt one.
    QWidget *home = gate->screen();

    // The guard hears of a closed dialog from the event loop; a back press before that is ignored,
    // so the press is repeated until a dialog shows.
    const auto pressBack = [&] {
        return waitUntil([&] {
            // Looking before pressing keeps a repeated poll from sending another back press to a
            // dialog that is already open.
            if (!NorvoDialogs::findOpen(u"exitDialog"_s))
                window->maybePop();
            return NorvoDialogs::findOpen(u"exitDialog"_s) != nullptr;
        });
    };
    ASSERT_TRUE(pressBack());
    QDialog *dialog = NorvoDialogs::findOpen(u"exitDialog"_s);
    // Captures the dialog variable by reference, so after the second back press it searches the
    // new dialog without being defined again. The buttons are told apart by their visible text.
    const auto button = [&](const QString &text) -> QPushButton * {
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    };
    ASSERT_NE(button(u"البقاء"_s), nullptr);
    button(u"البقاء"_s)->click();
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"exitDialog"_s) == nullptr; }));
    EXPECT_EQ(gate->screen(), home);
    // The home is the navigator's first page, so staying must leave the depth at 1 and the count
    // of close requests at 0.
    EXPECT_EQ(window->depth(), 1);
    EXPECT_EQ(closeRequests, 0);

    ASSERT_TRUE(pressBack());
    dialog = NorvoDialogs::findOpen(u"exitDialog"_s);
    button(u"نعم، خروج"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return closeRequests == 1; }));
}

} // namespace

namespace {

// The homes lead to the screens the client has for the role (the teacher's tiles after a profile read).
TEST_F(AuthGateTest, AHomeOpensTheScreensOfItsRole)
{
    // The two lists run in parallel: the control at index i must open the page at index i, so they
    // need the same length and order.
    struct Case { const char *user; QJsonObject record; QStringList buttons; QStringList pages; };
    const Case cases[] = {
        {"admin1", {{"role", "superAdmin"}},
         {u"systemAdminCard_schools"_s, u"systemAdminCard_dovrane"_s, u"systemAdminCard_updates"_s},
         {u"schoolsAdminPage"_s, u"dovraneStructurePage"_s, u"systemUpdateManagementPage"_s}},
        {"teach1", {{"role", "teacher"}}, {u"teacherHomeSchools"_s, u"teacherHomeAbout"_s}, {u"schoolsPage"_s, u"aboutPage"_s}},
        // The manager's cards come with its schools; with one school they open without asking.
        {"man1", {{"role", "manager"}, {"schoolIds", QJsonArray{"s1"}}},
         {u"managerHomeCard_grades"_s, u"managerHomeCard_studentSchedule"_s},
         {u"gradesPage"_s, u"managerStudentSchedulePage"_s}},
    };
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "الأولى"}});
    for (const Case &c : cases) {
        const QString user = QString::fromLatin1(c.user);
        seedAccount(user, u"secret-1"_s, c.record);
        signInAs(user, u"secret-1"_s);
        AuthGate *gate = openGate();
        const QString role = c.record.value(u"role"_s).toString();
        if (waitForScreen(gate, u"home:"_s + role)) {
            for (qsizetype i = 0; i < c.buttons.size(); ++i) {
                QWidget *control = nullptr;
                // A control may appear some time after its home does. The lambda stores what it
                // finds, so the result of the wait can be dropped and the pointer checked on the
                // next line.
                waitUntil([&] { return (control = find<QWidget>(gate, c.buttons.at(i))) != nullptr; });
                ASSERT_NE(control, nullptr) << c.user << " " << c.buttons.at(i).toStdString();
                press(control);
                EXPECT_TRUE(waitUntil([&] { return window->depth() == 2; })) << c.user;
                EXPECT_EQ(window->top()->objectName(), c.pages.at(i)) << c.user;
                window->pop();
                // The next round must start from depth 1. With the old page still counted, its
                // wait for depth 2 would succeed before the new page had opened.
                ASSERT_TRUE(waitUntil([&] { return window->depth() == 1; }));
            }
        }
        window.reset();
        wait(AuthService::signOut());
    }
}

// The teacher's marks screens work on the assignments as stored when tapped, not at sign-in.
TEST_F(AuthGateTest, TheTeachersMarksLinksOpenWithTheProfileReadAfresh)
{
    // No assignments at sign-in, so the home is built with an empty list.
    QJsonObject record{{"role", "teacher"}, {"assignments", QJsonArray{}}};
    const QString uid = seedAccount(u"marks.t"_s, u"secret-1"_s, record);
    signInAs(u"marks.t"_s, u"secret-1"_s);
    AuthGate *gate = openGate();
    ASSERT_TRUE(waitForScreen(gate, u"home:teacher"_s));

    record.insert(u"uid"_s, uid);
    record.insert(u"username"_s, u"marks.t"_s);
    record.insert(u"email"_s, email(u"marks.t"_s));
    // insert replaces the empty list under the same key. The home still holds the profile without
    // assignments, so the 2 counted on the marks page can come only from a read made after the
    // tap.
    record.insert(u"assignments"_s, QJsonArray{QJsonObject{{"schoolId", "s1"}, {"gradeId", "g1"}},
                                               QJsonObject{{"schoolId", "s2"}, {"gradeId", "g2"}}});
    StandIn::seedDocument(u"users"_s, uid, record);

    tap(find<QWidget>(gate, u"teacherHomeMarks"_s));
    // Waits for the transition as well as the depth, so that the page is inspected and popped on a
    // navigator at rest.
    ASSERT_TRUE(waitUntil([&] { return window->depth() == 2 && !window->isAnimating(); }));
    auto *flow = qobject_cast<TeacherMarksFlowPage *>(window->top());
    ASSERT_NE(flow, nullptr) << window->top()->objectName().toStdString();
    EXPECT_EQ(flow->assignments().size(), 2);
    window->pop();
    ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));

    tap(find<QWidget>(gate, u"teacherHomeAllMarksPdf"_s));
    ASSERT_TRUE(waitUntil([&] { return window->depth() == 2 && !window->isAnimating(); }));
    EXPECT_EQ(window->top()->objectName(), u"teacherAllMarksPdfPage"_s);
}

TEST_F(AuthGateTest, AHomeOpensTheSavedAccountsOfItsRoleOnly)
{
    // control is the widget that opens the saved accounts. When entry is set, control opens
    // something else first and entry is the item to tap in there, as with the student's cap tile.
    struct Case { const char *user; const char *role; bool switcher; AccountSwitcherSheet::Mode mode;
                  QString control = u"roleHomeAccounts"_s; QString entry = {}; };
    const Case cases[] = {
        // The teacher's home opens them from its logo.
        {"sw_teacher", "teacher", true, AccountSwitcherSheet::modeFor(std::nullopt), u"teacherHomeLogo"_s},
        {"sw_manager", "manager", true,
         AccountSwitcherSheet::modeFor(QSet<QString>{u"manager"_s, u"investor"_s, u"examCommittee"_s}),
         u"managerHomeSwitchAccount"_s},
        // The student's home offers them in the sheet its cap tile opens.
        {"sw_student", "student", true, AccountSwitcherSheet::modeFor(QSet<QString>{u"student"_s}),
         u"studentHomeCapTile"_s, u"studentHomeSwitchAccount"_s},
        {"sw_investor", "investor", true, AccountSwitcherSheet::modeFor(QSet<QString>{u"investor"_s}),
         u"investorHomeSwitchAccount"_s},
        {"sw_admin", "superAdmin", false, {}},
    };
    for (const Case &c : cases) {
        const QString user = QString::fromLatin1(c.user);
        seedAccount(user, u"secret-1"_s, {{"role", c.role}});
        signInAs(user, u"secret-1"_s);
        AuthGate *gate = openGate();
        if (waitForScreen(gate, u"home:"_s + QString::fromLatin1(c.role))) {
            auto *button = find<QWidget>(gate, c.control);
            // A missing control is the expected outcome for superAdmin: its row keeps the default
            // control name and the lookup must find nothing. The rest of the block is then
            // skipped.
            EXPECT_EQ(button != nullptr, c.switcher) << c.user;
            if (button) {
                press(button);
                if (!c.entry.isEmpty()) {
                    QWidget *entry = nullptr;
                    ASSERT_TRUE(waitUntil([&] { return (entry = findShown<QWidget>(window.get(), c.entry)) != nullptr; }))
                        << c.user;
                    tap(entry);
                    // The student's first sheet may still be the current one just after the tap.
                    // Waiting until the current sheet holds an AccountSwitcherSheet keeps the
                    // lines below from picking up the wrong one.
                    ASSERT_TRUE(waitUntil([&] {
                        NorvoBottomSheet *open = NorvoBottomSheet::current(gate);
                        return open && open->findChild<AccountSwitcherSheet *>();
                    })) << c.user;
                }
                NorvoBottomSheet *bottom = NorvoBottomSheet::current(gate);
                ASSERT_NE(bottom, nullptr) << c.user;
                // The switcher may be the sheet's content or lie deeper inside it. findChild never
                // returns the object it is called on, so the content itself is tried first.
                auto *sheet = qobject_cast<AccountSwitcherSheet *>(bottom->content());
                if (!sheet)
                    sheet = bottom->findChild<AccountSwitcherSheet *>();
                ASSERT_NE(sheet, nullptr) << c.user;
                EXPECT_EQ(sheet->mode(), c.mode) << c.user;
                bottom->close();
            }
        }
        window.reset();
        wait(AuthService::signOut());
    }
}

} // namespace
