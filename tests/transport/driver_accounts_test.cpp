// The driver's saved logins and sign-out against the stand-in, offscreen: the sheet of the device's
// driver logins (switching, removing, adding one), putting the signed-in driver's own login on the
// list, and the confirmed sign-out, run from a plain page inside a navigator as a driver's home.
#include "stalling_secure_store.h"
#include "transport_accounts_fixture.h"
#include "wait_for.h"
#include "widget_input.h"

#include "services/account_manager.h"
#include "services/driver_saved_accounts_service.h"
#include "transport/driver_accounts.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A driver login as the device's list stores it.
QJsonObject driverAccountsLogin(const QString &username, const QString &driverId, const QString &schoolId,
                                const QString &schoolName, const QString &password)
{
    // The driver's name is built from the user name, so dr_two is listed as "سائق dr_two"; the
    // subtitles expected further down depend on that.
    return {{u"username"_s, username}, {u"password"_s, password},     {u"driverName"_s, u"سائق "_s + username},
            {u"schoolId"_s, schoolId}, {u"schoolName"_s, schoolName}, {u"driverId"_s, driverId},
            {u"contractorId"_s, u"c-alpha"_s}};
}

// Two drivers of two schools and a contractor, each with a sign-in account; the driver dr_one signed
// in unless a case says otherwise, with a home page over a first page.
class DriverAccountsTest : public TransportAccountsTest
{
protected:
    // Creates the accounts but signs nobody in and leaves the navigator without pages, so that a
    // case can arrange the device's list first and then choose its driver. The contractor exists
    // for the case that tries to add an account of the wrong role.
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        driverOne = makeDriver(u"dr_one"_s, u"d-one"_s, u"sch1"_s, u"مدرسة النور"_s);
        driverTwo = makeDriver(u"dr_two"_s, u"d-two"_s, u"sch2"_s, u"مدرسة الفرات"_s);
        contractor = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1400);
        window->show();
    }

    // The order matters: first the navigator with its pages, then other windows, then the base
    // fixture, which must not go while widgets are still in use.
    void TearDown() override
    {
        window.reset();
        // A case that stops at a failed assertion can leave a dialog open; closing what remains
        // keeps it out of the next case's lookups by name.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
        TransportAccountsTest::TearDown();
    }

    // The profile names the same school in both the single field and the list. `extra` is for
    // fields that only some drivers have, such as a stored password.
    TransportAccount makeDriver(const QString &username, const QString &driverId, const QString &schoolId,
                                const QString &schoolName, QJsonObject extra = {})
    {
        QJsonObject profile{{u"role"_s, u"driver"_s},
                            {u"fullName"_s, u"سائق "_s + username},
                            {u"driverId"_s, driverId},
                            {u"contractorId"_s, u"c-alpha"_s},
                            {u"schoolId"_s, schoolId},
                            {u"schoolName"_s, schoolName},
                            {u"schoolIds"_s, QJsonArray{schoolId}},
                            {u"isActive"_s, true}};
        // Applied last, and inserting replaces an existing key, so a value in `extra` wins over
        // the standard one.
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            profile.insert(it.key(), it.value());
        return makeAccount(username, profile);
    }

    // Signs the driver in and shows a home over a first page; the profile the home would hold.
    QVariantMap showHomeAs(const TransportAccount &driver)
    {
        // Sign-in comes before the pages are pushed, as a driver's home is reached only after it.
        signInAs(driver);
        // A page beneath the home makes the return to the first page measurable: the depth goes
        // from 2 to 1.
        window->push(new QWidget);
        home = new QWidget;
        home->setObjectName(u"driverHomeStandIn"_s);
        window->push(home);
        // Cases start from a settled stack, not in the middle of a push.
        EXPECT_TRUE(waitFor([&] { return !window->isAnimating(); }));
        // Read back through the service instead of being assembled here, so the flows get the
        // profile in the shape that the service delivers.
        const std::optional<QVariantMap> profile = wait(AuthService::myProfile());
        EXPECT_TRUE(profile.has_value());
        return profile.value_or(QVariantMap());
    }

    // The driver's login saved on this device, newest first.
    void saveLogin(const TransportAccount &driver, const QString &password = kPassword)
    {
        // The login's details come from the stored user record and only the password is passed in,
        // which lets a case save one that no longer fits. Since a new login goes to the front, a
        // case saves the one it wants on card 0 last.
        QVariantMap record = stored(u"users"_s, driver.uid);
        wait(DriverSavedAccountsService::saveDriverLogin(password, record, driver.username));
    }

    // Logins written straight into the store, in this order.
    void storeLogins(const QJsonArray &logins)
    {
        // Replaces the whole list without going through the service, so the order and spelling of
        // the entries are exactly as given.
        secure->values().insert(DriverSavedAccountsService::storageKey,
                                QString::fromUtf8(QJsonDocument(logins).toJson(QJsonDocument::Compact)));
    }

    static QJsonObject loginOf(const QString &username, const QString &driverId, const QString &schoolId,
                               const QString &schoolName)
    {
        return driverAccountsLogin(username, driverId, schoolId, schoolName, kPassword);
    }

    // Goes through the service, so it shows what the service would offer, in its order, and not
    // the raw stored text.
    static QStringList savedUsernames()
    {
        QStringList names;
        for (const DriverSavedAccount &login : wait(DriverSavedAccountsService::load()))
            names << login.username;
        return names;
    }

    // Starts a flow; `done` turns true when it has run to its end.
    void run(QCoro::Task<> &&task)
    {
        // Cleared before the task is attached: a flow that has already finished could set it
        // straight away, and a later reset would lose that. The flag is shared, so a case runs one
        // flow at a time.
        done = false;
        // The callback is bound to the navigator and not to the home page, because several flows
        // remove the home before they end.
        QCoro::connect(std::move(task), window.get(), [this] { done = true; });
    }

    // Starts the flow and returns while it is still waiting for a choice; `done` turns true only
    // after the sheet has been answered and the follow-up work is over.
    NorvoBottomSheet *openSheet(const QVariantMap &profile)
    {
        run(DriverAccounts::_showSavedAccountsDialog(home, profile));
        NorvoBottomSheet *sheet = nullptr;
        EXPECT_TRUE(waitFor([&] { return (sheet = NorvoBottomSheet::current(window.get())) != nullptr; }, 30000));
        if (sheet)
            EXPECT_EQ(sheet->content()->objectName(), u"driverAccountsSheet"_s);
        return sheet;
    }

    static QWidget *card(NorvoBottomSheet *sheet, qsizetype index)
    {
        auto *found = sheet->content()->findChild<QWidget *>(u"driverAccount_"_s + QString::number(index));
        EXPECT_NE(found, nullptr) << "no card " << index;
        return found;
    }

    // Looks for an open dialog by its name and yields null, with a failure, when the wait runs
    // out. Callers assert on it before use.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    // The add dialog, opened from the sheet's button.
    QDialog *openAddDialog(const QVariantMap &profile)
    {
        // There is no shortcut to the dialog: it is reached through the sheet, so the flow under
        // test is the one a driver would start. Its end is again reported by `done`.
        NorvoBottomSheet *sheet = openSheet(profile);
        if (!sheet)
            return nullptr;
        tap(sheet->content()->findChild<QPushButton *>(u"driverAddAccount"_s));
        QDialog *dialog = waitForDialog(u"driverAddAccountDialog"_s);
        EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr) << "the sheet closes first";
        return dialog;
    }

    // Setting the text replaces what was there, so one dialog can be filled in repeatedly.
    static void typeInto(QDialog *dialog, const QString &username, const QString &password)
    {
        dialog->findChild<QLineEdit *>(u"driverAddAccountUsername"_s)->setText(username);
        dialog->findChild<QLineEdit *>(u"driverAddAccountPassword"_s)->setText(password);
    }

    QString snackText() const { return NorvoSnackBar::currentText(window.get()); }

    TransportAccount driverOne;
    TransportAccount driverTwo;
    TransportAccount contractor;
    std::unique_ptr<NorvoNavigator> window;
    // Becomes null by itself when the navigator deletes the page, which happens in the cases that
    // return to the first page.
    QPointer<QWidget> home;
    bool done = false;
};

