#include "pages/account_switcher_sheet.h"
#include "pages/auth_gate.h"
#include "pages/login_page.h"
#include "services/account_manager.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <memory>

namespace {

using Roles = std::optional<QSet<QString>>;

// Compared in full with the snack bar's text after a refused switch, so a change of wording in the
// sheet has to be made here too.
const QString switchFailedText = u"تعذر التبديل إلى الحساب. قد تحتاج إلى تسجيل دخوله من جديد."_s;
// The mode table below shows that investor makes no difference beside these two roles, while
// investor with manager alone falls back to the plain mode.
const Roles managerAndCommittee = QSet<QString>{u"manager"_s, u"investor"_s, u"examCommittee"_s};

// Builds a store record without asking the backend, so a made-up uid such as m-2 will do for an
// account that is only listed or removed. An account that is to be switched to needs the uid and
// password it was seeded with.
SavedAccount savedAccount(QString uid, QString username, QString password, QString fullName, QString role,
                          QString schoolName = {})
{
    SavedAccount a;
    a.uid = std::move(uid);
    a.username = std::move(username);
    a.password = std::move(password);
    a.fullName = std::move(fullName);
    a.role = std::move(role);
    a.schoolName = std::move(schoolName);
    return a;
}

// The gate is handed to the window by push and not deleted here, so it must not be used once the
// window has been reset.
class AccountSwitcherTest : public UiTest
{
protected:
    // The window goes first, so that no page or sheet is still alive while the base fixture takes
    // down what the pages work with.
    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    // A navigator window whose first page is the sign-in gate, as in the app.
    void openGate()
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 800);
        gate = new AuthGate;
        window->push(gate);
        window->show();
    }

    // Returns the outcome besides recording a failure, because a fatal assertion cannot be used in
    // a function that returns a value; callers wrap the call in ASSERT_TRUE to stop there. The
    // message gives the key that was shown when the wait gave up.
    bool waitForScreen(const QString &key)
    {
        const bool reached = waitUntil([&] { return gate->screenKey() == key; });
        EXPECT_TRUE(reached) << "expected " << key.toStdString() << ", shown " << gate->screenKey().toStdString();
        return reached;
    }

    // The school manager signed in with a password kept in the users record (so the sheet saves
    // the account itself), and on the manager's home.
    void signInManager()
    {
        managerUid = seedAccount(u"boss"_s, u"boss-pass1"_s,
                                 {{"role", "manager"}, {"fullName", u"أحمد المدير"_s},
                                  {"schoolName", u"مدرسة النور"_s}, {"password", "boss-pass1"}});
        // Signing in before the gate opens means the gate finds a session when it starts and
        // reaches the home by itself, with no form filled in.
        wait(AuthService::signIn(u"boss"_s, u"boss-pass1"_s));
        openGate();
        ASSERT_TRUE(waitForScreen(u"home:manager"_s));
    }

    // The password goes into the users record as well, as it does for the manager. The returned
    // uid serves twice: in the record saved on the device and in the check of who is signed in.
    QString seedCommittee(const QString &username, const QString &password, const QString &fullName)
    {
        return seedAccount(username, password,
                           {{"role", "examCommittee"}, {"fullName", fullName}, {"password", password}});
    }

    // Returns only after the list has finished loading, so a test can read the rows at once. When
    // no sheet came it records a failure and returns null, which is why callers assert on the
    // pointer before using it.
    AccountSwitcherSheet *openSheet(Roles roles, QWidget *context)
    {
        AccountSwitcherSheet *sheet = AccountSwitcherSheet::showSheet(context, std::move(roles));
        EXPECT_NE(sheet, nullptr);
        if (sheet)
            EXPECT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
        return sheet;
    }

    // Searched afresh on each call, since a switch or a removal changes what the sheet holds. The
    // order of this list is the order the tests compare.
    static QList<QAbstractButton *> rows(AccountSwitcherSheet *sheet)
    {
        return sheet->findChildren<QAbstractButton *>(u"accountRow"_s);
    }

    // Reads the property each row carries and not its texts: the title is usually the full name,
    // and the subtitle mixes role, school and username.
    static QStringList listedUsernames(AccountSwitcherSheet *sheet)
    {
        QStringList names;
        for (QAbstractButton *row : rows(sheet))
            names << row->property("username").toString();
        return names;
    }

    // Gives the first row with this username. When there is none it records a failure naming the
    // username and returns null.
    static QAbstractButton *rowOf(AccountSwitcherSheet *sheet, const QString &username)
    {
        for (QAbstractButton *row : rows(sheet)) {
            if (row->property("username").toString() == username)
                return row;
        }
        ADD_FAILURE() << "no row for " << username.toStdString();
        return nullptr;
    }

    // Asks the store and not the sheet, so a test can tell an account that is merely hidden from
    // one that is gone. An account saved for the first time goes to the end of this list.
    static QStringList savedUsernames()
    {
        QStringList names;
        for (const SavedAccount &a : wait(AccountManager::getAccounts()))
            names << a.username;
        return names;
    }

    // Sets a new password at the backend and in the users record, as an administrator would.
    void changePasswordOnServer(const QString &username, const QString &uid, const QString &oldPassword,
                                const QString &newPassword, QJsonObject record)
    {
        // The old password must still be valid at this point: signing in with it yields the access
        // token that authorises the change.
        const QJsonObject session = StandIn::signIn(email(username), oldPassword);
        ASSERT_FALSE(session.isEmpty());
        StandIn::Request put;
        put.method = "PUT";
        put.path = u"/auth/v1/user"_s;
        put.bearer = session.value("access_token").toString().toUtf8();
        put.body = QJsonDocument(QJsonObject{{"password", newPassword}}).toJson(QJsonDocument::Compact);
        const StandIn::HttpResult result = StandIn::http(put);
        ASSERT_EQ(result.status, 200) << result.body.toStdString();
        // The caller supplies only what is particular to the account, such as role and full name.
        // Email, username and the new password are filled in here, so that the users record agrees
        // with the login just changed.
        record.insert("email", email(username));
        record.insert("username", username);
        record.insert("password", newPassword);
        seedUser(uid, record);
    }

    std::unique_ptr<NorvoNavigator> window;
    // Stays null in a test that does not call openGate, so waitForScreen cannot be used there.
    AuthGate *gate = nullptr;
    // Set by signInManager and compared later to show that the session did not change hands.
    QString managerUid;
};

