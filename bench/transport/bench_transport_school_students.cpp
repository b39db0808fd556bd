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

namespace {

using namespace NorvoBench;

const QStringList kTransportBenchGrades{u"الأول"_s, u"الثاني"_s, u"الثالث"_s, u"الرابع"_s, u"الخامس"_s, u"السادس"_s};

} // namespace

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

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_trs_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString contractorId = prefix + u"_contractor"_s;
    const QString email = u"bench.transport."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const Seeded seeded{{startingWith(u"students/"_s + prefix), startingWith(u"transport_drivers/"_s + prefix),
                         startingWith(u"transport_assignments/"_s + prefix),
                         startingWith(u"transport_contractors/"_s + prefix), startingWith(u"schools/"_s + prefix)},
                        {email},
                        {},
                        {},
                        {}};

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    QJsonArray setup{
        document(u"users"_s, uid, {{u"role"_s, u"contractor"_s}, {u"fullName"_s, u"متعهد القياس"_s}, {u"uid"_s, uid},
                                   {u"email"_s, email}, {u"contractorId"_s, contractorId}, {u"schoolId"_s, school},
                                   {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}}),
        document(u"transport_contractors"_s, contractorId,
                 {{u"contractorId"_s, contractorId}, {u"uid"_s, uid}, {u"schoolId"_s, school},
                  {u"schoolIds"_s, QJsonArray{school}}, {u"fullName"_s, u"متعهد القياس"_s}}),
        document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}}),
    };
    for (int d = 0; d < 10; ++d)
        setup << document(u"transport_drivers"_s, prefix + u"_driver_"_s + QString::number(d),
                          {{u"schoolId"_s, school}, {u"contractorId"_s, contractorId}, {u"contractorUid"_s, uid},
                           {u"fullName"_s, u"سائق "_s + QString::number(d)}});
    for (int i = 0; i < studentCount; ++i) {
        const QString id = prefix + u"_st_"_s + QString::number(i);
        const QString grade = kTransportBenchGrades.at(i % kTransportBenchGrades.size());
        setup << document(u"students"_s, id,
                          {{u"fullName"_s, u"طالب "_s + QString::number(i)}, {u"schoolId"_s, school},
                           {u"gradeId"_s, prefix + u"_grade_"_s + grade}, {u"gradeName"_s, grade},
                           {u"sectionId"_s, prefix + u"_sec_"_s + QString::number(i % 4)},
                           {u"sectionName"_s, QString(QChar(u'أ' + i % 4))}});
        if (i < linkCount)
            setup << document(u"transport_assignments"_s, id,
                              {{u"studentId"_s, id}, {u"schoolId"_s, school}, {u"transportEnabled"_s, true},
                               {u"contractorId"_s, contractorId}, {u"contractorUid"_s, uid},
                               {u"driverId"_s, prefix + u"_driver_"_s + QString::number(i % 10)},
                               {u"driverName"_s, u"سائق "_s + QString::number(i % 10)}});
    }
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    if (!seed(*env, setup)) {
        removeSeeded(*env, seeded);
        return 1;
    }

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
        const QByteArray claims = QJsonDocument(QJsonObject{{u"sub"_s, uid}, {u"role"_s, u"authenticated"_s},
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
    const bool cleaned = removeSeeded(*env, seeded)
                         && deleteSeeded(*env, u"users"_s, uid);
    if (status != 0)
        return status;

    out() << "transport school students, " << studentCount << " students, " << linkCount << " links, " << rounds
          << " rounds" << Qt::endl;
    timing(u"contractor school students via client"_s, client, u"procedure in libpq"_s, direct);
    return cleaned ? 0 : 1;
}
