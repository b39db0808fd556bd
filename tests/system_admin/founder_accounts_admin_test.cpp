// The administrator's founder accounts against the stand-in, signed in as the system administrator:
// the start-up repair over a table of records it changes and leaves alone, the list's filter, order
// and lines, the creation (its refusals before the school choice, a cancelled choice, one school
// against two, a taken user name, a failed write after the sign-in account), the editing of a
// founder's schools, and what a founder's sign-in leaves on his schools.
#include "system_admin_fixture.h"
#include "widget_input.h"

#include "system_admin/founder_accounts_admin_page.h"
#include "system_admin/staff_school_account_flow.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QCheckBox>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Twelve characters, above the minimum of six that the refusal cases test.
const QString kFounderPassword = u"founder-pass"_s;

// Keeps a navigator window with the page in it and a spy on the page's operationFinished signal. A
// test seeds what the repair must see, calls open(), acts through the dialogs, and then waits with
// outcomeOf() before it reads the stored records.
class FounderAccountsAdminTest : public SystemAdminTest
{
protected:
    void SetUp() override
    {
        SystemAdminTest::SetUp();
        signInAsAdmin();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        // An empty page lies under the tested one, so a test can pop the latter and open it again.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The spy and the window go before the base class closes the remaining top-level widgets.
        finished.reset();
        window.reset();
        SystemAdminTest::TearDown();
    }

    // The page, watched from before its first wait, once its repair has ended.
    FounderAccountsAdminPage *open()
    {
        page = new FounderAccountsAdminPage;
        // A new spy for each opening starts with no signals, so outcomeOf() cannot answer with the
        // repair of a page opened earlier in the same test.
        finished = std::make_unique<QSignalSpy>(page, &FounderAccountsAdminPage::operationFinished);
        window->push(page);
        // Taps are aimed at widget positions, so the page has to have stopped moving first.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        // This asks that the repair ended, not that it succeeded; tests that make it fail use
        // open() too and check the value themselves.
        EXPECT_TRUE(outcomeOf(u"repair"_s).has_value());
        return page;
    }

    // The result of the flow's first end under that key since the page opened; nothing on a hang.
    std::optional<bool> outcomeOf(const QString &operation)
    {
        // Three answers are possible: true or false from the signal's second argument, or no value
        // when waitUntil() gives up. That is why the result of waitUntil() itself can be ignored.
        std::optional<bool> ok;
        waitUntil([&] {
            // The scan starts at the oldest signal, so a test that runs the same operation twice
            // on one page would get the first result both times.
            for (const QList<QVariant> &signal : std::as_const(*finished)) {
                if (signal.at(0).toString() == operation) {
                    ok = signal.at(1).toBool();
                    return true;
                }
            }
            return false;
        });
        return ok;
    }

    // Returns null after a hang, with the failure already recorded. ASSERT macros need a void
    // function, so the check here is an EXPECT and the caller has to stop on null by itself.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        // The condition also stores the dialog it finds, so the pointer returned is the one that
        // ended the wait.
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    static bool dialogGone(const QString &name)
    {
        return waitUntil([&] { return NorvoDialogs::findOpen(name) == nullptr; });
    }

    // Opens the account dialog from the floating button, types into it and presses "التالي".
    void typeAccount(const QString &name, const QString &username, const QString &password)
    {
        tap(find<QPushButton>(page, u"staffAddButton"_s));
        QDialog *dialog = waitForDialog(u"founderCreateDialog"_s);
        // A failed ASSERT leaves this helper but not the test that called it, which goes on to its
        // own next step.
        ASSERT_NE(dialog, nullptr);
        // setText() puts the text in as given, outer spaces included, so trimming is left to the
        // code under test.
        dialog->findChild<QLineEdit *>(u"staffName"_s)->setText(name);
        dialog->findChild<QLineEdit *>(u"staffUsername"_s)->setText(username);
        dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(password);
        tap(dialog->findChild<QPushButton *>(u"staffConfirm"_s));
        // The account dialog closes for refused input as well, so its closing says nothing about
        // acceptance; the school dialog or the snack bar tells.
        ASSERT_TRUE(dialogGone(u"founderCreateDialog"_s));
    }

    // Ticks the schools in this order in the open school dialog and confirms.
    static void chooseSchools(const QStringList &ids)
    {
        // A tap toggles a box. For a founder who already has schools, pass just the ones to
        // change: with s1 stored, {s2} ends as s1 and s2, while {s1} would untick s1. An empty
        // list confirms the choice as it stands.
        QDialog *dialog = waitForDialog(u"founderSchoolsDialog"_s);
        ASSERT_NE(dialog, nullptr);
        for (const QString &id : ids) {
            auto *box = dialog->findChild<QCheckBox *>(u"schoolCheck_"_s + id);
            ASSERT_NE(box, nullptr) << id.toStdString();
            tapCheckBox(box);
        }
        tap(dialog->findChild<QPushButton *>(u"schoolsConfirm"_s));
        ASSERT_TRUE(dialogGone(u"founderSchoolsDialog"_s));
    }

