#include "services/account_manager.h"
#include "services/driver_saved_accounts_service.h"
#include "session_fixture.h"
#include "utils/record_text.h"

namespace {

class AuthServiceTest : public SessionTest
{
protected:
    // Signs in an account of its own (no users record) through the backend client.
    QString signInBystander(const QString &name = u"bystander"_s)
    {
        const QString id = account(email(name), u"bystander-1"_s);
        wait(AuthService::auth().signInWithEmailAndPassword(email(name), u"bystander-1"_s));
        return id;
    }
};

TEST_F(AuthServiceTest, UsernameToEmailTrimsLowerCasesAndAddsTheDomainOnce)
{
    EXPECT_EQ(AuthService::usernameToEmail(u"  Ali.K "_s), u"ali.k"_s + AppSettings::emailDomain());
    EXPECT_EQ(AuthService::usernameToEmail(u" Real@Mail.COM"_s), u"real@mail.com"_s);
}

TEST_F(AuthServiceTest, SignsInByUserNameWithBlanksAndCaseAndCopiesTheRecord)
{
    const QString uid = account(email(u"ali.k"_s), u"secret-1"_s);
    seedUser(u"legacy-ali"_s, {{"username", "ali.k"}, {"password", "secret-1"}, {"fullName", u"علي كريم"_s}, {"role", "manager"},
                               {"schoolId", " s1 "}, {"platformPassword", "shown-1"}, {"_docId", "stale"}});

    wait(AuthService::signIn(u"  ALI.K "_s, u" secret-1 "_s));

    EXPECT_EQ(currentUid(), uid);
    const QVariantMap user = stored(u"users"_s, uid);
    EXPECT_EQ(user.value(u"uid"_s), uid);
    EXPECT_EQ(user.value(u"username"_s), u"ali.k"_s);
    EXPECT_EQ(user.value(u"email"_s), email(u"ali.k"_s));
    EXPECT_EQ(user.value(u"name"_s), u"علي كريم"_s);
    EXPECT_EQ(user.value(u"fullName"_s), u"علي كريم"_s);
    EXPECT_EQ(user.value(u"role"_s), u"manager"_s);
    EXPECT_EQ(user.value(u"isActive"_s), true);
    EXPECT_EQ(user.value(u"mustChangePassword"_s), false);
    EXPECT_EQ(user.value(u"platformPassword"_s), u"shown-1"_s);
    EXPECT_FALSE(user.value(u"updatedAt"_s).toString().isEmpty());
    EXPECT_FALSE(user.contains(u"_docId"_s));

    const QVariantMap school = stored(u"schools"_s, u"s1"_s);
    EXPECT_EQ(school.value(u"managerId"_s), uid);
    EXPECT_EQ(school.value(u"managerUid"_s), uid);
    EXPECT_EQ(school.value(u"managerName"_s), u"علي كريم"_s);
    EXPECT_EQ(school.value(u"managerUsername"_s), u"ali.k"_s);
    EXPECT_EQ(school.value(u"managerEmail"_s), email(u"ali.k"_s));
    EXPECT_TRUE(push->calls.contains(u"bind:"_s + uid));
}

TEST_F(AuthServiceTest, TheSignInEmailComesFromTheRecordByEmailThenUserNameElseTheSyntheticEmail)
{
    seedUser(u"r1"_s, {{"email", "real@mail.com"}, {"username", "first"}});
    seedUser(u"r2"_s, {{"username", "second@mail.com"}});
    seedUser(u"r3"_s, {{"email", email(u"third"_s)}});
    seedUser(u"r4"_s, {{"username", "fourth"}, {"email", "not-an-address"}});
    struct Case { QString identifier; QString email; };
    for (const Case &c : {Case{u" Real@Mail.com "_s, u"real@mail.com"_s}, Case{u"second@mail.com"_s, u"second@mail.com"_s},
                          Case{u"FIRST"_s, u"real@mail.com"_s}, Case{u"third"_s, email(u"third"_s)},
                          Case{u"fourth"_s, email(u"fourth"_s)}, Case{u"nobody"_s, email(u"nobody"_s)},
                          Case{u"   "_s, QString()}}) {
        EXPECT_EQ(wait(AuthService::signInEmail(c.identifier)), c.email) << c.identifier.toStdString();
    }
    // Only the signed-in account's own record is read, never another's.
    EXPECT_FALSE(wait(AuthService::ownRecord()).has_value());
    const QString uid = signInBystander();
    seedUser(uid, {{"username", "bystander"}, {"role", "teacher"}});
    const std::optional<QVariantMap> own = wait(AuthService::ownRecord());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->value(u"_docId"_s), uid);
    EXPECT_EQ(own->value(u"role"_s), u"teacher"_s);
}

TEST_F(AuthServiceTest, ARecordWithoutUsableEmailSignsInWithTheSyntheticEmailOfTheKey)
{
    const QString uid = account(email(u"sara"_s), u"secret-2"_s);
    seedUser(u"sara-record"_s, {{"username", "sara"}, {"password", "secret-2"}, {"email", "not-an-address"}, {"role", "student"}});
    wait(AuthService::signIn(u"Sara"_s, u"secret-2"_s));
    EXPECT_EQ(currentUid(), uid);
    EXPECT_EQ(stored(u"users"_s, uid).value(u"email"_s), email(u"sara"_s));
}

