// The system reset over the shared dataset (support/bench_school_dataset.h), signed in as its
// system administrator, at the full size and at a tenth: SystemAdminService::resetSystem from the
// first check to its last line (the group's two schools: 3,600 students, 36,000 marks records,
// 432,000 attendance rows and 10,800 payments at full size), beside its floor: the same documents
// removed by one DELETE by filter in the database (libpq, with the table's triggers, on a dataset
// seeded afresh). The benchmark fails when the reset leaves a document of its collections or a
// second profile behind or skips a step, or when the floor deletes another number of documents
// than it should.
// Then the reset's time at the full size over its time at a tenth.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_system_reset [--rounds R] [--scale S]
//
// The reset empties the reset collections and every users profile but the administrator's of the
// whole stand-in: run it against a stand-in of its own. Seeds the dataset twice a round and removes
// what is left of it.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "system_admin/system_admin_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_school_dataset.h"

using namespace NorvoBench;

namespace {

// What the reset deletes: every document of its collections, every profile but the one kept.
const char *const kResetDocuments = "d.collection_path = ANY ($1::text[]) "
                                    "OR (d.collection_path = 'users' AND d.document_id <> $2)";

qint64 resetCount(Database &db, const QList<QByteArray> &params)
{
    QList<QStringList> rows;
    if (!db.exec((QByteArray("SELECT count(*) FROM public.norvo_documents d WHERE ") + kResetDocuments).constData(),
                 params, &rows)
        || rows.isEmpty())
        throw std::runtime_error("a count failed");
    return rows.first().first().toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
    std::map<double, std::vector<double>> resetMs;
    const QByteArray collections = '{' + SystemAdminService::resetCollections().join(u',').toUtf8() + '}';
    try {
        for (const double scale : scales) {
            const QString at = scale == 1 ? u"full size"_s : u"scale %1"_s.arg(scale);
            std::vector<double> floorMs;
            qint64 documents = 0;
            for (int r = 0; r < rounds; ++r) {
                {
                    const std::optional<SchoolDataset> data = SchoolDataset::seed(*env, seeding, scale);
                    if (!data)
                        throw std::runtime_error("seeding failed");
                    const Account &admin = data->account(u"admin"_s);
                    Database db(env->pgConn);
                    documents = resetCount(db, {collections, admin.uid.toUtf8()});
                    try {
                        await(NorvoBackend::instance().auth().signInWithPassword(admin.email, admin.password));
                        int lines = 0;
                        QElapsedTimer timer;
                        timer.start();
                        await(SystemAdminService::resetSystem([&lines](QString) { ++lines; }));
                        resetMs[scale].push_back(timer.nsecsElapsed() / 1e6);
                        await(NorvoBackend::instance().auth().signOut());
                        if (resetCount(db, {collections, admin.uid.toUtf8()}) != 0
                            || lines != SystemAdminService::resetCollections().size() + 3)
                            throw std::runtime_error("the reset left documents behind or skipped a step");
                    } catch (...) {
                        data->remove(*env, seeding);
                        throw;
                    }
                    if (!data->remove(*env, seeding))
                        throw std::runtime_error("removing the dataset failed");
                }
                {
                    const std::optional<SchoolDataset> data = SchoolDataset::seed(*env, seeding, scale);
                    if (!data)
                        throw std::runtime_error("seeding failed");
                    Database db(env->pgConn);
                    const QList<QByteArray> params{collections, data->account(u"admin"_s).uid.toUtf8()};
                    const qint64 expected = resetCount(db, params);
                    QList<QStringList> deleted;
                    QElapsedTimer timer;
                    timer.start();
                    const bool ok = db.exec((QByteArray("WITH gone AS (DELETE FROM public.norvo_documents d WHERE ")
                                             + kResetDocuments + " RETURNING 1) SELECT count(*) FROM gone")
                                                .constData(),
                                            params, &deleted);
                    floorMs.push_back(timer.nsecsElapsed() / 1e6);
                    const bool removed = data->remove(*env, seeding);
                    if (!ok || !removed || deleted.value(0).value(0).toLongLong() != expected)
                        throw std::runtime_error("the floor's DELETE failed or deleted another number of documents");
                }
            }
            out() << at << ": " << documents << " documents reset" << Qt::endl;
            timing(u"system reset, "_s + at, resetMs[scale], u"one DELETE by filter"_s, floorMs);
            result(u"system reset, "_s + at + u": documents"_s, double(documents), u"documents"_s);
        }
        if (resetMs.count(1.0) && resetMs.count(0.1))
            result(u"system reset: full size over a tenth"_s, percentile(resetMs[1.0], 0.5), u"ms"_s,
                   u"p50 at a tenth"_s, percentile(resetMs[0.1], 0.5));
    } catch (const std::exception &e) {
        out() << "bench_system_reset: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    return status;
}