// Both functions are called on the class itself, so no window, backend or fixture is needed.
TEST(AccountSwitcherRoles, NameEachRoleAndPickTheSheetsMode)
{
    struct LabelCase { QString role; QString label; };
    // A role without a label of its own comes back unchanged: accountant stays accountant, and
    // Manager is not taken for manager because the match is case-sensitive. A blank role gets the
    // general word for an account.
    const LabelCase labels[] = {
        {u"investor"_s, u"حسابات"_s}, {u"founder"_s, u"مؤسس"_s}, {u"manager"_s, u"مدير"_s},
        {u"student"_s, u"طالب"_s}, {u"teacher"_s, u"مدرس"_s}, {u"examCommittee"_s, u"اللجنة الامتحانية"_s},
        {u"monitor"_s, u"متابعة"_s}, {u"contractor"_s, u"متعهد"_s}, {u"driver"_s, u"سائق"_s},
        {u"superAdmin"_s, u"مدير النظام"_s}, {u"accountant"_s, u"accountant"_s}, {u"Manager"_s, u"Manager"_s},
        {u""_s, u"حساب"_s}, {u"  "_s, u"حساب"_s},
    };
    for (const LabelCase &c : labels)
        EXPECT_EQ(AccountSwitcherSheet::roleLabel(c.role), c.label) << c.role.toStdString();

    using Mode = AccountSwitcherSheet::Mode;
    struct ModeCase { Roles roles; Mode mode; };
    // Manager together with examCommittee selects the combined mode, with or without investor, and
    // investor alone selects AccountsOnly. The other sets, and no set at all, give Plain; investor
    // with manager shows that holding one matching role is not enough.
    const ModeCase modes[] = {
        {managerAndCommittee, Mode::ManagerAndCommittee},
        {QSet<QString>{u"manager"_s, u"examCommittee"_s}, Mode::ManagerAndCommittee},
        {QSet<QString>{u"investor"_s}, Mode::AccountsOnly},
        {QSet<QString>{u"investor"_s, u"manager"_s}, Mode::Plain},
        {QSet<QString>{u"manager"_s}, Mode::Plain},
        {QSet<QString>{u"student"_s}, Mode::Plain},
        {QSet<QString>{}, Mode::Plain},
        {std::nullopt, Mode::Plain},
    };
    // A missing set is printed as "none", which tells it apart from a set without roles when a
    // case fails.
    for (const ModeCase &c : modes)
        EXPECT_EQ(AccountSwitcherSheet::modeFor(c.roles), c.mode) << (c.roles ? c.roles->values().join(u',') : u"none"_s).toStdString();
}

