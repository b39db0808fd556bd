// The subject activity of one school against a running stand-in, signed in as its manager: a school
// with T teachers (200 by default, three assignment entries each, one of them in two sections),
// P lesson plans (30,000) and E exam schedules (500, six exams each):
//  - load and count: the screen's load (teachers, grades, plans and exam schedules) plus every
//    row's three counts, beside one grouped query over the same documents in the database that
//    gives the same rows and counts;
//  - screen to cards: opening the screen until its cards are built (the counts with them);
//  - the school's lesson plans read alone, the largest part of the load.
// Both sides' rows and counts are compared before anything is timed. Timings are p50 and p99.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_subject_activity [--teachers T] [--plans P] [--exams E] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes (it
// must name the database, NORVO_STANDIN_PGCONN). Seeds the school's records named after the run
// through the service key and deletes them, and the manager's account, at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "manager/manager_subjects_activity_page.h"
#include "services/norvo_document_store.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

namespace {

using namespace NorvoBench;

// Grades, subjects and types are picked by index throughout the seeding, so grade records,
// teachers, plans and exams agree on a name by agreeing on a number.
const QStringList kActivityBenchGrades{u"الأول"_s,  u"الثاني"_s, u"الثالث"_s, u"الرابع"_s, u"الخامس"_s,
                                       u"السادس"_s, u"السابع"_s, u"الثامن"_s, u"التاسع"_s, u"العاشر"_s};
const QStringList kActivityBenchSubjects{u"رياضيات"_s, u"علوم"_s,  u"لغة عربية"_s,
                                         u"لغة إنكليزية"_s, u"تاريخ"_s, u"جغرافية"_s};
// Plan i takes type i % 4. The grouped query counts preparations and completed quizzes only, so
// exam and dailyPlan are entries that both sides have to leave out.
const QStringList kActivityBenchTypes{u"preparation"_s, u"quiz"_s, u"exam"_s, u"dailyPlan"_s};

// The rows and counts of the school in one statement: the rows from the teachers' assignment
// entries of the school (the grade record filling in name and subject), the plans and held exams
// counted against them as the screen counts them.
const char *const kActivityBenchSql = R"SQL(
WITH g AS (
    SELECT document_id, data FROM public.norvo_documents
    WHERE collection_path = 'grades' AND data ->> 'schoolId' = $1
), entries AS (
    SELECT u.document_id AS teacher, e.x AS entry, g.data AS grade
    FROM public.norvo_documents u
    CROSS JOIN LATERAL jsonb_array_elements(CASE WHEN jsonb_typeof(u.data -> 'assignments') = 'array'
                                                 THEN u.data -> 'assignments' ELSE '[]'::jsonb END) e(x)
    LEFT JOIN g ON g.document_id = btrim(e.x ->> 'gradeId')
    WHERE u.collection_path = 'users' AND u.data ->> 'role' = 'teacher'
      AND NOT coalesce(u.data -> '_deleted' = 'true'::jsonb, false)
      AND jsonb_typeof(e.x) = 'object' AND btrim(e.x ->> 'schoolId') = $1
), r AS (
    SELECT DISTINCT teacher, subject, grade_name FROM (
        SELECT teacher,
               btrim(coalesce(entry ->> 'subject', entry ->> 'subjectName', grade ->> 'subject', '')) AS subject,
               coalesce(nullif(btrim(coalesce(entry ->> 'gradeName', grade ->> 'name', grade ->> 'gradeName', '')), ''),
                        'صف غير محدد') AS grade_name
        FROM entries) s
    WHERE subject <> ''
), p AS (
    SELECT data ->> 'teacherId' AS teacher, btrim(coalesce(data ->> 'subjectName', data ->> 'subject', '')) AS subject,
           btrim(coalesce(data ->> 'gradeName', '')) AS grade, data ->> 'entryType' AS type,
           coalesce(data -> 'isCompleted' = 'true'::jsonb, false) AS done
    FROM public.norvo_documents
    WHERE collection_path = 'lesson_plans' AND data ->> 'schoolId' = $1
      AND NOT coalesce(data -> '_deleted' = 'true'::jsonb, false)
), e AS (
    SELECT btrim(coalesce(d.data ->> 'gradeName', '')) AS grade, btrim(coalesce(i.x ->> 'subjectName', '')) AS subject,
           count(*) AS held
    FROM public.norvo_documents d
    CROSS JOIN LATERAL jsonb_array_elements(CASE WHEN jsonb_typeof(d.data -> 'items') = 'array'
                                                 THEN d.data -> 'items' ELSE '[]'::jsonb END) i(x)
    WHERE d.collection_path = 'exam_schedules' AND d.data ->> 'schoolId' = $1
      AND NOT coalesce(d.data -> '_deleted' = 'true'::jsonb, false)
      AND jsonb_typeof(i.x) = 'object' AND i.x -> 'isCompleted' = 'true'::jsonb
    GROUP BY 1, 2
), pc AS (
    SELECT teacher, subject, grade, count(*) FILTER (WHERE type = 'preparation') AS preparations,
           count(*) FILTER (WHERE type = 'quiz' AND done) AS quizzes
    FROM p GROUP BY 1, 2, 3
)
SELECT r.teacher, r.subject, r.grade_name, coalesce(sum(pc.preparations), 0), coalesce(sum(pc.quizzes), 0),
       (SELECT coalesce(sum(e.held), 0) FROM e WHERE e.subject = r.subject AND (e.grade = '' OR e.grade = r.grade_name))
FROM r
LEFT JOIN pc ON pc.teacher = r.teacher AND pc.subject = r.subject AND (pc.grade = '' OR pc.grade = r.grade_name)
GROUP BY r.teacher, r.subject, r.grade_name
ORDER BY 1, 2, 3
)SQL";

