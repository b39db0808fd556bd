// Committee accounts and their scope through the committee service, signed in as the system
// administrator of the stand-in (the committee itself for its school options): the checks before
// anything is written, the sign-in e-mail, the profile written, an account of someone else
// refused, the retry of a creation that left no profile, scope changes and the portal switch.
#include "committee/exam_committee_service.h"
#include "session_fixture.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

using Service = ExamCommitteeService;

// Calls the committee service's account functions on a real local backend and judges them by the
// error text they raise and by the users documents read back afterwards. Address building is
// tested alone, without a session. Everything else runs on CommitteeAccountsTest, whose SetUp
// seeds investors and schools and signs the administrator in before the first service call. A
// refusal counts only if the whole users table reads the same before and after it. A success is
// checked in the stored profile and, where a password matters, by signing in with it.
struct AuthEmailCase
{
    const char *name;
    QString username;
    QString email;   // empty: the "exam.<microseconds>" form
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes instead of by its name.
void PrintTo(const AuthEmailCase &c, std::ostream *os) { *os << c.name; }

class CommitteeAuthEmail : public ::testing::TestWithParam<AuthEmailCase> {};

TEST_P(CommitteeAuthEmail, BuildsTheSignInAddress)
{
    const QString got = Service::_committeeAuthEmail(GetParam().username);
    // A generated address differs on each call, so for an empty expectation only its form can be
    // compared.
    if (!GetParam().email.isEmpty()) {
        EXPECT_EQ(got, GetParam().email);
        return;
    }
    // The domain is escaped because its dots would otherwise match any character. It brings its
    // own "@", as the plain-name case below shows by joining it straight to the name.
    static const QRegularExpression generated(
        u"^exam\\.\\d{16,}"_s + QRegularExpression::escape(AppSettings::emailDomain()) + u"$"_s);
    EXPECT_TRUE(generated.match(got).hasMatch()) << got.toStdString();
}

// A plain name is trimmed and lower-cased before the domain is added: " Exam.One_2-b " gives
// "exam.one_2-b" plus the domain. A complete address keeps its own domain. Whatever is neither,
// such as a one-letter ending or a second "@", falls back to the generated form instead of raising
// an error. The names become parts of test names, so they must be unique and hold letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    Names, CommitteeAuthEmail,
    ::testing::Values(
        AuthEmailCase{"PlainNameAtTheSyntheticDomain", u" Exam.One_2-b "_s, u"exam.one_2-b"_s + AppSettings::emailDomain()},
        AuthEmailCase{"AddressAsTyped", u" Head.Office+1@School-X.Org "_s, u"head.office+1@school-x.org"_s},
        AuthEmailCase{"ArabicLetters", u"لجنة الامتحانات"_s, {}},
        AuthEmailCase{"BlankInside", u"exam one"_s, {}},
        AuthEmailCase{"AddressWithoutTopLevelDomain", u"head@school"_s, {}},
        AuthEmailCase{"AddressWithOneLetterEnding", u"head@school.o"_s, {}},
        AuthEmailCase{"TwoAtSigns", u"a@b@school.org"_s, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The same name is passed twice, back to back, so neither the name nor a coarse clock reading
// could keep the two addresses apart.
TEST(CommitteeAuthEmailUnique, TwoArabicNamesNeverShareAnAddress)
{
    EXPECT_NE(Service::_committeeAuthEmail(u"لجنة"_s), Service::_committeeAuthEmail(u"لجنة"_s));
}

// The administrator signed in; investors inv1 (s1, s2 by list), inv2 (s2 by its own fields), the
// nameless sub-account inv3 (s3) and a teacher; schools s1 (name), s2 (schoolName only), s3 (no
// name).
class CommitteeAccountsTest : public SessionTest
{
protected:
    // The administrator's profile is stored before the sign-in at the end, so the client never
    // runs as an account without its role.
    void SetUp() override
    {
        SessionTest::SetUp();
        adminUid = account(email(u"norvo_admin"_s), u"admin-pass-1"_s);
        seedUser(adminUid, {{"uid", adminUid}, {"username", "norvo_admin"}, {"email", email(u"norvo_admin"_s)},
                         {"role", "superAdmin"}});
        // The fullName has blanks around it and the name differs, so the expected "مستثمر الأمل"
        // shows that fullName wins and is trimmed. There are two school ids but one school name,
        // which leaves the name of s2 to come from elsewhere.
        seedUser(u"inv1"_s, {{"role", "investor"}, {"fullName", " مستثمر الأمل "}, {"name", "x"},
                             {"schoolIds", QJsonArray{"s1", "s2"}}, {"schoolNames", QJsonArray{"مدرسة الأمل"}}});
        // The schoolName here differs from the name in the document of s2, so a scope that gathers
        // both sources holds two names for this one school.
        seedUser(u"inv2"_s, {{"role", "investor"}, {"name", "شركة النور"}, {"schoolId", "s2"},
                             {"schoolName", "مدرسة البيان"}});
        seedUser(u"inv3"_s, {{"role", "investor"}, {"fullName", ""}, {"isInvestorAdministration", true},
                             {"schoolIds", QJsonArray{"s3"}}});
        // This user has a profile but no sign-in account, so a refusal of its user name can only
        // come from the stored profiles.
        seedUser(u"taken"_s, {{"role", "teacher"}, {"username", "taken.name"}, {"schoolId", "s1"}});
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة الأمل"}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"schoolName", " البيان الأهلية "}});
        StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"city", "بغداد"}});
        signInAdmin();
    }