// --- The sheet

TEST_F(DriverAccountsTest, TheSheetListsTheLoginsInStoredOrderAndTappingTheCurrentOneDoesNothing)
{
    // The signed-in driver stands second, which shows that the sheet keeps the stored order and
    // does not move the current login to the top. That login is already on the list, so opening
    // the sheet adds none.
    storeLogins({loginOf(u"dr_two"_s, u"d-two"_s, u"sch2"_s, u"مدرسة الفرات"_s),
                 loginOf(u"dr_one"_s, u"d-one"_s, u"sch1"_s, u"مدرسة النور"_s),
                 loginOf(u"dr_old"_s, u"d-old"_s, u"sch9"_s, u""_s)});
    const QVariantMap profile = showHomeAs(driverOne);

    NorvoBottomSheet *sheet = openSheet(profile);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content()->findChild<QLabel *>(u"driverAccountsTitle"_s)->text(), u"اختر المدرسة / الحساب"_s);
    struct Shown
    {
        QString title;
        QString subtitle;
        bool current;
    };
    // The subtitle is the driver's name, a bullet and the user name. Just the second entry is
    // current, as the case signs in dr_one.
    const QList<Shown> expected{{u"مدرسة الفرات"_s, u"سائق dr_two • dr_two"_s, false},
                                {u"مدرسة النور"_s, u"سائق dr_one • dr_one"_s, true},
                                // An empty school name reads as the word for school.
                                {u"المدرسة"_s, u"سائق dr_old • dr_old"_s, false}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        QWidget *c = card(sheet, i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->findChild<QLabel *>(u"driverAccountTitle"_s)->text(), expected.at(i).title);
        EXPECT_EQ(c->findChild<QLabel *>(u"driverAccountSubtitle"_s)->text(), expected.at(i).subtitle);
        // The current mark and the chevron exclude each other: the one says where the driver is,
        // the other that a tap leads somewhere.
        EXPECT_EQ(c->findChild<QLabel *>(u"driverAccountCurrent"_s) != nullptr, expected.at(i).current);
        EXPECT_EQ(c->findChild<QLabel *>(u"driverAccountChevron"_s) != nullptr, !expected.at(i).current);
        auto *remove = c->findChild<QToolButton *>(u"driverAccountRemove"_s);
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->toolTip(), u"إزالة من هذا الجهاز"_s);
    }
    // Cards are numbered from 0, so the absence of number 3 proves that there are no more than
    // three.
    EXPECT_EQ(sheet->content()->findChild<QWidget *>(u"driverAccount_3"_s), nullptr);
    // The password is handed to the switch only, never shown.
    for (QLabel *label : sheet->content()->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(kPassword)) << label->objectName().toStdString();
    EXPECT_EQ(sheet->content()->findChild<QPushButton *>(u"driverAddAccount"_s)->text(), u"إضافة حساب سائق آخر"_s);

    tap(card(sheet, 1));
    // Even a tap without effect has to end the flow and close the sheet.
    ASSERT_TRUE(waitFor([&] { return done; }, 30000));
    EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr);
    EXPECT_EQ(currentUid(), driverOne.uid);
    EXPECT_EQ(window->top(), home);
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(DriverAccountsTest, TappingAnotherLoginSignsThatDriverInAndReturnsToTheFirstPage)
{
    saveLogin(driverOne);
    // Saved last and therefore at the front: card 0 is dr_two.
    saveLogin(driverTwo);
    const QVariantMap profile = showHomeAs(driverOne);

    NorvoBottomSheet *sheet = openSheet(profile);
    ASSERT_NE(sheet, nullptr);
    QWidget *other = card(sheet, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->property("username").toString(), u"dr_two"_s);
    tap(other);
    ASSERT_TRUE(waitFor([&] { return done; }, 30000));
    EXPECT_EQ(currentUid(), driverTwo.uid);
    // Polled because the pages may leave with an animation after the flow has ended.
    EXPECT_TRUE(waitFor([&] { return window->depth() == 1; }));
    // The session's id alone would not show that the profile followed, so it is read anew and
    // checked for the other driver's id.
    const std::optional<QVariantMap> now = wait(AuthService::myProfile());
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(RecordText::of(*now, u"driverId"_s), u"d-two"_s);
    EXPECT_EQ(savedUsernames(), (QStringList{u"dr_two"_s, u"dr_one"_s})) << "a switch saves nothing";
}

