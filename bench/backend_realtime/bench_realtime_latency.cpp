// Change-to-delivery latency of the realtime feed: from a write sent to the REST interface until the
// channel delivers the change, for inserts, updates and deletes one at a time, for a burst of writes,
// and the time to be joined again after the server drops the socket. Each delivery is reported
// beside the REST round trip of the same writes (the write alone, without the feed) and beside a
// libpq LISTEN on the same changes' notifications (the feed's floor: PostgreSQL telling a client of
// the commit). Removes its documents and its account at the end.
//
//   bench_realtime_latency [--changes N] [--burst N]
//
// Starts a throwaway stand-in unless NORVO_STANDIN_ENV names the env file of a running one.
#include "backend/realtime_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

#include "../support/bench_db.h"
#include "../support/bench_listen.h"

namespace {

using NorvoBench::Env;
using NorvoBench::out;
using NorvoBench::readEnv;

// Named, not literals: string literals inside co_await expressions trip GCC 12.
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kDelete = QByteArrayLiteral("DELETE");

bool standIn(const QString &command, const QString &dir)
{
    QStringList args{QStringLiteral(NORVO_STANDIN_SCRIPT), command, dir};
    if (command == u"start"_s)
        args.append(QStringLiteral(NORVO_STANDIN_SERVER));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(u"bash"_s, args);
    return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Keeps each sample in milliseconds rather than a running total, because the percentiles and the
// timing reports need the whole set.
class Stats
{
public:
    void add(double ms) { m_values.push_back(ms); }
    qsizetype size() const { return qsizetype(m_values.size()); }
    const std::vector<double> &values() const { return m_values; }

    void print(const QString &label) const
    {
        // An empty set has to leave here: below, the maximum would dereference the end iterator
        // and the mean would divide by zero.
        if (m_values.empty()) {
            out() << label << ": no samples\n";
            return;
        }
        double sum = 0;
        for (double v : m_values)
            sum += v;
        out() << QString::asprintf("%-38s n=%4lld  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  mean %7.2f ms\n",
                                   qPrintable(label), qlonglong(m_values.size()),
                                   NorvoBench::percentile(m_values, 0.5), NorvoBench::percentile(m_values, 0.99),
                                   *std::max_element(m_values.begin(), m_values.end()), sum / double(m_values.size()));
        out().flush();
    }

private:
    std::vector<double> m_values;
};

// The status stays 0 when no HTTP answer came back, since the missing attribute converts to 0. A
// check for 2xx therefore catches connection failures as well as refusals.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
};

// The path repeats the collection and the id, so id "k-d3" gives "bench/k-d3". It is the key that
// upserts conflict on and deletes filter by, so the two spellings must stay in step.
QJsonObject documentRow(const QString &id, int n)
{
    return QJsonObject{{"path", u"bench/"_s + id}, {"collection_path", "bench"}, {"document_id", id},
                       {"data", QJsonObject{{"n", n}, {"name", u"document "_s + id}}}};
}

// Together with the merge-duplicates preference set in call(), a POST for an existing path updates
// that row instead of failing. The UPDATE phase depends on this.
const QString kUpsertPath = u"/rest/v1/norvo_documents?on_conflict=path"_s;

// The slash within the value is encoded too: id "k-d3" ends up as "path=eq.bench%2Fk-d3", a filter
// that matches this one document.
QString deletePath(const QString &id)
{
    return u"/rest/v1/norvo_documents?path=eq."_s + QString::fromLatin1(QUrl::toPercentEncoding(u"bench/"_s + id));
}

// Small coroutines: GCC 12 fails on long coroutine bodies with many locals.
class Bench
{
public:
    explicit Bench(Env env)
        : m_env(std::move(env))
        , m_run(QString::number(QDateTime::currentMSecsSinceEpoch(), 36))
    {
        // Started before anything else can read it: send and delivery times are both offsets on
        // this one monotonic clock, so they can be subtracted from each other.
        m_clock.start();
        if (!m_env.pgConn.isEmpty())
            m_listener = std::make_unique<NorvoBench::ChangeListener>(m_env.pgConn);
    }

