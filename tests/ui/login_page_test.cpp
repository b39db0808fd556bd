#include "pages/login_page.h"
#include "app_settings.h"
#include "pages/privacy_policy_page.h"
#include "services/account_manager.h"
#include "backend/backend_error.h"
#include "services/firebase_auth_exception.h"
#include "student/pages/student_qr_login_scanner_page.h"
#include "ui/norvo_navigator.h"
#include "captured_log.h"
#include "ui_fixture.h"

#include <QAction>
#include <QPushButton>
#include <memory>

namespace {

// Shared by the page tests and the mapping table at the end, so a changed wording has to be
// changed here once and still agree in both.
const QString credentialsText = u"بيانات الدخول غير صحيحة. تأكد من اسم المستخدم أو الإيميل وكلمة المرور ثم حاول مجددًا."_s;
const QString unavailableText = u"تعذّر تسجيل الدخول حاليًا. حاول مجددًا بعد قليل."_s;
const QString networkText = u"تعذّر الاتصال بالإنترنت. تحقق من الشبكة ثم حاول مجددًا."_s;

// Holds one navigator at a time. Tests call open() first, as the other helpers work on the page it
// returns.
class LoginPageTest : public UiTest
{
protected:
    void TearDown() override
    {
        // The navigator and its pages go before the base fixture is taken down, so no page
        // outlives the surroundings it was opened in.
        navigator.reset();
        UiTest::TearDown();
    }

    // The page in a navigator of its own; add-account pages sit above a first page, as when the
    // account switcher pushes them.
    LoginPage *open(bool addAccountMode = false, std::optional<QSet<QString>> allowedRoles = std::nullopt)
    {
        // A second open() in the same test destroys the former navigator here, so a page pointer
        // from the earlier call must not be used afterwards.
        navigator = std::make_unique<NorvoNavigator>();
        navigator->resize(480, 900);
        auto *page = new LoginPage(addAccountMode, std::move(allowedRoles));
        // The blank page gives an add-account page something to return to: depth is 2 while it is
        // open and 1 once it has closed. A plain sign-in page is itself the first page, at depth
        // 1.
        if (addAccountMode)
            navigator->push(new QWidget);
        navigator->push(page);
        navigator->show();
        return page;
    }

    // Sets the texts directly, without key events, and replaces whatever an earlier attempt left
    // in the fields.
    static void type(LoginPage *page, const QString &username, const QString &password)
    {
        find<QLineEdit>(page, u"loginUsername"_s)->setText(username);
        find<QLineEdit>(page, u"loginPassword"_s)->setText(password);
    }

    // Presses the sign-in button and waits for the attempt to end with the page still shown.
    bool pressLogin(LoginPage *page)
    {
        // The signal is connected before the click, so an attempt that ends within the click
        // itself, as one refused for empty fields may, is not missed. The result is false when no
        // end came in the time waitUntil allows, hence the ASSERT_TRUE around the calls.
        bool finished = false;
        QObject::connect(page, &LoginPage::loginFinished, page, [&] { finished = true; });
        find<QPushButton>(page, u"loginButton"_s)->click();
        return waitUntil([&] { return finished; });
    }

