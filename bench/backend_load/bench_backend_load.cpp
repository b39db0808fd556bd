// The stand-in under load: many kept-alive loopback clients reading and writing documents of the
// document table at once for a fixed time. Prints requests per second, latency percentiles, errors,
// the server's resident memory before and after, and writes acknowledged against rows stored.
// The anchors are pgbench's figures for the same statements on PostgreSQL alone (pgbench.sh).
//
//   bench_backend_load ENV_FILE [--clients N] [--seconds S] [--write-percent P] [--anchors FILE]
//
// ENV_FILE is the stand-in's env file (address, service key, state folder with the server's pid);
// FILE is what pgbench.sh wrote. Bounded: at most 1,000 clients and 120 s; every client has one
// request in flight at a time. Removes the documents it seeded and wrote.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

namespace {

// Filled by readEnv in main and then shared by reference with every Client, so it must outlive
// them.
struct Env
{
    QUrl url;
    QByteArray serviceKey;
    QString dir;
};

// Reads KEY=value lines and keeps three known keys; other keys and lines without '=' are skipped,
// and a repeated key takes its last value. Succeeds only with a valid URL and a non-empty key. The
// state folder is not checked here, since it serves only the memory figures.
bool readEnv(const QString &file, Env *env)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // Split at the first '=' only, so a value may hold more of them: "A=b=c" gives key "A" and
        // value "b=c".
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "NORVO_BACKEND_URL")
            env->url = QUrl(QString::fromUtf8(value));
        else if (key == "NORVO_SERVICE_ROLE_KEY")
            env->serviceKey = value;
        else if (key == "NORVO_STANDIN_DIR")
            env->dir = QString::fromUtf8(value);
    }
    return env->url.isValid() && !env->serviceKey.isEmpty();
}

