// The test-only controls: who may use them, reset, seeding, injected failures, options.
#include "backend_probe.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using StandIn::HttpResult;

namespace {

class TestControlsTest : public StandInTest
{
};

TEST_F(TestControlsTest, OnlyTheServiceKeyOpensThem)
{
    const char *controls[] = {"/reset", "/users", "/documents", "/fail", "/options", "/realtime/drop"};
    for (const char *c : controls) {
        SCOPED_TRACE(c);
        StandIn::Request r;
        r.method = "POST";
        r.path = u"/__test"_s + QLatin1String(c);
        r.body = R"({"email":"x@y.z","password":"secret-1"})";
        EXPECT_EQ(StandIn::http(r).status, 401);
        r.apiKey = BackendProbe::signToken(QJsonObject{{"role", "service_role"}}, "a-secret-of-somebody-else-entirely");
        EXPECT_EQ(StandIn::http(r).status, 401);
    }
    EXPECT_EQ(BackendProbe::count("norvo_auth.users"), 0);
}

TEST_F(TestControlsTest, ResetEmptiesEveryTableAndTheStorageFolder)
{
    StandIn::createUser(u"a@dovrane.school"_s, u"secret-1"_s);
    StandIn::signIn(u"a@dovrane.school"_s, u"secret-1"_s);
    StandIn::seedDocument(u"c"_s, u"1"_s, QJsonObject{{"v", 1}});
    ASSERT_EQ(BackendProbe::sql("INSERT INTO norvo_local.dovrane_structure (config) VALUES ('{}')"), QByteArray());
    // A table that another part of the stand-in adds later is emptied as well.
    ASSERT_EQ(BackendProbe::sql("CREATE TABLE IF NOT EXISTS norvo_local.lb_probe_extra (v int);"
                                "INSERT INTO norvo_local.lb_probe_extra VALUES (1)"),
              QByteArray());
    const QString storage = StandIn::env().dir + u"/storage"_s;
    QDir().mkpath(storage + u"/bucket/sub"_s);
    QFile file(storage + u"/bucket/sub/object.bin"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 5, 503);
    StandIn::setOptions(QJsonObject{{"jwtLifetimeSeconds", 60}});

    StandIn::reset();

    for (const char *table : {"norvo_documents", "norvo_auth.users", "norvo_auth.sessions",
                              "norvo_auth.refresh_tokens", "norvo_local.dovrane_structure",
                              "norvo_local.lb_probe_extra"})
        EXPECT_EQ(BackendProbe::count(table), 0) << table;
    EXPECT_TRUE(QDir(storage).exists());
    EXPECT_TRUE(QDir(storage).isEmpty());
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=path"_s).status, 200) << "fault rules cleared";
    StandIn::createUser(u"a@dovrane.school"_s, u"secret-1"_s);
    EXPECT_EQ(StandIn::signIn(u"a@dovrane.school"_s, u"secret-1"_s).value("expires_in").toInteger(), 3600)
        << "options back to the start";
    BackendProbe::sql("DROP TABLE norvo_local.lb_probe_extra");
}

TEST_F(TestControlsTest, SeedingWritesUsersAndDocuments)
{
    const QJsonObject user = StandIn::createUser(u"Seeded@Dovrane.school"_s, u"secret-1"_s,
                                                 QJsonObject{{"full_name", "x"}});
    EXPECT_EQ(user.value("email").toString(), u"seeded@dovrane.school"_s);
    EXPECT_FALSE(user.value("id").toString().isEmpty());
    EXPECT_EQ(BackendProbe::sql("SELECT email_confirmed_at IS NOT NULL FROM norvo_auth.users"), "t");
    EXPECT_EQ(BackendProbe::sql("SELECT encrypted_password LIKE '$2a$%' FROM norvo_auth.users"), "t")
        << "stored as a bcrypt hash";

    StandIn::Request docs;
    docs.method = "POST";
    docs.path = u"/__test/documents"_s;
    docs.apiKey = StandIn::env().serviceKey;
    docs.body = R"([{"collection":"a","id":"1","data":{"v":5.0}},{"collection":"a","id":"2","data":{}}])";
    EXPECT_EQ(StandIn::http(docs).status, 204);
    EXPECT_EQ(BackendProbe::sql("SELECT data::text FROM norvo_documents WHERE path = 'a/1'"), R"({"v": 5.0})");
    EXPECT_EQ(BackendProbe::sql("SELECT collection_path || '|' || document_id FROM norvo_documents WHERE path = 'a/2'"),
              "a|2");
    docs.body = R"({"collection":"","id":"1","data":{}})";
    EXPECT_EQ(StandIn::http(docs).status, 400);
    EXPECT_EQ(BackendProbe::count("norvo_documents"), 2);
}

TEST_F(TestControlsTest, InjectedFailuresHitTheirRouteAndMethodOnly)
{
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 503, "GET");
    StandIn::Request head;
    head.method = "HEAD";
    head.path = u"/rest/v1/norvo_documents"_s;
    EXPECT_EQ(StandIn::http(head).status, 200);
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=path"_s).status, 503);
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documentsx"_s).status, 404) << "a longer name is another route";
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=path"_s).status, 503);
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=path"_s).status, 200);
}

TEST_F(TestControlsTest, PushesAnswerAnArray)
{
    const QJsonArray pushes = StandIn::pushes();
    EXPECT_TRUE(pushes.isEmpty());
}

} // namespace