    static void seedSchool(const QString &id, const QJsonObject &school) { StandIn::seedDocument(u"schools"_s, id, school); }

    // The id of the users document holding the user name; empty when none does.
    static QString accountOf(const QString &username)
    {
        // The comparison is exact, so pass the user name as it is stored: "salem.f", not the typed
        // "  Salem.F ".
        const QByteArray id = BackendProbe::sql(
            "SELECT document_id FROM public.norvo_documents WHERE collection_path = 'users' AND data ->> 'username' = '"
            + username.toUtf8() + "'");
        // An answer that begins with '<' is turned into an empty id, so callers can simply test
        // isEmpty().
        return id.startsWith('<') ? QString() : QString::fromUtf8(id);
    }

    // Counts sign-in accounts, which are kept apart from the users documents accountOf() searches.
    // Comparing the two shows how far a creation got before it stopped.
    static qint64 signInAccounts(const QString &username)
    {
        return BackendProbe::count("norvo_auth.users WHERE email = '" + AuthService::usernameToEmail(username).toUtf8()
                                   + "'");
    }

    // Looks the card up afresh at each call, as the list may rebuild its cards when the data
    // changes. Do not keep the pointer across a wait; it is null while no card for that id shows.
    QWidget *card(const QString &id) const { return findShown<QWidget>(page, u"founderCard_"_s + id); }
    // Empty when the card is missing, when the line is missing and when the line is blank. To
    // prove that a line was left out, check the card with findChild() instead.
    QString lineOf(const QString &id, const QString &line) const
    {
        QWidget *c = card(id);
        return c ? shownText(c, line) : QString();
    }

    // Filled by SetUp(), while the page and the spy below stay null until open() runs.
    std::unique_ptr<NorvoNavigator> window;
    FounderAccountsAdminPage *page = nullptr;
    std::unique_ptr<QSignalSpy> finished;
};

// --- The start-up repair

struct FounderRepairCase
{
    // Doubles as the id of the users document and the end of the card's object name, so it must be
    // unique in the table.
    const char *id;
    QJsonObject record;
    bool founder;  // listed and, unless already formed, repaired
    // True when the stored record must change; false means it must stay exactly as seeded, whether
    // or not it is a founder's.
    bool repaired;
};

// The same table drives the seeding and the checking. Rows with founder set come first, and the
// check of the cards relies on that order.
const QList<FounderRepairCase> &repairCases()
{
    static const QList<FounderRepairCase> cases{
        {"roleOnly", {{"role", "founder"}, {"fullName", "أ"}}, true, true},
        {"roleWithSpaces", {{"role", " founder "}}, true, true},
        {"accountTypeWithoutAppRole", {{"role", "investor"}, {"accountType", "founder"}}, true, true},
        {"accountTypeUnderNullAppRole", {{"role", "investor"}, {"appRole", QJsonValue::Null}, {"accountType", "founder"}},
         true, true},
        {"flagOnly", {{"role", "investor"}, {"isFounder", true}}, true, true},
        {"formedButNoFlag", {{"role", "investor"}, {"appRole", "founder"}}, true, true},
        // Already in form: other fields that differ do not matter.
        {"formed",
         {{"role", "investor"}, {"appRole", "founder"}, {"isFounder", true}, {"accountType", "x"}, {"readOnly", false}},
         true, false},
        {"formedWithSpaces", {{"role", " investor"}, {"appRole", "founder "}, {"isFounder", true}}, true, false},
        // The account type counts only when appRole is missing or null.
        {"managerAppRole", {{"role", "investor"}, {"appRole", "manager"}, {"accountType", "founder"}}, false, false},
        {"flagAsText", {{"role", "investor"}, {"isFounder", "true"}}, false, false},
        {"plainInvestor", {{"role", "investor"}, {"schoolIds", QJsonArray{"s1"}}}, false, false},
    };
    return cases;
}

