/*
 * Drives the administrator's home screen through its cards, buttons and dialogs against a local
 * backend, then checks the signals it sends, the text it shows and the data left behind. Every
 * test but the last builds the page with open(), and the last reaches it through the sign-in gate.
 * Where an action ends in a signal, the spy is attached before the action and awaited before the
 * results are read. The profile given to open() feeds what the page displays, while the signed-in
 * session decides what the service permits, so a test can set the two apart.
 */
#include "system_admin_fixture.h"

#include "pages/auth_gate.h"
#include "services/auth_service.h"
#include "system_admin/system_admin_home_page.h"
#include "system_admin/system_admin_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widget_input.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

namespace {

class SystemAdminHomeTest : public SystemAdminTest
{
protected:
    // The window is destroyed before the base fixture is taken down. As a member it would
    // otherwise live until the destructor, after the base TearDown had run.
    void TearDown() override
    {
        window.reset();
        SystemAdminTest::TearDown();
    }

    // Built by hand rather than read from the backend. The user name and uid come from the
    // fixture, so it is meaningful only after SetUp.
    QVariantMap adminProfile() const
    {
        return {{u"fullName"_s, u"أحمد المدير"_s}, {u"name"_s, u"أحمد"_s}, {u"username"_s, adminUsername},
                {u"role"_s, u"superAdmin"_s}, {u"uid"_s, adminUid}};
    }

    // Tests call this in loops, and each call replaces the window. Page pointers from an earlier
    // call must not be used after the next one.
    SystemAdminHomePage *open(QVariantMap profile, int width = 900, int height = 900)
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(width, height);
        auto *page = new SystemAdminHomePage(std::move(profile));
        window->push(page);
        window->show();
        // Non-fatal, because the function returns a value and ASSERT needs a void one. Cards are
        // tapped only once the page has stopped moving.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // A failed ASSERT here leaves only this helper, not the calling test, which then carries on to
    // its next wait. The card's object name has its own prefix, distinct from the
    // systemAdminAction_ one used to read titles.
    static void tapCard(SystemAdminHomePage *page, const QString &key)
    {
        auto *card = find<QWidget>(page, u"systemAdminCard_"_s + key);
        ASSERT_NE(card, nullptr) << key.toStdString();
        tap(card);
    }

    // Null means the wait ran out and a failure was recorded, so callers check before using it.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    // Uses click() rather than a simulated mouse press, so the button's position does not matter.
    // A disabled button ignores it, as it would a user.
    static void press(QDialog *dialog, const QString &button)
    {
        auto *control = dialog->findChild<QPushButton *>(button);
        ASSERT_NE(control, nullptr) << button.toStdString();
        control->click();
    }

    // Counts what the spy already holds, so a signal sent during the click itself is enough. The
    // spy must exist before that click.
    static bool waitForSpy(QSignalSpy &spy) { return waitUntil([&] { return spy.count() > 0; }); }

    static bool signedIn() { return AuthService::auth().currentUser().has_value(); }

    // Through the warning and the typed phrase; the final confirmation dialog, still open or not.
    QDialog *warnAndType(SystemAdminHomePage *page, const QString &phrase)
    {
        // The order is fixed: the phrase dialog appears only after the warning has been accepted.
        tapCard(page, u"reset"_s);
        QDialog *warning = waitForDialog(u"systemAdminResetWarning"_s);
        if (!warning)
            return nullptr;
        press(warning, u"systemAdminResetWarningGo"_s);
        QDialog *confirm = waitForDialog(u"systemAdminResetConfirm"_s);
        if (!confirm)
            return nullptr;
        confirm->findChild<QLineEdit *>(u"systemAdminResetPhrase"_s)->setText(phrase);
        press(confirm, u"systemAdminResetConfirmGo"_s);
        // With the right phrase this dialog may already be closing or gone, so callers then only
        // compare the pointer with null. With a wrong phrase it is still open and can be pressed.
        return confirm;
    }

