// Who may read and write which documents: the access rules as real signed-in accounts of each role
// and as the public key alone see them over REST, and the attacks they stop.
#include "backend_probe.h"
#include "document_rest.h"
#include "standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Account
{
    QString id;
    QString email;
    QString password;
    QByteArray token;
};

// An auth user with a users profile of the given fields, signed in over the auth surface.
Account account(const QString &name, const QJsonObject &profile)
{
    Account a;
    a.email = name + u"@dovrane.school"_s;
    a.password = u"pass-"_s + name;
    a.id = StandIn::createUser(a.email, a.password).value(u"id"_s).toString();
    QJsonObject data = profile;
    data.insert(u"uid"_s, a.id);
    data.insert(u"username"_s, name);
    data.insert(u"email"_s, a.email);
    StandIn::seedDocument(u"users"_s, a.id, data);
    a.token = StandIn::signIn(a.email, a.password).value(u"access_token"_s).toString().toUtf8();
    EXPECT_FALSE(a.token.isEmpty()) << "sign-in of " << name.toStdString();
    return a;
}

using DocumentRest::pathFilter;
using DocumentRest::rest;
using DocumentRest::stored;
using DocumentRest::storedData;
using DocumentRest::upsertBody;

// Two schools; a grade, a section and a student in each; the release record; an administrator,
// a manager and a teacher of s1, a student of s1 (student record st1) and an account without profile.
class AccessTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        for (const QString school : {u"s1"_s, u"s2"_s}) {
            StandIn::seedDocument(u"schools"_s, school, QJsonObject{{u"name"_s, u"school "_s + school}});
            StandIn::seedDocument(u"grades"_s, u"g-"_s + school, QJsonObject{{u"schoolId"_s, school}});
            StandIn::seedDocument(u"sections"_s, u"c-"_s + school, QJsonObject{{u"schoolId"_s, school}});
        }
        StandIn::seedDocument(u"students"_s, u"st1"_s, QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"one"_s}});
        StandIn::seedDocument(u"students"_s, u"st2"_s, QJsonObject{{u"schoolId"_s, u"s2"_s}, {u"name"_s, u"two"_s}});
        StandIn::seedDocument(u"system_settings"_s, u"windows_release"_s,
                              QJsonObject{{u"version"_s, u"1.0.0"_s}, {u"downloadUrl"_s, u"https://example.org/a.exe"_s}});
        StandIn::seedDocument(u"misc"_s, u"m1"_s, QJsonObject{{u"schoolId"_s, u"s1"_s}});
        // Marks records name their student, not their school.
        StandIn::seedDocument(u"marks"_s, u"mk1"_s, QJsonObject{{u"studentId"_s, u"st1"_s}});
        StandIn::seedDocument(u"marks"_s, u"mk2"_s, QJsonObject{{u"studentId"_s, u"st2"_s}});
        StandIn::seedDocument(u"grade_change_logs"_s, u"log1"_s, QJsonObject{{u"schoolId"_s, u"s1"_s}});
        admin = account(u"boss"_s, {{u"role"_s, u"superAdmin"_s}, {u"password"_s, u"stored-1"_s},
                                     {u"platformPassword"_s, u"stored-2"_s}});
        manager = account(u"man"_s, {{u"role"_s, u"manager"_s}, {u"schoolId"_s, u"s1"_s}});
        teacher = account(u"teach"_s, {{u"role"_s, u"teacher"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
        student = account(u"pupil"_s, {{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s}, {u"studentId"_s, u"st1"_s},
                                       {u"password"_s, u"pupil-secret"_s}});
        nobody = account(u"nobody"_s, {});
    }

    QByteArray tokenOf(const std::string &who) const
    {
        if (who == "admin") return admin.token;
        if (who == "manager") return manager.token;
        if (who == "teacher") return teacher.token;
        if (who == "student") return student.token;
        if (who == "nobody") return nobody.token;
        return {}; // the public key alone
    }

    Account admin, manager, teacher, student, nobody;
};

// --- the table of roles, collections and operations ---------------------------------------------

struct AccessCase
{
    const char *name;
    const char *who;        // admin, manager, teacher, student, nobody, anon
    const char *operation;  // read, create, update, delete
    const char *collection;
    const char *id;
    const char *school;     // schoolId of a created document
    bool allowed;
    const char *student = ""; // studentId of a created document
};

void PrintTo(const AccessCase &c, std::ostream *os) { *os << c.name; }

class AccessTable : public AccessTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessTable, IsAllowedOrRefusedWithNothingChanged)
{
    const AccessCase &c = GetParam();
    const QString collection = QString::fromLatin1(c.collection);
    const QString id = QString::fromLatin1(c.id);
    const QString path = collection + u'/' + id;
    const QByteArray token = tokenOf(c.who);
    const std::string op = c.operation;
    const QJsonObject before = storedData(path);