TEST_F(FounderAccountsAdminTest, TheRepairFormsFoundersOnlyAndTheListShowsExactlyThem)
{
    // Seeded before the page opens, because the repair starts with the page.
    for (const FounderRepairCase &c : repairCases())
        seedUser(QString::fromLatin1(c.id), c.record);
    open();
    ASSERT_EQ(outcomeOf(u"repair"_s), true);

    for (const FounderRepairCase &c : repairCases()) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        const QVariantMap now = stored(u"users"_s, id);
        if (c.repaired) {
            // Whichever mark made the record a founder's, all of them end up in one form: the role
            // becomes investor, and appRole, accountType and isFounder say founder.
            EXPECT_EQ(now.value(u"role"_s), u"investor"_s);
            EXPECT_EQ(now.value(u"appRole"_s), u"founder"_s);
            EXPECT_EQ(now.value(u"accountType"_s), u"founder"_s);
            EXPECT_EQ(now.value(u"isFounder"_s), true);
            EXPECT_EQ(now.value(u"readOnly"_s), true);
            EXPECT_TRUE(now.contains(u"updatedAt"_s));
            // Fields the repair does not own must survive. For "roleOnly" this compares fullName;
            // for "flagOnly", which holds just role and isFounder, nothing is left to compare.
            for (auto it = c.record.begin(); it != c.record.end(); ++it) {
                if (!QStringList{u"role"_s, u"appRole"_s, u"accountType"_s, u"isFounder"_s}.contains(it.key()))
                    EXPECT_EQ(now.value(it.key()), it.value().toVariant()) << it.key().toStdString();
            }
        } else {
            // The whole map is compared, so even an added updatedAt would fail. "formed" therefore
            // has to keep its accountType "x" and its readOnly false.
            EXPECT_EQ(now, c.record.toVariantMap());
        }
        // The founders' cards are awaited first, so the list is already filled when the last three
        // rows ask for no card. On a list not yet loaded, a missing card would prove nothing.
        EXPECT_TRUE(waitUntil([&] { return (card(id) != nullptr) == c.founder; }));
    }
    // The fixture's own two accounts are in the users collection as well and must not be listed.
    EXPECT_EQ(card(adminUid), nullptr);
    EXPECT_EQ(card(managerUid), nullptr);
}

TEST_F(FounderAccountsAdminTest, AFailedRepairSaysNothingAndTheNextOpeningFinishesIt)
{
    seedUser(u"f1"_s, {{"role", "founder"}});
    seedUser(u"f2"_s, {{"role", "founder"}});
    // Fails the next single POST to the documents path. It is set before open() so that the
    // repair's write is the one that meets it.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    open();
    EXPECT_EQ(outcomeOf(u"repair"_s), false);
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());
    // One failed POST leaves both records as they were, not just one of them.
    EXPECT_EQ(stored(u"users"_s, u"f1"_s).value(u"role"_s), u"founder"_s);
    EXPECT_EQ(stored(u"users"_s, u"f2"_s).value(u"role"_s), u"founder"_s);
    // Still listed, as founders.
    EXPECT_TRUE(waitUntil([&] { return card(u"f1"_s) && card(u"f2"_s); }));

    // The second opening builds a new page with a new spy, so the outcome read below belongs to
    // the second repair.
    window->popPage(page);
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    open();
    EXPECT_EQ(outcomeOf(u"repair"_s), true);
    EXPECT_EQ(stored(u"users"_s, u"f1"_s).value(u"role"_s), u"investor"_s);
    EXPECT_EQ(stored(u"users"_s, u"f2"_s).value(u"role"_s), u"investor"_s);
}

// --- The list

TEST_F(FounderAccountsAdminTest, ListsFoundersByNameWithTheirLinesAndSaysWhenThereAreNone)
{
    // Opened with no founder stored. The records seeded further down must then appear on the open
    // page, without another opening.
    open();
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"founderAccountsMessage"_s) == u"لا توجد حسابات مؤسس بعد"_s; }));

    const QJsonObject formed{{"role", "investor"}, {"appRole", "founder"}, {"isFounder", true}};
    QJsonObject b = formed, a = formed, none = formed, z = formed;
    b.insert(u"fullName"_s, u"باسم"_s);
    b.insert(u"username"_s, u"basim"_s);
    // Blank entries do not count: three ids with one blank give 2 schools, and the three names
    // give two joined by a bullet.
    b.insert(u"schoolIds"_s, QJsonArray{"s1", " ", "s2"});
    b.insert(u"schoolNames"_s, QJsonArray{"الأمل", "", "النور"});
    a.insert(u"name"_s, u"أحمد"_s); // no fullName: sorted and titled by name
    z.insert(u"fullName"_s, u"زيد"_s);
    z.insert(u"schoolIds"_s, QJsonArray{"s1"});
    // Seeded as b, z, a, none, which differs from the expected order, so the order on screen must
    // come from sorting.
    seedUser(u"b"_s, b);
    seedUser(u"z"_s, z);
    seedUser(u"a"_s, a);
    seedUser(u"none"_s, none); // no name at all: sorted first, titled "مؤسس"
    ASSERT_TRUE(waitUntil([&] { return card(u"a"_s) && card(u"b"_s) && card(u"z"_s) && card(u"none"_s); }));

    // The position of a card in its parent's layout. Both lookups need the card to exist, which
    // the wait above makes sure of.
    const auto place = [&](const QString &id) { return card(id)->parentWidget()->layout()->indexOf(card(id)); };
    EXPECT_LT(place(u"none"_s), place(u"a"_s));
    EXPECT_LT(place(u"a"_s), place(u"b"_s));
    EXPECT_LT(place(u"b"_s), place(u"z"_s));

    EXPECT_EQ(lineOf(u"b"_s, u"founderName"_s), u"باسم"_s);
    EXPECT_EQ(lineOf(u"b"_s, u"founderUsername"_s), u"basim"_s);
    EXPECT_EQ(lineOf(u"b"_s, u"founderSchoolCount"_s), u"2 مدارس"_s);
    EXPECT_EQ(lineOf(u"b"_s, u"founderSchoolNames"_s), u"الأمل • النور"_s);
    EXPECT_EQ(lineOf(u"a"_s, u"founderName"_s), u"أحمد"_s);
    EXPECT_EQ(lineOf(u"none"_s, u"founderName"_s), u"مؤسس"_s);
    // No user name and no school: the count alone, 0.
    EXPECT_EQ(lineOf(u"none"_s, u"founderSchoolCount"_s), u"0 مدارس"_s);
    // findChild() finds hidden labels too, so null means the line was never built rather than
    // built and hidden.
    EXPECT_EQ(card(u"none"_s)->findChild<QLabel *>(u"founderUsername"_s), nullptr);
    EXPECT_EQ(card(u"none"_s)->findChild<QLabel *>(u"founderSchoolNames"_s), nullptr);
    // This founder has one id and no schoolNames: the count comes from the ids, and the line of
    // names is left out.
    EXPECT_EQ(lineOf(u"z"_s, u"founderSchoolCount"_s), u"1 مدارس"_s);
    EXPECT_EQ(card(u"z"_s)->findChild<QLabel *>(u"founderSchoolNames"_s), nullptr);
    EXPECT_TRUE(shownText(page, u"founderAccountsMessage"_s).isEmpty());
    EXPECT_EQ(find<QToolButton>(page, u"founderAccountsBarAdd"_s)->toolTip(), u"إنشاء مؤسس"_s);
    saveScreenshot(window.get(), u"founder_accounts_list"_s);
}

