// The auth surface over loopback: grants, sign-up, the user record, sign-out, and the exact
// refusals the hosted service gives.
#include "backend_probe.h"
#include "standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using StandIn::HttpResult;

namespace {

// Bearer is empty unless a caller passes one; here only the sign-out test does, since grants and
// sign-ups identify the user by the body.
HttpResult _post(const QString &path, const QJsonObject &body, const QByteArray &bearer = {})
{
    return StandIn::postJson(path, body, bearer);
}

// Returns the raw result instead of a parsed session, because the tests look at refusals as often
// as at renewed tokens.
HttpResult _refresh(const QString &token)
{
    return _post(u"/auth/v1/token?grant_type=refresh_token"_s, QJsonObject{{"refresh_token", token}});
}

// A refused sign-in has no access_token, and then this yields an empty array rather than failing.
// Callers that need a real token assert the status first.
QByteArray _access(const QJsonObject &session)
{
    return session.value("access_token").toString().toUtf8();
}

// Doubles as the liveness probe for a session: the rotation and sign-out tests read a 200 here as
// "still signed in".
HttpResult _user(const QByteArray &bearer)
{
    return StandIn::get(u"/auth/v1/user"_s, bearer);
}

// Gives each test one existing account. Tests that count rows or sign up again rely on it being
// there, and on no session having been opened for it.
class AuthApiTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // The address is stored with capitals while the tests sign in and compare in lower case,
        // so a match also shows that case is folded.
        m_user = StandIn::createUser(u"Teacher.One@dovrane.school"_s, u"secret-1"_s,
                                     QJsonObject{{"full_name", u"معلم"_s}});
    }
    // The record answered at creation. Tests take the id from it to compare with user ids and sub
    // claims, or to sign tokens for that user.
    QJsonObject m_user;
};