// Resident memory of the server in kB, found through the pid file in the state folder and Linux's
// /proc. Any step that fails gives -1 instead of stopping the bench.
qint64 serverRssKb(const Env &env)
{
    QFile pid(env.dir + u"/server.pid.txt"_s);
    if (!pid.open(QIODevice::ReadOnly))
        return -1;
    QFile status(u"/proc/"_s + QString::fromLatin1(pid.readAll().trimmed()) + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // "VmRSS:   51200 kB" loses its 6-character label, is trimmed to "51200 kB", and its first
    // word gives 51200.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Builds the raw bytes of one HTTP/1.1 request. The target must already be percent-encoded, and
// extra must be whole header lines, each ending in \r\n, because it is pasted in as it is. No
// Connection header is sent, so HTTP/1.1 keeps the connection open by default.
QByteArray request(const Env &env, const QByteArray &method, const QByteArray &target, const QByteArray &body,
                   const QByteArray &extra = {})
{
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: " + env.url.authority().toUtf8() + "\r\napikey: "
        + env.serviceKey + "\r\nAuthorization: Bearer " + env.serviceKey + "\r\n" + extra;
    if (!body.isEmpty())
        out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    // The empty line ends the head; it must be there even when no body follows.
    return out + "\r\n" + body;
}

// One instance takes the counts of all clients. It needs no lock because the clients' sockets all
// run on the main thread's event loop.
struct Totals
{
    // One entry for each complete answer, refused ones included, so its size is the number of
    // requests answered.
    std::vector<double> latenciesMs;
    // Reads and writes are counted when sent, so together they can exceed the answers.
    qint64 reads = 0;
    qint64 writesSent = 0;
    qint64 writesAcknowledged = 0;
    qint64 errors = 0;
};

// Shared by the seeding in main (seed-0 to seed-999) and by the draw in next(), so that each read
// asks for a document that was seeded.
constexpr int kSeedDocuments = 1000;

// One kept-alive client with one request in flight at a time.
class Client : public QObject
{
public:
    // Starts connecting at once, but nothing is sent until main's event loop delivers connected.
    // env, clock and totals are kept as references and must outlive the client. The deadline is in
    // milliseconds on the shared clock, so time spent connecting is part of the run.
    Client(const Env &env, const QString &run, int id, int writePercent, qint64 deadlineMs, const QElapsedTimer &clock,
           Totals &totals)
        : m_env(env), m_run(run), m_id(id), m_writePercent(writePercent), m_deadlineMs(deadlineMs), m_clock(clock),
          m_totals(totals)
    {
        connect(&m_socket, &QTcpSocket::connected, this, &Client::next);
        connect(&m_socket, &QTcpSocket::readyRead, this, &Client::read);
        // The client does not reconnect. A request still out can no longer be answered and counts
        // as an error; m_done then keeps main from waiting for this client or counting it again.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_inFlight)
                ++m_totals.errors;
            m_inFlight = false;
            m_done = true;
        });
        m_socket.connectToHost(m_env.url.host(), quint16(m_env.url.port()));
    }
    bool done() const { return m_done; }

private:
    // Sends the next request or ends the client. It runs on connecting and then after each full
    // answer, so a slower server is also sent fewer requests. The deadline is checked only here: a
    // request sent just before it is still waited for.
    void next()
    {
        if (m_clock.elapsed() >= m_deadlineMs) {
            m_done = true;
            m_socket.disconnectFromHost();
            return;
        }
        // bounded(100) gives 0 to 99, so 30 makes 30 values in 100 a write, 0 makes none and 100
        // makes all of them writes.
        m_write = int(QRandomGenerator::global()->bounded(100)) < m_writePercent;
        QByteArray out;
        if (m_write) {
            // New documents each run: a second run on the same stand-in must not meet the first's.
            const QString id = u"w-%1-%2-%3"_s.arg(m_run).arg(m_id).arg(++m_sequence);
            // path is the collection and the document id joined by '/', and it is the column named
            // in on_conflict. countWrites and removeLoadDocuments find these rows by the start of
            // path, "bench/w-" and the run, so the id format must change in all three places
            // together.
            const QJsonObject row{{u"path"_s, u"bench/"_s + id}, {u"collection_path"_s, u"bench"_s}, {u"document_id"_s, id},
                                  {u"data"_s, QJsonObject{{u"client"_s, m_id}, {u"n"_s, m_sequence}, {u"name"_s, u"مستند"_s}}}};
            out = request(m_env, "POST", "/rest/v1/norvo_documents?on_conflict=path",
                          QJsonDocument(row).toJson(QJsonDocument::Compact),
                          "Prefer: resolution=merge-duplicates,return=minimal\r\n");
            // Counted on sending; read() counts the acknowledgement only on a 2xx status.
            ++m_totals.writesSent;
        } else {
            const int k = int(QRandomGenerator::global()->bounded(kSeedDocuments));
            out = request(m_env, "GET",
                          "/rest/v1/norvo_documents?select=path,data&collection_path=eq.bench&document_id=eq.seed-"
                              + QByteArray::number(k),
                          {});
            ++m_totals.reads;
        }
        // The buffer must start with the new answer, because read() takes the status from a fixed
        // offset. Nothing of another answer can be lost, as only one request is out at a time.
        m_in.clear();
        m_inFlight = true;
        // Taken after the request is built, so the latency runs from the socket write to the last
        // byte of the answer.
        m_startNs = m_clock.nsecsElapsed();
        m_socket.write(out);
    }

    // Runs for each piece that arrives and returns early until the answer is whole: first the head
    // up to the empty line, then as many body bytes as Content-Length says. Without that header
    // the answer ends with its head.
    void read()
    {
        m_in += m_socket.readAll();
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Header names may come in any case, so the search is done on a lower-case copy.
        const QByteArray head = m_in.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        // 15 is the length of "content-length:"; from "content-length: 42" the part after it is "
        // 42", which trims to 42.
        const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        // The 4 is the empty line after the head. With end at 200 and a length of 50 the buffer
        // must reach 254 bytes before the answer counts.
        if (m_in.size() - end - 4 < length)
            return;
        m_totals.latenciesMs.push_back(double(m_clock.nsecsElapsed() - m_startNs) / 1e6);
        // "HTTP/1.1 " is 9 characters, so the three digits of the status start at index 9.
        const int status = m_in.mid(9, 3).toInt();
        const bool ok = status >= 200 && status < 300;
        // A refused request is an error, but the client goes on with the next one over the same
        // connection.
        if (!ok)
            ++m_totals.errors;
        else if (m_write)
            ++m_totals.writesAcknowledged;
        // Cleared before next(), which may close the connection at the deadline; the error handler
        // must not take that for a lost request.
        m_inFlight = false;
        next();
    }

    const Env &m_env;
    QString m_run;
    int m_id;
    int m_writePercent;
    qint64 m_deadlineMs;
    // The same clock serves the deadline and the latencies, and main starts it before any client
    // is made.
    const QElapsedTimer &m_clock;
    Totals &m_totals;
    QTcpSocket m_socket;
    QByteArray m_in;
    bool m_write = false;
    bool m_inFlight = false;
    bool m_done = false;
    // Counts this client's writes; with the run and the client's id it makes each document id
    // unique.
    int m_sequence = 0;
    qint64 m_startNs = 0;
};

