// The manager's PDF-centre attendance reports and absence alerts over the shared dataset
// (support/bench_school_dataset.h), signed in as the manager of its main school (3,000 students,
// 120 days of daily rows at full size), at the full size and at a tenth:
//  - daily report of one class (grade 7, section ب, the sixtieth day), totals of that class, report
//    of all classes: from the export's first read (ManagerAttendanceReportsPdf::load) to the
//    document's bytes (ManagerAttendanceReportsPdf::build), what the preview then shows;
//  - absence alerts: ManagerAbsenceService::loadAlerts, the list the dialog shows;
//  each beside its floor, one query in the database (libpq, without the row rules or compiling to
//  machine code, on the indexes the stand-in has) returning the same rows: the class's students
//  with their status of the day or their totals, every student of the school with its totals, the
//  students with 7 absences or more with their count. The benchmark fails when a screen's figures
//  disagree with its floor's.
//  Then each screen's time at the full size over its time at a tenth.
// Timings are p50 (and p99 with 20 rounds or more) over the rounds; requests are the HTTP
// requests of one round.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_attendance_screens [--rounds R] [--scale S]
//
// Seeds the dataset at each scale and removes it at the end of that scale.
#include "attendance/manager_absence_service.h"
#include "attendance/manager_attendance_reports_pdf.h"
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "utils/record_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_school_dataset.h"

using namespace NorvoBench;

namespace {

struct ScreenRun
{
    std::vector<double> ms, floorMs, requests;
};

// The texts of a floor's rows, the first column a key.
QHash<QString, QStringList> screensFloorRows(const QList<QStringList> &rows)
{
    QHash<QString, QStringList> out;
    for (const QStringList &row : rows)
        out.insert(row.value(0), row.mid(1));
    return out;
}

QHash<QString, QStringList> screensTotalsOf(const ManagerAttendanceReport &report)
{
    QHash<QString, QStringList> out;
    for (auto it = report.totals.cbegin(); it != report.totals.cend(); ++it)
        out.insert(it.key(), {QString::number(it.value()[0]), QString::number(it.value()[1]), QString::number(it.value()[2])});
    return out;
}

class AttendanceScreensBench
{
public:
    AttendanceScreensBench(Database &db, const SchoolDataset &dataset, const int &requests)
        : m_db(db), m_data(dataset), m_requests(requests)
    {
        // The floors run as fast as the database runs them: compiling a count of a school's rows
        // costs more than it saves (the counting procedure does without it too).
        m_db.exec("SET jit = off");
    }