TEST_F(DriverAccountsTest, AFailedSwitchSaysWhyAndKeepsTheSignedInDriver)
{
    saveLogin(driverOne);
    // The password on the device no longer matches the account, so the switch is refused at
    // sign-in.
    saveLogin(driverTwo, u"stale-password"_s);
    const QVariantMap profile = showHomeAs(driverOne);

    NorvoBottomSheet *sheet = openSheet(profile);
    ASSERT_NE(sheet, nullptr);
    tap(card(sheet, 0));
    ASSERT_TRUE(waitFor([&] { return done; }, 30000));
    const QString phrase = u"تعذر تبديل الحساب: "_s;
    EXPECT_TRUE(snackText().startsWith(phrase)) << snackText().toStdString();
    // The bar must carry a reason after its fixed phrase.
    EXPECT_GT(snackText().size(), phrase.size());
    // A refused switch must not cost the driver the present session: the old one may end only when
    // the new one has been granted.
    EXPECT_EQ(currentUid(), driverOne.uid);
    EXPECT_EQ(window->top(), home);
}

TEST_F(DriverAccountsTest, RemovingAnotherLoginTakesEveryLoginOfItsUserNameAndKeepsTheSession)
{
    // The same user name twice, in two letter cases: both go with one removal.
    storeLogins({loginOf(u"dr_two"_s, u"d-two"_s, u"sch2"_s, u"مدرسة الفرات"_s),
                 loginOf(u"DR_TWO"_s, u"d-two-b"_s, u"sch3"_s, u"مدرسة دجلة"_s),
                 loginOf(u"dr_one"_s, u"d-one"_s, u"sch1"_s, u"مدرسة النور"_s)});
    const QVariantMap profile = showHomeAs(driverOne);

    NorvoBottomSheet *sheet = openSheet(profile);
    ASSERT_NE(sheet, nullptr);
    tap(card(sheet, 0)->findChild<QToolButton *>(u"driverAccountRemove"_s));
    ASSERT_TRUE(waitFor([&] { return done; }, 30000));
    EXPECT_EQ(snackText(), u"تمت إزالة الحساب من هذا الجهاز فقط"_s);
    // Both spellings are gone although only card 0 was tapped, so the removal compares user names
    // without regard to letter case.
    EXPECT_EQ(savedUsernames(), QStringList{u"dr_one"_s});
    EXPECT_EQ(currentUid(), driverOne.uid);
    EXPECT_EQ(window->top(), home);
}

