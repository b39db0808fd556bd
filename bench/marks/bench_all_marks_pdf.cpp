// The teacher's all-marks document against a running stand-in: 8 assignments of 45 students each,
// every student with a marks record under its expected id. Times the whole document (reads, layout,
// bytes) beside the same reads made alone, one after another as the document makes them; p50 and
// p99 of the runs.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_all_marks_pdf [--assignments N] [--students N] [--runs N]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds a
// school of its own (named after the run) through the service key, signs in as a teacher of it, and
// removes them and the account at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "marks/mark_rules.h"
#include "marks/teacher_all_marks_pdf_page.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_document_store.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QCoroTask>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"

namespace {

using namespace NorvoBench;

// What the document reads, alone: the schools, each assignment's students, each student's record.
QCoro::Task<int> readsAlone(QList<QVariantMap> assignments)
{
    // Starts at 1 for the schools query, then adds one per assignment and one per student found.
    // With the defaults that comes to 1 + 8 + 8 x 45 = 369 reads.
    int reads = 1;
    co_await NorvoDocumentStore::all(u"schools"_s);
    for (const QVariantMap &assignment : assignments) {
        // The filter is school and grade, not section. It yields one assignment's students only
        // because main seeds each assignment with a grade of its own.
        QVariantMap ofGrade;
        ofGrade.insert(u"schoolId"_s, assignment.value(u"schoolId"_s));
        ofGrade.insert(u"gradeName"_s, assignment.value(u"gradeName"_s));
        const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, ofGrade);
        ++reads;
        for (const QVariantMap &student : students) {
            // The key comes from the same recordId() that main seeds with, so the section, subject
            // and student id must match on both sides. The record itself is dropped, as only the
            // round trip matters. Each co_await ends before the next read starts; overlapping them
            // would shorten this side and spoil the comparison.
            co_await NorvoDocumentStore::get(
                u"marks"_s, MarkEntryRules::recordId(assignment.value(u"sectionId"_s).toString(),
                                                     assignment.value(u"subject"_s).toString(),
                                                     student.value(u"_documentId"_s).toString()));
            ++reads;
        }
    }
    co_return reads;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Sends the standard paths to Qt's test locations, away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int assignmentCount = intArg(args, u"--assignments"_s, 8);
    const int studentCount = intArg(args, u"--students"_s, 45);
    // At least one run, so that percentile() is not given an empty list of samples.
    const int runs = qMax(1, intArg(args, u"--runs"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    // The start time in milliseconds goes into every seeded id, which keeps runs apart and lets
    // the cleanup find its documents by prefix.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString school = u"bench_school_"_s + run;
    const QString email = u"bench.marks."_s + run + u"@dovrane.school"_s;
    // The account comes first because its id becomes the key of the teacher's users document. A
    // failed call and a reply without an id both leave uid empty.
    const auto user = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, u"bench-secret-1"_s}});
    const QString uid = user ? user->toObject().value(u"id"_s).toString() : QString();
    if (uid.isEmpty())
        return 1;
    // Set up before anything is seeded, so that a seeding that stops halfway is removed too. The
    // prefixes must follow the ids built below; the one for marks counts on recordId() putting the
    // section id first.
    const Seeded seeded{{exactly(u"users/"_s + uid), exactly(u"schools/"_s + school), startingWith(u"students/st_"_s + run),
                         startingWith(u"marks/sec_"_s + run)},
                        {email}};
    // Whatever way the run ends, what it seeded goes.
    struct Cleanup
    {
        // References only, so both objects must outlive the guard. They do: it is declared after
        // them and therefore destroyed before them, on each return from main.
        const Env &env;
        const Seeded &seeded;
        ~Cleanup() { removeSeeded(env, seeded); }
    } cleanup{*env, seeded};

    // The teacher, its school, and per assignment one grade's section of students with their records.
    QJsonArray documents;
    // Filled once and used twice: in the teacher's users document and in the profile handed to the
    // page.
    QJsonArray assignments;
    documents.append(document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}}));
    for (int a = 0; a < assignmentCount; ++a) {
        const QString grade = u"الصف "_s + QString::number(a + 1);
        const QString sectionId = u"sec_"_s + run + u'_' + QString::number(a);
        const QString subject = u"الرياضيات"_s;
        assignments.append(QJsonObject{{u"schoolId"_s, school}, {u"subject"_s, subject}, {u"gradeName"_s, grade},
                                       {u"sectionName"_s, u"أ"_s}, {u"sectionId"_s, sectionId}});
        for (int s = 0; s < studentCount; ++s) {
            const QString studentId = u"st_"_s + run + u'_' + QString::number(a) + u'_' + QString::number(s);
            documents.append(document(u"students"_s, studentId,
                                      {{u"schoolId"_s, school}, {u"gradeName"_s, grade}, {u"sectionName"_s, u"أ"_s},
                                       {u"studentNumber"_s, s + 1},
                                       {u"fullName"_s, u"طالب رقم "_s + QString::number(s + 1) + u" علي حسين"_s},
                                       {u"note"_s, s % 5 ? QString() : u"متميز"_s}}));
            // Runs from 50 to 99: student 3 of assignment 2 gets 50 + 23 = 73. As 7 and 50 share
            // no factor, the default 45 students of an assignment all get different bases. The
            // averages below are fixed offsets from it, not computed from the marks.
            const int base = 50 + (s * 7 + a) % 50;
            documents.append(document(
                u"marks"_s, MarkEntryRules::recordId(sectionId, subject, studentId),
                {{u"studentId"_s, studentId},
                 {u"sectionId"_s, sectionId},
                 {u"subjectSectionId"_s, sectionId},
                 {u"subjectName"_s, subject},
                 {u"marks"_s,
                  QJsonObject{{u"f1Month1"_s, base}, {u"f1Month2"_s, base - 3}, {u"midYear"_s, base - 1},
                              {u"f2Month1"_s, base - 2}, {u"f2Month2"_s, base}, {u"finalExam"_s, base - 4},
                              {u"firstSemesterAverage"_s, base - 1}, {u"secondSemesterAverage"_s, base - 1},
                              {u"annualPursuit"_s, base - 1}, {u"finalAverage"_s, base - 2.5}}}}));
        }
    }
    // Keyed by the account's id, which ties the sign-in to this role and these assignments. With
    // the defaults it is the last of 1 + 360 + 360 + 1 = 722 documents.
    documents.append(document(u"users"_s, uid,
                              {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"مدرس القياس"_s}, {u"email"_s, email},
                               {u"schoolIds"_s, QJsonArray{school}}, {u"assignments"_s, assignments}}));
    if (!seed(*env, documents))
        return 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    // Must precede the first use of instance(). It takes the anon key, so the timed reads go out
    // under the teacher's sign-in.
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, u"bench-secret-1"_s));
    } catch (const std::exception &e) {
        out() << "sign-in failed: " << e.what() << Qt::endl;
        return 1;
    }

    // Built from the local array instead of being read back, so no profile read enters the
    // timings. Both sides then work from the same cleaned list.
    const QVariantMap profile{{u"assignments"_s, assignments.toVariantList()}};
    const QList<QVariantMap> cleaned = TeacherAllMarksPdfPage::_assignments(profile);
    try {
        // Warm up: fonts, connections, the server's plans.
        const QByteArray first = await(TeacherAllMarksPdfPage::buildDocument(cleaned));
        const NorvoPdfReader reader(first);
        int reads = 0;
        std::vector<double> whole, alone;
        // Each round times both sides back to back, so a slow spell of the server or machine tends
        // to fall on both.
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            const QByteArray bytes = await(TeacherAllMarksPdfPage::buildDocument(cleaned));
            whole.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            reads = await(readsAlone(cleaned));
            alone.push_back(t.nsecsElapsed() / 1e6);
            // Checked after both clocks have been read, so it costs the figures nothing. The throw
            // lands in the catch below, and the seeded data is still removed.
            if (bytes.isEmpty())
                throw std::runtime_error("no document");
        }
        const double wholeMs = percentile(whole, 0.5);
        const double aloneMs = percentile(alone, 0.5);
        out() << "all-marks document, " << cleaned.size() << " assignments of " << studentCount << " students: "
              << reader.pageCount() << " pages, " << first.size() / 1024 << " KiB" << Qt::endl;
        out() << "time to bytes: p50 " << QString::number(wholeMs, 'f', 1) << " ms of " << runs << " runs" << Qt::endl;
        out() << "the same " << reads << " reads alone: p50 " << QString::number(aloneMs, 'f', 1) << " ms ("
              << QString::number(aloneMs / qMax(1, reads), 'f', 2) << " ms per read)" << Qt::endl;
        // The two medians are taken separately, so their difference is an estimate and can even
        // fall below zero when the figures are close. With 500 ms whole and 400 ms alone it prints
        // 100 ms and 80 %. The floor of 0.001 keeps the division from meeting a zero.
        out() << "layout and writing: about " << QString::number(wholeMs - aloneMs, 'f', 1) << " ms ("
              << QString::number(100.0 * aloneMs / qMax(wholeMs, 0.001), 'f', 0) << " % of the time is reading)"
              << Qt::endl;
        timing(u"all-marks document, %1 x %2 students"_s.arg(cleaned.size()).arg(studentCount), whole,
               u"the same %1 reads alone"_s.arg(reads), alone);
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        return 1;
    }
    // The guard's removal runs after this, at the return; it is given only env and the seeded
    // list.
    NorvoBackend::shutdown();
    return 0;
}
