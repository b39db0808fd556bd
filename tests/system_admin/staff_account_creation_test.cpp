// The one order every staff account screen creates an account in, over the five screens: a taken
// user name is refused before any sign-in account exists, a short password before any backend
// call, and a created account signs in while its users document holds its screen's fields and no
// password.
#include "system_admin_fixture.h"
#include "widget_input.h"

#include "system_admin/founder_accounts_admin_page.h"
#include "system_admin/inquiry_accounts_admin_page.h"
#include "system_admin/investors_admin_page.h"
#include "system_admin/managers_admin_page.h"
#include "system_admin/monitor_accounts_admin_page.h"
#include "services/auth_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>

namespace {

// One row describes one screen. The tests read these fields and never ask which screen they run
// on, so a difference between screens belongs in a field here.
struct CreationFlow
{
    const char *name;
    // A function and not a widget, so that building the table creates no page and SetUp makes a
    // fresh one for each test.
    std::function<QWidget *()> page;
    QString dialog;
    QString schoolsDialog;   // the school choice after the account dialog, when the screen has one
    bool schoolsInDialog;    // the school boxes inside the account dialog
    bool deadOnShortPassword; // the confirming button ignores a short password (else a bar says so)
    // Searched for inside the bar's text, character by character. The last row writes the final
    // word with its vowel mark before the alef and the others after it, so the two spellings are
    // not interchangeable.
    QString takenMessage;
    // Only these keys are compared, and extra ones in the document pass. A missing key reads as an
    // invalid QVariant, which equals neither false nor an empty list, so it still fails.
    QVariantMap fields;      // of the stored users document
};

// GoogleTest finds this by argument lookup and prints the screen's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const CreationFlow &flow, std::ostream *os) { *os << flow.name; }

// Must stay above kOneSchool, which copies it during static initialization, and that runs from top
// to bottom within a file.
const QString kSchool = u"sA"_s;

// The tests call type() to open and fill the account dialog, then usually hand that dialog to
// confirm(), which carries the flow to its result signal. Both work on the page that SetUp pushed.
class StaffAccountCreation : public SystemAdminTest, public ::testing::WithParamInterface<CreationFlow>
{
protected:
    void SetUp() override
    {
        // Comes first because it seeds the administrator that signInAsAdmin() needs.
        SystemAdminTest::SetUp();
        StandIn::seedDocument(u"schools"_s, kSchool, {{"name", "مدرسة الأمل"}, {"createdAt", "2026-01-01T08:00:00.000Z"}});
        signInAsAdmin();
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 1100);
        // An empty root screen, so the tested page lies above another one in the navigator.
        window->push(new QWidget);
        window->show();
        page = GetParam().page();
        window->push(page);
        // A tap aimed at a page that is still sliding could miss its button.
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }

    void TearDown() override
    {
        // Left to the destructor, the window would outlive the base TearDown, and its pages would
        // still be there after the fixture under them had gone.
        window.reset();
        SystemAdminTest::TearDown();
    }

    // Returns null after recording a failure, as ASSERT cannot be used in a function that returns
    // a value. Callers must check the result.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    // The argument is the part of a query after FROM. The fixture's own accounts are counted too,
    // so tests compare before and after instead of expecting a fixed number.
    static qint64 signInAccounts() { return BackendProbe::count("norvo_auth.users"); }
    static qint64 usersDocuments() { return BackendProbe::count("public.norvo_documents WHERE collection_path = 'users'"); }

    // Opens the account dialog and types into it; the dialog.
    QDialog *type(const QString &username, const QString &password)
    {
        tap(find<QPushButton>(page, u"staffAddButton"_s));
        QDialog *dialog = waitForDialog(GetParam().dialog);
        if (!dialog)
            return nullptr;
        // Typed with spaces around it. The stored fullName and name are expected without them.
        dialog->findChild<QLineEdit *>(u"staffName"_s)->setText(u"  حساب جديد "_s);
        dialog->findChild<QLineEdit *>(u"staffUsername"_s)->setText(username);
        dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(password);
        if (GetParam().schoolsInDialog)
            dialog->findChild<QCheckBox *>(u"schoolCheck_"_s + kSchool)->setChecked(true);
        return dialog;
    }