TEST_F(FounderAccountsAdminTest, AFailedFeedSaysWhyInItsPlace)
{
    // Every read fails: the repair's and the list's.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 10, 500, "GET");
    // The repair fails here as well, which open() accepts because it waits for an end and not for
    // a success.
    open();
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"founderAccountsMessage"_s).isEmpty(); }));
    // Just the start is compared, as the rest is the text of the error.
    EXPECT_TRUE(shownText(page, u"founderAccountsMessage"_s).startsWith(u"تعذر تحميل الحسابات: "_s))
        << shownText(page, u"founderAccountsMessage"_s).toStdString();
    EXPECT_TRUE(find<QWidget>(page, u"founderAccountsLoading"_s)->isHidden());
}

// --- Creating a founder

TEST_F(FounderAccountsAdminTest, AFounderWithOneSchoolSignsInAndHoldsTheSchoolButNoPassword)
{
    // One school has spaces around its name and the other has only schoolName, so the flow meets
    // both kinds of record.
    seedSchool(u"s1"_s, {{"name", " مدرسة الأمل "}});
    seedSchool(u"s2"_s, {{"schoolName", "مدرسة النور"}});
    open();
    // All three inputs carry outer spaces and the user name has capitals: "  Salem.F " must be
    // stored as "salem.f".
    typeAccount(u"  سالم الحسن "_s, u"  Salem.F "_s, u"  "_s + kFounderPassword + u" "_s);
    chooseSchools({u"s1"_s});
    ASSERT_EQ(outcomeOf(u"create"_s), true);
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم إنشاء حساب المؤسس وربطه بـ 1 مدارس"_s);

    const QString uid = accountOf(u"salem.f"_s);
    ASSERT_FALSE(uid.isEmpty());
    const QVariantMap founder = stored(u"users"_s, uid);
    // With exactly one school chosen, schoolId and schoolName repeat it beside the two lists.
    const QVariantMap expected{
        {u"uid"_s, uid},
        {u"fullName"_s, u"سالم الحسن"_s},
        {u"name"_s, u"سالم الحسن"_s},
        {u"username"_s, u"salem.f"_s},
        {u"email"_s, AuthService::usernameToEmail(u"salem.f"_s)},
        {u"role"_s, u"investor"_s},
        {u"appRole"_s, u"founder"_s},
        {u"accountType"_s, u"founder"_s},
        {u"isFounder"_s, true},
        {u"isActive"_s, true},
        {u"mustChangePassword"_s, false},
        {u"readOnly"_s, true},
        {u"schoolId"_s, u"s1"_s},
        {u"schoolName"_s, u"مدرسة الأمل"_s},
        {u"schoolIds"_s, QVariantList{u"s1"_s}},
        {u"schoolNames"_s, QVariantList{u"مدرسة الأمل"_s}},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(founder.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(founder.contains(u"createdAt"_s));
    EXPECT_TRUE(founder.contains(u"updatedAt"_s));
    // The 16 fields above and the two time stamps make 18. A further field, such as the typed
    // password, would raise the size and fail.
    EXPECT_EQ(founder.size(), expected.size() + 2) << "no other field, no password";
    // The typed password, trimmed, opens the account.
    EXPECT_TRUE(passwordWorks(AuthService::usernameToEmail(u"salem.f"_s), kFounderPassword));
    // The card appears once the list has taken up the new record, which may be later than the end
    // of the creation.
    EXPECT_TRUE(waitUntil([&] { return card(uid) != nullptr; }));
    EXPECT_FALSE(page->isBusy());
}

TEST_F(FounderAccountsAdminTest, TwoSchoolsKeepTheTickOrderWithNamesInListOrderAndNoSingleSchool)
{
    // The names sort differently from the ids, so tick order and list order can be told apart. The
    // third school is never ticked and must not turn up.
    seedSchool(u"s1"_s, {{"name", "ب"}});
    seedSchool(u"s2"_s, {{"name", "أ"}});
    seedSchool(u"s3"_s, {{"name", "ت"}});
    open();
    typeAccount(u"مؤسس"_s, u"two.schools"_s, kFounderPassword);
    chooseSchools({u"s1"_s, u"s2"_s});
    ASSERT_EQ(outcomeOf(u"create"_s), true);
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم إنشاء حساب المؤسس وربطه بـ 2 مدارس"_s);
    const QVariantMap founder = stored(u"users"_s, accountOf(u"two.schools"_s));
    // The single-school fields hold a value for exactly one school; with two they are emptied.
    EXPECT_EQ(founder.value(u"schoolId"_s), QString());
    EXPECT_EQ(founder.value(u"schoolName"_s), QString());
    // The ids and the names are not parallel lists: the first id is s1, while the first name
    // belongs to s2. Code that pairs them by position would mix the schools up.
    EXPECT_EQ(founder.value(u"schoolIds"_s), (QVariantList{u"s1"_s, u"s2"_s}));
    // The school list is sorted by name: أ (s2) before ب (s1).
    EXPECT_EQ(founder.value(u"schoolNames"_s), (QVariantList{u"أ"_s, u"ب"_s}));
}

struct FounderRefusalCase
{
    // Serves as the suffix of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char *name;
    QString fullName;
    QString username;
    QString password;
    QString message;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const FounderRefusalCase &c, std::ostream *os) { *os << c.name; }

// The fixture is already a GoogleTest test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FounderAccountsAdminRefusals : public FounderAccountsAdminTest, public ::testing::WithParamInterface<FounderRefusalCase> {};

TEST_P(FounderAccountsAdminRefusals, ComeBeforeTheSchoolChoiceAndCreateNothing)
{
    // With a school to offer, a missing school dialog can be put down to the refusal and not to an
    // empty list.
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    open();
    typeAccount(GetParam().fullName, GetParam().username, GetParam().password);
    EXPECT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(page) == GetParam().message; }))
        << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_EQ(NorvoDialogs::findOpen(u"founderSchoolsDialog"_s), nullptr);
    // Looks for the name in the form a creation would have stored it, trimmed and lower-case.
    EXPECT_EQ(signInAccounts(GetParam().username.trimmed().toLower()), 0);
    EXPECT_EQ(rowsOf(u"users"_s), 2); // the administrator and the manager
    EXPECT_FALSE(page->isBusy());
    // Refused input never becomes an operation, so no "create" signal comes. A user name already
    // taken, in contrast, ends "create" with false.
    EXPECT_EQ(finished->size(), 1) << "only the repair ended";
}