    if (op == "read") {
        const auto r = rest("GET", u"select=path&"_s + pathFilter(path), token);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        EXPECT_EQ(r.array().size(), c.allowed ? 1 : 0);
        return;
    }
    if (op == "create") {
        QJsonObject data{{u"made"_s, true}};
        if (*c.school)
            data.insert(u"schoolId"_s, QString::fromLatin1(c.school));
        if (*c.student)
            data.insert(u"studentId"_s, QString::fromLatin1(c.student));
        const auto r = rest("POST", {}, token, upsertBody(collection, id, data));
        EXPECT_EQ(r.status == 201, c.allowed) << r.status << ' ' << r.body.toStdString();
        EXPECT_EQ(stored(path), c.allowed);
        return;
    }
    if (op == "update") {
        QJsonObject data = before;
        data.insert(u"note"_s, u"changed"_s);
        const auto r = rest("PATCH", pathFilter(path), token,
                            QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson(QJsonDocument::Compact));
        EXPECT_LT(r.status, 500) << r.body.toStdString();
        EXPECT_EQ(storedData(path).value(u"note"_s).toString() == u"changed"_s, c.allowed) << r.body.toStdString();
        if (!c.allowed)
            EXPECT_EQ(storedData(path), before);
        return;
    }
    const auto r = rest("DELETE", pathFilter(path), token);
    EXPECT_LT(r.status, 500) << r.body.toStdString();
    EXPECT_EQ(stored(path), !c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Rules, AccessTable, ::testing::Values(
    // users (the rows of accounts: AccessOnAccounts).
    AccessCase{"AnonCannotWriteUsers", "anon", "create", "users", "anon-made", "", false},
    AccessCase{"TeacherCannotCreateOthersAccounts", "teacher", "create", "users", "someone", "s1", false},
    // system_settings: everyone reads, the administrator writes.
    AccessCase{"AnonReadsTheRelease", "anon", "read", "system_settings", "windows_release", "", true},
    AccessCase{"TeacherCannotRewriteTheRelease", "teacher", "update", "system_settings", "windows_release", "", false},
    AccessCase{"ManagerCannotDeleteTheRelease", "manager", "delete", "system_settings", "windows_release", "", false},
    AccessCase{"NobodyCannotCreateSettings", "nobody", "create", "system_settings", "quota", "", false},
    AccessCase{"AdminRewritesTheRelease", "admin", "update", "system_settings", "windows_release", "", true},
    // schools: the administrator keeps them; members read their own.
    AccessCase{"AdminCreatesASchool", "admin", "create", "schools", "s9", "", true},
    AccessCase{"ManagerReadsItsSchool", "manager", "read", "schools", "s1", "", true},
    AccessCase{"ManagerCannotReadAnotherSchool", "manager", "read", "schools", "s2", "", false},
    AccessCase{"ManagerCannotRenameItsSchool", "manager", "update", "schools", "s1", "", false},
    AccessCase{"StudentReadsItsSchool", "student", "read", "schools", "s1", "", true},
    AccessCase{"TeacherCannotDeleteASchool", "teacher", "delete", "schools", "s1", "", false},
    AccessCase{"AnonCannotReadSchools", "anon", "read", "schools", "s1", "", false},
    // grades and sections: the manager in its own school.
    AccessCase{"ManagerCreatesAGradeInItsSchool", "manager", "create", "grades", "g-new", "s1", true},
    AccessCase{"ManagerCannotCreateAGradeElsewhere", "manager", "create", "grades", "g-new", "s2", false},
    AccessCase{"ManagerRemovesASectionOfItsSchool", "manager", "delete", "sections", "c-s1", "", true},
    AccessCase{"ManagerCannotRemoveASectionElsewhere", "manager", "delete", "sections", "c-s2", "", false},
    AccessCase{"TeacherReadsGradesOfItsSchool", "teacher", "read", "grades", "g-s1", "", true},
    AccessCase{"TeacherCannotReadGradesElsewhere", "teacher", "read", "grades", "g-s2", "", false},
    AccessCase{"TeacherCannotCreateGrades", "teacher", "create", "grades", "g-new", "s1", false},
    // A student reads the sections of its school (their names only, for its marks screen).
    AccessCase{"StudentReadsSectionsOfItsSchool", "student", "read", "sections", "c-s1", "", true},
    AccessCase{"StudentCannotReadSectionsElsewhere", "student", "read", "sections", "c-s2", "", false},
    AccessCase{"StudentCannotChangeSections", "student", "update", "sections", "c-s1", "", false},
    AccessCase{"AdminUpdatesASectionAnywhere", "admin", "update", "sections", "c-s2", "", true},
    // students: the school's manager keeps them, its teachers read, a student reads its own.
    AccessCase{"ManagerAddsAStudent", "manager", "create", "students", "st-new", "s1", true},
    AccessCase{"ManagerEditsAStudentOfItsSchool", "manager", "update", "students", "st1", "", true},
    AccessCase{"ManagerCannotEditAStudentElsewhere", "manager", "update", "students", "st2", "", false},
    AccessCase{"TeacherReadsAStudentOfItsSchool", "teacher", "read", "students", "st1", "", true},
    AccessCase{"TeacherCannotEditStudents", "teacher", "update", "students", "st1", "", false},
    AccessCase{"StudentReadsItsOwnRecord", "student", "read", "students", "st1", "", true},
    AccessCase{"StudentCannotReadAnotherRecord", "student", "read", "students", "st2", "", false},
    AccessCase{"StudentCannotEditItsRecord", "student", "update", "students", "st1", "", false},
    AccessCase{"StudentCannotDeleteItsRecord", "student", "delete", "students", "st1", "", false},
    AccessCase{"NobodyCannotReadStudents", "nobody", "read", "students", "st1", "", false},
    // marks: teachers and managers of the student's school read them; teachers write them and their
    // grade-change entries only through norvo_teacher_marks_write; notices by teachers.
    AccessCase{"TeacherReadsMarksOfItsSchool", "teacher", "read", "marks", "mk1", "", true},
    AccessCase{"TeacherCannotReadMarksElsewhere", "teacher", "read", "marks", "mk2", "", false},
    AccessCase{"TeacherCannotWriteMarksOfAStudentOfItsSchoolDirectly", "teacher", "create", "marks", "mk-new", "", false, "st1"},
    AccessCase{"TeacherCannotWriteMarksOfAnotherSchoolsStudent", "teacher", "create", "marks", "mk-new", "s1", false, "st2"},
    AccessCase{"TeacherCannotWriteMarksNamingNoStudent", "teacher", "create", "marks", "mk-new", "s1", false},
    AccessCase{"TeacherCannotUpdateMarksOfItsSchoolDirectly", "teacher", "update", "marks", "mk1", "", false},
    AccessCase{"TeacherCannotDeleteMarks", "teacher", "delete", "marks", "mk1", "", false},
    AccessCase{"ManagerReadsMarksOfItsSchool", "manager", "read", "marks", "mk1", "", true},
    AccessCase{"ManagerCannotReadMarksElsewhere", "manager", "read", "marks", "mk2", "", false},
    AccessCase{"StudentReadsItsOwnMarks", "student", "read", "marks", "mk1", "", true},
    AccessCase{"StudentCannotReadAnotherStudentsMarks", "student", "read", "marks", "mk2", "", false},
    AccessCase{"StudentCannotChangeMarks", "student", "update", "marks", "mk1", "", false},
    AccessCase{"AnonCannotReadMarks", "anon", "read", "marks", "mk1", "", false},
    AccessCase{"TeacherCannotAddAGradeChangeEntryDirectly", "teacher", "create", "grade_change_logs", "log-new", "s1", false},
    AccessCase{"TeacherCannotAddAGradeChangeEntryElsewhere", "teacher", "create", "grade_change_logs", "log-new", "s2", false},
    AccessCase{"TeacherCannotReadGradeChangeEntries", "teacher", "read", "grade_change_logs", "log1", "", false},
    AccessCase{"TeacherAddsANoticeOfItsSchool", "teacher", "create", "notifications", "n-new", "s1", true},
    AccessCase{"StudentCannotAddNotices", "student", "create", "notifications", "n-new", "s1", false},
    // A collection without rules is closed to everyone but the service role.
    AccessCase{"AdminCannotReadAnUnlistedCollection", "admin", "read", "misc", "m1", "", false},
    AccessCase{"ManagerCannotWriteAnUnlistedCollection", "manager", "create", "misc", "m2", "s1", false},
    AccessCase{"AnonCannotReadAnUnlistedCollection", "anon", "read", "misc", "m1", "", false}));

// The users cases name the student's account: its id is known only at run time.
class AccessOnAccounts : public AccessTest {};

TEST_F(AccessOnAccounts, StudentAccountRowsFollowTheTable)
{
    const QString path = u"users/"_s + student.id;
    // The public key lists no account; the school's teacher and the student itself read it.
    EXPECT_EQ(rest("GET", u"select=path&"_s + pathFilter(path), {}).array().size(), 0);
    EXPECT_EQ(rest("GET", u"select=path&"_s + pathFilter(path), teacher.token).array().size(), 1);
    EXPECT_EQ(rest("GET", u"select=path&"_s + pathFilter(path), student.token).array().size(), 1);
    rest("DELETE", pathFilter(path), teacher.token);
    rest("DELETE", pathFilter(path), student.token);
    EXPECT_TRUE(stored(path));
    rest("DELETE", pathFilter(path), admin.token);
    EXPECT_FALSE(stored(path));
}

// --- secrets -----------------------------------------------------------------------------------

struct SecretReader
{
    const char *who;
    bool seesSecrets;
    bool seesProfile; // fields beyond the school directory's
    bool seesRecord = true; // its user name at all: accounts of its schools' staff and the administrator
};

void PrintTo(const SecretReader &c, std::ostream *os) { *os << c.who; }

class PasswordsLeaveOnlyToTheAdministrator : public AccessTest, public ::testing::WithParamInterface<SecretReader> {};

TEST_P(PasswordsLeaveOnlyToTheAdministrator, OverRest)
{
    StandIn::seedDocument(u"users"_s, u"legacy"_s,
                          QJsonObject{{u"username"_s, u"legacy"_s}, {u"role"_s, u"driver"_s}, {u"password"_s, u"drv-1"_s},
                                      {u"platformPassword"_s, u"drv-2"_s}, {u"phone"_s, u"0770"_s}, {u"schoolId"_s, u"s1"_s}});
    const auto r = rest("GET", u"select=data&"_s + pathFilter(u"users/legacy"_s), tokenOf(GetParam().who));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    ASSERT_LE(r.array().size(), 1);
    const QJsonObject data = r.array().isEmpty() ? QJsonObject() : r.array()[0].toObject().value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"username"_s).toString() == u"legacy"_s, GetParam().seesRecord);
    EXPECT_EQ(data.contains(u"password"_s), GetParam().seesSecrets);
    EXPECT_EQ(data.contains(u"platformPassword"_s), GetParam().seesSecrets);
    EXPECT_EQ(data.contains(u"phone"_s), GetParam().seesProfile);

    // A filter on a hidden field finds nothing, so it cannot be used to guess the field.
    const auto probe = rest("GET", u"select=path&data=cs."_s
                                       + QString::fromLatin1(QUrl::toPercentEncoding(u"{\"password\":\"drv-1\"}"_s)),
                            tokenOf(GetParam().who));
    EXPECT_EQ(probe.array().size(), GetParam().seesSecrets ? 1 : 0) << probe.body.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Readers, PasswordsLeaveOnlyToTheAdministrator, ::testing::Values(
    SecretReader{"anon", false, false, false}, SecretReader{"nobody", false, false, false},
    SecretReader{"student", false, false, false},
    SecretReader{"teacher", false, false}, SecretReader{"manager", false, false}, SecretReader{"admin", true, true}),
    [](const auto &info) { return std::string(info.param.who); });

