#include "services/firebase_auth.h"

#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/norvo_backend.h"
#include "standin.h"
#include "task_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

struct MessageCase
{
    const char *message;
    const char *code;
};

void PrintTo(const MessageCase &c, std::ostream *os)
{
    *os << ::testing::PrintToString(std::string(c.message));
}

class FirebaseAuthCode : public ::testing::TestWithParam<MessageCase> {};

TEST_P(FirebaseAuthCode, FollowsTheOrderOfTheTests)
{
    EXPECT_EQ(FirebaseAuth::codeForMessage(QString::fromUtf8(GetParam().message)).toStdString(),
              std::string(GetParam().code))
        << GetParam().message;
}

INSTANTIATE_TEST_SUITE_P(Messages, FirebaseAuthCode, ::testing::Values(
    MessageCase{"Invalid login credentials", "invalid-credential"},
    MessageCase{"User already registered", "email-already-in-use"},
    MessageCase{"A user with this email address has already been registered", "email-already-in-use"},
    MessageCase{"Password already used", "email-already-in-use"},
    MessageCase{"Email not registered: invalid login", "email-already-in-use"},
    MessageCase{"INVALID LOGIN for this password", "invalid-credential"},
    MessageCase{"Missing credentials for password grant", "invalid-credential"},
    MessageCase{"Password should be at least 6 characters.", "wrong-password"},
    MessageCase{"Signups not allowed for this instance", "auth-error"},
    MessageCase{"", "auth-error"}));

bool hasLatinLetter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetter(); });
}

// Every code the auth layer raises, and one it does not know, reads in Arabic: the same text from
// text(), textFor() and what(), never the service's English message.
TEST(FirebaseAuthText, EveryCodeReadsInArabic)
{
    const QString credentials = u"بيانات الدخول غير صحيحة. تأكد من اسم المستخدم أو الإيميل وكلمة المرور ثم حاول مجددًا."_s;
    const QString general = u"تعذّر التحقق من الحساب حاليًا. حاول مجددًا بعد قليل."_s;
    const struct
    {
        QString code;
        QString text;
    } cases[] = {
        {u"invalid-credential"_s, credentials},
        {u"wrong-password"_s, credentials},
        {u"user-not-found"_s, credentials},
        {u"email-already-in-use"_s, u"هذا البريد مستخدم مسبقاً"_s},
        {u"weak-password"_s, u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s},
        {u"auth-error"_s, general},
        {u"over-request-rate-limit"_s, general},
        {QString(), general},
    };
    for (const auto &c : cases) {
        const FirebaseAuthException error(c.code, u"Invalid login credentials"_s);
        EXPECT_EQ(error.text(), c.text) << c.code.toStdString();
        EXPECT_EQ(FirebaseAuthException::textFor(c.code), c.text) << c.code.toStdString();
        EXPECT_EQ(QString::fromUtf8(error.what()), c.text) << c.code.toStdString();
        EXPECT_EQ(error.message(), u"Invalid login credentials"_s);
        EXPECT_FALSE(hasLatinLetter(error.text())) << c.code.toStdString();
    }
}

struct NameCase
{
    QVariantMap metadata;
    std::optional<QString> name;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << (c.name ? c.name->toStdString() : std::string("nothing"));
}

class UserDisplayName : public ::testing::TestWithParam<NameCase> {};