    // Null until open() is called.
    std::unique_ptr<NorvoNavigator> navigator;
};

// One page goes through all the refusals in turn, so each case also proves that its text replaces
// the one before and that a refused page can be used again.
TEST_F(LoginPageTest, RefusedSignInsShowTheirFriendlyTexts)
{
    account(email(u"rami"_s), u"right-pass1"_s);
    seedUser(u"rami"_s, {{"username", "rami"}, {"role", "teacher"}});
    account(email(u"off.user"_s), u"right-pass1"_s);
    seedUser(u"off"_s, {{"username", "off.user"}, {"isActive", false}});
    LoginPage *page = open();

    struct Case { QString username; QString password; QString shown; };
    // A wrong password and an unknown name expect the same text, so the page does not tell which
    // of the two was wrong. The stopped account is given its right password, so its own text can
    // come only from the account's state.
    const Case cases[] = {
        {u""_s, u""_s, u"يرجى كتابة اسم المستخدم أو الإيميل وكلمة المرور."_s},
        {u"rami"_s, u"wrong-pass1"_s, credentialsText},
        {u"nobody.here"_s, u"right-pass1"_s, credentialsText},
        {u"off.user"_s, u"right-pass1"_s, u"هذا الحساب متوقف حاليًا. يرجى التواصل مع إدارة المدرسة."_s},
    };
    for (const Case &c : cases) {
        type(page, c.username, c.password);
        // Made anew for each case, after typing, so the count below covers this one attempt and
        // not the earlier ones.
        CapturedLog log;
        ASSERT_TRUE(pressLogin(page)) << c.username.toStdString();
        EXPECT_EQ(shownText(page, u"loginError"_s), c.shown) << c.username.toStdString();
        EXPECT_TRUE(currentUid().isEmpty());
        EXPECT_FALSE(page->isBusy());
        EXPECT_TRUE(find<QPushButton>(page, u"loginButton"_s)->isEnabled());
        // The typed values stay for another try.
        EXPECT_EQ(find<QLineEdit>(page, u"loginUsername"_s)->text(), c.username);
        const QStringList logged = log.lines().filter(u"LOGIN_REAL_ERROR: "_s);
        // Exactly one line per refusal, the empty fields included. That line may name the cause
        // but not the host and port of the backend, which the loop looks for.
        EXPECT_EQ(logged.size(), 1) << log.lines().join(u'\n').toStdString();
        for (const QString &line : logged)
            EXPECT_FALSE(line.contains(QUrl(StandIn::env().url).authority())) << line.toStdString();
    }
}

TEST_F(LoginPageTest, ACorrectSignInSetsTheSessionAndLeavesNavigationToTheGate)
{
    const QString uid = account(email(u"huda"_s), u"right-pass1"_s);
    seedUser(uid, {{"username", "huda"}, {"role", "teacher"}});
    LoginPage *page = open();
    // The account is "huda": the spaces around the name and its capital letter must not matter.
    type(page, u" Huda "_s, u"right-pass1"_s);
    ASSERT_TRUE(pressLogin(page));

    EXPECT_EQ(currentUid(), uid);
    EXPECT_EQ(shownText(page, u"loginError"_s), QString());
    // Success neither pushes nor pops: the login page is still the single page, and only the
    // session has changed.
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->top(), page);
    EXPECT_FALSE(page->isBusy());
}

// A manager the administrator adds gets a user name only, its e-mail made on the legacy domain: the
// hint sends it to its user name, with which it signs in.
TEST_F(LoginPageTest, AManagerAddedWithAUserNameOnlySignsInWithItAsTheHintSays)
{
    // The address is put together by hand because email() is what the other tests use for ordinary
    // accounts, while this one needs the legacy domain. The typed name has no domain, so the
    // sign-in has to find the address from the user name.
    const QString uid = account(u"noor.manager"_s + AppSettings::legacyEmailDomain(), u"manager-pass1"_s);
    seedUser(uid, {{"username", "noor.manager"}, {"role", "manager"},
                   {"email", u"noor.manager"_s + AppSettings::legacyEmailDomain()}});
    LoginPage *page = open();
    EXPECT_EQ(shownText(page, u"loginHint"_s), u"المدرس والمدير يدخلان باسم المستخدم"_s);
    type(page, u"Noor.Manager"_s, u"manager-pass1"_s);
    ASSERT_TRUE(pressLogin(page));
    EXPECT_EQ(currentUid(), uid);
    EXPECT_EQ(shownText(page, u"loginError"_s), QString());
}

// Both ways of starting a sign-in, the Return key and the button, are tried again while the first
// attempt is still running.
TEST_F(LoginPageTest, PressingDoneTwiceQuicklyStartsOneSignIn)
{
    const QString uid = account(email(u"twice"_s), u"right-pass1"_s);
    seedUser(uid, {{"username", "twice"}});
    LoginPage *page = open();
    type(page, u"twice"_s, u"right-pass1"_s);
    int started = 0;
    int finished = 0;
    QObject::connect(page, &LoginPage::loginStarted, page, [&] { ++started; });
    QObject::connect(page, &LoginPage::loginFinished, page, [&] { ++finished; });

    auto *password = find<QLineEdit>(page, u"loginPassword"_s);
    emit password->returnPressed();
    // Checked before the event loop turns again: the page must be busy as soon as the signal
    // returns, or a second press could slip in between.
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(find<QPushButton>(page, u"loginButton"_s)->isEnabled());
    EXPECT_FALSE(find<QPushButton>(page, u"loginQrButton"_s)->isEnabled());
    // The disabled buttons do not stop this one, as the signal comes from the text field; the
    // page's own busy state has to turn it away. The click after it does nothing by Qt's rule for
    // disabled buttons.
    emit password->returnPressed();
    find<QPushButton>(page, u"loginButton"_s)->click();

    ASSERT_TRUE(waitUntil([&] { return finished > 0; }));
    // Counted over the whole attempt: three presses, one start. The single bind call below shows
    // that the work following a sign-in was not repeated either.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(currentUid(), uid);
    EXPECT_EQ(push->calls.filter(u"bind:"_s).size(), 1);
}

