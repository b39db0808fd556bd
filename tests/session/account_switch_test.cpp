/*
 * Exercises the list of saved accounts, switching between them and checking a login without
 * switching to it. SetUp() creates a manager and a committee account with their user records,
 * signs the manager in and clears the recorded push calls. The tests then compare the current uid,
 * the saved list, the access token or the push calls after an operation. A refused switch has to
 * leave the earlier account signed in, which the parameterised AccountSwitchFailure checks entry
 * by entry.
 */
#include "services/account_manager.h"
#include "session_fixture.h"

namespace {

class AccountSwitchTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The manager's record holds no password while the committee's record does. Saving from
        // the stored record depends on that difference.
        managerUid = account(email(u"manager.a"_s), u"pass-a1"_s);
        seedUser(managerUid, {{"username", "manager.a"}, {"email", email(u"manager.a"_s)}, {"fullName", u"مدير أ"_s},
                              {"role", "manager"}, {"schoolNames", QJsonArray{u"مدرسة الأمل"_s}}});
        committeeUid = account(email(u"committee.b"_s), u"pass-b1"_s);
        seedUser(committeeUid, {{"username", "committee.b"}, {"email", email(u"committee.b"_s)}, {"role", "examCommittee"},
                                {"password", "pass-b1"}});
        wait(AuthService::signIn(u"manager.a"_s, u"pass-a1"_s));
        // Drops what the sign-in above recorded, so a test sees only the push calls it causes
        // itself.
        push->calls.clear();
    }

    // Keeps the order of the list, so comparisons check the order of the saved accounts as well as
    // their names.
    static QStringList usernames(const QList<SavedAccount> &accounts)
    {
        QStringList out;
        for (const SavedAccount &a : accounts)
            out << a.username;
        return out;
    }

    QString managerUid;
    QString committeeUid;
};

TEST_F(AccountSwitchTest, SavesTheSignedInAccountFromItsProfile)
{
    // The padded name is saved as "manager.a"; name, role and school come from the user record,
    // with the school taken from its schoolNames list.
    wait(AccountManager::saveCurrentAccount(u"pass-a1"_s, u" manager.a "_s));
    wait(AccountManager::saveCurrentAccountFromStoredRecord()); // its record holds no password: nothing more
    const QList<SavedAccount> accounts = wait(AccountManager::getAccounts());
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0].uid, managerUid);
    EXPECT_EQ(accounts[0].username, u"manager.a"_s);
    EXPECT_EQ(accounts[0].fullName, u"مدير أ"_s);
    EXPECT_EQ(accounts[0].role, u"manager"_s);
    EXPECT_EQ(accounts[0].schoolName, u"مدرسة الأمل"_s);

    // The committee account's own record gives its password to save.
    wait(AccountManager::switchTo({committeeUid, u"committee.b"_s, u"pass-b1"_s, {}, {}, {}}));
    wait(AccountManager::saveCurrentAccountFromStoredRecord());
    // The newly saved account goes behind the one already in the list.
    EXPECT_EQ(usernames(wait(AccountManager::getAccounts())), (QStringList{u"manager.a"_s, u"committee.b"_s}));
}

TEST_F(AccountSwitchTest, RemovingTheCurrentAccountDropsOnlyItsEntries)
{
    wait(AccountManager::saveVerifiedAccount({managerUid, u"manager.a"_s, u"pass-a1"_s, {}, {}, {}}));
    wait(AccountManager::saveVerifiedAccount({committeeUid, u"committee.b"_s, u"pass-b1"_s, {}, {}, {}}));
    wait(AccountManager::removeCurrentAccount());
    EXPECT_EQ(usernames(wait(AccountManager::getAccounts())), (QStringList{u"committee.b"_s}));

    wait(AuthService::signOut());
    // Compares the stored text itself, so even a rewrite that kept the same accounts in another
    // form would show.
    const QString before = secure->values().value(AccountManager::storageKey);
    wait(AccountManager::removeCurrentAccount()); // nobody signed in: nothing changes
    EXPECT_EQ(secure->values().value(AccountManager::storageKey), before);
}