TEST_F(AuthServiceTest, RefusalsOfAnAccountLeaveThePreviousSession)
{
    const QString previous = signInBystander();
    account(email(u"off"_s), u"secret-3"_s);
    account(email(AppSettings::adminUsername()), u"admin-pass"_s);
    seedUser(u"off"_s, {{"username", "off"}, {"isActive", false}});
    seedUser(u"admin"_s, {{"username", AppSettings::adminUsername()}, {"email", email(AppSettings::adminUsername())},
                          {"role", "superAdmin"}});
    seedUser(u"admin-alias"_s, {{"username", "boss"}, {"email", email(AppSettings::adminUsername())}, {"role", "superAdmin"}});

    struct Case { QString identifier; QString password; QString error; };
    const Case cases[] = {
        {u"off"_s, u"  "_s, u"اكتب اسم المستخدم وكلمة المرور"_s},
        {u" "_s, u"secret-3"_s, u"اكتب اسم المستخدم وكلمة المرور"_s},
        {u"off"_s, u"secret-3"_s, u"هذا الحساب معطل"_s},
        {email(AppSettings::adminUsername()), u"admin-pass"_s, u"استخدم حساب مدير النظام الأصلي"_s},
        {u"boss"_s, u"admin-pass"_s, u"استخدم حساب مدير النظام الأصلي"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(norvoErrorOf(AuthService::signIn(c.identifier, c.password)), c.error) << c.identifier.toStdString();
        EXPECT_EQ(currentUid(), previous) << c.identifier.toStdString();
    }

    wait(AuthService::signIn(AppSettings::adminUsername().toUpper(), u"admin-pass"_s));
    EXPECT_NE(currentUid(), previous);

    // Without a previous session the refused account is signed out again.
    wait(AuthService::signOut());
    EXPECT_EQ(norvoErrorOf(AuthService::signIn(u"off"_s, u"secret-3"_s)), u"هذا الحساب معطل"_s);
    EXPECT_TRUE(currentUid().isEmpty());
    // A disabled account's state is told only to whoever knows its password.
    EXPECT_EQ(authCodeOf(AuthService::signIn(u"off"_s, u"wrong-3"_s)), u"invalid-credential"_s);
}

TEST_F(AuthServiceTest, FirstLoginCreatesTheBackendAccountFromTheStoredPassword)
{
    seedUser(u"new-record"_s, {{"username", "new.user"}, {"password", "first-1"}, {"role", "student"}});

    // The stored password never reaches the client: the backend compares it and refuses.
    EXPECT_EQ(authCodeOf(AuthService::signIn(u"new.user"_s, u"other-1"_s)), u"invalid-credential"_s);
    EXPECT_FALSE(passwordWorks(email(u"new.user"_s), u"other-1"_s)); // nothing was created

    wait(AuthService::signIn(u"new.user"_s, u"first-1"_s));
    EXPECT_FALSE(currentUid().isEmpty());
    EXPECT_TRUE(passwordWorks(email(u"new.user"_s), u"first-1"_s));
    EXPECT_EQ(stored(u"users"_s, currentUid()).value(u"username"_s), u"new.user"_s);
}

TEST_F(AuthServiceTest, WithoutAStoredPasswordOrARecordNoAccountIsCreated)
{
    seedUser(u"plain"_s, {{"username", "plain"}});
    EXPECT_EQ(authCodeOf(AuthService::signIn(u"plain"_s, u"secret-4"_s)), u"invalid-credential"_s);
    EXPECT_EQ(authCodeOf(AuthService::signIn(u"ghost"_s, u"secret-4"_s)), u"invalid-credential"_s);
    EXPECT_FALSE(passwordWorks(email(u"plain"_s), u"secret-4"_s));
    EXPECT_FALSE(passwordWorks(email(u"ghost"_s), u"secret-4"_s));
    EXPECT_TRUE(currentUid().isEmpty());
}

TEST_F(AuthServiceTest, AnAccountWithoutRecordSignsInAndNothingIsSyncedOrSaved)
{
    const QString uid = account(email(u"bare"_s), u"secret-5"_s);
    wait(AuthService::signIn(u"bare"_s, u"secret-5"_s));
    EXPECT_EQ(currentUid(), uid);
    EXPECT_TRUE(stored(u"users"_s, uid).isEmpty());
    EXPECT_TRUE(push->calls.contains(u"bind:"_s + uid));
    EXPECT_TRUE(secure->values().isEmpty());
}

TEST_F(AuthServiceTest, APasswordChangedSinceTheRecordWasWrittenStillSignsIn)
{
    const QString uid = account(email(u"moved"_s), u"new-pass"_s);
    seedUser(u"moved"_s, {{"username", "moved"}, {"password", "old-pass"}});
    wait(AuthService::signIn(u"moved"_s, u"new-pass"_s));
    EXPECT_EQ(currentUid(), uid);
    wait(AuthService::signOut());
    // The old stored password no longer opens the account: the backend has one already.
    EXPECT_EQ(authCodeOf(AuthService::signIn(u"moved"_s, u"old-pass"_s)), u"invalid-credential"_s);
    EXPECT_TRUE(currentUid().isEmpty());
}

TEST_F(AuthServiceTest, SyncWritesDefaultsAndTheInvestorsSchools)
{
    const QString uid = account(email(u"inv"_s), u"secret-6"_s);
    seedUser(u"inv"_s, {{"username", "inv"}, {"password", "secret-6"}, {"name", u"المستثمر"_s}, {"role", " investor "},
                        {"schoolIds", QJsonArray{"a", "", " b "}}, {"mustChangePassword", true}});
    const QString teacher = account(email(u"t1"_s), u"secret-6"_s);
    seedUser(u"t1"_s, {{"username", "t1"}, {"password", "secret-6"}});

    wait(AuthService::signIn(u"inv"_s, u"secret-6"_s));
    const QVariantMap user = stored(u"users"_s, uid);
    EXPECT_EQ(user.value(u"role"_s), u"investor"_s);
    EXPECT_EQ(user.value(u"fullName"_s), u"المستثمر"_s);
    EXPECT_EQ(user.value(u"mustChangePassword"_s), true);
    for (const QString &school : {u"a"_s, u"b"_s}) {
        EXPECT_EQ(stored(u"schools"_s, school).value(u"investorId"_s), uid) << school.toStdString();
        EXPECT_EQ(stored(u"schools"_s, school).value(u"investorName"_s), u"المستثمر"_s);
    }
    EXPECT_TRUE(stored(u"schools"_s, u" b "_s).isEmpty());

    // A record its provisioner gave no role stays without one: the account is nobody.
    wait(AuthService::signIn(u"t1"_s, u"secret-6"_s));
    EXPECT_EQ(RecordText::of(stored(u"users"_s, teacher), u"role"_s), QString());
    EXPECT_EQ(stored(u"users"_s, teacher).value(u"fullName"_s), email(u"t1"_s));
}

TEST_F(AuthServiceTest, ADriversSignInRemembersTheLogin)
{
    account(email(u"driver.one"_s), u"drive-1"_s);
    seedUser(u"d"_s, {{"username", "driver.one"}, {"password", "drive-1"}, {"role", "driver"}, {"fullName", u"سائق"_s}, {"driverId", "dr1"}});
    wait(AuthService::signIn(u"Driver.One"_s, u" drive-1 "_s));
    const QList<DriverSavedAccount> logins = wait(DriverSavedAccountsService::load());
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0].username, u"driver.one"_s);
    EXPECT_EQ(logins[0].password, u"drive-1"_s);
    EXPECT_EQ(logins[0].driverId, u"dr1"_s);
}

