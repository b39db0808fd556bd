// Opening the contractor's students screen against a running stand-in, signed in as that contractor,
// over one school of N students (3,000 by default) of whom L (1,000) are linked to the contractor's
// ten drivers, seeded as bench_transport_school_students seeds them:
//  - screen to groups: from constructing ContractorStudentsPage (offscreen) until its grade groups
//    are laid out and painted;
//  - beside it, TransportService::contractorSchoolStudents alone (request to parsed rows), the
//    screen's own read;
//  - opening the first grade group (N / 6 students): its rows built, laid out and painted.
// Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_contractor_students_page [--students N] [--links L] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the run's records through the service key and removes them, and the contractor's account, at the
// end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "transport/contractor_students_page.h"
#include "transport/transport_service.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

namespace {

using namespace NorvoBench;

const QStringList kTransportBenchGrades{u"الأول"_s, u"الثاني"_s, u"الثالث"_s, u"الرابع"_s, u"الخامس"_s, u"السادس"_s};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int studentCount = qMax(10, intArg(args, u"--students"_s, 3000));
    const int linkCount = qBound(0, intArg(args, u"--links"_s, 1000), studentCount);
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 30));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_csp_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString contractorId = prefix + u"_contractor"_s;
    const QString email = u"bench.contractor.students."_s + run + u"@dovrane.school"_s;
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
    std::vector<double> screens, reads, opens;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        const int groupCount = int(qMin<qsizetype>(kTransportBenchGrades.size(), studentCount));
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const QList<QVariantMap> rows = await(TransportService::contractorSchoolStudents(contractorId, school));
            reads.push_back(timer.nsecsElapsed() / 1e6);
            if (rows.size() != studentCount)
                throw std::runtime_error("the list did not hold every student");

            QWidget window;
            window.resize(720, 1000);
            auto *layout = new QVBoxLayout(&window);
            timer.restart();
            auto *page = new ContractorStudentsPage(contractorId, school);
            layout->addWidget(page);
            window.show();
            if (!waitUntil([&] { return !page->isLoading(); }))
                throw std::runtime_error("the screen did not load");
            window.repaint(); // laid out and painted: the groups are on screen
            screens.push_back(timer.nsecsElapsed() / 1e6);
            if (page->groups().size() != groupCount)
                throw std::runtime_error("the screen shows other groups");

            auto *header = page->findChild<QToolButton *>(u"contractorStudentsGroup_0"_s);
            if (!header)
                throw std::runtime_error("the screen has no first group");
            timer.restart();
            header->click();
            QCoreApplication::processEvents(); // the new rows are shown by queued calls
            window.repaint();
            opens.push_back(timer.nsecsElapsed() / 1e6);
            if (!page->findChild<QWidget *>(u"contractorStudentsGroupRows_0"_s))
                throw std::runtime_error("the first group did not open");
        }
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    const bool cleaned = removeSeeded(*env, seeded) && deleteSeeded(*env, u"users"_s, uid);
    if (status != 0)
        return status;

    out() << "contractor students screen, " << studentCount << " students, " << linkCount << " links, " << rounds
          << " rounds" << Qt::endl;
    timing(u"contractor students screen to groups"_s, screens, u"contractor school students via client"_s, reads);
    timing(u"contractor students first group opened"_s, opens);
    return cleaned ? 0 : 1;
}