TEST_F(AccountSwitchTest, SwitchesToASavedAccountAndBindsPush)
{
    wait(AccountManager::switchTo({committeeUid, u"committee.b"_s, u"pass-b1"_s, {}, {}, {}}));
    EXPECT_EQ(currentUid(), committeeUid);
    EXPECT_TRUE(push->calls.contains(u"bind:"_s + committeeUid));
    // Without a uid the account is found by its username, and the capitals do not matter.
    wait(AccountManager::switchTo({QString(), u"MANAGER.A"_s, u"pass-a1"_s, {}, {}, {}}));
    EXPECT_EQ(currentUid(), managerUid);
}

// One saved entry that cannot be switched to, with the refusal expected for it.
struct FailedSwitch
{
    const char *what;
    // A uid of "committee" is a marker that the test replaces with the real one.
    SavedAccount entry;
    // Either the backend code "invalid-credential" or the message text of the app; the test picks
    // the matching helper by this value.
    QString error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailedSwitch. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const FailedSwitch &c, std::ostream *out)
{
    *out << c.what;
}

// WithParamInterface adds the parameter to a fixture that already derives from a test class.
class AccountSwitchFailure : public AccountSwitchTest, public ::testing::WithParamInterface<FailedSwitch> {};

TEST_P(AccountSwitchFailure, KeepsTheAccountSignedInBefore)
{
    SavedAccount entry = GetParam().entry;
    // The parameters are built before SetUp() creates the account, so its uid can only be filled
    // in here.
    if (entry.uid == u"committee"_s)
        entry.uid = committeeUid;
    // A refusal of the backend itself comes as its code.
    if (GetParam().error == u"invalid-credential"_s)
        EXPECT_EQ(authCodeOf(AccountManager::switchTo(entry)), GetParam().error);
    else
        EXPECT_EQ(norvoErrorOf(AccountManager::switchTo(entry)), GetParam().error);
    EXPECT_EQ(currentUid(), managerUid);
}

// The entry with a uid gives the backend's own code. Those without a uid end in one common
// message, whether the password is wrong, the name unknown or the password empty.
INSTANTIATE_TEST_SUITE_P(Entries, AccountSwitchFailure, ::testing::Values(
    FailedSwitch{"a wrong saved password against the record's password",
                 {u"committee"_s, u"committee.b"_s, u"wrong-1"_s, {}, {}, {}}, u"invalid-credential"_s},
    FailedSwitch{"an entry without uid whose sign-in is refused",
                 {QString(), u"committee.b"_s, u"wrong-1"_s, {}, {}, {}}, u"تعذر التبديل إلى الحساب المطلوب"_s},
    FailedSwitch{"an entry without uid of an unknown account",
                 {QString(), u"nobody.c"_s, u"wrong-1"_s, {}, {}, {}}, u"تعذر التبديل إلى الحساب المطلوب"_s},
    FailedSwitch{"an entry without uid or password",
                 {QString(), u"committee.b"_s, QString(), {}, {}, {}}, u"تعذر التبديل إلى الحساب المطلوب"_s}));

