/*
 * Creates accounts and changes passwords of other accounts while an administrator is signed in,
 * and checks that the administrator's session survives. SetUp() signs the administrator in and
 * keeps the uid and access token; expectCallerUntouched() compares the live session with them
 * after the service calls. Refusals are read as backend codes through authCodeOf() or as message
 * texts through norvoErrorOf().
 */
#include "services/user_account_provisioning_service.h"
#include "session_fixture.h"

namespace {

class AccountProvisioningTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        adminUid = account(email(u"admin.x"_s), u"admin-pass"_s);
        wait(AuthService::auth().signInWithEmailAndPassword(email(u"admin.x"_s), u"admin-pass"_s));
        // Dereferences the optional session, so the sign-in above must have finished first.
        token = NorvoBackend::instance().auth().currentSession()->accessToken;
    }

    // The caller is signed in as before, with the same session and password.
    void expectCallerUntouched()
    {
        EXPECT_EQ(currentUid(), adminUid);
        // Stops the helper before the optional is dereferenced below. ASSERT leaves only this
        // function; the calling test goes on.
        ASSERT_TRUE(NorvoBackend::instance().auth().currentSession().has_value());
        // The uid alone would not show a sign-out followed by a new sign-in as the same
        // administrator; a changed token does.
        EXPECT_EQ(NorvoBackend::instance().auth().currentSession()->accessToken, token);
        EXPECT_TRUE(passwordWorks(email(u"admin.x"_s), u"admin-pass"_s));
    }

    QString adminUid;
    QByteArray token;
};

TEST_F(AccountProvisioningTest, CreatesAnAccountUnderTheTrimmedLowerCaseEmailWhileTheCallerStays)
{
    // The password has seven characters with its blanks but five once trimmed, and is refused. The
    // six characters of 123456 below are accepted, so the length is taken after trimming.
    EXPECT_EQ(authCodeOf(UserAccountProvisioningService::createAccount(email(u"short"_s), u" 12345 "_s)), u"weak-password"_s);
    EXPECT_FALSE(passwordWorks(email(u"short"_s), u"12345"_s));

    const QString uid = wait(UserAccountProvisioningService::createAccount(u"  New.Teacher"_s + AppSettings::emailDomain().toUpper(), u"123456"_s));
    EXPECT_FALSE(uid.isEmpty());
    EXPECT_NE(uid, adminUid);
    EXPECT_EQ(StandIn::signIn(email(u"new.teacher"_s), u"123456"_s).value(u"user"_s).toObject().value(u"id"_s).toString(), uid);
    expectCallerUntouched();
}

TEST_F(AccountProvisioningTest, AnExistingAccountWithThePasswordGivesItsIdAndAnotherPasswordIsRefused)
{
    const QString existing = account(email(u"old.one"_s), u"known-1"_s);
    EXPECT_EQ(wait(UserAccountProvisioningService::createAccount(email(u"old.one"_s), u"known-1"_s)), existing);
    // This test seeds no user record, neither for the account nor for the caller, and the other
    // password is refused. The next test gives the caller a superAdmin record and gets a different
    // outcome.
    EXPECT_EQ(authCodeOf(UserAccountProvisioningService::createAccount(email(u"old.one"_s), u"other-1"_s)), u"invalid-credential"_s);
    expectCallerUntouched();
}

// An account screen closed between the sign-in account and its profile left an account that no
// record names: making it again with another password replaces it, and the old password and
// tokens open nothing. One that a record names keeps its password.
TEST_F(AccountProvisioningTest, AnAccountNoRecordNamesIsMadeAgainWithTheNewPassword)
{
    seedUser(adminUid, {{"uid", adminUid}, {"role", "superAdmin"}, {"username", "admin.x"}});
    const QString orphan = account(email(u"half.made"_s), u"first-1"_s);
    const QString remade = wait(UserAccountProvisioningService::createAccount(email(u"half.made"_s), u"second-2"_s));
    EXPECT_FALSE(remade.isEmpty());
    // A new id shows that the account was replaced, not just given another password.
    EXPECT_NE(remade, orphan);
    EXPECT_TRUE(passwordWorks(email(u"half.made"_s), u"second-2"_s));
    EXPECT_FALSE(passwordWorks(email(u"half.made"_s), u"first-1"_s));
    expectCallerUntouched();

    const QString named = account(email(u"has.record"_s), u"first-1"_s);
    // The document id differs from the account id, so the account has to be recognised by the
    // record's fields.
    seedUser(u"rec-"_s + named, {{"uid", named}, {"role", "teacher"}, {"username", "has.record"}});
    EXPECT_EQ(authCodeOf(UserAccountProvisioningService::createAccount(email(u"has.record"_s), u"second-2"_s)),
              u"invalid-credential"_s);
    EXPECT_TRUE(passwordWorks(email(u"has.record"_s), u"first-1"_s));
    expectCallerUntouched();
}

TEST_F(AccountProvisioningTest, ChangesAnotherAccountsPasswordGivenItsCurrentOne)
{
    account(email(u"staff"_s), u"staff-1"_s);
    // The arguments are the current password, the email and the new password. The padded password
    // and the padded, capitalised address still match the account, so both are cleaned before use.
    wait(UserAccountProvisioningService::changePasswordWithKnownPassword(u" staff-1 "_s, u" Staff"_s + AppSettings::emailDomain(), u"staff-2"_s));
    EXPECT_TRUE(passwordWorks(email(u"staff"_s), u"staff-2"_s));
    EXPECT_FALSE(passwordWorks(email(u"staff"_s), u"staff-1"_s));
    expectCallerUntouched();

    EXPECT_EQ(authCodeOf(UserAccountProvisioningService::changePasswordWithKnownPassword(u"wrong-9"_s, email(u"staff"_s), u"staff-3"_s)),
              u"invalid-credential"_s);
    EXPECT_TRUE(passwordWorks(email(u"staff"_s), u"staff-2"_s));
    expectCallerUntouched();
}

TEST_F(AccountProvisioningTest, RefusesAPasswordChangeItCannotMake)
{
    struct Case { QString current; QString mail; QString next; QString error; };
    // This test creates no staff account, so the refusals come from checking the arguments. A
    // blank address counts as missing, and " 1234 ", four characters once trimmed, is reported
    // like an old password that was not saved.
    const Case cases[] = {
        {u"staff-1"_s, u"  "_s, u"staff-2"_s, u"البريد الداخلي للحساب غير موجود"_s},
        {u" 1234 "_s, email(u"staff"_s), u"staff-2"_s,
         u"كلمة المرور القديمة غير محفوظة لهذا الحساب، لذلك لا يمكن تغييرها من التطبيق حالياً."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(norvoErrorOf(UserAccountProvisioningService::changePasswordWithKnownPassword(c.current, c.mail, c.next)), c.error);
    EXPECT_EQ(authCodeOf(UserAccountProvisioningService::changePasswordWithKnownPassword(u"staff-1"_s, email(u"staff"_s), u"12345"_s)),
              u"weak-password"_s);
}

TEST_F(AccountProvisioningTest, WithoutACallerSessionNobodyIsSignedIn)
{
    wait(AuthService::signOut());
    // With no session to return to, the new account must not stay signed in as a side effect of
    // its creation.
    EXPECT_FALSE(wait(UserAccountProvisioningService::createAccount(email(u"lone"_s), u"lone-12"_s)).isEmpty());
    EXPECT_FALSE(AuthService::auth().currentUser().has_value());
}

} // namespace
