#include "system_admin_fixture.h"

#include "backend/rest_client.h"
#include "services/norvo_error.h"
#include "services/user_account_provisioning_service.h"
#include "system_admin/system_admin_service.h"

namespace {

// Gives one line per reset collection, in the order of resetCollections(), then three closing
// lines. Comparing whole lists therefore checks the order and number of the progress calls as well
// as their text.
QStringList expectedProgress()
{
    QStringList lines;
    for (const QString &name : SystemAdminService::resetCollections())
        lines << u"جاري مسح "_s + name + u" ..."_s;
    lines << u"جاري حذف حسابات المستخدمين القديمة ..."_s << u"جاري تثبيت حساب مدير النظام ..."_s
          << u"اكتملت إعادة تهيئة النظام."_s;
    return lines;
}

class SystemAdminServiceTest : public SystemAdminTest
{
protected:
    // The callback writes into the local list by reference, so wait() has to finish the reset
    // before the list is returned; a task left running would write to a dead object.
    QStringList runReset()
    {
        QStringList lines;
        wait(SystemAdminService::resetSystem([&lines](QString line) { lines << line; }));
        return lines;
    }
};

struct ResetCase
{
    const char *name;
    int marks;          // documents of one reset collection: none, one page, one page plus one
    int students;
    int otherProfiles;  // users documents besides the administrator's
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ResetCase &c, std::ostream *os) { *os << c.name; }

class SystemAdminServiceReset : public SystemAdminServiceTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(SystemAdminServiceReset, EmptiesTheCollectionsAndKeepsOnlyTheAdministratorsProfile)
{
    const ResetCase &c = GetParam();
    seedMany(u"marks"_s, c.marks, u"m"_s);
    seedMany(u"students"_s, c.students, u"st"_s);
    seedMany(u"users"_s, c.otherProfiles, u"u"_s);
    // Collections outside the reset, and a sign-in account whose profile goes.
    StandIn::seedDocument(u"exam_schedules"_s, u"e1"_s, {{"schoolId", "s1"}});
    StandIn::seedDocument(u"system_settings"_s, u"database_usage"_s, {{"quotaBytes", 524288000}});
    // Puts a row in each reset collection, so that the zero counts below prove a delete
    // everywhere.
    for (const QString &name : SystemAdminService::resetCollections())
        StandIn::seedDocument(name, u"one"_s, {{"schoolId", "s1"}});
    signInAsAdmin();

    EXPECT_EQ(runReset(), expectedProgress());

    for (const QString &name : SystemAdminService::resetCollections())
        EXPECT_EQ(rowsOf(name), 0) << name.toStdString();
    // The manager's profile goes with the seeded ones, while its sign-in account must go on
    // working.
    EXPECT_EQ(rowsOf(u"users"_s), 1);
    EXPECT_EQ(rowsOf(u"exam_schedules"_s), 1);
    EXPECT_EQ(rowsOf(u"system_settings"_s), 1);
    EXPECT_TRUE(passwordWorks(email(u"manager.one"_s), kManagerPassword)) << "sign-in accounts stay";