TEST_F(AccountSwitchTest, VerifiesAnotherAccountWithoutTouchingTheSession)
{
    // Only the user record exists at this point; its document id "fresh" is not the id of a
    // sign-in account.
    seedUser(u"fresh"_s, {{"username", "fresh.c"}, {"password", "pass-c1"}, {"fullName", u"حساب جديد"_s}, {"role", "student"},
                          {"schoolNames", QJsonArray{u"مدرسة"_s}}});
    const QByteArray token = NorvoBackend::instance().auth().currentSession()->accessToken;
    int events = 0;
    QObject context;
    // The connection ends with context, which is destroyed before events because it is declared
    // after it. The lambda therefore cannot touch a dead counter.
    QObject::connect(&NorvoBackend::instance().auth(), &AuthClient::authStateChanged, &context, [&] { ++events; });

    const QVariantMap verified = wait(AuthService::verifyAccountWithoutSwitch(u" Fresh.C "_s, u"pass-c1"_s));
    // Delivers signals that are still queued, so a late state change is counted before events is
    // checked.
    QCoreApplication::processEvents();

    EXPECT_FALSE(verified.value(u"uid"_s).toString().isEmpty());
    EXPECT_EQ(verified.value(u"username"_s), u"fresh.c"_s);
    EXPECT_EQ(verified.value(u"password"_s), u"pass-c1"_s);
    EXPECT_EQ(verified.value(u"fullName"_s), u"حساب جديد"_s);
    EXPECT_EQ(verified.value(u"role"_s), u"student"_s);
    EXPECT_EQ(verified.value(u"schoolName"_s), u"مدرسة"_s);
    EXPECT_TRUE(passwordWorks(email(u"fresh.c"_s), u"pass-c1"_s)); // the backend account was created
    EXPECT_EQ(currentUid(), managerUid);
    EXPECT_EQ(NorvoBackend::instance().auth().currentSession()->accessToken, token);
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(push->calls.isEmpty());

    // An unknown name is refused as a wrong password is: the check lists no names.
    EXPECT_EQ(authCodeOf(AuthService::verifyAccountWithoutSwitch(u"nobody"_s, u"pass-1"_s)), u"invalid-credential"_s);
    EXPECT_EQ(authCodeOf(AuthService::verifyAccountWithoutSwitch(u"fresh.c"_s, u"other-1"_s)), u"invalid-credential"_s);
}

TEST_F(AccountSwitchTest, VerifyingWithoutASessionSignsNobodyIn)
{
    wait(AuthService::signOut());
    const QVariantMap verified = wait(AuthService::verifyAccountWithoutSwitch(u"committee.b"_s, u"pass-b1"_s));
    EXPECT_EQ(verified.value(u"uid"_s), committeeUid);
    // The check has to sign out of whatever it used, since there was no earlier session to keep.
    EXPECT_FALSE(AuthService::auth().currentUser().has_value());
}

TEST_F(AccountSwitchTest, SwitchingToATransportLoginKeepsItsRecordAsTheProfile)
{
    const QString driverUid = account(email(u"driver.d"_s), u"drive-1"_s);
    // The record lies under its own document id, with a padded role and "name" in place of
    // "fullName". The profile read below shows how these are evened out.
    seedUser(u"driver-record"_s, {{"username", "driver.d"}, {"role", " driver "}, {"name", u"سائق"_s}, {"password", "drive-1"},
                                  {"schoolId", "s9"}});
    wait(AuthService::switchToSavedAccount(u"Driver.D"_s, u"drive-1"_s));
    EXPECT_EQ(currentUid(), driverUid);
    EXPECT_TRUE(push->calls.contains(u"bind:"_s + driverUid));
    EXPECT_TRUE(stored(u"users"_s, driverUid).isEmpty()); // nothing written

    // A second record under the driver's uid now names another role. The profile must still come
    // from driver-record, the one the switch was made with.
    seedUser(driverUid, {{"role", "teacher"}});
    const QVariantMap profile = *wait(AuthService::myProfile());
    EXPECT_EQ(profile.value(u"role"_s), u"driver"_s);
    EXPECT_EQ(profile.value(u"uid"_s), driverUid);
    EXPECT_EQ(profile.value(u"username"_s), u"driver.d"_s);
    EXPECT_EQ(profile.value(u"fullName"_s), u"سائق"_s);
    EXPECT_EQ(profile.value(u"schoolId"_s), u"s9"_s);
    EXPECT_EQ(profile.value(u"_docId"_s), u"driver-record"_s);
    // The single schoolId "s9" is not turned into a list.
    EXPECT_EQ(profile.value(u"schoolIds"_s).toList(), QVariantList());

    // A blank password is refused as incomplete saved data, with a message; a wrong one reaches
    // the backend and gives its code. The driver stays signed in after both.
    EXPECT_EQ(norvoErrorOf(AuthService::switchToSavedAccount(u"driver.d"_s, u" "_s)), u"بيانات الحساب المحفوظ غير مكتملة"_s);
    EXPECT_EQ(authCodeOf(AuthService::switchToSavedAccount(u"committee.b"_s, u"wrong-1"_s)), u"invalid-credential"_s);
    EXPECT_EQ(currentUid(), driverUid);
}

} // namespace
