// Round-trip cost of a where-query (equality on the collection, containment on the data) of 1, 100
// and 2,500 documents through the backend client, against curl making the same HTTP requests on one
// kept-alive connection. Both run here, one after the other, on the same data, which it removes
// at the end.
//
//   bench_backend_client ENV_FILE [REPETITIONS]
//
// ENV_FILE is the stand-in's env file (address and service key).
#include "backend/backend_error.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <QCoroTask>
#include <algorithm>
#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

namespace {

// Both sides ask for this same column list: whereQuery passes it as it is and pageUrls strips its
// spaces for the URL, so a change here reaches the client and curl alike.
const QString kColumns = u"path, collection_path, document_id, data, created_at, updated_at"_s;

// Keeps whatever the task throws in *error instead of letting it escape the coroutine, and sets
// *done last on both paths, since run() loops until it sees that flag. Both pointers must outlive
// the task.
QCoro::Task<> catching(QCoro::Task<> task, std::exception_ptr *error, bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

// Drives a coroutine to its end from ordinary code by turning the event loop, then throws the
// task's exception again in the caller, so main's single catch covers the asynchronous steps too.
void run(QCoro::Task<> task)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = catching(std::move(task), &error, &done);
    // A task that finished without suspending has already set done, and the loop is skipped.
    // Otherwise each pass sleeps until events arrive, without spinning the processor during a
    // measurement.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
}

// Builds row i with fixed content, so each run moves the same data. The number is padded to five
// digits (7 gives doc00007), which keeps path order equal to numeric order for the sizes used. The
// kind and schoolId values must match the containment filters in whereQuery and pageUrls.
QVariantMap document(const QString &collection, int i)
{
    const QString id = u"doc%1"_s.arg(i, 5, 10, QLatin1Char('0'));
    return {{u"path"_s, collection + u'/' + id},
            {u"collection_path"_s, collection},
            {u"document_id"_s, id},
            {u"data"_s, QVariantMap{{u"kind"_s, u"bench"_s},
                                    {u"schoolId"_s, u"school_1"_s},
                                    {u"fullName"_s, u"طالب رقم %1"_s.arg(i)},
                                    {u"studentNumber"_s, i},
                                    {u"average"_s, 87.5},
                                    {u"updatedAt"_s, u"2026-01-02T03:04:05.000Z"_s}}},
            {u"updated_at"_s, u"2026-01-02T03:04:05.000Z"_s}};
}

// The collection name is taken by value because a coroutine keeps its own copy across suspension,
// where a reference could outlive the caller's string.
QCoro::Task<> removeCollection(NorvoBackend *backend, QString collection)
{
    co_await backend->rest().from(u"norvo_documents"_s).eq(u"collection_path"_s, collection).remove();
}

// Clears the collection first, so rows left from an earlier run cannot upset the exact count
// timeClient checks.
QCoro::Task<> seed(NorvoBackend *backend, QString collection, int count)
{
    co_await removeCollection(backend, collection);
    QVariantList rows;
    for (int i = 0; i < count; ++i) {
        rows << document(collection, i);
        // Sends a batch at 500 rows or at the last document: 2500 documents make five upserts, 100
        // make one, sent at i == 99.
        if (rows.size() == 500 || i == count - 1) {
            co_await backend->rest().from(u"norvo_documents"_s).upsert(rows, u"path"_s);
            rows.clear();
        }
    }
}

// The filters here have to stay equal to those spelled out in pageUrls, or the two timings would
// compare different reads.
RestQuery whereQuery(NorvoBackend *backend, const QString &collection)
{
    return backend->rest()
        .from(u"norvo_documents"_s, u"path"_s)
        .select(kColumns)
        .eq(u"collection_path"_s, collection)
        .contains(u"data"_s, QVariantMap{{u"kind"_s, u"bench"_s}, {u"schoolId"_s, u"school_1"_s}});
}

// The time covers building the query, the requests and turning the answer into rows; the count
// check comes after the clock is read. A wrong count throws, so a short read cannot pass for a
// fast one.
QCoro::Task<> timeClient(NorvoBackend *backend, QString collection, int expected, double *ms)
{
    QElapsedTimer timer;
    timer.start();
    const QVariantList rows = co_await whereQuery(backend, collection).get();
    *ms = timer.nsecsElapsed() / 1e6;
    if (rows.size() != expected)
        throw NorvoBackendError(0, u"client read %1 rows, expected %2"_s.arg(rows.size()).arg(expected));
}

// The requests the client makes for the same read: pages of 1000 rows ordered by path.
QStringList pageUrls(const QString &base, const QString &collection, int expected)
{
    const QByteArray filter = "select=" + QUrl::toPercentEncoding(QString(kColumns).remove(u' '), ",*()")
        + "&collection_path=eq." + QUrl::toPercentEncoding(collection)
        + "&data=cs." + QUrl::toPercentEncoding(u"{\"kind\":\"bench\",\"schoolId\":\"school_1\"}"_s)
        + "&order=path.asc";
    QStringList urls;
    // A page that is not full ends the read: 2500 rows give offsets 0, 1000 and 2000, stopping as
    // 500 is below 1000. Exactly 1000 rows would add a second, empty page.
    for (int offset = 0;; offset += 1000) {
        QByteArray q = filter + "&limit=1000";
        if (offset > 0)
            q += "&offset=" + QByteArray::number(offset);
        urls << base + u"/rest/v1/norvo_documents?"_s + QString::fromLatin1(q);
        if (expected - offset < 1000)
            break;
    }
    return urls;
}

// One curl run of the pages on one connection: the time from each request to its last byte,
// without curl's own start and the connection set-up (the client's connection is warm too).
double timeCurl(const QStringList &urls, const QByteArray &key)
{
    QStringList args{u"-s"_s, u"--http1.1"_s, u"-H"_s, u"apikey: "_s + QString::fromLatin1(key), u"-H"_s,
                     u"Authorization: Bearer "_s + QString::fromLatin1(key), u"-w"_s,
                     u"%{time_total} %{time_connect} %{http_code}\\n"_s};
    // curl pairs each -o with one URL. Sending every body to /dev/null leaves only the -w lines on
    // standard output, one per transfer, for the parsing below.
    for (const QString &url : urls)
        args << u"-o"_s << u"/dev/null"_s << url;
    QProcess curl;
    curl.start(u"curl"_s, args);
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
        throw NorvoBackendError(0, u"curl failed: "_s + QString::fromUtf8(curl.readAllStandardError()));
    const QList<QByteArray> lines = curl.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() != urls.size())
        throw NorvoBackendError(0, u"curl answered %1 transfers"_s.arg(lines.size()));
    double total = 0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.value(2) != "200")
            throw NorvoBackendError(0, u"curl got HTTP "_s + QString::fromLatin1(fields.value(2)));
        // curl reports seconds, so 0.012 total less 0.002 connecting adds 10 ms.
        total += (fields.value(0).toDouble() - fields.value(1).toDouble()) * 1000.0;
    }
    return total;
}