TEST_P(UserDisplayName, PrefersFullNameThenName)
{
    const User user(QVariantMap{{u"id"_s, u"u1"_s}, {u"user_metadata"_s, GetParam().metadata}});
    EXPECT_EQ(user.displayName(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Metadata, UserDisplayName, ::testing::Values(
    NameCase{{{u"full_name"_s, u"أمل علي"_s}, {u"name"_s, u"أمل"_s}}, u"أمل علي"_s},
    NameCase{{{u"name"_s, u"أمل"_s}}, u"أمل"_s},
    NameCase{{{u"full_name"_s, QVariant()}, {u"name"_s, u"أمل"_s}}, u"أمل"_s},
    NameCase{{{u"name"_s, 7}}, u"7"_s},
    NameCase{{}, std::nullopt}));

TEST(UserRecord, EmailMayBeAbsent)
{
    EXPECT_EQ(User(QVariantMap{{u"id"_s, u"u1"_s}}).email(), std::nullopt);
    EXPECT_EQ(User(QVariantMap{{u"id"_s, u"u1"_s}, {u"email"_s, u"a@b.c"_s}}).email(), u"a@b.c"_s);
}

// Records what authStateChanged delivers.
class StateLog
{
public:
    explicit StateLog(FirebaseAuth &auth)
    {
        QObject::connect(&auth, &FirebaseAuth::authStateChanged, &m_context,
                         [this](const std::optional<User> &u) { users.push_back(u); });
    }
    bool waitForCount(size_t count)
    {
        QEventLoop loop;
        QTimer hang;
        hang.setSingleShot(true);
        QObject::connect(&hang, &QTimer::timeout, &loop, &QEventLoop::quit);
        hang.start(30000); // only catches hangs
        while (users.size() < count && hang.isActive())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        return users.size() >= count;
    }
    std::vector<std::optional<User>> users;

private:
    QObject m_context;
};

// Runs every event already posted.
void drainEvents()
{
    QEventLoop loop;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
}

template <typename T>
T wait(QCoro::Task<T> &&task)
{
    return TaskWait::wait(std::move(task), 120000);
}

class FirebaseAuthTest : public StandInTest
{
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir settingsDir;
        QCoreApplication::setOrganizationName(u"DovraneTests"_s);
        QCoreApplication::setApplicationName(u"services_tests"_s);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    void SetUp() override
    {
        StandInTest::SetUp();
        QSettings().clear();
        amalId = StandIn::createUser(u"amal@dovrane.school"_s, u"secret-1"_s, QJsonObject{{"full_name", "أمل"}})
                     .value("id").toString();
        StandIn::createUser(u"badr@dovrane.school"_s, u"secret-2"_s, QJsonObject{{"name", "بدر"}});
        NorvoBackend::initialize(QUrl(StandIn::env().url), StandIn::env().anonKey);
        drainEvents(); // the initial session
    }

    void TearDown() override { NorvoBackend::shutdown(); }

    static FirebaseAuth &auth() { return FirebaseAuth::instance(); }
    static FirebaseAuth &keeping() { return FirebaseAuth::sessionKeepingInstance(); }

    QString amalId;
};

TEST_F(FirebaseAuthTest, SignInGivesTheUserAndPassesItThroughAuthStateChanges)
{
    EXPECT_EQ(auth().currentUser(), std::nullopt);
    StateLog log(auth());
    const UserCredential credential =
        wait(auth().signInWithEmailAndPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    ASSERT_TRUE(credential.user.has_value());
    EXPECT_EQ(credential.user->uid(), amalId);
    EXPECT_EQ(credential.user->email(), u"amal@dovrane.school"_s);
    EXPECT_EQ(credential.user->displayName(), u"أمل"_s);
    ASSERT_TRUE(auth().currentUser().has_value());
    EXPECT_EQ(auth().currentUser()->uid(), amalId);
    EXPECT_EQ(keeping().currentUser()->uid(), amalId);
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_EQ(log.users.back()->uid(), amalId);
}

struct FailureCase
{
    const char *name;
    bool signUp;
    QString email;
    QString password;
    QString fault;        // route made to fail once, or empty
    int faultStatus;
    QString code;         // empty: not a FirebaseAuthException
    QString message;      // empty: not checked
};

class FirebaseAuthFailures : public FirebaseAuthTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FirebaseAuthFailures, MapTheServiceMessageToACode)
{
    const FailureCase &c = GetParam();
    if (!c.fault.isEmpty())
        StandIn::failNext(c.fault, 1, c.faultStatus);
    for (FirebaseAuth *instance : {&auth(), &keeping()}) {
        try {
            if (c.signUp)
                wait(instance->createUserWithEmailAndPassword(c.email, c.password));
            else
                wait(instance->signInWithEmailAndPassword(c.email, c.password));
            ADD_FAILURE() << "no error";
        } catch (const FirebaseAuthException &e) {
            EXPECT_EQ(e.code(), c.code) << e.message().toStdString();
            EXPECT_EQ(QString::fromUtf8(e.what()), FirebaseAuthException::textFor(c.code));
            if (!c.message.isEmpty())
                EXPECT_EQ(e.message(), c.message);
        } catch (const NorvoBackendError &e) {
            EXPECT_TRUE(c.code.isEmpty()) << "passed on unchanged: " << e.message().toStdString();
            EXPECT_EQ(e.status(), c.faultStatus);
        }
        EXPECT_EQ(auth().currentUser(), std::nullopt);
        if (!c.fault.isEmpty())
            break; // the fault answers once
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FirebaseAuthFailures, ::testing::Values(
    FailureCase{"WrongPassword", false, u"amal@dovrane.school"_s, u"nope-nope"_s, {}, 0, u"invalid-credential"_s,
                u"Invalid login credentials"_s},
    FailureCase{"NoSuchAccount", false, u"nobody@dovrane.school"_s, u"secret-1"_s, {}, 0, u"invalid-credential"_s, {}},
    FailureCase{"ExistingEmail", true, u"amal@dovrane.school"_s, u"another-1"_s, {}, 0, u"email-already-in-use"_s,
                u"User already registered"_s},
    FailureCase{"ShortPasswordAtSignUp", true, u"new@dovrane.school"_s, u"abc"_s, {}, 0, u"wrong-password"_s, {}},
    FailureCase{"ServerError", false, u"amal@dovrane.school"_s, u"secret-1"_s, u"/auth/v1/token"_s, 500,
                u"auth-error"_s, {}},
    FailureCase{"ServiceUnavailable", false, u"amal@dovrane.school"_s, u"secret-1"_s, u"/auth/v1/token"_s, 503, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FirebaseAuthTest, NoNetworkIsPassedOnUnchanged)
{
    NorvoBackend::initialize(QUrl(u"http://127.0.0.1:1"_s), StandIn::env().anonKey);
    try {
        wait(auth().signInWithEmailAndPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
        FAIL() << "no error";
    } catch (const NorvoBackendError &e) {
        EXPECT_TRUE(e.isNetworkError());
    }
}

TEST_F(FirebaseAuthTest, SignOutLeavesNoUserAndDeliversNothing)
{
    wait(auth().signInWithEmailAndPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    drainEvents();
    StateLog log(auth());
    wait(keeping().signOut());
    EXPECT_EQ(auth().currentUser()->uid(), amalId);
    wait(auth().signOut());
    EXPECT_EQ(auth().currentUser(), std::nullopt);
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_EQ(log.users.size(), 1u);
    EXPECT_EQ(log.users.back(), std::nullopt);
}

TEST_F(FirebaseAuthTest, SessionKeepingSignInChecksAnotherAccountWhileCurrentUserStays)
{
    wait(auth().signInWithEmailAndPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    drainEvents();
    StateLog log(auth());
    const UserCredential other = wait(keeping().signInWithEmailAndPassword(u"badr@dovrane.school"_s, u"secret-2"_s));
    ASSERT_TRUE(other.user.has_value());
    EXPECT_EQ(other.user->email(), u"badr@dovrane.school"_s);
    EXPECT_EQ(other.user->displayName(), u"بدر"_s);
    EXPECT_EQ(auth().currentUser()->uid(), amalId);
    drainEvents();
    EXPECT_TRUE(log.users.empty());
}

TEST_F(FirebaseAuthTest, SessionKeepingSignUpCreatesTheAccountAndKeepsTheSession)
{
    wait(auth().signInWithEmailAndPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    const UserCredential created =
        wait(keeping().createUserWithEmailAndPassword(u"new@dovrane.school"_s, u"secret-3"_s));
    ASSERT_TRUE(created.user.has_value());
    EXPECT_NE(created.user->uid(), amalId);
    EXPECT_EQ(created.user->displayName(), std::nullopt);
    EXPECT_EQ(auth().currentUser()->uid(), amalId);
    EXPECT_FALSE(StandIn::signIn(u"new@dovrane.school"_s, u"secret-3"_s).isEmpty());
}

TEST_F(FirebaseAuthTest, SessionKeepingSignUpWithoutASessionInTheAnswerStillGivesTheUser)
{
    StandIn::setOptions(QJsonObject{{"requireEmailConfirmation", true}});
    wait(auth().signInWithEmailAndPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    const UserCredential created =
        wait(keeping().createUserWithEmailAndPassword(u"new@dovrane.school"_s, u"secret-3"_s));
    ASSERT_TRUE(created.user.has_value());
    EXPECT_EQ(created.user->email(), u"new@dovrane.school"_s);
    EXPECT_EQ(auth().currentUser()->uid(), amalId);
}

TEST_F(FirebaseAuthTest, SessionKeepingSignInWithoutACurrentSessionKeepsTheNewSession)
{
    const UserCredential credential =
        wait(keeping().signInWithEmailAndPassword(u"badr@dovrane.school"_s, u"secret-2"_s));
    ASSERT_TRUE(auth().currentUser().has_value());
    EXPECT_EQ(auth().currentUser()->uid(), credential.user->uid());
}

TEST_F(FirebaseAuthTest, UpdatePasswordActsOnTheCurrentSessionAndReportsTheUser)
{
    wait(auth().signInWithEmailAndPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    const UserCredential other = wait(keeping().signInWithEmailAndPassword(u"badr@dovrane.school"_s, u"secret-2"_s));
    drainEvents();
    StateLog log(auth());
    wait(other.user->updatePassword(u"changed-9"_s));
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_EQ(log.users.back()->uid(), amalId);
    EXPECT_FALSE(StandIn::signIn(u"amal@dovrane.school"_s, u"changed-9"_s).isEmpty());
    EXPECT_FALSE(StandIn::signIn(u"badr@dovrane.school"_s, u"secret-2"_s).isEmpty());
}

TEST_F(FirebaseAuthTest, UpdatePasswordFailuresAreTheBackendsOwn)
{
    EXPECT_THROW(wait(User(QVariantMap{{u"id"_s, amalId}}).updatePassword(u"changed-9"_s)), NorvoBackendError);
    wait(auth().signInWithEmailAndPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    try {
        wait(auth().currentUser()->updatePassword(u"x"_s));
        FAIL() << "accepted a one-letter password";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.status(), 422);
    }
}

TEST_F(FirebaseAuthTest, TokenRefreshPassesTheUserAgain)
{
    wait(auth().signInWithEmailAndPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    drainEvents();
    StateLog log(auth());
    wait(NorvoBackend::instance().auth().refreshSession());
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_EQ(log.users.back()->uid(), amalId);
}

} // namespace
