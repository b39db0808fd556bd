// The administrator's school managers screen against the stand-in, signed in as the system
// administrator: the live list; adding a manager (the sign-in e-mail, the newest school first, a
// taken name, a failed write); editing (moving schools, keeping one, a new password for the manager
// while the administrator stays signed in, the form's rules, a school that is gone); deleting only
// the profile.
#include "system_admin_fixture.h"
#include "widget_input.h"

#include "system_admin/managers_admin_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>

namespace {

// The fields that tie a school to its manager. The move test expects every one of them gone from
// the school he leaves and the deletion test expects every one still there, so a new link field
// has to be added here to be covered by both.
const QStringList kManagerFields{u"managerId"_s, u"managerUid"_s, u"managerName"_s, u"managerUsername"_s,
                                 u"managerEmail"_s};

// Base of the fixtures below. A test seeds documents, opens the page, works its widgets by object
// name and waits for operationFinished through finish(); then it reads the database with stored()
// and BackendProbe, so a result is judged by what was saved as well as by what the screen says.
class ManagersAdminTest : public SystemAdminTest
{
protected:
    void SetUp() override
    {
        SystemAdminTest::SetUp();
        // Signing in comes before any page is built, so a page starts with the administrator as
        // the current user. Tests later compare currentUid() with adminUid to see that work on
        // another person's account did not replace this session.
        signInAsAdmin();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1000);
        // The blank widget is the navigator's first entry, so the page under test is pushed over
        // another one instead of being the bottom of the stack.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes before the base fixture's own clean-up, so it does not outlive what that
        // fixture set up.
        window.reset();
        SystemAdminTest::TearDown();
    }

    _ManagersAdminPage *open()
    {
        auto *page = new _ManagersAdminPage;
        window->push(page);
        // Taps start only once the push animation has ended. A timeout is recorded as a failure
        // but the page is still returned, because an ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        // The assignment inside the condition keeps the pointer from the last poll, so no second
        // look-up is needed. On a timeout the result is null, which is why callers follow with
        // ASSERT_NE before they touch the dialog.
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    // The document id is part of the widget's name: the manager "m1" has the card
    // "managerCard_m1". Null means that no such card is shown, and tests use that both to wait for
    // a card and to check that one is absent.
    static QWidget *card(QWidget *page, const QString &id) { return findShown<QWidget>(page, u"managerCard_"_s + id); }

    static QString cardText(QWidget *page, const QString &id, const QString &label)
    {
        // A missing card or label gives an empty string instead of a null access, so this can be
        // polled in waitUntil while the list is still being filled.
        QWidget *c = card(page, id);
        const auto *line = c ? c->findChild<QLabel *>(label) : nullptr;
        return line ? line->text() : QString();
    }

    // Runs the card's menu entry ("managerEdit" or "managerDelete") once the card shows.
    static void runMenuEntry(QWidget *page, const QString &id, const QString &entry)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The test then goes
        // on to wait for its dialog or bar and fails there.
        ASSERT_TRUE(waitUntil([&] { return card(page, id) != nullptr; })) << id.toStdString();
        auto *action = card(page, id)->findChild<QAction *>(entry);
        ASSERT_NE(action, nullptr);
        // The action is triggered directly, without opening the menu, so these tests cover what
        // the entry does and not how the menu pops up.
        action->trigger();
    }

    // Presses the button and waits for the flow's end; its outcome.
    static bool finish(_ManagersAdminPage *page, QPushButton *button, const QString &operation)
    {
        // The spy has to exist before the tap, or a signal emitted during the tap would be missed.
        // Exactly one emission is awaited: argument 0 names the operation and argument 1 tells
        // whether it succeeded.
        QSignalSpy finished(page, &_ManagersAdminPage::operationFinished);
        tap(button);
        EXPECT_TRUE(waitUntil([&] { return finished.size() == 1; }));
        // Without a signal the result is false, the same as a refused operation. The failed wait
        // above is what keeps a test that expects a refusal from passing when the flow never
        // ended.
        if (finished.isEmpty())
            return false;
        EXPECT_EQ(finished.first().at(0).toString(), operation);
        return finished.first().at(1).toBool();
    }

    static void seedSchool(const QString &id, QJsonObject school, const QString &createdAt = u"2026-01-01T08:00:00.000Z"_s)
    {
        // The school is taken by value, so the caller's object stays as it was. The date replaces
        // any createdAt already in it; tests that depend on the order of schools pass their own
        // dates and the others share the default.
        school.insert(u"createdAt"_s, createdAt);
        StandIn::seedDocument(u"schools"_s, id, school);
    }

    // Sign-in accounts and users documents are counted apart because the two can differ: deleting
    // a manager removes his document and keeps his account, and a failed profile write leaves an
    // account with no document.
    static qint64 signInAccounts() { return BackendProbe::count("norvo_auth.users"); }
    static qint64 usersDocuments() { return rowsOf(u"users"_s); }

    // The id of the account doubles as the key of its profile in users, so the result goes
    // straight into stored(). Tests read an empty result as no account with this address.
    static QString accountIdOf(const QString &mail)
    {
        return QString::fromUtf8(BackendProbe::sql("SELECT id::text FROM norvo_auth.users WHERE email = '"
                                                   + mail.toUtf8() + "'"));
    }

    // This is the bar over the window. A dialog has a bar of its own, and failures of the add form
    // are read from there with NorvoSnackBar::currentText(dialog), while failed edits appear here.
    QString barText() const { return NorvoSnackBar::currentText(window.get()); }

    std::unique_ptr<NorvoNavigator> window;
};

// --- The list

