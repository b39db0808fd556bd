// The supervisor's student level view's first list against a running stand-in, signed in as a
// supervisor of one school of S students (3,000 by default) in six grades and four sections, each
// student with a sign-in account; every second student carries its own lastSeenAt, the others are
// found through their account by studentId:
//  - first list: from opening the screen until both the live students list and the one read of
//    users have arrived, with the HTTP requests sent meanwhile and the peak resident memory over
//    the resident memory before;
//  - a section: choosing a grade and a section and laying out its cards with their last-seen times;
//  - anchor: the school's students read in the database (libpq) with the same containment operator
//    the server uses, every row's data fetched.
// Timings are p50 (and p99 with 20 rounds or more) over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_monitor_student_levels
//       [--students S] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the students and accounts through libpq in one statement and removes them and the supervisor at
// the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "supervision/monitor_student_level_page.h"

#include <QApplication>
#include <QComboBox>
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

// One run's seeded school with what main needs to sign in and to clean up. A value returned by
// seed has to be given back through remove; when seed returns nothing, it has already tried to
// remove what it had stored.
struct LevelBenchSchool
{
    // Begins the id of each seeded document except the supervisor's profile.
    QString prefix;
    QString school;
    // Given by the server when the account is made, so the path patterns do not cover the profile
    // stored under it.
    QString uid;
    QString email;
    QString password = u"bench-secret-1"_s;
    Seeded seeded;