    std::unique_ptr<NorvoNavigator> window;
};

// Every card opens its screen.
TEST_F(SystemAdminHomeTest, EveryCardOpensItsScreen)
{
    signInAsAdmin();
    SystemAdminHomePage *page = open(adminProfile());
    struct Case { QString key; QString title; QString page; };
    const QList<Case> cases{
        {u"updates"_s, u"Windows"_s, u"systemUpdateManagementPage"_s},
        {u"schools"_s, u"المدارس"_s, u"schoolsAdminPage"_s},
        {u"investors"_s, u"المستثمرون"_s, u"investorsAdminPage"_s},
        {u"founders"_s, u"المؤسسون"_s, u"founderAccountsAdminPage"_s},
        {u"managers"_s, u"مدراء المدارس"_s, u"managersAdminPage"_s},
        {u"monitors"_s, u"حسابات المتابعة"_s, u"monitorAccountsAdminPage"_s},
        {u"inquiries"_s, u"حسابات الاستعلامات"_s, u"inquiryAccountsAdminPage"_s},
        {u"dovrane"_s, u"الدوفران"_s, u"dovraneStructurePage"_s},
        {u"committees"_s, u"اللجان الامتحانية"_s, u"examCommitteeAdminPage"_s},
        {u"pdfTemplates"_s, u"قوالب PDF"_s, u"pdfTemplateManagementPage"_s},
        {u"statistics"_s, u"الإحصائيات"_s, u"studentsStatsPage"_s},
        {u"broadcast"_s, u"رسالة عامة"_s, u"systemBroadcastPage"_s},
        {u"users"_s, u"إدارة المستخدمين"_s, u"usersManagementPage"_s},
    };
    // All fifteen, in their order (the two dialogs' cards have tests of their own).
    QStringList shown;
    // findChildren follows the order in which sibling widgets were added, so the comparison below
    // covers the order of the cards as well as their titles.
    for (auto *card : page->findChildren<_ActionCard *>())
        shown << card->title();
    EXPECT_EQ(shown, (QStringList{u"Windows"_s, u"المدارس"_s, u"المستثمرون"_s, u"المؤسسون"_s, u"مدراء المدارس"_s,
                                  u"حسابات المتابعة"_s, u"حسابات الاستعلامات"_s, u"الدوفران"_s, u"اللجان الامتحانية"_s,
                                  u"قوالب PDF"_s, u"الإحصائيات"_s, u"رسالة عامة"_s, u"النظام"_s, u"إعادة تهيئة"_s,
                                  u"إدارة المستخدمين"_s}));
    for (const Case &c : cases) {
        EXPECT_EQ(find<_ActionCard>(page, u"systemAdminAction_"_s + c.key)->title(), c.title);
        tapCard(page, c.key);
        // Both conditions are needed, since the depth alone does not show that the slide has
        // ended, and the pop below should start from a settled window.
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 2 && !window->isAnimating(); })) << c.key.toStdString();
        EXPECT_EQ(window->top()->objectName(), c.page) << c.key.toStdString();
        // Back to the home screen, because the next card can be tapped only there.
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));
    }
}

// The sidebar from 1050 pixels; four columns only once the grid itself is 1050 wide.
TEST_F(SystemAdminHomeTest, TheLayoutFollowsTheWidth)
{
    // dashboard is the width of the scroll area. From 1050 the sidebar takes 250, so 1050 leaves
    // 800 and 1339 leaves 1089. One pixel more leaves 1090, and the fourth column appears: with 40
    // pixels of margins the grid is then exactly 1050 wide. At 1600 the remainder would be 1350,
    // but the expected width stops at 1180.
    struct Case { int width; bool sidebar; int columns; int dashboard; };
    const Case cases[] = {
        {800, false, 3, 800},    {1049, false, 3, 1049}, {1050, true, 3, 800},
        {1339, true, 3, 1089},   {1340, true, 4, 1090},  {1600, true, 4, 1180},
    };
    for (const Case &c : cases) {
        SystemAdminHomePage *page = open(adminProfile(), c.width, 700);
        auto *scroll = find<QScrollArea>(page, u"systemAdminScroll"_s);
        // Layouts settle through the event loop, so the sizes are awaited rather than read
        // straight after open().
        ASSERT_TRUE(waitUntil([&] { return page->width() == c.width && scroll->width() == c.dashboard; }))
            << c.width << ": dashboard " << scroll->width();
        EXPECT_EQ(page->hasSidebar(), c.sidebar) << c.width;
        EXPECT_TRUE(waitUntil([&] { return page->gridColumns() == c.columns; })) << c.width << ": " << page->gridColumns();
        // The grid is as tall as its rows at its own width: no row of cards is cut off at its foot.
        auto *grid = find<QWidget>(page, u"systemAdminActions"_s);
        // The grid's height depends on its width, so it is compared with heightForWidth() at the
        // width it really has, after the column count has settled.
        EXPECT_TRUE(waitUntil([&] { return grid->height() >= grid->heightForWidth(grid->width()); }))
            << c.width << ": " << grid->height() << " of " << grid->heightForWidth(grid->width());
        // geometry() is in the parent's coordinates, so this holds only while the cards are direct
        // children of the grid.
        for (auto *card : page->findChildren<_ActionCard *>())
            EXPECT_TRUE(grid->rect().contains(card->geometry())) << c.width << " " << card->title().toStdString();
        saveScreenshot(window.get(), u"system_admin_home_%1"_s.arg(c.width));
    }
}

