// The realtime client against the stand-in's realtime service: changes seen by channels, filters,
// re-joins after a dropped socket, same-named channels, tokens.
#include "backend/backend_error.h"
#include "backend/json_codec.h"
#include "backend/realtime_client.h"
#include "standin.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kHangMs = 20000; // only catches hangs

// Changes and signals of one channel, in arrival order.
class Recorder : public QObject
{
public:
    explicit Recorder(RealtimeChannel *channel)
    {
        connect(channel, &RealtimeChannel::changed, this, [this](const RealtimeChange &c) { changes.append(c); });
        connect(channel, &RealtimeChannel::rejoined, this, [this] { ++rejoins; });
        connect(channel, &RealtimeChannel::failed, this, [this](const QString &r) { failures.append(r); });
    }
    QStringList types() const
    {
        QStringList list;
        for (const RealtimeChange &c : changes)
            list.append(c.type);
        return list;
    }

    QList<RealtimeChange> changes;
    int rejoins = 0;
    QStringList failures;
};

// Runs the event loop until done() holds, checked whenever sender emits signal.
template<typename Sender, typename Signal>
bool waitUntil(Sender *sender, Signal signal, const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    const auto connection = QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(kHangMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return done();
}

QCoro::Task<> catching(QCoro::Task<> task, std::optional<NorvoBackendError> *error)
{
    try {
        co_await std::move(task);
    } catch (const NorvoBackendError &e) {
        *error = e;
    }
}

// Runs a task to its end; the error it threw, if any.
std::optional<NorvoBackendError> run(QCoro::Task<> task)
{
    std::optional<NorvoBackendError> error;
    QCoro::waitFor(catching(std::move(task), &error));
    return error;
}

std::string describe(const std::optional<NorvoBackendError> &error)
{
    return error ? (error->code() + u": "_s + error->message()).toStdString() : std::string();
}

// Writes go straight to the REST interface with the service key: what changes the rows does not matter here.
StandIn::HttpResult serviceCall(const QByteArray &method, const QString &path, const QByteArray &body = {})
{
    StandIn::Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.apiKey = StandIn::env().serviceKey;
    r.bearer = StandIn::env().serviceKey;
    r.headers = {{"Prefer", "resolution=merge-duplicates,return=minimal"}};
    return StandIn::http(r);
}

// The body goes through the backend's JSON codec so that 5.0 is written as 5.0.
void upsertDocument(const QString &collection, const QString &id, const QVariantMap &data)
{
    const QVariantMap row{{u"path"_s, collection + u'/' + id}, {u"collection_path"_s, collection},
                          {u"document_id"_s, id}, {u"data"_s, data}};
    const auto r = serviceCall("POST", u"/rest/v1/norvo_documents?on_conflict=path"_s, NorvoJson::serialize(row));
    ASSERT_TRUE(r.status >= 200 && r.status < 300) << r.status << " " << r.body.toStdString();
}

void deleteDocument(const QString &collection, const QString &id)
{
    const QString path = QString::fromLatin1(QUrl::toPercentEncoding(collection + u'/' + id));
    const auto r = serviceCall("DELETE", u"/rest/v1/norvo_documents?path=eq."_s + path);
    ASSERT_TRUE(r.status >= 200 && r.status < 300) << r.status << " " << r.body.toStdString();
}

QVariantMap dataOf(const QVariantMap &row)
{
    return row.value(u"data"_s).toMap();
}

class RealtimeClientTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // The subscriber is the system administrator; collections only these tests use are open.
        const QString id = StandIn::createUser(u"live@dovrane.school"_s, u"secret-123"_s).value("id").toString();
        StandIn::seedDocument(u"users"_s, id, QJsonObject{{"uid", id}, {"role", "superAdmin"}});
        StandIn::openCollections({u"notices"_s}, {u"read"_s});
        const QJsonObject session = StandIn::signIn(u"live@dovrane.school"_s, u"secret-123"_s);
        token = session.value("access_token").toString().toUtf8();
        ASSERT_FALSE(token.isEmpty());
        client = std::make_unique<RealtimeClient>(QUrl(StandIn::env().url), StandIn::env().anonKey);
        client->setAccessToken(token);
    }

    // A channel as the live collection streams open it.
    RealtimeChannel *documents(const QString &name, const QString &collection, const QString &event = u"*"_s)
    {
        RealtimeChannel *channel = client->channel(name);
        channel->onPostgresChanges(event, u"public"_s, u"norvo_documents"_s, u"collection_path=eq."_s + collection);
        return channel;
    }

    QByteArray token;
    std::unique_ptr<RealtimeClient> client;
};