    void signInAdmin()
    {
        wait(AuthService::auth().signInWithEmailAndPassword(email(u"norvo_admin"_s), u"admin-pass-1"_s));
    }

    // Every users document as stored, by path: two readings are equal only when nothing changed.
    static QByteArray usersTable()
    {
        // Reads with the service key instead of the client's session, so the result does not
        // depend on who is signed in. The updated_at column is part of each row, so a write that
        // stores equal data still shows when it moves that time.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=path,data,updated_at&collection_path=eq.users"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QStringList rows;
        for (const QJsonValue &row : QJsonDocument::fromJson(result.body).array())
            rows << QString::fromUtf8(QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact));
        // The request asks for no order, so the rows are sorted here; otherwise two readings of
        // the same table could differ. Within a row QJsonObject already keeps its keys sorted.
        rows.sort();
        return rows.join(u'\n').toUtf8();
    }

    // A missing field becomes an empty list, so a comparison with an empty QStringList does not
    // tell an absent field from an empty one.
    static QStringList texts(const QVariant &list) { return list.toStringList(); }

    QString adminUid;
};

// Each case spoils one input and keeps the others valid, so the message tells which check refused
// it.
struct CreateRefusalCase
{
    const char *name;
    QString fullName;
    QString username;
    QString password;
    QStringList investors;
    QString message;
};

