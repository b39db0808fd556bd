// Remote procedures: named arguments cast to the declared types, the caller visible to SQL,
// the branch structure store and its administrator check.
#include "backend_probe.h"
#include "standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using StandIn::HttpResult;

namespace {

HttpResult _rpc(const QString &name, const QByteArray &body, const QByteArray &bearer = {},
                StandIn::Headers headers = {})
{
    StandIn::Request r;
    r.method = "POST";
    r.path = u"/rest/v1/rpc/"_s + name;
    r.body = body;
    r.bearer = bearer;
    r.headers = std::move(headers);
    return StandIn::http(r);
}

class RpcApiTest : public StandInTest
{
protected:
    static void SetUpTestSuite()
    {
        // Probe functions of the test itself; the schema's own functions are tested below.
        const QByteArray ddl = R"SQL(
            CREATE OR REPLACE FUNCTION public.lb_probe_args(p_text text, p_count integer, p_when timestamptz,
                                                            p_tags text[] DEFAULT '{}', p_obj jsonb DEFAULT '{}')
            RETURNS jsonb LANGUAGE sql AS $$
                SELECT jsonb_build_object('text', p_text, 'next', p_count + 1,
                                          'year', extract(year FROM p_when AT TIME ZONE 'UTC')::int,
                                          'tags', to_jsonb(p_tags), 'obj', p_obj)
            $$;
            CREATE OR REPLACE FUNCTION public.lb_probe_caller() RETURNS jsonb LANGUAGE sql STABLE AS $$
                SELECT jsonb_build_object('uid', auth.uid(), 'role', auth.role(), 'email', auth.email(),
                                          'db_role', current_user)
            $$;
            CREATE OR REPLACE FUNCTION public.lb_probe_void(p_x integer) RETURNS void LANGUAGE sql AS $$ SELECT $$;
            CREATE OR REPLACE FUNCTION public.lb_probe_set(p_n integer) RETURNS SETOF integer LANGUAGE sql AS $$
                SELECT generate_series(1, p_n)
            $$;
            CREATE OR REPLACE FUNCTION public.lb_probe_raise() RETURNS jsonb LANGUAGE plpgsql AS $$
            BEGIN RAISE EXCEPTION 'probe refused' USING DETAIL = 'because', HINT = 'try again'; END $$;
            CREATE OR REPLACE FUNCTION public.lb_probe_sleep(p_seconds float8) RETURNS int LANGUAGE sql AS $$
                SELECT 1 FROM pg_sleep(p_seconds)
            $$;
            CREATE OR REPLACE FUNCTION public.lb_probe_sleep_long(p_seconds float8) RETURNS int LANGUAGE sql
                SET statement_timeout = '20s' AS $$ SELECT 1 FROM pg_sleep(p_seconds) $$;
            CREATE OR REPLACE FUNCTION public.lb_probe_sleep_short(p_seconds float8) RETURNS int LANGUAGE sql
                SET statement_timeout = '100ms' AS $$ SELECT 1 FROM pg_sleep(p_seconds) $$;
        )SQL";
        ASSERT_EQ(BackendProbe::sql(ddl), QByteArray());
    }

    void SetUp() override
    {
        StandInTest::SetUp();
        m_admin = StandIn::createUser(u"admin@dovrane.school"_s, u"secret-1"_s).value("id").toString();
        m_teacher = StandIn::createUser(u"teacher@dovrane.school"_s, u"secret-1"_s).value("id").toString();
        StandIn::createUser(u"noprofile@dovrane.school"_s, u"secret-1"_s);
        StandIn::seedDocument(u"users"_s, m_admin, QJsonObject{{"role", "superAdmin"}});
        StandIn::seedDocument(u"users"_s, m_teacher, QJsonObject{{"role", "teacher"}});
    }

    static QByteArray token(const char *email)
    {
        return StandIn::signIn(QLatin1String(email), u"secret-1"_s).value("access_token").toString().toUtf8();
    }

    QString m_admin;
    QString m_teacher;
};

TEST_F(RpcApiTest, BranchStructureIsNullUntilTheAdministratorSetsIt)
{
    const QByteArray admin = token("admin@dovrane.school");
    const HttpResult empty = _rpc(u"norvo_dovrane_structure_get"_s, "{}", admin);
    ASSERT_EQ(empty.status, 200) << empty.body.toStdString();
    EXPECT_EQ(empty.body.trimmed(), "null");

    const QByteArray config = R"({"p_config":{"branchSchools":{"primaryBoys":{"schoolId":"s1","schoolName":"أ"}},"score":5.0,"updatedAt":"2024-05-01T10:00:00.000Z"}})";
    const HttpResult set = _rpc(u"norvo_dovrane_structure_set"_s, config, admin);
    ASSERT_EQ(set.status, 200) << set.body.toStdString();

    // A school manager reads it too, for its teacher import; a teacher does not.
    const QString manager = StandIn::createUser(u"manager@dovrane.school"_s, u"secret-1"_s).value("id").toString();
    StandIn::seedDocument(u"users"_s, manager, QJsonObject{{"role", "manager"}, {"schoolId", "s1"}});
    const HttpResult got = StandIn::http({"POST", u"/rest/v1/rpc/norvo_dovrane_structure_get"_s, {}, {}, {},
                                          token("manager@dovrane.school")});
    ASSERT_EQ(got.status, 200) << got.body.toStdString();
    EXPECT_EQ(got.object().value("branchSchools").toObject().value("primaryBoys").toObject().value("schoolName").toString(),
              u"أ"_s);
    EXPECT_TRUE(got.body.contains("5.0")) << got.body.toStdString();

    // A second set replaces the object whole.
    ASSERT_EQ(_rpc(u"norvo_dovrane_structure_set"_s, R"({"p_config":{"roleAccounts":{}}})", admin).status, 200);
    EXPECT_EQ(_rpc(u"norvo_dovrane_structure_get"_s, "{}", admin).object(), (QJsonObject{{"roleAccounts", QJsonObject{}}}));
}