// teacher, subject, grade, preparations, quizzes, exams: one line per row, in text order.
QStringList activityBenchLines(const ManagerSubjectsActivityData &data)
{
    QStringList lines;
    const QList<ManagerSubjectActivityCounts> counts =
        ManagerSubjectsActivityPage::activityCounts(data.rows, data.plans, data.examSchedules);
    for (qsizetype i = 0; i < data.rows.size(); ++i) {
        const ManagerTeacherSubject &row = data.rows.at(i);
        // These fields must stand in the order of the columns kActivityBenchSql selects: the two
        // sides are compared as tab-joined text, so a change to one needs the same change in the
        // other.
        lines << QStringList{row.teacherId, row.subject, row.gradeName, QString::number(counts.at(i).preparations),
                             QString::number(counts.at(i).completedQuizzes), QString::number(counts.at(i).completedExams)}
                     .join(u'\t');
    }
    // Sorted here, and main() sorts the query's answer the same way, since the database's
    // collation may order the names differently from QString.
    lines.sort();
    return lines;
}

} // namespace

// The documents are gathered in one array, seeded in one call, checked once for equal results on
// both sides and then timed round by round. Exit codes are 2 without an env file that names the
// database, 1 when the account, the seeding, a check or the clean-up fails, and 0 otherwise.
int main(int argc, char **argv)
{
    // A platform already chosen by the caller is kept, so the screens can be watched. The variable
    // has to be set before QApplication is constructed, which is when Qt loads its platform
    // plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int teacherCount = qMax(1, intArg(args, u"--teachers"_s, 200));
    const int planCount = qMax(1, intArg(args, u"--plans"_s, 30000));
    const int examCount = qMax(1, intArg(args, u"--exams"_s, 500));
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    // The comparison and the timings need the database, so a missing connection string ends the
    // run here, before an account or a record is made.
    if (!env || env->pgConn.isEmpty()) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in, with its database" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_act_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString schoolName = u"مدرسة القياس"_s;
    const QString email = u"bench.activity."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    Seeded seeded;
    for (const QString &collection : {u"users"_s, u"grades"_s, u"lesson_plans"_s, u"exam_schedules"_s})
        seeded.pathPatterns << startingWith(collection + u'/' + prefix);
    seeded.emails << email;

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString managerId = created->toObject().value(u"id"_s).toString();
    // The manager's document is named after the id the service returned, not after the prefix, so
    // the patterns above miss it and it needs one of its own.
    seeded.pathPatterns << exactly(u"users/"_s + managerId);
    QJsonArray setup{document(u"users"_s, managerId,
                              {{u"role"_s, u"manager"_s}, {u"fullName"_s, u"مدير القياس"_s}, {u"email"_s, email},
                               {u"schoolIds"_s, QJsonArray{school}}, {u"schoolNames"_s, QJsonArray{schoolName}}})};
    // Names the grade records and also fills gradeId in the assignments, so the two match: grade
    // 2, subject 3 gives the prefix and _g_2_3. The grouped query joins on that id.
    const auto gradeRowId = [&](int grade, int subject) {
        return prefix + u"_g_"_s + QString::number(grade) + u'_' + QString::number(subject);
    };
    for (int g = 0; g < kActivityBenchGrades.size(); ++g) {
        for (int s = 0; s < kActivityBenchSubjects.size(); ++s)
            setup << document(u"grades"_s, gradeRowId(g, s),
                              {{u"schoolId"_s, school}, {u"name"_s, kActivityBenchGrades.at(g)},
                               {u"subject"_s, kActivityBenchSubjects.at(s)}});
    }
    // Each teacher: three grade subjects of the school by their grade rows, the first in two sections.
    struct Link { int grade; int subject; };
    // Position t holds the links of teacher t. The plans below look them up there, so each plan
    // falls on a subject and grade its teacher has.
    QList<QList<Link>> links;
    for (int t = 0; t < teacherCount; ++t) {
        QJsonArray assignments;
        QList<Link> own;
        for (int k = 0; k < 3; ++k) {
            // Teacher 7 gets grades 1, 2, 3 and subjects 1, 2, 3 by index, from (21 + k) % 10 and
            // (7 + k) % 6. Three steps in a row among six subjects cannot repeat one, so a teacher
            // has three distinct rows.
            const Link link{(t * 3 + k) % int(kActivityBenchGrades.size()), (t + k) % int(kActivityBenchSubjects.size())};
            own << link;
            // The first link is entered for two sections, which makes four entries but still three
            // rows, because a row is a teacher, a subject and a grade. With 200 teachers, 800
            // entries give 600 rows.
            for (const QString &section : (k == 0 ? QStringList{u"أ"_s, u"ب"_s} : QStringList{u"أ"_s})) {
                // Neither the subject nor the grade name is written here. Both have to come from
                // the grade record through gradeId, so the comparison covers that lookup too.
                assignments.append(QJsonObject{{u"schoolId"_s, school}, {u"schoolName"_s, schoolName},
                                               {u"gradeId"_s, gradeRowId(link.grade, link.subject)},
                                               {u"sectionId"_s, prefix + u"_sec_"_s + QString::number(link.grade) + section},
                                               {u"sectionName"_s, section}});
            }
        }
        links << own;
        setup << document(u"users"_s, prefix + u"_teacher_"_s + QString::number(t),
                          {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"مدرس "_s + QString::number(t)},
                           {u"schoolIds"_s, QJsonArray{school}}, {u"assignments"_s, assignments}});
    }
    for (int i = 0; i < planCount; ++i) {
        // With 200 teachers plan 200 is teacher 0 again, now on the second link. The default
        // 30,000 plans give each teacher 150, which is 50 to a link.
        const int t = i % teacherCount;
        const Link link = links.at(t).at((i / teacherCount) % 3);
        // As 200 is a multiple of 4, a teacher's plans then share one type: teacher 0 has only
        // preparations, and teacher 1 only quizzes, completed ones, since (i / 4) % 2 is 0 for
        // plans 1, 201 and 401. A count such as 201 mixes the types.
        QJsonObject plan{{u"teacherId"_s, prefix + u"_teacher_"_s + QString::number(t)}, {u"schoolId"_s, school},
                         {u"subjectName"_s, kActivityBenchSubjects.at(link.subject)},
                         {u"entryType"_s, kActivityBenchTypes.at(i % kActivityBenchTypes.size())},
                         {u"isCompleted"_s, (i / 4) % 2 == 0}, {u"note"_s, u"درس "_s + QString::number(i)}};
        // One plan in ten has no grade name. The query counts such a plan for the row of its
        // teacher and subject whatever the grade, and as a teacher's three subjects differ, it is
        // counted once.
        if (i % 10 != 0)
            plan.insert(u"gradeName"_s, kActivityBenchGrades.at(link.grade));
        setup << document(u"lesson_plans"_s, prefix + u"_plan_"_s + QString::number(i), plan);
    }
    // Exams are counted by grade and subject, not by teacher. Two of the six items stay open in
    // each schedule, for i = 0 those of subjects 0 and 3. Of 500 schedules grade 0 has 50, and 17
    // of them leave subject 0 open, so a row of that grade and subject shows 33 exams.
    for (int i = 0; i < examCount; ++i) {
        QJsonArray items;
        for (int s = 0; s < kActivityBenchSubjects.size(); ++s)
            items.append(QJsonObject{{u"subjectName"_s, kActivityBenchSubjects.at(s)}, {u"lesson"_s, u"الأولى"_s},
                                     {u"isCompleted"_s, (i + s) % 3 != 0}});
        setup << document(u"exam_schedules"_s, prefix + u"_exam_"_s + QString::number(i),
                          {{u"schoolId"_s, school}, {u"gradeName"_s, kActivityBenchGrades.at(i % kActivityBenchGrades.size())},
                           {u"sectionId"_s, prefix + u"_sec_"_s + QString::number(i % 10)}, {u"items"_s, items}});
    }
    // With the defaults this is 30,761: the manager, 60 grade records, 200 teachers, 30,000 plans
    // and 500 exam schedules.
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    int status = 0;
    // No return here: the failure is raised inside the try block below, so that the shutdown and
    // the removal still run over whatever was stored.
    if (!seed(*env, setup))
        status = 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    std::vector<double> loads, planReads, queries, screens;
    std::size_t rowCount = 0;
    try {
        if (status != 0)
            throw std::runtime_error("seeding failed");
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        Database db(env->pgConn);
        if (!db.isOpen())
            throw std::runtime_error("no database");
        const QList<QByteArray> params{school.toUtf8()};

        // Both sides must give the same rows and counts.
        const QStringList client = activityBenchLines(await(ManagerSubjectsActivityPage::_load(school, schoolName)));
        QList<QStringList> answer;
        if (!db.exec(kActivityBenchSql, params, &answer))
            throw std::runtime_error("the grouped query failed");
        QStringList grouped;
        for (const QStringList &row : std::as_const(answer))
            grouped << row.join(u'\t');
        grouped.sort();
        // Two empty results would also be equal and prove nothing, so having no rows is a failure
        // too.
        if (client != grouped || client.isEmpty()) {
            out() << "client " << client.size() << " rows, query " << grouped.size() << " rows" << Qt::endl;
            // Both lists are sorted, so the first line that differs points to the first missing or
            // miscounted row. When one list is just the beginning of the other, nothing is printed
            // here and the two sizes above have to tell.
            for (qsizetype i = 0; i < qMin(client.size(), grouped.size()); ++i) {
                if (client.at(i) != grouped.at(i)) {
                    out() << "first difference:\n  " << client.at(i) << "\n  " << grouped.at(i) << Qt::endl;
                    break;
                }
            }
            throw std::runtime_error("the counts differ");
        }
        rowCount = std::size_t(client.size());

        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const ManagerSubjectsActivityData data = await(ManagerSubjectsActivityPage::_load(school, schoolName));
            // The counting belongs in the timed span, because the query counts as well. The sum
            // must not be zero: plan 0 is a preparation, so at least one is counted.
            std::size_t sum = 0;
            for (const ManagerSubjectActivityCounts &counts :
                 ManagerSubjectsActivityPage::activityCounts(data.rows, data.plans, data.examSchedules))
                sum += std::size_t(counts.preparations + counts.completedQuizzes + counts.completedExams);
            loads.push_back(timer.nsecsElapsed() / 1e6);
            if (data.rows.size() != qsizetype(rowCount) || sum == 0)
                throw std::runtime_error("a round gave other rows");

            // This read filters by school alone, so it must bring plans of each type, planCount in
            // total, and not just those that end up in a count.
            timer.restart();
            const QList<QVariantMap> plans =
                await(NorvoDocumentStore::where(u"lesson_plans"_s, {{u"schoolId"_s, school}}));
            planReads.push_back(timer.nsecsElapsed() / 1e6);
            if (plans.size() != planCount)
                throw std::runtime_error("the plans read gave another number of plans");

            timer.restart();
            if (!db.exec(kActivityBenchSql, params, &answer))
                throw std::runtime_error("the grouped query failed");
            queries.push_back(timer.nsecsElapsed() / 1e6);

            // The span runs from construction until the page stops loading. The page has one fixed
            // size, so each round lays out the same screen.
            timer.restart();
            auto *page = new ManagerSubjectsActivityPage(school, schoolName);
            page->resize(900, 1000);
            page->show();
            if (!waitUntil([&] { return !page->isLoading(); }))
                throw std::runtime_error("the screen did not load");
            screens.push_back(timer.nsecsElapsed() / 1e6);
            if (page->rows().size() != qsizetype(rowCount))
                throw std::runtime_error("the screen shows other rows");
            // The page has no parent to delete it, and without this the pages of earlier rounds
            // would pile up beside the one being timed. The time is already taken.
            delete page;
        }
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();

    // Removal comes before the status is looked at, so a failed run is cleaned up as well; it just
    // prints no timings.
    const bool cleaned = removeSeeded(*env, seeded);
    if (status != 0)
        return status;

    out() << "subject activity, " << teacherCount << " teachers, " << planCount << " plans, " << examCount
          << " exam schedules, " << rowCount << " rows, " << rounds << " rounds" << Qt::endl;
    timing(u"subject activity load and count"_s, loads, u"grouped query"_s, queries);
    timing(u"subject activity screen to cards"_s, screens, u"grouped query"_s, queries);
    // Where the load's time goes: the largest of its reads alone.
    timing(u"subject activity lesson plans read"_s, planReads);
    // Good figures with records left behind still end in 1.
    return cleaned ? 0 : 1;
}
