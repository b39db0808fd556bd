// A school's deletion over the shared dataset (support/bench_school_dataset.h), signed in as its
// system administrator, at the full size and at a tenth: _SchoolsAdminPage::deleteSchoolAndRecords
// of the main school (3,000 students, their 30,000 marks records, 360,000 attendance rows and
// 9,000 payments at full size) from its first step to the school's own document, beside its floor:
// the same documents removed by one DELETE by filter in the database (libpq, with the table's
// triggers, on a dataset seeded afresh) and the school's accounts unlinked by filter in the same
// statement. Here every student of the dataset also has a sign-in profile linked to its school, as
// in a real school. The benchmark fails when the deletion leaves a document of the school behind
// or an account linked to it, takes one of the other school's, or deletes another number of
// documents than the floor. Per size also the deletion's HTTP requests; then the deletion's time at
// the full size over its time at a tenth.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_school_deletion [--rounds R] [--scale S]
//
// Seeds the dataset twice a round and removes it again.
#include "backend/auth_client.h"
#include "backend/http_transport.h"
#include "backend/norvo_backend.h"
#include "system_admin/schools_admin_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_school_dataset.h"

using namespace NorvoBench;

namespace {

// The school's documents: those of the deletion's collections carrying its schoolId, the marks of
// its students, its own record.
const char *const kSchoolDocuments =
    "(d.collection_path = ANY ($2::text[]) AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('schoolId', $1::text)) "
    "OR (d.collection_path = 'marks' AND btrim(d.data ->> 'studentId') IN ("
    "    SELECT s.document_id FROM public.norvo_documents s WHERE s.collection_path = 'students' "
    "    AND s.data OPERATOR(norvo_access.@>) jsonb_build_object('schoolId', $1::text))) "
    "OR d.path = 'schools/' || $1";

qint64 deletionCount(Database &db, const QByteArray &sql, const QList<QByteArray> &params)
{
    QList<QStringList> rows;
    if (!db.exec(sql.constData(), params, &rows) || rows.isEmpty())
        throw std::runtime_error("a count failed");
    return rows.first().first().toLongLong();
}

// A LIKE pattern of the texts holding this one.
QByteArray deletionHolding(const QString &text)
{
    return '%' + startingWith(text).toUtf8();
}

// A sign-in profile (users) for every student of both schools, linked to its school as a real
// school's student accounts are: the deletion unlinks the main school's. Ids under the student's,
// so the dataset's removal takes them.
bool seedStudentAccounts(Database &db, const SchoolDataset &data)
{
    return db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'users/' || s.document_id || '_account', 'users', s.document_id || '_account', "
                   "  jsonb_build_object('role', 'student', 'fullName', s.data ->> 'fullName', 'isActive', true, "
                   "    'studentId', s.document_id, 'schoolId', s.data ->> 'schoolId', 'schoolName', s.data ->> 'schoolName', "
                   "    'schoolIds', jsonb_build_array(s.data ->> 'schoolId')) "
                   "FROM public.norvo_documents s WHERE s.collection_path = 'students' AND s.document_id LIKE $1 "
                   "  AND NOT s.data ? 'userUid'", // the students that have a sign-in account of the dataset
                   {startingWith(data.prefix).toUtf8()});
}

