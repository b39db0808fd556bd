// The realtime feed under many subscribers: 200 signed-in accounts holding 1,000 channels in all
// (one socket each) on one collection, and one write at a time to it. Reports each write's delivery
// to every channel (p50/p99 per channel, and until the last of them) beside a libpq LISTEN on the
// same change, and a reader of another account doing REST reads meanwhile beside the same reads
// with the feed idle: the feed's work must not hold up other users' requests. Removes its
// documents and accounts at the end.
//
//   bench_realtime_fanout [--accounts N] [--channels-per-account N] [--writes N]
//
// Starts a throwaway stand-in unless NORVO_STANDIN_ENV names the env file of a running one.
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QWebSocket>
#include <QCoroNetworkReply>
#include <QCoroTask>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_listen.h"

namespace {

using NorvoBench::Env;
using NorvoBench::out;
using NorvoBench::steadyNs;

// The writes go to one collection and the reader pages through the other, so the page read does
// not grow as the writes come in.
const QString kCollection = u"bench_fanout"_s;
const QString kReadCollection = u"bench_fanout_read"_s;

bool standIn(const QString &command, const QString &dir)
{
    QStringList args{QStringLiteral(NORVO_STANDIN_SCRIPT), command, dir};
    if (command == u"start"_s)
        args.append(QStringLiteral(NORVO_STANDIN_SERVER));
    QProcess process;
    // The script's error output goes straight to this process's own, so a failed start shows its
    // reason.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(u"bash"_s, args);
    return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Prints one line of figures for samples in milliseconds. The samples may come in any order, hence
// max_element, and an empty set is caught first because it has no maximum to read.
void print(const QString &label, const std::vector<double> &ms)
{
    if (ms.empty()) {
        out() << label << ": no samples\n";
        return;
    }
    out() << QString::asprintf("%-46s n=%6lld  p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms\n", qPrintable(label),
                               qlonglong(ms.size()), NorvoBench::percentile(ms, 0.5), NorvoBench::percentile(ms, 0.99),
                               *std::max_element(ms.begin(), ms.end()));
    out().flush();
}

// One blocking HTTP call on the calling thread's event loop.
struct Http
{
    // Bench::run also posts its writes through this manager directly, since call() would hold it
    // up until the answer.
    QNetworkAccessManager nam;

    // apiKey and bearer are separate because a signed-in account sends the anon key with its own
    // token. With no answer in 60 s, or no connection, there is no status attribute and the status
    // is 0, which callers see as a failure.
    std::pair<int, QByteArray> call(const QByteArray &method, const QString &path, const QByteArray &body,
                                    const QByteArray &apiKey, const QByteArray &bearer)
    {
        QNetworkRequest request(QUrl(m_url + path));
        // Keeps the requests on HTTP/1.1.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setRawHeader("apikey", apiKey);
        request.setRawHeader("Authorization", "Bearer " + bearer);
        request.setRawHeader("Prefer", "resolution=merge-duplicates,return=minimal");
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
        NorvoBench::waitUntil([reply] { return reply->isFinished(); }, 60000);
        const std::pair<int, QByteArray> answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                                reply->readAll()};
        reply->deleteLater();
        return answer;
    }
    QString m_url;
};

// The subscribers' sockets, on a thread of their own so that reading 1,000 frames a change holds up
// neither the writer nor the reader of this process. Frames are read only as far as the document
// id of a change.
class Subscribers : public QObject
{
    Q_OBJECT
public:
    // Only stores the values. The sockets are made in open(), once the object has moved to its
    // thread, so that they belong to that thread too.
    Subscribers(QString url, QByteArray anonKey)
        : m_url(std::move(url))
        , m_anonKey(std::move(anonKey))
    {
    }