TEST_F(AccountSwitcherTest, EachModeHasItsTextsAndAnEmptyListSaysSo)
{
    struct Case { const char *name; Roles roles; QString title; QString note; QString empty; QString add; };
    // The last two cases must show the same texts: a set holding only student and no set at all
    // both lead to the plain mode, which has no note.
    const Case cases[] = {
        {"managerAndCommittee", managerAndCommittee, u"تبديل حساب المدير واللجنة"_s,
         u"تقدر تضيف حساب مدير أو لجنة امتحانية وتحفظه على هذا الجهاز، وبعدها تبدّل بينهم بدون تسجيل خروج يدوي."_s,
         u"لا توجد حسابات محفوظة بعد."_s, u"إضافة حساب مدير أو لجنة"_s},
        {"accountsOnly", QSet<QString>{u"investor"_s}, u"تبديل حسابات الجهاز"_s,
         u"الحسابات هنا محفوظة محليًا على هذا الجهاز فقط، ولا يتم إنشاء ربط سحابي بينها."_s,
         u"لا توجد حسابات حسابات محفوظة على هذا الجهاز بعد."_s, u"إضافة حساب حسابات آخر"_s},
        {"students", QSet<QString>{u"student"_s}, u"تبديل الحساب"_s, QString(), u"لا توجد حسابات محفوظة بعد."_s,
         u"إضافة حساب"_s},
        {"everyRole", std::nullopt, u"تبديل الحساب"_s, QString(), u"لا توجد حسابات محفوظة بعد."_s, u"إضافة حساب"_s},
    };
    // Nobody signed in and nothing saved: every list is empty.
    window = std::make_unique<NorvoNavigator>();
    window->resize(800, 700);
    // A bare widget is enough as the page beneath, since no account's home is involved.
    window->push(new QWidget);
    window->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountSwitcherSheet *sheet = openSheet(c.roles, window.get());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(shownText(sheet, u"accountSwitcherTitle"_s), c.title);
        EXPECT_EQ(shownText(sheet, u"accountSwitcherNote"_s), c.note);
        EXPECT_EQ(shownText(sheet, u"accountSwitcherEmpty"_s), c.empty);
        EXPECT_FALSE(find<QWidget>(sheet, u"accountSwitcherLoading"_s)->isVisible());
        auto *add = find<QPushButton>(sheet, u"accountSwitcherAdd"_s);
        EXPECT_EQ(add->text(), c.add);
        EXPECT_TRUE(add->isEnabled());
        EXPECT_TRUE(rows(sheet).isEmpty());
        QPointer<NorvoBottomSheet> bottom = NorvoBottomSheet::current(window.get());
        ASSERT_NE(bottom, nullptr);
        bottom->close();
        // The guard turns null when the closed sheet has been deleted. Without this wait, the next
        // round could still find the old sheet as the current one.
        ASSERT_TRUE(waitUntil([&] { return bottom.isNull(); }));
    }
}