// The last case types nine characters, of which five remain after trimming, one short of six; it
// would pass if the length were taken before trimming.
INSTANTIATE_TEST_SUITE_P(
    Input, FounderAccountsAdminRefusals,
    ::testing::Values(FounderRefusalCase{"NoName", u"   "_s, u"f.one"_s, u"founder-pass"_s, u"اكتب اسم المؤسس واسم المستخدم"_s},
                      FounderRefusalCase{"NoUserName", u"مؤسس"_s, u"  "_s, u"founder-pass"_s, u"اكتب اسم المؤسس واسم المستخدم"_s},
                      FounderRefusalCase{"FiveCharactersInsideSpaces", u"مؤسس"_s, u"f.one"_s, u"  12345  "_s,
                                  u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FounderAccountsAdminTest, CancellingTheSchoolChoiceCreatesNothing)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    open();
    typeAccount(u"مؤسس"_s, u"f.cancel"_s, kFounderPassword);
    QDialog *dialog = waitForDialog(u"founderSchoolsDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // The button follows the ticks: dead with none, live after the first. Cancelling with a school
    // ticked shows that the tick alone creates nothing.
    auto *confirm = dialog->findChild<QPushButton *>(u"schoolsConfirm"_s);
    EXPECT_EQ(confirm->text(), u"اعتماد المدارس"_s);
    EXPECT_FALSE(confirm->isEnabled()) << "nothing ticked";
    tapCheckBox(dialog->findChild<QCheckBox *>(u"schoolCheck_s1"_s));
    EXPECT_TRUE(confirm->isEnabled());
    tap(dialog->findChild<QPushButton *>(u"schoolsCancel"_s));
    ASSERT_TRUE(dialogGone(u"founderSchoolsDialog"_s));
    // Lets anything queued by the closing dialog run, so that a creation wrongly started has a
    // chance to show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(signInAccounts(u"f.cancel"_s), 0);
    EXPECT_TRUE(accountOf(u"f.cancel"_s).isEmpty());
    EXPECT_EQ(finished->size(), 1) << "only the repair ended";
    EXPECT_FALSE(page->isBusy());
}

TEST_F(FounderAccountsAdminTest, ATakenUserNameIsRefusedBeforeAnySignInAccount)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    open();
    // The manager's users record holds "manager.one"; the user name is compared lower-cased.
    typeAccount(u"مؤسس"_s, u" Manager.One "_s, kFounderPassword);
    chooseSchools({u"s1"_s});
    // This check comes after the school choice, so it ends the "create" operation with false,
    // unlike the input refusals.
    ASSERT_EQ(outcomeOf(u"create"_s), false);
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تعذر إنشاء حساب المؤسس: اسم المستخدم مستخدم سابقاً"_s);
    EXPECT_EQ(stored(u"users"_s, managerUid).value(u"role"_s), u"manager"_s);
    EXPECT_EQ(rowsOf(u"users"_s), 2);
    // The manager's sign-in account must not have taken the password typed for the new founder.
    EXPECT_FALSE(passwordWorks(AuthService::usernameToEmail(u"manager.one"_s), kFounderPassword));
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(find<QPushButton>(page, u"staffAddButton"_s)->isEnabled());
}

TEST_F(FounderAccountsAdminTest, AFailedWriteAfterTheSignInAccountShowsTheBarAndKeepsTheAccount)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    open();
    typeAccount(u"مؤسس"_s, u"f.write"_s, kFounderPassword);
    // Set after open(), so the repair cannot use the failure up, and before the confirmation that
    // starts the creation. Sign-up goes to another path and still succeeds, which leaves the users
    // record as the write that fails.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    chooseSchools({u"s1"_s});
    ASSERT_EQ(outcomeOf(u"create"_s), false);
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر إنشاء حساب المؤسس: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    // The sign-in account stays although no users record was written for it; the creation does not
    // undo its first step.
    EXPECT_EQ(signInAccounts(u"f.write"_s), 1);
    EXPECT_TRUE(accountOf(u"f.write"_s).isEmpty());
    EXPECT_FALSE(page->isBusy());
}

