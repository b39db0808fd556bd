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
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "attendance_bench_school.h"

using namespace NorvoBench;

namespace {

const QStringList kMonitorBenchGrades{u"الصف 1"_s, u"الصف 2"_s, u"الصف 3"_s, u"الصف 4"_s, u"الصف 5"_s, u"الصف 6"_s};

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

    const std::optional<AttendanceBenchSchool> seeded = AttendanceBenchSchool::seed(
        *env, db,
        {.tag = u"monitor"_s, .role = u"monitor"_s, .fullName = u"مشرف القياس"_s, .grades = kMonitorBenchGrades,
         .studentRecords = false, .leanRows = true},
        studentCount, days);
    if (!seeded)
        return 1;
    const QString &school = seeded->school;
    const QString lastDay = seeded->lastDay();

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
        await(NorvoBackend::instance().auth().signInWithPassword(seeded->email, seeded->password));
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
    if (!seeded->remove(*env, db))
        status = 1;
    return status;
}