TEST_F(LoginPageTest, TheEyeButtonShowsAndHidesThePassword)
{
    LoginPage *page = open();
    auto *password = find<QLineEdit>(page, u"loginPassword"_s);
    auto *toggle = page->findChild<QAction *>(u"loginPasswordToggle"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The tooltip names what the next press will do, not the present state, so it changes together
    // with the echo mode.
    EXPECT_EQ(toggle->toolTip(), u"إظهار كلمة المرور"_s);
    toggle->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(toggle->toolTip(), u"إخفاء كلمة المرور"_s);
    toggle->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST_F(LoginPageTest, TheLegalLinksOpenTheirPagesWhichGoBack)
{
    LoginPage *page = open();
    find<QPushButton>(page, u"loginPrivacyLink"_s)->click();
    ASSERT_NE(qobject_cast<PrivacyPolicyPage *>(navigator->top()), nullptr);
    // The pointer turns null when the page is destroyed, so the wait below proves that going back
    // deletes the legal page and does not merely hide it.
    QPointer<QWidget> privacy = navigator->top();
    find<QPushButton>(privacy, u"legalBack"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return privacy.isNull(); }));
    EXPECT_EQ(navigator->top(), page);

    find<QPushButton>(page, u"loginTermsLink"_s)->click();
    EXPECT_EQ(navigator->top()->objectName(), u"termsPage"_s);
    EXPECT_EQ(shownText(navigator->top(), u"legalTitle"_s), u"الشروط والأحكام"_s);
}

// Each test starts with the manager in session and a teacher account that exists but is not saved
// in the account list.
class LoginAddAccountTest : public LoginPageTest
{
protected:
    void SetUp() override
    {
        LoginPageTest::SetUp();
        managerUid = account(email(u"boss"_s), u"boss-pass1"_s);
        seedUser(managerUid, {{"username", "boss"}, {"role", "manager"}});
        // Signs in through the service, not through a page, so the test's own page is the first
        // one opened. It must come after the manager's account and record are seeded.
        wait(AuthService::signIn(u"boss"_s, u"boss-pass1"_s));
        teacherUid = account(email(u"teach"_s), u"teach-pass1"_s);
        seedUser(teacherUid, {{"username", "teach"}, {"role", "teacher"}, {"fullName", u"مدرس"_s},
                              {"schoolName", u"مدرسة النور"_s}});
    }

    // The account in session, expected to stay so in every test; teacherUid is the one being
    // added.
    QString managerUid;
    QString teacherUid;
};

// The teacher's credentials are right, so the refusal can come only from the role, which is not in
// the set {driver}.
TEST_F(LoginAddAccountTest, ARoleOutsideTheAllowedOnesIsRefusedAndNothingIsSaved)
{
    LoginPage *page = open(true, QSet<QString>{u"driver"_s});
    EXPECT_EQ(shownText(page, u"loginTitle"_s), u"إضافة حساب آخر"_s);
    // Null means the link is not built at all in this mode, not just hidden.
    EXPECT_EQ(page->findChild<QWidget *>(u"loginPrivacyLink"_s), nullptr);
    type(page, u"teach"_s, u"teach-pass1"_s);
    ASSERT_TRUE(pressLogin(page));
    EXPECT_EQ(shownText(page, u"loginError"_s), u"هذا الحساب لا يمكن إضافته من هذه الواجهة."_s);
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty());
    // Checking the teacher's credentials must not replace the manager's session, even for a moment
    // that lasts past the attempt.
    EXPECT_EQ(currentUid(), managerUid);
    EXPECT_EQ(navigator->top(), page);
}