// The full name wins, a full name of spaces alone falls back to the short name, and an empty
// profile gives the general title. Nobody signs in here, as the name comes from the profile alone.
TEST_F(SystemAdminHomeTest, TheSidebarNamesTheAdministrator)
{
    struct Case { QVariantMap profile; QString name; };
    const Case cases[] = {
        {{{u"fullName"_s, u"أحمد المدير"_s}, {u"name"_s, u"أحمد"_s}}, u"أحمد المدير"_s},
        {{{u"fullName"_s, u"  "_s}, {u"name"_s, u"أحمد"_s}}, u"أحمد"_s},
        {{}, u"مدير النظام"_s},
    };
    for (const Case &c : cases) {
        // 1200 is above the 1050 at which the sidebar appears.
        SystemAdminHomePage *page = open(c.profile, 1200);
        ASSERT_TRUE(waitUntil([&] { return page->hasSidebar(); }));
        EXPECT_EQ(shownText(page, u"systemAdminSidebarName"_s), c.name);
        // The tiles are fixed: the first is selected and a tap does nothing.
        auto *first = find<_DesktopNavTile>(page, u"systemAdminNavTile_0"_s);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isSelected());
        EXPECT_FALSE(find<_DesktopNavTile>(page, u"systemAdminNavTile_3"_s)->isSelected());
        // A tile that opened a screen would raise the depth to 2.
        tap(find<_DesktopNavTile>(page, u"systemAdminNavTile_2"_s));
        EXPECT_EQ(window->depth(), 1);
    }
}

// Both sign-out buttons ask; only "خروج" ends the session.
TEST_F(SystemAdminHomeTest, SignOutActsOnlyOnYes)
{
    struct Case { QString button; QString answer; bool signedOut; };
    const Case cases[] = {
        {u"systemAdminSignOut"_s, u"systemAdminSignOutCancel"_s, false},
        {u"systemAdminSidebarSignOut"_s, u"systemAdminSignOutCancel"_s, false},
        {u"systemAdminSignOut"_s, u"systemAdminSignOutYes"_s, true},
        {u"systemAdminSidebarSignOut"_s, u"systemAdminSignOutYes"_s, true},
    };
    for (const Case &c : cases) {
        // Repeated for each case because a confirmed sign-out ends the session: the third case
        // leaves nobody signed in for the fourth.
        signInAsAdmin();
        SystemAdminHomePage *page = open(adminProfile(), 1200);
        ASSERT_TRUE(waitUntil([&] { return page->hasSidebar(); }));
        QSignalSpy finished(page, &SystemAdminHomePage::signOutFinished);
        auto *button = find<QAbstractButton>(page, c.button);
        ASSERT_NE(button, nullptr);
        button->click();
        QDialog *dialog = waitForDialog(u"systemAdminSignOutDialog"_s);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(shownText(dialog, u"dialogText"_s), u"هل تريد تسجيل الخروج من حساب مدير النظام؟"_s);
        press(dialog, c.answer);
        // The signal arrives on a cancel too, carrying false, so both answers can be awaited in
        // the same way.
        ASSERT_TRUE(waitForSpy(finished)) << c.button.toStdString();
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.signedOut);
        EXPECT_EQ(signedIn(), !c.signedOut) << c.button.toStdString();
        // The page reports the sign-out and stays where it is, pushing or popping nothing.
        EXPECT_EQ(window->depth(), 1);
    }
}

