// The supervisor's group notice against a running stand-in: S students (1,200 by default) of one
// grade of one school, each with a sign-in account, signed in as a supervisor of the school:
//  - send: on MonitorStudentNotificationPage with the school and the grade chosen, from the "إرسال"
//    of the confirmation to the success message (the batches of at most 450 records, each committed
//    before the next, then the one push), with the HTTP requests the client sent meanwhile;
//  - batch: the time of each full batch of 450 records within the send (from the confirmation or
//    the previous batch's last write to its own last write, counted at the backend client's network
//    access manager);
//  - anchor: the same S records inserted in one multi-row statement through libpq.
// Timings are p50 (and p99 with 20 rounds or more).
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_monitor_notices [--students S] [--sends N]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the run's records through the service key and removes them, the notices and pushes, and the
// account, at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "supervision/monitor_student_notification_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

// Given to each seeded student and then looked up as item data in the page's grade list, so the
// seed and the choice must use the same text.
const QString kMonitorBenchGrade = u"الخامس"_s;

// Data of student i, used twice: as the seeded student document and as the source of the anchor's
// records. The userUid must follow the same pattern as the account ids main builds, since that is
// what ties a student to its account.
QJsonObject monitorBenchStudent(const QString &prefix, const QString &school, int i)
{
    // Students go round four sections: student 5 gets section 1, so its sectionId ends in
    // "_sec_1".
    const int section = i % 4;
    return {{u"fullName"_s, u"طالب "_s + QString::number(i)},
            {u"schoolId"_s, school},
            {u"schoolName"_s, u"مدرسة القياس"_s},
            {u"gradeName"_s, kMonitorBenchGrade},
            {u"sectionId"_s, prefix + u"_sec_"_s + QString::number(section)},
            {u"sectionName"_s, QString(QChar(u'أ' + section))},
            {u"userUid"_s, prefix + u"_acc_"_s + QString::number(i)}};
}

// Picks the entry of that value once the live list offers it.
bool monitorBenchChoose(QWidget *page, const QString &name, const QString &value)
{
    // Both live outside the lambda so that the box and the index found by the last successful
    // check are still there after the wait.
    QComboBox *box = nullptr;
    int index = -1;
    // The box is looked up again on each check, because neither it nor its entries need exist yet;
    // findData gives -1 until the value is listed. Gives up after 60 seconds.
    const bool offered = waitUntil([&] {
        box = page->findChild<QComboBox *>(name);
        index = box ? box->findData(value) : -1;
        return index >= 0;
    }, 60000);
    if (!offered)
        return false;
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user,
    // so it is emitted by hand for whatever listens to it.
    emit box->activated(index);
    return true;
}

} // namespace

