// The deletion of a school against a running stand-in, signed in as a system administrator: a
// school of S students (3,000 by default), each with K marks records (1 by default), twenty
// teachers linked to it by schoolId, and as many students and marks of another school that must
// stay:
//  - the deletion: _SchoolsAdminPage::deleteSchoolAndRecords from its first step to the school's
//    own document; anchor: the same deletes in the database (libpq), in pages of 450 rows;
//  - rows read: the rows of the document table the database fetched during the deletion (its
//    statistics, sequential and index fetches), beside the rows deleted.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_school_deletion [--students S] [--marks-per-student K]
//
// Seeds through libpq; removes what it seeded and the administrator at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "system_admin/schools_admin_page.h"

#include <QApplication>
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

double deletionBenchMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The school's students and marks, and as many of another school's.
bool seedSchool(Database &db, const QString &prefix, int students, int marksPerStudent)
{
    const QByteArray p = prefix.toUtf8();
    return db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'students/' || $1 || '_' || w || '_s' || i, 'students', $1 || '_' || w || '_s' || i, "
                   "       jsonb_build_object('fullName', 'طالب ' || i, 'schoolId', $1 || '_' || w) "
                   "FROM generate_series(0, $2::int - 1) i, unnest(ARRAY['gone', 'kept']) w",
                   {p, QByteArray::number(students)})
        && db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'marks/' || $1 || '_' || w || '_m' || i || '_' || k, 'marks', "
                   "       $1 || '_' || w || '_m' || i || '_' || k, "
                   "       jsonb_build_object('studentId', $1 || '_' || w || '_s' || i, 'schoolId', $1 || '_' || w, "
                   "           'subjectName', 'مادة ' || k, 'marks', jsonb_build_object('finalAverage', 60 + i % 40)) "
                   "FROM generate_series(0, $2::int - 1) i, generate_series(0, $3::int - 1) k, "
                   "     unnest(ARRAY['gone', 'kept']) w",
                   {p, QByteArray::number(students), QByteArray::number(marksPerStudent)})
        && db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'users/' || $1 || '_t' || i, 'users', $1 || '_t' || i, "
                   "       jsonb_build_object('uid', $1 || '_t' || i, 'role', 'teacher', 'fullName', 'مدرس ' || i, "
                   "           'schoolId', $1 || '_gone', 'schoolName', 'مدرسة القياس') "
                   "FROM generate_series(0, 19) i",
                   {p})
        && db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'schools/' || $1 || '_gone', 'schools', $1 || '_gone', "
                   "       jsonb_build_object('name', 'مدرسة القياس')",
                   {p})
        && db.exec("ANALYZE public.norvo_documents");
}

// Rows of the document table fetched so far, once the server's backends have reported them.
std::optional<qint64> deletionRowsFetched(Database &db)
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

qint64 countOf(Database &db, const char *sql, const QByteArray &param)
{
    QList<QStringList> rows;
    if (!db.exec(sql, {param}, &rows) || rows.isEmpty())
        return -1;
    return rows.first().first().toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int studentCount = qMax(1, intArg(args, u"--students"_s, 3000));
    const int marksPerStudent = qMax(0, intArg(args, u"--marks-per-student"_s, 1));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_school_"_s + run;
    const QString school = prefix + u"_gone"_s;
    const QString email = u"bench.school."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    const Seeded seeded{{startingWith(u"students/"_s + prefix), startingWith(u"marks/"_s + prefix),
                         startingWith(u"users/"_s + prefix), startingWith(u"schools/"_s + prefix)},
                        {email},
                        prefix,
                        {},
                        {}};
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
    const qint64 deletedRows = qint64(studentCount) * (1 + marksPerStudent) + 1;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        out() << "seeding a school of " << studentCount << " students with " << marksPerStudent
              << " marks records each, twenty teachers, and as many records of another school" << Qt::endl;
        if (!seedSchool(db, prefix, studentCount, marksPerStudent))
            throw std::runtime_error("seeding failed");
        const std::optional<qint64> before = deletionRowsFetched(db);
        bool finished = false;
        std::exception_ptr error;
        QElapsedTimer timer;
        timer.start();
        auto runner = [&]() -> QCoro::Task<> {
            try {
                co_await _SchoolsAdminPage::deleteSchoolAndRecords(school, [](int, int, QString) {});
            } catch (...) {
                error = std::current_exception();
            }
            finished = true;
        };
        auto running = runner();
        if (!waitUntil([&] { return finished; }, 60 * 60 * 1000))
            throw std::runtime_error("the deletion did not finish");
        if (error)
            std::rethrow_exception(error);
        const double deletionMs = deletionBenchMs(timer);
        const std::optional<qint64> after = deletionRowsFetched(db);
        const QByteArray schoolFilter = school.toUtf8();
        if (countOf(db, "SELECT count(*) FROM public.norvo_documents WHERE data ->> 'schoolId' = $1", schoolFilter) != 0
            || countOf(db, "SELECT count(*) FROM public.norvo_documents WHERE path LIKE $1",
                       startingWith(u"students/"_s + prefix + u"_kept"_s).toUtf8())
                   != studentCount)
            throw std::runtime_error("the deletion left the school's records or took another school's");

        // The anchor: the same records again, deleted in pages of 450 per collection.
        if (!seedSchool(db, prefix + u"_again"_s, studentCount, marksPerStudent))
            throw std::runtime_error("seeding failed");
        const QByteArray again = (prefix + u"_again_gone"_s).toUtf8();
        timer.restart();
        for (const QString &collection : _SchoolsAdminPage::schoolCollections()) {
            QList<QStringList> deleted;
            do {
                if (!db.exec("WITH page AS (SELECT path FROM public.norvo_documents WHERE collection_path = $1 "
                             "                AND data ->> 'schoolId' = $2 LIMIT 450) "
                             "DELETE FROM public.norvo_documents d USING page WHERE d.path = page.path RETURNING 1",
                             {collection.toUtf8(), again}, &deleted))
                    throw std::runtime_error("the anchor delete failed");
            } while (!deleted.isEmpty());
        }
        if (!db.exec("UPDATE public.norvo_documents SET data = data - 'schoolId' - 'schoolName' "
                     "WHERE collection_path = 'users' AND data ->> 'schoolId' = $1",
                     {again})
            || !db.exec("DELETE FROM public.norvo_documents WHERE path = 'schools/' || $1", {again}))
            throw std::runtime_error("the anchor delete failed");
        const double anchorMs = deletionBenchMs(timer);

        out() << "a school of " << studentCount << " students, " << deletedRows << " documents deleted" << Qt::endl;
        result(u"school deletion"_s, deletionMs, u"ms"_s, u"psql deletes in pages of 450"_s, anchorMs);
        if (before && after)
            result(u"rows of the document table read by the deletion"_s, double(*after - *before), u"rows"_s,
                   u"rows deleted"_s, double(deletedRows));
    } catch (const std::exception &e) {
        out() << "bench_school_deletion: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
