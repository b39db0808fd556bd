// The committee's pass decision over a large school against a running stand-in, signed in as a
// committee of one school of S students (3,000 by default) with 12 marks records each, in a marks
// collection of M records (100,000 by default; the rest belong to students of another school):
//  - read and grouping: the school's students and the whole marks collection read and grouped by
//    student, as apply to all, remove from all and the preview start; anchor: the same two reads
//    in the database (libpq), every row's data fetched;
//  - preview: the read and the counts;
//  - one decision call: norvo_exam_decision_write applying or removing one decision, alternately;
//    anchor: an update of one marks record's data in the database;
//  - apply to all and remove from all: every tenth student fails two subjects that the budget
//    covers, so each run makes two decision calls and one notice per such student.
// Timings are p50 (and p99 with 20 rounds or more) over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_exam_decision [--students S] [--marks M] [--rounds R] [--calls C]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the records through libpq and removes them, the notices and the committee at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "exam_results/exam_decision_service.h"

#include <QCoreApplication>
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

struct DecisionBenchSchool
{
    QString prefix;
    QString school;
    QString uid;
    QString email;
    QString password = u"bench-secret-1"_s;
    Seeded seeded;

    // Creates the account first, because its id becomes the id of the profile document and part of
    // its data, then writes the documents. Returns nullopt when the account can't be created or a
    // later step fails; in the second case it has already called remove(), so the caller has
    // nothing to clean up.
    static std::optional<DecisionBenchSchool> seed(const Env &env, Database &db, int students, int marks)
    {
        DecisionBenchSchool s;
        const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
        s.prefix = u"bench_decision_"_s + run;
        s.school = s.prefix + u"_school"_s;
        s.email = u"bench.decision."_s + run + u"@dovrane.school"_s;
        // Filled in before anything is written, so that remove() can be called after a failure at
        // any later step. The profile isn't among these paths, since its id doesn't start with the
        // prefix. A new kind of seeded document needs its path added here.
        s.seeded = Seeded{{startingWith(u"schools/"_s + s.prefix), startingWith(u"students/"_s + s.prefix),
                           startingWith(u"marks/"_s + s.prefix),
                           startingWith(u"exam_committee_messages/decision_settings_"_s + s.prefix)},
                          {s.email},
                          s.prefix,
                          {},
                          {u"notifications"_s}};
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
        // With the defaults, 3000 * 12 = 36000 records are the school's own, which leaves 100000 -
        // 36000 = 64000 for the other school.
        const int own = students * 12;
        const int others = qMax(0, marks - own);
        // Rounds up, so that every j / 4 in the marks insert below has its student: 5 other
        // records need (5 + 3) / 4 = 2 students, for j / 4 of 0 and 1.
        const int otherStudents = (others + 3) / 4;
        // In the replica role PostgreSQL doesn't fire ordinary triggers, which spares the bulk
        // insert their cost on each row. Setting it needs a privilege the connection may lack, so
        // a failure isn't fatal: it only drops the note from the message below.
        const bool quiet = db.exec("SET session_replication_role = replica");
        out() << "seeding " << students << " students with " << own << " marks records, and " << others
              << " marks records of " << otherStudents << " students of another school"
              << (quiet ? " (change feed off)" : "") << Qt::endl;
        QElapsedTimer seeding;
        seeding.start();
        // The && chain stops at the first step that fails. Where there are no other records,
        // generate_series(0, -1) gives no rows and the second half of each insert adds nothing.
        // ANALYZE comes last so that the planner's statistics describe the table with the new rows
        // in it.
        const bool ok =
            NorvoBench::seed(env, QJsonArray{document(u"users"_s, s.uid, profile),
                                             document(u"schools"_s, s.school, {{u"name"_s, u"مدرسة القياس"_s}})})
            && db.exec(
                "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                "SELECT 'students/' || $1 || '_s' || i, 'students', $1 || '_s' || i, "
                "       jsonb_build_object('fullName', 'طالب ' || i, 'schoolId', $2::text, 'schoolName', 'مدرسة القياس', "
                "                          'gradeName', 'الصف ' || (i % 6 + 1), 'sectionId', $1 || '_sec' || (i % 4), "
                "                          'sectionName', 'شعبة ' || (i % 4 + 1)) "
                "FROM generate_series(0, $3::int - 1) i "
                "UNION ALL "
                "SELECT 'students/' || $1 || '_o' || i, 'students', $1 || '_o' || i, "
                "       jsonb_build_object('fullName', 'طالب آخر ' || i, 'schoolId', $1 || '_other') "
                "FROM generate_series(0, $4::int - 1) i",
                {s.prefix.toUtf8(), s.school.toUtf8(), QByteArray::number(students), QByteArray::number(otherStudents)})
            // Every tenth student fails subjects 0 and 1 with 45 and 48; the others pass everything.
            && db.exec(
                "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                "SELECT 'marks/' || $1 || '_m' || i || '_' || k, 'marks', $1 || '_m' || i || '_' || k, "
                "       jsonb_build_object('studentId', $1 || '_s' || i, 'subjectName', 'مادة ' || k, "
                "           'academicYear', '2025-2026', 'marks', jsonb_build_object('f1Month1', 60, 'f1Month2', 61, "
                "           'midYear', 62, 'f2Month1', 63, 'f2Month2', 64, 'finalExam', 65, "
                "           'finalAverage', CASE WHEN i % 10 = 0 AND k = 0 THEN 45 WHEN i % 10 = 0 AND k = 1 THEN 48 "
                "                                ELSE 60 + (i + k) % 40 END)) "
                "FROM generate_series(0, $2::int - 1) i, generate_series(0, 11) k "
                "UNION ALL "
                "SELECT 'marks/' || $1 || '_x' || j, 'marks', $1 || '_x' || j, "
                "       jsonb_build_object('studentId', $1 || '_o' || (j / 4), 'subjectName', 'مادة ' || (j % 4), "
                "           'marks', jsonb_build_object('finalAverage', 40 + j % 50)) "
                "FROM generate_series(0, $3::int - 1) j",
                {s.prefix.toUtf8(), QByteArray::number(students), QByteArray::number(others)})
            && db.exec("ANALYZE public.norvo_documents");
        if (!ok) {
            // The account exists by now, and some of the inserts may have gone through.
            s.remove(env);
            return std::nullopt;
        }
        out() << "seeded in " << seeding.elapsed() << " ms" << Qt::endl;
        return s;
    }

