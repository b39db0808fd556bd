// Opening the contractor's students screen against a running stand-in, signed in as that contractor,
// over one school of N students (3,000 by default) of whom L (1,000) are linked to the contractor's
// ten drivers (transport_bench_school.h):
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
#include "transport_bench_school.h"

using namespace NorvoBench;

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

    const std::optional<TransportBenchSchool> seeded = TransportBenchSchool::seed(*env, u"csp"_s, studentCount, linkCount);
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
    std::vector<double> screens, reads, opens;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        const int groupCount = int(qMin<qsizetype>(TransportBenchSchool::grades.size(), studentCount));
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
    const bool cleaned = seeded->remove(*env);
    if (status != 0)
        return status;

    out() << "contractor students screen, " << studentCount << " students, " << linkCount << " links, " << rounds
          << " rounds" << Qt::endl;
    timing(u"contractor students screen to groups"_s, screens, u"contractor school students via client"_s, reads);
    timing(u"contractor students first group opened"_s, opens);
    return cleaned ? 0 : 1;
}