TEST_F(DriverAccountsTest, RemovingTheCurrentLoginSignsOutAndReturnsToTheFirstPage)
{
    saveLogin(driverTwo);
    // Saved after dr_two, which puts the current login on card 0.
    saveLogin(driverOne);
    const QVariantMap profile = showHomeAs(driverOne);

    NorvoBottomSheet *sheet = openSheet(profile);
    ASSERT_NE(sheet, nullptr);
    QWidget *mine = card(sheet, 0);
    ASSERT_NE(mine, nullptr);
    // A fatal check, because the removal of a login that is not current keeps the session, and the
    // rest of the case would then be about the wrong path.
    ASSERT_TRUE(mine->property("current").toBool());
    tap(mine->findChild<QToolButton *>(u"driverAccountRemove"_s));
    ASSERT_TRUE(waitFor([&] { return done; }, 30000));
    EXPECT_TRUE(currentUid().isEmpty());
    EXPECT_TRUE(waitFor([&] { return window->depth() == 1; }));
    // The other driver's login outlives both the removal and the sign-out.
    EXPECT_EQ(savedUsernames(), QStringList{u"dr_two"_s});
}

// --- Adding a driver login

TEST_F(DriverAccountsTest, TheAddDialogStaysOpenUntilBothFieldsHoldText)
{
    // Nothing is saved on the device, and this driver's record holds no password to save, so the
    // sheet has no login to list. It still has to offer the way to add one.
    const QVariantMap profile = showHomeAs(driverOne);
    QDialog *dialog = openAddDialog(profile);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إضافة حساب سائق"_s);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"driverAddAccountPassword"_s)->echoMode(), QLineEdit::Password);

    // Each pair lacks at least one value: an empty name, an empty password, blanks in both, and a
    // password of blanks and a tab. Text that is empty after trimming counts as missing.
    const QList<std::pair<QString, QString>> blanks{{u""_s, u"pass-1"_s}, {u"dr_two"_s, u""_s}, {u"   "_s, u"  "_s},
                                                    {u"dr_two"_s, u" \t "_s}};
    for (const auto &[u, p] : blanks) {
        typeInto(dialog, u, p);
        tap(dialog->findChild<QPushButton *>(u"driverAddAccountSubmit"_s));
        // Lets a closing that was merely queued take effect, so that the visibility check cannot
        // pass too early.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog->isVisible()) << u.toStdString() << " / " << p.toStdString();
    }
    // Four refused submissions must leave the flow waiting; the cancel below is what ends it,
    // without a message.
    EXPECT_FALSE(done);
    tap(dialog->findChild<QPushButton *>(u"driverAddAccountCancel"_s));
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(snackText().isEmpty());
    EXPECT_EQ(currentUid(), driverOne.uid);
}