TEST_F(LoginAddAccountTest, AnAllowedAccountIsSavedAndThePageCloses)
{
    // A guarded pointer, because the page is deleted on success and the test watches for exactly
    // that.
    QPointer<LoginPage> page = open(true, QSet<QString>{u"teacher"_s, u"student"_s});
    type(page, u"Teach"_s, u"teach-pass1"_s);
    // Clicked directly, as pressLogin() is meant for attempts after which the page remains.
    find<QPushButton>(page, u"loginButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); }));

    const QList<SavedAccount> accounts = wait(AccountManager::getAccounts());
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0].uid, teacherUid);
    // Typed as "Teach" but saved as "teach"; the role, full name and school below come from the
    // seeded record, since the page was given only a name and a password.
    EXPECT_EQ(accounts[0].username, u"teach"_s);
    EXPECT_EQ(accounts[0].password, u"teach-pass1"_s);
    EXPECT_EQ(accounts[0].role, u"teacher"_s);
    EXPECT_EQ(accounts[0].fullName, u"مدرس"_s);
    EXPECT_EQ(accounts[0].schoolName, u"مدرسة النور"_s);
    EXPECT_EQ(currentUid(), managerUid); // the session stays
    EXPECT_EQ(navigator->depth(), 1);
}

// The page opened over the signed-in account has a way back that saves nothing; the sign-in
// screen itself has none.
TEST_F(LoginAddAccountTest, BackLeavesThePageAndSavesNothing)
{
    QPointer<LoginPage> page = open(true);
    type(page, u"teach"_s, u"teach-pass1"_s);
    auto *back = findShown<QPushButton>(page, u"loginBack"_s);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), u"رجوع"_s);
    back->click();
    // Either sign is enough: the page may leave the top before it is deleted. The null check
    // stands first, so a deleted page is not compared.
    ASSERT_TRUE(waitUntil([&] { return page.isNull() || navigator->top() != page; }));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty());
    EXPECT_EQ(currentUid(), managerUid);

    LoginPage *signIn = open(false);
    EXPECT_EQ(signIn->findChild<QWidget *>(u"loginBack"_s), nullptr);
}

// One combination of mode and allowed roles, with whether the QR section should be offered.
struct QrCase
{
    const char *name;
    bool addAccountMode;
    // No value means the caller set no limit; an empty set is a different input that is expected
    // to give the same result.
    std::optional<QSet<QString>> allowedRoles;
    bool shown;
};

// Built on the plain test class, without the UI fixture: the page is only constructed, with no
// navigator or accounts.
class LoginQrSection : public ::testing::TestWithParam<QrCase> {};

TEST_P(LoginQrSection, IsShownAsTheModeAndAllowedRolesSay)
{
    const QrCase &c = GetParam();
    LoginPage page(c.addAccountMode, c.allowedRoles);
    auto *button = page.findChild<QPushButton *>(u"loginQrButton"_s);
    auto *hint = page.findChild<QLabel *>(u"loginQrHint"_s);
    ASSERT_NE(button, nullptr);
    // The page itself is not shown, so isVisible() would be false in every case; isVisibleTo()
    // tells whether the button would appear along with the page. A button that is not offered
    // still exists, hidden.
    EXPECT_EQ(button->isVisibleTo(&page), c.shown);
    EXPECT_EQ(hint->isVisibleTo(&page), c.shown);
    EXPECT_EQ(button->text(), c.addAccountMode ? u"إضافة حساب طالب عبر QR"_s : u"الدخول عبر QR الطالب"_s);
}