TEST_F(ManagersAdminTest, SaysWhenThereIsNoManagerThenShowsEachManagersCardLive)
{
    // Only the seeded manager is of role manager; without him the list is empty.
    ASSERT_FALSE(BackendProbe::sql("DELETE FROM public.norvo_documents WHERE path = 'users/" + managerUid.toUtf8() + "'")
                     .startsWith("<error"));
    _ManagersAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"managersAdminEmpty"_s) != nullptr; }));
    EXPECT_EQ(shownText(page, u"managersAdminEmptyTitle"_s), u"لا يوجد مدراء"_s);
    EXPECT_EQ(shownText(page, u"managersAdminEmptySubtitle"_s), u"أضف مديراً واربطه بمدرسته"_s);
    EXPECT_TRUE(find<QWidget>(page, u"managersAdminLoading"_s)->isHidden());

    // These people are stored while the page is already open, so their cards can only come from
    // the page following the data. Each covers one naming rule: "m1" has both names and shows
    // fullName, "m2" has a blank fullName and falls back to name, and "m3" has neither and gets
    // the general word for a manager.
    seedUser(u"m1"_s, {{"role", "manager"}, {"fullName", "سعد"}, {"name", "س"}, {"username", "saad"},
                       {"schoolName", "مدرسة الأمل"}});
    seedUser(u"m2"_s, {{"role", "manager"}, {"fullName", " "}, {"name", "كريم"}, {"username", "kareem"}});
    seedUser(u"m3"_s, {{"role", "manager"}});
    // A teacher lives in the same collection, so the absence of his card shows that the list is
    // picked by role.
    seedUser(u"t1"_s, {{"role", "teacher"}, {"fullName", "مدرس"}});
    ASSERT_TRUE(waitUntil([&] { return card(page, u"m1"_s) && card(page, u"m2"_s) && card(page, u"m3"_s); }));
    EXPECT_EQ(card(page, u"t1"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(page, u"managersAdminEmpty"_s), nullptr);

    EXPECT_EQ(cardText(page, u"m1"_s, u"managerCardName"_s), u"سعد"_s);
    EXPECT_EQ(cardText(page, u"m1"_s, u"managerCardSchool"_s), u"المدرسة: مدرسة الأمل"_s);
    // The expected text goes through the same isolating helper as the card, because a Latin user
    // name stands inside a right-to-left line.
    EXPECT_EQ(cardText(page, u"m1"_s, u"managerCardUsername"_s),
              u"اسم المستخدم: "_s + NorvoWidgetKit::leftToRightIsolate(u"saad"_s));
    EXPECT_EQ(cardText(page, u"m2"_s, u"managerCardName"_s), u"كريم"_s);
    EXPECT_EQ(cardText(page, u"m2"_s, u"managerCardSchool"_s), u"المدرسة: غير مرتبطة"_s);
    EXPECT_EQ(cardText(page, u"m3"_s, u"managerCardName"_s), u"مدير"_s);
    saveScreenshot(window.get(), u"managers_admin_list"_s);
}

TEST_F(ManagersAdminTest, AFailedListSaysWhyInItsPlace)
{
    // Three reads in a row answer 500, so a read that is repeated after the first failure fails as
    // well.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 3, 500, "GET");
    _ManagersAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"managersAdminMessage"_s).isEmpty(); }));
    // Only the fixed opening is compared. What follows it carries the cause, and it is printed
    // when the check fails.
    EXPECT_TRUE(shownText(page, u"managersAdminMessage"_s).startsWith(u"تعذر تحميل المدراء: "_s))
        << shownText(page, u"managersAdminMessage"_s).toStdString();
    EXPECT_TRUE(find<QWidget>(page, u"managersAdminLoading"_s)->isHidden());
    // A failed load must not look like an empty list, which would tell the administrator that
    // there are no managers.
    EXPECT_EQ(findShown<QWidget>(page, u"managersAdminEmpty"_s), nullptr);
}

// --- Adding a manager

class ManagersAdminAddTest : public ManagersAdminTest
{
protected:
    QDialog *openAddDialog(_ManagersAdminPage *page)
    {
        // Schools have to be seeded before this tap. With none the page answers with a bar instead
        // of the dialog, and the wait below would run out.
        tap(find<QPushButton>(page, u"staffAddButton"_s));
        return waitForDialog(u"managerAddDialog"_s);
    }

    // The texts go in exactly as given, spaces and capitals included, so any trimming or
    // lower-casing seen later was done by the page.
    static void fill(QDialog *dialog, const QString &name, const QString &username, const QString &password)
    {
        dialog->findChild<QLineEdit *>(u"staffName"_s)->setText(name);
        dialog->findChild<QLineEdit *>(u"staffUsername"_s)->setText(username);
        dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(password);
    }

    static QPushButton *saveButton(QDialog *dialog) { return dialog->findChild<QPushButton *>(u"staffConfirm"_s); }
};