TEST_F(SystemAdminHomeTest, TheCredentialsDialogStartsWithTheProfilesUserNameElseTheBuilds)
{
    // The fallback is compared with the build's setting exactly as it is written, not with the
    // fixture's adminUsername, which has been trimmed and lower-cased.
    struct Case { QVariantMap profile; QString username; };
    const Case cases[] = {
        {{{u"username"_s, u"boss"_s}}, u"boss"_s},
        {{{u"fullName"_s, u"أحمد"_s}}, AppSettings::adminUsername()},
    };
    for (const Case &c : cases) {
        SystemAdminHomePage *page = open(c.profile);
        QSignalSpy finished(page, &SystemAdminHomePage::credentialsFinished);
        tapCard(page, u"credentials"_s);
        QDialog *dialog = waitForDialog(u"systemAdminCredentialsDialog"_s);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLineEdit *>(u"systemAdminCredentialsUsername"_s)->text(), c.username);
        // The password box starts empty and masked, so the dialog never shows a current password.
        EXPECT_EQ(dialog->findChild<QLineEdit *>(u"systemAdminCredentialsPassword"_s)->text(), QString());
        EXPECT_EQ(dialog->findChild<QLineEdit *>(u"systemAdminCredentialsPassword"_s)->echoMode(), QLineEdit::Password);
        press(dialog, u"systemAdminCredentialsCancel"_s);
        ASSERT_TRUE(waitForSpy(finished));
        EXPECT_FALSE(finished.at(0).at(0).toBool());
    }
}

// A change that signs in with the new name; refused input shows the service's reason, changing nothing.
TEST_F(SystemAdminHomeTest, CredentialsChangeShowsItsBar)
{
    // Only the first case saves, storing "  Chief.Admin " as "chief.admin". The others fail for
    // one reason each: five characters where six are needed, a name the fixture's manager already
    // holds, and a name that is empty once trimmed.
    struct Case { QString username; QString password; bool saved; QString bar; };
    const Case cases[] = {
        {u"  Chief.Admin "_s, u"new-secret"_s, true, u"تم تحديث اسم المستخدم وكلمة المرور."_s},
        {u"chief.admin"_s, u"12345"_s, false, u"تعذر تغيير البيانات: كلمة المرور يجب ألا تقل عن 6 أحرف."_s},
        {u"manager.one"_s, u"new-secret"_s, false, u"تعذر تغيير البيانات: اسم المستخدم مستخدم من حساب آخر."_s},
        {u"   "_s, u"new-secret"_s, false, u"تعذر تغيير البيانات: أدخل اسم مستخدم صحيحاً."_s},
    };
    for (const Case &c : cases) {
        // Signs in with the fixture's name and password, so a case that saves has to put both back
        // before the next one starts.
        signInAsAdmin();
        SystemAdminHomePage *page = open(adminProfile());
        QSignalSpy finished(page, &SystemAdminHomePage::credentialsFinished);
        tapCard(page, u"credentials"_s);
        QDialog *dialog = waitForDialog(u"systemAdminCredentialsDialog"_s);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit *>(u"systemAdminCredentialsUsername"_s)->setText(c.username);
        dialog->findChild<QLineEdit *>(u"systemAdminCredentialsPassword"_s)->setText(c.password);
        press(dialog, u"systemAdminCredentialsSave"_s);
        ASSERT_TRUE(waitForSpy(finished)) << c.username.toStdString();
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.saved);
        EXPECT_EQ(NorvoSnackBar::currentText(page), c.bar);
        // The qualifier is required: the new variable is in scope inside its own initializer, so a
        // plain stored would mean the variable and not the method.
        const QString stored = SystemAdminTest::stored(u"users"_s, adminUid).value(u"username"_s).toString();
        EXPECT_EQ(stored, c.saved ? u"chief.admin"_s : adminUsername) << c.username.toStdString();
        if (c.saved) {
            // The dialog opened again still offers the name the screen was built with.
            tapCard(page, u"credentials"_s);
            QDialog *again = waitForDialog(u"systemAdminCredentialsDialog"_s);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->findChild<QLineEdit *>(u"systemAdminCredentialsUsername"_s)->text(), adminUsername);
            press(again, u"systemAdminCredentialsCancel"_s);
            // The dialog must be gone before the window that it was opened from is destroyed.
            ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"systemAdminCredentialsDialog"_s) == nullptr; }));
            window.reset();
            wait(AuthService::signOut());
            // Proves that the change reached the sign-in account as well, since the users document
            // read above shows only the new name.
            wait(AuthService::signIn(u"chief.admin"_s, u"new-secret"_s));
            EXPECT_TRUE(signedIn());
            // Back to the fixture's name for the next case.
            wait(SystemAdminService::updateAdminCredentials(kAdminPassword, adminUsername));
        }
        window.reset();
        wait(AuthService::signOut());
    }
}