TEST_F(AuthApiTest, PasswordGrantAnswersASessionWithTheUserAndItsClaims)
{
    const HttpResult r = _post(u"/auth/v1/token?grant_type=password"_s,
                               QJsonObject{{"email", u"teacher.one@dovrane.school"_s}, {"password", u"secret-1"_s},
                                           {"gotrue_meta_security", QJsonObject{}}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonObject s = r.object();
    EXPECT_EQ(s.value("token_type").toString(), u"bearer"_s);
    EXPECT_EQ(s.value("expires_in").toInteger(), 3600);
    // expires_at is an absolute time in epoch seconds, unlike expires_in, which is a duration. A
    // missing field would read as 0 and fail here.
    EXPECT_GT(s.value("expires_at").toInteger(), QDateTime::currentSecsSinceEpoch());
    EXPECT_FALSE(s.value("refresh_token").toString().isEmpty());

    const QJsonObject user = s.value("user").toObject();
    EXPECT_EQ(user.value("id").toString(), m_user.value("id").toString());
    EXPECT_EQ(user.value("email").toString(), u"teacher.one@dovrane.school"_s);
    EXPECT_EQ(user.value("aud").toString(), u"authenticated"_s);
    EXPECT_EQ(user.value("role").toString(), u"authenticated"_s);
    EXPECT_EQ(user.value("user_metadata").toObject().value("full_name").toString(), u"معلم"_s);
    EXPECT_TRUE(user.value("identities").isArray());
    // Only the presence of these keys is checked, so a null value passes. Their times and contents
    // are left open.
    for (const char *key : {"created_at", "updated_at", "last_sign_in_at", "email_confirmed_at", "app_metadata"})
        EXPECT_TRUE(user.contains(QLatin1String(key))) << key;

    // The token must tell the same story as the user object beside it, because other surfaces see
    // only the token.
    const QJsonObject claims = BackendProbe::claimsOf(_access(s));
    EXPECT_EQ(claims.value("sub").toString(), m_user.value("id").toString());
    EXPECT_EQ(claims.value("role").toString(), u"authenticated"_s);
    EXPECT_EQ(claims.value("aud").toString(), u"authenticated"_s);
    EXPECT_EQ(claims.value("email").toString(), u"teacher.one@dovrane.school"_s);
    EXPECT_FALSE(claims.value("session_id").toString().isEmpty());
    // Comparing the two claims with each other keeps the check independent of the clock and of how
    // long the request took.
    EXPECT_EQ(claims.value("exp").toInteger() - claims.value("iat").toInteger(), 3600);
    EXPECT_EQ(claims.value("user_metadata").toObject().value("full_name").toString(), u"معلم"_s);
    EXPECT_TRUE(claims.value("app_metadata").isObject());
}

// One row of the refusal table: what is posted, and the answer expected. The status is used twice,
// for the HTTP status line and for the code field in the body.
struct Refusal
{
    const char *name;
    const char *path;
    QJsonObject body;
    int status;
    const char *errorCode;
    const char *message;
};

TEST_F(AuthApiTest, RefusalsCarryTheHostedTexts)
{
    // The rows share one account and may run in any order, since a refused request must leave
    // nothing behind. A wrong password and an unknown e-mail expect the same answer, so a caller
    // cannot learn which accounts exist.
    const Refusal cases[] = {
        {"wrong password", "/auth/v1/token?grant_type=password",
         {{"email", "teacher.one@dovrane.school"}, {"password", "secret-2"}}, 400, "invalid_credentials",
         "Invalid login credentials"},
        {"unknown e-mail", "/auth/v1/token?grant_type=password",
         {{"email", "nobody@dovrane.school"}, {"password", "secret-1"}}, 400, "invalid_credentials",
         "Invalid login credentials"},
        {"existing e-mail, other case", "/auth/v1/signup",
         {{"email", "TEACHER.ONE@dovrane.school"}, {"password", "another-1"}}, 422, "user_already_exists",
         "User already registered"},
        {"five characters", "/auth/v1/signup", {{"email", "new@dovrane.school"}, {"password", "12345"}}, 422,
         "weak_password", "Password should be at least 6 characters."},
        {"not an e-mail", "/auth/v1/signup", {{"email", "no-at-sign"}, {"password", "secret-9"}}, 400,
         "validation_failed", "Unable to validate email address: invalid format"},
        {"unknown grant", "/auth/v1/token?grant_type=magic", {{"email", "x@y.z"}}, 400, "validation_failed",
         "unsupported_grant_type"},
        {"unknown refresh token", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "made-up"}}, 400,
         "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"},
    };
    for (const Refusal &c : cases) {
        // Names the row in failure output. With EXPECT rather than ASSERT in the loop, one bad row
        // does not hide those after it.
        SCOPED_TRACE(c.name);
        const HttpResult r = _post(QString::fromLatin1(c.path), c.body);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_EQ(r.object().value("error_code").toString(), QLatin1String(c.errorCode));
        EXPECT_EQ(r.object().value("msg").toString(), QLatin1String(c.message));
        EXPECT_EQ(r.object().value("code").toInt(), c.status);
    }
    // Posted again outside the table because only this refusal carries a list of reasons. The
    // array is compared whole, so an extra reason would fail too.
    const HttpResult weak = _post(u"/auth/v1/signup"_s, {{"email", "new@dovrane.school"}, {"password", "12345"}});
    EXPECT_EQ(weak.object().value("weak_password").toObject().value("reasons").toArray(), QJsonArray{u"length"_s});
    // The one row is the fixture's own account. Both counts come last so that they cover the table
    // and the repeated weak password.
    EXPECT_EQ(BackendProbe::count("norvo_auth.users"), 1) << "a refused sign-up made no account";
    EXPECT_EQ(BackendProbe::count("norvo_auth.sessions"), 0) << "a refused sign-in made no session";
}