// One account that must not be added, with the exact reason expected after the fixed phrase.
struct DriverAddRefusalCase
{
    const char *name;
    QString username;
    QString password;
    QString message; // after "تعذر إضافة الحساب: "
};

// GoogleTest finds this overload by the argument's type and prints the case's name; otherwise it
// would fall back to dumping the bytes of the struct.
void PrintTo(const DriverAddRefusalCase &c, std::ostream *os) { *os << c.name; }

class DriverAccountsAddRefusals : public DriverAccountsTest, public ::testing::WithParamInterface<DriverAddRefusalCase> {};

TEST_P(DriverAccountsAddRefusals, SayWhyAndLeaveTheSavedLoginsAndTheSessionAsTheyWere)
{
    const DriverAddRefusalCase &c = GetParam();
    saveLogin(driverOne);
    // The raw stored text, so a change of order or of a single field would be noticed as well as
    // an added login. The snapshot precedes the sheet, whose opening must not rewrite the list
    // either.
    const QString before = secure->values().value(DriverSavedAccountsService::storageKey);
    const QVariantMap profile = showHomeAs(driverOne);
    QDialog *dialog = openAddDialog(profile);
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog, c.username, c.password);
    tap(dialog->findChild<QPushButton *>(u"driverAddAccountSubmit"_s));
    ASSERT_TRUE(waitFor([&] { return done; }, 30000));

    EXPECT_EQ(snackText(), u"تعذر إضافة الحساب: "_s + c.message);
    EXPECT_EQ(secure->values().value(DriverSavedAccountsService::storageKey), before);
    EXPECT_EQ(currentUid(), driverOne.uid);
    // The home is still on top: a refusal returns the driver to where the flow began.
    EXPECT_EQ(window->top(), home);
}