// Exits with 2 when the env file is missing or incomplete, 1 when the database, the seeding, a
// round or the cleanup fails, and 0 otherwise.
int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    // intArg gives 0 for a value that is not a number, so "--students abc" runs with 1 student,
    // not with 1200.
    const int studentCount = qMax(1, intArg(args, u"--students"_s, 1200));
    const int sends = qMax(1, intArg(args, u"--sends"_s, 3));
    // Taken from the page itself, so the batch times below are cut where the page cuts its
    // batches.
    const int perBatch = MonitorStudentNotificationPage::kNoticesPerBatch;

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    // The milliseconds since the epoch mark this run. They go into the ids, the e-mail, the
    // sender's name and the notice title, which lets the cleanup recognise what the page writes
    // under ids of its own.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_monitor_notices_"_s + run;
    const QString email = u"bench.monitor.notices."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const QString school = prefix + u"_school"_s;
    const QString sender = u"مشرف القياس "_s + run;
    // The path patterns cover the seeded documents and the anchor's rows, whose ids begin with the
    // prefix. The page's own notices are found through the mark in their data. The supervisor's
    // profile matches no pattern, because its id is the uid the server gave, so it is deleted
    // separately.
    const Seeded seeded{{startingWith(u"students/"_s + prefix), startingWith(u"users/"_s + prefix),
                         startingWith(u"schools/"_s + prefix), startingWith(u"notifications/"_s + prefix)},
                        {email},
                        run,
                        {},
                        {u"notifications"_s}};

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    QJsonArray setup{
        document(u"users"_s, uid,
                 {{u"role"_s, u"monitor"_s}, {u"fullName"_s, sender}, {u"uid"_s, uid}, {u"email"_s, email},
                  {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}}),
        document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}}),
    };
    // Kept after the seeding because each round's anchor builds its records from the same data.
    QList<QJsonObject> students;
    for (int i = 0; i < studentCount; ++i) {
        students << monitorBenchStudent(prefix, school, i);
        setup << document(u"students"_s, prefix + u"_s_"_s + QString::number(i), students.last());
        const QString account = prefix + u"_acc_"_s + QString::number(i);
        // The account points back to the student through studentId, as the student points to it
        // through userUid.
        setup << document(u"users"_s, account,
                          {{u"uid"_s, account}, {u"role"_s, u"student"_s}, {u"schoolId"_s, school},
                           {u"studentId"_s, prefix + u"_s_"_s + QString::number(i)}});
    }
    // Two documents plus two per student: 1200 students make 2402, which seed sends in five
    // requests of at most 500.
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    // A failure can come after earlier chunks were stored, so what is already there is removed
    // before leaving.
    if (!NorvoBench::seed(*env, setup)) {
        removeSeeded(*env, seeded);
        deleteSeeded(*env, u"users"_s, uid);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    // Every request of the client, and the times at which its document writes end.
    int requests = 0;
    // Also serves as a gate: the clock is valid only while a send is being measured, and writes
    // that end outside that time are not recorded.
    QElapsedTimer clock;
    std::vector<double> writesEndedAt;
    // Without a network manager among the backend's children the request count stays 0 and no
    // write is recorded; the batch times are then reported as left out.
    if (auto *network = NorvoBackend::instance().findChild<QNetworkAccessManager *>())
        QObject::connect(network, &QNetworkAccessManager::finished, network, [&](QNetworkReply *reply) {
            ++requests;
            // Only a POST to the documents table counts as a write. Other requests raise the
            // request count alone.
            if (clock.isValid() && reply->operation() == QNetworkAccessManager::PostOperation
                && reply->url().path().endsWith(u"/rest/v1/norvo_documents"_s))
                writesEndedAt.push_back(clock.nsecsElapsed() / 1e6);
        });
    int status = 0;
    std::vector<double> sendMs, sendRequests, batchMs, anchorMs;
    // Failures inside the rounds are thrown, so that they still reach the shutdown and the cleanup
    // below.
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));

        // The expected message contains the full number of students, so a send that reports any
        // other number fails the run.
        const QString done = u"تم إرسال الإشعار إلى "_s + QString::number(studentCount) + u" طالب"_s;
        for (int r = 0; r < sends; ++r) {
            // Each round gets a new page. The unique_ptr also destroys it when a check throws,
            // before the backend is shut down.
            auto page = std::make_unique<MonitorStudentNotificationPage>(QStringList{school}, sender);
            page->resize(760, 1200);
            page->show();
            // The school is chosen first; the grade is looked for only once that has succeeded.
            if (!monitorBenchChoose(page.get(), u"monitorNoticeSchool"_s, school)
                || !monitorBenchChoose(page.get(), u"monitorNoticeGrade"_s, kMonitorBenchGrade))
                throw std::runtime_error("the school or the grade was not offered");
            page->findChild<QLineEdit *>(u"monitorNoticeTitle"_s)->setText(u"رحلة "_s + run);
            page->findChild<QPlainTextEdit *>(u"monitorNoticeText"_s)->setPlainText(u"الرحلة يوم الخميس"_s);
            page->findChild<QPushButton *>(u"monitorNoticeSend"_s)->click();
            QDialog *dialog = nullptr;
            if (!waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"monitorNoticeConfirm"_s)) != nullptr; }))
                throw std::runtime_error("the confirmation never opened");
            QPushButton *confirm = nullptr;
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->text() == u"إرسال"_s)
                    confirm = b;
            if (!confirm)
                throw std::runtime_error("the confirmation has no send button");
            // Emptied just before the clock starts, so that index 0 is the first write of this
            // send and the times count from the confirmation.
            writesEndedAt.clear();
            const int before = requests;
            clock.start();
            confirm->click();
            // waitUntil tests its condition before it handles any event, so this relies on the
            // page already reporting that it is sending when click returns.
            if (!waitUntil([&] { return !page->isSending(); }))
                throw std::runtime_error("the send never finished");
            sendMs.push_back(clock.nsecsElapsed() / 1e6);
            clock.invalidate();
            sendRequests.push_back(requests - before);
            const QString bar = NorvoSnackBar::currentText(page.get());
            if (bar != done)
                throw std::runtime_error(("the send ended with: " + bar).toStdString());
            // The slices below take the n-th write as the n-th record, which holds only with
            // exactly one write per student.
            if (int(writesEndedAt.size()) != studentCount)
                out() << "batch times left out: " << writesEndedAt.size() << " document writes for " << studentCount
                      << " records" << Qt::endl;
            else
                for (int end = perBatch; end <= studentCount; end += perBatch)
                    batchMs.push_back(writesEndedAt[size_t(end - 1)]
                                      - (end == perBatch ? 0.0 : writesEndedAt[size_t(end - perBatch - 1)]));
            // The page is gone and its pending events are handled before the anchor, so they do
            // not fall into its time.
            page.reset();
            QCoreApplication::processEvents();

            // The same records in one statement.
            QJsonArray records;
            for (int i = 0; i < studentCount; ++i) {
                const QJsonObject &s = students.at(i);
                QJsonObject record{{u"studentId"_s, prefix + u"_s_"_s + QString::number(i)},
                                   {u"title"_s, u"تبليغ من المتابعة - "_s + sender},
                                   {u"message"_s, u"رحلة: الرحلة يوم الخميس"_s},
                                   {u"originalTitle"_s, u"رحلة"_s},
                                   {u"type"_s, u"monitorNotice"_s},
                                   {u"eventId"_s, u"monitorNotice_"_s + run},
                                   {u"targetType"_s, u"grade"_s},
                                   {u"targetName"_s, u"كل طلاب الصف"_s},
                                   {u"sentByUid"_s, uid},
                                   {u"sentByName"_s, sender},
                                   {u"senderRole"_s, u"monitor"_s},
                                   {u"isRead"_s, false},
                                   {u"createdAt"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
                // These fields have the same name in the student and in the record; only fullName
                // has to be renamed, to studentName.
                for (const QString &key : {u"userUid"_s, u"schoolId"_s, u"schoolName"_s, u"gradeName"_s, u"sectionId"_s,
                                           u"sectionName"_s})
                    record.insert(key, s.value(key));
                record.insert(u"studentName"_s, s.value(u"fullName"_s));
                records.append(record);
            }
            const QByteArray json = QJsonDocument(records).toJson(QJsonDocument::Compact);
            // The round is part of the id because the anchor's rows stay until the end of the run.
            // The statement appends a number from 1, so the third row of round 0 ends in
            // "_anchor_0_3".
            const QByteArray idPrefix = (prefix + u"_anchor_"_s + QString::number(r) + u'_').toUtf8();
            QElapsedTimer timer;
            // Started after the records are built and serialised, so the anchor measures the
            // statement alone.
            timer.start();
            // All records travel as one JSON array in a single parameter, so the statement stays
            // the same for any number of students.
            if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data, created_at, updated_at) "
                         "SELECT 'notifications/' || $2 || n, 'notifications', $2 || n, r, now(), now() "
                         "FROM jsonb_array_elements($1::jsonb) WITH ORDINALITY AS x(r, n)",
                         {json, idPrefix}))
                throw std::runtime_error("the anchor insert failed");
            anchorMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        // Reached only when all rounds passed; after a failure no figures are printed. With fewer
        // students than one batch there are no batch times, and percentile gives 0 for them.
        timing(u"group notice to %1 students"_s.arg(studentCount), sendMs, u"psql multi-row insert"_s, anchorMs);
        timing(u"group notice: one batch of %1 records"_s.arg(perBatch), batchMs);
        timing(u"group notice: HTTP requests"_s, sendRequests, {}, {}, u"requests"_s);
    } catch (const std::exception &e) {
        out() << "bench_monitor_notices: " << e.what() << Qt::endl;
        status = 1;
    }
    // The client is shut down before the records it works with are removed.
    NorvoBackend::shutdown();
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