    // On the subscribers' thread: one socket per token, each joining channels channels.
    void open(const QList<QByteArray> &tokens, int channels)
    {
        // The realtime address is the REST one with the scheme changed to ws. vsn=2.0.0 asks for
        // the Phoenix serializer whose frames are JSON arrays, which is the form sent below.
        QUrl url(m_url + u"/realtime/v1/websocket"_s);
        url.setScheme(u"ws"_s);
        url.setQuery(u"apikey="_s + QString::fromUtf8(m_anonKey) + u"&vsn=2.0.0"_s);
        for (qsizetype a = 0; a < tokens.size(); ++a) {
            auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            connect(socket, &QWebSocket::textMessageReceived, this, &Subscribers::take);
            // Joins can be sent only once the socket is open. The token is copied into the lambda
            // because the list may be gone by then.
            connect(socket, &QWebSocket::connected, this, [socket, token = tokens[a], a, channels] {
                for (int c = 0; c < channels; ++c) {
                    // Account and channel number, such as "3.1" for the second channel of the
                    // fourth account. It is unique over all sockets and serves as join ref,
                    // message ref and end of the topic.
                    const QString ref = QString::number(a) + u'.' + QString::number(c);
                    // Every channel asks for the same collection, so one write must come back once
                    // on each of them; run() relies on that when it compares arrivals with the
                    // number of channels.
                    const QJsonObject binding{{"event", "*"}, {"schema", "public"}, {"table", "norvo_documents"},
                                              {"filter", u"collection_path=eq."_s + kCollection}};
                    const QJsonObject payload{{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}},
                                              {"access_token", QString::fromUtf8(token)}};
                    // The order is fixed by the protocol: join ref, ref, topic, event, payload.
                    const QJsonArray frame{ref, ref, u"realtime:fanout:"_s + ref, u"phx_join"_s, payload};
                    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
                }
            });
            socket->open(url);
        }
    }

    // Read from the main thread while take() adds on the subscribers' thread, hence the atomic
    // counters.
    int joined() const { return m_joined.load(); }
    int refused() const { return m_refused.load(); }
    // Deliveries of a document so far, and when each came (steadyNs).
    std::vector<qint64> arrivals(const QString &documentId)
    {
        // Returns a copy made under the lock, so the caller can go through it while more frames
        // arrive.
        QMutexLocker lock(&m_mutex);
        return m_arrivals.value(documentId);
    }
    int arrived(const QString &documentId)
    {
        // An id not seen yet gives an empty vector and so 0, without adding an entry.
        QMutexLocker lock(&m_mutex);
        return int(m_arrivals.value(documentId).size());
    }

Q_SIGNALS:
    void progressed();

private:
    void take(const QString &text)
    {
        // Taken before the text is searched and the lock is waited for, so that this work does not
        // count as delivery time of the frame.
        const qint64 now = steadyNs();
        // Joins are the only messages sent here, so each reply settles one channel: status ok
        // counts as joined, anything else as refused.
        if (text.contains(u"\"phx_reply\""_s)) {
            (text.contains(u"\"status\":\"ok\""_s) ? m_joined : m_refused).fetch_add(1);
            Q_EMIT progressed();
            return;
        }
        // Lets only change frames through; other messages of the feed carry no document to time.
        // The match is on the exact text, without spaces, to avoid parsing 1,000 frames for each
        // write.
        if (!text.contains(u"\"postgres_changes\",{\"ids\""_s))
            return;
        // The rows come as PostgreSQL writes jsonb: "key": "value".
        const QString marker = u"\"document_id\": \""_s;
        const qsizetype at = text.indexOf(marker);
        if (at < 0)
            return;
        const qsizetype from = at + marker.size();
        // From "document_id": "abc-w5" this takes the text up to the next quote, abc-w5, which is
        // the id that run() asks for.
        const QString id = text.mid(from, text.indexOf(u'"', from) - from);
        {
            // The lock covers just the append and is released before the signal goes out.
            QMutexLocker lock(&m_mutex);
            // One entry for each frame, so the size of the vector is the number of channels
            // reached.
            m_arrivals[id].push_back(now);
        }
        Q_EMIT progressed();
    }

    QString m_url;
    QByteArray m_anonKey;
    std::atomic<int> m_joined{0};
    std::atomic<int> m_refused{0};
    // Guards m_arrivals, which the subscribers' thread fills and the main thread reads.
    QMutex m_mutex;
    QHash<QString, std::vector<qint64>> m_arrivals;
};