// A password no account has; the accounts' own is the fixture's ("transport-pass-1").
const QString kDriverAccountsAnyPassword = u"any-pass-1"_s;
const QString kDriverAccountsWrongCredentials =
    u"بيانات الدخول غير صحيحة. تأكد من اسم المستخدم أو الإيميل وكلمة المرور ثم حاول مجددًا."_s;

INSTANTIATE_TEST_SUITE_P(
    Accounts, DriverAccountsAddRefusals,
    ::testing::Values(
        // Another role is told once its password has proved the account; an unknown name is
        // refused as a wrong password is.
        DriverAddRefusalCase{"contractor", u"tr_alpha"_s, u"transport-pass-1"_s, u"هذا الحساب ليس حساب سائق"_s},
        DriverAddRefusalCase{"unknown", u"nobody"_s, kDriverAccountsAnyPassword, kDriverAccountsWrongCredentials},
        // The mistyped password of a real driver is not kept on the device; the auth service's
        // English refusal is never shown.
        DriverAddRefusalCase{"wrongPassword", u"dr_two"_s, u"wrong-pass-9"_s, kDriverAccountsWrongCredentials}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriverAccountsTest, AddingADriverWithItsPasswordSwitchesAndSavesItFirst)
{
    saveLogin(driverOne);
    const QVariantMap profile = showHomeAs(driverOne);
    QDialog *dialog = openAddDialog(profile);
    ASSERT_NE(dialog, nullptr);
    // Typed with blanks and capitals: both are trimmed, the user name is kept in lower case.
    typeInto(dialog, u"  Dr_Two "_s, u" "_s + kPassword + u" "_s);
    tap(dialog->findChild<QPushButton *>(u"driverAddAccountSubmit"_s));
    ASSERT_TRUE(waitFor([&] { return done; }, 30000));

    EXPECT_EQ(currentUid(), driverTwo.uid);
    EXPECT_TRUE(waitFor([&] { return window->depth() == 1; }));
    // The new login is kept in lower case and placed ahead of the older one.
    EXPECT_EQ(savedUsernames(), (QStringList{u"dr_two"_s, u"dr_one"_s}));
    const DriverSavedAccount added = wait(DriverSavedAccountsService::load()).first();
    EXPECT_EQ(added.password, kPassword);
    // The dialog asks for a name and a password only, so the driver and school details must have
    // been taken from the account that signed in.
    EXPECT_EQ(added.driverId, u"d-two"_s);
    EXPECT_EQ(added.schoolId, u"sch2"_s);
    EXPECT_EQ(added.schoolName, u"مدرسة الفرات"_s);
}

// --- The signed-in driver's own login

struct DriverEnsureSavedCase
{
    const char *name;
    QString storedPassword;       // in the driver's users record; empty: none
    QJsonArray savedBefore;       // the device's list before
    QStringList savedAfter;       // user names after
    QString passwordAfter;        // of the first login after; empty: not checked
};

void PrintTo(const DriverEnsureSavedCase &c, std::ostream *os) { *os << c.name; }

class DriverAccountsEnsureSaved : public DriverAccountsTest, public ::testing::WithParamInterface<DriverEnsureSavedCase> {};

// Calls the step that opening the sheet relies on directly, without any widget. The driver is made
// here and not in SetUp because the password in its record is what varies.
TEST_P(DriverAccountsEnsureSaved, SavesTheLoginWithTheStoredPasswordOnlyWhenItIsMissing)
{
    const DriverEnsureSavedCase &c = GetParam();
    // An empty password leaves the field out of the record altogether, instead of storing an empty
    // value.
    const TransportAccount driver =
        makeDriver(u"dr_three"_s, u"d-three"_s, u"sch3"_s, u"مدرسة دجلة"_s,
                   c.storedPassword.isEmpty() ? QJsonObject{} : QJsonObject{{u"password"_s, c.storedPassword}});
    storeLogins(c.savedBefore);
    signInAs(driver);
    const std::optional<QVariantMap> profile = wait(AuthService::myProfile());
    ASSERT_TRUE(profile.has_value());

    wait(DriverAccounts::_ensureCurrentAccountSaved(*profile));
    EXPECT_EQ(savedUsernames(), c.savedAfter);
    if (!c.passwordAfter.isEmpty()) {
        const QList<DriverSavedAccount> logins = wait(DriverSavedAccountsService::load());
        ASSERT_FALSE(logins.isEmpty());
        EXPECT_EQ(logins.first().password, c.passwordAfter);
        // The login must also be recognised as the signed-in driver's. In savedInOtherCase that
        // has to hold although it is saved as DR_THREE while the account is dr_three.
        EXPECT_TRUE(DriverAccounts::isCurrentLogin(logins.first(), *profile));
    }
}

// With a stored password, a list of dr_two becomes dr_three, dr_two. Without one there is nothing
// to sign in with later, so the list stays as it was. In the last case the older saved password is
// kept even though the record holds a different one: a login that is present is not refreshed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverAccountsEnsureSaved,
    ::testing::Values(
        DriverEnsureSavedCase{"storedPassword", u"stored-pass-3"_s,
                              {driverAccountsLogin(u"dr_two"_s, u"d-two"_s, u"sch2"_s, u"مدرسة الفرات"_s, u"pass-2"_s)},
                              {u"dr_three"_s, u"dr_two"_s}, u"stored-pass-3"_s},
        DriverEnsureSavedCase{"noStoredPassword", {},
                              {driverAccountsLogin(u"dr_two"_s, u"d-two"_s, u"sch2"_s, u"مدرسة الفرات"_s, u"pass-2"_s)},
                              {u"dr_two"_s}, {}},
        // Saved already under the same user name in other letters: kept as it is.
        DriverEnsureSavedCase{"savedInOtherCase", u"stored-pass-3"_s,
                              {driverAccountsLogin(u"DR_THREE"_s, u"d-three"_s, u"sch3"_s, u"مدرسة دجلة"_s, u"older-pass"_s)},
                              {u"DR_THREE"_s}, u"older-pass"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriverAccountsTest, TheSheetPutsTheSignedInDriversLoginOnTheListFirst)
{
    // The password in the user record is what makes saving possible. No login is stored
    // beforehand, so card 0 can exist only because opening the sheet put it there.
    const TransportAccount driver = makeDriver(u"dr_three"_s, u"d-three"_s, u"sch3"_s, u"مدرسة دجلة"_s,
                                               {{u"password"_s, kPassword}});
    const QVariantMap profile = showHomeAs(driver);
    NorvoBottomSheet *sheet = openSheet(profile);
    ASSERT_NE(sheet, nullptr);
    QWidget *mine = card(sheet, 0);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->property("username").toString(), u"dr_three"_s);
    EXPECT_TRUE(mine->property("current").toBool());
}

// --- Sign-out

TEST_F(DriverAccountsTest, SignOutAsksFirstThenForgetsTheLoginInBothDeviceLists)
{
    saveLogin(driverTwo);
    saveLogin(driverOne);
    const QVariantMap profile = showHomeAs(driverOne);
    // Puts the same driver on the second list, which AccountManager keeps apart from the driver
    // logins; signing out has to clear both.
    wait(AccountManager::saveCurrentAccount(kPassword, u"dr_one"_s));
    ASSERT_EQ(wait(AccountManager::getAccounts()).size(), 1);

    // "إلغاء" keeps everything.
    run(DriverAccounts::_confirmSignOut(home, profile));
    QDialog *dialog = waitForDialog(u"driverSignOutDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تسجيل الخروج"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(), u"هل أنت متأكد من تسجيل الخروج من الحساب؟"_s);
    EXPECT_NE(dialog->findChild<QLabel *>(u"driverSignOutIcon"_s), nullptr);
    tap(dialog->findChild<QPushButton *>(u"driverSignOutCancel"_s));
    // Declining ends the flow too, and the checks below show that the session and both lists are
    // untouched.
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(currentUid(), driverOne.uid);
    EXPECT_EQ(savedUsernames(), (QStringList{u"dr_one"_s, u"dr_two"_s}));
    EXPECT_EQ(wait(AccountManager::getAccounts()).size(), 1);

    run(DriverAccounts::_confirmSignOut(home, profile));
    dialog = waitForDialog(u"driverSignOutDialog"_s);
    ASSERT_NE(dialog, nullptr);
    auto *confirm = dialog->findChild<QPushButton *>(u"driverSignOutConfirm"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), u"تسجيل الخروج"_s);
    // The home goes as soon as nobody is signed in; the flow finishes without it.
    QObject::connect(&AuthService::authState(), &FirebaseAuth::authStateChanged, window.get(), [this] {
        // Pops the home while the sign-out flow is still running, so the flow must not rely on the
        // page it was started from. The check for a missing user ignores other changes of the
        // session.
        if (!AuthService::auth().currentUser())
            window->popToFirst();
    });
    tap(confirm);
    // Still arrives although the home is gone, because `run` tied the callback to the navigator.
    ASSERT_TRUE(waitFor([&] { return done; }, 30000));
    EXPECT_TRUE(currentUid().isEmpty());
    // Only the login of the driver who signed out is forgotten; dr_two can still be chosen on this
    // device.
    EXPECT_EQ(savedUsernames(), QStringList{u"dr_two"_s});
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty());
}