    // Each screen of the run, by name, at this scale.
    std::map<QString, ScreenRun> run(int rounds)
    {
        const SchoolDataset::School &school = m_data.main;
        const int grade = 6;
        const int section = 1;
        const QString gradeName = SchoolDataset::gradeNames.at(grade);
        const QString sectionName = SchoolDataset::sectionNames.at(section);
        const QString sectionId = m_data.sectionId(school, grade, section);
        const QString day = m_data.days.at(59);
        const QVariantMap classOptions{{u"schoolId"_s, school.id},
                                       {u"gradeName"_s, gradeName},
                                       {u"sectionKey"_s, u"section:"_s + sectionId + u':' + sectionName},
                                       {u"date"_s, QDate::fromString(day, u"yyyy-MM-dd"_s)},
                                       {u"schoolHeader"_s, school.name},
                                       {u"classHeader"_s, gradeName + u" - "_s + sectionName}};
        QVariantMap daily = classOptions;
        daily.insert(u"type"_s, ManagerAttendanceReportsPdf::kDaily);
        QVariantMap classTotals = classOptions;
        classTotals.insert(u"type"_s, ManagerAttendanceReportsPdf::kClassSummary);
        const QVariantMap allClasses{{u"type"_s, ManagerAttendanceReportsPdf::kAllSummary},
                                     {u"schoolId"_s, school.id},
                                     {u"schoolHeader"_s, school.name},
                                     {u"classHeader"_s, u"كل الصفوف والشعب"_s}};
        const QByteArray classFilter = jsonText({{u"schoolId"_s, school.id}, {u"gradeName"_s, gradeName}});
        const QByteArray schoolFilter = jsonText({{u"schoolId"_s, school.id}});
        const QByteArray dailyRows = jsonText({{u"schoolId"_s, school.id}, {u"attendanceType"_s, u"dailyGeneral"_s}});
        const QByteArray absentRows = jsonText(
            {{u"schoolId"_s, school.id}, {u"attendanceType"_s, u"dailyGeneral"_s}, {u"status"_s, u"غائب"_s}});

        std::map<QString, ScreenRun> runs;
        for (int r = 0; r < rounds; ++r) {
            // The daily list of one class: its students and their status of the day.
            {
                ScreenRun &run = runs[u"PDF centre: daily report of one class"_s];
                const ManagerAttendanceReport report = timedReport(run, daily);
                const QList<QStringList> rows = floor(
                    run,
                    "SELECT st.document_id, coalesce(r.data ->> 'status', '') FROM public.norvo_documents st "
                    "LEFT JOIN public.norvo_documents r ON r.collection_path = 'attendance' "
                    "  AND r.data OPERATOR(norvo_access.@>) jsonb_build_object('date', $3::text, 'attendanceType', 'dailyGeneral') "
                    "  AND norvo_access.data_text(r.data, 'studentId') = st.document_id "
                    "WHERE st.collection_path = 'students' AND norvo_access.data_text(st.data, 'sectionId') = $2 "
                    "  AND st.data OPERATOR(norvo_access.@>) $1::jsonb",
                    {classFilter, sectionId.toUtf8(), day.toUtf8()});
                QHash<QString, QStringList> shown;
                for (const QVariantMap &student : report.students)
                    shown.insert(RecordText::documentId(student),
                                 {report.statuses.value(RecordText::documentId(student))});
                agree(u"the daily report"_s, shown, screensFloorRows(rows));
            }
            // The totals of that class.
            {
                ScreenRun &run = runs[u"PDF centre: totals of one class"_s];
                const ManagerAttendanceReport report = timedReport(run, classTotals);
                const QList<QStringList> rows = floor(
                    run,
                    "SELECT st.document_id, count(r.path) FILTER (WHERE r.data ->> 'status' = 'حاضر'), "
                    "       count(r.path) FILTER (WHERE r.data ->> 'status' = 'غائب'), "
                    "       count(r.path) FILTER (WHERE r.data ->> 'status' = 'مجاز') "
                    "FROM public.norvo_documents st LEFT JOIN public.norvo_documents r "
                    "  ON r.collection_path = 'attendance' AND norvo_access.data_text(r.data, 'studentId') = st.document_id "
                    "  AND r.data ->> 'attendanceType' = 'dailyGeneral' "
                    "WHERE st.collection_path = 'students' AND norvo_access.data_text(st.data, 'sectionId') = $2 "
                    "  AND st.data OPERATOR(norvo_access.@>) $1::jsonb GROUP BY 1",
                    {classFilter, sectionId.toUtf8()});
                agree(u"the totals of one class"_s, screensTotalsOf(report), screensFloorRows(rows));
            }
            // Every class of the school.
            {
                ScreenRun &run = runs[u"PDF centre: report of all classes"_s];
                const ManagerAttendanceReport report = timedReport(run, allClasses);
                const QList<QStringList> rows = floor(
                    run,
                    "WITH c AS (SELECT data ->> 'studentId' AS id, count(*) FILTER (WHERE data ->> 'status' = 'حاضر') p, "
                    "                  count(*) FILTER (WHERE data ->> 'status' = 'غائب') a, "
                    "                  count(*) FILTER (WHERE data ->> 'status' = 'مجاز') e "
                    "           FROM public.norvo_documents WHERE collection_path = 'attendance' "
                    "             AND data OPERATOR(norvo_access.@>) $2::jsonb GROUP BY 1) "
                    "SELECT st.document_id, coalesce(c.p, 0), coalesce(c.a, 0), coalesce(c.e, 0) "
                    "FROM public.norvo_documents st LEFT JOIN c ON c.id = st.document_id "
                    "WHERE st.collection_path = 'students' AND st.data OPERATOR(norvo_access.@>) $1::jsonb",
                    {schoolFilter, dailyRows});
                agree(u"the report of all classes"_s, screensTotalsOf(report), screensFloorRows(rows));
            }
            // The absence alerts.
            {
                ScreenRun &run = runs[u"absence alerts"_s];
                const int sent = m_requests;
                QElapsedTimer timer;
                timer.start();
                const QList<ManagerAbsenceAlert> alerts = await(ManagerAbsenceService::loadAlerts({{school.id}}));
                run.ms.push_back(timer.nsecsElapsed() / 1e6);
                run.requests.push_back(m_requests - sent);
                const QList<QStringList> rows = floor(
                    run,
                    "SELECT st.document_id, c.n FROM public.norvo_documents st "
                    "JOIN (SELECT data ->> 'studentId' AS id, count(*) AS n FROM public.norvo_documents "
                    "      WHERE collection_path = 'attendance' AND data OPERATOR(norvo_access.@>) $2::jsonb "
                    "      GROUP BY 1 HAVING count(*) >= 7) c ON c.id = st.document_id "
                    "WHERE st.collection_path = 'students' AND st.data OPERATOR(norvo_access.@>) $1::jsonb",
                    {schoolFilter, absentRows});
                QHash<QString, QStringList> shown;
                for (const ManagerAbsenceAlert &alert : alerts)
                    shown.insert(alert.studentId, {QString::number(alert.absenceCount)});
                agree(u"the absence alerts"_s, shown, screensFloorRows(rows));
                if (r == 0)
                    out() << "alerts: " << alerts.size() << Qt::endl;
            }
        }
        return runs;
    }

private:
    static QByteArray jsonText(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

    ManagerAttendanceReport timedReport(ScreenRun &run, const QVariantMap &options)
    {
        const int sent = m_requests;
        QElapsedTimer timer;
        timer.start();
        ManagerAttendanceReport report = await(ManagerAttendanceReportsPdf::load(options, QDate(2024, 5, 1), {{m_data.main.id}}));
        const QByteArray pdf = ManagerAttendanceReportsPdf::build(report);
        run.ms.push_back(timer.nsecsElapsed() / 1e6);
        run.requests.push_back(m_requests - sent);
        if (pdf.isEmpty())
            throw std::runtime_error("the report has no document");
        return report;
    }

    QList<QStringList> floor(ScreenRun &run, const char *sql, const QList<QByteArray> &params)
    {
        QList<QStringList> rows;
        QElapsedTimer timer;
        timer.start();
        if (!m_db.exec(sql, params, &rows))
            throw std::runtime_error("a floor query failed");
        run.floorMs.push_back(timer.nsecsElapsed() / 1e6);
        return rows;
    }

    static void agree(const QString &what, const QHash<QString, QStringList> &shown, const QHash<QString, QStringList> &floor)
    {
        if (shown != floor || floor.isEmpty())
            throw std::runtime_error(QStringLiteral("%1 shows %2 students, its floor %3, or their figures differ")
                                         .arg(what)
                                         .arg(shown.size())
                                         .arg(floor.size())
                                         .toStdString());
    }

    Database &m_db;
    const SchoolDataset &m_data;
    const int &m_requests;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 5));
    QList<double> scales{1.0, 0.1};
    if (const qsizetype at = args.indexOf(u"--scale"_s); at >= 0 && at + 1 < args.size())
        scales = {args.at(at + 1).toDouble()};