TEST_F(RealtimeClientTest, InsertUpdateAndDeleteReachTheChannelWithNewAndOldRows)
{
    RealtimeChannel *channel = documents(u"norvo:students:101"_s, u"students"_s);
    Recorder seen(channel);
    const auto error = run(channel->subscribe());
    ASSERT_FALSE(error) << describe(error);
    EXPECT_TRUE(channel->isJoined());
    EXPECT_TRUE(client->isConnected());

    // Another collection's change is filtered out by the server; it would arrive first.
    upsertDocument(u"teachers"_s, u"t1"_s, QVariantMap{{u"name"_s, u"Sami"_s}});
    upsertDocument(u"students"_s, u"s1"_s,
                   QVariantMap{{u"name"_s, u"Huda"_s}, {u"age"_s, qint64(5)}, {u"mark"_s, 5.0}});
    ASSERT_TRUE(waitUntil(channel, &RealtimeChannel::changed, [&] { return seen.changes.size() >= 1; }));
    upsertDocument(u"students"_s, u"s1"_s, QVariantMap{{u"name"_s, u"Huda"_s}, {u"age"_s, qint64(6)}});
    ASSERT_TRUE(waitUntil(channel, &RealtimeChannel::changed, [&] { return seen.changes.size() >= 2; }));
    deleteDocument(u"students"_s, u"s1"_s);
    ASSERT_TRUE(waitUntil(channel, &RealtimeChannel::changed, [&] { return seen.changes.size() >= 3; }));

    ASSERT_EQ(seen.types(), (QStringList{u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s}));
    for (const RealtimeChange &change : seen.changes) {
        EXPECT_EQ(change.schema, u"public"_s);
        EXPECT_EQ(change.table, u"norvo_documents"_s);
        EXPECT_FALSE(change.commitTimestamp.isEmpty());
    }

    const RealtimeChange &insert = seen.changes[0];
    EXPECT_EQ(insert.record.value(u"document_id"_s).toString(), u"s1"_s);
    EXPECT_EQ(insert.record.value(u"collection_path"_s).toString(), u"students"_s);
    EXPECT_TRUE(insert.oldRecord.isEmpty());
    const QVariantMap inserted = dataOf(insert.record);
    EXPECT_EQ(inserted.value(u"name"_s).toString(), u"Huda"_s);
    // Whole and decimal numbers stay apart, as in the stored row.
    EXPECT_EQ(inserted.value(u"age"_s).typeId(), QMetaType::LongLong);
    EXPECT_EQ(inserted.value(u"mark"_s).typeId(), QMetaType::Double);

    const RealtimeChange &update = seen.changes[1];
    EXPECT_EQ(dataOf(update.record).value(u"age"_s).toLongLong(), 6);
    EXPECT_EQ(update.oldRecord.value(u"document_id"_s).toString(), u"s1"_s);

    const RealtimeChange &removal = seen.changes[2];
    EXPECT_TRUE(removal.record.isEmpty());
    EXPECT_EQ(removal.oldRecord.value(u"document_id"_s).toString(), u"s1"_s);
    EXPECT_EQ(removal.oldRecord.value(u"collection_path"_s).toString(), u"students"_s);
    EXPECT_TRUE(seen.failures.isEmpty()) << seen.failures.join(u"; "_s).toStdString();
}

