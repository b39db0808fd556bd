// The manager's absence alerts and the day's absent-only list against a running stand-in, signed in
// as the manager of one school of S students (3,000 by default) with D days of daily rows (120 by
// default: S x D rows, each student absent on a share of the days that grows with its number, so
// that every alert level is reached, and excused now and then):
//  - alerts: ManagerAbsenceService::loadAlerts of the school (its students, its daily rows marked
//    "غائب" filtered on the server), with the HTTP requests it sent and the peak resident memory
//    (the high-water mark, reset before each call) over the resident memory before it;
//  - day list: ManagerAbsenceService::absentGroups of the last seeded day, the same figures;
//  - anchors: one GROUP BY in the database (libpq) giving the same per-student counts, and one
//    count of the day's absent rows, with the containment operator the server uses (the one the
//    GIN index serves); the benchmark fails when they disagree with the client's;
//  - with --full, once: the school's daily rows of every status read whole, as a read of the whole
//    scoped collection would fetch them (what the server-side filter saves).
// Timings are p50 (and p99 with 20 rounds or more) over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_absence_alerts
//       [--students S] [--days D] [--rounds R] [--full]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the rows through libpq in one statement (without the change feed's per-row triggers when the
// database lets it) and removes them and the account at the end.
#include "attendance/manager_absence_service.h"
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/norvo_document_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <numeric>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_memory.h"
#include "attendance_bench_school.h"

using namespace NorvoBench;

