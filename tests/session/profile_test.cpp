#include "session_fixture.h"

namespace {

class ProfileTest : public SessionTest
{
protected:
    QString signInAs(const QString &name, const QJsonObject &record = {})
    {
        const QString uid = account(email(name), u"secret-1"_s);
        wait(AuthService::auth().signInWithEmailAndPassword(email(name), u"secret-1"_s));
        if (!record.isEmpty())
            seedUser(uid, record);
        return uid;
    }
};

TEST_F(ProfileTest, NobodySignedInHasNoProfile)
{
    EXPECT_FALSE(wait(AuthService::myProfile()).has_value());
}

TEST_F(ProfileTest, AnAccountWithoutRecordGetsTheDefaults)
{
    const QString uid = signInAs(u"lonely"_s);
    const std::optional<QVariantMap> profile = wait(AuthService::myProfileForGate());
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->value(u"uid"_s), uid);
    EXPECT_EQ(profile->value(u"email"_s), email(u"lonely"_s));
    EXPECT_EQ(profile->value(u"fullName"_s), u"مستخدم"_s);
    EXPECT_EQ(profile->value(u"name"_s), u"مستخدم"_s);
    EXPECT_EQ(profile->value(u"role"_s), QString());
    EXPECT_EQ(profile->value(u"mustChangePassword"_s), false);
    EXPECT_EQ(profile->value(u"schoolIds"_s).toList(), QVariantList());
    EXPECT_EQ(profile->value(u"schoolNames"_s).toList(), QVariantList());
    for (const QString &key : {u"studentId"_s, u"schoolId"_s, u"schoolName"_s, u"gradeName"_s, u"sectionId"_s, u"sectionName"_s}) {
        ASSERT_TRUE(profile->contains(key)) << key.toStdString();
        EXPECT_EQ(profile->value(key), QString()) << key.toStdString();
    }
}

TEST_F(ProfileTest, KeepsEveryFieldOfTheRecordAndFillsTheNames)
{
    signInAs(u"rich"_s, {{"name", u"ريم"_s}, {"role", "teacher"}, {"schoolIds", QJsonArray{"s1"}}, {"assignments", QJsonArray{QJsonObject{{"subject", "math"}}}}});
    const QVariantMap profile = *wait(AuthService::myProfile());
    EXPECT_EQ(profile.value(u"fullName"_s), u"ريم"_s);
    EXPECT_EQ(profile.value(u"name"_s), u"ريم"_s);
    EXPECT_EQ(profile.value(u"schoolIds"_s).toList(), QVariantList{u"s1"_s});
    EXPECT_EQ(profile.value(u"assignments"_s).toList().size(), 1);
}

TEST_F(ProfileTest, ARecordUnderAnotherIdIsCopiedToTheUserIdAtTheFirstLoad)
{
    const QString uid = account(email(u"moved"_s), u"secret-1"_s);
    seedUser(u"older"_s, {{"email", email(u"moved"_s)}, {"password", "secret-1"}, {"role", "monitor"}, {"fullName", u"مراقب"_s}});
    wait(AuthService::auth().signInWithEmailAndPassword(email(u"moved"_s), u"secret-1"_s));

    const QVariantMap first = *wait(AuthService::myProfile());
    EXPECT_EQ(first.value(u"role"_s), u"monitor"_s);
    EXPECT_EQ(first.value(u"uid"_s), uid);
    const QVariantMap copy = stored(u"users"_s, uid);
    EXPECT_EQ(copy.value(u"role"_s), u"monitor"_s);
    EXPECT_EQ(copy.value(u"uid"_s), uid);

    StandIn::seedDocument(u"users"_s, u"older"_s, {{"email", email(u"moved"_s)}, {"role", "examCommittee"}});
    EXPECT_EQ(wait(AuthService::myProfile())->value(u"role"_s), u"monitor"_s); // read from the copy
}

