// The grade-change audit's first list against a running stand-in, signed in as a supervisor of one
// school whose log holds N entries (20,000 by default; a tenth of them of another school, which the
// supervisor cannot read). Each round opens the screen (viewer "": nothing is written) and times it
// from construction to its first shown list, which must hold every entry of the school; the peak
// resident memory of the process over that round is taken beside it. The anchor is one count of the
// school's entries in the database (libpq). Timings are p50 (and p99 with 20 rounds or more).
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_monitor_audit [--entries N] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the entries through libpq in one statement and removes them and the account at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "supervision/monitor_audit_pages.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <memory>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_memory.h"

using namespace NorvoBench;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int entries = qMax(1, intArg(args, u"--entries"_s, 20000));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 3));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_audit_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString email = u"bench.audit."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const Seeded seeded{{startingWith(u"grade_change_logs/"_s + prefix)}, {email}, {}, {}, {}};
    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    const QJsonObject profile{{u"uid"_s, uid}, {u"role"_s, u"monitor"_s}, {u"fullName"_s, u"مشرف القياس"_s},
                              {u"email"_s, email}, {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}};
    const auto cleanUp = [&] {
        bool ok = removeSeeded(*env, seeded);
        return deleteSeeded(*env, u"users"_s, uid) && ok;
    };

    const bool quiet = db.exec("SET session_replication_role = replica");
    out() << "seeding " << entries << " grade-change entries" << (quiet ? " (change feed off)" : "") << Qt::endl;
    QElapsedTimer seeding;
    seeding.start();
    const bool seededOk =
        NorvoBench::seed(*env, QJsonArray{document(u"users"_s, uid, profile)})
        && db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'grade_change_logs/' || id, 'grade_change_logs', id, jsonb_build_object("
                   "  'schoolId', CASE WHEN i % 10 = 9 THEN $2 || '_other' ELSE $2 END, "
                   "  'schoolName', 'مدرسة القياس', 'studentId', 'st' || (i % 900), 'studentName', 'طالب ' || (i % 900), "
                   "  'gradeName', 'الصف ' || (i % 6 + 1), 'sectionId', 'sec' || (i % 4), "
                   "  'sectionName', 'شعبة ' || (i % 4 + 1), 'subjectName', 'المادة ' || (i % 8), "
                   "  'teacherUid', 't' || (i % 40), 'teacherName', 'مدرس ' || (i % 40), 'markKey', 'f1Month1', "
                   "  'markLabel', 'الشهر الأول', 'oldValue', (i % 100)::text, "
                   "  'newValue', CASE WHEN i % 25 = 0 THEN '' ELSE ((i + 7) % 100)::text END, "
                   "  'operation', CASE WHEN i % 25 = 0 THEN 'حذف' ELSE 'استبدال' END, "
                   "  'readByMonitorIds', jsonb_build_array(), "
                   "  'changedAt', to_char(timestamp '2025-09-01' + i * interval '7 minutes', "
                   "                       'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')) "
                   "FROM (SELECT i, $1 || '_' || lpad(i::text, 6, '0') AS id FROM generate_series(0, $3::int - 1) i) s",
                   {prefix.toUtf8(), school.toUtf8(), QByteArray::number(entries)})
        && db.exec("ANALYZE public.norvo_documents");
    if (!seededOk) {
        cleanUp();
        return 1;
    }
    out() << "seeded in " << seeding.elapsed() << " ms" << Qt::endl;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);

    int status = 0;
    std::vector<double> firstList, peakMb, anchor;
    qsizetype listed = 0;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        for (int r = 0; r < rounds; ++r) {
            const bool peakReset = resetPeakMemory();
            QElapsedTimer timer;
            timer.start();
            auto page = std::make_unique<MonitorGradeChangesPage>(QStringList{school}, QString(), false);
            page->resize(800, 900);
            page->show();
            bool shown = false;
            QObject::connect(page.get(), &MonitorGradeChangesPage::shown, page.get(), [&] { shown = true; });
            if (!waitUntil([&] { return shown; }))
                throw std::runtime_error("the screen showed no list");
            firstList.push_back(timer.nsecsElapsed() / 1e6);
            peakMb.push_back(peakReset ? memoryMb("VmHWM") : -1);
            listed = page->listedIds().size();
            page.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            QElapsedTimer counting;
            counting.start();
            QList<QStringList> counted;
            if (!db.exec("SELECT count(*) FROM public.norvo_documents WHERE collection_path = 'grade_change_logs' "
                         "AND data ->> 'schoolId' = $1",
                         {school.toUtf8()}, &counted))
                throw std::runtime_error("the anchor query failed");
            anchor.push_back(counting.nsecsElapsed() / 1e6);
            const qsizetype expected = counted.value(0).value(0).toLongLong();
            if (listed != expected)
                throw std::runtime_error(QStringLiteral("listed %1 entries, the database holds %2")
                                             .arg(listed)
                                             .arg(expected)
                                             .toStdString());
        }
        out() << "listed " << listed << " of " << entries << " entries; counts agree" << Qt::endl;
        timing(u"grade-change audit, first list"_s, firstList, u"psql count of the school"_s, anchor);
        result(u"grade-change audit, first list: peak memory"_s, percentile(peakMb, 0.5), u"MB"_s);
    } catch (const std::exception &e) {
        out() << "bench_monitor_audit: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!cleanUp())
        status = 1;
    return status;
}
