// The bulk exam marks screen against a running stand-in, for one section of N students (60 by
// default), driven offscreen as a teacher of the section (an assignment of its subject):
//  - loading: the students query and one marks read per student, until the list is filled;
//  - saving: one new value per student (each a first entry), until the save has ended: one call of
//    norvo_teacher_marks_write for the whole section, then the saved-mark push of each student;
// beside the same save made directly as the screen made it before the procedure: per student a
// fresh read, the merged write (which reads the stored record first) and the push, with the
// teacher's direct write rules on marks put back for the run (through the test control), and
// the procedure call alone beside the direct reads and writes alone. Each figure is the p50 (and
// p99) of the repetitions.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_bulk_marks [--students N] [--repetitions R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// a school, a teacher and students of its own (named after the run) through the service key, and
// removes them, the account, the rules it added and what the saves sent at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "marks/mark_rules.h"
#include "marks/teacher_exam_bulk_marks_page.h"
#include "marks/teacher_marks_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_snack_bar.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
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

QString ms(double value)
{
    return QString::number(value, 'f', 1) + u" ms"_s;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int count = qMax(1, intArg(args, u"--students"_s, 60));
    const int repetitions = qMax(1, intArg(args, u"--repetitions"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString school = u"bench_school_"_s + run;
    const QString rosterSection = u"bench_roster_"_s + run;
    const QString subjectSection = u"bench_subject_"_s + run;
    const QString grade = u"الأول"_s, section = u"أ"_s, subject = u"رياضيات"_s;
    const QString email = u"bench.teacher."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString teacherId = created->toObject().value(u"id"_s).toString();
    Seeded seeded{{exactly(u"users/"_s + teacherId), exactly(u"schools/"_s + school), startingWith(u"students/"_s + run),
                   startingWith(u"users/"_s + run), startingWith(u"marks/"_s + subjectSection)},
                  {email},
                  run,
                  {u"marks"_s},
                  {u"notifications"_s, u"grade_change_logs"_s}};
    // Whatever way the run ends, what it seeded goes.
    struct Cleanup
    {
        const Env &env;
        const Seeded &seeded;
        ~Cleanup() { removeSeeded(env, seeded); }
    } cleanup{*env, seeded};
    QJsonArray setup{
        document(u"users"_s, teacherId, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"مدرس القياس"_s},
                                         {u"email"_s, email}, {u"schoolIds"_s, QJsonArray{school}},
                                         {u"assignments"_s, QJsonArray{QJsonObject{
                                              {u"schoolId"_s, school}, {u"gradeName"_s, grade},
                                              {u"sectionId"_s, subjectSection}, {u"sectionName"_s, section},
                                              {u"subject"_s, subject}}}}}),
        document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}, {u"investorId"_s, u"bench_inv_"_s + run}}),
    };
    QStringList studentIds, recordIds;
    for (int i = 0; i < count; ++i) {
        const QString id = run + u"_s"_s + QString::number(i);
        const QString userUid = run + u"_u"_s + QString::number(i);
        studentIds << id;
        recordIds << MarkEntryRules::recordId(subjectSection, subject, id);
        setup << document(u"students"_s, id, {{u"fullName"_s, u"طالب "_s + QString::number(i)},
                                              {u"sectionId"_s, rosterSection}, {u"schoolId"_s, school},
                                              {u"gradeName"_s, grade}, {u"sectionName"_s, section},
                                              {u"userUid"_s, userUid}});
        setup << document(u"users"_s, userUid, {{u"role"_s, u"student"_s}, {u"schoolId"_s, school}, {u"studentId"_s, id}});
    }
    if (!seed(*env, setup))
        return 1;
    // The teacher's direct write rules on marks as they were before the procedure, for the anchor.
    const QJsonArray directRules{
        QJsonObject{{u"collection"_s, u"marks"_s}, {u"operation"_s, u"create"_s}, {u"roles"_s, QJsonArray{u"teacher"_s}},
                    {u"scope"_s, u"school"_s}, {u"scope_fields"_s, QJsonArray{u"_student"_s}}},
        QJsonObject{{u"collection"_s, u"marks"_s}, {u"operation"_s, u"update"_s}, {u"roles"_s, QJsonArray{u"teacher"_s}},
                    {u"scope"_s, u"school"_s}, {u"scope_fields"_s, QJsonArray{u"_student"_s}}}};
    if (!control(*env, u"/access"_s, QJsonObject{{u"rules"_s, directRules}}))
        return 1;
    // Each repetition starts from records that hold another kind only, so every save is a first entry.
    const auto resetRecords = [&] {
        QJsonArray records;
        for (int i = 0; i < count; ++i)
            records << document(u"marks"_s, recordIds.at(i),
                                {{u"studentId"_s, studentIds.at(i)}, {u"marks"_s, QJsonObject{{u"f1Month2"_s, 70}}}});
        return seed(*env, records);
    };

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
    } catch (const std::exception &e) {
        out() << "sign-in failed: " << e.what() << Qt::endl;
        return 1;
    }

    const QString saved = u"تم حفظ "_s + MarkKinds::label(u"f1Month1"_s) + u" لـ "_s + QString::number(count) + u" طالب."_s;
    const TeacherMarksService::Section sectionArgs{school, grade, section, rosterSection, subjectSection, subject};
    const auto valueOf = [](int i, int r) { return 40 + (i + r) % 60; };
    // The save as the screen made it before: per student a fresh read, the merged write, the push.
    const auto directSave = [&](int r, bool withPushes) {
        for (int i = 0; i < count; ++i) {
            QVariantMap record = await(NorvoDocumentStore::get(u"marks"_s, recordIds.at(i))).value_or(QVariantMap());
            QVariantMap marks = record.value(u"marks"_s).toMap();
            marks.insert(u"f1Month1"_s, valueOf(i, r));
            MarkEntryRules::recalculate(marks);
            marks.insert(u"updatedAt"_s, NorvoClock::isoNow());
            const QVariantMap fields{{u"studentId"_s, studentIds.at(i)}, {u"studentName"_s, u"طالب "_s + QString::number(i)},
                                     {u"sectionId"_s, subjectSection},   {u"subjectSectionId"_s, subjectSection},
                                     {u"subjectName"_s, subject},        {u"marks"_s, marks}};
            await(NorvoDocumentStore::set(u"marks"_s, recordIds.at(i), fields, true));
            if (withPushes) {
                QVariantMap data{{u"type"_s, u"marks"_s}, {u"studentId"_s, studentIds.at(i)}};
                await(NorvoPushSender::toUser(run + u"_u"_s + QString::number(i), u"قياس"_s, u"قياس"_s, data));
            }
        }
    };
    std::vector<double> loads, saves, reads, direct, procedureOnly, directWrites;
    try {
        for (int r = 0; r < repetitions; ++r) {
            if (!resetRecords())
                return 1;
            QElapsedTimer timer;
            timer.start();
            auto *page = new TeacherExamBulkMarksPage(school, grade, section, rosterSection, subjectSection, subject);
            page->resize(900, 760);
            page->show();
            if (!waitUntil([&] { return !page->isLoading(); })) {
                out() << "the screen did not load" << Qt::endl;
                return 1;
            }
            loads.push_back(timer.nsecsElapsed() / 1e6);
            if (page->students().size() != count) {
                out() << "the screen listed " << page->students().size() << " students, not " << count << Qt::endl;
                return 1;
            }

            for (int i = 0; i < count; ++i) {
                auto *field = page->findChild<QLineEdit *>(u"bulkMarksField-"_s + studentIds.at(i));
                if (!field) {
                    out() << "no field for " << studentIds.at(i) << Qt::endl;
                    return 1;
                }
                field->setText(QString::number(valueOf(i, r)));
            }
            bool ended = false;
            QObject::connect(page, &TeacherExamBulkMarksPage::saveEnded, page, [&] { ended = true; });
            timer.restart();
            page->findChild<QPushButton *>(u"bulkMarksSave"_s)->click();
            if (!waitUntil([&] { return ended; })) {
                out() << "the save did not end" << Qt::endl;
                return 1;
            }
            saves.push_back(timer.nsecsElapsed() / 1e6);
            const QString message = NorvoSnackBar::currentText(page);
            if (message != saved) {
                out() << "the save ended with: " << message << Qt::endl;
                return 1;
            }
            delete page;

            timer.restart();
            for (const QString &id : std::as_const(recordIds))
                await(NorvoDocumentStore::get(u"marks"_s, id));
            reads.push_back(timer.nsecsElapsed() / 1e6);

            // The same save made directly, from the same first-entry records.
            if (!resetRecords())
                return 1;
            timer.restart();
            directSave(r, true);
            direct.push_back(timer.nsecsElapsed() / 1e6);

            // The writes alone: the one procedure call beside the direct reads and merged writes.
            if (!resetRecords())
                return 1;
            QList<TeacherMarksService::ExamChange> changes;
            for (int i = 0; i < count; ++i)
                changes.append({studentIds.at(i), valueOf(i, r)});
            timer.restart();
            const auto stored = await(TeacherMarksService::saveExamKind(sectionArgs, u"f1Month1"_s, changes));
            procedureOnly.push_back(timer.nsecsElapsed() / 1e6);
            if (stored.size() != count) {
                out() << "the procedure stored " << stored.size() << " records, not " << count << Qt::endl;
                return 1;
            }
            if (!resetRecords())
                return 1;
            timer.restart();
            directSave(r, false);
            directWrites.push_back(timer.nsecsElapsed() / 1e6);
        }
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        return 1;
    }
    NorvoBackend::shutdown();

    out() << "bulk marks screen, " << count << " students, p50 of " << repetitions << ":" << Qt::endl;
    out() << "  load (students query + " << count << " record reads): " << ms(percentile(loads, 0.5)) << Qt::endl;
    out() << "  save (one norvo_teacher_marks_write call + " << count << " pushes): " << ms(percentile(saves, 0.5))
          << Qt::endl;
    out() << "  the same save made directly (" << count << " x fresh read + merged write + push): "
          << ms(percentile(direct, 0.5)) << Qt::endl;
    out() << "  norvo_teacher_marks_write alone: " << ms(percentile(procedureOnly, 0.5)) << Qt::endl;
    out() << "  " << count << " direct reads + merged writes alone: " << ms(percentile(directWrites, 0.5)) << Qt::endl;
    out() << "  " << count << " plain get reads: " << ms(percentile(reads, 0.5)) << Qt::endl;
    const QString n = QString::number(count);
    timing(u"bulk marks load, "_s + n + u" students"_s, loads, n + u" plain get reads"_s, reads);
    timing(u"bulk marks save through the procedure, "_s + n + u" students"_s, saves,
           u"the same save made directly"_s, direct);
    timing(u"norvo_teacher_marks_write, "_s + n + u" students"_s, procedureOnly,
           n + u" direct reads + merged writes"_s, directWrites);
    return 0;
}