TEST_F(SystemAdminHomeTest, ResetDeclinedAtTheWarningDeletesNothing)
{
    signInAsAdmin();
    seedMany(u"schools"_s, 3);
    SystemAdminHomePage *page = open(adminProfile());
    QSignalSpy finished(page, &SystemAdminHomePage::resetFinished);
    tapCard(page, u"reset"_s);
    QDialog *warning = waitForDialog(u"systemAdminResetWarning"_s);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(shownText(warning, u"dialogTitle"_s), u"تحذير: إعادة تهيئة"_s);
    press(warning, u"systemAdminResetWarningCancel"_s);
    // Declining at the first dialog already ends the whole flow, with false.
    ASSERT_TRUE(waitForSpy(finished));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(NorvoDialogs::findOpen(u"systemAdminResetConfirm"_s), nullptr);
    EXPECT_EQ(rowsOf(u"schools"_s), 3);
}

// Only the phrase itself, spaces around it aside, lets the red button close the dialog.
TEST_F(SystemAdminHomeTest, AnyOtherPhraseLeavesTheConfirmationOpen)
{
    signInAsAdmin();
    seedMany(u"schools"_s, 3);
    // In order: a doubled space, no space, a full stop at the end, a Persian yeh that looks like
    // the Arabic one, and nothing at all. The comparison is therefore by exact characters once the
    // ends are trimmed.
    const QString wrong[] = {u"تصفير  النظام"_s, u"تصفيرالنظام"_s, u"تصفير النظام."_s, u"تصفیر النظام"_s, QString()};
    for (const QString &phrase : wrong) {
        SystemAdminHomePage *page = open(adminProfile());
        QSignalSpy finished(page, &SystemAdminHomePage::resetFinished);
        QDialog *confirm = warnAndType(page, phrase);
        ASSERT_NE(confirm, nullptr);
        // Gives a close that was queued by the button a chance to happen, so the next check cannot
        // pass merely by being early.
        QCoreApplication::processEvents();
        // Compared by pointer, so a dialog closed and opened again would not count as the same
        // one.
        EXPECT_EQ(NorvoDialogs::findOpen(u"systemAdminResetConfirm"_s), confirm) << phrase.toStdString();
        EXPECT_EQ(finished.count(), 0);
        // The flow is still waiting on this dialog, so it is cancelled before the next round
        // replaces the window.
        press(confirm, u"systemAdminResetConfirmCancel"_s);
        ASSERT_TRUE(waitForSpy(finished));
        EXPECT_FALSE(finished.at(0).at(0).toBool());
        EXPECT_EQ(NorvoDialogs::findOpen(u"systemAdminResetProgress"_s), nullptr);
    }
    EXPECT_EQ(rowsOf(u"schools"_s), 3);
}