// One request on its own connection, waited for; the status and body.
QPair<int, QByteArray> once(const Env &env, const QByteArray &raw)
{
    // The waitFor calls drive the socket without an event loop, so this can be used before and
    // after app.exec().
    QTcpSocket socket;
    socket.connectToHost(env.url.host(), quint16(env.url.port()));
    if (!socket.waitForConnected(10000))
        return {0, {}};
    socket.write(raw);
    QByteArray in;
    while (true) {
        const qsizetype end = in.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = in.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            // The body comes first, then a newline and the head in its original case. Failure
            // messages print both, and countWrites looks for its header after the newline.
            if (in.size() - end - 4 >= length)
                return {in.mid(9, 3).toInt(), in.mid(end + 4) + "\n" + in.left(end)};
        }
        // The 30 s limit is for each wait for more data, not for the whole answer. Status 0 falls
        // outside 200 to 299, so callers treat it as a failure.
        if (!socket.waitForReadyRead(30000))
            return {0, in};
        in += socket.readAll();
    }
}

// pgbench's figures as pgbench.sh wrote them ("name value" lines); 0 for a missing one.
QHash<QString, double> readAnchors(const QString &file)
{
    QHash<QString, double> anchors;
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return anchors;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // simplified() folds runs of spaces, so "tps   1234.5" still gives two parts; lines of any
        // other shape are skipped.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2)
            anchors.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return anchors;
}

// Removes the seeded documents and this run's writes; false when the stand-in refused.
bool removeLoadDocuments(const Env &env, const QString &run)
{
    // The second pattern is tried even when the first fails, so that one refusal leaves as little
    // behind as possible.
    bool ok = true;
    // %2F is the '/' of the path and '*' the wildcard of the like filter. The seeds have the same
    // names in every run, while the writes are matched by this run's own prefix.
    for (const QByteArray &pattern : {QByteArray("bench%2Fseed-*"), "bench%2Fw-" + run.toUtf8() + "-*"}) {
        const auto r = once(env, request(env, "DELETE", "/rest/v1/norvo_documents?collection_path=eq.bench&path=like." + pattern,
                                         {}, "Prefer: return=minimal\r\n"));
        if (r.first < 200 || r.first >= 300) {
            std::fprintf(stderr, "cleanup failed: %d %s\n", r.first, r.second.constData());
            ok = false;
        }
    }
    return ok;
}

} // namespace