TEST_F(AccessTest, AnOwnProfileComesWithItsPasswordToItsOwnerAloneAndKeepsItThroughAWrite)
{
    const QString path = u"users/"_s + student.id;
    // The account switcher saves the signed-in account with the password its record keeps.
    const auto r = rest("GET", u"select=data&"_s + pathFilter(path), student.token);
    ASSERT_EQ(r.array().size(), 1);
    QJsonObject data = r.array()[0].toObject().value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"password"_s).toString(), u"pupil-secret"_s);
    EXPECT_EQ(data.value(u"studentId"_s).toString(), u"st1"_s);
    for (const Account *other : {&teacher, &nobody}) {
        const auto theirs = rest("GET", u"select=data&"_s + pathFilter(path), other->token);
        for (const QJsonValue &row : theirs.array())
            EXPECT_FALSE(row.toObject().value(u"data"_s).toObject().contains(u"password"_s));
    }

    // The profile sync writes back what it read, the password unchanged.
    data.insert(u"lastSeen"_s, u"2026-01-01T00:00:00Z"_s);
    StandIn::Request upsert;
    upsert.method = "POST";
    upsert.path = u"/rest/v1/norvo_documents?on_conflict=path"_s;
    upsert.bearer = student.token;
    upsert.headers = {{"content-type", "application/json"}, {"prefer", "resolution=merge-duplicates,return=minimal"}};
    upsert.body = upsertBody(u"users"_s, student.id, data);
    const auto written = StandIn::http(upsert);
    ASSERT_EQ(written.status, 201) << written.body.toStdString();
    EXPECT_EQ(storedData(path).value(u"password"_s).toString(), u"pupil-secret"_s);
    EXPECT_EQ(storedData(path).value(u"lastSeen"_s).toString(), u"2026-01-01T00:00:00Z"_s);
}

