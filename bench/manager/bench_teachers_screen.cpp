// The manager's teachers screen against a running stand-in, over T teacher accounts (3,000 by
// default) spread over S schools (40), every fifth person with a second account under the same
// e-mail in other letter case, and H history records (500) of the manager's school, driven
// offscreen as that school's manager:
//  - open: a new screen until its cards and its history are shown;
//  - rebuild after a change: one teacher document of the school written (an assignment added)
//    until the rebuilt card list shows it, and until the history read of that rebuild has ended;
//  - merge: buildUniqueTeachers over the whole live list, in process;
// beside the plain read of the same live list's rows through the document store (as the manager)
// and the same rows straight from PostgreSQL over libpq.
// Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_teachers_screen [--teachers T] [--schools S] [--history H] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the records named after the run through the service key and deletes them, and the manager's
// sign-in account, at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "manager/manager_teacher_records.h"
#include "manager/manager_teachers_page.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"

using namespace NorvoBench;

namespace {

const QStringList kTeachersBenchSubjects{u"رياضيات"_s, u"علوم"_s, u"لغة عربية"_s, u"لغة إنكليزية"_s, u"تاريخ"_s};

bool teachersBenchShows(const ManagerTeachersPage &page, const QString &documentId, const QString &subject)
{
    for (const TeacherViewData &teacher : page.teachers()) {
        if (teacher.documentId == documentId)
            return teacher.subjects.contains(subject);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int teacherCount = qMax(1, intArg(args, u"--teachers"_s, 3000));
    const int schoolCount = qMax(1, intArg(args, u"--schools"_s, 40));
    const int historyCount = qMax(0, intArg(args, u"--history"_s, 500));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 30));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env || env->pgConn.isEmpty()) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_teachers_"_s + run + u'_';
    const QString email = u"bench.teachers."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString managerId = created->toObject().value(u"id"_s).toString();

    QStringList schools;
    for (int s = 0; s < schoolCount; ++s)
        schools << prefix + u"s"_s + QString::number(s);
    const QString school = schools.first();
    const QString schoolName = u"مدرسة القياس"_s;

    QJsonArray setup{document(u"users"_s, managerId,
                              {{u"role"_s, u"manager"_s}, {u"fullName"_s, u"مدير القياس"_s}, {u"email"_s, email},
                               {u"schoolIds"_s, QJsonArray{school}}, {u"schoolNames"_s, QJsonArray{schoolName}}})};
    // Accounts 5k and 5k+1 are one person; a person teaches two subjects at school person % S.
    QHash<QString, QJsonObject> teacherData;
    QString changedId;
    for (int i = 0; i < teacherCount; ++i) {
        const QString id = prefix + u"t"_s + QString::number(i);
        const int person = i % 5 == 1 ? i - 1 : i;
        const QString at = schools.at(person % schoolCount);
        QString mail = u"teacher"_s + QString::number(person) + u'.' + run + u"@dovrane.school"_s;
        if (i % 5 == 1)
            mail = u" "_s + mail.toUpper();
        QJsonArray assignments;
        for (int k = 0; k < 2; ++k) {
            assignments.append(QJsonObject{{u"schoolId"_s, at}, {u"schoolName"_s, schoolName},
                                           {u"subject"_s, kTeachersBenchSubjects.at((i + k) % kTeachersBenchSubjects.size())},
                                           {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s}});
        }
        const QJsonObject data{{u"role"_s, u"teacher"_s},  {u"fullName"_s, u"مدرس "_s + QString::number(person)},
                               {u"email"_s, mail},          {u"username"_s, u"teacher"_s + QString::number(i)},
                               {u"uid"_s, id},              {u"schoolIds"_s, QJsonArray{at}},
                               {u"assignments"_s, assignments}};
        setup << document(u"users"_s, id, data);
        teacherData.insert(id, data);
        if (at == school && changedId.isEmpty())
            changedId = id;
    }
    for (int h = 0; h < historyCount; ++h) {
        const bool removal = h % 3 == 0;
        QJsonObject record{{u"schoolId"_s, school},
                           {u"schoolName"_s, schoolName},
                           {u"action"_s, removal ? u"archive_teacher"_s : u"transfer_assignment"_s},
                           {u"status"_s, removal ? u"archived"_s : u"transferred"_s},
                           {u"oldTeacherId"_s, prefix + u"t"_s + QString::number((h * 40) % teacherCount)},
                           {u"oldTeacherName"_s, u"مدرس "_s + QString::number(h)},
                           {u"createdAt"_s, QDateTime::fromSecsSinceEpoch(1700000000 + h * 3600, Qt::UTC)
                                                .toString(Qt::ISODate)}};
        if (!removal) {
            record.insert(u"newTeacherName"_s, u"مدرس آخر"_s);
            record.insert(u"subject"_s, kTeachersBenchSubjects.at(h % kTeachersBenchSubjects.size()));
        }
        setup << document(u"teacher_transfer_history"_s, prefix + u"h"_s + QString::number(h), record);
    }

    const auto cleanUp = [&] {
        Database db(env->pgConn);
        const QByteArray manager = managerId.toUtf8();
        return db.isOpen()
               && db.exec("DELETE FROM public.norvo_documents WHERE document_id LIKE $1"
                          " OR (collection_path = 'users' AND document_id = $2)",
                          {startingWith(prefix).toUtf8(), manager})
               && db.exec("DELETE FROM norvo_auth.users WHERE id = $1::uuid", {manager});
    };
    const auto finish = [&](int code) {
        if (NorvoBackend::isInitialized())
            NorvoBackend::shutdown();
        return cleanUp() ? code : 1;
    };
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    if (changedId.isEmpty() || !seed(*env, setup))
        return finish(1);

    std::vector<double> opens, rebuilds, historyReads, merges, storeReads, sqlReads;
    qsizetype shownTeachers = 0;
    qsizetype listed = 0;
    NorvoBackendOptions options;
    options.persistSession = false;
    try {
        NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));

        NorvoNavigator window;
        window.resize(1000, 1200);
        window.push(new QWidget);
        window.show();
        // One round first, untimed: connections and the server's plans warm up.
        for (int r = -1; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            auto *page = new ManagerTeachersPage(school, schoolName);
            window.push(page);
            if (!waitUntil([&] {
                    return page->rebuilds() > 0 && page->historyState() != ManagerTeachersPage::HistoryState::Reading;
                }))
                throw std::runtime_error("the screen did not show its teachers");
            if (page->historyState() != ManagerTeachersPage::HistoryState::Shown)
                throw std::runtime_error("the history was not shown");
            QCoreApplication::processEvents(); // the cards laid out and painted
            if (r >= 0)
                opens.push_back(timer.nsecsElapsed() / 1e6);
            shownTeachers = page->teachers().size();

            // A change of one teacher document: an assignment added, written by the service key.
            const QString subject = u"مادة "_s + QString::number(r + 2);
            QJsonObject data = teacherData.value(changedId);
            QJsonArray assignments = data.value(u"assignments"_s).toArray();
            assignments.append(QJsonObject{{u"schoolId"_s, school}, {u"subject"_s, subject}});
            data.insert(u"assignments"_s, assignments);
            const int before = page->rebuilds();
            timer.restart();
            if (!seed(*env, QJsonArray{document(u"users"_s, changedId, data)}))
                throw std::runtime_error("the change was not written");
            if (!waitUntil([&] { return page->rebuilds() > before && teachersBenchShows(*page, changedId, subject); }))
                throw std::runtime_error("the change did not reach the cards");
            const double rebuilt = timer.nsecsElapsed() / 1e6;
            if (!waitUntil([&] { return page->historyState() != ManagerTeachersPage::HistoryState::Reading; }))
                throw std::runtime_error("the history was not read again");
            if (r >= 0) {
                rebuilds.push_back(rebuilt);
                historyReads.push_back(timer.nsecsElapsed() / 1e6);
            }
            window.popPage(page);
            if (!waitUntil([&] { return !window.isAnimating(); }))
                throw std::runtime_error("the screen did not close");
        }

        // The same live list's read through the document store, and what merging it costs.
        for (int r = -1; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const QList<NorvoDoc> docs = await(NorvoDocumentStore::docsWhere(u"users"_s, {{u"role"_s, u"teacher"_s}}));
            if (r >= 0)
                storeReads.push_back(timer.nsecsElapsed() / 1e6);
            listed = docs.size();
            timer.restart();
            const QList<TeacherViewData> merged = ManagerTeacherRecords::buildUniqueTeachers(docs, school, schoolName);
            const QSet<QString> active = ManagerTeacherRecords::activeIdentityIds(docs);
            if (r >= 0)
                merges.push_back(timer.nsecsElapsed() / 1e6);
            if (merged.size() != shownTeachers || active.isEmpty())
                throw std::runtime_error("the merge differs from the screen");
        }
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        return finish(1);
    }
    NorvoBackend::shutdown();

    // The same rows straight from PostgreSQL, without the server.
    {
        Database db(env->pgConn);
        if (!db.isOpen())
            return finish(1);
        for (int r = -1; r < rounds; ++r) {
            QList<QStringList> rows;
            QElapsedTimer timer;
            timer.start();
            if (!db.exec("SELECT document_id, data FROM public.norvo_documents"
                         " WHERE collection_path = 'users' AND data @> '{\"role\": \"teacher\"}'::jsonb",
                         {}, &rows))
                return finish(1);
            if (r >= 0)
                sqlReads.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    const int code = finish(0);

    out() << "teachers screen, " << teacherCount << " teacher accounts (" << listed << " listed), " << schoolCount
          << " schools, " << historyCount << " history records, " << shownTeachers << " cards, " << rounds
          << " rounds" << Qt::endl;
    timing(u"teachers screen open to cards and history"_s, opens, u"teacher list store read"_s, storeReads);
    timing(u"teachers screen change to rebuilt cards"_s, rebuilds, u"teacher list store read"_s, storeReads);
    timing(u"teachers screen change to re-read history"_s, historyReads, u"teacher list store read"_s, storeReads);
    timing(u"teachers merge of the live list"_s, merges, u"teacher list libpq read"_s, sqlReads);
    timing(u"teacher list store read"_s, storeReads, u"teacher list libpq read"_s, sqlReads);
    return code;
}
