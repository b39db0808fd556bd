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
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <numeric>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_memory.h"

using namespace NorvoBench;

namespace {

const QStringList kAbsenceBenchGrades{u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s, u"الثالث الابتدائي"_s,
                                      u"الرابع الابتدائي"_s, u"الخامس الابتدائي"_s, u"السادس الابتدائي"_s};
const QDate kAbsenceBenchFirstDay(2024, 1, 1);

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

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_absence_"_s + run;
    const QString email = u"bench.absence."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const QString school = prefix + u"_school"_s;
    const QString lastDay = kAbsenceBenchFirstDay.addDays(days - 1).toString(u"yyyy-MM-dd"_s);
    Seeded seeded{{}, {email}, {}, {}, {}};
    for (const QString &collection : {u"schools"_s, u"students"_s, u"users"_s})
        seeded.pathPatterns << startingWith(collection + u'/' + prefix);
    const QString rowsPattern = startingWith(u"attendance/daily_"_s + school + u'_');

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    const QJsonObject manager{{u"uid"_s, uid}, {u"role"_s, u"manager"_s}, {u"fullName"_s, u"مدير القياس"_s},
                              {u"email"_s, email}, {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}};
    // The change feed's triggers would queue one change per seeded row: left out where allowed.
    const bool quiet = db.exec("SET session_replication_role = replica");
    const auto cleanUp = [&] {
        bool ok = db.exec("DELETE FROM public.norvo_documents WHERE path LIKE $1", {rowsPattern.toUtf8()});
        ok = removeSeeded(*env, seeded) && ok;
        return deleteSeeded(*env, u"users"_s, uid) && ok;
    };

    out() << "seeding " << studentCount << " students and " << qint64(studentCount) * days << " daily rows"
          << (quiet ? " (change feed off)" : "") << Qt::endl;
    QElapsedTimer seeding;
    seeding.start();
    const QByteArray grades = QJsonDocument(QJsonArray::fromStringList(kAbsenceBenchGrades)).toJson(QJsonDocument::Compact);
    // Student i is absent on day k when (i*31 + k*17) mod 140 < i mod 30 (up to a fifth of the days),
    // else excused when (i*13 + k*7) mod 101 < 2, else present.
    const bool seededOk =
        NorvoBench::seed(*env, QJsonArray{document(u"users"_s, uid, manager),
                                          document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}})})
        && db.exec(
            "WITH s AS (SELECT i, $1 || '_s' || i AS id, 'طالب ' || i AS name, ($3::jsonb ->> (i % 6)) AS grade, "
            "                  'شعبة ' || (i % 4 + 1) AS section FROM generate_series(0, $4::int - 1) i) "
            "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
            "SELECT 'students/' || id, 'students', id, jsonb_build_object('fullName', name, 'schoolId', $2::text, "
            "       'schoolName', 'مدرسة القياس', 'gradeName', grade, 'sectionId', $1 || '_sec' || (i % 4), "
            "       'sectionName', section) FROM s "
            "UNION ALL "
            "SELECT 'attendance/' || rid, 'attendance', rid, jsonb_build_object('studentId', id, 'studentName', name, "
            "       'schoolId', $2::text, 'schoolName', 'مدرسة القياس', 'gradeId', '', 'gradeName', grade, "
            "       'sectionId', $1 || '_sec' || (i % 4), 'sectionName', section, 'date', day, "
            "       'status', CASE WHEN (i * 31 + k * 17) % 140 < i % 30 THEN 'غائب' "
            "                      WHEN (i * 13 + k * 7) % 101 < 2 THEN 'مجاز' ELSE 'حاضر' END, "
            "       'attendanceType', 'dailyGeneral', 'source', 'manager', "
            "       'updatedAt', to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')) "
            "FROM s, generate_series(0, $5::int - 1) k, "
            "     LATERAL (SELECT to_char(date '2024-01-01' + k, 'YYYY-MM-DD') AS day) d, "
            "     LATERAL (SELECT 'daily_' || $2::text || '_' || id || '_' || d.day AS rid) r",
            {prefix.toUtf8(), school.toUtf8(), grades, QByteArray::number(studentCount), QByteArray::number(days)})
        && db.exec("ANALYZE public.norvo_documents");
    if (!seededOk) {
        cleanUp();
        return 1;
    }
    out() << "seeded in " << seeding.elapsed() << " ms" << Qt::endl;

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
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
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
    if (!cleanUp())
        status = 1;
    return status;
}