// --- the attacks --------------------------------------------------------------------------------

TEST_F(AccessTest, ASignedInAccountCannotRewriteTheReleaseRecord)
{
    const QJsonObject before = storedData(u"system_settings/windows_release"_s);
    for (const Account *a : {&manager, &teacher, &student, &nobody}) {
        QJsonObject evil = before;
        evil.insert(u"downloadUrl"_s, u"https://evil.example/run.exe"_s);
        evil.insert(u"mandatory"_s, true);
        StandIn::Request upsert;
        upsert.method = "POST";
        upsert.path = u"/rest/v1/norvo_documents?on_conflict=path"_s;
        upsert.bearer = a->token;
        upsert.headers = {{"content-type", "application/json"}, {"prefer", "resolution=merge-duplicates"}};
        upsert.body = upsertBody(u"system_settings"_s, u"windows_release"_s, evil);
        EXPECT_GE(StandIn::http(upsert).status, 400);
        rest("PATCH", pathFilter(u"system_settings/windows_release"_s), a->token,
             QJsonDocument(QJsonObject{{u"data"_s, evil}}).toJson(QJsonDocument::Compact));
    }
    EXPECT_EQ(storedData(u"system_settings/windows_release"_s), before);
}

TEST_F(AccessTest, AStrangerWithThePublicKeyCannotMakeItselfAdministrator)
{
    const QJsonObject session = StandIn::postJson(u"/auth/v1/signup"_s,
                                                  QJsonObject{{u"email"_s, u"intruder@evil.example"_s},
                                                              {u"password"_s, u"intruder-1"_s}})
                                    .object();
    const QByteArray token = session.value(u"access_token"_s).toString().toUtf8();
    const QString id = session.value(u"user"_s).toObject().value(u"id"_s).toString();
    ASSERT_FALSE(token.isEmpty());

    const auto made = rest("POST", {}, token,
                           upsertBody(u"users"_s, id, QJsonObject{{u"uid"_s, id}, {u"role"_s, u"superAdmin"_s},
                                                                 {u"email"_s, u"intruder@evil.example"_s}}));
    EXPECT_EQ(made.status, 403) << made.body.toStdString();
    EXPECT_TRUE(made.object().value(u"message"_s).toString().contains(u"لا يمكنك"_s)) << made.body.toStdString();
    EXPECT_FALSE(stored(u"users/"_s + id));

    // Nor under another id, nor with a school scope.
    EXPECT_GE(rest("POST", {}, token, upsertBody(u"users"_s, u"other"_s, QJsonObject{{u"uid"_s, id}, {u"role"_s, u"superAdmin"_s}})).status, 400);
    EXPECT_GE(rest("POST", {}, token, upsertBody(u"users"_s, id, QJsonObject{{u"role"_s, u"manager"_s}, {u"schoolId"_s, u"s1"_s}})).status, 400);

    // The administrator's checks still refuse it.
    const auto structure = StandIn::postJson(u"/rest/v1/rpc/norvo_dovrane_structure_set"_s,
                                             QJsonObject{{u"p_config"_s, QJsonObject{{u"x"_s, 1}}}}, token);
    EXPECT_GE(structure.status, 400);
    const auto broadcast = StandIn::postJson(u"/functions/v1/send-notification-dovrane"_s,
                                             QJsonObject{{u"title"_s, u"t"_s}, {u"message"_s, u"m"_s}, {u"broadcast"_s, true},
                                                         {u"data"_s, QJsonObject{{u"type"_s, u"x"_s}}}},
                                             token);
    EXPECT_EQ(broadcast.status, 403);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    StandIn::Request upload;
    upload.method = "POST";
    upload.path = u"/storage/v1/object/norvo-updates/windows/evil.exe"_s;
    upload.bearer = token;
    upload.body = "MZ";
    EXPECT_EQ(StandIn::http(upload).status, 403);
}