    QCoro::Task<int> run(int changes, int burst);
    // Removes this run's documents and account; false when something was left.
    bool cleanUp() const;

private:
    // Parameters are taken by value because a coroutine outlives the call expression. burstOf()
    // passes temporaries and keeps the tasks for later, so references would dangle at the first
    // suspension.
    QCoro::Task<HttpAnswer> call(QByteArray method, QString path, QByteArray body, QByteArray apiKey,
                                 QByteArray bearer);
    QCoro::Task<HttpAnswer> write(QByteArray method, QString path, QJsonObject row);
    QCoro::Task<QByteArray> signIn();
    QCoro::Task<bool> waitFor(QString key, std::chrono::milliseconds timeout);
    QCoro::Task<bool> oneAtATime(QString type, int changes);
    QCoro::Task<bool> burstOf(int burst);
    QCoro::Task<bool> dropAndRejoin();
    void record(const RealtimeChange &change);
    QString accountEmail() const { return u"bench.realtime."_s + m_run + u"@dovrane.school"_s; }
    double sinceMs(qint64 startNs) const { return double(m_clock.nsecsElapsed() - startNs) / 1e6; }

    Env m_env;
    // Documents of each run are new ones: a second run against the same stand-in would otherwise
    // upsert the first run's rows and wait for INSERTs that come as UPDATEs.
    QString m_run;
    QNetworkAccessManager m_nam;
    QElapsedTimer m_clock;
    // Null until run() creates the channel; waitFor() and dropAndRejoin() connect to it and so can
    // only be used after that.
    RealtimeChannel *m_channel = nullptr;
    QHash<QString, qint64> m_delivered;   // "<type>:<document id>" -> clock at delivery
    // Filled by record() for changes of every type, so run() decides which phases count by when it
    // resets and prints it.
    Stats m_commitToDelivery;
    // Stays null without a PostgreSQL connection string; the LISTEN comparison is then left out
    // and the other figures are still taken.
    std::unique_ptr<NorvoBench::ChangeListener> m_listener;
};

QCoro::Task<HttpAnswer> Bench::call(QByteArray method, QString path, QByteArray body, QByteArray apiKey,
                                    QByteArray bearer)
{
    QNetworkRequest request(QUrl(m_env.url + path));
    // Keeps requests on HTTP/1.1, where Qt runs up to six at a time per host and queues the
    // others. In a larger burst that queueing is part of the measured times.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("apikey", apiKey);
    request.setRawHeader("Authorization", "Bearer " + bearer);
    // Sent with every call, though it matters for the upserts: duplicates are merged, and the
    // written row is not sent back, which keeps its transfer out of the round trip.
    request.setRawHeader("Prefer", "resolution=merge-duplicates,return=minimal");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
    co_await reply;
    HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    co_return answer;
}

// Not a coroutine itself: it hands on the task from call(), which runs up to its first suspension
// at once, so the request is issued before the caller awaits anything. An empty row means no body,
// as for deletes.
QCoro::Task<HttpAnswer> Bench::write(QByteArray method, QString path, QJsonObject row)
{
    const QByteArray body = row.isEmpty() ? QByteArray() : QJsonDocument(row).toJson(QJsonDocument::Compact);
    return call(method, path, body, m_env.serviceKey, m_env.serviceKey);
}

// Creates the account, opens the collection, then trades the password for a token, in that order
// because the last step needs the account. An answer that is not JSON or has no token yields an
// empty array, which run() treats as a failed sign-in; a failed account creation surfaces the same
// way.
QCoro::Task<QByteArray> Bench::signIn()
{
    const QString email = accountEmail();
    const QString password = u"bench-password"_s;
    const QJsonObject user{{"email", email}, {"password", password}, {"user_metadata", QJsonObject()}};
    const QByteArray userBody = QJsonDocument(user).toJson();
    co_await call(kPost, u"/__test/users"_s, userBody, m_env.serviceKey, m_env.serviceKey);
    // The access rules close a collection without rules, to the feed too: the bench's own is opened
    // to signed-in readers.
    const QJsonObject readable{{"collection", "bench"}, {"operation", "read"}, {"scope", "signed_in"}};
    const QByteArray rules = QJsonDocument(QJsonObject{{"rules", QJsonArray{readable}}}).toJson();
    const HttpAnswer opened = co_await call(kPost, u"/__test/access"_s, rules, m_env.serviceKey, m_env.serviceKey);
    if (opened.status / 100 != 2) {
        out() << "opening the bench collection failed: " << opened.status << " " << opened.body << "\n";
        co_return QByteArray();
    }
    const QJsonObject credentials{{"email", email}, {"password", password}};
    const QByteArray body = QJsonDocument(credentials).toJson();
    const HttpAnswer session =
        co_await call(kPost, u"/auth/v1/token?grant_type=password"_s, body, m_env.anonKey, m_env.anonKey);
    co_return QJsonDocument::fromJson(session.body).object().value(u"access_token"_s).toString().toUtf8();
}

void Bench::record(const RealtimeChange &change)
{
    // A delete carries no new record, so its document id has to come from the old one; without
    // this its key would be "DELETE:" with no id and the waiter would time out.
    const QVariantMap &row = change.record.isEmpty() ? change.oldRecord : change.record;
    // Stored for each change whether or not anyone is waiting, so a delivery that overtakes its
    // REST answer is still found, with its true time.
    m_delivered.insert(change.type + u':' + row.value(u"document_id"_s).toString(), m_clock.nsecsElapsed());
    const QDateTime committed = QDateTime::fromString(change.commitTimestamp, Qt::ISODateWithMs);
    // This compares the commit's wall-clock stamp with this machine's, in whole milliseconds, so
    // it means something only as far as the two clocks agree. A stamp that does not parse adds no
    // sample, but the delivery above still counts.
    if (committed.isValid())
        m_commitToDelivery.add(double(committed.msecsTo(QDateTime::currentDateTimeUtc())));
}

// Waits on a single-shot timer that a delivery cuts short. Awaiting the channel's signal itself is
// not safe when it fires twice before the waiter runs.
QCoro::Task<bool> Bench::waitFor(QString key, std::chrono::milliseconds timeout)
{
    // The change may have come in while the caller was awaiting the REST answer. Its signal is
    // then past, and waiting for another would run into the timeout.
    if (m_delivered.contains(key))
        co_return true;
    auto *gate = new QTimer();
    gate->setSingleShot(true);
    // Other documents' changes leave the gate alone. The right one restarts it at zero, so the
    // coroutine resumes from the event loop and not from inside the channel's signal; a repeated
    // signal merely restarts the timer.
    const auto link = QObject::connect(m_channel, &RealtimeChannel::changed, gate, [this, key, gate] {
        if (m_delivered.contains(key))
            gate->start(0);
    });
    gate->start(timeout);
    co_await gate;
    QObject::disconnect(link);
    gate->deleteLater(); // not inside its own signal
    // The gate fires for a delivery and for a timeout alike, so the map decides which of them it
    // was.
    co_return m_delivered.contains(key);
}

// One change at a time: nothing queues behind it.
QCoro::Task<bool> Bench::oneAtATime(QString type, int changes)
{
    Stats delivery;
    Stats restRoundTrip;
    Stats listened;
    const bool listening = m_listener && m_listener->isOpen();
    const bool removal = type == u"DELETE"_s;
    for (int i = 0; i < changes; ++i) {
        const QString id = m_run + u"-d"_s + QString::number(i);
        const QString path = removal ? deletePath(id) : kUpsertPath;
        // Updates must differ from what the insert phase stored: document 3 goes from n = 3 to n =
        // 1003.
        const QJsonObject row = removal ? QJsonObject() : documentRow(id, i + (type == u"UPDATE"_s ? 1000 : 0));
        // The number heard so far is also the index of the next notification: after 5, this
        // write's is read at index 5. It has to be taken before the write, or a quick notification
        // would already be counted.
        const qsizetype heard = listening ? m_listener->count() : 0;
        // Two starting points, read back to back, because the listener's times are on the steady
        // clock while deliveries are on m_clock; each is only subtracted from its own.
        const qint64 steadyStart = NorvoBench::steadyNs();
        const qint64 start = m_clock.nsecsElapsed();
        const HttpAnswer answer = co_await write(removal ? kDelete : kPost, path, row);
        restRoundTrip.add(sinceMs(start));
        if (answer.status < 200 || answer.status >= 300) {
            out() << type << " write failed: " << answer.status << " " << answer.body << "\n";
            co_return false;
        }
        const QString key = type + u':' + id;
        const bool arrived = co_await waitFor(key, 10s);
        if (!arrived) {
            out() << type << " of " << id << " never arrived\n";
            co_return false;
        }
        // Uses the time record() stored, so the gate's trip through the event loop adds nothing to
        // the latency.
        delivery.add(double(m_delivered.value(key) - start) / 1e6);
        m_delivered.remove(key);
        // Done after the delivery is recorded, so waiting here does not distort it. A notification
        // that fails to come within 10 seconds costs one LISTEN sample and does not fail the run.
        if (listening && NorvoBench::waitUntil([&] { return m_listener->count() > heard; }, 10000))
            listened.add(double(m_listener->at(heard) - steadyStart) / 1e6);
    }
    delivery.print(type.toLower() + u": write sent -> delivered"_s);
    restRoundTrip.print(type.toLower() + u": REST round trip"_s);
    NorvoBench::timing(type.toLower() + u": write sent -> delivered"_s, delivery.values(), u"REST round trip"_s,
                       restRoundTrip.values());
    if (listened.size() > 0) {
        listened.print(type.toLower() + u": write sent -> LISTEN notified"_s);
        NorvoBench::timing(type.toLower() + u": delivered, beside LISTEN"_s, delivery.values(),
                           u"LISTEN on the same change"_s, listened.values());
    }
    co_return true;
}

// A burst of writes in flight at once.
QCoro::Task<bool> Bench::burstOf(int burst)
{
    QHash<QString, qint64> sentAt;
    std::vector<QCoro::Task<HttpAnswer>> writes;
    const qint64 burstStart = m_clock.nsecsElapsed();
    // Nothing is awaited in this loop, so every write is issued before the first answer is
    // handled. Each send time is taken just before its write, under the same key that record()
    // will use.
    for (int i = 0; i < burst; ++i) {
        const QString id = m_run + u"-b"_s + QString::number(i);
        sentAt.insert(u"INSERT:"_s + id, m_clock.nsecsElapsed());
        writes.push_back(write(kPost, kUpsertPath, documentRow(id, i)));
    }
    Stats answered;
    for (auto &task : writes) {
        const HttpAnswer answer = co_await task;
        // Answers are awaited in sending order, so one that came early is stamped late: if the
        // first takes 40 ms and the second 10 ms, both read 40. Only the maximum is used, and that
        // is right either way.
        answered.add(sinceMs(burstStart));
        if (answer.status < 200 || answer.status >= 300) {
            out() << "burst write failed: " << answer.status << " " << answer.body << "\n";
            co_return false;
        }
    }
    Stats delivery;
    for (auto it = sentAt.cbegin(); it != sentAt.cend(); ++it) {
        // Many changes may already be in by now, and the hash has no useful order; neither
        // matters, since the latency comes from the stored times and not from when this loop gets
        // to them.
        const bool arrived = co_await waitFor(it.key(), 20s);
        if (!arrived) {
            out() << "burst change " << it.key() << " never arrived\n";
            co_return false;
        }
        delivery.add(double(m_delivered.value(it.key()) - it.value()) / 1e6);
    }
    double lastMs = 0;
    // The latest delivery sets the throughput: 100 changes with the last one at 250 ms make 400
    // changes/s.
    for (auto it = sentAt.cbegin(); it != sentAt.cend(); ++it)
        lastMs = std::max(lastMs, double(m_delivered.value(it.key()) - burstStart) / 1e6);
    delivery.print(QString::asprintf("burst of %d: write sent -> delivered", burst));
    out() << QString::asprintf("burst of %d: all delivered %.1f ms after the first write (%.0f changes/s)\n", burst,
                               lastMs, burst * 1000.0 / lastMs);
    NorvoBench::timing(QString::asprintf("burst of %d: write sent -> delivered", burst), delivery.values());
    // The anchor: the burst's writes alone, until the last answer came back.
    const double lastAnswerMs = *std::max_element(answered.values().begin(), answered.values().end());
    NorvoBench::result(QString::asprintf("burst of %d: all delivered", burst), lastMs, u"ms"_s,
                       u"all written (REST answers)"_s, lastAnswerMs);
    co_return true;
}

// The server drops the socket: time until the channel is joined again (includes the first back-off pause).
QCoro::Task<bool> Bench::dropAndRejoin()
{
    // Taken before the request that causes the drop, so the figure also holds that request's own
    // round trip.
    const qint64 dropStart = m_clock.nsecsElapsed();
    co_await call(kPost, u"/__test/realtime/drop"_s, QByteArray(), m_env.serviceKey, m_env.serviceKey);
    bool again = false;
    auto *gate = new QTimer();
    gate->setSingleShot(true);
    // The same gate as in waitFor(), but with a flag, as a re-join leaves no entry in m_delivered.
    // The flag lives in the coroutine frame, so the link must be cut before this function returns.
    const auto link = QObject::connect(m_channel, &RealtimeChannel::rejoined, gate, [&again, gate] {
        again = true;
        gate->start(0);
    });
    gate->start(30s);
    co_await gate;
    QObject::disconnect(link);
    gate->deleteLater();
    if (!again) {
        out() << "the channel was not joined again\n";
        co_return false;
    }
    const double rejoinMs = sinceMs(dropStart);
    out() << QString::asprintf("drop -> rejoined: %.1f ms\n", rejoinMs);
    NorvoBench::result(u"drop -> rejoined (with the first back-off)"_s, rejoinMs, u"ms"_s);
    const qint64 start = m_clock.nsecsElapsed();
    const QString afterDrop = m_run + u"-after-drop"_s;
    co_await write(kPost, kUpsertPath, documentRow(afterDrop, 1));
    // Being joined again does not prove that changes flow, so one more write has to come through.
    // Its status is not looked at; a refused write shows up as a change that never arrives.
    const bool arrived = co_await waitFor(u"INSERT:"_s + afterDrop, 10s);
    if (!arrived) {
        out() << "no change after the re-join\n";
        co_return false;
    }
    out() << QString::asprintf("first change after the re-join: %.2f ms\n",
                               double(m_delivered.value(u"INSERT:"_s + afterDrop) - start) / 1e6);
    co_return true;
}

QCoro::Task<int> Bench::run(int changes, int burst)
{
    const QByteArray token = co_await signIn();
    if (token.isEmpty()) {
        out() << "sign-in failed\n";
        co_return 1;
    }
    RealtimeClient client(QUrl(m_env.url), m_env.anonKey);
    client.setAccessToken(token);
    m_channel = client.channel(u"norvo:bench:1"_s);
    m_channel->onPostgresChanges(u"*"_s, u"public"_s, u"norvo_documents"_s, u"collection_path=eq.bench"_s);
    // Must be connected before waitFor() adds its own links: Qt calls slots in the order of
    // connection, so the change is in m_delivered by the time a gate looks for it.
    QObject::connect(m_channel, &RealtimeChannel::changed, m_channel,
                     [this](const RealtimeChange &change) { record(change); });

    const qint64 joinStart = m_clock.nsecsElapsed();
    co_await m_channel->subscribe();
    const double joinMs = sinceMs(joinStart);
    out() << QString::asprintf("connect and join: %.2f ms\n", joinMs);
    NorvoBench::result(u"connect and join"_s, joinMs, u"ms"_s);

    // Warm-up: the first writes pay for connections and plans.
    for (int i = 0; i < 10; ++i) {
        const QString id = m_run + u"-warm"_s + QString::number(i);
        co_await write(kPost, kUpsertPath, documentRow(id, i));
        // Waiting for each warm-up change keeps its delivery out of the timed phases; whether it
        // arrived is not checked here.
        co_await waitFor(u"INSERT:"_s + id, 10s);
    }
    // Drops the samples that record() collected during the warm-up.
    m_commitToDelivery = Stats();

    // The three phases share the ids "-d0", "-d1" and so on: the updates need the inserted rows,
    // and the deletes remove them. After a failure the && skips the later phases without starting
    // them.
    bool ok = co_await oneAtATime(u"INSERT"_s, changes);
    ok = ok && co_await oneAtATime(u"UPDATE"_s, changes);
    ok = ok && co_await oneAtATime(u"DELETE"_s, changes);
    if (ok) {
        // Printed before the burst, because record() goes on adding samples and the burst's
        // queueing would blur the one-at-a-time figures.
        m_commitToDelivery.print(u"commit timestamp -> delivered"_s);
        NorvoBench::timing(u"commit timestamp -> delivered"_s, m_commitToDelivery.values());
    }
    ok = ok && co_await burstOf(burst);
    ok = ok && co_await dropAndRejoin();
    out().flush();
    // Reached after a failed phase too, while the client that the channel came from is still alive
    // in this frame.
    co_await client.removeChannel(m_channel);
    co_return ok ? 0 : 1;
}

// The dash after the run's name closes the prefix: run "abc" does not match documents of a run
// "abcd". It covers the warm-up, single, burst and after-drop documents alike.
bool Bench::cleanUp() const
{
    return NorvoBench::removeSeeded(
        m_env, {{NorvoBench::startingWith(u"bench/"_s + m_run + u'-')}, {accountEmail()}, QString(), {u"bench"_s}});
}

QCoro::Task<> runCatching(Bench *bench, int changes, int burst, int *result)
{
    try {
        *result = co_await bench->run(changes, burst);
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << "\n";
        *result = 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int changes = 100;
    int burst = 100;
    const QStringList args = app.arguments();
    // Reads the arguments in pairs, so a last flag without a value is ignored. A value that is not
    // a number converts to 0 and is raised to 1, which also keeps the burst figures from working
    // on empty sets.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--changes"_s)
            changes = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--burst"_s)
            burst = std::max(1, args[i + 1].toInt());
    }

    QTemporaryDir dir;
    QString envFile = qEnvironmentVariable("NORVO_STANDIN_ENV");
    const bool ownStandIn = envFile.isEmpty();
    if (ownStandIn) {
        if (!dir.isValid() || !standIn(u"start"_s, dir.path())) {
            out() << "could not start the stand-in\n";
            return 1;
        }
        envFile = dir.filePath(u"env"_s);
    }
    // Starts as a failure, so a missing or unreadable env file ends with 1 without further
    // handling.
    int result = 1;
    if (const std::optional<Env> env = readEnv(envFile)) {
        Bench bench(*env);
        // Runs an event loop until the task is done; the replies, timers and channel signals it
        // awaits are all delivered through that loop.
        QCoro::waitFor(runCatching(&bench, changes, burst, &result));
        // Runs after failed measurements too, and can only turn a success into a failure, never
        // the reverse.
        if (!bench.cleanUp())
            result = 1;
    } else {
        out() << "no stand-in env at " << envFile << "\n";
    }
    out().flush();
    if (ownStandIn)
        standIn(u"stop"_s, dir.path());
    return result;
}