// The structure names the accounts bound to the branches' roles: no other role reads it.
TEST_F(RpcApiTest, OnlyTheAdministratorAndManagersReadTheBranchStructure)
{
    ASSERT_EQ(_rpc(u"norvo_dovrane_structure_set"_s, R"({"p_config":{"roleAccounts":{"x":1}}})",
                   token("admin@dovrane.school")).status, 200);
    const QString manager = StandIn::createUser(u"off.manager@dovrane.school"_s, u"secret-1"_s).value("id").toString();
    StandIn::seedDocument(u"users"_s, manager, QJsonObject{{"role", "manager"}, {"isActive", false}});
    struct Case { const char *name; QByteArray bearer; int status; };
    const Case cases[] = {
        {"teacher profile", token("teacher@dovrane.school"), 403},
        {"switched-off manager", token("off.manager@dovrane.school"), 403},
        {"no profile", token("noprofile@dovrane.school"), 403},
        {"public key only", {}, 401},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult r = _rpc(u"norvo_dovrane_structure_get"_s, "{}", c.bearer);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_FALSE(r.body.contains("roleAccounts")) << r.body.toStdString();
        if (!c.bearer.isEmpty())
            EXPECT_EQ(r.object().value("message").toString(), u"هيكل الفروع متاح لمدير النظام ومديري المدارس فقط"_s);
    }
}

TEST_F(RpcApiTest, OnlyTheAdministratorChangesTheBranchStructure)
{
    struct Case { const char *name; QByteArray bearer; int status; };
    const Case cases[] = {
        {"teacher profile", token("teacher@dovrane.school"), 403},
        {"no profile", token("noprofile@dovrane.school"), 403},
        {"public key only", {}, 401},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult r = _rpc(u"norvo_dovrane_structure_set"_s, R"({"p_config":{"x":1}})", c.bearer);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_EQ(r.object().value("code").toString(), u"42501"_s);
    }
    // A deleted administrator profile no longer counts.
    StandIn::seedDocument(u"users"_s, m_admin, QJsonObject{{"role", "superAdmin"}, {"_deleted", true}});
    EXPECT_EQ(_rpc(u"norvo_dovrane_structure_set"_s, R"({"p_config":{"x":1}})", token("admin@dovrane.school")).status, 403);
    EXPECT_EQ(BackendProbe::count("norvo_local.dovrane_structure"), 0);

    StandIn::seedDocument(u"users"_s, m_admin, QJsonObject{{"role", "superAdmin"}});
    const HttpResult notObject = _rpc(u"norvo_dovrane_structure_set"_s, R"({"p_config":[1,2]})", token("admin@dovrane.school"));
    EXPECT_EQ(notObject.status, 400) << notObject.body.toStdString();
    EXPECT_EQ(BackendProbe::count("norvo_local.dovrane_structure"), 0);
}

TEST_F(RpcApiTest, NamedArgumentsAreCastToTheirTypes)
{
    const QByteArray hostile = R"(x'); DROP TABLE norvo_documents; --)";
    const HttpResult r = _rpc(u"lb_probe_args"_s,
                              R"({"p_text":"x'); DROP TABLE norvo_documents; --","p_count":41,)"
                              R"("p_when":"2031-03-04T05:06:07Z","p_tags":["a","b,c"],"p_obj":{"k":1.50}})");
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonObject o = r.object();
    EXPECT_EQ(o.value("text").toString().toUtf8(), hostile);
    EXPECT_EQ(o.value("next").toInt(), 42);
    EXPECT_EQ(o.value("year").toInt(), 2031);
    EXPECT_EQ(o.value("tags").toArray(), (QJsonArray{u"a"_s, u"b,c"_s}));
    EXPECT_TRUE(r.body.contains("1.50")) << r.body.toStdString();
    EXPECT_EQ(BackendProbe::sql("SELECT to_regclass('public.norvo_documents') IS NOT NULL"), "t");

    // Defaulted parameters may be left out.
    const HttpResult partial = _rpc(u"lb_probe_args"_s, R"({"p_count":1,"p_text":"t","p_when":"2020-01-01T00:00:00Z"})");
    EXPECT_EQ(partial.status, 200) << partial.body.toStdString();
    EXPECT_EQ(partial.object().value("tags").toArray(), QJsonArray());

    const HttpResult badType = _rpc(u"lb_probe_args"_s, R"({"p_count":"many","p_text":"t","p_when":"2020-01-01"})");
    EXPECT_EQ(badType.status, 400);
    EXPECT_EQ(badType.object().value("code").toString(), u"22P02"_s);
}