    const auto env = standInEnv();
    if (!env)
        return 2;
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int requests = 0;
    if (auto *network = NorvoBackend::instance().findChild<QNetworkAccessManager *>())
        QObject::connect(network, &QNetworkAccessManager::finished, network, [&requests] { ++requests; });

    int status = 0;
    std::map<double, std::map<QString, ScreenRun>> byScale;
    for (const double scale : scales) {
        const std::optional<SchoolDataset> dataset = SchoolDataset::seed(*env, db, scale);
        if (!dataset) {
            status = 1;
            break;
        }
        const QString at = scale == 1 ? u"full size"_s : u"scale %1"_s.arg(scale);
        try {
            const Account &manager = dataset->account(u"manager"_s);
            await(NorvoBackend::instance().auth().signInWithPassword(manager.email, manager.password));
            AttendanceScreensBench bench(db, *dataset, requests);
            byScale[scale] = bench.run(rounds);
            for (const auto &[screen, run] : byScale[scale]) {
                timing(screen + u", "_s + at, run.ms, u"one psql query"_s, run.floorMs);
                result(screen + u", "_s + at + u": HTTP requests"_s, percentile(run.requests, 0.5), u"requests"_s);
            }
            await(NorvoBackend::instance().auth().signOut());
        } catch (const std::exception &e) {
            out() << "bench_attendance_screens: " << e.what() << Qt::endl;
            status = 1;
        }
        if (!dataset->remove(*env, db))
            status = 1;
        if (status != 0)
            break;
    }
    if (status == 0 && byScale.count(1.0) && byScale.count(0.1)) {
        for (const auto &[screen, full] : byScale[1.0])
            result(screen + u": full size over a tenth"_s, percentile(full.ms, 0.5), u"ms"_s, u"p50 at a tenth"_s,
                   percentile(byScale[0.1][screen].ms, 0.5));
    }
    NorvoBackend::shutdown();
    return status;
}