    // Makes the sign-in account first, since the profile document needs its uid, then the profile
    // and the school over HTTP, and last the students and their accounts in one SQL statement.
    static std::optional<LevelBenchSchool> seed(const Env &env, Database &db, int studentCount)
    {
        LevelBenchSchool s;
        const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
        s.prefix = u"bench_levels_"_s + run;
        s.school = s.prefix + u"_school"_s;
        s.email = u"bench.levels."_s + run + u"@dovrane.school"_s;
        // The mark stays empty, which makes removeSeeded skip the pushes and the search by
        // content: what is seeded here is found by path and e-mail.
        s.seeded = Seeded{{startingWith(u"schools/"_s + s.prefix), startingWith(u"students/"_s + s.prefix),
                           startingWith(u"users/"_s + s.prefix)},
                          {s.email},
                          {},
                          {},
                          {}};
        // No document has been stored yet, so a failure here leaves without a cleanup.
        const auto created = control(env, u"/users"_s, QJsonObject{{u"email"_s, s.email}, {u"password"_s, s.password}});
        if (!created)
            return std::nullopt;
        s.uid = created->toObject().value(u"id"_s).toString();
        const QJsonObject profile{{u"uid"_s, s.uid},          {u"role"_s, u"monitor"_s},
                                  {u"fullName"_s, u"مشرف القياس"_s}, {u"email"_s, s.email},
                                  {u"schoolIds"_s, QJsonArray{s.school}}, {u"isActive"_s, true}};
        // With this role ordinary triggers do not fire for rows written on this connection, which
        // keeps the bulk insert cheap. A refusal is tolerated and only changes the message below.
        // The two documents sent over HTTP are not affected.
        const bool quiet = db.exec("SET session_replication_role = replica");
        out() << "seeding " << studentCount << " students and as many accounts" << (quiet ? " (change feed off)" : "")
              << Qt::endl;
        QElapsedTimer seeding;
        seeding.start();
        // The steps stop at the first failure. Student 7 gets grade 2 (7 % 6 + 1), section id
        // "_sec3" (7 % 4) and a time seven days back, stored only in its account because 7 is odd.
        // i % 6 and i % 4 share their parity, so a grade has two of the four sections, and 3000
        // students give 250 for each pair. ANALYZE then refreshes the planner's statistics after
        // the bulk insert. The qualified name is needed because this method hides
        // NorvoBench::seed.
        const bool ok =
            NorvoBench::seed(env, QJsonArray{document(u"users"_s, s.uid, profile),
                                             document(u"schools"_s, s.school, {{u"name"_s, u"مدرسة القياس"_s}})})
            && db.exec(
                "WITH s AS (SELECT i, $1 || '_s' || i AS id, $1 || '_u' || i AS uid, "
                "                  'طالب ' || lpad(i::text, 5, '0') AS name, 'الصف ' || (i % 6 + 1) AS grade, "
                "                  to_char((now() - (i % 12) * interval '1 day') AT TIME ZONE 'UTC', "
                "                          'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS seen "
                "           FROM generate_series(0, $3::int - 1) i) "
                "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                "SELECT 'students/' || id, 'students', id, jsonb_build_object('fullName', name, 'schoolId', $2::text, "
                "       'schoolName', 'مدرسة القياس', 'gradeName', grade, 'sectionId', $1 || '_sec' || (i % 4), "
                "       'sectionName', 'شعبة ' || (i % 4 + 1), 'userUid', uid, 'username', uid) "
                "       || CASE WHEN i % 2 = 0 THEN jsonb_build_object('lastSeenAt', seen) ELSE '{}'::jsonb END "
                "FROM s "
                "UNION ALL "
                "SELECT 'users/' || uid, 'users', uid, jsonb_build_object('uid', uid, 'role', 'student', "
                "       'username', uid, 'fullName', name, 'schoolId', $2::text, 'studentId', id, 'lastSeenAt', seen) "
                "FROM s",
                {s.prefix.toUtf8(), s.school.toUtf8(), QByteArray::number(studentCount)})
            && db.exec("ANALYZE public.norvo_documents");
        // Any step may have failed after an earlier one stored something, and the sign-in account
        // exists in any case.
        if (!ok) {
            s.remove(env);
            return std::nullopt;
        }
        out() << "seeded in " << seeding.elapsed() << " ms" << Qt::endl;
        return s;
    }

    // Removes the seeded rows and the sign-in account through the database, then the profile by
    // its uid through the API.
    bool remove(const Env &env) const
    {
        const bool ok = removeSeeded(env, seeded);
        // The call stands before "&& ok" so that the profile is deleted even when the first
        // removal failed.
        return deleteSeeded(env, u"users"_s, uid) && ok;
    }
};

void levelBenchChoose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    // Emitted by hand because Qt sends activated only for a choice made by the user, not for
    // setCurrentIndex.
    Q_EMIT box->activated(index);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which is when the platform is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int studentCount = qMax(4, intArg(args, u"--students"_s, 3000));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 3));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;
    // From here on the database holds this run's rows, so the paths below all lead to the remove
    // at the end.
    const std::optional<LevelBenchSchool> seeded = LevelBenchSchool::seed(*env, db, studentCount);
    if (!seeded)
        return 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int requests = 0;
    // Counts each finished reply of the client, whatever it was for; a round takes the difference
    // between two readings.
    if (auto *network = NorvoBackend::instance().findChild<QNetworkAccessManager *>())
        QObject::connect(network, &QNetworkAccessManager::finished, network, [&requests] { ++requests; });

    int status = 0;
    std::vector<double> firstMs, firstRequests, peakMb, sectionMs, anchor;
    // The anchor's containment operand, a JSON object with schoolId alone, which matches the
    // students whose data has that value.
    const QByteArray schoolFilter = QJsonDocument(QJsonObject{{u"schoolId"_s, seeded->school}}).toJson(QJsonDocument::Compact);
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(seeded->email, seeded->password));
        qsizetype shown = 0;
        for (int r = 0; r < rounds; ++r) {
            // VmHWM is a high-water mark, so without a reset a later round would report the peak
            // of an earlier one.
            resetPeakMemory();
            // Read before the page exists, so the page's whole cost counts towards the difference.
            const double before = memoryMb("VmRSS");
            const int sent = requests;
            QElapsedTimer timer;
            // Started before the page is constructed, so building and showing it are part of the
            // first list's time.
            timer.start();
            auto page = std::make_unique<MonitorStudentLevelPage>(QStringList{seeded->school});
            page->resize(900, 900);
            page->show();
            // The two reads may finish in either order; the list counts as complete only with
            // both.
            if (!waitUntil([&] { return page->studentsRead() && page->usersRead(); }))
                throw std::runtime_error("the first list did not come");
            firstMs.push_back(timer.nsecsElapsed() / 1e6);
            // Only replies finished by now are counted, not requests still under way.
            firstRequests.push_back(requests - sent);

            timer.restart();
            auto *grade = page->findChild<QComboBox *>(u"monitorLevelGrade"_s);
            auto *section = page->findChild<QComboBox *>(u"monitorLevelSection"_s);
            // The grades come from i % 6 in the seed, so all six exist only with at least six
            // students.
            if (!grade || grade->count() != 6)
                throw std::runtime_error("the grades are not the six seeded");
            levelBenchChoose(grade, 0);
            // Checked without waiting, so the sections have to be filled in while the grade's
            // activated signal is being handled.
            if (section->count() < 1)
                throw std::runtime_error("the grade has no section");
            levelBenchChoose(section, 0);
            // Lets the events posted by the choice, such as layout and painting, run inside the
            // measured time.
            QCoreApplication::processEvents();
            sectionMs.push_back(timer.nsecsElapsed() / 1e6);
            // Read after the section is shown, so the peak covers both the first list and the
            // section.
            peakMb.push_back(memoryMb("VmHWM") - before);
            shown = page->shownStudents().size();
            // Checks outside the timing that each student shown has a time, whether from its own
            // lastSeenAt or from its account.
            for (const auto &student : page->shownStudents()) {
                if (!student.lastSeen)
                    throw std::runtime_error("a student without its last-seen time: " + student.id.toStdString());
            }
            page.reset();
            // Objects given to deleteLater are freed here, so that their memory does not count in
            // the next round's starting value.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            // The anchor's time includes turning the rows into strings, as exec does that before
            // it returns.
            timer.restart();
            QList<QStringList> rows;
            if (!db.exec("SELECT data::text FROM public.norvo_documents WHERE collection_path = 'students' "
                         "AND data OPERATOR(norvo_access.@>) $1::jsonb",
                         {schoolFilter}, &rows))
                throw std::runtime_error("the anchor query failed");
            anchor.push_back(timer.nsecsElapsed() / 1e6);
            // Guards the comparison: the anchor has to read exactly the seeded students, no fewer
            // and no more.
            if (rows.size() != studentCount)
                throw std::runtime_error("the database holds another number of students");
        }
        out() << studentCount << " students; a section of " << shown << " students shown, each with a time"
              << Qt::endl;
        timing(u"first list (students and users)"_s, firstMs, u"psql read of the school's students"_s, anchor);
        // Requests and memory are printed as a median without an anchor, so result is called
        // directly and shows "-" for the ratio.
        result(u"first list: HTTP requests"_s, percentile(firstRequests, 0.5), u"requests"_s);
        result(u"first list and a section: peak memory over the resident"_s, percentile(peakMb, 0.5), u"MB"_s);
        timing(u"choosing a grade and a section"_s, sectionMs);
    } catch (const std::exception &e) {
        out() << "bench_monitor_student_levels: " << e.what() << Qt::endl;
        status = 1;
    }
    // Also reached after a failed round, so the client is closed before its data is removed. A
    // failed removal makes the exit status 1 even when the figures were printed.
    NorvoBackend::shutdown();
    if (!seeded->remove(*env))
        status = 1;
    return status;
}