// Roles count only in add-account mode: {driver} leaves the section shown at sign-in but hides it
// when adding, because a QR card can only stand for a student. {student, teacher} shows it, as
// student is among them. The names become part of the test names, so they must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(LoginModes, LoginQrSection, ::testing::Values(
    QrCase{"SignIn", false, std::nullopt, true},
    QrCase{"SignInIgnoresAllowedRoles", false, QSet<QString>{u"driver"_s}, true},
    QrCase{"AddAnyRole", true, std::nullopt, true},
    QrCase{"AddEmptySet", true, QSet<QString>{}, true},
    QrCase{"AddDriverOnly", true, QSet<QString>{u"driver"_s}, false},
    QrCase{"AddStudentAndTeacher", true, QSet<QString>{u"student"_s, u"teacher"_s}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The teacher's card goes first: it must leave nobody signed in, which could not be checked once
// the student's card had set the session.
TEST_F(LoginPageTest, AScannedTeacherCardIsRejectedAndAStudentCardSignsIn)
{
    const QString teacher = account(email(u"t.card"_s), u"card-pass1"_s);
    seedUser(teacher, {{"username", "t.card"}, {"role", "teacher"}});
    const QString student = account(email(u"s.card"_s), u"card-pass1"_s);
    // Spaces and a capital in the stored role must not keep a student out.
    seedUser(student, {{"username", "s.card"}, {"role", " Student "}});
    LoginPage *page = open();

    // Stands in for the camera: opens the scanner from the page, then pops it with the credentials
    // a read card would return, and waits for the page to finish with them.
    const auto scan = [&](const QString &username) {
        bool done = false;
        QObject::connect(page, &LoginPage::qrScanFinished, page, [&] { done = true; });
        find<QPushButton>(page, u"loginQrButton"_s)->click();
        auto *scanner = qobject_cast<StudentQrLoginScannerPage *>(navigator->top());
        // ASSERT_NE cannot be used in a lambda that returns a value, so the failure is recorded
        // here and false is returned by hand.
        EXPECT_NE(scanner, nullptr);
        if (!scanner)
            return false;
        navigator->pop(QVariant::fromValue(StudentQrCredentials{username, u"card-pass1"_s}));
        return waitUntil([&] { return done; });
    };

    ASSERT_TRUE(scan(u"t.card"_s));
    EXPECT_EQ(shownText(page, u"loginError"_s), u"هذا QR لا يخص حساب طالب صالح في تطبيق الدوفران."_s);
    // A refused card leaves no trace in the fields, while the accepted one below leaves its user
    // name there.
    EXPECT_TRUE(find<QLineEdit>(page, u"loginUsername"_s)->text().isEmpty());
    EXPECT_TRUE(find<QLineEdit>(page, u"loginPassword"_s)->text().isEmpty());
    EXPECT_TRUE(currentUid().isEmpty());

    ASSERT_TRUE(scan(u"s.card"_s));
    EXPECT_EQ(currentUid(), student);
    EXPECT_EQ(shownText(page, u"loginError"_s), QString());
    EXPECT_EQ(find<QLineEdit>(page, u"loginUsername"_s)->text(), u"s.card"_s);
}

// The two failures must read differently: a card without an account is called invalid, while a
// failed look-up asks for another try, so a good card is not blamed for a server error.
TEST_F(LoginPageTest, AScannedCardOfNoAccountOrAFailedLookupSignsNobodyIn)
{
    struct Case
    {
        const char *name;
        QString username;
        int failingReads; // sign-in look-ups made to fail (the last case: the rest ends with the test)
        QString shown;
    };
    // The card of the second case is a real student's with the right password, so only the
    // injected failures can keep it out.
    const QString student = account(email(u"s.card"_s), u"card-pass1"_s);
    seedUser(student, {{"username", "s.card"}, {"role", "student"}});
    LoginPage *page = open();
    for (const Case &c : {Case{"NoSuchAccount", u"nobody.card"_s, 0, u"هذا QR لا يخص حساب طالب صالح في تطبيق الدوفران."_s},
                          Case{"LookupFails", u"s.card"_s, 10, u"تعذر قراءة حساب الطالب من QR. حاول مرة أخرى."_s}}) {
        SCOPED_TRACE(c.name);
        bool done = false;
        const QMetaObject::Connection finished =
            QObject::connect(page, &LoginPage::qrScanFinished, page, [&] { done = true; });
        find<QPushButton>(page, u"loginQrButton"_s)->click();
        ASSERT_NE(qobject_cast<StudentQrLoginScannerPage *>(navigator->top()), nullptr);
        // Set up after the scanner has opened and before the card is handed over, so the failures
        // meet the look-up that this card causes.
        if (c.failingReads)
            StandIn::failNext(u"/rest/v1/rpc/norvo_sign_in_email_v1"_s, c.failingReads, 500);
        navigator->pop(QVariant::fromValue(StudentQrCredentials{c.username, u"card-pass1"_s}));
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // The lambda writes to this round's own variable, so it must be disconnected before the
        // round ends.
        QObject::disconnect(finished);
        EXPECT_EQ(shownText(page, u"loginError"_s), c.shown);
        EXPECT_TRUE(find<QLineEdit>(page, u"loginUsername"_s)->text().isEmpty());
        EXPECT_TRUE(find<QLineEdit>(page, u"loginPassword"_s)->text().isEmpty());
        EXPECT_TRUE(currentUid().isEmpty());
        EXPECT_FALSE(page->isBusy());
    }
}

// Closing the scanner has to end the scan as well: qrScanFinished must still come, or the page
// would stay busy.
TEST_F(LoginPageTest, LeavingTheScannerWithoutACardChangesNothing)
{
    LoginPage *page = open();
    bool done = false;
    QObject::connect(page, &LoginPage::qrScanFinished, page, [&] { done = true; });
    find<QPushButton>(page, u"loginQrButton"_s)->click();
    QWidget *scanner = navigator->top();
    ASSERT_NE(scanner, page);
    find<QPushButton>(scanner, u"studentQrScannerBack"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(shownText(page, u"loginError"_s), QString());
    EXPECT_FALSE(page->isBusy());
}

// The error is held as an exception_ptr, so one table can mix unrelated types, even a thrown int.
struct ErrorCase
{
    const char *name;
    std::exception_ptr error;
    QString shown;
};

// Needs no page or backend, as the mapping is called without an object.
class LoginFriendlyError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LoginFriendlyError, MapsTheErrorToItsText)
{
    EXPECT_EQ(LoginPage::friendlyLoginError(GetParam().error), GetParam().shown);
}

// The rows fix which sign decides. Status 0 with "network_error" gives the network text, but
// status 500 the general one. Plain exceptions are told apart by their message: "A Network error
// occurred" counts as a network failure, and the empty-fields message is known despite the spaces
// around it. What matches nothing, such as the system manager message or the int 42, falls to the
// general text.
INSTANTIATE_TEST_SUITE_P(LoginErrors, LoginFriendlyError, ::testing::Values(
    ErrorCase{"InvalidCredential", std::make_exception_ptr(FirebaseAuthException(u"invalid-credential"_s, u"x"_s)), credentialsText},
    ErrorCase{"WrongPassword", std::make_exception_ptr(FirebaseAuthException(u"wrong-password"_s, u"x"_s)), credentialsText},
    ErrorCase{"UserNotFound", std::make_exception_ptr(FirebaseAuthException(u"user-not-found"_s, u"x"_s)), credentialsText},
    ErrorCase{"OtherAuthCode", std::make_exception_ptr(FirebaseAuthException(u"email-already-in-use"_s, u"x"_s)), unavailableText},
    // An auth error keeps its code's text even when its message names the network.
    ErrorCase{"AuthErrorNamingTheNetwork", std::make_exception_ptr(FirebaseAuthException(u"auth-error"_s, u"network down"_s)), unavailableText},
    ErrorCase{"SocketFailure", std::make_exception_ptr(NorvoBackendError(0, u"تعذر الاتصال بالخادم."_s, u"network_error"_s)), networkText},
    ErrorCase{"PlainNetworkText", std::make_exception_ptr(std::runtime_error("A Network error occurred")), networkText},
    ErrorCase{"HostLookup", std::make_exception_ptr(NorvoError(u"SocketException: Failed host lookup: 'x'"_s)), networkText},
    ErrorCase{"EmptyFields", std::make_exception_ptr(NorvoError(u" اكتب اسم المستخدم وكلمة المرور "_s)), u"يرجى كتابة اسم المستخدم أو الإيميل وكلمة المرور."_s},
    ErrorCase{"StoredPasswordDiffers", std::make_exception_ptr(NorvoError(u"كلمة المرور غير صحيحة"_s)), credentialsText},
    ErrorCase{"Disabled", std::make_exception_ptr(NorvoError(u"هذا الحساب معطل"_s)), u"هذا الحساب متوقف حاليًا. يرجى التواصل مع إدارة المدرسة."_s},
    ErrorCase{"NotAllowedHere", std::make_exception_ptr(NorvoError(u"هذا النوع من الحسابات غير مسموح إضافته هنا"_s)), u"هذا الحساب لا يمكن إضافته من هذه الواجهة."_s},
    ErrorCase{"OtherMessage", std::make_exception_ptr(NorvoError(u"استخدم حساب مدير النظام الأصلي"_s)), unavailableText},
    ErrorCase{"ServerFailure", std::make_exception_ptr(NorvoBackendError(500, u"Injected failure"_s, u"TEST"_s)), unavailableText},
    ErrorCase{"NotAnException", std::make_exception_ptr(42), unavailableText}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
