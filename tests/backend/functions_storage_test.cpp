#include "backend_fixture.h"

#include "backend/backend_error.h"
#include "backend/functions_client.h"
#include "backend/json_codec.h"
#include "backend/storage_client.h"

using namespace Qt::StringLiterals;

namespace {

class FunctionsStorageTest : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        accountWithRole(u"amal@dovrane.school"_s, u"secret-1"_s, u"superAdmin"_s);
        openTestCollections();
        client = newClient();
        wait(client->auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    }
    std::unique_ptr<NorvoBackend> client;
};

TEST_F(FunctionsStorageTest, FunctionFailureRaisesWithItsStatusAndBody)
{
    StandIn::failNext(u"/functions/v1/x"_s, 1, 500);
    try {
        wait(client->functions().invoke(u"x"_s, QVariantMap{{u"title"_s, u"t"_s}}));
        FAIL() << "no error";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_FALSE(e.body().isEmpty());
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_NO_THROW(NorvoJson::parse(e.body()));
    }
}

TEST_F(FunctionsStorageTest, UnknownFunctionRaisesWithItsStatus)
{
    try {
        wait(client->functions().invoke(u"no-such-function"_s));
        FAIL() << "no error";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.status(), 404);
    }
}

TEST_F(FunctionsStorageTest, NotificationFunctionAnswersItsStatusAndJson)
{
    const QVariantMap request{{u"title"_s, u"تنبيه"_s},
                              {u"message"_s, u"نص"_s},
                              {u"data"_s, QVariantMap{{u"type"_s, u"managerMessage"_s}, {u"eventId"_s, u"e1"_s}}},
                              {u"external_id"_s, client->auth().currentSession()->userId()}};
    FunctionResponse answer;
    try {
        answer = wait(client->functions().invoke(u"send-notification-dovrane"_s, request));
    } catch (const NorvoBackendError &e) {
        if (e.status() == 404)
            GTEST_SKIP() << "the stand-in has no send-notification-dovrane yet";
        throw;
    }
    EXPECT_GE(answer.status, 200);
    EXPECT_LT(answer.status, 300);
    EXPECT_EQ(StandIn::pushes().size(), 1);
}

TEST_F(FunctionsStorageTest, UploadedObjectIsServedAtItsPublicLink)
{
    const QByteArray bytes("MZ\x00\x01installer", 13);
    const QString path = u"windows/Dovrane Setup 1.0.9 نسخة.exe"_s;
    // Installers are published by the administrator (the client here).
    QString key;
    try {
        key = wait(client->storage().upload(u"norvo-updates"_s, path, bytes, u"application/octet-stream"_s, true));
    } catch (const NorvoBackendError &e) {
        if (e.status() == 404 || e.status() == 501)
            GTEST_SKIP() << "the stand-in has no storage yet";
        throw;
    }
    EXPECT_EQ(key, u"norvo-updates/"_s + path);
    const QString link = client->storage().publicUrl(u"norvo-updates"_s, path);
    EXPECT_TRUE(link.startsWith(StandIn::env().url + u"/storage/v1/object/public/norvo-updates/windows/"_s)) << link.toStdString();
    EXPECT_FALSE(link.contains(u' ')) << link.toStdString();
    const StandIn::HttpResult fetched = StandIn::get(link.mid(StandIn::env().url.size()));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, bytes);
}

TEST_F(FunctionsStorageTest, StoragePathsCannotClimbOutOfTheBucket)
{
    EXPECT_THROW(client->storage().publicUrl(u"norvo-updates"_s, u"../secret"_s), NorvoBackendError);
    EXPECT_THROW(wait(client->storage().upload(u"norvo-updates"_s, u"a//b"_s, "x", u"text/plain"_s)), NorvoBackendError);
}

} // namespace