TEST_F(FounderAccountsAdminTest, WhileAWriteRunsTheAddAndSchoolButtonsAreDead)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    seedUser(u"f1"_s, {{"role", "investor"}, {"appRole", "founder"}, {"isFounder", true}, {"fullName", "مؤسس"}});
    open();
    ASSERT_TRUE(waitUntil([&] { return card(u"f1"_s) != nullptr; }));
    typeAccount(u"مؤسس جديد"_s, u"f.busy"_s, kFounderPassword);
    // Holds the sign-up back for three seconds, so the page is still busy while the buttons are
    // checked. That is well inside the 20 seconds waitUntil() allows.
    StandIn::delayNext(u"/auth/v1/signup"_s, 1, 3000);
    chooseSchools({u"s1"_s});
    ASSERT_TRUE(waitUntil([&] { return page->isBusy(); }));
    EXPECT_FALSE(find<QPushButton>(page, u"staffAddButton"_s)->isEnabled());
    EXPECT_FALSE(find<QToolButton>(page, u"founderAccountsBarAdd"_s)->isEnabled());
    EXPECT_FALSE(card(u"f1"_s)->findChild<QPushButton *>(u"founderSchoolsButton"_s)->isEnabled());
    ASSERT_EQ(outcomeOf(u"create"_s), true);
    EXPECT_TRUE(find<QPushButton>(page, u"staffAddButton"_s)->isEnabled());
    EXPECT_TRUE(find<QToolButton>(page, u"founderAccountsBarAdd"_s)->isEnabled());
    // The new founder changes the list, so f1's card may be replaced about now. The check looks it
    // up again each round and allows for it being gone for a moment.
    EXPECT_TRUE(waitUntil([&] {
        return card(u"f1"_s) && card(u"f1"_s)->findChild<QPushButton *>(u"founderSchoolsButton"_s)->isEnabled();
    }));
}

// --- Editing a founder's schools

