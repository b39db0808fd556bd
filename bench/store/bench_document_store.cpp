// The document store's reads as a signed-in manager, each beside its anchor:
//  - a whole collection of 1,000, 10,000 and 100,000 documents (read under a school rule, as the
//    students are) beside one libpq query of the same rows as the database owner;
//  - a containment filter on the 10,000 and 100,000 collections beside the same request made with
//    the service key, which the row policy does not touch (the owner's plan);
//  - a school of 3,000 students: its students list and the marks of one section;
//  - a live list of 5,000 documents applying 100 changes, one at a time.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_document_store [--sizes 1000,10000,100000] [--rounds N]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// collections and accounts named after the run and removes them at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <libpq-fe.h>

#include "../support/bench_kit.h"

using namespace Qt::StringLiterals;

namespace {

using namespace NorvoBench;

QString pgConnOf(const QString &envFile)
{
    QFile f(envFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("NORVO_STANDIN_PGCONN="))
            return QString::fromUtf8(line.mid(int(qstrlen("NORVO_STANDIN_PGCONN="))).trimmed());
    return {};
}

// One statement as the database owner; false (and a line) when it fails.
bool sql(PGconn *conn, const QByteArray &statement)
{
    PGresult *res = PQexec(conn, statement.constData());
    const ExecStatusType status = PQresultStatus(res);
    // A SELECT ends in TUPLES_OK and a DELETE without RETURNING in COMMAND_OK, so both count as
    // success.
    const bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
    if (!ok)
        out() << "sql failed: " << PQresultErrorMessage(res) << Qt::endl;
    // Runs on failure too, since libpq hands over a result the caller must free. It comes after
    // the error text is printed because that text belongs to the result.
    PQclear(res);
    return ok;
}

// The anchor of a read: one query returning the rows as text, timed to the last row in hand.
double anchorMs(PGconn *conn, const QByteArray &where, qsizetype *rows)
{
    QElapsedTimer t;
    t.start();
    PGresult *res = PQexec(conn, "SELECT path, collection_path, document_id, data, created_at, updated_at "
                                 "FROM public.norvo_documents WHERE " + where);
    // PQexec returns only once the whole result is buffered in this process, so stopping here
    // covers the transfer of the last row but not the counting or freeing below. A failed query
    // reports -1 rows, which no client read can match, so report() prints its warning.
    const double ms = t.nsecsElapsed() / 1e6;
    *rows = PQresultStatus(res) == PGRES_TUPLES_OK ? PQntuples(res) : -1;
    PQclear(res);
    return ms;
}

// The same rows through one psql query, its text output thrown away: what a person at the
// database's own client waits for them.
double psqlMs(const QString &conn, const QByteArray &where, qsizetype *rows)
{
    // The clock starts before the process does, so each sample includes launching psql and opening
    // a new connection, unlike anchorMs, which reuses an open one.
    QProcess psql;
    QElapsedTimer t;
    t.start();
    // -X skips the user's psqlrc, while -A and -t drop alignment, headers and the row-count
    // footer. That leaves one line per row, so counting newlines below counts rows as long as no
    // value prints a raw newline.
    psql.start(u"psql"_s, {u"-X"_s, u"-A"_s, u"-t"_s, u"-c"_s,
                           QString::fromUtf8("SELECT path, collection_path, document_id, data, created_at, updated_at "
                                             "FROM public.norvo_documents WHERE " + where),
                           conn});
    // -1 waits without a time limit, so a slow read of the largest collection is not cut off at
    // the default 30 seconds.
    psql.waitForFinished(-1);
    const QByteArray output = psql.readAllStandardOutput();
    const double ms = t.nsecsElapsed() / 1e6;
    *rows = psql.exitCode() == 0 ? output.count('\n') : -1;
    return ms;
}

// Times a callable in milliseconds. The callable has to block until its work is finished, which is
// why the callers await inside it: a request merely started would measure almost nothing.
template <typename F>
double timeMs(F &&run)
{
    QElapsedTimer t;
    t.start();
    run();
    return t.nsecsElapsed() / 1e6;
}

QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// Posts documents in batches of up to 1,000, with ids made of idPrefix and a running index. A
// count of 2,500 sends 0-999, 1000-1999 and 2000-2499. It stops at the first refused batch and
// returns false; batches already accepted stay in the database until main's cleanup.
bool seedBatch(const Env &env, const QString &collection, int count, const std::function<QJsonObject(int)> &data,
               const QString &idPrefix = u"d"_s)
{
    for (int start = 0; start < count; start += 1000) {
        QJsonArray items;
        for (int i = start; i < qMin(count, start + 1000); ++i)
            items.append(QJsonObject{{u"collection"_s, collection}, {u"id"_s, idPrefix + QString::number(i)}, {u"data"_s, data(i)}});
        if (!control(env, u"/documents"_s, items))
            return false;
    }
    return true;
}

// One sample per round on each side of a comparison. The row counts are overwritten every round,
// so report() compares those of the last round only.
struct Timings
{
    std::vector<double> client;
    std::vector<double> anchor;
    qsizetype clientRows = 0;
    qsizetype anchorRows = 0;
};

void report(const QString &figure, const Timings &t, const QString &anchor)
{
    result(figure + u" p50"_s, percentile(t.client, 0.5), u"ms"_s, anchor + u" p50"_s, percentile(t.anchor, 0.5));
    result(figure + u" p99"_s, percentile(t.client, 0.99), u"ms"_s, anchor + u" p99"_s, percentile(t.anchor, 0.99));
    // Times are comparable only if both sides read the same rows. A mismatch is printed but does
    // not change the exit status.
    if (t.clientRows != t.anchorRows)
        out() << "WARNING: " << figure << " read " << t.clientRows << " rows, the anchor " << t.anchorRows << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Points Qt's writable standard locations at test directories, so nothing stored through them
    // lands in the user's real settings or data.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int rounds = intArg(args, u"--rounds"_s, 7);
    QList<int> sizes{1000, 10000, 100000};
    // A --sizes given as the last argument, with no value after it, leaves the default sizes in
    // place.
    if (const qsizetype at = args.indexOf(u"--sizes"_s); at >= 0 && at + 1 < args.size()) {
        sizes.clear();
        for (const QString &n : args.at(at + 1).split(u','))
            sizes << n.toInt();
    }

    const QString envFile = qEnvironmentVariable("NORVO_STANDIN_ENV");
    const auto env = readEnv(envFile);
    const QString pgConn = pgConnOf(envFile);
    if (!env || pgConn.isEmpty()) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    // PQconnectdb blocks and returns a connection object even when connecting fails, so the status
    // has to be checked separately.
    PGconn *pg = PQconnectdb(pgConn.toUtf8().constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        out() << "no database: " << PQerrorMessage(pg) << Qt::endl;
        return 2;
    }

    // The start time in milliseconds goes into every name the run creates. It keeps runs apart in
    // the collections they share, such as students and marks, and lets cleanup find exactly what
    // was seeded.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString school = u"bench_school_"_s + run;
    const QString prefix = u"bench_"_s + run + u"_"_s;
    const QString email = u"bench.manager."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    int status = 0;

    // Called after the try block whether the run succeeded or threw. The three deletes are
    // independent: sql() prints a failure and its result is ignored here, so one failing does not
    // stop the next. Students and marks live in collections not named after the run, so they are
    // found by their schoolRun field; a seeded document there without that field would be left
    // behind.
    auto cleanup = [&] {
        // The seeded documents, the account, its profile and the rules of the run's collections.
        sql(pg, "DELETE FROM public.norvo_documents WHERE collection_path LIKE '" + prefix.toUtf8()
                    + "%' OR (collection_path IN ('students', 'marks') AND data ->> 'schoolRun' = '" + run.toUtf8()
                    + "') OR (collection_path = 'users' AND data ->> 'email' = '" + email.toUtf8() + "')");
        sql(pg, "DELETE FROM norvo_access.rules WHERE collection LIKE '" + prefix.toUtf8() + "%'");
        sql(pg, "DELETE FROM norvo_auth.users WHERE email = '" + email.toUtf8() + "'");
    };

    try {
        const auto user = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
        if (!user)
            throw std::runtime_error("no account");
        const QString uid = user->toObject().value(u"id"_s).toString();
        // The profile is stored under the account's own id and carries the same schoolId as the
        // seeded documents, which is the field the rules below name as their scope.
        if (!control(*env, u"/documents"_s,
                     QJsonArray{QJsonObject{{u"collection"_s, u"users"_s}, {u"id"_s, uid},
                                            {u"data"_s, QJsonObject{{u"uid"_s, uid}, {u"email"_s, email},
                                                                    {u"role"_s, u"manager"_s}, {u"schoolId"_s, school}}}}}))
            throw std::runtime_error("no profile");
        // The run's collections read as the students are: by the manager of the document's school.
        QJsonArray rules;
        for (const int n : sizes)
            rules.append(QJsonObject{{u"collection"_s, prefix + QString::number(n)}, {u"operation"_s, u"read"_s},
                                     {u"roles"_s, QJsonArray{u"manager"_s}}, {u"scope"_s, u"school"_s},
                                     {u"scope_fields"_s, QJsonArray{u"schoolId"_s}}});
        // The live collection also needs create and update, because its changes are written
        // through the document store as the signed-in manager and not through control().
        for (const QString op : {u"read"_s, u"create"_s, u"update"_s})
            rules.append(QJsonObject{{u"collection"_s, prefix + u"live"_s}, {u"operation"_s, op},
                                     {u"roles"_s, QJsonArray{u"manager"_s}}, {u"scope"_s, u"school"_s},
                                     {u"scope_fields"_s, QJsonArray{u"schoolId"_s}}});
        if (!control(*env, u"/access"_s, QJsonObject{{u"rules"_s, rules}}))
            throw std::runtime_error("no rules");

        NorvoBackendOptions options;
        options.persistSession = false;
        // The shared instance has to be initialized before instance() is used, and the sign-in
        // completes before any measured read.
        NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        // The owner's plan: the same requests with the service key, which no row policy touches.
        NorvoBackend service(QUrl(env->url), env->serviceKey, options);
        // Asks for the same six columns as the database anchors and returns the row count. It
        // awaits the reply, so timeMs around it covers the full round trip.
        auto serviceRead = [&](const QString &collection, const QVariantMap &filter) {
            return await(service.rest()
                             .from(u"norvo_documents"_s, u"path"_s)
                             .select(u"path, collection_path, document_id, data, created_at, updated_at"_s)
                             .eq(u"collection_path"_s, collection)
                             .contains(u"data"_s, filter)
                             .get())
                .size();
        };

        // Adds 200 bytes to each document so that the rows carry some weight in transfer and
        // parsing.
        const QByteArray padding(200, 'x');
        for (const int n : sizes) {
            const QString collection = prefix + QString::number(n);
            if (!seedBatch(*env, collection, n, [&](int i) {
                    // Taking i modulo 100 spreads the documents over 100 groups, so the filter on
                    // g7 further down matches 100 of 10,000 documents and 1,000 of 100,000.
                    return QJsonObject{{u"schoolId"_s, school}, {u"group"_s, u"g%1"_s.arg(i % 100)}, {u"i"_s, i},
                                       {u"name"_s, u"طالب %1"_s.arg(i)}, {u"note"_s, QString::fromLatin1(padding)}};
                }))
                throw std::runtime_error("seeding failed");
            const QByteArray where = "collection_path = '" + collection.toUtf8() + "'";
            // The largest collections get half the rounds but at least 3: the default 7 becomes 3,
            // and 20 becomes 10.
            const int r = n >= 100000 ? qMax(3, rounds / 2) : rounds;

            // Whole collection, beside one query of the same rows.
            await(NorvoDocumentStore::all(collection)); // warm
            Timings whole, raw;
            // The three reads alternate within each round, so a change in the machine's load falls
            // on all of them and not on one side.
            for (int k = 0; k < r; ++k) {
                whole.client.push_back(timeMs([&] { whole.clientRows = await(NorvoDocumentStore::all(collection)).size(); }));
                whole.anchor.push_back(psqlMs(pgConn, where, &whole.anchorRows));
                raw.anchor.push_back(anchorMs(pg, where, &raw.anchorRows));
            }
            // The client reads are timed once and reported against both anchors, so the second
            // report reuses the same samples.
            raw.client = whole.client;
            raw.clientRows = whole.clientRows;
            report(u"whole read %1 docs"_s.arg(n), whole, u"one psql query"_s);
            report(u"whole read %1 docs"_s.arg(n), raw, u"one libpq query, rows in hand"_s);
            // Scales the median to 1,000 documents so sizes can be compared: 50 ms for 10,000
            // documents gives 5 ms.
            result(u"whole read %1 docs, per 1000"_s.arg(n), percentile(whole.client, 0.5) * 1000.0 / n, u"ms"_s);

            if (n < 10000)
                continue;
            // Filtered, beside the owner's plan of the same request.
            const QVariantMap filter{{u"group"_s, u"g7"_s}};
            await(NorvoDocumentStore::where(collection, filter));
            Timings filtered;
            for (int k = 0; k < r; ++k) {
                filtered.client.push_back(timeMs([&] { filtered.clientRows = await(NorvoDocumentStore::where(collection, filter)).size(); }));
                filtered.anchor.push_back(timeMs([&] { filtered.anchorRows = serviceRead(collection, filter); }));
            }
            report(u"filtered read of %1 docs (%2 rows)"_s.arg(n).arg(filtered.clientRows), filtered,
                   u"the service key's plan"_s);
        }

        // A school of 3,000 students in 100 sections, with 20 marks each carrying no school of their
        // own (the rule finds it through the student).
        if (!seedBatch(*env, u"students"_s, 3000, [&](int i) {
                // 3,000 students over 100 sections gives 30 in each. Section names include the
                // run, so a filter on one never picks up another run's students.
                return QJsonObject{{u"schoolId"_s, school}, {u"sectionId"_s, u"%1_sec%2"_s.arg(run).arg(i % 100)},
                                   {u"fullName"_s, u"طالب %1"_s.arg(i)}, {u"schoolRun"_s, run}};
            }, run + u"_st"_s))
            throw std::runtime_error("seeding students failed");
        if (!seedBatch(*env, u"marks"_s, 60000, [&](int i) {
                // Integer division gives each student 20 consecutive marks. Mark 145 belongs to
                // student 7 and so to section 7. Section 7 holds students 7, 107 and so on up to
                // 2907, which makes 30 students and 600 marks.
                const int student = i / 20;
                return QJsonObject{{u"studentId"_s, run + u"_st"_s + QString::number(student)},
                                   {u"sectionId"_s, u"%1_sec%2"_s.arg(run).arg(student % 100)},
                                   {u"subjectId"_s, u"sub%1"_s.arg(i % 10)}, {u"kind"_s, i % 2 ? u"exam"_s : u"quiz"_s},
                                   {u"mark"_s, i % 100}, {u"schoolRun"_s, run}};
            }, run + u"_mk"_s))
            throw std::runtime_error("seeding marks failed");
        const QVariantMap ofSchool{{u"schoolId"_s, school}};
        const QVariantMap ofSection{{u"sectionId"_s, u"%1_sec7"_s.arg(run)}};
        await(NorvoDocumentStore::where(u"students"_s, ofSchool));
        Timings students, marks;
        for (int k = 0; k < rounds; ++k) {
            students.client.push_back(timeMs([&] { students.clientRows = await(NorvoDocumentStore::where(u"students"_s, ofSchool)).size(); }));
            // PostgreSQL accepts a schema-qualified operator only in the OPERATOR(schema.op) form.
            // The condition repeats the client's filter on schoolId, so both sides should return
            // the same 3,000 rows.
            students.anchor.push_back(anchorMs(pg, "collection_path = 'students' AND data OPERATOR(norvo_access.@>) '{\"schoolId\": \"" + school.toUtf8() + "\"}'",
                                               &students.anchorRows));
            marks.client.push_back(timeMs([&] { marks.clientRows = await(NorvoDocumentStore::where(u"marks"_s, ofSection)).size(); }));
            marks.anchor.push_back(anchorMs(pg, "collection_path = 'marks' AND data OPERATOR(norvo_access.@>) '{\"sectionId\": \"" + run.toUtf8() + "_sec7\"}'",
                                            &marks.anchorRows));
        }
        report(u"school of 3000: students list"_s, students, u"one libpq query"_s);
        report(u"school of 3000: marks of a section (%1 rows)"_s.arg(marks.clientRows), marks, u"one libpq query"_s);

        // A live list applying changes.
        const QString live = prefix + u"live"_s;
        const int streamed = 5000, changes = 100;
        if (!seedBatch(*env, live, streamed, [&](int i) {
                return QJsonObject{{u"schoolId"_s, school}, {u"v"_s, 0}, {u"i"_s, i}};
            }))
            throw std::runtime_error("seeding the live list failed");
        // Started before the stream is created, so the first-list figure includes opening it.
        QElapsedTimer first;
        first.start();
        auto stream = NorvoDocumentStore::streamCollection(live);
        int emissions = 0;
        QVariant lastChanged;
        // The changes go to d0 through d99 in order, so d99 is the last one written and its new
        // value shows that the list has caught up.
        const QString lastId = u"d"_s + QString::number(changes - 1);
        // Counts every list and remembers the v that the newest list holds for d99. The lambda
        // writes to locals of this block by reference, so it must not run after they are gone.
        QObject::connect(stream.data(), &NorvoCollectionStream::documents, stream.data(), [&](const QList<QVariantMap> &list) {
            ++emissions;
            for (const QVariantMap &d : list)
                if (d.value(u"_documentId"_s).toString() == lastId) {
                    lastChanged = d.value(u"v"_s);
                    break;
                }
        });
        if (!waitUntil([&] { return emissions > 0; }))
            throw std::runtime_error("the live list never came");
        result(u"live list of 5000: first list"_s, first.nsecsElapsed() / 1e6, u"ms"_s);
        // Lists that arrived before the writes are subtracted later, so they can't count as
        // changes applied.
        const int before = emissions;
        QElapsedTimer applying;
        applying.start();
        for (int i = 0; i < changes; ++i)
            await(NorvoDocumentStore::set(live, u"d"_s + QString::number(i), {{u"schoolId"_s, school}, {u"v"_s, 1}, {u"i"_s, i}}, false));
        // Read before waiting for the list, so it holds the time of the 100 awaited writes alone.
        // The gap between it and the final figure is how far the list trailed behind them.
        const double writesMs = applying.nsecsElapsed() / 1e6;
        // Both conditions are needed: d99 must show v = 1, and at least 100 lists must have
        // arrived since the writes began. A stream that merged several changes into one list would
        // fall short of that count and fail the run even with the right final contents.
        if (!waitUntil([&] { return lastChanged == QVariant(qint64(1)) && emissions - before >= changes; }))
            throw std::runtime_error("the live list did not follow the changes");
        result(u"live list: 100 changes to the last in the list"_s, applying.nsecsElapsed() / 1e6, u"ms"_s,
               u"the 100 writes alone"_s, writesMs);
        // The stream is let go before the backend is shut down.
        stream.reset();
        NorvoBackend::shutdown();
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        status = 1;
    }
    // Must come before PQfinish, because the deletes run on this connection.
    cleanup();
    PQfinish(pg);
    return status;
}