TEST_F(ProfileTest, TheAdministratorsRoleIsRestored)
{
    const QString uid = signInAs(AppSettings::adminUsername(), {{"role", "teacher"}, {"username", "someone"}, {"isActive", false}});
    const QVariantMap profile = *wait(AuthService::myProfile());
    EXPECT_EQ(profile.value(u"role"_s), u"superAdmin"_s);
    EXPECT_EQ(profile.value(u"username"_s), AppSettings::adminUsername());
    EXPECT_EQ(profile.value(u"isActive"_s), true);
    const QVariantMap record = stored(u"users"_s, uid);
    EXPECT_EQ(record.value(u"role"_s), u"superAdmin"_s);
    EXPECT_EQ(record.value(u"username"_s), AppSettings::adminUsername());
    EXPECT_EQ(record.value(u"isActive"_s), true);
}

class StudentActivity : public ProfileTest
{
protected:
    static bool stamped(const QVariantMap &doc)
    {
        return !doc.value(u"lastSeenAt"_s).toString().isEmpty() && doc.value(u"lastSeen"_s) == doc.value(u"lastSeenAt"_s);
    }
};

TEST_F(StudentActivity, StampsTheUserAndTheStudentDocumentOnlyForStudents)
{
    const QString uid = signInAs(u"pupil"_s, {{"role", "student"}, {"studentId", "st1"}});
    StandIn::seedDocument(u"students"_s, u"st1"_s, {{"name", u"طالب"_s}});
    StandIn::seedDocument(u"students"_s, u"st-other"_s, {{"userUid", uid}});

    wait(AuthService::recordCurrentStudentActivity({{u"role"_s, u"teacher"_s}, {u"studentId"_s, u"st1"_s}}));
    EXPECT_FALSE(stamped(stored(u"users"_s, uid)));

    wait(AuthService::recordCurrentStudentActivity(*wait(AuthService::myProfile())));
    EXPECT_TRUE(stamped(stored(u"users"_s, uid)));
    EXPECT_TRUE(stamped(stored(u"students"_s, u"st1"_s)));
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"name"_s), u"طالب"_s);
    EXPECT_FALSE(stamped(stored(u"students"_s, u"st-other"_s)));
}

TEST_F(StudentActivity, FindsTheStudentDocumentByUserIdThenUserName)
{
    const QString uid = signInAs(u"pupil2"_s, {{"role", "student"}, {"username", "pupil2"}});
    StandIn::seedDocument(u"students"_s, u"by-name"_s, {{"username", "pupil2"}});
    wait(AuthService::recordCurrentStudentActivity({{u"username"_s, u" Pupil2 "_s}}));
    EXPECT_TRUE(stamped(stored(u"students"_s, u"by-name"_s)));

    StandIn::seedDocument(u"students"_s, u"by-uid"_s, {{"userUid", uid}});
    StandIn::seedDocument(u"students"_s, u"by-name"_s, {{"username", "pupil2"}});
    wait(AuthService::recordCurrentStudentActivity({{u"role"_s, u" Student"_s}, {u"username"_s, u"pupil2"_s}}));
    EXPECT_TRUE(stamped(stored(u"students"_s, u"by-uid"_s)));
    EXPECT_FALSE(stamped(stored(u"students"_s, u"by-name"_s)));
}

TEST_F(StudentActivity, AMissingStudentDocumentIsNotCreatedAndTheLookupRuns)
{
    const QString uid = signInAs(u"pupil3"_s, {{"role", "student"}});
    StandIn::seedDocument(u"students"_s, u"real"_s, {{"userUid", uid}});
    StandIn::seedDocument(u"students"_s, u"gone"_s, {{"_deleted", true}});
    wait(AuthService::recordCurrentStudentActivity({{u"studentId"_s, u"gone"_s}}));
    EXPECT_EQ(stored(u"students"_s, u"gone"_s).value(u"_deleted"_s), true);
    EXPECT_FALSE(stamped(stored(u"students"_s, u"gone"_s)));
    EXPECT_TRUE(stamped(stored(u"students"_s, u"real"_s)));
}

TEST_F(StudentActivity, SignInStampsBothUsersDocumentsOfAStudentFoundUnderAnOlderId)
{
    const QString uid = account(email(u"kid"_s), u"secret-1"_s);
    seedUser(u"older-kid"_s, {{"username", "kid"}, {"password", "secret-1"}, {"role", "student"}});
    wait(AuthService::signIn(u"kid"_s, u"secret-1"_s));
    EXPECT_TRUE(stamped(stored(u"users"_s, uid)));
    EXPECT_TRUE(stamped(stored(u"users"_s, u"older-kid"_s)));
}

} // namespace