TEST_F(AccountSwitcherTest, ListsTheAllowedSavedAccountsWithTheSignedInOneChecked)
{
    signInManager();
    const QString examUid = seedCommittee(u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s);
    wait(AccountManager::saveVerifiedAccount(
        savedAccount(examUid, u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s, u"examCommittee"_s)));
    // This teacher and the second manager exist only in the store and not at the backend, which is
    // enough because the test never switches to them.
    wait(AccountManager::saveVerifiedAccount(
        savedAccount(u"t-1"_s, u"teach"_s, u"teach-pass1"_s, u"مدرس"_s, u"teacher"_s)));
    // The full name is blank and the school name has spaces around it, so the row has to fall back
    // to the username for its title and trim the school for its subtitle.
    wait(AccountManager::saveVerifiedAccount(
        savedAccount(u"m-2"_s, u"nameless"_s, u"pass-2"_s, u"  "_s, u"manager"_s, u" مدرسة الفجر "_s)));

    AccountSwitcherSheet *sheet = openSheet(managerAndCommittee, gate->screen());
    ASSERT_NE(sheet, nullptr);
    // The signed-in account is saved on opening and comes last; the teacher is kept but not listed.
    EXPECT_EQ(listedUsernames(sheet), (QStringList{u"exam"_s, u"nameless"_s, u"boss"_s}));
    // Four accounts are saved but three are listed: the role filter works on the view and deletes
    // nothing.
    EXPECT_EQ(savedUsernames(), (QStringList{u"exam"_s, u"teach"_s, u"nameless"_s, u"boss"_s}));

    struct Case { QString username; QString avatar; QString title; QString subtitle; bool current; };
    // The avatar is the first letter of the full name; for the blank name it is ح and not the n of
    // the username. The subtitle joins role label, school and username, and leaves out a missing
    // school, so exam has two parts where the other rows have three.
    const Case cases[] = {
        {u"exam"_s, u"ل"_s, u"لجنة الامتحانات"_s, u"اللجنة الامتحانية • exam"_s, false},
        {u"nameless"_s, u"ح"_s, u"nameless"_s, u"مدير • مدرسة الفجر • nameless"_s, false},
        {u"boss"_s, u"أ"_s, u"أحمد المدير"_s, u"مدير • مدرسة النور • boss"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.username.toStdString());
        QAbstractButton *row = rowOf(sheet, c.username);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(shownText(row, u"accountRowAvatar"_s), c.avatar);
        EXPECT_EQ(shownText(row, u"accountRowTitle"_s), c.title);
        EXPECT_EQ(shownText(row, u"accountRowSubtitle"_s), c.subtitle);
        // The signed-in row has the check mark and no remove button, and the other rows have it
        // the other way round, so one flag settles both expectations.
        EXPECT_EQ(find<QWidget>(row, u"accountRowCheck"_s) != nullptr, c.current);
        auto *remove = find<QToolButton>(row, u"accountRowRemove"_s);
        EXPECT_EQ(remove != nullptr, !c.current);
        if (remove)
            EXPECT_EQ(remove->toolTip(), u"حذف الحساب المحفوظ"_s);
        EXPECT_EQ(find<QWidget>(row, u"accountRowProgress"_s), nullptr);
    }
    // Dividers stand between the rows and not after the last one: three rows, two dividers.
    EXPECT_EQ(sheet->findChildren<QWidget *>(u"accountSwitcherDivider"_s).size(), 2);

    // The panel grew with the list: every row is inside it at its full height.
    auto *panel = window->findChild<QWidget *>(u"norvoBottomSheetPanel"_s);
    ASSERT_NE(panel, nullptr);
    // Being inside the panel is not enough, because rows squeezed flat would fit too. Each row
    // must therefore also be at least as high as its size hint.
    const auto rowsFit = [&] {
        for (QAbstractButton *row : rows(sheet)) {
            const QRect inPanel(row->mapTo(panel, QPoint(0, 0)), row->size());
            if (!panel->rect().contains(inPanel) || row->height() < row->sizeHint().height())
                return false;
        }
        return true;
    };
    // The sizes may settle only after further events, so the check is repeated until it holds. On
    // failure the message compares the last row's height with its hint.
    EXPECT_TRUE(waitUntil(rowsFit)) << "panel " << panel->height() << " high, row "
                                    << rows(sheet).constLast()->height() << " of "
                                    << rows(sheet).constLast()->sizeHint().height();
}