TEST_F(ManagersAdminAddTest, ANewManagerGetsHisAccountProfileAndSchoolLinkAndTheAdminStaysSignedIn)
{
    // The three schools are seeded as old, new, unnamed, with dates in 2025, 2026 and 2024. Newest
    // first gives new, old, unnamed, so "new" is preselected; the school without a name still gets
    // a row, under the general word for a school.
    seedSchool(u"old"_s, {{"name", "المدرسة القديمة"}}, u"2025-01-01T08:00:00.000Z"_s);
    seedSchool(u"new"_s, {{"name", "المدرسة الجديدة"}, {"location", "بغداد"}}, u"2026-03-01T08:00:00.000Z"_s);
    seedSchool(u"unnamed"_s, {}, u"2024-01-01T08:00:00.000Z"_s);
    _ManagersAdminPage *page = open();
    QDialog *dialog = openAddDialog(page);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إضافة مدير مدرسة"_s);
    auto *choice = dialog->findChild<QComboBox *>(u"managerSchoolChoice"_s);
    ASSERT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->currentText(), u"المدرسة الجديدة"_s);
    EXPECT_EQ(choice->itemText(1), u"المدرسة القديمة"_s);
    EXPECT_EQ(choice->itemText(2), u"مدرسة"_s);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"staffPassword"_s)->echoMode(), QLineEdit::Password);
    // The name should be saved without its outer spaces and the user name trimmed and in lower
    // case: "  Noor.Manager " becomes "noor.manager", which is also the first part of the address.
    fill(dialog, u"  مدير النور "_s, u"  Noor.Manager "_s, u"secret-77"_s);
    saveScreenshot(dialog, u"managers_admin_add"_s);
    ASSERT_TRUE(finish(page, saveButton(dialog), u"create"_s));
    EXPECT_EQ(barText(), u"تمت إضافة المدير وربطه بالمدرسة"_s);
    // Making an account for somebody else must not leave the page signed in as that new person.
    EXPECT_EQ(currentUid(), adminUid);

    const QString mail = u"noor.manager"_s + AppSettings::legacyEmailDomain();
    // The domain setting brings its own at sign, so the address is made by plain joining. Exactly
    // one at sign shows that the two parts fit together.
    ASSERT_TRUE(mail.contains(u'@'));
    EXPECT_EQ(mail.count(u'@'), 1);
    const QString uid = accountIdOf(mail);
    ASSERT_FALSE(uid.isEmpty());
    const QVariantMap profile = stored(u"users"_s, uid);
    // The chosen school is stored twice, as a single id and name and as lists of one element, and
    // both forms have to agree.
    const QVariantMap expected{
        {u"uid"_s, uid},
        {u"fullName"_s, u"مدير النور"_s},
        {u"name"_s, u"مدير النور"_s},
        {u"username"_s, u"noor.manager"_s},
        {u"email"_s, mail},
        {u"role"_s, u"manager"_s},
        {u"isActive"_s, true},
        {u"mustChangePassword"_s, false},
        {u"schoolId"_s, u"new"_s},
        {u"schoolName"_s, u"المدرسة الجديدة"_s},
        {u"schoolIds"_s, QVariantList{u"new"_s}},
        {u"schoolNames"_s, QVariantList{u"المدرسة الجديدة"_s}},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(profile.value(it.key()), it.value()) << it.key().toStdString();
    // The times come from the clock, so only their closing Z, the mark of UTC, is checked.
    EXPECT_TRUE(profile.value(u"createdAt"_s).toString().endsWith(u'Z'));
    EXPECT_TRUE(profile.value(u"updatedAt"_s).toString().endsWith(u'Z'));
    // The twelve pairs above plus createdAt and updatedAt make 14 fields. Any field added to a new
    // profile fails here until it is listed among the expected ones.
    EXPECT_EQ(profile.size(), expected.size() + 2);

    const QVariantMap school = stored(u"schools"_s, u"new"_s);
    EXPECT_EQ(school.value(u"managerId"_s), uid);
    EXPECT_EQ(school.value(u"managerName"_s), u"مدير النور"_s);
    EXPECT_EQ(school.value(u"managerUsername"_s), u"noor.manager"_s);
    EXPECT_EQ(school.value(u"managerEmail"_s), mail);
    // The link is merged into the school's document: a field that was there before, such as the
    // location, has to survive it.
    EXPECT_EQ(school.value(u"location"_s), u"بغداد"_s);
    EXPECT_FALSE(stored(u"schools"_s, u"old"_s).contains(u"managerId"_s));
    // No password is kept in any document.
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE data::text LIKE '%secret-77%'"), 0);

    EXPECT_TRUE(waitUntil([&] { return card(page, uid) != nullptr; }));
    EXPECT_TRUE(passwordWorks(mail, u"secret-77"_s));
}

// The page closed while the save runs: the sign-in account still gets its profile and its
// school's link, so no account is left that nobody can sign in as.
TEST_F(ManagersAdminAddTest, APageClosedWhileSavingStillFinishesTheAccount)
{
    seedSchool(u"new"_s, {{"name", "المدرسة الجديدة"}});
    _ManagersAdminPage *page = open();
    QDialog *dialog = openAddDialog(page);
    ASSERT_NE(dialog, nullptr);
    fill(dialog, u"مدير عابر"_s, u"passing.manager"_s, u"secret-78"_s);
    tap(saveButton(dialog));
    const QString mail = u"passing.manager"_s + AppSettings::legacyEmailDomain();
    // The account's appearance marks the moment to close the page: the save has begun its lasting
    // work, and the profile and the link have still to be seen in the database.
    ASSERT_TRUE(waitUntil([&] { return !accountIdOf(mail).isEmpty(); }));
    delete page;
    const QString uid = accountIdOf(mail);
    // Only the database is polled from here, since the page is gone. The link is waited for and
    // the profile is read right after it, so the test relies on the profile being stored no later
    // than the link.
    EXPECT_TRUE(waitUntil([&] { return stored(u"schools"_s, u"new"_s).value(u"managerId"_s) == uid; }));
    EXPECT_EQ(stored(u"users"_s, uid).value(u"role"_s), u"manager"_s);
    EXPECT_EQ(stored(u"users"_s, uid).value(u"schoolId"_s), u"new"_s);
}

// One user name as typed, as it should be stored, and the address it should give. The name becomes
// part of the test's name, so it must be unique and hold only letters, digits and underscores.
struct EmailCase
{
    const char *name;
    QString typed;
    QString username;
    QString email; // empty: the user name on the legacy domain
};

// GoogleTest finds this through the type's namespace and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const EmailCase &c, std::ostream *os) { *os << c.name; }

class ManagersAdminSignInEmail : public ManagersAdminAddTest, public ::testing::WithParamInterface<EmailCase> {};

