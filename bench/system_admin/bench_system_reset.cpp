// The system reset against a running stand-in, signed in as a system administrator, over a marks
// collection of M documents (20,000 by default) and the other reset collections as the stand-in
// has them:
//  - the reset: SystemAdminService::resetSystem from the first check to its last line; anchor:
//    the same delete in the database (libpq), in pages of 350 rows as the reset pages;
//  - rows read: the rows of the document table the database fetched during the reset (its
//    statistics, sequential and index fetches), beside the rows deleted. A page read of the
//    document layer fetches the whole remaining collection and cuts it to its page on the device,
//    so this grows with M squared over the page size.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_system_reset [--marks M] [--rounds R]
//
// The reset empties the reset collections and every users profile but the bench administrator's:
// run it against a stand-in of its own. Seeds the marks through libpq; removes the administrator
// at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "system_admin/system_admin_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

double resetBenchMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

bool seedMarks(Database &db, const QString &prefix, int count)
{
    return db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'marks/' || $1 || '_' || i, 'marks', $1 || '_' || i, "
                   "       jsonb_build_object('studentId', $1 || '_s' || (i / 12), 'subjectName', 'مادة ' || (i % 12), "
                   "           'marks', jsonb_build_object('f1Month1', 60, 'midYear', 62, 'finalExam', 65, "
                   "           'finalAverage', 60 + i % 40)) "
                   "FROM generate_series(0, $2::int - 1) i",
                   {prefix.toUtf8(), QByteArray::number(count)})
        && db.exec("ANALYZE public.norvo_documents");
}

// Rows of the document table fetched so far, once the server's backends have reported them.
std::optional<qint64> rowsFetched(Database &db)
{
    // Backends report their counts when idle, at most every few seconds.
    QThread::sleep(12);
    QList<QStringList> rows;
    if (!db.exec("SELECT pg_stat_clear_snapshot()")
        || !db.exec("SELECT coalesce(seq_tup_read, 0) + coalesce(idx_tup_fetch, 0) FROM pg_stat_user_tables "
                    "WHERE relid = 'public.norvo_documents'::regclass",
                    {}, &rows)
        || rows.isEmpty())
        return std::nullopt;
    return rows.first().first().toLongLong();
}

// A reset of a large collection takes longer than await() waits for a hang.
void awaitReset(const SystemAdminService::Progress &progress)
{
    bool finished = false;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await SystemAdminService::resetSystem(progress);
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    auto running = runner();
    if (!waitUntil([&] { return finished; }, 60 * 60 * 1000))
        throw std::runtime_error("the reset did not finish");
    if (error)
        std::rethrow_exception(error);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int markCount = qMax(1, intArg(args, u"--marks"_s, 20000));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 1));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_reset_"_s + run;
    const QString email = u"bench.reset."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    const Seeded seeded{{startingWith(u"marks/"_s + prefix)}, {email}, prefix, {}, {}};
    if (!NorvoBench::seed(*env, QJsonArray{document(u"users"_s, uid,
                                                    {{u"uid"_s, uid}, {u"role"_s, u"superAdmin"_s},
                                                     {u"email"_s, email}, {u"fullName"_s, u"مدير القياس"_s},
                                                     {u"isActive"_s, true}})})) {
        removeSeeded(*env, seeded);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);

    int status = 0;
    std::vector<double> resetMs, anchorMs, readRows;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        for (int r = 0; r < rounds; ++r) {
            out() << "round " << r + 1 << ": seeding " << markCount << " marks documents" << Qt::endl;
            if (!seedMarks(db, prefix, markCount))
                throw std::runtime_error("seeding failed");
            const std::optional<qint64> before = rowsFetched(db);
            int lines = 0;
            QElapsedTimer timer;
            timer.start();
            const SystemAdminService::Progress progress = [&lines](QString) { ++lines; };
            awaitReset(progress);
            resetMs.push_back(resetBenchMs(timer));
            const std::optional<qint64> after = rowsFetched(db);
            if (before && after)
                readRows.push_back(double(*after - *before));
            QList<QStringList> left;
            if (!db.exec("SELECT count(*) FROM public.norvo_documents WHERE collection_path = 'marks'", {}, &left)
                || left.first().first() != u"0"_s || lines != SystemAdminService::resetCollections().size() + 3)
                throw std::runtime_error("the reset left marks documents or skipped a step");

            if (!seedMarks(db, prefix, markCount))
                throw std::runtime_error("seeding failed");
            timer.restart();
            QList<QStringList> deleted;
            do {
                if (!db.exec("WITH page AS (SELECT path FROM public.norvo_documents WHERE collection_path = 'marks' "
                             "                ORDER BY path LIMIT 350) "
                             "DELETE FROM public.norvo_documents d USING page WHERE d.path = page.path RETURNING 1",
                             {}, &deleted))
                    throw std::runtime_error("the anchor delete failed");
            } while (!deleted.isEmpty());
            anchorMs.push_back(resetBenchMs(timer));
        }

        out() << markCount << " marks documents, pages of " << SystemAdminService::pageSize << Qt::endl;
        timing(u"system reset"_s, resetMs, u"psql delete in pages of 350"_s, anchorMs);
        if (!readRows.empty())
            result(u"rows of the document table read by the reset"_s, percentile(readRows, 0.5), u"rows"_s,
                   u"rows deleted"_s, markCount);
    } catch (const std::exception &e) {
        out() << "bench_system_reset: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