TEST_F(AccountSwitcherTest, SwitchingSignsInTheOtherAccountAndTheGateShowsItsHome)
{
    signInManager();
    const QString examUid = seedCommittee(u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s);
    wait(AccountManager::saveVerifiedAccount(
        savedAccount(examUid, u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s, u"examCommittee"_s)));
    AccountSwitcherSheet *sheet = openSheet(managerAndCommittee, gate->screen());
    ASSERT_NE(sheet, nullptr);
    // Taken before the click, because a successful switch closes the sheet and the guard is then
    // the way to see it go.
    QPointer<NorvoBottomSheet> bottom = NorvoBottomSheet::current(window.get());

    QAbstractButton *row = rowOf(sheet, u"exam"_s);
    ASSERT_NE(row, nullptr);
    row->click();
    // While it runs the row shows its progress in place of the close button and takes no taps.
    ASSERT_TRUE(sheet->isSwitching());
    // Looked up again, as the first pointer would dangle if the sheet rebuilt its rows to show the
    // progress.
    QAbstractButton *marked = rowOf(sheet, u"exam"_s);
    ASSERT_NE(marked, nullptr);
    EXPECT_NE(find<QProgressBar>(marked, u"accountRowProgress"_s), nullptr);
    EXPECT_EQ(find<QWidget>(marked, u"accountRowRemove"_s), nullptr);
    // Neither tap may have an effect: this one must not start a second sign-in, and the next must
    // not close the sheet as a tap on the signed-in account otherwise does.
    marked->click();
    rowOf(sheet, u"boss"_s)->click();

    ASSERT_TRUE(waitForScreen(u"home:examCommittee"_s));
    EXPECT_EQ(currentUid(), examUid);
    ASSERT_TRUE(waitUntil([&] { return bottom.isNull(); }));
    EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr);
    EXPECT_EQ(push->calls.filter(u"bind:"_s + examUid).size(), 1); // one sign-in
    // Switching to an account that is already saved adds no second entry and leaves the order as
    // it was.
    EXPECT_EQ(savedUsernames(), (QStringList{u"exam"_s, u"boss"_s}));
}

TEST_F(AccountSwitcherTest, AFailedSwitchKeepsTheSignedInUserAndSaysSo)
{
    signInManager();
    const QString examUid = seedCommittee(u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s);
    wait(AccountManager::saveVerifiedAccount(
        savedAccount(examUid, u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s, u"examCommittee"_s)));
    // The committee's password changed since it was saved here.
    changePasswordOnServer(u"exam"_s, examUid, u"exam-pass1"_s, u"exam-pass2"_s,
                           {{"role", "examCommittee"}, {"fullName", u"لجنة الامتحانات"_s}});
    // Opened after the change, so the store still offers exam-pass1 while the backend now accepts
    // exam-pass2.
    AccountSwitcherSheet *sheet = openSheet(managerAndCommittee, gate->screen());
    ASSERT_NE(sheet, nullptr);
    // Kept to show that the gate did not rebuild its page: a new manager's home would have the
    // same screen key but another address.
    QWidget *home = gate->screen();

    rowOf(sheet, u"exam"_s)->click();
    // The message is read right after this wait, so it has to be showing by the time the sheet
    // stops switching.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSwitching(); }));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), switchFailedText);
    EXPECT_TRUE(NorvoSnackBar::current(window.get())->isVisible());
    EXPECT_EQ(currentUid(), managerUid);
    EXPECT_EQ(gate->screenKey(), u"home:manager"_s);
    EXPECT_EQ(gate->screen(), home);
    // The sheet stays for another try, its list as it was.
    EXPECT_EQ(NorvoBottomSheet::of(sheet), NorvoBottomSheet::current(window.get()));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(listedUsernames(sheet), (QStringList{u"exam"_s, u"boss"_s}));
    // The progress mark has given way to the remove button, so the row is back in its ordinary
    // state.
    QAbstractButton *row = rowOf(sheet, u"exam"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(find<QWidget>(row, u"accountRowProgress"_s), nullptr);
    EXPECT_NE(find<QWidget>(row, u"accountRowRemove"_s), nullptr);
    // A password the backend refuses does not drop the account from the device.
    EXPECT_EQ(savedUsernames(), (QStringList{u"exam"_s, u"boss"_s}));
}

TEST_F(AccountSwitcherTest, TappingTheSignedInAccountOnlyClosesTheSheet)
{
    signInManager();
    AccountSwitcherSheet *sheet = openSheet(std::nullopt, gate->screen());
    ASSERT_NE(sheet, nullptr);
    QPointer<NorvoBottomSheet> bottom = NorvoBottomSheet::current(window.get());
    QWidget *home = gate->screen();
    // Counts the push calls of every kind so far, so that any further one, for whichever user,
    // shows up as a difference.
    const int binds = int(push->calls.size());

    rowOf(sheet, u"boss"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return bottom.isNull(); }));
    EXPECT_EQ(currentUid(), managerUid);
    EXPECT_EQ(gate->screen(), home);
    EXPECT_EQ(int(push->calls.size()), binds);
}