    // Confirms the account dialog (and the school choice after it); whether the flow succeeded.
    bool confirm(QDialog *dialog)
    {
        // Set up before the tap so that a signal sent during the tap is not lost. The text form of
        // the signal is needed because the page is known here only as a QWidget.
        QSignalSpy finished(page, SIGNAL(operationFinished(QString, bool)));
        tap(dialog->findChild<QPushButton *>(u"staffConfirm"_s));
        if (!GetParam().schoolsDialog.isEmpty()) {
            QDialog *schools = waitForDialog(GetParam().schoolsDialog);
            if (!schools)
                return false;
            schools->findChild<QCheckBox *>(u"schoolCheck_"_s + kSchool)->setChecked(true);
            tap(schools->findChild<QPushButton *>(u"schoolsConfirm"_s));
        }
        EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
        // Only the first signal counts, and it must name the create operation and carry true. A
        // refusal therefore returns false without failing the test by itself.
        return !finished.isEmpty() && finished.first().at(0).toString() == u"create"_s && finished.first().at(1).toBool();
    }

    std::unique_ptr<NorvoNavigator> window;
    QWidget *page = nullptr;
};

TEST_P(StaffAccountCreation, ATakenUserNameIsRefusedBeforeAnySignInAccountExists)
{
    seedUser(u"holder"_s, {{"role", "teacher"}, {"username", "taken.name"}});
    const qint64 accounts = signInAccounts();
    const qint64 users = usersDocuments();
    // Typed with spaces and capitals against the stored "taken.name", so the refusal depends on
    // comparing the trimmed, lower-case form. The QPointer turns null if the dialog is deleted
    // while confirm() runs, which the choice of widget below relies on.
    QPointer<QDialog> dialog = type(u" Taken.Name "_s, u"secret-1"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(confirm(dialog));
    // A form that stays open over what was typed (the managers') says it there, the others on the screen.
    QWidget *where = dialog && dialog->isVisible() ? static_cast<QWidget *>(dialog.data()) : window.get();
    EXPECT_TRUE(NorvoSnackBar::currentText(where).contains(GetParam().takenMessage))
        << NorvoSnackBar::currentText(where).toStdString();
    // An account created first and left behind after the refusal would raise this count.
    EXPECT_EQ(signInAccounts(), accounts);
    EXPECT_EQ(usersDocuments(), users);
}

TEST_P(StaffAccountCreation, AShortPasswordIsRefusedBeforeAnyCall)
{
    const qint64 accounts = signInAccounts();
    const qint64 users = usersDocuments();
    // Nine characters as typed but five once trimmed, so a check of the raw length would let it
    // pass the minimum of six.
    QDialog *dialog = type(u"short.one"_s, u"  12345  "_s);
    ASSERT_NE(dialog, nullptr);
    auto *confirmButton = dialog->findChild<QPushButton *>(u"staffConfirm"_s);
    // The buttons are tapped directly because confirm() would wait for a result signal, while a
    // dead button leaves the dialog open.
    if (GetParam().deadOnShortPassword) {
        tap(confirmButton);
        EXPECT_EQ(NorvoDialogs::findOpen(GetParam().dialog), dialog);
        tap(dialog->findChild<QPushButton *>(u"staffCancel"_s));
    } else {
        tap(confirmButton);
        EXPECT_TRUE(waitUntil([&] {
            return NorvoSnackBar::currentText(window.get()) == u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s;
        })) << NorvoSnackBar::currentText(window.get()).toStdString();
        // The refusal comes before the school choice, so that second dialog must not have opened.
        if (!GetParam().schoolsDialog.isEmpty())
            EXPECT_EQ(NorvoDialogs::findOpen(GetParam().schoolsDialog), nullptr);
    }
    EXPECT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(GetParam().dialog) == nullptr; }));
    EXPECT_EQ(signInAccounts(), accounts);
    EXPECT_EQ(usersDocuments(), users);
}