// Follows a chain of three refresh tokens in one session: the first is exchanged for a second and
// the second for a third, while the first is presented again at different points.
TEST_F(AuthApiTest, ARotatedRefreshTokenAnswersTheActiveSessionWithinTheReuseIntervalAndEndsItAfter)
{
    const QJsonObject first = StandIn::signIn(u"teacher.one@dovrane.school"_s, u"secret-1"_s);
    const QString token = first.value("refresh_token").toString();

    const HttpResult renewed = _refresh(token);
    ASSERT_EQ(renewed.status, 200) << renewed.body.toStdString();
    const QJsonObject second = renewed.object();
    EXPECT_NE(second.value("refresh_token").toString(), token);
    // Renewal changes the token but not the session, so the session_id claim must stay the same
    // along the chain.
    EXPECT_EQ(BackendProbe::claimsOf(_access(second)).value("session_id"),
              BackendProbe::claimsOf(_access(first)).value("session_id"));
    EXPECT_EQ(_user(_access(second)).status, 200);

    // The answer was lost: the old token, presented again at once, gives the active one back, and
    // the session lives on; so does a second loss in a row.
    const HttpResult retried = _refresh(token);
    ASSERT_EQ(retried.status, 200) << retried.body.toStdString();
    EXPECT_EQ(retried.object().value("refresh_token").toString(), second.value("refresh_token").toString());
    EXPECT_EQ(BackendProbe::claimsOf(_access(retried.object())).value("session_id"),
              BackendProbe::claimsOf(_access(first)).value("session_id"));
    const HttpResult third = _refresh(second.value("refresh_token").toString());
    ASSERT_EQ(third.status, 200);
    // The first token is now two steps behind. It must answer the third token, the one active now,
    // and not the second, which was its direct successor but is itself used.
    const HttpResult fromTheFirst = _refresh(token);
    ASSERT_EQ(fromTheFirst.status, 200);
    EXPECT_EQ(fromTheFirst.object().value("refresh_token").toString(), third.object().value("refresh_token").toString());
    EXPECT_EQ(_user(_access(fromTheFirst.object())).status, 200);

    // Past the interval a used token coming back means it leaked: the whole session ends.
    StandIn::setOptions({{"refreshTokenReuseSeconds", 0}});
    // With an interval of 0 seconds even an immediate replay is too late, so the test needs no
    // waiting. This request is also what ends the session; the two checks at the end depend on it
    // coming first.
    const HttpResult again = _refresh(token);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.object().value("error_code").toString(), u"refresh_token_already_used"_s);
    EXPECT_EQ(again.object().value("msg").toString(), u"Invalid Refresh Token: Already Used"_s);
    // The third token was never exchanged, so its refusal can only come from the session having
    // ended.
    EXPECT_EQ(_refresh(third.object().value("refresh_token").toString()).status, 400);
    // The access token has not run out either. The user endpoint therefore has to look up the
    // session and cannot go by signature and expiry alone.
    EXPECT_EQ(_user(_access(third.object())).object().value("error_code").toString(), u"session_not_found"_s);
}

TEST_F(AuthApiTest, ExpiredAndForgedTokensAreRefused)
{
    const QString id = m_user.value("id").toString();
    // A negative lifetime puts the expiry ten seconds in the past, which avoids waiting for a
    // token to run out.
    const QByteArray expired = BackendProbe::userToken(id, -10);
    // Takes the claims of a token good for 600 seconds and signs them with a different secret, so
    // the signature is the only thing wrong.
    const QByteArray forged = BackendProbe::signToken(BackendProbe::claimsOf(BackendProbe::userToken(id, 600)),
                                                      "another-secret-another-secret-another-secret");

    // The same bad token is answered differently by surface: 403 with bad_jwt from auth, 401 with
    // PGRST301 from the REST and RPC paths below. Clients may depend on either form.
    const HttpResult user = _user(expired);
    EXPECT_EQ(user.status, 403);
    EXPECT_EQ(user.object().value("error_code").toString(), u"bad_jwt"_s);
    EXPECT_TRUE(user.object().value("msg").toString().contains(u"expired"_s)) << user.body.toStdString();
    EXPECT_EQ(_user(forged).status, 403);

    const HttpResult rest = StandIn::get(u"/rest/v1/norvo_documents?select=path"_s, expired);
    EXPECT_EQ(rest.status, 401);
    EXPECT_EQ(rest.object().value("code").toString(), u"PGRST301"_s);
    EXPECT_EQ(rest.object().value("message").toString(), u"JWT expired"_s);
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=path"_s, forged).status, 401);
    const HttpResult rpc = StandIn::postJson(u"/rest/v1/rpc/norvo_dovrane_structure_get"_s, QJsonObject{}, expired);
    EXPECT_EQ(rpc.status, 401);
    EXPECT_EQ(rpc.object().value("code").toString(), u"PGRST301"_s);

    // A token that claims the user role without naming the user is not one.
    const QByteArray noSub = BackendProbe::signToken(
        QJsonObject{{"role", "authenticated"}, {"aud", "authenticated"},
                    {"exp", QDateTime::currentSecsSinceEpoch() + 600}});
    // Role, audience and expiry are all acceptable in this token, so the missing sub claim is what
    // gets it refused.
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=path"_s, noSub).status, 401);
}

// A good token with its signature respelled: each spelling decodes to the same bytes with a
// lenient base64 reader.
struct Respelling
{
    const char *name;
    // A plain function pointer, which both the named function and lambdas without captures convert
    // to. The part is passed by value, so a change never touches the original token.
    QByteArray (*change)(QByteArray);
};

// GoogleTest finds this overload by argument type and prints the name; without it a failing
// parameter would be shown as raw bytes.
void PrintTo(const Respelling &r, std::ostream *os) { *os << r.name; }

