// The supervisor's attendance view's first load against a running stand-in, signed in as a
// supervisor of one school of S students (3,000 by default) with D days of daily rows (120 by
// default, S x D rows):
//  - whole: the live attendance collection read whole (all the supervisor may read), then the
//    day's rows picked on the client, as the screen was first written;
//  - filtered: the live list with a server equality filter on attendanceType and date (the last
//    seeded day), the same day's rows picked on the client;
//  - anchor: one count of the day's rows in the database (libpq) with the containment operator the
//    server uses; the benchmark fails when either load picks another number of rows.
// Each figure is the time from opening the stream to its first list, with the HTTP requests sent
// meanwhile. Timings are p50 (and p99 with 20 rounds or more) over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_monitor_attendance
//       [--students S] [--days D] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the rows through libpq in one statement and removes them and the account at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "supervision/monitor_attendance_page.h"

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

using namespace NorvoBench;

namespace {

struct MonitorBenchLoad
{
    std::vector<double> ms, requests;
    qsizetype listed = 0;   // documents in the first list
    qsizetype dayRows = 0;  // of them, the day's rows of the scope
};

// Opens the live list, waits for its first emission and picks the day's rows from it.
void monitorBenchLoad(MonitorBenchLoad &load, const int &requests, const QVariantMap &equals, const QString &day,
                      const QStringList &scope)
{
    const int sent = requests;
    QElapsedTimer timer;
    timer.start();
    QSharedPointer<NorvoCollectionStream> stream = NorvoDocumentStore::streamCollection(u"attendance"_s, equals);
    std::optional<QList<QVariantMap>> first;
    QString failure;
    QObject::connect(stream.data(), &NorvoCollectionStream::documents, stream.data(),
                     [&](const QList<QVariantMap> &docs) {
                         if (!first)
                             first = docs;
                     });
    QObject::connect(stream.data(), &NorvoCollectionStream::error, stream.data(),
                     [&](const QString &message) { failure = message; });
    if (!waitUntil([&] { return first.has_value() || !failure.isEmpty(); }))
        throw std::runtime_error("the stream gave no list");
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    load.dayRows = MonitorAttendancePage::dayRows(*first, day, scope, QString()).size();
    load.ms.push_back(timer.nsecsElapsed() / 1e6);
    load.requests.push_back(requests - sent);
    load.listed = first->size();
    stream.reset();
}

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
    const QString prefix = u"bench_monitor_"_s + run;
    const QString email = u"bench.monitor."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const QString school = prefix + u"_school"_s;
    const QString lastDay = QDate(2024, 1, 1).addDays(days - 1).toString(u"yyyy-MM-dd"_s);
    Seeded seeded{{}, {email}, {}, {}, {}};
    for (const QString &collection : {u"schools"_s, u"users"_s})
        seeded.pathPatterns << startingWith(collection + u'/' + prefix);
    const QString rowsPattern = startingWith(u"attendance/daily_"_s + school + u'_');

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    const QJsonObject monitor{{u"uid"_s, uid}, {u"role"_s, u"monitor"_s}, {u"fullName"_s, u"مشرف القياس"_s},
                              {u"email"_s, email}, {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}};
    const bool quiet = db.exec("SET session_replication_role = replica");
    const auto cleanUp = [&] {
        bool ok = db.exec("DELETE FROM public.norvo_documents WHERE path LIKE $1", {rowsPattern.toUtf8()});
        ok = removeSeeded(*env, seeded) && ok;
        return deleteSeeded(*env, u"users"_s, uid) && ok;
    };

    out() << "seeding " << qint64(studentCount) * days << " daily rows" << (quiet ? " (change feed off)" : "")
          << Qt::endl;
    QElapsedTimer seeding;
    seeding.start();
    // Student i is absent on day k when (i*31 + k*17) mod 140 < i mod 30, else excused now and then.
    const bool seededOk =
        NorvoBench::seed(*env, QJsonArray{document(u"users"_s, uid, monitor),
                                          document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}})})
        && db.exec(
            "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
            "SELECT 'attendance/' || rid, 'attendance', rid, jsonb_build_object('studentId', id, "
            "       'studentName', 'طالب ' || i, 'schoolId', $2::text, 'schoolName', 'مدرسة القياس', "
            "       'gradeName', 'الصف ' || (i % 6 + 1), 'sectionName', 'شعبة ' || (i % 4 + 1), 'date', day, "
            "       'status', CASE WHEN (i * 31 + k * 17) % 140 < i % 30 THEN 'غائب' "
            "                      WHEN (i * 13 + k * 7) % 101 < 2 THEN 'مجاز' ELSE 'حاضر' END, "
            "       'attendanceType', 'dailyGeneral', 'source', 'manager') "
            "FROM generate_series(0, $3::int - 1) i, generate_series(0, $4::int - 1) k, "
            "     LATERAL (SELECT $1 || '_s' || i AS id, to_char(date '2024-01-01' + k, 'YYYY-MM-DD') AS day) d, "
            "     LATERAL (SELECT 'daily_' || $2::text || '_' || d.id || '_' || d.day AS rid) r",
            {prefix.toUtf8(), school.toUtf8(), QByteArray::number(studentCount), QByteArray::number(days)})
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

    int status = 0;
    const QStringList scope{school};
    const QVariantMap dayEquals{{u"attendanceType"_s, u"dailyGeneral"_s}, {u"date"_s, lastDay}};
    const QByteArray dayFilter =
        QJsonDocument(QJsonObject{{u"schoolId"_s, school}, {u"attendanceType"_s, u"dailyGeneral"_s}, {u"date"_s, lastDay}})
            .toJson(QJsonDocument::Compact);
    MonitorBenchLoad whole, filtered;
    std::vector<double> anchor;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        for (int r = 0; r < rounds; ++r) {
            monitorBenchLoad(filtered, requests, dayEquals, lastDay, scope);
            monitorBenchLoad(whole, requests, {}, lastDay, scope);
            QElapsedTimer timer;
            timer.start();
            QList<QStringList> counted;
            if (!db.exec("SELECT count(*) FROM public.norvo_documents WHERE collection_path = 'attendance' "
                         "AND data OPERATOR(norvo_access.@>) $1::jsonb",
                         {dayFilter}, &counted))
                throw std::runtime_error("the anchor query failed");
            anchor.push_back(timer.nsecsElapsed() / 1e6);
            const qsizetype expected = counted.value(0).value(0).toLongLong();
            if (whole.dayRows != expected || filtered.dayRows != expected)
                throw std::runtime_error(QStringLiteral("day rows: whole %1, filtered %2, database %3")
                                             .arg(whole.dayRows)
                                             .arg(filtered.dayRows)
                                             .arg(expected)
                                             .toStdString());
        }
        out() << "whole list: " << whole.listed << " rows, filtered list: " << filtered.listed << " rows, day rows: "
              << whole.dayRows << "; counts agree" << Qt::endl;
        timing(u"first load, whole live collection"_s, whole.ms, u"psql count of the day"_s, anchor);
        result(u"first load, whole live collection: HTTP requests"_s, percentile(whole.requests, 0.5), u"requests"_s);
        timing(u"first load, server filter on type and day"_s, filtered.ms, u"psql count of the day"_s, anchor);
        result(u"first load, server filter on type and day: HTTP requests"_s, percentile(filtered.requests, 0.5),
               u"requests"_s);
    } catch (const std::exception &e) {
        out() << "bench_monitor_attendance: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!cleanUp())
        status = 1;
    return status;
}