TEST_P(ManagersAdminSignInEmail, ComesFromTheUserName)
{
    const EmailCase &c = GetParam();
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    _ManagersAdminPage *page = open();
    QDialog *dialog = openAddDialog(page);
    ASSERT_NE(dialog, nullptr);
    fill(dialog, u"مدير"_s, c.typed, u"secret-1"_s);
    ASSERT_TRUE(finish(page, saveButton(dialog), u"create"_s)) << barText().toStdString();
    const QString mail = c.email.isEmpty() ? c.username + AppSettings::legacyEmailDomain() : c.email;
    // signInEmail is asked here with the already cleaned user name, while the account looked up
    // below came from the text as typed. Both have to lead to the same address.
    EXPECT_EQ(_ManagersAdminPage::signInEmail(c.username), mail);
    const QString uid = accountIdOf(mail);
    ASSERT_FALSE(uid.isEmpty()) << mail.toStdString();
    EXPECT_EQ(stored(u"users"_s, uid).value(u"email"_s), mail);
    EXPECT_EQ(stored(u"users"_s, uid).value(u"username"_s), c.username);
}

INSTANTIATE_TEST_SUITE_P(
    UserNames, ManagersAdminSignInEmail,
    ::testing::Values(EmailCase{"with_an_at_sign", u" Boss@Mail.Example "_s, u"boss@mail.example"_s, u"boss@mail.example"_s},
                      EmailCase{"plain", u"Ali.Hassan"_s, u"ali.hassan"_s, {}},
                      // Adding checks only that the user name is not empty.
                      EmailCase{"one_character", u"x"_s, u"x"_s, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The form stays open over what was typed and says why; another user name then saves.
TEST_F(ManagersAdminAddTest, ATakenUserNameKeepsTheFormOpenAndCreatesNoAccount)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    seedUser(u"holder"_s, {{"role", "teacher"}, {"username", "taken.one"}});
    // Both counts are taken after the holder is seeded, so whatever seeding him added is part of
    // the starting point.
    const qint64 accounts = signInAccounts();
    const qint64 users = usersDocuments();
    _ManagersAdminPage *page = open();
    // A successful save may close and delete the dialog. QPointer turns null when that happens, so
    // the later checks never touch a deleted object.
    QPointer<QDialog> dialog = openAddDialog(page);
    ASSERT_NE(dialog, nullptr);
    // The clash is found after trimming and lower-casing: " Taken.One " meets "taken.one". The
    // holder is a teacher, so a user name is unique across roles and not just among managers.
    fill(dialog, u"مدير"_s, u" Taken.One "_s, u"secret-1"_s);
    EXPECT_FALSE(finish(page, saveButton(dialog), u"create"_s));
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(NorvoSnackBar::currentText(dialog), u"اسم المستخدم مستخدم سابقاً"_s);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"staffName"_s)->text(), u"مدير"_s);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"staffPassword"_s)->text(), u"secret-1"_s);
    // Save has to come back to life after the refusal, or the second attempt below could not be
    // made.
    EXPECT_TRUE(saveButton(dialog)->isEnabled());
    EXPECT_EQ(signInAccounts(), accounts);
    EXPECT_EQ(usersDocuments(), users);
    EXPECT_FALSE(stored(u"schools"_s, u"s1"_s).contains(u"managerId"_s));

    // Only the user name is replaced; the name and password are still those of the first attempt.
    dialog->findChild<QLineEdit *>(u"staffUsername"_s)->setText(u"free.one"_s);
    EXPECT_TRUE(finish(page, saveButton(dialog), u"create"_s));
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    EXPECT_EQ(barText(), u"تمت إضافة المدير وربطه بالمدرسة"_s);
    // One account more over both attempts shows that the refused one left none behind.
    EXPECT_EQ(signInAccounts(), accounts + 1);
}

struct IncompleteCase
{
    const char *name;
    QString fullName;
    QString username;
    QString password;
};

void PrintTo(const IncompleteCase &c, std::ostream *os) { *os << c.name; }

class ManagersAdminIncompleteAdd : public ManagersAdminAddTest, public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(ManagersAdminIncompleteAdd, LeavesSaveDeadAndCancelWritesNothing)
{
    // A school is there so that the dialog opens and the fields alone keep Save disabled.
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    const qint64 accounts = signInAccounts();
    const qint64 users = usersDocuments();
    _ManagersAdminPage *page = open();
    QDialog *dialog = openAddDialog(page);
    ASSERT_NE(dialog, nullptr);
    const IncompleteCase &c = GetParam();
    fill(dialog, c.fullName, c.username, c.password);
    EXPECT_FALSE(saveButton(dialog)->isEnabled());
    // A tap on the disabled button must do nothing. The events are then run once, so that anything
    // it had queued would show before the dialog is checked.
    tap(saveButton(dialog));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    // Cancelling is no operation, so no operationFinished may come. The spy stands before the tap,
    // and another round of events after the closing lets a late signal arrive.
    QSignalSpy finished(page, &_ManagersAdminPage::operationFinished);
    tap(dialog->findChild<QPushButton *>(u"staffCancel"_s));
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"managerAddDialog"_s) == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(signInAccounts(), accounts);
    EXPECT_EQ(usersDocuments(), users);
}