TEST_F(RpcApiTest, UnknownFunctionsAndArgumentsAnswer404)
{
    struct Case { const char *name; QString function; QByteArray body; };
    const Case cases[] = {
        {"unknown function", u"norvo_no_such_function"_s, "{}"},
        {"unknown argument", u"lb_probe_args"_s, R"({"p_count":1,"p_text":"t","p_when":"2020-01-01","p_bogus":1})"},
        {"missing required argument", u"lb_probe_args"_s, R"({"p_text":"t"})"},
        {"extension function", u"crypt"_s, R"({"":"x"})"},
        {"quoted name", u"lb_probe_void%22()%3B--"_s, "{}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult r = _rpc(c.function, c.body);
        EXPECT_EQ(r.status, 404) << r.body.toStdString();
        EXPECT_EQ(r.object().value("code").toString(), u"PGRST202"_s);
        EXPECT_TRUE(r.object().value("message").toString().startsWith(u"Could not find the function public."_s));
    }
    const HttpResult bad = _rpc(u"lb_probe_void"_s, "{not json");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.object().value("code").toString(), u"PGRST102"_s);
}

TEST_F(RpcApiTest, ResultShapesFollowTheReturnType)
{
    const HttpResult v = _rpc(u"lb_probe_void"_s, R"({"p_x":1})");
    EXPECT_EQ(v.status, 204);
    EXPECT_TRUE(v.body.isEmpty());

    const HttpResult set = _rpc(u"lb_probe_set"_s, R"({"p_n":3})");
    EXPECT_EQ(set.array(), (QJsonArray{1, 2, 3}));
    EXPECT_EQ(_rpc(u"lb_probe_set"_s, R"({"p_n":1500})").array().size(), 1000);

    const HttpResult raised = _rpc(u"lb_probe_raise"_s, "{}");
    EXPECT_EQ(raised.status, 400);
    EXPECT_EQ(raised.object(), (QJsonObject{{"code", "P0001"}, {"message", "probe refused"}, {"details", "because"},
                                            {"hint", "try again"}}));

    StandIn::Request get;
    get.path = u"/rest/v1/rpc/lb_probe_set?p_n=2"_s;
    EXPECT_EQ(StandIn::http(get).array(), (QJsonArray{1, 2}));
}

// A function's own statement_timeout replaces the signed-in caller's for its call, longer or shorter.
TEST_F(RpcApiTest, AFunctionsOwnStatementTimeoutGovernsItsCall)
{
    StandIn::setOptions(QJsonObject{{"userStatementTimeoutMs", 400}});
    const QByteArray teacher = token("teacher@dovrane.school");
    struct Case { const char *function; const char *seconds; bool cancelled; };
    const Case cases[] = {
        {"lb_probe_sleep", "0.1", false},
        {"lb_probe_sleep", "1", true},
        {"lb_probe_sleep_long", "1", false},
        {"lb_probe_sleep_short", "0.3", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.seconds);
        const HttpResult r = _rpc(QLatin1String(c.function), QByteArray(R"({"p_seconds":)") + c.seconds + '}', teacher);
        if (c.cancelled) {
            EXPECT_EQ(r.object().value("code").toString(), u"57014"_s) << r.body.toStdString();
        } else {
            EXPECT_EQ(r.status, 200) << r.body.toStdString();
            EXPECT_EQ(r.body.trimmed(), "1");
        }
    }
}

TEST_F(RpcApiTest, FunctionsSeeWhoCalls)
{
    const HttpResult signedIn = _rpc(u"lb_probe_caller"_s, "{}", token("teacher@dovrane.school"));
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
    EXPECT_EQ(signedIn.object().value("uid").toString(), m_teacher);
    EXPECT_EQ(signedIn.object().value("role").toString(), u"authenticated"_s);
    EXPECT_EQ(signedIn.object().value("email").toString(), u"teacher@dovrane.school"_s);
    EXPECT_EQ(signedIn.object().value("db_role").toString(), u"authenticated"_s);

    const HttpResult anon = _rpc(u"lb_probe_caller"_s, "{}");
    EXPECT_TRUE(anon.object().value("uid").isNull());
    EXPECT_EQ(anon.object().value("db_role").toString(), u"anon"_s);

    StandIn::Request service;
    service.method = "POST";
    service.path = u"/rest/v1/rpc/lb_probe_caller"_s;
    service.apiKey = StandIn::env().serviceKey;
    service.body = "{}";
    EXPECT_EQ(StandIn::http(service).object().value("db_role").toString(), u"service_role"_s);
}

} // namespace