TEST_P(StaffAccountCreation, TheCreatedAccountSignsInAndItsDocumentHoldsItsFieldsAndNoPassword)
{
    QDialog *dialog = type(u" New.Staff "_s, u" secret-1 "_s);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(confirm(dialog)) << NorvoSnackBar::currentText(window.get()).toStdString();
    // Creating someone else's account must leave the administrator's own session in place.
    EXPECT_EQ(currentUid(), adminUid);

    // The id comes from the sign-in table and is then used to read the users document, so the test
    // also shows that both share one id. The e-mail's domain is left open.
    const QString uid = QString::fromUtf8(BackendProbe::sql(
        "SELECT id::text FROM norvo_auth.users WHERE email LIKE 'new.staff@%'"));
    ASSERT_FALSE(uid.isEmpty());
    const QVariantMap record = stored(u"users"_s, uid);
    EXPECT_EQ(record.value(u"uid"_s), uid);
    EXPECT_EQ(record.value(u"fullName"_s), u"حساب جديد"_s);
    EXPECT_EQ(record.value(u"name"_s), u"حساب جديد"_s);
    EXPECT_EQ(record.value(u"username"_s), u"new.staff"_s);
    EXPECT_TRUE(record.value(u"email"_s).toString().startsWith(u"new.staff@"_s));
    EXPECT_EQ(record.value(u"isActive"_s), true);
    EXPECT_EQ(record.value(u"mustChangePassword"_s), false);
    for (auto field = GetParam().fields.cbegin(); field != GetParam().fields.cend(); ++field)
        EXPECT_EQ(record.value(field.key()), field.value()) << field.key().toStdString();
    // From here on this local hides the fixture's stored(), which was called above. The raw JSON
    // text is searched so that the password is found under any key or nesting.
    const QString stored = QString::fromUtf8(BackendProbe::sql(
        ("SELECT data::text FROM public.norvo_documents WHERE collection_path = 'users' AND document_id = '" + uid + "'")
            .toUtf8()));
    EXPECT_FALSE(stored.contains(u"secret-1"_s));
    EXPECT_FALSE(record.contains(u"password"_s));

    // Signing out first means the uid checked at the end can only come from the new sign-in, which
    // uses the trimmed, lower-case name and the trimmed password.
    wait(AuthService::signOut());
    wait(AuthService::signIn(u"new.staff"_s, u"secret-1"_s));
    EXPECT_EQ(currentUid(), uid);
}

// The type matters as well as the content: a QVariant holding a QStringList does not equal one
// holding a QVariantList.
const QVariantList kOneSchool{kSchool};
const QVariantList kOneName{u"مدرسة الأمل"_s};

// Roles repeat across rows: two screens store investor and two store monitor, so fields such as
// appRole, accountType or readOnly tell them apart. The supervisors row picks no school and
// expects an empty list. GoogleTest allows only letters, digits and underscores in the names,
// which must also be unique.
INSTANTIATE_TEST_SUITE_P(
    Screens, StaffAccountCreation,
    ::testing::Values(
        CreationFlow{"managers", [] { return new _ManagersAdminPage; }, u"managerAddDialog"_s, {}, false, true,
                     u"اسم المستخدم مستخدم سابقاً"_s,
                     {{u"role"_s, u"manager"_s}, {u"schoolId"_s, kSchool}, {u"schoolIds"_s, kOneSchool},
                      {u"schoolNames"_s, kOneName}}},
        CreationFlow{"supervisors", [] { return new _MonitorAccountsAdminPage; }, u"monitorCreateDialog"_s, {}, false,
                     false, u"اسم المستخدم مستخدم سابقاً"_s,
                     {{u"role"_s, u"monitor"_s}, {u"readOnly"_s, true}, {u"monitorScopeType"_s, u"directSchools"_s},
                      {u"schoolIds"_s, QVariantList()}}},
        CreationFlow{"founders", [] { return new FounderAccountsAdminPage; }, u"founderCreateDialog"_s,
                     u"founderSchoolsDialog"_s, false, false, u"اسم المستخدم مستخدم سابقاً"_s,
                     {{u"role"_s, u"investor"_s}, {u"appRole"_s, u"founder"_s}, {u"isFounder"_s, true},
                      {u"readOnly"_s, true}, {u"schoolId"_s, kSchool}, {u"schoolIds"_s, kOneSchool}}},
        CreationFlow{"reception", [] { return new InquiryAccountsAdminPage; }, u"inquiryCreateDialog"_s,
                     u"inquirySchoolsDialog"_s, false, false, u"اسم المستخدم مستخدم سابقاً"_s,
                     {{u"role"_s, u"monitor"_s}, {u"accountType"_s, u"inquiry"_s}, {u"readOnly"_s, false},
                      {u"schoolId"_s, kSchool}, {u"schoolIds"_s, kOneSchool}}},
        CreationFlow{"accounts_departments", [] { return new InvestorsAdminPage; }, u"investorDialog"_s, {}, true, true,
                     u"اسم المستخدم مستخدم سابقًا"_s,
                     {{u"role"_s, u"investor"_s}, {u"investorAccountType"_s, u"parent"_s},
                      {u"isInvestorAdministration"_s, false}, {u"schoolIds"_s, kOneSchool},
                      {u"schoolNames"_s, kOneName}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