    bool remove(const Env &env) const
    {
        const bool ok = removeSeeded(env, seeded);
        // deleteSeeded stands to the left of && so that the profile is deleted even when
        // removeSeeded has failed; the other way round, the short circuit would skip it.
        return deleteSeeded(env, u"users"_s, uid) && ok;
    }
};

// Milliseconds with their fraction: 1500000 ns gives 1.5, where QElapsedTimer::elapsed() would
// give whole milliseconds only.
double decisionBenchMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

// Exits with 2 when there is no env file and with 1 when seeding, a measurement or the clean-up
// fails. From the moment seeding succeeds, every path has to reach the shutdown and remove() at
// the end.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int studentCount = qMax(10, intArg(args, u"--students"_s, 3000));
    // Never below the school's own 12 records a student: 10000 students with --marks 100000 gives
    // 120000, and then no other school is seeded.
    const int markCount = qMax(studentCount * 12, intArg(args, u"--marks"_s, 100000));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 3));
    // At least two, so that one call applies and one removes.
    const int calls = qMax(2, intArg(args, u"--calls"_s, 40));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;
    const std::optional<DecisionBenchSchool> seeded = DecisionBenchSchool::seed(*env, db, studentCount, markCount);
    if (!seeded)
        return 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);

    int status = 0;
    const QString year = u"2025-2026"_s;
    // The containment filter of the students anchor, {"schoolId": ...}. Built here, outside the
    // timed part.
    const QByteArray schoolFilter =
        QJsonDocument(QJsonObject{{u"schoolId"_s, seeded->school}}).toJson(QJsonDocument::Compact);
    std::vector<double> readMs, readAnchor, previewMs, callMs, callAnchor, applyMs, removeMs;
    // A failed call or check throws to the catch below instead of returning, so that the seeded
    // records are still removed.
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(seeded->email, seeded->password));
        qsizetype grouped = 0;
        // There is no warm-up round: the first round's times count as well.
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const auto marks = await(ExamDecisionService::readSchoolMarks(seeded->school));
            // Taken before the checks, so that counting the groups isn't part of the time.
            readMs.push_back(decisionBenchMs(timer));
            grouped = 0;
            for (const auto &records : marks.marksByStudent)
                grouped += records.size();
            // With 3000 students the groups must hold exactly 36000 records. A record of the other
            // school let in, or one of the school's left out, ends the run.
            if (marks.students.size() != studentCount || grouped != studentCount * 12)
                throw std::runtime_error("the read did not give the school's students and marks");

            timer.restart();
            QList<QStringList> students, all;
            // The seeded marks carry a studentId but no school, so the second query can't filter
            // by school and fetches the whole collection.
            if (!db.exec("SELECT document_id, data::text FROM public.norvo_documents WHERE collection_path = 'students' "
                         "AND data OPERATOR(norvo_access.@>) $1::jsonb",
                         {schoolFilter}, &students)
                || !db.exec("SELECT document_id, data::text FROM public.norvo_documents WHERE collection_path = 'marks'",
                            {}, &all))
                throw std::runtime_error("the anchor query failed");
            readAnchor.push_back(decisionBenchMs(timer));

            timer.restart();
            // The same 10 and 2 go to applyToAll and removeFromAll below; change them together.
            // Raising the seeded 45 and 48 to 50 takes 5 + 2 = 7.
            const auto counts = await(ExamDecisionService::decisionPreview(seeded->school, 10, 2));
            previewMs.push_back(decisionBenchMs(timer));
            // Students 0, 10, 20 and so on are the failing ones, so the count rounds up: 25
            // students give (25 + 9) / 10 = 3.
            if (counts.passByDecision != (studentCount + 9) / 10)
                throw std::runtime_error("the preview counted another number of students");
        }

        // Subject 0 of student 0, seeded with a final average of 45; the call below passes that
        // 45, the 50 to reach and the difference, 5.
        const QString markId = seeded->prefix + u"_m0_0"_s;
        const QString studentId = seeded->prefix + u"_s0"_s;
        for (int c = 0; c < calls; ++c) {
            // Even calls apply and odd ones remove, so each finds a change to make. An even count,
            // such as the default 40, ends on a removal and leaves the decision off before the
            // bulk runs.
            const bool enable = c % 2 == 0;
            QElapsedTimer timer;
            timer.start();
            if (enable)
                await(ExamDecisionService::writeDecisionMark(true, markId, seeded->school, studentId, year, 45, 50, 5));
            else
                await(ExamDecisionService::writeDecisionMark(false, markId, seeded->school, studentId, year));
            callMs.push_back(decisionBenchMs(timer));

            timer.restart();
            // Setting data to itself still makes PostgreSQL write a new version of the row. The
            // record belongs to student 1, who fails nothing, so the anchor stays off the record
            // that the decision calls change.
            if (!db.exec("UPDATE public.norvo_documents SET data = data, updated_at = now() WHERE path = $1",
                         {(u"marks/"_s + seeded->prefix + u"_m1_5"_s).toUtf8()}))
                throw std::runtime_error("the anchor update failed");
            callAnchor.push_back(decisionBenchMs(timer));
        }

        int raised = 0;
        int restored = 0;
        // The removal at the end of each round gives the next one failing records to raise again;
        // without it, only the first apply would have the full work.
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const auto outcome =
                await(ExamDecisionService::applyToAll(seeded->school, u"مدرسة القياس"_s, year, 10, 2));
            applyMs.push_back(decisionBenchMs(timer));
            raised = outcome.subjects;
            timer.restart();
            restored = await(ExamDecisionService::removeFromAll(seeded->school, u"مدرسة القياس"_s, year, 10, 2));
            removeMs.push_back(decisionBenchMs(timer));
            // Both sides count records: with 3000 students, 300 fail two subjects each, so 600 are
            // expected to be raised and then restored.
            if (restored != raised)
                throw std::runtime_error("the removal restored another number of records");
        }

        out() << studentCount << " students, " << grouped << " of their marks records in a collection of "
              << markCount << "; each apply raised " << raised << " subjects" << Qt::endl;
        timing(u"read and grouping (students and all marks)"_s, readMs, u"psql read of the school's students and all marks"_s,
               readAnchor);
        // Shares the anchor of the read, because the preview begins with that same read.
        timing(u"preview"_s, previewMs, u"psql read of the school's students and all marks"_s, readAnchor);
        timing(u"one decision call"_s, callMs, u"psql update of one marks record"_s, callAnchor);
        timing(u"apply to all"_s, applyMs);
        // The median run divided by the records raised: 3000 ms over 600 subjects would be 5 ms
        // each. qMax keeps the divisor from being 0 when nothing was raised.
        result(u"apply to all: per raised subject (call and share of the notice)"_s,
               percentile(applyMs, 0.5) / qMax(1, raised), u"ms"_s);
        timing(u"remove from all"_s, removeMs);
    } catch (const std::exception &e) {
        out() << "bench_exam_decision: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    // Runs after success and failure alike. Records left behind turn even a good measurement into
    // exit code 1.
    if (!seeded->remove(*env))
        status = 1;
    return status;
}