TEST_F(FounderAccountsAdminTest, EditingTheSchoolsStartsFromTheStoredOnesAndWritesTheNewChoice)
{
    seedSchool(u"s1"_s, {{"name", "ب"}});
    seedSchool(u"s2"_s, {{"name", "أ"}});
    // The record is already formed, so the repair leaves readOnly false, and the true found at the
    // end has to come from the schools write.
    seedUser(u"f1"_s, {{"role", "investor"}, {"appRole", "founder"}, {"isFounder", true}, {"readOnly", false},
                       {"fullName", "مؤسس"}, {"schoolIds", QJsonArray{"s1"}}, {"schoolId", "s1"}, {"schoolName", "ب"}});
    open();
    ASSERT_TRUE(waitUntil([&] { return card(u"f1"_s) != nullptr; }));
    tap(card(u"f1"_s)->findChild<QPushButton *>(u"founderSchoolsButton"_s));
    QDialog *dialog = waitForDialog(u"founderSchoolsDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QCheckBox *>(u"schoolCheck_s1"_s)->isChecked());
    EXPECT_FALSE(dialog->findChild<QCheckBox *>(u"schoolCheck_s2"_s)->isChecked());
    // Only s2 is tapped because s1 is ticked already; tapping s1 as well would remove it.
    chooseSchools({u"s2"_s});
    ASSERT_EQ(outcomeOf(u"schools"_s), true);
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم تحديث مدارس المؤسس"_s);
    const QVariantMap founder = stored(u"users"_s, u"f1"_s);
    // The stored id keeps its place and the new tick is added after it, while the names follow the
    // sorted list: أ is s2 and ب is s1.
    EXPECT_EQ(founder.value(u"schoolIds"_s), (QVariantList{u"s1"_s, u"s2"_s}));
    EXPECT_EQ(founder.value(u"schoolNames"_s), (QVariantList{u"أ"_s, u"ب"_s}));
    // The record began with s1 as its single school. Going from one to two has to clear both
    // single fields, or they would go on naming s1 alone.
    EXPECT_EQ(founder.value(u"schoolId"_s), QString());
    EXPECT_EQ(founder.value(u"schoolName"_s), QString());
    EXPECT_EQ(founder.value(u"readOnly"_s), true);
    EXPECT_EQ(founder.value(u"fullName"_s), u"مؤسس"_s);
    EXPECT_TRUE(founder.contains(u"updatedAt"_s));
    EXPECT_TRUE(waitUntil([&] { return lineOf(u"f1"_s, u"founderSchoolNames"_s) == u"أ • ب"_s; }));
}

TEST_F(FounderAccountsAdminTest, AStoredIdOfNoListedSchoolStaysChosenWithAnEmptyName)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    // No school has this id, so the dialog has no box for it, and the id has to be carried along
    // from the record.
    seedUser(u"f1"_s, {{"role", "founder"}, {"schoolIds", QJsonArray{"gone"}}});
    open();
    ASSERT_TRUE(waitUntil([&] { return card(u"f1"_s) != nullptr; }));
    tap(card(u"f1"_s)->findChild<QPushButton *>(u"founderSchoolsButton"_s));
    // Nothing is tapped. The confirm button must be live all the same, as the stored id counts as
    // chosen; on a dead button the dialog would stay open and the helper would fail.
    chooseSchools({});
    ASSERT_EQ(outcomeOf(u"schools"_s), true);
    const QVariantMap founder = stored(u"users"_s, u"f1"_s);
    // One id is chosen, so it fills schoolId even though no listed school gives it a name; the
    // list of names gets no entry for it.
    EXPECT_EQ(founder.value(u"schoolId"_s), u"gone"_s);
    EXPECT_EQ(founder.value(u"schoolName"_s), QString());
    EXPECT_EQ(founder.value(u"schoolIds"_s), QVariantList{u"gone"_s});
    EXPECT_EQ(founder.value(u"schoolNames"_s), QVariantList());
}

TEST_F(FounderAccountsAdminTest, AFailedSchoolsWriteShowsTheBarAndKeepsTheStoredSchools)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    seedUser(u"f1"_s, {{"role", "investor"}, {"appRole", "founder"}, {"isFounder", true}});
    open();
    ASSERT_TRUE(waitUntil([&] { return card(u"f1"_s) != nullptr; }));
    tap(card(u"f1"_s)->findChild<QPushButton *>(u"founderSchoolsButton"_s));
    // Set after the repair has ended, so the schools write is the one that meets the failure.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    chooseSchools({u"s1"_s});
    ASSERT_EQ(outcomeOf(u"schools"_s), false);
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر تحديث المدارس: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    // The record was seeded without schoolIds, so finding the key at all would mean that part of
    // the failed write was stored.
    EXPECT_FALSE(stored(u"users"_s, u"f1"_s).contains(u"schoolIds"_s));
}

// --- The school rules

TEST(FounderAccountsAdminSchools, NamesFallBackToSchoolNameThenToTheWordSchool)
{
    // schoolName steps in when name is missing or null, not when it is blank: a name of two spaces
    // trims to nothing and gives the general word, although schoolName holds "x".
    EXPECT_EQ(FounderAccountsAdminPage::_schoolName({{u"name"_s, u" الأمل "_s}, {u"schoolName"_s, u"x"_s}}), u"الأمل"_s);
    EXPECT_EQ(FounderAccountsAdminPage::_schoolName({{u"schoolName"_s, u" النور"_s}}), u"النور"_s);
    EXPECT_EQ(FounderAccountsAdminPage::_schoolName({{u"name"_s, u"  "_s}, {u"schoolName"_s, u"x"_s}}), u"مدرسة"_s);
    EXPECT_EQ(FounderAccountsAdminPage::_schoolName({{u"name"_s, QVariant()}, {u"schoolName"_s, u"x"_s}}), u"x"_s);
    EXPECT_EQ(FounderAccountsAdminPage::_schoolName({}), u"مدرسة"_s);
}