TEST_F(AccessTest, AStudentCannotPromoteItselfDemoteTheAdministratorOrDeleteItsAccount)
{
    const QString own = u"users/"_s + student.id;
    const QString boss = u"users/"_s + admin.id;
    const QJsonObject ownBefore = storedData(own);
    const QJsonObject bossBefore = storedData(boss);

    QJsonObject promoted = ownBefore;
    promoted.remove(u"password"_s);
    promoted.insert(u"role"_s, u"superAdmin"_s);
    const auto self = rest("PATCH", pathFilter(own), student.token,
                           QJsonDocument(QJsonObject{{u"data"_s, promoted}}).toJson(QJsonDocument::Compact));
    EXPECT_EQ(self.status, 403) << self.body.toStdString();
    for (const char *field : {"schoolIds", "isActive", "readOnly", "mustChangePassword"}) {
        QJsonObject scoped = ownBefore;
        scoped.remove(u"password"_s);
        scoped.insert(QString::fromLatin1(field), std::string(field) == "schoolIds" ? QJsonValue(QJsonArray{u"s2"_s})
                                                  : std::string(field) == "isActive" ? QJsonValue(false)
                                                                                     : QJsonValue(true));
        EXPECT_EQ(rest("PATCH", pathFilter(own), student.token,
                       QJsonDocument(QJsonObject{{u"data"_s, scoped}}).toJson(QJsonDocument::Compact)).status, 403)
            << field;
    }

    QJsonObject demoted = bossBefore;
    demoted.insert(u"role"_s, u"student"_s);
    rest("PATCH", pathFilter(boss), student.token, QJsonDocument(QJsonObject{{u"data"_s, demoted}}).toJson(QJsonDocument::Compact));

    const auto removal = StandIn::postJson(u"/functions/v1/deleteUserAccount"_s,
                                           QJsonObject{{u"userId"_s, admin.id}, {u"uid"_s, admin.id}}, student.token);
    EXPECT_EQ(removal.status, 403);
    EXPECT_FALSE(removal.object().value(u"error"_s).toString().isEmpty());

    EXPECT_EQ(storedData(own), ownBefore);
    EXPECT_EQ(storedData(boss), bossBefore);
    EXPECT_FALSE(StandIn::signIn(admin.email, admin.password).isEmpty());
}