TEST_F(RealtimeClientTest, EachBindingEventGetsOnlyItsKindOfChange)
{
    const QStringList events{u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s, u"*"_s};
    QList<RealtimeChannel *> channels;
    QList<std::shared_ptr<Recorder>> recorders;
    for (const QString &event : events) {
        channels.append(documents(u"norvo:marks:"_s + event, u"marks"_s, event));
        recorders.append(std::make_shared<Recorder>(channels.last()));
        const auto error = run(channels.last()->subscribe());
        ASSERT_FALSE(error) << event.toStdString() << " " << describe(error);
    }

    upsertDocument(u"marks"_s, u"m1"_s, QVariantMap{{u"value"_s, qint64(10)}});
    upsertDocument(u"marks"_s, u"m1"_s, QVariantMap{{u"value"_s, qint64(12)}});
    deleteDocument(u"marks"_s, u"m1"_s);
    const QList<int> expected{1, 1, 1, 3};
    for (qsizetype i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i].toStdString());
        Recorder *seen = recorders[i].get();
        ASSERT_TRUE(waitUntil(channels[i], &RealtimeChannel::changed,
                              [&] { return seen->changes.size() >= expected[i]; }));
    }
    EXPECT_EQ(recorders[0]->types(), QStringList{u"INSERT"_s});
    EXPECT_EQ(recorders[1]->types(), QStringList{u"UPDATE"_s});
    EXPECT_EQ(recorders[2]->types(), QStringList{u"DELETE"_s});
    EXPECT_EQ(recorders[3]->types(), (QStringList{u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s}));
}

TEST_F(RealtimeClientTest, EveryChannelIsRejoinedAfterTheServerDropsTheSocket)
{
    RealtimeChannel *students = documents(u"norvo:students:201"_s, u"students"_s);
    RealtimeChannel *grades = documents(u"norvo:grades:202"_s, u"grades"_s);
    RealtimeChannel *twin = documents(u"norvo:grades:202"_s, u"grades"_s);
    Recorder seenStudents(students);
    Recorder seenGrades(grades);
    Recorder seenTwin(twin);
    for (RealtimeChannel *channel : {students, grades, twin}) {
        const auto error = run(channel->subscribe());
        ASSERT_FALSE(error) << describe(error);
    }
    EXPECT_EQ(seenStudents.rejoins, 0);

    StandIn::dropRealtimeSockets();
    ASSERT_TRUE(waitUntil(students, &RealtimeChannel::rejoined, [&] { return seenStudents.rejoins >= 1; }));
    ASSERT_TRUE(waitUntil(grades, &RealtimeChannel::rejoined, [&] { return seenGrades.rejoins >= 1; }));
    ASSERT_TRUE(waitUntil(twin, &RealtimeChannel::rejoined, [&] { return seenTwin.rejoins >= 1; }));
    EXPECT_TRUE(client->isConnected());
    EXPECT_TRUE(students->isJoined());

    // The new joins carry the changes again.
    upsertDocument(u"grades"_s, u"g1"_s, QVariantMap{{u"name"_s, u"First"_s}});
    upsertDocument(u"students"_s, u"s2"_s, QVariantMap{{u"name"_s, u"Omar"_s}});
    ASSERT_TRUE(waitUntil(students, &RealtimeChannel::changed, [&] { return seenStudents.changes.size() >= 1; }));
    ASSERT_TRUE(waitUntil(grades, &RealtimeChannel::changed, [&] { return seenGrades.changes.size() >= 1; }));
    ASSERT_TRUE(waitUntil(twin, &RealtimeChannel::changed, [&] { return seenTwin.changes.size() >= 1; }));
    EXPECT_EQ(seenStudents.changes[0].record.value(u"document_id"_s).toString(), u"s2"_s);
    EXPECT_EQ(seenGrades.changes[0].record.value(u"document_id"_s).toString(), u"g1"_s);
    EXPECT_EQ(seenStudents.changes.size(), 1);
    EXPECT_EQ(seenStudents.rejoins, 1);
    EXPECT_TRUE(seenStudents.failures.isEmpty() && seenGrades.failures.isEmpty());
}