class Bench
{
public:
    // The run's name is the time in base 36. It goes into each document id and account address,
    // which keeps runs apart and tells cleanUp what to remove.
    explicit Bench(Env env)
        : m_env(std::move(env))
        , m_run(QString::number(QDateTime::currentMSecsSinceEpoch(), 36))
    {
        m_http.m_url = m_env.url;
    }

    int run(int accounts, int channelsPerAccount, int writes);
    bool cleanUp() const;

private:
    QByteArray signIn(const QString &email);
    // The reader's REST read: one page of another collection, as a signed-in account.
    double readOnce();
    QString email(int n) const { return u"bench.fanout."_s + m_run + u'.' + QString::number(n) + u"@dovrane.school"_s; }

    Env m_env;
    QString m_run;
    Http m_http;
    QByteArray m_readerToken;
    QStringList m_emails;
};

// Creates the account with the service key, then signs in with its password under the anon key and
// returns the access token. The first answer is not looked at: if the account was not made, the
// sign-in gives no token and the result is empty.
QByteArray Bench::signIn(const QString &address)
{
    // Noted before the account is requested, so that cleanUp also covers one whose sign-in failed.
    m_emails << address;
    const QString password = u"bench-password"_s;
    const QByteArray user = QJsonDocument(QJsonObject{{"email", address}, {"password", password}}).toJson();
    m_http.call("POST", u"/__test/users"_s, user, m_env.serviceKey, m_env.serviceKey);
    const QByteArray credentials = QJsonDocument(QJsonObject{{"email", address}, {"password", password}}).toJson();
    const auto session = m_http.call("POST", u"/auth/v1/token?grant_type=password"_s, credentials, m_env.anonKey,
                                     m_env.anonKey);
    // An answer that is not JSON, or has no access_token, falls through to an empty string instead
    // of an error.
    return QJsonDocument::fromJson(session.second).object().value(u"access_token"_s).toString().toUtf8();
}

// Milliseconds for one read, from before the request is built until the whole body is in. Any
// status but 200 is printed, and its time is still returned.
double Bench::readOnce()
{
    const qint64 start = steadyNs();
    const auto answer = m_http.call("GET", u"/rest/v1/norvo_documents?select=path,data&collection_path=eq."_s
                                               + kReadCollection + u"&order=path.asc&limit=50"_s,
                                    {}, m_env.anonKey, m_readerToken);
    if (answer.first != 200)
        out() << "read failed: " << answer.first << " " << answer.second << "\n";
    return double(steadyNs() - start) / 1e6;
}

