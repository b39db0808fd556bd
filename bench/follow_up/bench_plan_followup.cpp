// The committee's plan follow-up over a large school against a running stand-in, signed in as a
// committee of one school with T teachers (150 by default, three teaching units each), P monthly
// plans (2,000; one request addressed to every teacher holds a plan per unit, the rest belong to
// other requests), L lesson entries (30,000; two in three are preparations) and S weekly schedule
// rows (5,000):
//  - details: the monthly request's follow-up load (its teachers, plans, each plan's latest
//    preparation, unlock requests and each unit's scheduled lessons in the period); anchor: one
//    statement in the database giving the plans of the request with their latest preparation's
//    page and the units' weekly lessons;
//  - analysis: the delivery analysis of every teacher of the school (the latest plan per unit and
//    its latest preparation); anchor: one statement giving the latest plan per unit and its latest
//    preparation's page.
// Each figure comes with the number of HTTP requests the load sent. Timings are p50 over rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_plan_followup [--teachers T] [--plans P] [--lessons L]
//                                                   [--schedules S] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the records through libpq and removes them and the committee at the end.
#include "backend/auth_client.h"
#include "backend/http_transport.h"
#include "backend/norvo_backend.h"
#include "follow_up/committee_monthly_request_details_page.h"
#include "follow_up/exam_committee_analysis_page.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

// One run's seeded school and what the rounds need from it. seed() makes the committee's account
// and the records, main() signs in with the email and password and passes requestId, request and
// school to the loads and anchors, and remove() deletes by the patterns held in seeded.
struct FollowUpBenchSchool
{
    QString prefix;
    QString school;
    QString uid;
    QString email;
    QString password = u"bench-secret-1"_s;
    QString requestId;
    QVariantMap request;
    Seeded seeded;

