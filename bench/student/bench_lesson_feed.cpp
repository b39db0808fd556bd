// The student's lesson feed (StudentLessonPlansPage) against a running stand-in, over S schools
// (20 by default) holding P lesson entries (20,000) and M lesson photo records (5,000) spread over
// six grades and three sections each, signed in as a student of the first school:
//  - first list: from the page's construction to its first timeline of both collections (each
//    watched whole; the server hands over the student's school only);
//  - one new entry: from the service's write of a new entry for the student's section to the
//    timeline that holds it (the realtime change, its match and the rebuilt list);
//  - anchor: NorvoDocumentStore::where on lesson_plans of the student's school and grade, the read a
//    screen filtering on the server would make instead.
// Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_lesson_feed [--schools S] [--plans P]
//       [--media M] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the run's records through the service key and removes them, and the student's account, at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/auth_service.h"
#include "services/norvo_document_store.h"
#include "student/pages/student_lesson_plans_page.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimeZone>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

const QStringList kLessonBenchGrades{u"الأول"_s, u"الثاني"_s, u"الثالث"_s, u"الرابع"_s, u"الخامس"_s, u"السادس"_s};
const QStringList kLessonBenchSections{u"أ"_s, u"ب"_s, u"ج"_s};

QJsonObject lessonBenchRecord(const QString &prefix, int school, int i, bool photo)
{
    const int grade = (i / 3) % kLessonBenchGrades.size();
    const int section = i % kLessonBenchSections.size();
    const QDateTime at = QDateTime(QDate(2026, 9, 1), QTime(8, 0), QTimeZone::utc()).addSecs(qint64(i) * 97);
    QJsonObject record{{u"schoolId"_s, prefix + u"_school_"_s + QString::number(school)},
                       {u"schoolName"_s, u"مدرسة "_s + QString::number(school)},
                       {u"gradeName"_s, kLessonBenchGrades.at(grade)},
                       {u"sectionId"_s, prefix + u"_sec_"_s + QString::number(grade) + u'_' + QString::number(section)},
                       {u"sectionName"_s, kLessonBenchSections.at(section)},
                       {u"subject"_s, u"الرياضيات"_s},
                       {u"teacherName"_s, u"مدرس "_s + QString::number(i % 40)},
                       {u"createdAt"_s, at.toString(Qt::ISODateWithMs)}};
    if (photo) {
        record.insert(u"description"_s, u"توثيق الدرس "_s + QString::number(i));
        record.insert(u"imageUrl"_s, u"http://127.0.0.1:9/lesson/"_s + QString::number(i) + u".jpg"_s);
        record.insert(u"imageKey"_s, u"lesson/"_s + QString::number(i) + u".jpg"_s);
    } else {
        const bool pending = i % 10 == 0;
        record.insert(u"destinationType"_s, u"section"_s);
        record.insert(u"entryType"_s, i % 5 == 0 ? u"quiz"_s : u"preparation"_s);
        record.insert(u"note"_s, u"تحضير الدرس "_s + QString::number(i));
        record.insert(u"approvalStatus"_s, pending ? u"pending"_s : u"approved"_s);
        record.insert(u"isPublished"_s, !pending);
        record.insert(u"fromPage"_s, QString::number(i % 200));
    }
    return record;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int schools = qMax(1, intArg(args, u"--schools"_s, 20));
    const int planCount = qMax(schools, intArg(args, u"--plans"_s, 20000));
    const int mediaCount = qMax(schools, intArg(args, u"--media"_s, 5000));
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_lessons_"_s + run;
    const QString email = u"bench.lessons."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const QString school = prefix + u"_school_0"_s;
    const Seeded seeded{{startingWith(u"lesson_plans/"_s + prefix), startingWith(u"lesson_media/"_s + prefix),
                         startingWith(u"students/"_s + prefix)},
                        {email},
                        {},
                        {},
                        {}};

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    const QString studentId = prefix + u"_student"_s;
    const QString grade = kLessonBenchGrades.at(0);
    QJsonArray setup{
        document(u"users"_s, uid,
                 {{u"role"_s, u"student"_s}, {u"fullName"_s, u"طالب القياس"_s}, {u"uid"_s, uid}, {u"email"_s, email},
                  {u"studentId"_s, studentId}, {u"schoolId"_s, school}, {u"schoolIds"_s, QJsonArray{school}},
                  {u"gradeName"_s, grade}, {u"sectionId"_s, prefix + u"_sec_0_0"_s},
                  {u"sectionName"_s, kLessonBenchSections.at(0)}, {u"isActive"_s, true}}),
        document(u"students"_s, studentId, {{u"fullName"_s, u"طالب القياس"_s}, {u"schoolId"_s, school}, {u"userUid"_s, uid}}),
    };
    for (int i = 0; i < planCount; ++i)
        setup << document(u"lesson_plans"_s, prefix + u"_p_"_s + QString::number(i),
                          lessonBenchRecord(prefix, i % schools, i / schools, false));
    for (int i = 0; i < mediaCount; ++i)
        setup << document(u"lesson_media"_s, prefix + u"_m_"_s + QString::number(i),
                          lessonBenchRecord(prefix, i % schools, i / schools, true));
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    if (!NorvoBench::seed(*env, setup)) {
        removeSeeded(*env, seeded);
        deleteSeeded(*env, u"users"_s, uid);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int status = 0;
    std::vector<double> firstList, newEntry, anchor;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        const std::optional<QVariantMap> profile = await(AuthService::myProfile());
        if (!profile)
            throw std::runtime_error("no profile for the student");
        qsizetype shown = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            auto page = std::make_unique<StudentLessonPlansPage>(*profile);
            page->resize(760, 1200);
            page->show();
            if (!waitUntil([&] { return !page->timeline().isEmpty(); }))
                throw std::runtime_error("the feed never showed a list");
            firstList.push_back(timer.nsecsElapsed() / 1e6);
            shown = page->timeline().size();

            const QString id = prefix + u"_p_new_"_s + QString::number(r);
            QJsonObject entry = lessonBenchRecord(prefix, 0, 0, false);
            entry.insert(u"approvalStatus"_s, u"approved"_s);
            entry.insert(u"isPublished"_s, true);
            entry.insert(u"createdAt"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
            timer.restart();
            if (!NorvoBench::seed(*env, QJsonArray{document(u"lesson_plans"_s, id, entry)}))
                throw std::runtime_error("the new entry was not written");
            if (!waitUntil([&] {
                    return !page->timeline().isEmpty() && page->timeline().first().value(u"_documentId"_s) == id;
                }))
                throw std::runtime_error("the new entry never showed");
            newEntry.push_back(timer.nsecsElapsed() / 1e6);
            page.reset();
            QCoreApplication::processEvents();

            timer.restart();
            const QList<QVariantMap> rows =
                await(NorvoDocumentStore::where(u"lesson_plans"_s, {{u"schoolId"_s, school}, {u"gradeName"_s, grade}}));
            anchor.push_back(timer.nsecsElapsed() / 1e6);
            if (rows.isEmpty())
                throw std::runtime_error("the anchor read found nothing");
        }
        out() << "the feed shows " << shown << " items of the student's class" << Qt::endl;
        timing(u"lesson feed: first list"_s, firstList, u"where school+grade"_s, anchor);
        timing(u"lesson feed: one new entry shown"_s, newEntry, u"where school+grade"_s, anchor);
    } catch (const std::exception &e) {
        out() << "bench_lesson_feed: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
