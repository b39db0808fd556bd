// Notices to students and the student level lookup against a running stand-in, on a platform of S
// students (3,000 by default) of one school, each with a sign-in account, signed in as the
// school's manager:
//  - notice to all: from the confirmation of a notice to all students on ManagerStudentNoticePage
//    to its success message (the read of every student, the batches of records, the pushes), with
//    the HTTP requests the client sent meanwhile (counted at the backend client's network access
//    manager: every request of the auth, REST and function clients goes through it);
//  - anchor: the same S notice records inserted in one statement in the database through libpq;
//  - lookup rebuild: on ManagerStudentLevelPage with a grade and a section chosen, from the write of
//    one student's new name (through the service key) to the card showing it, beside a bare live
//    query of the same collection seeing the change (the delivery's share of the figure);
//  - lookup derive: the lists derived again from the S students in the process alone.
// Timings are p50 (and p99 with 20 rounds or more).
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_notices [--students S] [--sends N] [--rounds R]
//
// --sends 0 leaves the notice out and times the lookup alone.
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the run's records through the service key and removes them, the notices and pushes, and the
// account, at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/norvo_firestore_compat.h"
#include "student_records/manager_student_level_page.h"
#include "student_records/manager_student_notice_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

const QStringList kNoticesBenchGrades{u"الأول"_s, u"الثاني"_s, u"الثالث"_s, u"الرابع"_s, u"الخامس"_s, u"السادس"_s};

QJsonObject noticesBenchStudent(const QString &prefix, const QString &school, int i)
{
    const QString grade = kNoticesBenchGrades.at(i % kNoticesBenchGrades.size());
    const int section = (i / kNoticesBenchGrades.size()) % 4;
    return {{u"fullName"_s, u"طالب "_s + QString::number(i)},
            {u"schoolId"_s, school},
            {u"schoolName"_s, u"مدرسة القياس"_s},
            {u"gradeName"_s, grade},
            {u"sectionId"_s, prefix + u"_sec_"_s + QString::number(i % kNoticesBenchGrades.size()) + u'_'
                                 + QString::number(section)},
            {u"sectionName"_s, QString(QChar(u'أ' + section))},
            {u"userUid"_s, prefix + u"_acc_"_s + QString::number(i)}};
}

bool noticesBenchChoose(QWidget *page, const QString &name, const QString &text)
{
    auto *box = page->findChild<QComboBox *>(name);
    const int index = box ? box->findText(text) : -1;
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    emit box->activated(index);
    return true;
}