    // The account comes first, because the profile and the request both carry the uid the service
    // gives back. Three documents then go in through the service and the bulk rows through SQL on
    // db. Gives nullopt when the account or a later step fails; in the second case it has already
    // called remove().
    static std::optional<FollowUpBenchSchool> seed(const Env &env, Database &db, int teachers, int plans, int lessons,
                                                   int schedules)
    {
        FollowUpBenchSchool s;
        // The start time in milliseconds goes into the email and the prefix, so runs started at
        // different moments do not touch each other's records.
        const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
        s.prefix = u"bench_followup_"_s + run;
        s.school = s.prefix + u"_school"_s;
        s.email = u"bench.followup."_s + run + u"@dovrane.school"_s;
        s.requestId = s.prefix + u"_req"_s;
        // Filled before the first write, so a seeding that fails halfway can still be removed. A
        // new collection seeded under the prefix needs its pattern here, or its records stay
        // behind after the run.
        s.seeded = Seeded{{startingWith(u"users/"_s + s.prefix), startingWith(u"schools/"_s + s.prefix),
                           startingWith(u"exam_monthly_plan_requests/"_s + s.prefix),
                           startingWith(u"teacher_monthly_plans/"_s + s.prefix),
                           startingWith(u"lesson_plans/"_s + s.prefix), startingWith(u"schedules/"_s + s.prefix)},
                          {s.email},
                          s.prefix,
                          {},
                          {}};
        const auto created = control(env, u"/users"_s, QJsonObject{{u"email"_s, s.email}, {u"password"_s, s.password}});
        if (!created)
            return std::nullopt;
        s.uid = created->toObject().value(u"id"_s).toString();
        const QJsonObject profile{{u"uid"_s, s.uid},
                                  {u"role"_s, u"examCommittee"_s},
                                  {u"fullName"_s, u"لجنة القياس"_s},
                                  {u"email"_s, s.email},
                                  {u"schoolIds"_s, QJsonArray{s.school}},
                                  {u"isActive"_s, true}};
        // These ids must be spelled as the SQL below spells them, the prefix then _t and a number
        // from 0 to T - 1; otherwise the request would name teachers that have no document and no
        // plans.
        QJsonArray teacherIds;
        for (int i = 0; i < teachers; ++i)
            teacherIds.append(s.prefix + u"_t"_s + QString::number(i));
        const QJsonObject request{{u"committeeUid"_s, s.uid},
                                  {u"startDate"_s, u"2026-11-01T00:00:00.000Z"_s},
                                  {u"endDate"_s, u"2026-11-30T00:00:00.000Z"_s},
                                  {u"teacherIds"_s, teacherIds},
                                  {u"schoolIds"_s, QJsonArray{s.school}},
                                  {u"schoolName"_s, u"مدرسة القياس"_s},
                                  {u"note"_s, u""_s},
                                  {u"createdAt"_s, u"2026-10-30T08:00:00.000Z"_s}};
        s.request = request.toVariantMap();
        // Three units for each teacher: with 150 teachers, plans 0 to 449 belong to the request.
        // Plan 449 is teacher (449 / 3) % 150 = 149, unit 2; plan 450 starts over with teacher 0,
        // unit 0, under the request ending in _req_o1. Each plan is a minute newer than the one
        // before, so among 2,000 plans the latest of teacher 0, unit 0 is number 1800, which
        // belongs to another request.
        const int own = teachers * 3;
        out() << "seeding " << teachers << " teachers, " << plans << " monthly plans (" << own
              << " of the followed request), " << lessons << " lesson entries and " << schedules << " schedule rows"
              << Qt::endl;
        // In PostgreSQL this role keeps ordinary triggers, foreign key checks among them, from
        // firing in this session, which spares the bulk inserts their cost. Setting it needs a
        // privileged user, so the result is ignored: when it is refused, the inserts run with
        // their triggers. The setting stays on for the connection, which main() goes on using for
        // the anchors, and those only read.
        const bool quiet = db.exec("SET session_replication_role = replica");
        Q_UNUSED(quiet);
        QElapsedTimer seeding;
        seeding.start();
        // Bound as $1 in the inserts, which put the ids together from it; $2 is the school. The
        // counts are cast to int there, because the spreading of rows relies on whole-number
        // division.
        const QByteArray prefix = s.prefix.toUtf8();
        // Lesson n goes to teacher n % T and unit (n / T) % 3. With 150 teachers n % 3 equals the
        // teacher's own remainder, so teachers 2, 5, 8 and so on hold quizzes only and their plans
        // have no latest preparation. Schedule rows move to the next weekday after T rows and to
        // the next unit after 5T: with 5,000 rows teacher 0 has 34 lessons, 14 of unit 0 and 10 of
        // each other unit.
        const QByteArray school = s.school.toUtf8();
        // Teacher i teaches subjects 0..2 in grade i % 6, section i % 4.
        const bool ok =
            NorvoBench::seed(env, QJsonArray{document(u"users"_s, s.uid, profile),
                                             document(u"schools"_s, s.school, {{u"name"_s, u"مدرسة القياس"_s}}),
                                             document(u"exam_monthly_plan_requests"_s, s.requestId, request)})
            && db.exec(
                "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                "SELECT 'users/' || $1 || '_t' || i, 'users', $1 || '_t' || i, "
                "       jsonb_build_object('uid', $1 || '_t' || i, 'role', 'teacher', 'fullName', 'مدرس ' || i, "
                "           'schoolIds', jsonb_build_array($2::text), 'assignments', "
                "           (SELECT jsonb_agg(jsonb_build_object('schoolId', $2::text, 'schoolName', 'مدرسة القياس', "
                "               'subjectId', 'sub' || k, 'subject', 'مادة ' || k, 'gradeId', 'g' || (i % 6), "
                "               'gradeName', 'الصف ' || (i % 6 + 1), 'sectionId', 'c' || (i % 4), "
                "               'sectionName', 'شعبة ' || (i % 4 + 1))) FROM generate_series(0, 2) k)) "
                "FROM generate_series(0, $3::int - 1) i",
                {prefix, school, QByteArray::number(teachers)})
            // Plan j: teacher (j / 3) % T, unit j % 3; the first 3T belong to the followed request.
            && db.exec(
                "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                "SELECT 'teacher_monthly_plans/' || $1 || '_p' || j, 'teacher_monthly_plans', $1 || '_p' || j, "
                "       jsonb_build_object('requestId', CASE WHEN j < $4::int * 3 THEN $1 || '_req' "
                "                                        ELSE $1 || '_req_o' || (j / ($4::int * 3)) END, "
                "           'teacherId', $1 || '_t' || t, 'teacherName', 'مدرس ' || t, "
                "           'assignmentKey', $2::text || '|sub' || k || '|g' || (t % 6) || '|c' || (t % 4), "
                "           'schoolId', $2::text, 'schoolName', 'مدرسة القياس', 'subjectId', 'sub' || k, "
                "           'subjectName', 'مادة ' || k, 'gradeId', 'g' || (t % 6), 'gradeName', 'الصف ' || (t % 6 + 1), "
                "           'sectionId', 'c' || (t % 4), 'sectionName', 'شعبة ' || (t % 4 + 1), "
                "           'fromPage', 1, 'toPage', 20 + k * 5, 'details', 'الدروس ' || j, "
                "           'periodStart', '2026-11-01T00:00:00.000Z', 'periodEnd', '2026-11-30T00:00:00.000Z', "
                "           'createdAt', to_char(timestamp '2026-10-01' + j * interval '1 minute', "
                "                                'YYYY-MM-DD\"T\"HH24:MI:SS.000\"Z\"'), "
                "           'updatedAt', '2026-10-31T00:00:00.000Z') "
                "FROM generate_series(0, $3::int - 1) j, LATERAL (SELECT (j / 3) % $4::int AS t, j % 3 AS k) u",
                {prefix, school, QByteArray::number(plans), QByteArray::number(teachers)})
            && db.exec(
                "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                "SELECT 'lesson_plans/' || $1 || '_l' || n, 'lesson_plans', $1 || '_l' || n, "
                "       jsonb_build_object('entryType', CASE WHEN n % 3 = 2 THEN 'quiz' ELSE 'preparation' END, "
                "           'teacherId', $1 || '_t' || t, 'teacherName', 'مدرس ' || t, 'schoolId', $2::text, "
                "           'subjectId', 'sub' || k, 'subjectName', 'مادة ' || k, 'gradeName', 'الصف ' || (t % 6 + 1), "
                "           'sectionName', 'شعبة ' || (t % 4 + 1), 'toPage', 1 + n % 30, "
                "           'createdAt', to_char(timestamp '2026-09-01' + n * interval '3 minutes', "
                "                                'YYYY-MM-DD\"T\"HH24:MI:SS.000\"Z\"')) "
                "FROM generate_series(0, $3::int - 1) n, LATERAL (SELECT n % $4::int AS t, (n / $4::int) % 3 AS k) u",
                {prefix, school, QByteArray::number(lessons), QByteArray::number(teachers)})
            && db.exec(
                "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                "SELECT 'schedules/' || $1 || '_s' || n, 'schedules', $1 || '_s' || n, "
                "       jsonb_build_object('ownerId', $1 || '_t' || t, 'schoolId', $2::text, "
                "           'schoolName', 'مدرسة القياس', 'subject', 'مادة ' || k, 'gradeName', 'الصف ' || (t % 6 + 1), "
                "           'sectionName', 'شعبة ' || (t % 4 + 1), "
                "           'dayName', (ARRAY['الأحد','الاثنين','الثلاثاء','الأربعاء','الخميس'])[1 + (n / $4::int) % 5], "
                "           'timeText', (8 + (n / ($4::int * 5)) % 6) || ':00') "
                "FROM generate_series(0, $3::int - 1) n, LATERAL (SELECT n % $4::int AS t, (n / ($4::int * 5)) % 3 AS k) u",
                {prefix, school, QByteArray::number(schedules), QByteArray::number(teachers)})
            && db.exec("ANALYZE public.norvo_documents");
        // The steps are joined by &&, so the first failure skips the rest while earlier rows may
        // already be stored; remove() takes those away. ANALYZE is the last step because the
        // planner needs statistics that include the new rows, or the anchors could run on a poor
        // plan.
        if (!ok) {
            s.remove(env);
            return std::nullopt;
        }
        out() << "seeded in " << seeding.elapsed() << " ms" << Qt::endl;
        return s;
    }

