#include "backend_fixture.h"

#include "backend/backend_error.h"
#include "backend/json_codec.h"
#include "backend/rest_client.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

using Event = AuthClient::Event;

const QString kStorageKey = u"sb-127-auth-token"_s;

class AuthClientTest : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        StandIn::createUser(u"amal@dovrane.school"_s, u"secret-1"_s, QJsonObject{{"full_name", "أمل"}});
        StandIn::createUser(u"badr@dovrane.school"_s, u"secret-2"_s);
        openTestCollections();
    }

    static int userStatus(const QByteArray &token)
    {
        return StandIn::get(u"/auth/v1/user"_s, token).status;
    }

    static QVariantMap storedSession()
    {
        return NorvoJson::parse(QSettings().value(kStorageKey).toString().toUtf8()).toMap();
    }
};

TEST_F(AuthClientTest, SignInOpensAPersistedSessionAndReportsItFromTheEventLoop)
{
    auto client = newClient();
    EventLog log(client->auth());
    ASSERT_TRUE(log.waitFor(Event::InitialSession));
    EXPECT_FALSE(log.events.front().session.has_value());

    const AuthResponse answer = wait(client->auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    ASSERT_TRUE(answer.session.has_value());
    EXPECT_EQ(answer.user.value(u"email"_s).toString(), u"amal@dovrane.school"_s);
    EXPECT_EQ(answer.user.value(u"user_metadata"_s).toMap().value(u"full_name"_s).toString(), u"أمل"_s);
    EXPECT_EQ(client->auth().currentUser().value(u"id"_s), answer.user.value(u"id"_s));
    EXPECT_EQ(userStatus(answer.session->accessToken), 200);

    ASSERT_TRUE(log.waitFor(Event::SignedIn));
    EXPECT_EQ(log.events.back().session->userId(), answer.session->userId());
    EXPECT_EQ(storedSession().value(u"refresh_token"_s).toString(), answer.session->refreshToken);
}

struct FailureCase
{
    const char *name;
    bool signUp;
    QString email;
    QString password;
    int status;
    QString code;
    QString message;
};

class AuthFailures : public AuthClientTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AuthFailures, CarryTheServiceStatusCodeAndMessage)
{
    const FailureCase &c = GetParam();
    auto client = newClient();
    EventLog log(client->auth());
    try {
        if (c.signUp)
            wait(client->auth().signUp(c.email, c.password));
        else
            wait(client->auth().signInWithPassword(c.email, c.password));
        FAIL() << "no error";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.status(), c.status);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_FALSE(client->auth().currentSession().has_value());
    drainEvents();
    EXPECT_EQ(log.countOf(Event::SignedIn), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AuthFailures, ::testing::Values(
    FailureCase{"WrongPassword", false, u"amal@dovrane.school"_s, u"nope-nope"_s, 400, u"invalid_credentials"_s,
                u"Invalid login credentials"_s},
    FailureCase{"UnknownEmail", false, u"nobody@dovrane.school"_s, u"secret-1"_s, 400, u"invalid_credentials"_s,
                u"Invalid login credentials"_s},
    FailureCase{"ExistingEmail", true, u"amal@dovrane.school"_s, u"another-1"_s, 422, u"user_already_exists"_s,
                u"User already registered"_s},
    FailureCase{"ShortPassword", true, u"new@dovrane.school"_s, u"abc"_s, 422, u"weak_password"_s,
                u"Password should be at least 6 characters."_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AuthClientTest, NetworkFailureNamesNoHost)
{
    NorvoBackend client(QUrl(u"http://127.0.0.1:1"_s), StandIn::env().anonKey);
    try {
        wait(client.auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
        FAIL() << "no error";
    } catch (const NorvoBackendError &e) {
        EXPECT_TRUE(e.isNetworkError());
        EXPECT_FALSE(e.message().contains(u"127.0.0.1"_s)) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(u":1"_s)) << e.message().toStdString();
    }
}

TEST_F(AuthClientTest, SessionIsRestoredAfterARestartOfTheClient)
{
    QString userId;
    {
        auto first = newClient();
        userId = wait(first->auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s)).session->userId();
    }
    auto second = newClient();
    EventLog log(second->auth());
    ASSERT_TRUE(second->auth().currentSession().has_value());
    EXPECT_EQ(second->auth().currentSession()->userId(), userId);
    ASSERT_TRUE(log.waitFor(Event::InitialSession));
    ASSERT_TRUE(log.events.front().session.has_value());
    EXPECT_EQ(log.events.front().session->userId(), userId);
    // The restored token works for requests on the user's behalf (anon may not write).
    EXPECT_NO_THROW(wait(second->rest().from(u"norvo_documents"_s).upsert(
        QVariantMap{{u"path"_s, u"notes/n1"_s}, {u"collection_path"_s, u"notes"_s}, {u"document_id"_s, u"n1"_s}},
        u"path"_s)));
}

TEST_F(AuthClientTest, ExpiredStoredSessionIsRefreshedBeforeItIsReported)
{
    QString oldRefreshToken;
    {
        auto first = newClient();
        oldRefreshToken =
            wait(first->auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s)).session->refreshToken;
    }
    QVariantMap stored = storedSession();
    stored[u"expires_at"_s] = QDateTime::currentSecsSinceEpoch() - 60;
    QSettings().setValue(kStorageKey, QString::fromUtf8(NorvoJson::serialize(stored)));

    auto second = newClient();
    EventLog log(second->auth());
    ASSERT_TRUE(log.waitFor(Event::InitialSession));
    ASSERT_TRUE(log.events.front().session.has_value());
    EXPECT_NE(log.events.front().session->refreshToken, oldRefreshToken);
    EXPECT_GT(log.events.front().session->expiresAtMs, QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(storedSession().value(u"refresh_token"_s).toString(), log.events.front().session->refreshToken);
}

TEST_F(AuthClientTest, StoredSessionTheServiceRefusesIsDroppedAtStart)
{
    QVariantMap stored{
        {u"access_token"_s, u"x.y.z"_s}, {u"refresh_token"_s, u"not-a-token"_s},
        {u"expires_at"_s, QDateTime::currentSecsSinceEpoch() - 60}, {u"user"_s, QVariantMap{{u"id"_s, u"u1"_s}}}};
    QSettings().setValue(kStorageKey, QString::fromUtf8(NorvoJson::serialize(stored)));

    auto client = newClient();
    EventLog log(client->auth());
    ASSERT_TRUE(log.waitFor(Event::InitialSession));
    EXPECT_FALSE(log.events.front().session.has_value());
    EXPECT_FALSE(client->auth().currentSession().has_value());
    EXPECT_FALSE(QSettings().contains(kStorageKey));
}

TEST_F(AuthClientTest, ExpiredStoredSessionIsKeptWhenTheServiceCannotBeReached)
{
    {
        auto first = newClient();
        wait(first->auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    }
    QVariantMap stored = storedSession();
    stored[u"expires_at"_s] = QDateTime::currentSecsSinceEpoch() - 60;
    QSettings().setValue(kStorageKey, QString::fromUtf8(NorvoJson::serialize(stored)));

    // Same host, so the same stored session; nothing listens on the port.
    NorvoBackend offline(QUrl(u"http://127.0.0.1:1"_s), StandIn::env().anonKey);
    EventLog log(offline.auth());
    ASSERT_TRUE(log.waitFor(Event::InitialSession));
    ASSERT_TRUE(log.events.front().session.has_value());
    EXPECT_EQ(log.events.front().session->refreshToken, stored.value(u"refresh_token"_s).toString());
    EXPECT_TRUE(offline.auth().currentSession().has_value());
    EXPECT_TRUE(QSettings().contains(kStorageKey));
}

TEST_F(AuthClientTest, ShortLivedTokenIsRefreshedWithoutTheCallerNoticing)
{
    StandIn::setOptions(QJsonObject{{"jwtLifetimeSeconds", 5}});
    auto client = newClient();
    EventLog log(client->auth());
    const AuthSession first =
        *wait(client->auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s)).session;
    EXPECT_EQ(first.expiresIn, 5);

    // Two refreshes: by the second the first token has expired for certain.
    ASSERT_TRUE(log.waitFor(Event::TokenRefreshed, 2, 30000));
    EXPECT_NE(userStatus(first.accessToken), 200);
    EXPECT_NE(client->auth().currentSession()->accessToken, first.accessToken);
    EXPECT_EQ(client->auth().currentSession()->userId(), first.userId());
    EXPECT_NO_THROW(wait(client->rest().from(u"norvo_documents"_s).upsert(
        QVariantMap{{u"path"_s, u"notes/n1"_s}, {u"collection_path"_s, u"notes"_s}, {u"document_id"_s, u"n1"_s}},
        u"path"_s)));
    EXPECT_EQ(userStatus(client->auth().currentSession()->accessToken), 200);
}

TEST_F(AuthClientTest, UpdateUserChangesThePasswordAndReportsUserUpdated)
{
    auto client = newClient();
    EventLog log(client->auth());
    wait(client->auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    const QVariantMap user = wait(client->auth().updateUser({{u"password"_s, u"changed-9"_s}}));
    EXPECT_EQ(user.value(u"email"_s).toString(), u"amal@dovrane.school"_s);
    ASSERT_TRUE(log.waitFor(Event::UserUpdated));
    EXPECT_TRUE(StandIn::signIn(u"amal@dovrane.school"_s, u"secret-1"_s).isEmpty());
    EXPECT_FALSE(StandIn::signIn(u"amal@dovrane.school"_s, u"changed-9"_s).isEmpty());
}

TEST_F(AuthClientTest, UpdateUserWithoutASessionFails)
{
    auto client = newClient();
    EXPECT_THROW(wait(client->auth().updateUser({{u"password"_s, u"changed-9"_s}})), NorvoBackendError);
}

TEST_F(AuthClientTest, SignOutEndsTheSessionHereAndAtTheService)
{
    auto client = newClient();
    EventLog log(client->auth());
    const QByteArray token =
        wait(client->auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s)).session->accessToken;
    wait(client->auth().signOut());
    EXPECT_FALSE(client->auth().currentSession().has_value());
    EXPECT_FALSE(QSettings().contains(kStorageKey));
    ASSERT_TRUE(log.waitFor(Event::SignedOut));
    EXPECT_FALSE(log.events.back().session.has_value());
    EXPECT_NE(userStatus(token), 200);
}

TEST_F(AuthClientTest, SignUpWithConfirmationRequiredAnswersTheUserWithoutASession)
{
    StandIn::setOptions(QJsonObject{{"requireEmailConfirmation", true}});
    auto client = newClient();
    const AuthResponse answer = wait(client->auth().signUp(u"new@dovrane.school"_s, u"secret-3"_s,
                                                           {{u"full_name"_s, u"نور"_s}}));
    EXPECT_FALSE(answer.session.has_value());
    EXPECT_EQ(answer.user.value(u"email"_s).toString(), u"new@dovrane.school"_s);
    EXPECT_FALSE(answer.user.value(u"id"_s).toString().isEmpty());
    EXPECT_FALSE(client->auth().currentSession().has_value());
}

TEST_F(AuthClientTest, SignUpOpensASessionWithTheMetadata)
{
    auto client = newClient();
    const AuthResponse answer =
        wait(client->auth().signUp(u"new@dovrane.school"_s, u"secret-3"_s, {{u"name"_s, u"نور"_s}}));
    ASSERT_TRUE(answer.session.has_value());
    EXPECT_EQ(answer.user.value(u"user_metadata"_s).toMap().value(u"name"_s).toString(), u"نور"_s);
    EXPECT_EQ(client->auth().currentSession()->userId(), answer.user.value(u"id"_s).toString());
}

TEST_F(AuthClientTest, IndependentClientWorksOnAnotherAccountWithoutTouchingTheSession)
{
    auto client = newClient();
    EventLog log(client->auth());
    const AuthSession mine =
        *wait(client->auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s)).session;
    ASSERT_TRUE(log.waitFor(Event::SignedIn));
    QList<QByteArray> tokenChanges;
    QObject::connect(&client->auth(), &AuthClient::accessTokenChanged, [&](const QByteArray &t) { tokenChanges << t; });
    const size_t eventsBefore = log.events.size();

    auto other = client->createIndependentAuthClient();
    const AuthResponse theirs = wait(other->signInWithPassword(u"badr@dovrane.school"_s, u"secret-2"_s));
    wait(other->updateUser({{u"password"_s, u"changed-8"_s}}));
    wait(other->signUp(u"third@dovrane.school"_s, u"secret-4"_s));
    drainEvents();

    ASSERT_TRUE(theirs.session.has_value());
    EXPECT_NE(theirs.session->userId(), mine.userId());
    EXPECT_EQ(client->auth().currentSession()->accessToken, mine.accessToken);
    EXPECT_EQ(log.events.size(), eventsBefore);
    EXPECT_TRUE(tokenChanges.isEmpty());
    EXPECT_EQ(storedSession().value(u"access_token"_s).toString().toUtf8(), mine.accessToken);
    EXPECT_FALSE(StandIn::signIn(u"badr@dovrane.school"_s, u"changed-8"_s).isEmpty());
    EXPECT_FALSE(StandIn::signIn(u"amal@dovrane.school"_s, u"secret-1"_s).isEmpty());
    EXPECT_FALSE(StandIn::signIn(u"third@dovrane.school"_s, u"secret-4"_s).isEmpty());
}

TEST_F(AuthClientTest, RefreshSessionFromATokenMakesItCurrent)
{
    const QJsonObject other = StandIn::signIn(u"badr@dovrane.school"_s, u"secret-2"_s);
    auto client = newClient();
    EventLog log(client->auth());
    const AuthSession session = wait(client->auth().refreshSession(other.value("refresh_token").toString()));
    EXPECT_EQ(session.userId(), other.value("user").toObject().value("id").toString());
    EXPECT_EQ(client->auth().currentSession()->userId(), session.userId());
    EXPECT_TRUE(log.waitFor(Event::TokenRefreshed));
}

} // namespace