TEST_F(AccountSwitcherTest, RemovingAnAccountLeavesTheOthers)
{
    signInManager();
    const QString examUid = seedCommittee(u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s);
    wait(AccountManager::saveVerifiedAccount(
        savedAccount(examUid, u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s, u"examCommittee"_s)));
    // Has an allowed role and is not signed in, so it is listed with exam and must survive the
    // removal of its neighbour.
    wait(AccountManager::saveVerifiedAccount(
        savedAccount(u"m-2"_s, u"boss2"_s, u"pass-2"_s, u"مدير ثان"_s, u"manager"_s)));
    AccountSwitcherSheet *sheet = openSheet(managerAndCommittee, gate->screen());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(listedUsernames(sheet), (QStringList{u"exam"_s, u"boss2"_s, u"boss"_s}));

    find<QToolButton>(rowOf(sheet, u"exam"_s), u"accountRowRemove"_s)->click();
    // Not loading could already be true right after the click, before the list is read again; the
    // fall from three rows to two shows that the removal has taken effect.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading() && listedUsernames(sheet).size() == 2; }));
    EXPECT_EQ(listedUsernames(sheet), (QStringList{u"boss2"_s, u"boss"_s}));
    EXPECT_EQ(savedUsernames(), (QStringList{u"boss2"_s, u"boss"_s}));
    EXPECT_EQ(currentUid(), managerUid);
    // Unlike a switch, a removal leaves the sheet open.
    EXPECT_NE(NorvoBottomSheet::current(window.get()), nullptr);
}

TEST_F(AccountSwitcherTest, ARemovalTheStoreRefusesSaysSoAndKeepsTheAccount)
{
    signInManager();
    const QString examUid = seedCommittee(u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s);
    wait(AccountManager::saveVerifiedAccount(
        savedAccount(examUid, u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s, u"examCommittee"_s)));
    AccountSwitcherSheet *sheet = openSheet(managerAndCommittee, gate->screen());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(listedUsernames(sheet), (QStringList{u"exam"_s, u"boss"_s}));

    // Set only after the sheet has loaded, because opening it saves the signed-in account and that
    // needs a store that accepts writes.
    secure->setWritable(false);
    find<QToolButton>(rowOf(sheet, u"exam"_s), u"accountRowRemove"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !NorvoSnackBar::currentText(window.get()).isEmpty(); }));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()),
              u"تعذر حذف الحساب المحفوظ: تعذر الوصول إلى المخزن الآمن على هذا الجهاز"_s);
    EXPECT_EQ(listedUsernames(sheet), (QStringList{u"exam"_s, u"boss"_s}));
    secure->setWritable(true);
    // The account is still in the store itself and not just in a list the sheet failed to refresh.
    EXPECT_EQ(savedUsernames(), (QStringList{u"exam"_s, u"boss"_s}));
}