    bool remove(const Env &env) const
    {
        return removeSeeded(env, seeded);
    }
};

// The followed request's plans with their latest preparation's page and their unit's weekly lessons.
const char *const kDetailsAnchor =
    "WITH plans AS (SELECT document_id, data FROM public.norvo_documents "
    "               WHERE collection_path = 'teacher_monthly_plans' AND data ->> 'requestId' = $1), "
    "latest AS (SELECT DISTINCT ON (p.document_id) p.document_id, l.data ->> 'toPage' AS reached "
    "           FROM plans p JOIN public.norvo_documents l ON l.collection_path = 'lesson_plans' "
    "             AND l.data ->> 'teacherId' = p.data ->> 'teacherId' AND l.data ->> 'entryType' = 'preparation' "
    "             AND l.data ->> 'subjectId' = p.data ->> 'subjectId' "
    "           ORDER BY p.document_id, l.data ->> 'createdAt' DESC), "
    "weekly AS (SELECT s.data ->> 'ownerId' AS teacher, s.data ->> 'subject' AS subject, count(*) AS lessons "
    "           FROM public.norvo_documents s WHERE s.collection_path = 'schedules' GROUP BY 1, 2) "
    "SELECT p.document_id, latest.reached, weekly.lessons FROM plans p "
    "LEFT JOIN latest ON latest.document_id = p.document_id "
    "LEFT JOIN weekly ON weekly.teacher = p.data ->> 'teacherId' AND weekly.subject = p.data ->> 'subjectName'";

