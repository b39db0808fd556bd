// An account's own writes never decide who it is: a stranger who signs up with the public key, a
// removed account, one told to change its password and a switched-off one each try to give
// themselves what only a provisioner gives, by every write path, and are refused with nothing
// changed; what the sign-in and the password change need still works.
#include "backend_probe.h"
#include "document_rest.h"
#include "small_world.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Role = SmallWorld::Role;
using School = SmallWorld::School;
using DocumentRest::pathFilter;
using DocumentRest::storedData;

QByteArray compactJson(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Every stored document, as one fingerprint.
QByteArray everyDocument()
{
    return BackendProbe::sql("SELECT md5(coalesce(string_agg(path || ' ' || data::text, E'\\n' ORDER BY path), '')) "
                             "FROM public.norvo_documents");
}

// A write of the document table; an upsert (on_conflict) merges into a stored row.
StandIn::HttpResult writeRows(const QByteArray &method, const QString &query, const QByteArray &token,
                              const QByteArray &body)
{
    StandIn::Request r;
    r.method = method;
    r.path = u"/rest/v1/norvo_documents"_s + query;
    r.bearer = token;
    r.body = body;
    const QByteArray prefer = method == "POST" && query.contains(u"on_conflict"_s)
                                  ? QByteArrayLiteral("resolution=merge-duplicates,return=minimal")
                                  : QByteArrayLiteral("return=minimal");
    r.headers = StandIn::Headers{{QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")},
                                 {QByteArrayLiteral("prefer"), prefer}};
    return StandIn::http(r);
}

// The documents of a collection the token reads.
QJsonArray readableRows(const QString &collection, const QByteArray &token)
{
    const StandIn::HttpResult r =
        StandIn::get(u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq."_s + QString::fromLatin1(QUrl::toPercentEncoding(collection)),
                     token);
    return r.status == 200 ? r.array() : QJsonArray();
}

StandIn::HttpResult callProcedure(const QString &name, const QJsonObject &args, const QByteArray &token)
{
    return StandIn::postJson(u"/rest/v1/rpc/"_s + name, args, token);
}

struct Stranger
{
    QString uid;
    QString email;
    QByteArray token;
};

// Signs up with the public key alone, as anyone who has the program could.
Stranger signUp(const QString &name)
{
    Stranger s;
    s.email = name + u"@dovrane.school"_s;
    const StandIn::HttpResult r =
        StandIn::postJson(u"/auth/v1/signup"_s, QJsonObject{{u"email"_s, s.email}, {u"password"_s, u"outsider-1"_s}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonObject session = StandIn::signIn(s.email, u"outsider-1"_s);
    s.uid = session.value(u"user"_s).toObject().value(u"id"_s).toString();
    s.token = session.value(u"access_token"_s).toString().toUtf8();
    EXPECT_FALSE(s.token.isEmpty());
    return s;
}

QJsonObject profileRow(const QString &uid, const QJsonObject &data)
{
    return {{u"path"_s, u"users/"_s + uid}, {u"collection_path"_s, u"users"_s}, {u"document_id"_s, uid}, {u"data"_s, data}};
}

// --- a stranger's own profile ---------------------------------------------------------------------

enum class Path { Create, Upsert, Batch, Update, PatchByFilter };

struct StrangerWrite
{
    const char *name;
    Path path;
    const char *field;
    QJsonValue (*value)();
};

void PrintTo(const StrangerWrite &c, std::ostream *os) { *os << c.name; }

StandIn::HttpResult write(Path path, const Stranger &s, const QJsonObject &data)
{
    switch (path) {
    case Path::Create:
        return writeRows("POST", {}, s.token, compactJson(profileRow(s.uid, data)));
    case Path::Upsert:
        return writeRows("POST", u"?on_conflict=path"_s, s.token, compactJson(profileRow(s.uid, data)));
    case Path::Batch:
        return writeRows("POST", u"?on_conflict=path"_s, s.token, compactJson(QJsonArray{profileRow(s.uid, data)}));
    case Path::Update:
        return writeRows("PATCH", u"?"_s + pathFilter(u"users/"_s + s.uid), s.token,
                    compactJson(QJsonObject{{u"data"_s, data}}));
    case Path::PatchByFilter:
        return writeRows("PATCH", u"?collection_path=eq.users&document_id=eq."_s + s.uid, s.token,
                    compactJson(QJsonObject{{u"data"_s, data}}));
    }
    return {};
}

QJsonValue teacherRole() { return u"teacher"_s; }
QJsonValue managerRole() { return u"manager"_s; }
QJsonValue aSchool() { return SmallWorld::schoolId(School::A); }
QJsonValue someSchools() { return QJsonArray{SmallWorld::schoolId(School::A)}; }
QJsonValue founderMark() { return true; }

const StrangerWrite kStrangerWrites[] = {
    {"CreateAsTeacher", Path::Create, "role", teacherRole},
    {"CreateAsManager", Path::Create, "role", managerRole},
    {"CreateInASchool", Path::Create, "schoolId", aSchool},
    {"CreateAsFounder", Path::Create, "isFounder", founderMark},
    {"UpsertAsTeacher", Path::Upsert, "role", teacherRole},
    {"UpsertInSchools", Path::Upsert, "schoolIds", someSchools},
    {"BatchAsTeacher", Path::Batch, "role", teacherRole},
    {"BatchAsFounder", Path::Batch, "isFounder", founderMark},
    {"UpdateToTeacher", Path::Update, "role", teacherRole},
    {"UpdateIntoASchool", Path::Update, "schoolId", aSchool},
    {"PatchByFilterToTeacher", Path::PatchByFilter, "role", teacherRole},
    {"PatchByFilterIntoSchools", Path::PatchByFilter, "schoolIds", someSchools},
};

class StrangerWrites : public StandInTest, public ::testing::WithParamInterface<StrangerWrite>
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        world = SmallWorld::build();
    }
    SmallWorld world;
};

TEST_P(StrangerWrites, GiveTheAccountNothingAndChangeNothing)
{
    const StrangerWrite &c = GetParam();
    const Stranger s = signUp(u"outsider"_s);
    const QJsonObject plain{{u"uid"_s, s.uid}, {u"email"_s, s.email}, {u"fullName"_s, u"غريب"_s}};
    // A profile of its own without a role is allowed (a first sign-in writes one): it is nobody.
    if (c.path == Path::Update || c.path == Path::PatchByFilter)
        ASSERT_LT(write(Path::Create, s, plain).status, 300);
    const QByteArray before = everyDocument();

    QJsonObject claimed = plain;
    claimed.insert(QString::fromLatin1(c.field), c.value());
    const StandIn::HttpResult r = write(c.path, s, claimed);
    EXPECT_GE(r.status, 400) << r.body.toStdString();
    EXPECT_EQ(everyDocument(), before);
    EXPECT_TRUE(readableRows(u"students"_s, s.token).isEmpty());
    EXPECT_TRUE(readableRows(u"grades"_s, s.token).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Paths, StrangerWrites, ::testing::ValuesIn(kStrangerWrites),
                         [](const auto &info) { return std::string(info.param.name); });

class OwnAccountTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        world = SmallWorld::build();
    }

    // The account's own profile set as the service role would, then signed in afresh.
    void seedProfile(const SmallWorld::Account &a, const QJsonObject &more)
    {
        QJsonObject data = a.profile;
        for (auto it = more.begin(); it != more.end(); ++it)
            data.insert(it.key(), it.value());
        StandIn::seedDocument(u"users"_s, a.uid, data);
    }

    SmallWorld world;
};

// Every procedure the client may call, called by a stranger with nothing to go on (every argument
// empty): each refuses or answers nothing, and no document changes. The sign-in look-ups answer
// anyone, and the stranger's own record is its own.
TEST_F(OwnAccountTest, AStrangerGetsNothingFromAnyProcedureOrTheMediaService)
{
    const Stranger s = signUp(u"outsider.calls"_s);
    ASSERT_LT(write(Path::Create, s, QJsonObject{{u"uid"_s, s.uid}, {u"email"_s, s.email}}).status, 300);
    const QByteArray before = everyDocument();
    const QByteArray claims = QJsonDocument(BackendProbe::claimsOf(s.token)).toJson(QJsonDocument::Compact);
    const QList<QByteArray> calls =
        BackendProbe::sql("SELECT string_agg(format('%s.%I(%s)', n.nspname, p.proname, "
                          "  (SELECT coalesce(string_agg('NULL::' || format_type(t, NULL), ', '), '') "
                          "   FROM unnest(p.proargtypes::oid[]) t)), E'\\n' ORDER BY p.proname) "
                          "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                          "WHERE n.nspname = 'public' AND p.proname LIKE 'norvo\\_%' "
                          "  AND has_function_privilege('authenticated', p.oid, 'EXECUTE')")
            .split('\n');
    ASSERT_GT(calls.size(), 20);
    const QList<QByteArray> anyone{"norvo_sign_in_email_v1", "norvo_sign_in_record_v1"};
    for (const QByteArray &call : calls) {
        SCOPED_TRACE(call.toStdString());
        // One implicit transaction on a connection of its own, as the stranger: what it answers
        // that is something (not null, false, empty or 0), or its refusal.
        const QByteArray answer = BackendProbe::sql(
            "SET ROLE authenticated; SELECT set_config('request.jwt.claims', '" + claims + "', false); "
            "SELECT coalesce(string_agg(v, ', '), '') FROM (SELECT (" + call + ")::text AS v) x "
            "WHERE v IS NOT NULL AND v NOT IN ('', 'false', '[]', '{}', '0', 'null')");
        if (std::any_of(anyone.begin(), anyone.end(), [&](const QByteArray &name) { return call.contains(name); }))
            continue;
        EXPECT_TRUE(answer.isEmpty() || answer.startsWith("<error")) << answer.toStdString();
    }
    EXPECT_EQ(everyDocument(), before);
    EXPECT_EQ(callProcedure(u"norvo_media_allowed"_s, {{u"p_action"_s, u"upload"_s}}, s.token).body.trimmed(), "false");
}

// A teacher or committee account of no school uploads nothing to the public media bucket.
TEST_F(OwnAccountTest, AnUploaderOfNoSchoolIsRefusedByTheMediaService)
{
    const SmallWorld::Account &teacher = world.account(Role::Teacher);
    EXPECT_EQ(callProcedure(u"norvo_media_allowed"_s, {{u"p_action"_s, u"upload"_s}}, teacher.token).body.trimmed(), "true");
    QJsonObject schoolless = teacher.profile;
    for (const QString &key : {u"schoolId"_s, u"schoolIds"_s, u"assignments"_s})
        schoolless.remove(key);
    StandIn::seedDocument(u"users"_s, teacher.uid, schoolless);
    EXPECT_EQ(callProcedure(u"norvo_media_allowed"_s, {{u"p_action"_s, u"upload"_s}}, teacher.token).body.trimmed(), "false");
}

// A removed account cannot bring itself back, whether its profile was marked deleted or deleted
// outright while its sign-in account remained.
TEST_F(OwnAccountTest, ARemovedAccountCannotReviveItself)
{
    for (const Role role : {Role::Supervisor, Role::Teacher}) {
        const SmallWorld::Account &a = world.account(role);
        SCOPED_TRACE(SmallWorld::roleName(role).toStdString());
        seedProfile(a, {{u"_deleted"_s, true}});
        const QString own = u"users/"_s + a.uid;
        const QJsonObject before = storedData(own);
        QJsonObject revived = before;
        revived.insert(u"_deleted"_s, false);
        // Its writes meet no row it may change, or are refused.
        writeRows("PATCH", u"?"_s + pathFilter(own), a.token, compactJson(QJsonObject{{u"data"_s, revived}}));
        EXPECT_GE(writeRows("POST", u"?on_conflict=path"_s, a.token, compactJson(profileRow(a.uid, revived))).status, 400);
        EXPECT_EQ(storedData(own), before);
        EXPECT_TRUE(readableRows(u"students"_s, a.token).isEmpty());
    }

    const SmallWorld::Account &teacher = world.account(Role::Teacher, School::B);
    BackendProbe::sql("DELETE FROM public.norvo_documents WHERE path = 'users/" + teacher.uid.toUtf8() + "'");
    QJsonObject recreated = teacher.profile;
    EXPECT_GE(writeRows("POST", {}, teacher.token, compactJson(profileRow(teacher.uid, recreated))).status, 400);
    EXPECT_EQ(storedData(u"users/"_s + teacher.uid), QJsonObject());
    recreated.remove(u"schoolId"_s);
    recreated.remove(u"schoolIds"_s);
    recreated.remove(u"assignments"_s);
    EXPECT_GE(writeRows("POST", {}, teacher.token, compactJson(profileRow(teacher.uid, recreated))).status, 400) << "the role alone";
    EXPECT_TRUE(readableRows(u"students"_s, teacher.token).isEmpty());
}

// The forced password change ends only with a new password of the account's own; a password the
// administrator gives keeps it.
TEST_F(OwnAccountTest, OnlyTheAccountsOwnPasswordChangeClearsTheForcedChange)
{
    const SmallWorld::Account &a = world.account(Role::Committee);
    seedProfile(a, {{u"mustChangePassword"_s, true}});
    const QString own = u"users/"_s + a.uid;
    QJsonObject cleared = storedData(own);
    cleared.remove(u"password"_s);
    cleared.insert(u"mustChangePassword"_s, false);
    EXPECT_EQ(writeRows("PATCH", u"?"_s + pathFilter(own), a.token, compactJson(QJsonObject{{u"data"_s, cleared}})).status,
              403);
    EXPECT_EQ(storedData(own).value(u"mustChangePassword"_s), true);

    const StandIn::HttpResult given = callProcedure(u"norvo_admin_set_password"_s,
                                             {{u"p_email"_s, a.email}, {u"p_password"_s, u"given-pass-1"_s}},
                                             world.token(Role::Admin));
    ASSERT_LT(given.status, 300) << given.body.toStdString();
    EXPECT_EQ(storedData(own).value(u"mustChangePassword"_s), true);

    const QByteArray token = StandIn::signIn(a.email, u"given-pass-1"_s).value(u"access_token"_s).toString().toUtf8();
    StandIn::Request change;
    change.method = "PUT";
    change.path = u"/auth/v1/user"_s;
    change.bearer = token;
    change.body = compactJson(QJsonObject{{u"password"_s, u"my-own-pass-1"_s}});
    change.headers = {{"content-type", "application/json"}};
    ASSERT_EQ(StandIn::http(change).status, 200);
    EXPECT_EQ(storedData(own).value(u"mustChangePassword"_s), false);
}

// A switched-off account reads its own profile, which tells the sign-in why, and nothing that its
// uid alone opened: the chat, the requests and the plans addressed to it.
TEST_F(OwnAccountTest, ASwitchedOffAccountReadsNothingButItsProfile)
{
    const SmallWorld::Account &teacher = world.account(Role::Teacher);
    const SmallWorld::Account &committee = world.account(Role::Committee);
    const QList<std::pair<QString, QJsonObject>> addressed{
        {u"exam_committee_messages"_s, {{u"recipientUid"_s, teacher.uid}, {u"senderUid"_s, committee.uid}, {u"text"_s, u"مرحباً"_s}}},
        {u"exam_question_requests"_s, {{u"teacherIds"_s, QJsonArray{teacher.uid}}, {u"schoolId"_s, SmallWorld::schoolId(School::A)}}},
        {u"exam_monthly_plan_requests"_s, {{u"teacherIds"_s, QJsonArray{teacher.uid}}}},
        {u"teacher_monthly_plans"_s, {{u"teacherId"_s, teacher.uid}, {u"month"_s, u"2026-12"_s}}},
    };
    for (const auto &[collection, data] : addressed)
        StandIn::seedDocument(collection, u"to-"_s + collection, data);
    for (const auto &[collection, data] : addressed)
        ASSERT_EQ(readableRows(collection, teacher.token).size(), 1) << collection.toStdString();

    seedProfile(teacher, {{u"isActive"_s, false}});
    for (const auto &[collection, data] : addressed)
        EXPECT_TRUE(readableRows(collection, teacher.token).isEmpty()) << collection.toStdString();
    const QJsonArray own = readableRows(u"users"_s, teacher.token);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.at(0)[u"data"_s][u"isActive"_s], false);
    EXPECT_FALSE(own.at(0)[u"data"_s].toObject().contains(u"password"_s));
    const StandIn::HttpResult record = callProcedure(u"norvo_sign_in_record_v1"_s, {}, teacher.token);
    EXPECT_EQ(record.object().value(u"isActive"_s), false) << record.body.toStdString();

    // Nor does it switch itself on again.
    QJsonObject on = storedData(u"users/"_s + teacher.uid);
    on.remove(u"password"_s);
    on.insert(u"isActive"_s, true);
    writeRows("PATCH", u"?"_s + pathFilter(u"users/"_s + teacher.uid), teacher.token,
         compactJson(QJsonObject{{u"data"_s, on}}));
    EXPECT_GE(writeRows("POST", u"?on_conflict=path"_s, teacher.token, compactJson(profileRow(teacher.uid, on))).status, 400);
    EXPECT_EQ(storedData(u"users/"_s + teacher.uid).value(u"isActive"_s), false);
}

} // namespace