// Each case breaks one rule, apart from the last, which leaves everything empty. "  12345  " has
// nine characters as typed but five once trimmed, so counting the raw text would wrongly accept
// it.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ManagersAdminIncompleteAdd,
    ::testing::Values(IncompleteCase{"no_name", u"  "_s, u"user.a"_s, u"secret-1"_s},
                      IncompleteCase{"no_user_name", u"مدير"_s, u"   "_s, u"secret-1"_s},
                      IncompleteCase{"short_password_once_trimmed", u"مدير"_s, u"user.a"_s, u"  12345  "_s},
                      IncompleteCase{"nothing", {}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ManagersAdminAddTest, WithoutSchoolsNoDialogOpens)
{
    _ManagersAdminPage *page = open();
    tap(find<QPushButton>(page, u"staffAddButton"_s));
    // The bar marks the end of the flow. Only after it does the absence of a dialog mean
    // something; checked straight after the tap, it could be true merely because nothing had
    // happened yet.
    ASSERT_TRUE(waitUntil([&] { return barText() == u"أضف مدرسة أولاً"_s; })) << barText().toStdString();
    EXPECT_EQ(NorvoDialogs::findOpen(u"managerAddDialog"_s), nullptr);
}

TEST_F(ManagersAdminAddTest, AFailedProfileWriteSaysSoInTheFormAndKeepsTheAccountMade)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    _ManagersAdminPage *page = open();
    QDialog *dialog = openAddDialog(page);
    ASSERT_NE(dialog, nullptr);
    fill(dialog, u"مدير"_s, u"late.write"_s, u"secret-1"_s);
    // The look-up reads; the first write is the new profile.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    EXPECT_FALSE(finish(page, saveButton(dialog), u"create"_s));
    // Only the pointers are compared here, so the dialog is not touched before it is known to be
    // open still.
    ASSERT_EQ(NorvoDialogs::findOpen(u"managerAddDialog"_s), dialog) << "the form stays with what was typed";
    EXPECT_TRUE(NorvoSnackBar::currentText(dialog).startsWith(u"تعذر إضافة المدير: "_s))
        << NorvoSnackBar::currentText(dialog).toStdString();
    // The sign-in account is made before the profile and is not taken back when the profile fails.
    // What remains is an account with no users document and a school with no manager.
    const QString uid = accountIdOf(u"late.write"_s + AppSettings::legacyEmailDomain());
    EXPECT_FALSE(uid.isEmpty());
    EXPECT_TRUE(stored(u"users"_s, uid).isEmpty());
    EXPECT_FALSE(stored(u"schools"_s, u"s1"_s).contains(u"managerId"_s));
    EXPECT_EQ(currentUid(), adminUid);
}

// --- Editing a manager

class ManagersAdminEditTest : public ManagersAdminTest
{
protected:
    void SetUp() override
    {
        ManagersAdminTest::SetUp();
        managerMail = email(u"manager.one"_s);
        // "schA" and the manager point at each other, and "schB" is free to move to. The names
        // begin with the first two letters of the alphabet, which fixes their order in the choice.
        seedSchool(u"schA"_s, {{"name", "أ مدرسة الأمل"}, {"location", "بغداد"}, {"managerId", managerUid},
                               {"managerUid", managerUid}, {"managerName", "مدير المدرسة"},
                               {"managerUsername", "manager.one"}, {"managerEmail", managerMail}});
        seedSchool(u"schB"_s, {{"name", "ب مدرسة النور"}});
        // The values are chosen to reveal unwanted writes: the manager is inactive, must change
        // his password and has an old createdAt, so an edit that filled in a new manager's
        // defaults would show. fullName and name also differ, which tells which one the form
        // loads.
        seedUser(managerUid, {{"role", "manager"}, {"fullName", "مدير المدرسة"}, {"name", "مدير"},
                              {"username", "manager.one"}, {"email", managerMail}, {"isActive", false},
                              {"mustChangePassword", true}, {"createdAt", "2025-05-05T10:00:00.000Z"},
                              {"schoolId", "schA"}, {"schoolName", "أ مدرسة الأمل"},
                              {"schoolIds", QJsonArray{"schA"}}, {"schoolNames", QJsonArray{"أ مدرسة الأمل"}}});
    }

    QDialog *openEditDialog(_ManagersAdminPage *page, const QString &id)
    {
        runMenuEntry(page, id, u"managerEdit"_s);
        return waitForDialog(u"managerEditDialog"_s);
    }

    static QLineEdit *box(QDialog *dialog, const QString &name) { return dialog->findChild<QLineEdit *>(name); }
    static QComboBox *schoolChoice(QDialog *dialog) { return dialog->findChild<QComboBox *>(u"managerEditSchool"_s); }
    static QPushButton *saveButton(QDialog *dialog) { return dialog->findChild<QPushButton *>(u"managerEditSave"_s); }

    // The school is picked by the id kept as the row's data, so tests depend neither on the sort
    // order nor on the displayed text. An unknown id gives index -1 and clears the choice.
    static void choose(QDialog *dialog, const QString &schoolId)
    {
        QComboBox *choice = schoolChoice(dialog);
        choice->setCurrentIndex(choice->findData(schoolId));
    }

    // The stored documents the edit may touch.
    QList<QVariantMap> snapshot() const
    {
        // Whole documents are returned, so comparing two snapshots also catches a lone change of
        // updatedAt.
        return {stored(u"users"_s, managerUid), stored(u"schools"_s, u"schA"_s), stored(u"schools"_s, u"schB"_s)};
    }

    QString managerMail;
};