// The latest plan of every teacher and unit of the school with its latest preparation's page.
const char *const kAnalysisAnchor =
    "WITH plans AS (SELECT DISTINCT ON (data ->> 'teacherId', data ->> 'assignmentKey') document_id, data "
    "               FROM public.norvo_documents WHERE collection_path = 'teacher_monthly_plans' "
    "                 AND data ->> 'schoolId' = $1 "
    "               ORDER BY data ->> 'teacherId', data ->> 'assignmentKey', data ->> 'createdAt' DESC) "
    "SELECT p.document_id, (SELECT l.data ->> 'toPage' FROM public.norvo_documents l "
    "                       WHERE l.collection_path = 'lesson_plans' AND l.data ->> 'teacherId' = p.data ->> 'teacherId' "
    "                         AND l.data ->> 'entryType' = 'preparation' AND l.data ->> 'subjectId' = p.data ->> 'subjectId' "
    "                       ORDER BY l.data ->> 'createdAt' DESC LIMIT 1) FROM plans p";

// Works from nanoseconds so that a short anchor keeps its fraction: 1,500,000 ns become 1.5 ms,
// which elapsed() would cut to 1.
double followUpBenchMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

// Exit codes are 2 without a usable env file, 1 when the database, the seeding, a round or the
// clean-up fails, and 0 otherwise. In a round each load is followed at once by its anchor, over
// the same records.
int main(int argc, char **argv)
{
    // The pages' headers bring widgets in; the loads themselves draw nothing.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Sends Qt's standard paths to test locations, so whatever is stored through them during the
    // run stays out of the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int teacherCount = qMax(2, intArg(args, u"--teachers"_s, 150));
    // At least one plan per unit for the request, since the checks in the rounds expect exactly
    // 3T. With --teachers 800 and the default of 2,000 plans, 2,400 are seeded.
    const int planCount = qMax(teacherCount * 3, intArg(args, u"--plans"_s, 2000));
    // No fewer than T, so that each teacher has an entry. Exactly T entries would all fall to unit
    // 0 and leave the other two units without one.
    const int lessonCount = qMax(teacherCount, intArg(args, u"--lessons"_s, 30000));
    const int scheduleCount = qMax(teacherCount, intArg(args, u"--schedules"_s, 5000));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 3));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    // One connection serves the seeding and the anchors, so connecting is not part of an anchor's
    // time. It is opened first, so that a database out of reach ends the run before an account is
    // made.
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;
    const std::optional<FollowUpBenchSchool> seeded =
        FollowUpBenchSchool::seed(*env, db, teacherCount, planCount, lessonCount, scheduleCount);
    if (!seeded)
        return 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);

    // Failures in the rounds set this instead of returning, so that the shutdown and the removal
    // below still take place.
    int status = 0;
    std::vector<double> detailsMs, detailsAnchor, analysisMs, analysisAnchor;
    // Overwritten in each round, so the figures printed are those of the last one.
    quint64 detailsReads = 0, analysisReads = 0;
    try {
        // Signed in once, ahead of the rounds, so the sign-in counts neither in the time nor in
        // the requests of a load.
        await(NorvoBackend::instance().auth().signInWithPassword(seeded->email, seeded->password));
        for (int r = 0; r < rounds; ++r) {
            // The counter is not reset between loads, so a load's share is the difference: 12
            // before and 20 after make 8.
            const quint64 before = HttpTransport::requestsSent();
            QElapsedTimer timer;
            timer.start();
            const QVariantMap bundle =
                await(CommitteeMonthlyRequestDetailsPage::_loadBundle(seeded->requestId, seeded->request));
            detailsMs.push_back(followUpBenchMs(timer));
            detailsReads = HttpTransport::requestsSent() - before;
            // A load that came back short would look fast. With 150 teachers it must give 150
            // teachers and 450 plans, with none from the other requests.
            if (bundle.value(u"teachers"_s).toList().size() != teacherCount
                || bundle.value(u"plans"_s).toList().size() != teacherCount * 3)
                throw std::runtime_error("the details load did not give the request's teachers and plans");

            QList<QStringList> rows;
            timer.restart();
            // Gives one row per plan: DISTINCT ON leaves at most one preparation for a plan, the
            // weekly lessons are grouped by teacher and subject before they are joined, and the
            // left joins keep a plan that has neither. createdAt is compared as text, which
            // follows time because the seeded stamps share one format.
            if (!db.exec(kDetailsAnchor, {seeded->requestId.toUtf8()}, &rows))
                throw std::runtime_error("the details anchor failed");
            detailsAnchor.push_back(followUpBenchMs(timer));
            if (rows.size() != teacherCount * 3)
                throw std::runtime_error("the details anchor gave another number of plans");

            const quint64 beforeAnalysis = HttpTransport::requestsSent();
            timer.restart();
            const QList<_AnalysisRow> analysed =
                await(ExamCommitteeAnalysisPage::_loadRows(QStringList{seeded->school}, QString()));
            analysisMs.push_back(followUpBenchMs(timer));
            analysisReads = HttpTransport::requestsSent() - beforeAnalysis;
            // Older plans of a unit must have given way to the latest one: for 150 teachers, 2,000
            // plans come down to 450 rows.
            if (analysed.size() != teacherCount * 3)
                throw std::runtime_error("the analysis did not give one row per teacher and unit");

            QList<QStringList> latest;
            timer.restart();
            // The same reduction in SQL: DISTINCT ON keeps the newest plan for each teacher and
            // assignmentKey. The subquery adds a page or null without dropping the plan, so the
            // count stays 3T.
            if (!db.exec(kAnalysisAnchor, {seeded->school.toUtf8()}, &latest))
                throw std::runtime_error("the analysis anchor failed");
            analysisAnchor.push_back(followUpBenchMs(timer));
            if (latest.size() != teacherCount * 3)
                throw std::runtime_error("the analysis anchor gave another number of rows");
        }
        // Reached only when the rounds have passed their checks; a throw skips the whole report.
        out() << teacherCount << " teachers, " << planCount << " monthly plans, " << lessonCount << " lesson entries, "
              << scheduleCount << " schedule rows" << Qt::endl;
        timing(u"request details load"_s, detailsMs, u"psql: the request's plans, latest pages and weekly lessons"_s,
               detailsAnchor);
        result(u"request details load: HTTP requests"_s, double(detailsReads), u"requests"_s);
        timing(u"analysis of every teacher"_s, analysisMs, u"psql: latest plan per unit and its latest page"_s,
               analysisAnchor);
        result(u"analysis of every teacher: HTTP requests"_s, double(analysisReads), u"requests"_s);
    } catch (const std::exception &e) {
        out() << "bench_plan_followup: " << e.what() << Qt::endl;
        status = 1;
    }
    // Runs after a failed round too, and before the records and the account behind the session are
    // removed.
    NorvoBackend::shutdown();
    if (!seeded->remove(*env))
        status = 1;
    return status;
}
