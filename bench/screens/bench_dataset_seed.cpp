// Seeds the shared dataset (support/bench_school_dataset.h) into a running stand-in at the full
// size and at a tenth, prints what each holds and how long the seeding took, and removes it again.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_dataset_seed [--scale 1|0.1] [--keep]
//
// With --scale only that scale; --keep leaves the dataset in place (its prefix is printed), for
// timing single queries against it by hand.
#include <QCoreApplication>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_school_dataset.h"

using namespace NorvoBench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto env = standInEnv();
    if (!env)
        return 2;
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;
    QList<double> scales{1.0, 0.1};
    if (const qsizetype at = args.indexOf(u"--scale"_s); at >= 0 && at + 1 < args.size())
        scales = {args.at(at + 1).toDouble()};
    const bool keep = args.contains(u"--keep"_s);
    for (const double scale : scales) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<SchoolDataset> dataset = SchoolDataset::seed(*env, db, scale);
        if (!dataset)
            return 1;
        const double ms = timer.nsecsElapsed() / 1e6;
        const QString at = scale == 1 ? u"full size"_s : u"scale %1"_s.arg(scale);
        for (const QString &collection : {u"students"_s, u"marks"_s, u"attendance"_s, u"tuition_payments"_s, u"users"_s})
            out() << at << ": " << collection << " " << dataset->count(db, collection) << Qt::endl;
        result(u"dataset seeding, "_s + at, ms, u"ms"_s);
        if (keep)
            out() << "kept under the prefix " << dataset->prefix << Qt::endl;
        else if (!dataset->remove(*env, db))
            return 1;
    }
    return 0;
}