TEST_F(ManagersAdminEditTest, MovingAManagerUnlinksTheOldSchoolAndLinksTheNewOne)
{
    _ManagersAdminPage *page = open();
    QDialog *dialog = openEditDialog(page, managerUid);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تعديل مدير المدرسة"_s);
    EXPECT_EQ(box(dialog, u"managerEditName"_s)->text(), u"مدير المدرسة"_s);
    EXPECT_EQ(box(dialog, u"managerEditUsername"_s)->text(), u"manager.one"_s);
    // The password box starts empty because an empty one means that the password stays as it is.
    EXPECT_EQ(box(dialog, u"managerEditPassword"_s)->text(), QString());
    EXPECT_EQ(box(dialog, u"managerEditPassword"_s)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(schoolChoice(dialog)->currentData().toString(), u"schA"_s);
    box(dialog, u"managerEditName"_s)->setText(u"  مدير جديد "_s);
    // Capitals are accepted and stored in lower case, as "manager.two"; spaces, unlike capitals,
    // are refused by the form.
    box(dialog, u"managerEditUsername"_s)->setText(u"Manager.Two"_s);
    choose(dialog, u"schB"_s);
    saveScreenshot(dialog, u"managers_admin_edit"_s);
    ASSERT_TRUE(finish(page, saveButton(dialog), u"edit"_s)) << barText().toStdString();
    EXPECT_EQ(barText(), u"تم تعديل بيانات المدير ونقل الصلاحية"_s);

    const QVariantMap profile = stored(u"users"_s, managerUid);
    EXPECT_EQ(profile.value(u"fullName"_s), u"مدير جديد"_s);
    EXPECT_EQ(profile.value(u"name"_s), u"مدير جديد"_s);
    EXPECT_EQ(profile.value(u"username"_s), u"manager.two"_s);
    EXPECT_EQ(profile.value(u"schoolId"_s), u"schB"_s);
    EXPECT_EQ(profile.value(u"schoolName"_s), u"ب مدرسة النور"_s);
    EXPECT_EQ(profile.value(u"schoolIds"_s), QVariantList{u"schB"_s});
    EXPECT_EQ(profile.value(u"schoolNames"_s), QVariantList{u"ب مدرسة النور"_s});
    EXPECT_EQ(profile.value(u"role"_s), u"manager"_s);
    // From here on come fields the form does not offer. The edit has to leave them alone, so the
    // manager stays inactive and keeps his role and creation time.
    EXPECT_EQ(profile.value(u"isActive"_s), false);
    // The address still has the old user name in it: a new user name does not rename the address
    // the manager signs in with.
    EXPECT_EQ(profile.value(u"email"_s), managerMail);
    EXPECT_EQ(profile.value(u"mustChangePassword"_s), true);
    EXPECT_EQ(profile.value(u"createdAt"_s), u"2025-05-05T10:00:00.000Z"_s);

    const QVariantMap left = stored(u"schools"_s, u"schA"_s);
    // The link fields are removed from the old school and not just blanked, while its own data
    // stays and updatedAt records the change.
    for (const QString &field : kManagerFields)
        EXPECT_FALSE(left.contains(field)) << field.toStdString();
    EXPECT_EQ(left.value(u"name"_s), u"أ مدرسة الأمل"_s);
    EXPECT_EQ(left.value(u"location"_s), u"بغداد"_s);
    EXPECT_TRUE(left.contains(u"updatedAt"_s));

    const QVariantMap joined = stored(u"schools"_s, u"schB"_s);
    EXPECT_EQ(joined.value(u"managerId"_s), managerUid);
    EXPECT_EQ(joined.value(u"managerUid"_s), managerUid);
    // The new school gets the name and user name from the form, not those the profile held before
    // the edit.
    EXPECT_EQ(joined.value(u"managerName"_s), u"مدير جديد"_s);
    EXPECT_EQ(joined.value(u"managerUsername"_s), u"manager.two"_s);
    EXPECT_EQ(joined.value(u"managerEmail"_s), managerMail);
    EXPECT_EQ(joined.value(u"name"_s), u"ب مدرسة النور"_s);
    EXPECT_TRUE(waitUntil([&] { return cardText(page, managerUid, u"managerCardSchool"_s) == u"المدرسة: ب مدرسة النور"_s; }));
}

TEST_F(ManagersAdminEditTest, KeepingTheSchoolAndTheUserNameRewritesItsFieldsAndKeepsThePassword)
{
    // The school names him without managerUid; his own document holds the user name.
    seedSchool(u"schA"_s, {{"name", "أ مدرسة الأمل"}, {"managerId", managerUid}, {"managerName", "قديم"}});
    _ManagersAdminPage *page = open();
    QDialog *dialog = openEditDialog(page, managerUid);
    ASSERT_NE(dialog, nullptr);
    // Saving with nothing changed still writes: the outdated name in the school is replaced and
    // the missing managerUid is filled in, so an edit also repairs an incomplete link.
    ASSERT_TRUE(finish(page, saveButton(dialog), u"edit"_s)) << barText().toStdString();
    const QVariantMap school = stored(u"schools"_s, u"schA"_s);
    EXPECT_EQ(school.value(u"managerId"_s), managerUid);
    EXPECT_EQ(school.value(u"managerUid"_s), managerUid);
    EXPECT_EQ(school.value(u"managerName"_s), u"مدير المدرسة"_s);
    EXPECT_EQ(school.value(u"managerUsername"_s), u"manager.one"_s);
    EXPECT_EQ(school.value(u"managerEmail"_s), managerMail);
    EXPECT_FALSE(stored(u"schools"_s, u"schB"_s).contains(u"managerId"_s));
    // The look-up for a taken user name finds the manager's own document here. It must not count
    // against him, or no manager could be saved without being renamed.
    EXPECT_EQ(stored(u"users"_s, managerUid).value(u"username"_s), u"manager.one"_s);
    // An empty password field changes no password.
    EXPECT_TRUE(passwordWorks(managerMail, kManagerPassword));
}

TEST_F(ManagersAdminEditTest, ANewPasswordSignsTheManagerInWhileTheAdminStaysSignedIn)
{
    _ManagersAdminPage *page = open();
    QDialog *dialog = openEditDialog(page, managerUid);
    ASSERT_NE(dialog, nullptr);
    QLineEdit *password = box(dialog, u"managerEditPassword"_s);
    // The password is trimmed before it is set: the sign-in at the end of this test uses
    // "fresh-pass" without the spaces.
    password->setText(u"  fresh-pass  "_s);
    password->findChild<QAction *>(u"managerEditPasswordToggle"_s)->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    ASSERT_TRUE(finish(page, saveButton(dialog), u"edit"_s)) << barText().toStdString();
    EXPECT_EQ(currentUid(), adminUid);
    // Checking the administrator's own password shows that the new one went to the manager's
    // account and not to the signed-in one.
    EXPECT_TRUE(passwordWorks(email(adminUsername), kAdminPassword));
    EXPECT_FALSE(passwordWorks(managerMail, kManagerPassword));
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE data::text LIKE '%fresh-pass%'"), 0);

    // This comes last because it ends the administrator's session, which the checks above still
    // need.
    wait(AuthService::signOut());
    signInAs(u"manager.one"_s, u"fresh-pass"_s);
    EXPECT_EQ(currentUid(), managerUid);
}

TEST_F(ManagersAdminEditTest, AFailedBatchAfterANewPasswordShowsTheBarAndLeavesTheDocumentsAsTheyWere)
{
    const QList<QVariantMap> before = snapshot();
    _ManagersAdminPage *page = open();
    QDialog *dialog = openEditDialog(page, managerUid);
    ASSERT_NE(dialog, nullptr);
    box(dialog, u"managerEditPassword"_s)->setText(u"fresh-pass"_s);
    choose(dialog, u"schB"_s);
    // The batch reads first; its first write is the manager's profile.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    EXPECT_FALSE(finish(page, saveButton(dialog), u"edit"_s));
    // A failed edit reports on the window's bar, unlike a failed addition, which reports inside
    // its form.
    EXPECT_TRUE(barText().startsWith(u"تعذر تعديل المدير: "_s)) << barText().toStdString();
    EXPECT_EQ(snapshot(), before);
    // The password is set before the batch and is not taken back when the batch fails: the
    // documents are the old ones, yet the manager already signs in with the new password.
    EXPECT_TRUE(passwordWorks(managerMail, u"fresh-pass"_s));
    EXPECT_EQ(currentUid(), adminUid);
}

// One edit that passes the form's own rules but is refused by the save, with the exact text of the
// bar.
struct RefusedEditCase
{
    const char *name;
    std::function<void(QJsonObject &)> record; // changes to the manager's stored document
    QString username;
    QString password;
    QString bar;
};

void PrintTo(const RefusedEditCase &c, std::ostream *os) { *os << c.name; }

class ManagersAdminRefusedEdit : public ManagersAdminEditTest, public ::testing::WithParamInterface<RefusedEditCase> {};

TEST_P(ManagersAdminRefusedEdit, ShowsTheBarAndChangesNothing)
{
    const RefusedEditCase &c = GetParam();
    QJsonObject record{{"role", "manager"},       {"fullName", "مدير المدرسة"}, {"username", "manager.one"},
                       {"email", managerMail},    {"schoolId", "schA"},          {"schoolName", "أ مدرسة الأمل"},
                       {"schoolIds", QJsonArray{"schA"}}, {"schoolNames", QJsonArray{"أ مدرسة الأمل"}}};
    // An empty std::function counts as false, and calling one throws, so cases that keep the
    // record as it is can leave this member empty.
    if (c.record)
        c.record(record);
    seedUser(managerUid, record);
    seedUser(u"other"_s, {{"role", "teacher"}, {"username", "taken.name"}});
    // The snapshot follows the case's change to the record, so that change is not taken for a
    // write by the edit.
    const QList<QVariantMap> before = snapshot();

    _ManagersAdminPage *page = open();
    QDialog *dialog = openEditDialog(page, managerUid);
    ASSERT_NE(dialog, nullptr);
    box(dialog, u"managerEditUsername"_s)->setText(c.username);
    box(dialog, u"managerEditPassword"_s)->setText(c.password);
    // The school is changed as well, so a refusal that came after part of the move was written
    // would show in one of the three documents.
    choose(dialog, u"schB"_s);
    EXPECT_FALSE(finish(page, saveButton(dialog), u"edit"_s));
    EXPECT_EQ(barText(), c.bar);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(passwordWorks(managerMail, kManagerPassword));
    EXPECT_EQ(currentUid(), adminUid);
}

// In the first case "Taken.Name" meets another account's "taken.name". The second keeps the user
// name and removes the stored address; without it a new password has no account to go to, and the
// school must not move either.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManagersAdminRefusedEdit,
    ::testing::Values(
        RefusedEditCase{"user_name_of_another_account", {}, u"Taken.Name"_s, {},
                        u"تعذر تعديل المدير: اسم المستخدم مستخدم سابقاً"_s},
        RefusedEditCase{"new_password_without_an_email", [](QJsonObject &r) { r.remove(u"email"_s); },
                        u"manager.one"_s, u"fresh-pass"_s, u"تعذر تعديل المدير: البريد الداخلي للحساب غير موجود"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// One entry the form itself refuses; errorLine names the label that has to carry the message.
struct FormRuleCase
{
    const char *name;
    QString fullName;
    QString username;
    QString password;
    QString errorLine;
    QString message;
};

void PrintTo(const FormRuleCase &c, std::ostream *os) { *os << c.name; }

class ManagersAdminEditRules : public ManagersAdminEditTest, public ::testing::WithParamInterface<FormRuleCase> {};

TEST_P(ManagersAdminEditRules, SayWhyUnderTheFieldAndKeepTheDialog)
{
    const FormRuleCase &c = GetParam();
    const QList<QVariantMap> before = snapshot();
    _ManagersAdminPage *page = open();
    QDialog *dialog = openEditDialog(page, managerUid);
    ASSERT_NE(dialog, nullptr);
    box(dialog, u"managerEditName"_s)->setText(c.fullName);
    box(dialog, u"managerEditUsername"_s)->setText(c.username);
    box(dialog, u"managerEditPassword"_s)->setText(c.password);
    QSignalSpy finished(page, &_ManagersAdminPage::operationFinished);
    tap(saveButton(dialog));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(shownText(dialog, c.errorLine), c.message);
    // Each case breaks a single rule, so the other two error lines have to stay empty.
    for (const QString &line : {u"managerEditNameError"_s, u"managerEditUsernameError"_s, u"managerEditPasswordError"_s}) {
        if (line != c.errorLine)
            EXPECT_EQ(shownText(dialog, line), QString()) << line.toStdString();
    }
    tap(dialog->findChild<QPushButton *>(u"managerEditCancel"_s));
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"managerEditDialog"_s) == nullptr; }));
    // The signal has stayed silent since before the tap on Save, so a broken rule stops the edit
    // before any operation begins.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(snapshot(), before);
}