    const QVariantMap admin = stored(u"users"_s, adminUid);
    EXPECT_EQ(admin.value(u"uid"_s).toString(), adminUid);
    EXPECT_EQ(admin.value(u"email"_s).toString(), email(adminUsername));
    EXPECT_EQ(admin.value(u"username"_s).toString(), adminUsername);
    EXPECT_EQ(admin.value(u"fullName"_s).toString(), u"أحمد المدير"_s);
    EXPECT_EQ(admin.value(u"name"_s).toString(), u"أحمد"_s);
    EXPECT_EQ(admin.value(u"role"_s).toString(), u"superAdmin"_s);
    EXPECT_EQ(admin.value(u"isActive"_s), QVariant(true));
    // Compared as a QVariant, not through toBool(): a missing field gives an invalid QVariant,
    // which toBool() would turn into false and let pass.
    EXPECT_EQ(admin.value(u"mustChangePassword"_s), QVariant(false));
    EXPECT_FALSE(admin.contains(u"schoolId"_s));
    EXPECT_FALSE(admin.contains(u"schoolName"_s));
    EXPECT_EQ(admin.value(u"schoolIds"_s).toList(), QVariantList());
    EXPECT_EQ(admin.value(u"schoolNames"_s).toList(), QVariantList());
    EXPECT_FALSE(admin.value(u"updatedAt"_s).toString().isEmpty());
}

// Sizes sit around the page limit. OnePage seeds pageSize - 1 marks and the body adds one, which
// makes exactly one full page; OnePagePlusOne ends at pageSize + 1, so deleting a single page
// would leave one behind. The lambda supplies the test name suffix, which GoogleTest wants unique.
INSTANTIATE_TEST_SUITE_P(Sizes, SystemAdminServiceReset, ::testing::Values(
    ResetCase{"NothingButOneDocumentEach", 0, 0, 0},
    ResetCase{"OnePage", SystemAdminService::pageSize - 1, 2, 3},
    ResetCase{"OnePagePlusOne", SystemAdminService::pageSize, 0, SystemAdminService::pageSize}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SystemAdminServiceTest, ResetOfAnEmptySystemEndsWithItsLastLine)
{
    // The profile is reduced to its role, so the names expected below are defaults and not values
    // carried over.
    StandIn::seedDocument(u"users"_s, adminUid, {{"role", "superAdmin"}});
    // Clears every other document, the manager's profile included; the reset then finds nothing to
    // delete but still reports each collection.
    BackendProbe::sql("DELETE FROM public.norvo_documents WHERE path <> 'users/" + adminUid.toUtf8() + "'");
    signInAsAdmin();

    EXPECT_EQ(runReset(), expectedProgress());
    const QVariantMap admin = stored(u"users"_s, adminUid);
    EXPECT_EQ(admin.value(u"name"_s).toString(), u"مدير النظام"_s);
    EXPECT_EQ(admin.value(u"fullName"_s).toString(), u"مدير النظام"_s);
    EXPECT_EQ(admin.value(u"username"_s).toString(), QString());
    EXPECT_EQ(admin.value(u"email"_s).toString(), email(adminUsername)) << "the signed-in account's e-mail";
}

TEST_F(SystemAdminServiceTest, ResetByAManagerIsRefusedBeforeAnyDelete)
{
    seedMany(u"marks"_s, 3);
    signInAsManager();
    QStringList lines;
    EXPECT_EQ(norvoErrorOf(SystemAdminService::resetSystem([&lines](QString line) { lines << line; })),
              u"هذه العملية متاحة لمدير النظام فقط."_s);
    // No progress line may appear, since the refusal comes before the first collection is
    // announced.
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(rowsOf(u"marks"_s), 3);
    EXPECT_EQ(rowsOf(u"users"_s), 2);
}

TEST_F(SystemAdminServiceTest, ResetWithoutASessionIsRefused)
{
    // The message differs from the one a manager gets: a missing session is told apart from a
    // wrong role.
    EXPECT_EQ(norvoErrorOf(SystemAdminService::resetSystem({})), u"لا يوجد حساب مدير نظام مسجل حالياً."_s);
    EXPECT_EQ(rowsOf(u"users"_s), 2);
}

TEST_F(SystemAdminServiceTest, NewCredentialsAreStoredTrimmedInLowerCaseAndSignIn)
{
    signInAsAdmin();
    // The password is the first argument and the user name the second; both are strings, so a swap
    // would compile.
    wait(SystemAdminService::updateAdminCredentials(u"  newpass  "_s, u"  Chief.Admin "_s));

    const QVariantMap admin = stored(u"users"_s, adminUid);
    EXPECT_EQ(admin.value(u"username"_s).toString(), u"chief.admin"_s);
    EXPECT_EQ(admin.value(u"role"_s).toString(), u"superAdmin"_s);
    EXPECT_EQ(admin.value(u"email"_s).toString(), email(adminUsername)) << "the e-mail stays";
    EXPECT_FALSE(admin.contains(u"password"_s));
    EXPECT_TRUE(passwordWorks(email(adminUsername), u"newpass"_s));
    EXPECT_FALSE(passwordWorks(email(adminUsername), kAdminPassword));

    // Signing in by the new name shows that it is matched after trimming and lower-casing, and
    // that it leads to the account whose e-mail still comes from the old name.
    wait(AuthService::signOut());
    wait(AuthService::signIn(u" Chief.Admin "_s, u"newpass"_s));
    EXPECT_EQ(currentUid(), adminUid);
}

TEST_F(SystemAdminServiceTest, AnotherAdministratorRecordStillCannotSignInByItsUserName)
{
    seedAccount(u"second.admin"_s, u"second-secret"_s, {{"role", "superAdmin"}});
    // The password is right, so the refusal comes from the account being a second administrator
    // and not from a bad login.
    EXPECT_EQ(norvoErrorOf(AuthService::signIn(u"second.admin"_s, u"second-secret"_s)),
              u"استخدم حساب مدير النظام الأصلي"_s);
    EXPECT_EQ(currentUid(), QString());
}

TEST_F(SystemAdminServiceTest, KeepingTheUserNameAndPasswordIsAccepted)
{
    signInAsAdmin();
    // Lower-cased, this is still the account's own name, so the check for taken names must not
    // count the account itself.
    wait(SystemAdminService::updateAdminCredentials(kAdminPassword, adminUsername.toUpper()));
    EXPECT_EQ(stored(u"users"_s, adminUid).value(u"username"_s).toString(), adminUsername);
    EXPECT_TRUE(passwordWorks(email(adminUsername), kAdminPassword));
}

TEST_F(SystemAdminServiceTest, ATakenUserNameChangesNothing)
{
    signInAsAdmin();
    // The padded, mixed-case name equals manager.one once trimmed and lower-cased. The new
    // password is valid, so finding the old one in force shows that a refusal applies neither
    // half.
    EXPECT_EQ(norvoErrorOf(SystemAdminService::updateAdminCredentials(u"newpass"_s, u" Manager.One "_s)),
              u"اسم المستخدم مستخدم من حساب آخر."_s);
    EXPECT_EQ(stored(u"users"_s, adminUid).value(u"username"_s).toString(), adminUsername);
    EXPECT_TRUE(passwordWorks(email(adminUsername), kAdminPassword));
}

struct RefusedCredentials
{
    const char *name;
    QString password;
    QString username;
    QString message;
};

void PrintTo(const RefusedCredentials &c, std::ostream *os) { *os << c.name; }

class SystemAdminServiceCredentialsRefused : public SystemAdminServiceTest,
                                             public ::testing::WithParamInterface<RefusedCredentials> {};

TEST_P(SystemAdminServiceCredentialsRefused, ChangesNothing)
{
    signInAsAdmin();
    EXPECT_EQ(norvoErrorOf(SystemAdminService::updateAdminCredentials(GetParam().password, GetParam().username)),
              GetParam().message);
    EXPECT_EQ(stored(u"users"_s, adminUid).value(u"username"_s).toString(), adminUsername);
    EXPECT_TRUE(passwordWorks(email(adminUsername), kAdminPassword));
}

// Each case has one bad value. Three spaces trim to an empty name; the second password is nine
// characters long but five after trimming, one short of the six required.
INSTANTIATE_TEST_SUITE_P(Inputs, SystemAdminServiceCredentialsRefused, ::testing::Values(
    RefusedCredentials{"BlankUserName", u"newpass"_s, u"   "_s, u"أدخل اسم مستخدم صحيحاً."_s},
    RefusedCredentials{"FiveCharactersAfterTrimming", u"  12345  "_s, u"chief"_s, u"كلمة المرور يجب ألا تقل عن 6 أحرف."_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SystemAdminServiceTest, CredentialsWithoutASessionAreRefused)
{
    EXPECT_EQ(norvoErrorOf(SystemAdminService::updateAdminCredentials(u"newpass"_s, u"chief"_s)),
              u"لا يوجد حساب مسجل حالياً."_s);
}

// The administrator sets another account's password without its old one.
class SystemAdminServicePasswordTest : public SystemAdminServiceTest
{
protected:
    // Calls the server function directly, past the provisioning service, so the tests see the
    // checks that the server makes itself.
    static QCoro::Task<QVariant> setPassword(QString mail, QString password)
    {
        QVariantMap arguments{{u"p_email"_s, mail}, {u"p_password"_s, password}};
        return NorvoBackend::instance().rest().rpc(u"norvo_admin_set_password"_s, std::move(arguments));
    }
};

TEST_F(SystemAdminServicePasswordTest, SetsAHashedPasswordOnTheAccountOfTheEmail)
{
    signInAsAdmin();
    // The address is padded and in capitals and the password has spaces around it; the account
    // must be found all the same and the trimmed password take effect.
    wait(UserAccountProvisioningService::setPasswordAsAdmin(u"  MANAGER.ONE"_s + AppSettings::emailDomain().toUpper(),
                                                            u"  fresh-pass  "_s));
    EXPECT_TRUE(passwordWorks(email(u"manager.one"_s), u"fresh-pass"_s));
    EXPECT_FALSE(passwordWorks(email(u"manager.one"_s), kManagerPassword));
    // A bcrypt hash starts with $2, and t is how PostgreSQL prints true, so a password stored as
    // plain text would fail here.
    EXPECT_EQ(BackendProbe::sql("SELECT encrypted_password LIKE '$2%' FROM norvo_auth.users WHERE id = '"
                                + managerUid.toUtf8() + "'"),
              "t");
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE data::text LIKE '%fresh-pass%'"), 0);
    EXPECT_EQ(currentUid(), adminUid) << "the administrator stays signed in";
}

struct RefusedPassword
{
    const char *name;
    QString email;      // empty: the second administrator's
    QString password;
    QString message;
};

void PrintTo(const RefusedPassword &c, std::ostream *os) { *os << c.name; }

class SystemAdminServicePasswordRefused : public SystemAdminServicePasswordTest,
                                          public ::testing::WithParamInterface<RefusedPassword> {};

TEST_P(SystemAdminServicePasswordRefused, LeavesThePasswordInForce)
{
    seedAccount(u"second.admin"_s, u"second-secret"_s, {{"role", "superAdmin"}});
    signInAsAdmin();
    const QString target = GetParam().email.isEmpty() ? email(u"second.admin"_s) : GetParam().email;
    EXPECT_EQ(backendErrorOf(setPassword(target, GetParam().password)), GetParam().message);
    // Both accounts are tried whichever one was the target, so a change to the wrong account shows
    // up too.
    EXPECT_TRUE(passwordWorks(email(u"manager.one"_s), kManagerPassword));
    EXPECT_TRUE(passwordWorks(email(u"second.admin"_s), u"second-secret"_s));
}

// The first password has seven characters, five after trimming. The server's texts carry no
// closing full stop here, unlike the service's message for the same limit, so the two are not
// interchangeable.
INSTANTIATE_TEST_SUITE_P(Refusals, SystemAdminServicePasswordRefused, ::testing::Values(
    RefusedPassword{"FiveCharactersAfterTrimming", u"manager.one"_s + AppSettings::emailDomain(), u" 12345 "_s,
                    u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s},
    RefusedPassword{"UnknownEmail", u"nobody"_s + AppSettings::emailDomain(), u"fresh-pass"_s,
                    u"لا يوجد حساب دخول بهذا البريد"_s},
    RefusedPassword{"AnotherAdministrator", {}, u"fresh-pass"_s, u"لا يمكن تغيير كلمة مرور حساب مدير النظام من هنا"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SystemAdminServicePasswordTest, AManagerIsRefused)
{
    signInAsManager();
    const QString target = email(adminUsername);
    EXPECT_EQ(backendErrorOf(setPassword(target, u"fresh-pass"_s)), u"هذه العملية متاحة لمدير النظام فقط."_s);
    // Here the target is the manager's own account: the caller's role decides, not whose password
    // it is.
    EXPECT_EQ(norvoErrorOf(UserAccountProvisioningService::setPasswordAsAdmin(email(u"manager.one"_s), u"fresh-pass"_s)),
              u"هذه العملية متاحة لمدير النظام فقط."_s);
    EXPECT_TRUE(passwordWorks(target, kAdminPassword));
    EXPECT_TRUE(passwordWorks(email(u"manager.one"_s), kManagerPassword));
}

} // namespace