// The order matters: seed, take the stored count and memory, run the load, take both again,
// report, and only then delete. Exit code 2 is wrong usage; 1 is a failed start, any error, a
// count mismatch or a failed cleanup.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_backend_load ENV_FILE [--clients N] [--seconds S] [--write-percent P]\n");
        return 2;
    }
    int clients = 200;
    int seconds = 20;
    int writePercent = 30;
    QString anchorFile;
    // Options are read in pairs, so a last option without a value is ignored. Text that is no
    // number becomes 0 and is then clamped: "--clients x" runs 1 client.
    for (qsizetype i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--clients"_s)
            clients = std::clamp(args[i + 1].toInt(), 1, 1000);
        else if (args[i] == u"--seconds"_s)
            seconds = std::clamp(args[i + 1].toInt(), 1, 120);
        else if (args[i] == u"--write-percent"_s)
            writePercent = std::clamp(args[i + 1].toInt(), 0, 100);
        else if (args[i] == u"--anchors"_s)
            anchorFile = args[i + 1];
    }
    const QHash<QString, double> anchors = readAnchors(anchorFile);
    Env env;
    if (!readEnv(args[1], &env)) {
        std::fprintf(stderr, "no stand-in env at %s\n", qPrintable(args[1]));
        return 1;
    }
    // Milliseconds in base 36 use only digits and lower-case letters, so the run can go into URLs
    // and like patterns without escaping.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch(), 36);

    // The documents the reads look for.
    QJsonArray seed;
    // All seeds go in one POST as an array. With merge-duplicates, seeds left by an earlier run
    // are overwritten instead of conflicting.
    for (int k = 0; k < kSeedDocuments; ++k) {
        const QString id = u"seed-"_s + QString::number(k);
        seed.append(QJsonObject{{u"path"_s, u"bench/"_s + id}, {u"collection_path"_s, u"bench"_s}, {u"document_id"_s, id},
                                {u"data"_s, QJsonObject{{u"k"_s, k}, {u"name"_s, u"مستند"_s}}}});
    }
    const auto seeded = once(env, request(env, "POST", "/rest/v1/norvo_documents?on_conflict=path",
                                          QJsonDocument(seed).toJson(QJsonDocument::Compact),
                                          "Prefer: resolution=merge-duplicates,return=minimal\r\n"));
    if (seeded.first < 200 || seeded.first >= 300) {
        std::fprintf(stderr, "seeding failed: %d %s\n", seeded.first, seeded.second.constData());
        return 1;
    }
    // Counts this run's stored writes without fetching them: count=exact puts the total after the
    // slash of Content-Range while limit=1 keeps the body small. "content-range: 0-0/1234" gives
    // 1234.
    const auto countWrites = [&env, &run] {
        const auto r = once(env, request(env, "GET",
                                         "/rest/v1/norvo_documents?select=path&collection_path=eq.bench&path=like.bench%2Fw-"
                                             + run.toUtf8() + "-*&limit=1",
                                         {}, "Prefer: count=exact\r\n"));
        const QByteArray head = r.second.mid(r.second.indexOf('\n') + 1).toLower();
        const qsizetype at = head.indexOf("content-range:");
        return head.mid(at, head.indexOf('\r', at) - at).split('/').last().trimmed().toLongLong();
    };
    const qint64 storedBefore = countWrites();
    // Read after seeding, so that memory taken by the seeding is not put down to the load.
    const qint64 rssBefore = serverRssKb(env);

    QElapsedTimer clock;
    clock.start();
    Totals totals;
    // Room for 20,000 answers a second, 400,000 for the default 20 s, so that the vector need not
    // grow and copy itself within that rate while latencies are measured.
    totals.latenciesMs.reserve(size_t(seconds) * 20000);
    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < clients; ++i)
        all.push_back(std::make_unique<Client>(env, run, i, writePercent, qint64(seconds) * 1000, clock, totals));
    QTimer poll;
    // Clients send no signal when they end, so their state is looked at every 50 ms.
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const bool finished = std::all_of(all.begin(), all.end(), [](const auto &c) { return c->done(); });
        // A client still waiting long after the end counts as an error and is not waited for.
        if (finished || clock.elapsed() > qint64(seconds) * 1000 + 30000)
            app.quit();
    });
    poll.start(50);
    app.exec();
    // The time really taken, with the wait for the last answers after the deadline, since those
    // answers are in the count that it divides.
    const double elapsedS = double(clock.elapsed()) / 1000.0;
    for (const auto &c : all)
        if (!c->done())
            ++totals.errors;
    all.clear();

    const qint64 rssAfter = serverRssKb(env);
    // Compared with the acknowledged writes below. A write that was stored but whose answer never
    // came makes the two differ as well.
    const qint64 stored = countWrites() - storedBefore;
    // Sorted so that back() is the maximum printed below.
    std::sort(totals.latenciesMs.begin(), totals.latenciesMs.end());
    const qint64 answered = qint64(totals.latenciesMs.size());
    const auto percentile = [&totals](double q) { return NorvoBench::percentile(totals.latenciesMs, q); };
    std::printf("clients %d, %d s, %d%% writes\n", clients, seconds, writePercent);
    std::printf("requests answered %lld (%lld reads sent, %lld writes sent), %.0f requests/s\n", qlonglong(answered),
                qlonglong(totals.reads), qlonglong(totals.writesSent), double(answered) / elapsedS);
    std::printf("latency p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms\n", percentile(0.5), percentile(0.9),
                percentile(0.99),
                totals.latenciesMs.empty() ? 0.0 : totals.latenciesMs.back());
    std::printf("errors %lld\n", qlonglong(totals.errors));
    std::printf("server memory (VmRSS) before %lld kB, after %lld kB\n", qlonglong(rssBefore), qlonglong(rssAfter));
    std::printf("writes acknowledged %lld, stored %lld%s\n", qlonglong(totals.writesAcknowledged), qlonglong(stored),
                stored == totals.writesAcknowledged ? "" : "  <-- MISMATCH");
    std::fflush(stdout);

    // PostgreSQL alone ran the same statements on as many connections as the server's pool; the
    // latencies beside each other are of 200 waiting clients against that many connections.
    const QString pg = u"pgbench %1 connections"_s.arg(anchors.value(u"connections"_s));
    const QString load = u"%1 clients"_s.arg(clients);
    // An anchor missing from the file, or no file at all, is passed on as 0.
    NorvoBench::result(load + u": requests/s"_s, double(answered) / elapsedS, u"req/s"_s, pg + u": tx/s"_s,
                       anchors.value(u"tps"_s));
    NorvoBench::result(load + u": latency p50"_s, percentile(0.5), u"ms"_s, pg + u": p50"_s, anchors.value(u"p50"_s));
    NorvoBench::result(load + u": latency p99"_s, percentile(0.99), u"ms"_s, pg + u": p99"_s, anchors.value(u"p99"_s));
    NorvoBench::result(u"errors"_s, double(totals.errors), u"count"_s);
    NorvoBench::result(u"server memory after"_s, double(rssAfter) / 1024.0, u"MiB"_s, u"before"_s,
                       double(rssBefore) / 1024.0);
    NorvoBench::result(u"writes stored"_s, double(stored), u"count"_s, u"writes acknowledged"_s,
                       double(totals.writesAcknowledged));
    // Must come after countWrites, as it deletes the very rows that are counted.
    const bool cleaned = removeLoadDocuments(env, run);
    return totals.errors == 0 && stored == totals.writesAcknowledged && cleaned ? 0 : 1;
}