TEST_F(SystemAdminHomeTest, AConfirmedResetShowsEachStepThenItsEnd)
{
    signInAsAdmin();
    seedMany(u"schools"_s, 3);
    seedMany(u"students"_s, 5);
    SystemAdminHomePage *page = open(adminProfile());
    // Attached before the phrase is confirmed, so this spy holds every line, including those sent
    // before the progress dialog is found.
    QSignalSpy lines(page, &SystemAdminHomePage::resetProgress);
    QSignalSpy finished(page, &SystemAdminHomePage::resetFinished);
    QStringList shownLines;
    QString firstLine;
    // Spaces around the phrase are accepted.
    ASSERT_NE(warnAndType(page, u"  تصفير النظام "_s), nullptr);
    QDialog *progress = waitForDialog(u"systemAdminResetProgress"_s);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(shownText(progress, u"dialogTitle"_s), u"إعادة تهيئة"_s);
    auto *line = progress->findChild<QLabel *>(u"systemAdminResetLine"_s);
    ASSERT_NE(line, nullptr);
    // Slots run in the order they were connected, so this one reads the label after earlier slots
    // have updated it. With the label as context the connection ends when the label is destroyed,
    // and no dead widget is read.
    QObject::connect(page, &SystemAdminHomePage::resetProgress, line, [&, line] { shownLines << line->text(); });
    ASSERT_TRUE(waitForSpy(finished));
    EXPECT_TRUE(finished.at(0).at(0).toBool());

    QStringList expected;
    // One line per collection, in the order of the service's own list, so a collection added there
    // is expected here without a change to the test. The three closing lines follow.
    for (const QString &name : SystemAdminService::resetCollections())
        expected << u"جاري مسح "_s + name + u" ..."_s;
    expected << u"جاري حذف حسابات المستخدمين القديمة ..."_s << u"جاري تثبيت حساب مدير النظام ..."_s
             << u"اكتملت إعادة تهيئة النظام."_s;
    QStringList reported;
    // as_const keeps the loop from detaching the spy's list.
    for (const QList<QVariant> &args : std::as_const(lines))
        reported << args.at(0).toString();
    EXPECT_EQ(reported, expected);
    // The dialog's line showed each of them as it came (those after the dialog was found).
    ASSERT_FALSE(shownLines.isEmpty());
    // Waiting for the dialog runs the event loop, so early lines can pass before the label is
    // watched. Only the tail is compared: with 10 lines expected and 7 seen, mid(3) gives the last
    // 7.
    EXPECT_EQ(shownLines, expected.mid(expected.size() - shownLines.size()));

    EXPECT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"systemAdminResetProgress"_s) == nullptr; }));
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم تصفير النظام بنجاح."_s);
    // Rows that remain with _deleted set to true count as removed. coalesce treats a missing flag
    // as false, so a row without one counts as still live.
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path IN ('schools', 'students') "
                                  "AND NOT coalesce((data->>'_deleted')::boolean, false)"),
              0);
    // Still signed in and on the dashboard.
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(window->top(), page);
}

// The session is the manager's while the page holds the administrator's profile. The page
// therefore lets the flow through both dialogs, and the refusal comes from the service.
TEST_F(SystemAdminHomeTest, AResetRefusedByTheServiceClosesTheProgressAndSaysWhy)
{
    signInAsManager();
    seedMany(u"schools"_s, 3);
    SystemAdminHomePage *page = open(adminProfile());
    QSignalSpy finished(page, &SystemAdminHomePage::resetFinished);
    ASSERT_NE(warnAndType(page, u"تصفير النظام"_s), nullptr);
    ASSERT_TRUE(waitForSpy(finished));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"systemAdminResetProgress"_s) == nullptr; }));
    // The bar joins the page's own opening words to the reason the service gave.
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"فشل تصفير النظام: هذه العملية متاحة لمدير النظام فقط."_s);
    EXPECT_EQ(rowsOf(u"schools"_s), 3);
}

TEST_F(SystemAdminHomeTest, TheSignInGateGivesTheAdministratorThisHome)
{
    // This account has its own full name, so the name in the sidebar must come from the record of
    // whoever signed in and not from the fixture's administrator.
    seedAccount(u"gate.admin"_s, u"gate-secret"_s, {{"role", "superAdmin"}, {"fullName", "مدير البوابة"}});
    signInAs(u"gate.admin"_s, u"gate-secret"_s);
    window = std::make_unique<NorvoNavigator>();
    window->resize(1200, 800);
    auto *gate = new AuthGate;
    window->push(gate);
    window->show();
    // The gate decides its screen after the window is shown, so the home page is looked up only
    // once the key names it.
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"home:superAdmin"_s; })) << gate->screenKey().toStdString();
    auto *home = gate->screen()->findChild<SystemAdminHomePage *>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->profile().value(u"fullName"_s).toString(), u"مدير البوابة"_s);
    // The sidebar depends on the width the page gets inside the gate, which settles after the
    // screen has been created.
    EXPECT_TRUE(waitUntil([&] { return home->hasSidebar(); }));
    EXPECT_EQ(shownText(home, u"systemAdminSidebarName"_s), u"مدير البوابة"_s);
}

} // namespace