TEST_F(RealtimeClientTest, SameNamedChannelsAreIndependent)
{
    const QString name = u"norvo:students:0"_s;
    RealtimeChannel *first = documents(name, u"students"_s);
    RealtimeChannel *second = documents(name, u"students"_s);
    Recorder seenFirst(first);
    Recorder seenSecond(second);
    for (RealtimeChannel *channel : {first, second}) {
        const auto error = run(channel->subscribe());
        ASSERT_FALSE(error) << describe(error);
    }

    upsertDocument(u"students"_s, u"s1"_s, QVariantMap{{u"name"_s, u"Huda"_s}});
    ASSERT_TRUE(waitUntil(first, &RealtimeChannel::changed, [&] { return seenFirst.changes.size() >= 1; }));
    ASSERT_TRUE(waitUntil(second, &RealtimeChannel::changed, [&] { return seenSecond.changes.size() >= 1; }));

    // Removing one leaves the other running, and a new one of that name joins beside it.
    QPointer<RealtimeChannel> removed(first);
    EXPECT_FALSE(run(client->removeChannel(first)));
    RealtimeChannel *third = documents(name, u"students"_s);
    Recorder seenThird(third);
    ASSERT_FALSE(run(third->subscribe()));
    upsertDocument(u"students"_s, u"s2"_s, QVariantMap{{u"name"_s, u"Omar"_s}});
    ASSERT_TRUE(waitUntil(second, &RealtimeChannel::changed, [&] { return seenSecond.changes.size() >= 2; }));
    ASSERT_TRUE(waitUntil(third, &RealtimeChannel::changed, [&] { return seenThird.changes.size() >= 1; }));
    EXPECT_EQ(seenFirst.changes.size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removed.isNull());

    // The socket stays while a channel is left, and closes with the last one.
    EXPECT_FALSE(run(client->removeChannel(second)));
    EXPECT_TRUE(client->isConnected());
    EXPECT_FALSE(run(client->removeChannel(third)));
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(seenSecond.failures.isEmpty() && seenThird.failures.isEmpty());
}

TEST_F(RealtimeClientTest, ARefreshedTokenKeepsTheChannelAndAnInvalidOneEndsIt)
{
    RealtimeChannel *channel = documents(u"norvo:notices:401"_s, u"notices"_s);
    Recorder seen(channel);
    ASSERT_FALSE(run(channel->subscribe()));
    const QJsonObject again = StandIn::signIn(u"live@dovrane.school"_s, u"secret-123"_s);
    const QByteArray refreshed = again.value("access_token").toString().toUtf8();
    ASSERT_FALSE(refreshed.isEmpty());
    ASSERT_NE(refreshed, token);
    client->setAccessToken(refreshed);
    upsertDocument(u"notices"_s, u"n1"_s, QVariantMap{{u"title"_s, u"Exams"_s}});
    ASSERT_TRUE(waitUntil(channel, &RealtimeChannel::changed, [&] { return seen.changes.size() >= 1; }));
    EXPECT_TRUE(seen.failures.isEmpty()) << seen.failures.join(u"; "_s).toStdString();

    // The server checks every token it is sent: a bad one ends the joined channel and refuses new joins.
    client->setAccessToken("not-a-token");
    ASSERT_TRUE(waitUntil(channel, &RealtimeChannel::failed, [&] { return !seen.failures.isEmpty(); }));
    // The reason comes in a frame of its own, just before the one that closes the channel.
    EXPECT_TRUE(waitFor([&] { return !channel->isJoined(); }));
    RealtimeChannel *refused = documents(u"norvo:notices:402"_s, u"notices"_s);
    const auto error = run(refused->subscribe());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), u"join_refused"_s);
    EXPECT_FALSE(error->message().isEmpty());
    EXPECT_FALSE(refused->isJoined());
}

} // namespace