// The user name's length is judged on the trimmed text and before the spaces: " ab " counts as two
// characters and is called short. "ali.hassan " is long enough, and its trailing space is then
// refused because the text is searched as typed. The password " 12345 " is seven characters but
// five once trimmed.
INSTANTIATE_TEST_SUITE_P(
    Rules, ManagersAdminEditRules,
    ::testing::Values(
        FormRuleCase{"no_name", u"   "_s, u"manager.one"_s, {}, u"managerEditNameError"_s, u"اكتب اسم المدير"_s},
        FormRuleCase{"short_user_name", u"مدير"_s, u" ab "_s, {}, u"managerEditUsernameError"_s, u"اسم المستخدم قصير"_s},
        FormRuleCase{"space_inside_the_user_name", u"مدير"_s, u"ali hassan"_s, {}, u"managerEditUsernameError"_s,
                     u"لا تستخدم مسافات"_s},
        FormRuleCase{"space_around_the_user_name", u"مدير"_s, u"ali.hassan "_s, {}, u"managerEditUsernameError"_s,
                     u"لا تستخدم مسافات"_s},
        FormRuleCase{"short_password_once_trimmed", u"مدير"_s, u"manager.one"_s, u" 12345 "_s,
                     u"managerEditPasswordError"_s, u"كلمة المرور 6 أحرف على الأقل"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ManagersAdminEditTest, APreviousSchoolThatIsGoneIsNotWrittenAndTheFirstSchoolByNameIsShown)
{
    // The profile points at a school that has no document. The dialog cannot preselect it and
    // falls back to the first school by name, "schA".
    seedUser(managerUid, {{"role", "manager"}, {"fullName", "مدير المدرسة"}, {"username", "manager.one"},
                          {"email", managerMail}, {"schoolId", "gone"}, {"schoolName", "مدرسة محذوفة"}});
    _ManagersAdminPage *page = open();
    QDialog *dialog = openEditDialog(page, managerUid);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(schoolChoice(dialog)->count(), 2);
    EXPECT_EQ(schoolChoice(dialog)->currentData().toString(), u"schA"_s);
    EXPECT_EQ(schoolChoice(dialog)->itemText(1), u"ب مدرسة النور"_s);
    ASSERT_TRUE(finish(page, saveButton(dialog), u"edit"_s)) << barText().toStdString();
    // Unlinking writes to the previous school, and such a write could bring a deleted one back as
    // a document with hardly anything in it. The count of two below rules out any other stray
    // school too.
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE path = 'schools/gone'"), 0);
    EXPECT_EQ(rowsOf(u"schools"_s), 2);
    // The choice was never touched, so saving links the manager to the school the form happened to
    // show.
    EXPECT_EQ(stored(u"users"_s, managerUid).value(u"schoolId"_s), u"schA"_s);
    EXPECT_EQ(stored(u"schools"_s, u"schA"_s).value(u"managerUid"_s), managerUid);
}

// This uses the base fixture because the editing one seeds two schools. The manager who is there
// from the start gives the card to open the menu on.
TEST_F(ManagersAdminTest, EditingWithoutSchoolsOpensNoDialog)
{
    _ManagersAdminPage *page = open();
    runMenuEntry(page, managerUid, u"managerEdit"_s);
    ASSERT_TRUE(waitUntil([&] { return barText() == u"لا توجد مدرسة متاحة لنقل المدير إليها"_s; }))
        << barText().toStdString();
    EXPECT_EQ(NorvoDialogs::findOpen(u"managerEditDialog"_s), nullptr);
}

// --- Deleting a manager

TEST_F(ManagersAdminEditTest, DeletingRemovesOnlyTheProfile)
{
    const qint64 accounts = signInAccounts();
    _ManagersAdminPage *page = open();
    runMenuEntry(page, managerUid, u"managerDelete"_s);
    QDialog *confirm = waitForDialog(u"managerDeleteDialog"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"حذف المدير"_s);
    EXPECT_EQ(confirm->findChild<QLabel *>(u"dialogText"_s)->text(), u"هل تريد حذف حساب مدير المدرسة؟"_s);
    ASSERT_TRUE(finish(page, confirm->findChild<QPushButton *>(u"managerDeleteConfirm"_s), u"delete"_s));

    EXPECT_TRUE(stored(u"users"_s, managerUid).isEmpty());
    const QVariantMap school = stored(u"schools"_s, u"schA"_s);
    // Deleting does not unlink: the school goes on naming a manager whose profile is gone.
    for (const QString &field : kManagerFields)
        EXPECT_TRUE(school.contains(field)) << field.toStdString();
    EXPECT_EQ(signInAccounts(), accounts);
    // The old password is still accepted for the account, so the address stays taken after the
    // deletion.
    EXPECT_TRUE(passwordWorks(managerMail, kManagerPassword));
    EXPECT_TRUE(waitUntil([&] { return card(page, managerUid) == nullptr; }));
}

TEST_F(ManagersAdminEditTest, CancellingTheDeletionKeepsTheManager)
{
    _ManagersAdminPage *page = open();
    runMenuEntry(page, managerUid, u"managerDelete"_s);
    QDialog *confirm = waitForDialog(u"managerDeleteDialog"_s);
    ASSERT_NE(confirm, nullptr);
    tap(confirm->findChild<QPushButton *>(u"managerDeleteCancel"_s));
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"managerDeleteDialog"_s) == nullptr; }));
    // The document is read only after the dialog has closed, when the answer has been taken in.
    EXPECT_FALSE(stored(u"users"_s, managerUid).isEmpty());
    EXPECT_NE(card(page, managerUid), nullptr);
}

} // namespace
