// Requests at once: a slow statement holds up only its own caller, and runs no longer than the
// caller's statement time-out.
#include "backend_probe.h"
#include "signed_in_account.h"
#include "standin.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Lets several requests overlap on one thread. start() only sends; the replies are recorded by
// handlers that run while waitFor() spins the event loop, so the maps and the finishing order are
// complete only after waitAll() has returned true. The handlers and the test body share that
// thread, so the fields need no lock.
class ConcurrencyTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // A function that takes as long as asked: the slow statement of these cases.
        const QByteArray r = BackendProbe::sql(
            "CREATE OR REPLACE FUNCTION public.test_sleep(seconds double precision) RETURNS int "
            "LANGUAGE sql AS $$ SELECT 1 FROM pg_sleep(seconds) $$; "
            "GRANT EXECUTE ON FUNCTION public.test_sleep(double precision) TO anon, authenticated");
        // sql() reports a failure as text, so the prefix is the only sign that the function was
        // not created.
        ASSERT_FALSE(r.startsWith("<error")) << r.toStdString();
    }
    // IF EXISTS matters because GoogleTest runs this even when SetUp stopped at its assertion.
    void TearDown() override { BackendProbe::sql("DROP FUNCTION IF EXISTS public.test_sleep(double precision)"); }

    // Sends a request and records, when it finishes, its name in m_finished.
    void start(const QString &name, const QByteArray &method, const QString &path, const QByteArray &body = {},
               const QByteArray &bearer = {})
    {
        QNetworkRequest request(QUrl(StandIn::env().url + path));
        request.setRawHeader("apikey", StandIn::env().anonKey);
        // Without a bearer only the apikey goes out, which makes the caller the anonymous one.
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
        ++m_pending;
        QObject::connect(reply, &QNetworkReply::finished, [this, reply, name] {
            m_finished << name;
            // A request that got no HTTP answer has no such attribute and is stored as 0, so a
            // comparison with 200 fails.
            m_status.insert(name, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
            m_body.insert(name, reply->readAll());
            --m_pending;
            // The reply is still emitting its signal here, so it is deleted later from the event
            // loop, not at once.
            reply->deleteLater();
        });
    }
    // Runs the event loop until done() holds; the timeout only catches hangs.
    static bool waitFor(const std::function<bool()> &done)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        // The loop is the receiver, so a shot still waiting when the loop is destroyed is dropped.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        poll.start(5);
        // A condition that already holds skips the loop.
        if (!done())
            loop.exec();
        // Asking again tells the two ways out apart: after the time limit this is still false.
        return done();
    }
    bool waitAll()
    {
        return waitFor([this] { return m_pending == 0; });
    }

    QNetworkAccessManager m_nam;
    int m_pending = 0;
    QStringList m_finished;
    QHash<QString, int> m_status;
    QHash<QString, QByteArray> m_body;
};

TEST_F(ConcurrencyTest, AFastRequestAnswersWhileASlowOneRuns)
{
    StandIn::seedDocument(u"c"_s, u"1"_s, QJsonObject{{"v", 1}});
    start(u"slow"_s, "POST", u"/rest/v1/rpc/test_sleep"_s, R"({"seconds": 2})");
    // The fast ones go out once the slow one's statement runs.
    ASSERT_TRUE(waitFor([] {
        // The query's own text contains test_sleep, so without the pid condition it would count
        // itself. Waiting for exactly 1 proves that the slow statement is running before the
        // others are sent; otherwise they might win merely by arriving first.
        return BackendProbe::sql("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%test_sleep%' "
                                 "AND state = 'active' AND pid <> pg_backend_pid()") == "1";
    }));
    start(u"read"_s, "GET", u"/rest/v1/norvo_documents?select=path"_s);
    start(u"settings"_s, "GET", u"/auth/v1/settings"_s);
    ASSERT_TRUE(waitAll());
    // Fatal, because last() below needs a non-empty list.
    ASSERT_EQ(m_finished.size(), 3);
    // If requests were served one after another, the slow one, started first, would also finish
    // first.
    EXPECT_EQ(m_finished.last(), u"slow"_s) << m_finished.join(u", "_s).toStdString();
    EXPECT_EQ(m_status.value(u"slow"_s), 200) << m_body.value(u"slow"_s).toStdString();
    EXPECT_EQ(m_status.value(u"read"_s), 200);
}

TEST_F(ConcurrencyTest, AnAnonymousStatementIsCutAtItsTimeOutWhileASignedInOneMayRunLonger)
{
    const SignedInAccount teacher = signedInAccount(u"slowteacher"_s, u"teacher"_s);
    // The 30 seconds stay below the 60 of waitFor(): if nothing cut the statement, it would answer
    // 200 and fail the status check instead of hanging the test.
    start(u"anon"_s, "POST", u"/rest/v1/rpc/test_sleep"_s, R"({"seconds": 30})");
    start(u"user"_s, "POST", u"/rest/v1/rpc/test_sleep"_s, R"({"seconds": 4})", teacher.token);
    ASSERT_TRUE(waitAll());
    EXPECT_EQ(m_status.value(u"anon"_s), 500) << m_body.value(u"anon"_s).toStdString();
    // 57014 is PostgreSQL's query_canceled, which tells a time-out from other errors answered with
    // 500.
    EXPECT_EQ(QJsonDocument::fromJson(m_body.value(u"anon"_s)).object().value("code").toString(), u"57014"_s);
    EXPECT_EQ(m_status.value(u"user"_s), 200) << m_body.value(u"user"_s).toStdString();
    // Nothing of the cut request is left running.
    EXPECT_EQ(BackendProbe::sql("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%test_sleep%' "
                                "AND state = 'active' AND pid <> pg_backend_pid()"),
              "0");
}

} // namespace