// Prepares accounts and rows, times the reader alone, joins the channels, then sends one write at
// a time and times its delivery. Returns 0 only if every channel joined and every write reached
// all of them. main calls cleanUp whatever the result, so returning early leaves the removal to
// it.
int Bench::run(int accounts, int channelsPerAccount, int writes)
{
    // Sign-ins of 200 accounts from one address are more than the auth rate limit lets through.
    NorvoBench::control(m_env, u"/options"_s, QJsonObject{{"authRateLimit", 100000}});
    // Both collections are opened to signed-in accounts, as the subscribers and the reader use
    // their own tokens and not the service key.
    const QJsonArray rules{QJsonObject{{"collection", kCollection}, {"operation", "read"}, {"scope", "signed_in"}},
                           QJsonObject{{"collection", kReadCollection}, {"operation", "read"}, {"scope", "signed_in"}}};
    if (!NorvoBench::control(m_env, u"/access"_s, QJsonObject{{"rules", rules}}))
        return 1;
    // Fifty rows fill the page of limit=50 that readOnce asks for. Their ids start with the run
    // and '-', which is what cleanUp matches.
    QJsonArray pages;
    for (int i = 0; i < 50; ++i)
        pages.append(NorvoBench::document(kReadCollection, m_run + u"-r"_s + QString::number(i),
                                          QJsonObject{{"n", i}, {"name", u"page row "_s + QString::number(i)}}));
    if (!NorvoBench::seed(m_env, pages))
        return 1;

    QList<QByteArray> tokens;
    for (int a = 0; a < accounts; ++a) {
        tokens << signIn(email(a));
        if (tokens.last().isEmpty()) {
            out() << "sign-in " << a << " failed\n";
            return 1;
        }
    }
    // The subscribers are accounts 0 to accounts - 1, so this number is one past them and the
    // reader is an account without any channel.
    m_readerToken = signIn(email(accounts));
    // The last sign-in is done, so the limit comes down again before anything is measured.
    NorvoBench::control(m_env, u"/options"_s, QJsonObject{{"authRateLimit", 30}});
    if (m_readerToken.isEmpty())
        return 1;

    // The reader alone first: the idle floor of its reads.
    for (int i = 0; i < 20; ++i)
        readOnce();
    // 200 reads timed before any socket is opened; the 20 before them are thrown away as warm-up.
    std::vector<double> idle;
    for (int i = 0; i < 200; ++i)
        idle.push_back(readOnce());

    QThread thread;
    thread.start();
    // Made without a parent, because an object with a parent cannot be moved to another thread. It
    // is deleted on its own thread further down.
    auto *subscribers = new Subscribers(m_env.url, m_env.anonKey);
    subscribers->moveToThread(&thread);
    const int channels = accounts * channelsPerAccount;
    // Runs open() on the subscribers' thread, where the sockets must be made. The tokens are
    // captured by value because the call is queued.
    QMetaObject::invokeMethod(subscribers, [subscribers, tokens, channelsPerAccount] {
        subscribers->open(tokens, channelsPerAccount);
    });
    // Woken by the subscribers' thread as frames come.
    QObject wake;
    QObject::connect(subscribers, &Subscribers::progressed, &wake, [] {}, Qt::QueuedConnection);
    // Refusals count towards the end of the wait, so 998 joined and 2 refused end it at once
    // instead of after 120 s.
    const bool joined = NorvoBench::waitUntil(
        [&] { return subscribers->joined() + subscribers->refused() >= channels; }, 120000);
    out() << subscribers->joined() << " channels joined of " << channels << " (" << subscribers->refused()
          << " refused)\n";
    // A failure here skips the write loop but not the teardown, which has to stop the thread in
    // any case.
    int result = joined && subscribers->refused() == 0 ? 0 : 1;

    // Made before the first write, so that it is there to hear each of them.
    NorvoBench::ChangeListener listener(m_env.pgConn);
    std::vector<double> perChannel;
    std::vector<double> lastChannel;
    std::vector<double> listened;
    std::vector<double> loaded;
    // The first five writes are a warm-up: they must reach every channel but are not timed. With
    // the default of 40 the loop sends 45.
    for (int w = 0; result == 0 && w < writes + 5; ++w) {
        const bool warm = w < 5;
        const QString id = m_run + u"-w"_s + QString::number(w);
        const QJsonObject row{{"path", kCollection + u'/' + id}, {"collection_path", kCollection}, {"document_id", id},
                              {"data", QJsonObject{{"n", w}, {"name", u"document "_s + id}}}};
        // The count before the write is also the index of the next notification. With one write
        // out at a time, at(heard) below is the one for this write.
        const qsizetype heard = listener.count();
        // All figures of this write are measured from here, on the same clock as the arrivals
        // taken on the other thread.
        const qint64 start = steadyNs();
        // The write goes out while the reader goes on reading, until every channel has it.
        QNetworkRequest request(QUrl(m_env.url + u"/rest/v1/norvo_documents?on_conflict=path"_s));
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setRawHeader("apikey", m_env.serviceKey);
        request.setRawHeader("Authorization", "Bearer " + m_env.serviceKey);
        request.setRawHeader("Prefer", "resolution=merge-duplicates,return=minimal");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Returns at once; the request and its answer move on while readOnce waits for its own
        // reply.
        QNetworkReply *reply = m_http.nam.post(request, QJsonDocument(row).toJson(QJsonDocument::Compact));
        // 30 s in nanoseconds, the unit of steadyNs.
        const qint64 deadline = start + qint64(30) * 1000 * 1000 * 1000;
        // Reads follow each other without a pause for just as long as the change is still being
        // delivered, so the loaded samples overlap the feed's work.
        while (subscribers->arrived(id) < channels && steadyNs() < deadline) {
            const double ms = readOnce();
            if (!warm)
                loaded.push_back(ms);
        }
        // The change can reach the channels before the write's own answer is in, so the status has
        // to be waited for.
        NorvoBench::waitUntil([reply] { return reply->isFinished(); }, 30000);
        // Whole-number division, so 200 to 299 give 2; a request without an answer gives 0 and
        // counts as failed.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 != 2) {
            out() << "write failed: " << reply->readAll() << "\n";
            result = 1;
        }
        reply->deleteLater();
        const std::vector<qint64> arrivals = subscribers->arrivals(id);
        // A write that missed a channel ends the run as failed, since its latencies would leave
        // out the slowest deliveries.
        if (int(arrivals.size()) < channels) {
            out() << "write " << w << " reached " << arrivals.size() << " of " << channels << " channels\n";
            result = 1;
            break;
        }
        if (warm)
            continue;
        qint64 last = 0;
        for (qint64 t : arrivals) {
            perChannel.push_back(double(t - start) / 1e6);
            last = std::max(last, t);
        }
        lastChannel.push_back(double(last - start) / 1e6);
        // A notification that does not come within 10 s only leaves this sample out; it does not
        // fail the run.
        if (NorvoBench::waitUntil([&] { return listener.count() > heard; }, 10000))
            listened.push_back(double(listener.at(heard) - start) / 1e6);
    }
    // The sockets must be deleted on their own thread while its event loop still runs. After
    // quit() nothing would take up this call, and the blocking wait would not end.
    QMetaObject::invokeMethod(subscribers, [subscribers] { delete subscribers; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    // Placed after the teardown, because a QThread must not be destroyed while it is still
    // running.
    if (result != 0)
        return result;

    const QString shape = QString::asprintf("%d accounts, %d channels", accounts, channels);
    print(shape + u": write -> each channel"_s, perChannel);
    print(shape + u": write -> last channel"_s, lastChannel);
    print(u"write -> LISTEN notified"_s, listened);
    print(u"REST read, feed idle"_s, idle);
    print(u"REST read, during the writes"_s, loaded);
    // The LISTEN figures are the reference: the time in which the database itself announces the
    // same change.
    NorvoBench::timing(shape + u": write sent -> delivered to each"_s, perChannel, u"LISTEN on the same change"_s, listened);
    NorvoBench::timing(shape + u": write sent -> delivered to all"_s, lastChannel, u"LISTEN on the same change"_s, listened);
    NorvoBench::timing(u"REST read of another account during the writes"_s, loaded, u"the same read, feed idle"_s, idle);
    return 0;
}

// Matches paths by collection, run and '-', which covers both the "-w" and the "-r" ids of this
// run and leaves other runs' documents alone. The accounts come from the list that signIn kept.
bool Bench::cleanUp() const
{
    return NorvoBench::removeSeeded(m_env, {{NorvoBench::startingWith(kCollection + u'/' + m_run + u'-'),
                                             NorvoBench::startingWith(kReadCollection + u'/' + m_run + u'-')},
                                            m_emails,
                                            QString(),
                                            {kCollection, kReadCollection}});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // At least one of each, since zero accounts, channels or writes would leave nothing to
    // measure.
    const int accounts = std::max(1, NorvoBench::intArg(args, u"--accounts"_s, 200));
    const int perAccount = std::max(1, NorvoBench::intArg(args, u"--channels-per-account"_s, 5));
    const int writes = std::max(1, NorvoBench::intArg(args, u"--writes"_s, 40));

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
    // Stays 1 when no usable env is found, so that case ends as a failure.
    int result = 1;
    // The database connection is required as well, because the LISTEN beside the feed goes to
    // PostgreSQL directly.
    if (const std::optional<Env> env = NorvoBench::readEnv(envFile); env && !env->pgConn.isEmpty()) {
        Bench bench(*env);
        result = bench.run(accounts, perAccount, writes);
        // Runs after a failed bench too, and a failed removal turns a good result into a failure.
        if (!bench.cleanUp())
            result = 1;
    } else {
        out() << "no stand-in env (with its database) at " << envFile << "\n";
    }
    out().flush();
    if (ownStandIn)
        standIn(u"stop"_s, dir.path());
    return result;
}

#include "bench_realtime_fanout.moc"