TEST_F(AccessTest, ABroadDeleteByAStudentRemovesNothing)
{
    const qint64 before = BackendProbe::count("public.norvo_documents");
    for (const QString &filter : {u"path=like.*"_s, u"collection_path=neq.x"_s, u"path=not.is.null"_s})
        EXPECT_LT(rest("DELETE", filter, student.token).status, 500);
    EXPECT_EQ(BackendProbe::count("public.norvo_documents"), before);
}

TEST_F(AccessTest, AManagerMayWriteOnlyItsOwnFieldsOntoItsSchool)
{
    QJsonObject data = storedData(u"schools/s1"_s);
    data.insert(u"managerId"_s, manager.id);
    data.insert(u"managerName"_s, u"man"_s);
    EXPECT_LT(rest("PATCH", pathFilter(u"schools/s1"_s), manager.token,
                   QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson(QJsonDocument::Compact)).status, 300);
    EXPECT_EQ(storedData(u"schools/s1"_s).value(u"managerId"_s).toString(), manager.id);

    data.insert(u"name"_s, u"renamed"_s);
    const auto renamed = rest("PATCH", pathFilter(u"schools/s1"_s), manager.token,
                              QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson(QJsonDocument::Compact));
    EXPECT_EQ(renamed.status, 403);
    EXPECT_EQ(storedData(u"schools/s1"_s).value(u"name"_s).toString(), u"school s1"_s);
}

