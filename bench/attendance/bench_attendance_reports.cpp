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
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_memory.h"
#include "attendance_bench_school.h"

using namespace NorvoBench;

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

    const std::optional<AttendanceBenchSchool> seeded = AttendanceBenchSchool::seed(
        *env, db,
        {.tag = u"reports"_s, .role = u"manager"_s, .fullName = u"مدير القياس"_s,
         .grades = AttendanceBenchSchool::primaryGrades, .studentNumbers = true},
        studentCount, days);
    if (!seeded)
        return 1;
    const QString &school = seeded->school;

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
        await(NorvoBackend::instance().auth().signInWithPassword(seeded->email, seeded->password));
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
    if (!seeded->remove(*env, db))
        status = 1;
    return status;
}