namespace {

struct AbsenceBenchRun
{
    std::vector<double> ms, requests, peakMb, growthMb;
};

// One measured call: time, requests finished meanwhile, peak and growth of resident memory.
template <typename T>
T absenceBenchMeasure(AbsenceBenchRun &run, const int &requests, const std::function<QCoro::Task<T>()> &call)
{
    resetPeakMemory();
    const double before = memoryMb("VmRSS");
    const int sent = requests;
    QElapsedTimer timer;
    timer.start();
    T value = await(call());
    run.ms.push_back(timer.nsecsElapsed() / 1e6);
    run.requests.push_back(requests - sent);
    const double peak = memoryMb("VmHWM");
    run.peakMb.push_back(peak);
    run.growthMb.push_back(peak - before);
    return value;
}

void absenceBenchPrint(const QString &figure, const AbsenceBenchRun &run, const QString &anchor,
                       const std::vector<double> &anchorMs)
{
    timing(figure, run.ms, anchor, anchorMs);
    result(figure + u": HTTP requests"_s, percentile(run.requests, 0.5), u"requests"_s);
    result(figure + u": peak RSS"_s, percentile(run.peakMb, 0.5), u"MB"_s);
    result(figure + u": peak RSS over the RSS before"_s, percentile(run.growthMb, 0.5), u"MB"_s);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int studentCount = qMax(1, intArg(args, u"--students"_s, 3000));
    const int days = qBound(1, intArg(args, u"--days"_s, 120), 3000);
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 5));
    const bool full = args.contains(u"--full"_s);

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    const std::optional<AttendanceBenchSchool> seeded = AttendanceBenchSchool::seed(
        *env, db,
        {.tag = u"absence"_s, .role = u"manager"_s, .fullName = u"مدير القياس"_s,
         .grades = AttendanceBenchSchool::primaryGrades},
        studentCount, days);
    if (!seeded)
        return 1;
    const QString &school = seeded->school;
    const QString lastDay = seeded->lastDay();

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int requests = 0;
    if (auto *network = NorvoBackend::instance().findChild<QNetworkAccessManager *>())
        QObject::connect(network, &QNetworkAccessManager::finished, network, [&requests] { ++requests; });
    if (!resetPeakMemory())
        out() << "the peak memory cannot be reset here: it counts from the start" << Qt::endl;

    int status = 0;
    const ManagerAttendanceScope scope{{school}};
    const QByteArray absentFilter =
        QJsonDocument(QJsonObject{{u"schoolId"_s, school}, {u"attendanceType"_s, u"dailyGeneral"_s}, {u"status"_s, u"غائب"_s}})
            .toJson(QJsonDocument::Compact);
    const QByteArray dayFilter = QJsonDocument(QJsonObject{{u"schoolId"_s, school},
                                                           {u"attendanceType"_s, u"dailyGeneral"_s},
                                                           {u"status"_s, u"غائب"_s},
                                                           {u"date"_s, lastDay}})
                                     .toJson(QJsonDocument::Compact);
    AbsenceBenchRun alertsRun, dayRun;
    std::vector<double> alertsAnchor, dayAnchor;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(seeded->email, seeded->password));
        for (int r = 0; r < rounds; ++r) {
            // The day's list.
            const ManagerAbsentGroups groups = absenceBenchMeasure<ManagerAbsentGroups>(
                dayRun, requests, [&] { return ManagerAbsenceService::absentGroups(scope, lastDay); });
            qsizetype listed = 0;
            for (const QList<QVariantMap> &students : groups.students)
                listed += students.size();
            QElapsedTimer timer;
            timer.start();
            QList<QStringList> counted;
            if (!db.exec("SELECT count(*) FROM public.norvo_documents WHERE collection_path = 'attendance' "
                         "AND data OPERATOR(norvo_access.@>) $1::jsonb",
                         {dayFilter}, &counted))
                throw std::runtime_error("the day's anchor query failed");
            dayAnchor.push_back(timer.nsecsElapsed() / 1e6);
            if (counted.value(0).value(0).toLongLong() != listed)
                throw std::runtime_error(QStringLiteral("the day lists %1 students, the database counts %2")
                                             .arg(listed)
                                             .arg(counted.value(0).value(0))
                                             .toStdString());

            // The alerts.
            const QList<ManagerAbsenceAlert> alerts = absenceBenchMeasure<QList<ManagerAbsenceAlert>>(
                alertsRun, requests, [&] { return ManagerAbsenceService::loadAlerts(scope); });
            timer.restart();
            QList<QStringList> perStudent;
            if (!db.exec("SELECT data ->> 'studentId', count(*) FROM public.norvo_documents "
                         "WHERE collection_path = 'attendance' AND data OPERATOR(norvo_access.@>) $1::jsonb GROUP BY 1",
                         {absentFilter}, &perStudent))
                throw std::runtime_error("the alerts' anchor query failed");
            alertsAnchor.push_back(timer.nsecsElapsed() / 1e6);
            QHash<QString, int> expected;
            for (const QStringList &row : perStudent) {
                if (row.value(1).toInt() >= 7)
                    expected.insert(row.value(0), row.value(1).toInt());
            }
            QHash<QString, int> got;
            for (const ManagerAbsenceAlert &alert : alerts)
                got.insert(alert.studentId, alert.absenceCount);
            if (got != expected)
                throw std::runtime_error(QStringLiteral("the alerts name %1 students, the database %2 with 7 or more")
                                             .arg(got.size())
                                             .arg(expected.size())
                                             .toStdString());
            if (r == 0) {
                QHash<int, int> byLevel;
                for (const ManagerAbsenceAlert &alert : alerts)
                    ++byLevel[ManagerAbsenceService::alertLevel(alert.absenceCount)];
                out() << "absent rows: " << std::accumulate(perStudent.cbegin(), perStudent.cend(), 0,
                                                             [](int sum, const QStringList &row) {
                                                                 return sum + row.value(1).toInt();
                                                             })
                      << ", alerts: " << alerts.size() << " (7: " << byLevel.value(7) << ", 14: " << byLevel.value(14)
                      << ", 19: " << byLevel.value(19) << ", 21: " << byLevel.value(21) << "), absent on " << lastDay
                      << ": " << listed << " in " << groups.gradeNames.size() << " grades; counts agree" << Qt::endl;
            }
        }
        absenceBenchPrint(u"absent-only list of one day"_s, dayRun, u"psql count of the day"_s, dayAnchor);
        absenceBenchPrint(u"absence alerts"_s, alertsRun, u"psql GROUP BY student"_s, alertsAnchor);

        if (full) {
            AbsenceBenchRun fullRun;
            const QList<QVariantMap> rows = absenceBenchMeasure<QList<QVariantMap>>(fullRun, requests, [&] {
                return NorvoDocumentStore::where(u"attendance"_s, scope.scopedFilter());
            });
            out() << "the school's rows read whole: " << rows.size() << Qt::endl;
            absenceBenchPrint(u"the school's daily rows read whole (once)"_s, fullRun, {}, {});
        }
    } catch (const std::exception &e) {
        out() << "bench_absence_alerts: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!seeded->remove(*env, db))
        status = 1;
    return status;
}