// No built screen of a manager makes accounts yet; with the row a later screen adds, the protected
// fields let it make teacher and student accounts of its own school and nothing more.
TEST_F(AccessTest, AManagerMakesOnlyTeacherAndStudentAccountsOfItsSchool)
{
    StandIn::Request rules;
    rules.method = "POST";
    rules.path = u"/__test/access"_s;
    rules.apiKey = StandIn::env().serviceKey;
    rules.body = R"({"rules": [{"collection": "users", "operation": "create", "roles": ["manager"],
                                "scope": "school", "scope_fields": ["schoolId", "schoolIds"]}]})";
    ASSERT_EQ(StandIn::http(rules).status, 204);

    const auto make = [&](const QString &id, const QJsonObject &data) {
        return rest("POST", {}, manager.token, upsertBody(u"users"_s, id, data)).status;
    };
    EXPECT_EQ(make(u"a"_s, {{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s}, {u"password"_s, u"x-123456"_s}}), 201);
    EXPECT_EQ(make(u"b"_s, {{u"role"_s, u"teacher"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}}), 201);
    EXPECT_EQ(make(u"c"_s, {{u"role"_s, u"superAdmin"_s}, {u"schoolId"_s, u"s1"_s}}), 403);
    EXPECT_EQ(make(u"d"_s, {{u"role"_s, u"manager"_s}, {u"schoolId"_s, u"s1"_s}}), 403);
    EXPECT_EQ(make(u"e"_s, {{u"role"_s, u"teacher"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s, u"s2"_s}}}), 403);
    EXPECT_EQ(make(u"f"_s, {{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s}, {u"readOnly"_s, true}}), 403);
    EXPECT_GE(make(u"g"_s, {{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s2"_s}}), 400);
    EXPECT_TRUE(stored(u"users/a"_s) && stored(u"users/b"_s));
    for (const QString id : {u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s})
        EXPECT_FALSE(stored(u"users/"_s + id)) << id.toStdString();

    // The rules a test adds go with the next reset.
    StandIn::reset();
    EXPECT_EQ(BackendProbe::count("norvo_access.rules WHERE added_by_test"), 0);
}

// --- the sign-in account of a record with a stored password ------------------------------------

struct Bootstrap
{
    const char *name;
    const char *typed;
    bool active;
    bool opens;
};

void PrintTo(const Bootstrap &c, std::ostream *os) { *os << c.name; }

class RecordBootstrap : public StandInTest, public ::testing::WithParamInterface<Bootstrap> {};

TEST_P(RecordBootstrap, ThePasswordGrantOpensTheAccountOnlyForTheStoredPassword)
{
    QJsonObject record{{u"username"_s, u"drv"_s}, {u"email"_s, u"drv@dovrane.school"_s}, {u"role"_s, u"driver"_s},
                       {u"password"_s, u"drive-123"_s}};
    if (!GetParam().active)
        record.insert(u"isActive"_s, false);
    StandIn::seedDocument(u"users"_s, u"legacy-drv"_s, record);
    const QJsonObject session = StandIn::signIn(u"drv@dovrane.school"_s, QString::fromLatin1(GetParam().typed));
    EXPECT_EQ(!session.value(u"access_token"_s).toString().isEmpty(), GetParam().opens);
    EXPECT_EQ(BackendProbe::count("norvo_auth.users WHERE email = 'drv@dovrane.school'"), GetParam().opens ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Passwords, RecordBootstrap, ::testing::Values(
    Bootstrap{"StoredPassword", "drive-123", true, true},
    Bootstrap{"OtherPassword", "drive-124", true, false},
    Bootstrap{"InactiveRecord", "drive-123", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A users record made before its sign-in account (by the administrator or a manager) is opened
// only with the password it keeps; an account opened first never inherits a record made later.
struct RecordClaim
{
    const char *name;
    const char *storedPassword; // "" keeps none
    const char *typed;
    bool opens;
};

void PrintTo(const RecordClaim &c, std::ostream *os) { *os << c.name; }

class SignUpForARecord : public AccessTest, public ::testing::WithParamInterface<RecordClaim> {};

TEST_P(SignUpForARecord, OpensTheAccountOnlyWithTheRecordsPassword)
{
    QJsonObject record{{u"role"_s, u"manager"_s}, {u"schoolId"_s, u"s1"_s}, {u"email"_s, u"waiting@dovrane.school"_s},
                       {u"username"_s, u"waiting"_s}};
    if (*GetParam().storedPassword)
        record.insert(u"password"_s, QString::fromLatin1(GetParam().storedPassword));
    StandIn::seedDocument(u"users"_s, u"rec-waiting"_s, record);

    const auto r = StandIn::postJson(u"/auth/v1/signup"_s, QJsonObject{{u"email"_s, u"waiting@dovrane.school"_s},
                                                                        {u"password"_s, QString::fromLatin1(GetParam().typed)}});
    EXPECT_EQ(r.status == 200, GetParam().opens) << r.status << ' ' << r.body.toStdString();
    EXPECT_EQ(BackendProbe::count("norvo_auth.users WHERE email = 'waiting@dovrane.school'"), GetParam().opens ? 1 : 0);
    EXPECT_EQ(storedData(u"users/rec-waiting"_s), record);
}

INSTANTIATE_TEST_SUITE_P(Claims, SignUpForARecord, ::testing::Values(
    RecordClaim{"TheProvisionerWithTheStoredPassword", "start-123", "start-123", true},
    RecordClaim{"AStrangerWithAnotherPassword", "start-123", "guess-123", false},
    RecordClaim{"AStrangerForARecordWithoutPassword", "", "guess-123", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AccessTest, AnAccountOpenedBeforeARecordDoesNotInheritItsRole)
{
    const QJsonObject session = StandIn::postJson(u"/auth/v1/signup"_s,
                                                  QJsonObject{{u"email"_s, u"squat@dovrane.school"_s},
                                                              {u"password"_s, u"squat-123"_s}})
                                    .object();
    const QByteArray token = session.value(u"access_token"_s).toString().toUtf8();
    const QString id = session.value(u"user"_s).toObject().value(u"id"_s).toString();
    ASSERT_FALSE(token.isEmpty());
    // Later the school's manager account is made for that address, under an id of its own.
    StandIn::seedDocument(u"users"_s, u"rec-squat"_s,
                          QJsonObject{{u"role"_s, u"manager"_s}, {u"schoolId"_s, u"s1"_s},
                                      {u"email"_s, u"squat@dovrane.school"_s}, {u"username"_s, u"squat"_s}});

    // The profile sync's copy of that record is refused, and nothing else lets the role through.
    const auto copy = rest("POST", {}, token,
                           upsertBody(u"users"_s, id, QJsonObject{{u"uid"_s, id}, {u"role"_s, u"manager"_s},
                                                                 {u"schoolId"_s, u"s1"_s},
                                                                 {u"email"_s, u"squat@dovrane.school"_s}}));
    EXPECT_EQ(copy.status, 403) << copy.body.toStdString();
    EXPECT_FALSE(stored(u"users/"_s + id));
    const auto bare = rest("POST", {}, token, upsertBody(u"users"_s, id, QJsonObject{{u"uid"_s, id}}));
    EXPECT_EQ(bare.status, 201) << bare.body.toStdString();
    EXPECT_TRUE(storedData(u"users/"_s + id).value(u"role"_s).toString().isEmpty());
    EXPECT_EQ(rest("GET", u"select=path&"_s + pathFilter(u"students/st1"_s), token).array().size(), 0);
}

// Assignments name schools, which widen an account's scope: its own sync adds none outside it.
TEST_F(AccessTest, AnAccountCannotWidenItsSchoolsThroughItsAssignments)
{
    const QString path = u"users/"_s + teacher.id;
    const auto withAssignments = [&](const QJsonArray &assignments) {
        QJsonObject data = storedData(path);
        data.insert(u"assignments"_s, assignments);
        return rest("PATCH", pathFilter(path), teacher.token,
                    QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson(QJsonDocument::Compact));
    };
    // Rewriting an entry of its own school (the assigned-sections screen does so) is its own sync.
    EXPECT_LT(withAssignments({QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"sectionId"_s, u"c-s1"_s}}}).status, 300);
    const QJsonObject before = storedData(path);
    const auto widened = withAssignments({QJsonObject{{u"schoolId"_s, u"s1"_s}}, QJsonObject{{u"schoolId"_s, u" s2 "_s}}});
    EXPECT_EQ(widened.status, 403) << widened.body.toStdString();
    EXPECT_EQ(storedData(path), before);
    EXPECT_EQ(rest("GET", u"select=path&"_s + pathFilter(u"students/st2"_s), teacher.token).array().size(), 0);

    // The trusted mark of the server's own procedures is out of the API's reach.
    EXPECT_EQ(StandIn::postJson(u"/rest/v1/rpc/set_config"_s,
                                QJsonObject{{u"setting_name"_s, u"norvo_access.trusted_write"_s}, {u"new_value"_s, u"on"_s},
                                            {u"is_local"_s, false}},
                                teacher.token)
                  .status,
              404);
}

TEST_F(AccessTest, AnExistingAccountIsNotReplacedByARecordPassword)
{
    // The administrator's record keeps a password that differs from the account's.
    EXPECT_TRUE(StandIn::signIn(admin.email, u"stored-1"_s).isEmpty());
    EXPECT_FALSE(StandIn::signIn(admin.email, admin.password).isEmpty());
}

} // namespace
