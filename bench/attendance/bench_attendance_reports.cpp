// The register's report of all classes against a running stand-in, signed in as the manager of one
// school of S students (3,000 by default) in six grades and four sections with D days of daily rows
// (120 by default: S x D rows of the three daily statuses):
//  - report: the export's reads (the school's students and attendance rows, filtered on the school)
//    and counts (ManagerAttendanceReportsPdf::load), then the landscape document
//    (ManagerAttendanceReportsPdf::build) to its bytes; time of each step and of both, pages, HTTP
//    requests and the peak resident memory (the high-water mark, reset before each round) over the
//    resident memory before it;
//  - anchor: one GROUP BY in the database (libpq) giving the same per-student counts of each status;
//    the benchmark fails when they disagree with the report's.
// Timings are p50 (and p99 with 20 rounds or more) over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_attendance_reports
//       [--students S] [--days D] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the rows through libpq in one statement (without the change feed's per-row triggers when the
// database lets it) and removes them and the account at the end.
#include "attendance/manager_attendance_reports_pdf.h"
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "pdf/pdf_reader.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_memory.h"

using namespace NorvoBench;

namespace {

const QStringList kReportBenchGrades{u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s, u"الثالث الابتدائي"_s,
                                     u"الرابع الابتدائي"_s, u"الخامس الابتدائي"_s, u"السادس الابتدائي"_s};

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

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_reports_"_s + run;
    const QString email = u"bench.reports."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const QString school = prefix + u"_school"_s;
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
    const QByteArray grades = QJsonDocument(QJsonArray::fromStringList(kReportBenchGrades)).toJson(QJsonDocument::Compact);
    // Student i is absent on day k when (i*31 + k*17) mod 140 < i mod 30, else excused when
    // (i*13 + k*7) mod 101 < 2, else present.
    const bool seededOk =
        NorvoBench::seed(*env, QJsonArray{document(u"users"_s, uid, manager),
                                          document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}})})
        && db.exec(
            "WITH s AS (SELECT i, $1 || '_s' || i AS id, 'طالب ' || i AS name, ($3::jsonb ->> (i % 6)) AS grade, "
            "                  'شعبة ' || (i % 4 + 1) AS section FROM generate_series(0, $4::int - 1) i) "
            "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
            "SELECT 'students/' || id, 'students', id, jsonb_build_object('fullName', name, 'schoolId', $2::text, "
            "       'schoolName', 'مدرسة القياس', 'gradeName', grade, 'sectionId', $1 || '_sec' || (i % 4), "
            "       'sectionName', section, 'studentNumber', i) FROM s "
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
    const QVariantMap reportOptions{{u"type"_s, ManagerAttendanceReportsPdf::kAllSummary},
                                    {u"schoolHeader"_s, u"مدرسة القياس"_s}};
    const QByteArray dailyFilter =
        QJsonDocument(QJsonObject{{u"schoolId"_s, school}, {u"attendanceType"_s, u"dailyGeneral"_s}})
            .toJson(QJsonDocument::Compact);
    std::vector<double> readMs, layoutMs, totalMs, requestCounts, peakMb, growthMb, pages, anchorMs;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        for (int r = 0; r < rounds; ++r) {
            resetPeakMemory();
            const double before = memoryMb("VmRSS");
            const int sent = requests;
            QElapsedTimer timer;
            timer.start();
            const ManagerAttendanceReport report =
                await(ManagerAttendanceReportsPdf::load(reportOptions, QDate(2024, 5, 1), scope));
            const double read = timer.nsecsElapsed() / 1e6;
            const QByteArray pdf = ManagerAttendanceReportsPdf::build(report);
            const double total = timer.nsecsElapsed() / 1e6;
            readMs.push_back(read);
            layoutMs.push_back(total - read);
            totalMs.push_back(total);
            requestCounts.push_back(requests - sent);
            const double peak = memoryMb("VmHWM");
            peakMb.push_back(peak);
            growthMb.push_back(peak - before);
            pages.push_back(NorvoPdfReader(pdf).pageCount());

            timer.restart();
            QList<QStringList> perStudent;
            if (!db.exec("SELECT data ->> 'studentId', "
                         "       count(*) FILTER (WHERE data ->> 'status' = 'حاضر'), "
                         "       count(*) FILTER (WHERE data ->> 'status' = 'غائب'), "
                         "       count(*) FILTER (WHERE data ->> 'status' = 'مجاز') "
                         "FROM public.norvo_documents WHERE collection_path = 'attendance' "
                         "AND data OPERATOR(norvo_access.@>) $1::jsonb GROUP BY 1",
                         {dailyFilter}, &perStudent))
                throw std::runtime_error("the anchor query failed");
            anchorMs.push_back(timer.nsecsElapsed() / 1e6);
            QHash<QString, std::array<int, 3>> expected;
            for (const QStringList &row : perStudent)
                expected.insert(row.value(0), {row.value(1).toInt(), row.value(2).toInt(), row.value(3).toInt()});
            if (report.totals != expected)
                throw std::runtime_error(QStringLiteral("the report counts %1 students, the database %2, or their "
                                                        "totals differ")
                                             .arg(report.totals.size())
                                             .arg(expected.size())
                                             .toStdString());
            if (r == 0)
                out() << "students: " << report.students.size() << ", PDF " << pdf.size() / 1024 << " KiB, "
                      << pages.back() << " pages; totals agree" << Qt::endl;
        }
        timing(u"report of all classes: reads and counts"_s, readMs);
        timing(u"report of all classes: layout to bytes"_s, layoutMs);
        timing(u"report of all classes: to bytes"_s, totalMs, u"psql GROUP BY student"_s, anchorMs);
        result(u"report of all classes: pages"_s, percentile(pages, 0.5), u"pages"_s);
        result(u"report of all classes: HTTP requests"_s, percentile(requestCounts, 0.5), u"requests"_s);
        result(u"report of all classes: peak RSS"_s, percentile(peakMb, 0.5), u"MB"_s);
        result(u"report of all classes: peak RSS over the RSS before"_s, percentile(growthMb, 0.5), u"MB"_s);
    } catch (const std::exception &e) {
        out() << "bench_attendance_reports: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!cleanUp())
        status = 1;
    return status;
}