TEST_F(AccountSwitcherTest, AnAccountAddedThroughTheSignInScreenJoinsTheList)
{
    signInManager();
    // Known to the backend but not saved on this device, so the sheet starts with boss alone.
    const QString examUid = seedCommittee(u"exam"_s, u"exam-pass1"_s, u"لجنة الامتحانات"_s);
    AccountSwitcherSheet *sheet = openSheet(managerAndCommittee, gate->screen());
    ASSERT_NE(sheet, nullptr);
    QPointer<NorvoBottomSheet> bottom = NorvoBottomSheet::current(window.get());
    ASSERT_EQ(listedUsernames(sheet), QStringList{u"boss"_s});

    find<QPushButton>(sheet, u"accountSwitcherAdd"_s)->click();
    // The cast gives null if anything but the sign-in screen came to the top, and the next line
    // catches that.
    QPointer<LoginPage> login = qobject_cast<LoginPage *>(window->top());
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(bottom->isVisible()); // the sign-in screen is above the sheet
    EXPECT_EQ(shownText(login, u"loginTitle"_s), u"إضافة حساب آخر"_s);
    find<QLineEdit>(login, u"loginUsername"_s)->setText(u"exam"_s);
    find<QLineEdit>(login, u"loginPassword"_s)->setText(u"exam-pass1"_s);
    find<QPushButton>(login, u"loginButton"_s)->click();

    // Success removes the sign-in screen and uncovers the sheet. The guard on the sheet is tested
    // before use, since it would be null had the sheet closed meanwhile.
    ASSERT_TRUE(waitUntil([&] { return login.isNull() && bottom && bottom->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading() && listedUsernames(sheet).size() == 2; }));
    // Here boss comes first: opening the sheet saved it before exam was added.
    EXPECT_EQ(listedUsernames(sheet), (QStringList{u"boss"_s, u"exam"_s}));
    EXPECT_EQ(rowOf(sheet, u"exam"_s)->property("uid").toString(), examUid);
    // Checking the new account's password must not replace the session, so the manager is still
    // signed in.
    EXPECT_EQ(currentUid(), managerUid);
    EXPECT_EQ(gate->screenKey(), u"home:manager"_s);
}

TEST_F(AccountSwitcherTest, TheStudentsSheetListsOnlyStudentsAndAddsOnlyStudents)
{
    const QString studentUid = seedAccount(u"stud1"_s, u"stud-pass1"_s,
                                           {{"role", "student"}, {"fullName", u"سارة"_s}, {"password", "stud-pass1"}});
    // The teacher's login is valid at the backend, so the refusal further down can only come from
    // the role and not from wrong credentials.
    seedAccount(u"teach"_s, u"teach-pass1"_s, {{"role", "teacher"}, {"password", "teach-pass1"}});
    wait(AuthService::signIn(u"stud1"_s, u"stud-pass1"_s));
    wait(AccountManager::saveVerifiedAccount(
        savedAccount(u"t-1"_s, u"teach"_s, u"teach-pass1"_s, u"مدرس"_s, u"teacher"_s)));
    openGate();
    ASSERT_TRUE(waitForScreen(u"home:student"_s));

    AccountSwitcherSheet *sheet = openSheet(QSet<QString>{u"student"_s}, gate->screen());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(listedUsernames(sheet), QStringList{u"stud1"_s});
    EXPECT_EQ(rowOf(sheet, u"stud1"_s)->property("uid").toString(), studentUid);

    find<QPushButton>(sheet, u"accountSwitcherAdd"_s)->click();
    QPointer<LoginPage> login = qobject_cast<LoginPage *>(window->top());
    ASSERT_NE(login, nullptr);
    find<QLineEdit>(login, u"loginUsername"_s)->setText(u"teach"_s);
    find<QLineEdit>(login, u"loginPassword"_s)->setText(u"teach-pass1"_s);
    bool finished = false;
    // A refused sign-in leaves the page open, so the signal and not the page's disappearance tells
    // when the attempt is over. It is connected before the click so that it cannot be missed.
    QObject::connect(login, &LoginPage::loginFinished, login, [&] { finished = true; });
    find<QPushButton>(login, u"loginButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(shownText(login, u"loginError"_s), u"هذا الحساب لا يمكن إضافته من هذه الواجهة."_s);
    // The teacher appears once, from the record saved at the start; the refused attempt added
    // nothing.
    EXPECT_EQ(savedUsernames(), (QStringList{u"teach"_s, u"stud1"_s}));
}

} // namespace
