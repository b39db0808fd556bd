// The contractor's school student list (norvo_transport_school_students) against a running
// stand-in, over one school of N students (3,000 by default) of whom L (1,000) are linked to the
// contractor's ten drivers, signed in as that contractor:
//  - through the client: TransportService::contractorSchoolStudents, request to parsed rows;
//  - in libpq: the same procedure called on the stand-in's database as the same caller (its
//    claims set as the server sets them), without the HTTP hop, the server and the JSON parse.
// Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_transport_school_students [--students N] [--links L] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the run's records through the service key and removes them, and the contractor's account, at the
// end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "transport/transport_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "transport_bench_school.h"

using namespace NorvoBench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int studentCount = qMax(10, intArg(args, u"--students"_s, 3000));
    const int linkCount = qBound(0, intArg(args, u"--links"_s, 1000), studentCount);
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 40));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const std::optional<TransportBenchSchool> seeded = TransportBenchSchool::seed(*env, u"trs"_s, studentCount, linkCount);
    if (!seeded)
        return 1;
    const QString &school = seeded->school;
    const QString &contractorId = seeded->contractorId;
    const QString &email = seeded->email;
    const QString &password = seeded->password;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int status = 0;
    std::vector<double> client, direct;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        // The procedure as the server runs it for this caller: its role and claims, in one
        // transaction per call.
        Database db(env->pgConn);
        if (!db.isOpen())
            throw std::runtime_error("cannot open the stand-in's database");
        const QByteArray claims = QJsonDocument(QJsonObject{{u"sub"_s, seeded->uid}, {u"role"_s, u"authenticated"_s},
                                                            {u"email"_s, email}})
                                      .toJson(QJsonDocument::Compact);
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const QList<QVariantMap> rows = await(TransportService::contractorSchoolStudents(contractorId, school));
            client.push_back(timer.nsecsElapsed() / 1e6);
            if (rows.size() != studentCount)
                throw std::runtime_error("the list did not hold every student");

            timer.restart();
            QList<QStringList> answer;
            const bool ok = db.exec("BEGIN") && db.exec("SET LOCAL ROLE authenticated")
                            && db.exec("SELECT set_config('request.jwt.claims', $1, true)", {claims})
                            && db.exec("SELECT json_array_length(public.norvo_transport_school_students($1, $2))",
                                       {school.toUtf8(), contractorId.toUtf8()}, &answer)
                            && db.exec("COMMIT");
            direct.push_back(timer.nsecsElapsed() / 1e6);
            if (!ok || answer.isEmpty() || answer.first().first().toInt() != studentCount) {
                db.exec("ROLLBACK");
                throw std::runtime_error("the direct call did not list every student");
            }
        }
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    const bool cleaned = seeded->remove(*env);
    if (status != 0)
        return status;

    out() << "transport school students, " << studentCount << " students, " << linkCount << " links, " << rounds
          << " rounds" << Qt::endl;
    timing(u"contractor school students via client"_s, client, u"procedure in libpq"_s, direct);
    return cleaned ? 0 : 1;
}