TEST_F(DriverAccountsTest, SignOutStopsWaitingForAStalledLoginRemovalWithoutAMessage)
{
    // Signed in and shown before the store is exchanged, so that only the sign-out meets the
    // stalling one.
    const QVariantMap profile = showHomeAs(driverOne);
    auto owned = std::make_unique<StallingSecureStore>(DriverSavedAccountsService::storageKey);
    // Ownership moves away on the next line; this plain pointer is kept to fill, watch and release
    // the store.
    StallingSecureStore *store = owned.get();
    SecureStore::setInstance(std::move(owned));
    // Pointed to the store that has just been replaced. storeLogins works through it, so it cannot
    // be used for the rest of this case.
    secure = nullptr;
    // Put straight into the store: a save would stall as well.
    store->values().insert(DriverSavedAccountsService::storageKey,
                           QString::fromUtf8(QJsonDocument(QJsonArray{loginOf(u"dr_one"_s, u"d-one"_s, u"sch1"_s,
                                                                               u"مدرسة النور"_s)})
                                                 .toJson(QJsonDocument::Compact)));

    run(DriverAccounts::_confirmSignOut(home, profile));
    QDialog *dialog = waitForDialog(u"driverSignOutDialog"_s);
    ASSERT_NE(dialog, nullptr);
    tap(dialog->findChild<QPushButton *>(u"driverSignOutConfirm"_s));
    // The flow ends at its own limit while the store still holds the removal.
    ASSERT_TRUE(waitFor([&] { return done; }, 20000));
    // One operation is still being held, which proves that the flow ended by its own limit and not
    // because the removal came through.
    EXPECT_EQ(store->stalled, 1);
    // The session ends even though the saved login could not be removed in time; a slow store must
    // not keep a driver signed in.
    EXPECT_TRUE(currentUid().isEmpty());
    EXPECT_TRUE(snackText().isEmpty());

    // Lets the held removal finish and waits for it, so that no operation is left pending on the
    // store when the fixture is taken down.
    store->release();
    ASSERT_TRUE(waitFor([&] { return store->stalled == 0; }));
}

} // namespace