struct FounderChoiceCase
{
    const char *name;
    // Also the expected schoolIds, since the ids must come back unchanged and in the order they
    // were ticked.
    QStringList chosen;
    QString schoolId;
    QString schoolName;
    QStringList names;
};

void PrintTo(const FounderChoiceCase &c, std::ostream *os) { *os << c.name; }

// Calls a static function on plain values, so it needs no session, window or event loop.
class FounderAccountsAdminChoice : public ::testing::TestWithParam<FounderChoiceCase> {};

TEST_P(FounderAccountsAdminChoice, GivesTheSchoolFields)
{
    // The third school has an empty name, which must be told apart from an id that is not in the
    // list.
    const QList<StaffSchoolAccountFlow::School> schools{{u"a"_s, u"الأولى"_s}, {u"b"_s, u"الثانية"_s}, {u"c"_s, u""_s}};
    const QVariantMap fields = StaffSchoolAccountFlow::schoolFields(GetParam().chosen, schools);
    EXPECT_EQ(fields.value(u"schoolId"_s).toString(), GetParam().schoolId);
    EXPECT_EQ(fields.value(u"schoolName"_s).toString(), GetParam().schoolName);
    EXPECT_EQ(fields.value(u"schoolIds"_s).toStringList(), GetParam().chosen);
    EXPECT_EQ(fields.value(u"schoolNames"_s).toStringList(), GetParam().names);
}

// An unlisted id gives no name entry, while a listed school with a blank name gives one empty
// entry. In the last case two ids are chosen and one is known: the single fields stay empty
// because the ids are counted, not the names found.
INSTANTIATE_TEST_SUITE_P(
    Choices, FounderAccountsAdminChoice,
    ::testing::Values(FounderChoiceCase{"One", {u"b"_s}, u"b"_s, u"الثانية"_s, {u"الثانية"_s}},
                      FounderChoiceCase{"OneOfNoListedSchool", {u"x"_s}, u"x"_s, QString(), {}},
                      FounderChoiceCase{"OneWithABlankName", {u"c"_s}, u"c"_s, QString(), {QString()}},
                      FounderChoiceCase{"TwoInTickOrderNamesInListOrder", {u"b"_s, u"a"_s}, QString(), QString(),
                                 {u"الأولى"_s, u"الثانية"_s}},
                      FounderChoiceCase{"TwoWithOneUnknown", {u"x"_s, u"a"_s}, QString(), QString(), {u"الأولى"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- What a sign-in writes on the account's schools

struct FounderSignInCase
{
    const char *name;
    QJsonObject record;
    // Whether signing in must make this account the investor of the schools in its schoolIds.
    bool linksSchools;
};

void PrintTo(const FounderSignInCase &c, std::ostream *os) { *os << c.name; }

// Derives from the administrator fixture directly, as signing in needs no page or window.
class FounderAccountsAdminSignIn : public SystemAdminTest, public ::testing::WithParamInterface<FounderSignInCase> {};

TEST_P(FounderAccountsAdminSignIn, LinksTheSchoolsOfAnAccountsDepartmentOnly)
{
    // The school already belongs to another investor, so both results can be seen: replaced by the
    // account, or left alone.
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "الأمل"}, {"investorId", "dept"}, {"investorName", "القسم"}});
    QJsonObject record = GetParam().record;
    record.insert(u"fullName"_s, u"صاحب الحساب"_s);
    record.insert(u"schoolIds"_s, QJsonArray{"s1"});
    const QString uid = seedAccount(u"school.viewer"_s, kFounderPassword, record);
    // Uses the app's own sign-in; signInAs() calls just the backend's password sign-in.
    wait(AuthService::signIn(u"school.viewer"_s, kFounderPassword));
    // Makes sure that the seeded account is the one signed in; otherwise an unchanged school would
    // prove nothing for the founders.
    ASSERT_EQ(currentUid(), uid);
    const QVariantMap school = stored(u"schools"_s, u"s1"_s);
    EXPECT_EQ(school.value(u"investorId"_s).toString(), GetParam().linksSchools ? uid : u"dept"_s);
    EXPECT_EQ(school.value(u"investorName"_s).toString(), GetParam().linksSchools ? u"صاحب الحساب"_s : u"القسم"_s);
}

// All three have the role investor, so the role alone cannot decide. isFounder by itself is enough
// to keep the school untouched, even without appRole.
INSTANTIATE_TEST_SUITE_P(
    Accounts, FounderAccountsAdminSignIn,
    ::testing::Values(FounderSignInCase{"Founder", {{"role", "investor"}, {"appRole", "founder"}, {"accountType", "founder"},
                                             {"isFounder", true}}, false},
                      FounderSignInCase{"FounderByFlagOnly", {{"role", "investor"}, {"isFounder", true}}, false},
                      FounderSignInCase{"AccountsDepartment", {{"role", "investor"}}, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