QByteArray deletionCollections()
{
    return '{' + _SchoolsAdminPage::schoolCollections().join(u',').toUtf8() + '}';
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 1));
    QList<double> scales{1.0, 0.1};
    if (const qsizetype at = args.indexOf(u"--scale"_s); at >= 0 && at + 1 < args.size())
        scales = {args.at(at + 1).toDouble()};

    const auto env = standInEnv();
    if (!env)
        return 2;
    Database seeding(env->pgConn);
    if (!seeding.isOpen())
        return 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);

    int status = 0;
    std::map<double, std::vector<double>> deletionMs;
    const QByteArray collections = deletionCollections();
    try {
        for (const double scale : scales) {
            const QString at = scale == 1 ? u"full size"_s : u"scale %1"_s.arg(scale);
            std::vector<double> floorMs;
            qint64 documents = 0;
            double requests = 0; // of the last round
            for (int r = 0; r < rounds; ++r) {
                // Through the screens' deletion.
                {
                    const std::optional<SchoolDataset> data = SchoolDataset::seed(*env, seeding, scale);
                    if (!data)
                        throw std::runtime_error("seeding failed");
                    if (!seedStudentAccounts(seeding, *data)) {
                        data->remove(*env, seeding);
                        throw std::runtime_error("seeding the student accounts failed");
                    }
                    const QByteArray school = data->main.id.toUtf8();
                    Database db(env->pgConn);
                    const QByteArray ofSchool = QByteArray("SELECT count(*) FROM public.norvo_documents d WHERE ") + kSchoolDocuments;
                    documents = deletionCount(db, ofSchool, {school, collections});
                    const char *holding = "SELECT count(*) FROM public.norvo_documents WHERE document_id LIKE $1";
                    const qint64 others = deletionCount(db, holding, {deletionHolding(data->other.id)});
                    const Account &admin = data->account(u"admin"_s);
                    try {
                        await(NorvoBackend::instance().auth().signInWithPassword(admin.email, admin.password));
                        const quint64 sent = HttpTransport::requestsSent();
                        QElapsedTimer timer;
                        timer.start();
                        await(_SchoolsAdminPage::deleteSchoolAndRecords(data->main.id, {}));
                        deletionMs[scale].push_back(timer.nsecsElapsed() / 1e6);
                        requests = double(HttpTransport::requestsSent() - sent);
                        await(NorvoBackend::instance().auth().signOut());
                        if (deletionCount(db, ofSchool, {school, collections}) != 0
                            || deletionCount(db, "SELECT count(*) FROM public.norvo_documents WHERE document_id LIKE $1 "
                                                 "AND collection_path <> 'users'",
                                             {deletionHolding(data->main.id)})
                                   != 0
                            || deletionCount(db, "SELECT count(*) FROM public.norvo_documents WHERE collection_path = 'users' "
                                                 "AND data OPERATOR(norvo_access.@>) jsonb_build_object('schoolId', $1::text)",
                                             {school})
                                   != 0
                            || deletionCount(db, holding, {deletionHolding(data->other.id)}) != others)
                            throw std::runtime_error("the deletion left the school's documents or took the other school's");
                    } catch (...) {
                        data->remove(*env, seeding);
                        throw;
                    }
                    if (!data->remove(*env, seeding))
                        throw std::runtime_error("removing the dataset failed");
                }
                // The floor: the same documents, one DELETE by filter, on a connection of the
                // table's usual triggers.
                {
                    const std::optional<SchoolDataset> data = SchoolDataset::seed(*env, seeding, scale);
                    if (!data)
                        throw std::runtime_error("seeding failed");
                    if (!seedStudentAccounts(seeding, *data)) {
                        data->remove(*env, seeding);
                        throw std::runtime_error("seeding the student accounts failed");
                    }
                    Database db(env->pgConn);
                    QList<QStringList> deleted;
                    QElapsedTimer timer;
                    timer.start();
                    const bool ok = db.exec((QByteArray("WITH gone AS (DELETE FROM public.norvo_documents d WHERE ")
                                             + kSchoolDocuments + " RETURNING 1), "
                                             "unlinked AS (UPDATE public.norvo_documents u "
                                             "  SET data = u.data - 'schoolId' - 'schoolName' WHERE u.collection_path = 'users' "
                                             "  AND u.data OPERATOR(norvo_access.@>) jsonb_build_object('schoolId', $1::text)) "
                                             "SELECT count(*) FROM gone")
                                                .constData(),
                                            {data->main.id.toUtf8(), collections}, &deleted);
                    floorMs.push_back(timer.nsecsElapsed() / 1e6);
                    const bool removed = data->remove(*env, seeding);
                    if (!ok || !removed || deleted.value(0).value(0).toLongLong() != documents)
                        throw std::runtime_error("the floor's DELETE failed or deleted another number of documents");
                }
            }
            out() << at << ": " << documents << " documents of the school" << Qt::endl;
            timing(u"school deletion, "_s + at, deletionMs[scale], u"one DELETE by filter"_s, floorMs);
            result(u"school deletion, "_s + at + u": documents"_s, double(documents), u"documents"_s);
            result(u"school deletion, "_s + at + u": requests"_s, requests, u"requests"_s);
        }
        if (deletionMs.count(1.0) && deletionMs.count(0.1))
            result(u"school deletion: full size over a tenth"_s, percentile(deletionMs[1.0], 0.5), u"ms"_s,
                   u"p50 at a tenth"_s, percentile(deletionMs[0.1], 0.5));
    } catch (const std::exception &e) {
        out() << "bench_school_deletion: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    return status;
}