QString noticesBenchCardTitle(QWidget *page, const QString &studentId)
{
    for (QWidget *card : page->findChildren<QWidget *>(u"levelStudent_"_s + studentId)) {
        if (card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        if (auto *title = card->findChild<QLabel *>(u"levelStudentTitle"_s))
            return title->text();
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int studentCount = qMax(1, intArg(args, u"--students"_s, 3000));
    const int sends = qMax(0, intArg(args, u"--sends"_s, 3));
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_notices_"_s + run;
    const QString email = u"bench.notices."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const QString school = prefix + u"_school"_s;
    const QString sender = u"مدير القياس "_s + run;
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
                 {{u"role"_s, u"manager"_s}, {u"fullName"_s, sender}, {u"uid"_s, uid}, {u"email"_s, email},
                  {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}}),
        document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}}),
    };
    QList<QJsonObject> students;
    for (int i = 0; i < studentCount; ++i) {
        students << noticesBenchStudent(prefix, school, i);
        setup << document(u"students"_s, prefix + u"_s_"_s + QString::number(i), students.last());
        const QString account = prefix + u"_acc_"_s + QString::number(i);
        setup << document(u"users"_s, account,
                          {{u"uid"_s, account}, {u"role"_s, u"student"_s}, {u"schoolId"_s, school},
                           {u"studentId"_s, prefix + u"_s_"_s + QString::number(i)}});
    }
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    if (!NorvoBench::seed(*env, setup)) {
        removeSeeded(*env, seeded);
        deleteSeeded(*env, u"users"_s, uid);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int requests = 0;
    if (auto *network = NorvoBackend::instance().findChild<QNetworkAccessManager *>())
        QObject::connect(network, &QNetworkAccessManager::finished, network, [&requests] { ++requests; });
    int status = 0;
    std::vector<double> sendMs, sendRequests, anchorMs, rebuildMs, deliveryMs, deriveMs;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));

        // A notice to all students.
        const QString done = u"تم إرسال الإشعار إلى "_s + QString::number(studentCount) + u" طالب"_s;
        for (int r = 0; r < sends; ++r) {
            auto page = std::make_unique<ManagerStudentNoticePage>(QStringList{school}, sender);
            page->resize(760, 1200);
            page->show();
            page->findChild<QPushButton *>(u"noticeTargetAll"_s)->click();
            page->findChild<QLineEdit *>(u"noticeTitle"_s)->setText(u"عطلة "_s + run);
            page->findChild<QPlainTextEdit *>(u"noticeText"_s)->setPlainText(u"الخميس عطلة رسمية"_s);
            page->findChild<QPushButton *>(u"noticeSend"_s)->click();
            QDialog *dialog = nullptr;
            if (!waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"noticeConfirmAll"_s)) != nullptr; }))
                throw std::runtime_error("the confirmation never opened");
            QElapsedTimer timer;
            const int before = requests;
            timer.start();
            dialog->findChild<QPushButton *>(u"noticeConfirmSend"_s)->click();
            if (!waitUntil([&] { return page->isSending(); }) || !waitUntil([&] { return !page->isSending(); }))
                throw std::runtime_error("the send never finished");
            sendMs.push_back(timer.nsecsElapsed() / 1e6);
            sendRequests.push_back(requests - before);
            const QString bar = NorvoSnackBar::currentText(page.get());
            if (bar != done)
                throw std::runtime_error(("the send ended with: " + bar).toStdString());
            page.reset();
            QCoreApplication::processEvents();

            // The same records in one statement.
            QJsonArray records;
            for (int i = 0; i < studentCount; ++i) {
                const QJsonObject &s = students.at(i);
                QJsonObject record{{u"studentId"_s, prefix + u"_s_"_s + QString::number(i)},
                                   {u"title"_s, u"تبليغ من إدارة المدرسة - "_s + sender},
                                   {u"message"_s, u"عطلة: الخميس عطلة رسمية"_s},
                                   {u"originalTitle"_s, u"عطلة"_s},
                                   {u"type"_s, u"managerNotice"_s},
                                   {u"eventId"_s, u"managerNoticeAll_"_s + run},
                                   {u"targetType"_s, u"allStudents"_s},
                                   {u"sentByUid"_s, uid},
                                   {u"sentByName"_s, sender},
                                   {u"senderRole"_s, u"manager"_s},
                                   {u"isRead"_s, false},
                                   {u"createdAt"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
                for (const QString &key : {u"userUid"_s, u"schoolId"_s, u"schoolName"_s, u"gradeName"_s, u"sectionId"_s,
                                           u"sectionName"_s})
                    record.insert(key, s.value(key));
                record.insert(u"studentName"_s, s.value(u"fullName"_s));
                records.append(record);
            }
            const QByteArray json = QJsonDocument(records).toJson(QJsonDocument::Compact);
            const QByteArray idPrefix = (prefix + u"_anchor_"_s + QString::number(r) + u'_').toUtf8();
            timer.restart();
            if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data, created_at, updated_at) "
                         "SELECT 'notifications/' || $2 || n, 'notifications', $2 || n, r, now(), now() "
                         "FROM jsonb_array_elements($1::jsonb) WITH ORDINALITY AS x(r, n)",
                         {json, idPrefix}))
                throw std::runtime_error("the anchor insert failed");
            anchorMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        if (sends > 0) {
            timing(u"notice to all students"_s, sendMs, u"psql bulk insert"_s, anchorMs);
            timing(u"notice to all students: HTTP requests"_s, sendRequests, {}, {}, u"requests"_s);
        }

        // The lookup: one student of the chosen section changes.
        auto page = std::make_unique<ManagerStudentLevelPage>(QStringList{school});
        page->resize(760, 1200);
        page->show();
        if (!waitUntil([&] { return page->findChild<QComboBox *>(u"levelGrade"_s)->count() == kNoticesBenchGrades.size(); }))
            throw std::runtime_error("the lookup never listed the grades");
        if (!noticesBenchChoose(page.get(), u"levelGrade"_s, kNoticesBenchGrades.at(0))
            || !noticesBenchChoose(page.get(), u"levelSection"_s, u"أ"_s))
            throw std::runtime_error("the grade or the section was not offered");
        const QString changingId = prefix + u"_s_0"_s;
        QJsonObject changing = students.at(0);
        // A bare live query of the same collection beside the screen's, to tell the delivery's share.
        auto probe = NorvoFirestoreCompat::instance().collection(u"students"_s).snapshots();
        bool probeReady = false;
        QString wanted;
        double deliveredAt = -1;
        QElapsedTimer timer;
        QObject::connect(probe.data(), &QuerySnapshotStream::snapshot, probe.data(), [&](const QuerySnapshot &snapshot) {
            probeReady = true;
            if (deliveredAt >= 0 || wanted.isEmpty())
                return;
            for (const QueryDocumentSnapshot &doc : snapshot.documents())
                if (doc.id() == changingId && doc.data().value(u"fullName"_s).toString() == wanted)
                    deliveredAt = timer.nsecsElapsed() / 1e6;
        });
        if (!waitUntil([&] { return probeReady; }))
            throw std::runtime_error("the bare live query never answered");
        for (int r = 0; r < rounds; ++r) {
            const QString name = u"طالب متغير "_s + QString::number(r);
            changing.insert(u"fullName"_s, name);
            wanted = name;
            deliveredAt = -1;
            timer.start();
            if (!NorvoBench::seed(*env, QJsonArray{document(u"students"_s, changingId, changing)}))
                throw std::runtime_error("the change was not written");
            if (!waitUntil([&] { return noticesBenchCardTitle(page.get(), changingId) == name; }))
                throw std::runtime_error("the change never showed");
            rebuildMs.push_back(timer.nsecsElapsed() / 1e6);
            if (!waitUntil([&] { return deliveredAt >= 0; }))
                throw std::runtime_error("the bare live query never saw the change");
            deliveryMs.push_back(deliveredAt);
        }
        probe.reset();
        timing(u"lookup: one student changed, list rebuilt"_s, rebuildMs);
        timing(u"lookup: the same change, bare live query"_s, deliveryMs);

        QList<ManagerStudentLevelPage::Student> plain;
        for (int i = 0; i < studentCount; ++i) {
            QVariantMap data = students.at(i).toVariantMap();
            plain << ManagerStudentLevelPage::studentOf(prefix + u"_s_"_s + QString::number(i), data);
        }
        const QString sectionId = students.at(0).value(u"sectionId"_s).toString();
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const auto lists = ManagerStudentLevelPage::derive(plain, {school}, kNoticesBenchGrades.at(0), sectionId);
            deriveMs.push_back(timer.nsecsElapsed() / 1e6);
            if (lists.sectionStudents.isEmpty())
                throw std::runtime_error("the derived section is empty");
        }
        timing(u"lookup: lists derived from every student"_s, deriveMs);
        page.reset();
    } catch (const std::exception &e) {
        out() << "bench_notices: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