TEST_F(AuthServiceTest, SignOutEndsTheLocalSessionEvenWhenTheBackendCannotBeReached)
{
    signInBystander();
    wait(AccountManager::saveVerifiedAccount({u"u1"_s, u"kept"_s, u"p"_s, {}, {}, {}}));
    StandIn::failNext(u"/auth/v1/logout"_s, 1, 503);
    wait(AuthService::signOut());
    EXPECT_FALSE(AuthService::auth().currentUser().has_value());
    EXPECT_FALSE(NorvoBackend::instance().auth().currentSession().has_value());
    EXPECT_EQ(push->calls.last(), u"unbind"_s);
    EXPECT_EQ(wait(AccountManager::getAccounts()).size(), 1); // saved accounts stay
}

TEST_F(AuthServiceTest, SignOutDoesNotWaitForAPushClientThatNeverAnswers)
{
    signInBystander();
    push->unbindHangs = true;
    wait(AuthService::signOut(), 15000);
    EXPECT_FALSE(AuthService::auth().currentUser().has_value());
}

TEST_F(AuthServiceTest, ChangePasswordSetsThePasswordAndClearsTheForcedChange)
{
    wait(AuthService::changePassword(u"nobody-1"_s)); // no session: nothing happens

    const QString uid = account(email(u"forced"_s), u"first-1"_s);
    seedUser(u"forced"_s, {{"username", "forced"}, {"mustChangePassword", true}, {"password", "first-1"}});
    wait(AuthService::signIn(u"forced"_s, u"first-1"_s));

    EXPECT_THROW(wait(AuthService::changePassword(u"abc"_s)), std::exception); // refused by the backend
    EXPECT_EQ(stored(u"users"_s, uid).value(u"mustChangePassword"_s), true);

    wait(AuthService::changePassword(u"second-2"_s));
    EXPECT_TRUE(passwordWorks(email(u"forced"_s), u"second-2"_s));
    const QVariantMap user = stored(u"users"_s, uid);
    EXPECT_EQ(user.value(u"mustChangePassword"_s), false);
    EXPECT_EQ(user.value(u"password"_s), u"first-1"_s); // the record's own password stays
}

} // namespace