void PrintTo(const CreateRefusalCase &c, std::ostream *os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that is already a Test. TestWithParam would
// bring in a second Test base.
class CommitteeCreateRefusal : public CommitteeAccountsTest, public ::testing::WithParamInterface<CreateRefusalCase> {};

TEST_P(CommitteeCreateRefusal, RefusesBeforeWritingAnything)
{
    const CreateRefusalCase &c = GetParam();
    const QByteArray before = usersTable();
    // The service takes the investors and the password before the user name, unlike the order of
    // the fields in the case. All three texts are QString, so a swap would still compile.
    EXPECT_EQ(norvoErrorOf(Service::createCommitteeAccount(c.fullName, c.investors, c.password, c.username)), c.message);
    EXPECT_EQ(usersTable(), before);
    // A blank user name has no address to try. The other cases use plain names, for which the
    // address can be built a second time; a generated one would never match an account made by the
    // call.
    if (!c.username.trimmed().isEmpty())
        EXPECT_FALSE(passwordWorks(Service::_committeeAuthEmail(c.username), c.password.trimmed()))
            << "no sign-in account was made";
}

// "12345   " has eight characters as typed but five after trimming, below the minimum of six. "
// Taken.Name " meets the stored "taken.name" only once it is trimmed and lower-cased.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CommitteeCreateRefusal,
    ::testing::Values(
        CreateRefusalCase{"NoName", u"  "_s, u"exam.one"_s, u"secret-1"_s, {u"inv1"_s}, u"اكتب اسم مسؤول اللجنة"_s},
        CreateRefusalCase{"NoUserName", u"لجنة"_s, u" "_s, u"secret-1"_s, {u"inv1"_s}, u"اكتب اسم المستخدم"_s},
        CreateRefusalCase{"ShortPasswordAfterTrimming", u"لجنة"_s, u"exam.one"_s, u"12345   "_s, {u"inv1"_s},
                          u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s},
        CreateRefusalCase{"NoInvestor", u"لجنة"_s, u"exam.one"_s, u"secret-1"_s, {}, u"اختر مستثمراً واحداً على الأقل"_s},
        CreateRefusalCase{"OnlyBlankInvestors", u"لجنة"_s, u"exam.one"_s, u"secret-1"_s, {u" "_s},
                          u"اختر مستثمراً واحداً على الأقل"_s},
        CreateRefusalCase{"TakenUserNameInOtherCase", u"لجنة"_s, u" Taken.Name "_s, u"secret-1"_s, {u"inv1"_s},
                          u"اسم المستخدم مستخدم سابقاً"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommitteeAccountsTest, CreatesTheSignInAccountAndItsProfile)
{
    // The list holds a duplicate and an id without a user. The duplicate is dropped and the first
    // position kept, while "ghost" stays among the stored ids but adds no name and no school.
    const QStringList investors{u"inv1"_s, u"inv2"_s, u"inv1"_s, u"ghost"_s};
    const QString uid = wait(Service::createCommitteeAccount(u"  لجنة الرصافة "_s, investors,
                                                             u" secret-1 "_s, u" Exam.One "_s));

    const QString mail = u"exam.one"_s + AppSettings::emailDomain();
    // Signing in with the trimmed password shows that the blanks were not stored, and that the
    // returned uid is the sign-in account's own id.
    EXPECT_EQ(StandIn::signIn(mail, u"secret-1"_s).value(u"user"_s).toObject().value(u"id"_s).toString(), uid);
    const QVariantMap profile = stored(u"users"_s, uid);
    EXPECT_EQ(profile.value(u"uid"_s), uid);
    EXPECT_EQ(profile.value(u"fullName"_s), u"لجنة الرصافة"_s);
    EXPECT_EQ(profile.value(u"name"_s), u"لجنة الرصافة"_s);
    EXPECT_EQ(profile.value(u"username"_s), u"exam.one"_s);
    EXPECT_EQ(profile.value(u"email"_s), mail);
    EXPECT_EQ(profile.value(u"role"_s), u"examCommittee"_s);
    EXPECT_EQ(profile.value(u"isActive"_s), true);
    EXPECT_EQ(profile.value(u"teacherPortalEnabled"_s), true);
    EXPECT_EQ(profile.value(u"mustChangePassword"_s), false);
    EXPECT_EQ(profile.value(u"committeeAccount"_s), true);
    EXPECT_EQ(texts(profile.value(u"investorIds"_s)), (QStringList{u"inv1"_s, u"inv2"_s, u"ghost"_s}));
    EXPECT_EQ(texts(profile.value(u"investorNames"_s)), (QStringList{u"مستثمر الأمل"_s, u"شركة النور"_s}));
    // Both investors bring s2, which is stored once.
    EXPECT_EQ(texts(profile.value(u"schoolIds"_s)), (QStringList{u"s1"_s, u"s2"_s}));
    // Three names stand for two schools. The list of inv1 and the document of s1 agree on the
    // first, the schoolName of inv2 gives the second, and the trimmed schoolName in the document
    // of s2 gives the third. The names therefore do not pair with schoolIds by position.
    EXPECT_EQ(texts(profile.value(u"schoolNames"_s)),
              (QStringList{u"مدرسة الأمل"_s, u"مدرسة البيان"_s, u"البيان الأهلية"_s}));
    EXPECT_FALSE(profile.value(u"createdAt"_s).toString().isEmpty());
    EXPECT_FALSE(profile.value(u"updatedAt"_s).toString().isEmpty());
    EXPECT_FALSE(profile.contains(u"password"_s));
    // Making a second account must not take over the client's session, or the administrator's next
    // call would run as the new committee.
    EXPECT_EQ(currentUid(), adminUid) << "the administrator stays signed in";
}

TEST_F(CommitteeAccountsTest, AnArabicUserNameSignsInThroughAGeneratedAddress)
{
    const QString uid = wait(Service::createCommitteeAccount(u"لجنة"_s, {u"inv2"_s}, u"secret-1"_s, u"لجنة الكرخ"_s));
    const QVariantMap profile = stored(u"users"_s, uid);
    EXPECT_EQ(profile.value(u"username"_s), u"لجنة الكرخ"_s);
    // The address cannot be computed again from the name, so it is read from the profile for the
    // password check.
    EXPECT_TRUE(profile.value(u"email"_s).toString().startsWith(u"exam."_s));
    EXPECT_TRUE(passwordWorks(profile.value(u"email"_s).toString(), u"secret-1"_s));
    // A second attempt would get a fresh generated address, so the sign-in side has no clash to
    // report. The user name in the stored profiles is what stops it.
    EXPECT_EQ(norvoErrorOf(Service::createCommitteeAccount(u"أخرى"_s, {u"inv2"_s}, u"secret-2"_s, u"لجنة الكرخ"_s)),
              u"اسم المستخدم مستخدم سابقاً"_s);
}

TEST_F(CommitteeAccountsTest, AnAccountOfAnotherRoleIsRefusedAndKeepsItsProfile)
{
    // The teacher's profile holds another user name, so only its role tells it apart.
    const QString teacher = account(email(u"ali.teacher"_s), u"teach-1"_s);
    seedUser(teacher, {{"uid", teacher}, {"username", "ali"}, {"role", "teacher"}, {"schoolId", "s1"}});
    const QByteArray before = usersTable();

    // The password given is the teacher's own, so a wrong password cannot be the reason for the
    // refusal.
    EXPECT_EQ(norvoErrorOf(Service::createCommitteeAccount(u"لجنة"_s, {u"inv1"_s}, u"teach-1"_s, u"ali.teacher"_s)),
              u"هذا الحساب مرتبط بمستخدم آخر في النظام"_s);
    EXPECT_EQ(usersTable(), before);
}

TEST_F(CommitteeAccountsTest, ARetryReusesTheAccountThatGotNoProfile)
{
    // An earlier attempt made the sign-in account and failed before its profile was written.
    const QString earlier = account(email(u"exam.two"_s), u"retry-12"_s);

    // With the same user name and password the call returns the earlier uid and writes the missing
    // profile under it.
    EXPECT_EQ(wait(Service::createCommitteeAccount(u"لجنة"_s, {u"inv1"_s}, u"retry-12"_s, u"exam.two"_s)), earlier);
    EXPECT_EQ(stored(u"users"_s, earlier).value(u"role"_s), u"examCommittee"_s);
}

// The earlier attempt's account is no one's: a retry with another password makes it afresh, and
// the first password opens nothing.
TEST_F(CommitteeAccountsTest, ARetryWithAnotherPasswordMakesTheAccountAfresh)
{
    const QString earlier = account(email(u"exam.two"_s), u"retry-12"_s);
    const QString uid = wait(Service::createCommitteeAccount(u"لجنة"_s, {u"inv1"_s}, u"other-12"_s, u"exam.two"_s));
    // A plain user name leads to the same address each time, so the new account takes the place of
    // the earlier one at that address and has its own uid.
    EXPECT_NE(uid, earlier);
    EXPECT_EQ(stored(u"users"_s, uid).value(u"role"_s), u"examCommittee"_s);
    EXPECT_TRUE(passwordWorks(email(u"exam.two"_s), u"other-12"_s));
    EXPECT_FALSE(passwordWorks(email(u"exam.two"_s), u"retry-12"_s));
}

TEST_F(CommitteeAccountsTest, ScopeOfInvestorsSkipsMissingOnesAndNamelessSchools)
{
    // The unknown id is passed over and the repeated one counts once. s3 keeps its id in the scope
    // although no name is found for it, and the nameless investor appears under the general word.
    const QVariantMap scope = wait(Service::resolveInvestorScope({u"ghost"_s, u"inv3"_s, u"inv3"_s}));
    EXPECT_EQ(texts(scope.value(u"schoolIds"_s)), QStringList{u"s3"_s});
    EXPECT_EQ(texts(scope.value(u"schoolNames"_s)), QStringList{});
    EXPECT_EQ(texts(scope.value(u"investorNames"_s)), QStringList{u"مستثمر"_s});
    // An investor that does not exist yields an empty scope and no error.
    EXPECT_EQ(texts(wait(Service::resolveInvestorScope({u"ghost"_s})).value(u"schoolIds"_s)), QStringList{});
}

TEST_F(CommitteeAccountsTest, UpdatingTheScopeRebindsAndLeavesTheSwitchesAlone)
{
    // Both switches start as false, the opposite of what a creation writes, so an update that
    // reset them would be noticed. The old updatedAt does the same for the time of change.
    seedUser(u"cm"_s, {{"uid", "cm"}, {"role", "examCommittee"}, {"fullName", "لجنة"}, {"isActive", false},
                       {"teacherPortalEnabled", false}, {"investorIds", QJsonArray{"inv1"}},
                       {"schoolIds", QJsonArray{"s1", "s2"}}, {"updatedAt", "2025-01-01T00:00:00.000Z"}});
    const QByteArray before = usersTable();
    EXPECT_EQ(norvoErrorOf(Service::updateCommitteeScope(u"cm"_s, {})), u"اختر مستثمراً واحداً على الأقل"_s);
    EXPECT_EQ(usersTable(), before);

    // The new scope replaces the old one: inv1 and its school s1 are gone afterwards, and the
    // repeated inv2 is stored once.
    wait(Service::updateCommitteeScope(u"cm"_s, {u"inv2"_s, u"inv2"_s}));
    const QVariantMap profile = stored(u"users"_s, u"cm"_s);
    EXPECT_EQ(texts(profile.value(u"investorIds"_s)), QStringList{u"inv2"_s});
    EXPECT_EQ(texts(profile.value(u"investorNames"_s)), QStringList{u"شركة النور"_s});
    EXPECT_EQ(texts(profile.value(u"schoolIds"_s)), QStringList{u"s2"_s});
    EXPECT_EQ(texts(profile.value(u"schoolNames"_s)), (QStringList{u"مدرسة البيان"_s, u"البيان الأهلية"_s}));
    EXPECT_NE(profile.value(u"updatedAt"_s), u"2025-01-01T00:00:00.000Z"_s);
    EXPECT_EQ(profile.value(u"isActive"_s), false);
    EXPECT_EQ(profile.value(u"teacherPortalEnabled"_s), false);
    EXPECT_EQ(profile.value(u"fullName"_s), u"لجنة"_s);
}

TEST_F(CommitteeAccountsTest, InvestorsOfEveryKindComeSortedByName)
{
    QStringList ids;
    // The ids are collected in the order the service returns them and are not sorted here, so the
    // comparison below tests the service's own sorting.
    for (const QueryDocumentSnapshot &investor : wait(Service::loadAllInvestors()))
        ids << investor.id();
    // inv3 has no name; then شركة before مستثمر; the teacher and the administrator are no investors.
    EXPECT_EQ(ids, (QStringList{u"inv3"_s, u"inv2"_s, u"inv1"_s}));
}

TEST_F(CommitteeAccountsTest, ThePortalSwitchHidesTheCommitteeWithoutDisablingIt)
{
    seedUser(u"cm"_s, {{"uid", "cm"}, {"role", "examCommittee"}, {"isActive", true}, {"teacherPortalEnabled", true}});
    wait(Service::setTeacherPortalEnabled(u"cm"_s, false));
    QVariantMap profile = stored(u"users"_s, u"cm"_s);
    EXPECT_EQ(profile.value(u"teacherPortalEnabled"_s), false);
    EXPECT_EQ(profile.value(u"isActive"_s), true);
    // The seeded profile has neither time, so any text here was written by the switch.
    EXPECT_FALSE(profile.value(u"teacherPortalUpdatedAt"_s).toString().isEmpty());
    EXPECT_FALSE(profile.value(u"updatedAt"_s).toString().isEmpty());

    wait(Service::setTeacherPortalEnabled(u"cm"_s, true));
    EXPECT_EQ(stored(u"users"_s, u"cm"_s).value(u"teacherPortalEnabled"_s), true);
}

TEST_F(CommitteeAccountsTest, TheCommitteeNamesItsSchoolsFromItsProfileElseTheirDocuments)
{
    // The administrator leaves first, so the school documents are read with the committee's own
    // session.
    wait(AuthService::signOut());
    const QString id = account(email(u"committee.a"_s), u"committee-1"_s);
    // Names pair with ids by position: the single name belongs to s2, the first id, and s1 and s3
    // are left without one.
    const QJsonObject profile{{"uid", id}, {"username", "committee.a"}, {"email", email(u"committee.a"_s)},
                              {"role", "examCommittee"}, {"schoolIds", QJsonArray{"s2", "s1", "s3"}},
                              {"schoolNames", QJsonArray{"مدرسة ب"}}};
    seedUser(id, profile);
    wait(AuthService::auth().signInWithEmailAndPassword(email(u"committee.a"_s), u"committee-1"_s));

    // Whole maps are compared, so an extra key would fail too. The options come sorted by name and
    // not in the order of the ids: the bare id "s3" precedes the Arabic names, and "مدرسة الأمل"
    // precedes "مدرسة ب".
    const auto option = [](const QString &id, const QString &name) {
        return QVariantMap{{u"id"_s, id}, {u"name"_s, name}};
    };
    // s2 by the profile's list, s1 by its document, s3 has no name anywhere.
    EXPECT_EQ(wait(Service::schoolOptionsForProfile(profile.toVariantMap())),
              (QList<QVariantMap>{option(u"s3"_s, u"s3"_s), option(u"s1"_s, u"مدرسة الأمل"_s),
                                  option(u"s2"_s, u"مدرسة ب"_s)}));
    // The profile's own school and name need no document.
    EXPECT_EQ(wait(Service::schoolOptionsForProfile({{u"schoolId"_s, u" s1 "_s}, {u"schoolName"_s, u"اسم الملف"_s}})),
              QList<QVariantMap>{option(u"s1"_s, u"اسم الملف"_s)});
}

} // namespace