// The last character with its unused low bits set: the same bytes, another spelling.
QByteArray _unusedBitsSet(QByteArray part)
{
    // A character's position here is its six-bit value in URL-safe base64.
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // Each character holds 6 bits. A remainder of 2 gives 12 bits for one byte, leaving 4 unused;
    // a remainder of 3 gives 18 bits for two bytes, leaving 2. A 32-byte signature takes 43
    // characters, and 43 % 4 is 3, so 2 bits are unused.
    const int unused = (part.size() % 4 == 2) ? 4 : (part.size() % 4 == 3) ? 2 : 0;
    if (unused == 0)
        return part + "A"; // no unused bits: a dangling character instead
    const qsizetype value = alphabet.indexOf(part.back());
    // An encoder leaves the unused bits at zero, so setting them always changes the character.
    // With 2 unused bits the mask is 3: Q is 16, 16 | 3 is 19, and the character becomes T. The
    // last character must be in the alphabet, or the index would be -1.
    part.back() = alphabet.at(value | ((1 << unused) - 1));
    return part;
}

// Builds on the plain fixture, so no account exists until the test creates its own. The test runs
// once per respelling.
class TokenSpelling : public StandInTest, public ::testing::WithParamInterface<Respelling> {};

TEST_P(TokenSpelling, OnlyTheCanonicalSpellingVerifies)
{
    const QString id = StandIn::createUser(u"spelling@dovrane.school"_s, u"secret-1"_s).value("id").toString();
    const QByteArray token = BackendProbe::userToken(id, 600);
    // The control: the untouched token is accepted, so the refusals below can only be due to the
    // spelling.
    ASSERT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=path"_s, token).status, 200);
    QList<QByteArray> parts = token.split('.');
    // Part 2 is the signature, after header and payload. Those two stay as they are, so the signed
    // text is unchanged.
    parts[2] = GetParam().change(parts[2]);
    const QByteArray respelled = parts.join('.');
    // Guards against a change that does nothing, which would send the good token again and make
    // the 401 check misleading.
    ASSERT_NE(respelled, token);
    const HttpResult rest = StandIn::get(u"/rest/v1/norvo_documents?select=path"_s, respelled);
    EXPECT_EQ(rest.status, 401) << rest.body.toStdString();
    EXPECT_EQ(rest.object().value("code").toString(), u"PGRST301"_s);
    EXPECT_EQ(_user(respelled).status, 403);
}

// The last argument turns each name into part of the test name, so names must be unique and made
// of letters and digits. The inner space goes in at index 10, well inside the signature.
INSTANTIATE_TEST_SUITE_P(Spellings, TokenSpelling, ::testing::Values(
    Respelling{"SignatureWithTrailingJunk", [](QByteArray p) { return p + "!!"; }},
    Respelling{"SignatureWithADanglingCharacter", [](QByteArray p) { return p + "A"; }},
    Respelling{"SignatureWithPadding", [](QByteArray p) { return p + "="; }},
    Respelling{"SignatureWithUnusedBitsSet", _unusedBitsSet},
    Respelling{"SignatureWithAnInnerSpace", [](QByteArray p) { return p.insert(10, ' '); }}),
    [](const auto &info) { return std::string(info.param.name); });

// A password sign-in sent from a loopback address of our choice.
int signInFrom(const QString &source, const QString &email, const QString &password)
{
    const QUrl base(StandIn::env().url);
    QTcpSocket socket;
    if (!socket.bind(QHostAddress(source)))
        return -1;
    socket.connectToHost(base.host(), quint16(base.port()));
    if (!socket.waitForConnected(10000))
        return -1;
    // Built before the headers because Content-Length needs its size in bytes, which differs from
    // the character count for text outside ASCII.
    const QByteArray body = QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson(QJsonDocument::Compact);
    socket.write("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: " + base.authority().toUtf8()
                 + "\r\nConnection: close\r\napikey: " + StandIn::env().anonKey
                 + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
                 + body);
    QByteArray in;
    // Only the status line is needed, so reading stops at the first line break. The wait also
    // sends the buffered request, and a timeout or a closed connection ends the loop.
    while (!in.contains("\r\n") && socket.waitForReadyRead(10000))
        in += socket.readAll();
    // "HTTP/1.1 " is 9 characters long, so the three digits after it are the status: "HTTP/1.1 200
    // OK" gives 200.
    return in.startsWith("HTTP/1.1 ") ? in.mid(9, 3).toInt() : 0;
}