// Takes a copy because it sorts. An even count averages the middle two, so 4, 1, 3, 2 gives 2.5;
// an empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_backend_client ENV_FILE [REPETITIONS]\n");
        return 2;
    }
    QString base;
    QByteArray key;
    QFile env(args[1]);
    if (!env.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 2;
    }
    for (const QByteArray &line : env.readAll().split('\n')) {
        // The offsets 18 and 23 are the lengths of the two prefixes, equals sign included, and
        // must change with them.
        if (line.startsWith("NORVO_BACKEND_URL="))
            base = QString::fromUtf8(line.mid(18)).trimmed();
        else if (line.startsWith("NORVO_SERVICE_ROLE_KEY="))
            key = line.mid(23).trimmed();
    }
    const int repetitions = args.size() > 2 ? args[2].toInt() : 30;

    try {
        NorvoBackend::Options options;
        options.persistSession = false;
        NorvoBackend backend(QUrl(base), key, options);
        std::printf("where-query round trip, median of %d runs (ms)\n", repetitions);
        std::printf("%8s %12s %12s %10s\n", "docs", "client", "curl", "overhead");
        bool withinGoal = true;
        // The sizes cover a single row, a partly filled page and a read of several pages.
        for (const int count : {1, 100, 2500}) {
            const QString collection = u"bench_%1"_s.arg(count);
            run(seed(&backend, collection, count));
            const QStringList urls = pageUrls(base, collection, count);
            QList<double> client;
            QList<double> curl;
            std::vector<double> clientRounds, curlRounds;
            // Alternating, so that the machine's load weighs on both alike; the first pair warms up.
            for (int r = 0; r <= repetitions; ++r) {
                double ms = 0;
                run(timeClient(&backend, collection, count, &ms));
                const double curlMs = timeCurl(urls, key);
                // Round 0 is run but not recorded, so 30 repetitions make 31 pairs.
                if (r > 0) {
                    client << ms;
                    curl << curlMs;
                    clientRounds.push_back(ms);
                    curlRounds.push_back(curlMs);
                }
            }
            run(removeCollection(&backend, collection));
            const double c = median(client);
            const double k = median(curl);
            const double overhead = k > 0 ? (c - k) / k * 100.0 : 0;
            // One size at 20% or more settles the verdict for the whole run: 12 ms against 10 ms
            // is exactly 20% and already misses.
            withinGoal = withinGoal && overhead < 20.0;
            std::printf("%8d %12.3f %12.3f %+9.1f%%\n", count, c, k, overhead);
            std::fflush(stdout);
            NorvoBench::timing(u"where-query of %1 docs"_s.arg(count), clientRounds, u"curl"_s, curlRounds);
        }
        std::printf("goal (client adds less than 20%%): %s\n", withinGoal ? "met" : "not met");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        return 1;
    }
    // A missed goal is only printed and still exits with 0; 1 means an exception and 2 a missing
    // argument or unreadable env file.
    return 0;
}
