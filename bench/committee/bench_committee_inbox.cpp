// The committee's teacher inbox of 20 schools and 1,000 teacher accounts (by default), signed in as
// that committee: the time from opening CommitteeTeacherInboxPage (offscreen) to its rows on screen.
// Beside it, the anchor: one read of all teachers through the document store, as the same
// committee. Figures are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_committee_inbox [--schools N] [--teachers N] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// a committee account, its schools and its teachers (named after the run) and removes them and the
// sign-in account at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "committee/committee_teacher_inbox_page.h"
#include "services/norvo_document_store.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"

using namespace NorvoBench;

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int schoolCount = qMax(1, intArg(args, u"--schools"_s, 20));
    const int teacherCount = qMax(1, intArg(args, u"--teachers"_s, 1000));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env || env->pgConn.isEmpty()) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString email = u"bench.inbox."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString committeeId = created->toObject().value(u"id"_s).toString();

    // The committee's schools with their names in its profile (no schools read), and the teachers
    // spread over them, every tenth teaching at two schools.
    QJsonArray schoolIds, schoolNames, setup;
    for (int s = 0; s < schoolCount; ++s) {
        const QString id = u"bench_inbox_"_s + run + u"_s"_s + QString::number(s);
        schoolIds << id;
        schoolNames << u"مدرسة "_s + QString::number(s);
        setup << document(u"schools"_s, id, {{u"name"_s, u"مدرسة "_s + QString::number(s)}});
    }
    const QJsonObject committeeProfile{{u"role"_s, u"examCommittee"_s}, {u"uid"_s, committeeId}, {u"email"_s, email},
                                       {u"fullName"_s, u"لجنة القياس"_s}, {u"schoolIds"_s, schoolIds},
                                       {u"schoolNames"_s, schoolNames}};
    setup << document(u"users"_s, committeeId, committeeProfile);
    for (int i = 0; i < teacherCount; ++i) {
        const QString id = u"bench_inbox_"_s + run + u"_t"_s + QString::number(i);
        QJsonArray schools{schoolIds.at(i % schoolCount)};
        if (i % 10 == 0 && schoolCount > 1)
            schools << schoolIds.at((i + 1) % schoolCount);
        setup << document(u"users"_s, id, {{u"role"_s, u"teacher"_s}, {u"uid"_s, id},
                                           {u"fullName"_s, u"مدرس "_s + QString::number(i)}, {u"schoolIds"_s, schools}});
    }

    // Everything the run leaves behind: its documents and the committee's sign-in account.
    const auto cleanUp = [&] {
        Database db(env->pgConn);
        const QByteArray committee = committeeId.toUtf8();
        return db.isOpen()
               && db.exec("DELETE FROM public.norvo_documents WHERE document_id LIKE $1"
                          " OR (collection_path = 'users' AND document_id = $2)",
                          {(u"bench_inbox_"_s + run + u"_%"_s).toUtf8(), committee})
               && db.exec("DELETE FROM norvo_auth.users WHERE id = $1::uuid", {committee});
    };
    const auto finish = [&](int code) {
        if (NorvoBackend::isInitialized())
            NorvoBackend::shutdown();
        return cleanUp() ? code : 1;
    };
    if (!seed(*env, setup))
        return finish(1);

    std::vector<double> inbox, plain;
    qsizetype rows = 0;
    NorvoBackendOptions options;
    options.persistSession = false;
    try {
        NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        const QVariantMap profile = committeeProfile.toVariantMap();
        // One round first, untimed: connections and the server's plans warm up.
        for (int r = -1; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            auto page = std::make_unique<CommitteeTeacherInboxPage>(profile);
            page->resize(900, 1200);
            page->show();
            if (!waitUntil([&] { return page->isLoaded(); })) {
                out() << "the inbox never showed its rows" << Qt::endl;
                return finish(1);
            }
            QCoreApplication::processEvents(); // the rows laid out and painted
            if (r >= 0)
                inbox.push_back(timer.nsecsElapsed() / 1e6);
            rows = page->rows().size();
        }
        for (int r = -1; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const QList<QVariantMap> teachers =
                await(NorvoDocumentStore::where(u"users"_s, {{u"role"_s, u"teacher"_s}}));
            if (r >= 0)
                plain.push_back(timer.nsecsElapsed() / 1e6);
            if (teachers.size() < teacherCount)
                out() << "the anchor read " << teachers.size() << " teachers" << Qt::endl;
        }
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        return finish(1);
    }

    const QString figure = u"committee inbox of "_s + QString::number(schoolCount) + u" schools, "_s
                           + QString::number(teacherCount) + u" teachers to rows"_s;
    out() << figure << " (" << rows << " rows), " << rounds << " rounds:" << Qt::endl;
    timing(figure, inbox, u"one read of all teachers"_s, plain);
    return finish(0);
}