TEST_F(AuthApiTest, SignInsAndSignUpsOfOneAddressAreLimitedUntilTheLimitIsLifted)
{
    // Three attempts are allowed, and the hour-long window cannot run out during the test.
    StandIn::setOptions(QJsonObject{{"authRateLimit", 3}, {"authRateWindowSeconds", 3600}});
    const QString email = u"teacher.one@dovrane.school"_s;
    // Wrong passwords count: they are what the limit is for.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(_post(u"/auth/v1/token?grant_type=password"_s, QJsonObject{{"email", email}, {"password", u"wrong"_s}}).status, 400);
    // The third and last attempt allowed. Two failed sign-ins and one successful sign-up use up
    // the limit together, so both endpoints draw on the same count.
    EXPECT_EQ(_post(u"/auth/v1/signup"_s, QJsonObject{{"email", u"new.one@dovrane.school"_s}, {"password", u"secret-9"_s}}).status, 200);

    // The password is right this time, so the 429 shows that the limit applies whatever the
    // credentials.
    const HttpResult limited = _post(u"/auth/v1/token?grant_type=password"_s, QJsonObject{{"email", email}, {"password", u"secret-1"_s}});
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.object().value("error_code").toString(), u"over_request_rate_limit"_s);
    EXPECT_EQ(limited.object().value("msg").toString(), u"Request rate limit reached"_s);
    EXPECT_EQ(_post(u"/auth/v1/signup"_s, QJsonObject{{"email", u"new.two@dovrane.school"_s}, {"password", u"secret-9"_s}}).status, 429);
    EXPECT_EQ(BackendProbe::count("norvo_auth.users WHERE email = 'new.two@dovrane.school'"), 0);
    // Other surfaces and other addresses are not held back.
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=path"_s).status, 200);
    EXPECT_EQ(signInFrom(u"127.0.0.2"_s, email, u"secret-1"_s), 200);
    // The same handwritten request from the limited address is refused, so the 200 above is due to
    // the address and not to the different client.
    EXPECT_EQ(signInFrom(u"127.0.0.1"_s, email, u"secret-1"_s), 429);

    // Raising the limit helps at once, although the earlier attempts still lie within the hour.
    StandIn::setOptions(QJsonObject{{"authRateLimit", 1000}});
    EXPECT_EQ(_post(u"/auth/v1/token?grant_type=password"_s, QJsonObject{{"email", email}, {"password", u"secret-1"_s}}).status, 200);
}

TEST_F(AuthApiTest, TokenLifetimeFollowsTheOption)
{
    // Set before signing in, so the session is issued under the new lifetime. Both the answer's
    // expires_in and the token's own claims must follow it.
    StandIn::setOptions(QJsonObject{{"jwtLifetimeSeconds", 120}});
    const QJsonObject s = StandIn::signIn(u"teacher.one@dovrane.school"_s, u"secret-1"_s);
    EXPECT_EQ(s.value("expires_in").toInteger(), 120);
    const QJsonObject claims = BackendProbe::claimsOf(_access(s));
    EXPECT_EQ(claims.value("exp").toInteger() - claims.value("iat").toInteger(), 120);
}

TEST_F(AuthApiTest, SignUpSignsInUnlessConfirmationIsRequired)
{
    // Runs before confirmation is switched on. The answer is a full session, with the user nested
    // inside it and the posted data returned as user_metadata.
    const HttpResult open = _post(u"/auth/v1/signup"_s,
                                  QJsonObject{{"email", u"Open@dovrane.school"_s}, {"password", u"secret-2"_s},
                                              {"data", QJsonObject{{"name", u"x"_s}}}});
    ASSERT_EQ(open.status, 200) << open.body.toStdString();
    EXPECT_FALSE(open.object().value("access_token").toString().isEmpty());
    EXPECT_EQ(open.object().value("user").toObject().value("email").toString(), u"open@dovrane.school"_s);
    EXPECT_EQ(open.object().value("user").toObject().value("user_metadata").toObject().value("name").toString(), u"x"_s);
    EXPECT_EQ(_user(_access(open.object())).status, 200);

    StandIn::setOptions(QJsonObject{{"requireEmailConfirmation", true}});
    const HttpResult closed = _post(u"/auth/v1/signup"_s,
                                    QJsonObject{{"email", u"closed@dovrane.school"_s}, {"password", u"secret-2"_s}});
    ASSERT_EQ(closed.status, 200) << closed.body.toStdString();
    // With confirmation required the answer is the bare user, so id sits at the top level and no
    // token is given.
    EXPECT_FALSE(closed.object().contains("access_token"));
    EXPECT_FALSE(closed.object().value("id").toString().isEmpty());
    // isNull is false for an absent key, so the field has to be present and explicitly null.
    EXPECT_TRUE(closed.object().value("email_confirmed_at").isNull());
    // The password is correct and the account exists; only the missing confirmation stands in the
    // way, and it has its own error code.
    const HttpResult signIn = _post(u"/auth/v1/token?grant_type=password"_s,
                                    QJsonObject{{"email", u"closed@dovrane.school"_s}, {"password", u"secret-2"_s}});
    EXPECT_EQ(signIn.status, 400);
    EXPECT_EQ(signIn.object().value("error_code").toString(), u"email_not_confirmed"_s);
}

TEST_F(AuthApiTest, PasswordChangeReplacesThePassword)
{
    // This one token serves the three changes below, so a refused change must not end its session.
    const QByteArray token = _access(StandIn::signIn(u"teacher.one@dovrane.school"_s, u"secret-1"_s));
    StandIn::Request put;
    put.method = "PUT";
    put.path = u"/auth/v1/user"_s;
    put.bearer = token;

    put.body = R"({"password":"12345"})";
    HttpResult r = StandIn::http(put);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.object().value("error_code").toString(), u"weak_password"_s);

    // The current password is long enough, so it passes the length rule and reaches the check
    // against reuse.
    put.body = R"({"password":"secret-1"})";
    r = StandIn::http(put);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.object().value("error_code").toString(), u"same_password"_s);

    // One request changes both the password and the metadata, and the answer must already show the
    // new name.
    put.body = R"({"password":"secret-new","data":{"full_name":"جديد"}})";
    r = StandIn::http(put);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.object().value("email").toString(), u"teacher.one@dovrane.school"_s);
    EXPECT_EQ(r.object().value("user_metadata").toObject().value("full_name").toString(), u"جديد"_s);

    // A refused sign-in comes back as an empty object. Checking the old password as well as the
    // new shows that it was replaced, not added to.
    EXPECT_TRUE(StandIn::signIn(u"teacher.one@dovrane.school"_s, u"secret-1"_s).isEmpty());
    EXPECT_FALSE(StandIn::signIn(u"teacher.one@dovrane.school"_s, u"secret-new"_s).isEmpty());

    // The last body stays in place and only the token is dropped. With a token, the now current
    // password would be refused as a repeat, so the 401 shows that the token is checked first.
    put.bearer.clear();
    EXPECT_EQ(StandIn::http(put).status, 401) << "no Bearer token";
}

TEST_F(AuthApiTest, LogoutEndsTheChosenSessions)
{
    auto signIn = [] { return StandIn::signIn(u"teacher.one@dovrane.school"_s, u"secret-1"_s); };
    auto logout = [](const QJsonObject &s, const char *scope) {
        return _post(u"/auth/v1/logout?scope="_s + QLatin1String(scope), QJsonObject{}, _access(s)).status;
    };
    // Asks the server rather than reading the token, since an access token from an ended session
    // still looks valid by itself.
    auto alive = [](const QJsonObject &s) { return _user(_access(s)).status == 200; };

    // Three separate sessions of one user, so each scope can be told apart by which of them
    // survive.
    QJsonObject a = signIn(), b = signIn(), c = signIn();
    EXPECT_EQ(logout(a, "local"), 204);
    EXPECT_FALSE(alive(a));
    EXPECT_TRUE(alive(b));
    // Signing out has to end the refresh token too, or the session could be renewed after it.
    EXPECT_EQ(_refresh(a.value("refresh_token").toString()).status, 400);

    // The reverse of local: the caller's session stays and the user's remaining ones end.
    EXPECT_EQ(logout(b, "others"), 204);
    EXPECT_TRUE(alive(b));
    EXPECT_FALSE(alive(c));

    // The first session is already over, so a new one is opened to give the global scope a session
    // to end besides the caller's.
    a = signIn();
    EXPECT_EQ(logout(b, "global"), 204);
    EXPECT_FALSE(alive(a));
    EXPECT_FALSE(alive(b));
    EXPECT_EQ(logout(b, "global"), 403) << "a session that ended cannot sign out again";
    // Uses a fresh session because an ended one would answer 403; the 400 is then due to the
    // unknown scope alone.
    EXPECT_EQ(logout(signIn(), "everything"), 400);
}

} // namespace
