// The committee's write path against a running stand-in, signed in as a committee account of one
// school: 1,000 merges through norvo_exam_committee_write as the client makes them (new question
// requests through writeCommitteeDocument, and the caller's chat presence again and again through
// _rpcWrite), each beside the same upsert of the same document row made straight on the stand-in's
// database (libpq, one statement a write, as the service role). The two alternate, one write each,
// so that the machine's load weighs on both alike; p50 and p99 of the writes, and their total.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_committee_write [--writes N]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the account and its profile (named after the run) and removes them and every document written at
// the end, however the run ends.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "committee/exam_committee_service.h"
#include "services/norvo_document_store.h"
#include "services/norvo_clock.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"

namespace {

using namespace NorvoBench;

const QString kRequests = u"exam_question_requests"_s;
const QString kPresence = u"exam_committee_chat_presence"_s;

// The plain upsert: what the procedure's store does, without its checks.
const char *const kPlainUpsert =
    "INSERT INTO public.norvo_documents AS d (path, collection_path, document_id, data) "
    "VALUES ($1 || '/' || $2, $1, $2, $3::jsonb) "
    "ON CONFLICT (path) DO UPDATE SET data = d.data || EXCLUDED.data, updated_at = now()";

QByteArray committeeJson(const QVariantMap &data)
{
    return QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Compact);
}

struct CommitteeRounds
{
    std::vector<double> procedure;
    std::vector<double> plain;
};

// count writes of each kind, alternating; write(i) and plain(i) return false on a failure.
bool committeeAlternate(int count, CommitteeRounds *rounds, const std::function<void(int)> &write,
                        const std::function<bool(int)> &plain)
{
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        write(i);
        if (rounds)
            rounds->procedure.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        if (!plain(i))
            return false;
        if (rounds)
            rounds->plain.push_back(timer.nsecsElapsed() / 1e6);
    }
    return true;
}

void committeeReport(const QString &figure, const CommitteeRounds &rounds)
{
    const double total = std::accumulate(rounds.procedure.begin(), rounds.procedure.end(), 0.0);
    const double plainTotal = std::accumulate(rounds.plain.begin(), rounds.plain.end(), 0.0);
    out() << figure << ": " << rounds.procedure.size() << " writes in " << QString::number(total, 'f', 0)
          << " ms (p50 " << QString::number(percentile(rounds.procedure, 0.5), 'f', 2) << " ms), plain upserts "
          << QString::number(plainTotal, 'f', 0) << " ms (p50 " << QString::number(percentile(rounds.plain, 0.5), 'f', 2)
          << " ms)" << Qt::endl;
    timing(figure + u" per write"_s, rounds.procedure, u"plain SQL upsert"_s, rounds.plain);
    result(figure + u", all %1"_s.arg(rounds.procedure.size()), total, u"ms"_s, u"plain SQL upserts"_s, plainTotal);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int writes = qMax(1, intArg(app.arguments(), u"--writes"_s, 1000));
    const int warmUp = 20;

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env || env->pgConn.isEmpty()) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in (with its database)" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;
    // The plain writes go as the service role, as the stand-in's own statements do.
    if (!db.exec("SELECT set_config('request.jwt.claims', '{\"role\":\"service_role\"}', false)"))
        return 1;

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
    const QString school = u"bench_school_"_s + run;
    const QString username = u"bench.committee."_s + run;
    const QString email = username + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    const QString uid = created ? created->toObject().value(u"id"_s).toString() : QString();
    if (uid.isEmpty())
        return 1;
    const Seeded seeded{{exactly(u"users/"_s + uid), exactly(kPresence + u'/' + uid), startingWith(kRequests + u'/' + run)},
                        {email}};
    struct Cleanup
    {
        const Env &env;
        const Seeded &seeded;
        ~Cleanup() { removeSeeded(env, seeded); }
    } cleanup{*env, seeded};

    if (!seed(*env, {document(u"users"_s, uid, {{u"uid"_s, uid}, {u"username"_s, username}, {u"email"_s, email},
                                                {u"fullName"_s, u"لجنة القياس"_s}, {u"role"_s, u"examCommittee"_s},
                                                {u"schoolIds"_s, QJsonArray{school}}})}))
        return 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
    } catch (const std::exception &e) {
        out() << "sign-in failed: " << e.what() << Qt::endl;
        return 1;
    }

    // A new question request of the committee's school, as the committee screens write one.
    const auto request = [&](const QString &id, int i) {
        return QVariantMap{{u"schoolId"_s, school},
                           {u"schoolIds"_s, QStringList{school}},
                           {u"title"_s, u"طلب أسئلة رقم "_s + QString::number(i)},
                           {u"teacherIds"_s, QStringList{u"t_"_s + run}},
                           {u"deliveredQuestionKeys"_s, QStringList()},
                           {u"status"_s, u"open"_s},
                           {u"requestId"_s, id},
                           {u"createdAt"_s, NorvoClock::isoNow()},
                           {u"updatedAt"_s, NorvoClock::isoNow()}};
    };
    // The caller's presence, as the chat writes it when a thread opens and closes.
    const auto presence = [&](int i) {
        return QVariantMap{{u"userUid"_s, uid},
                           {u"schoolId"_s, school},
                           {u"schoolIds"_s, QStringList{school}},
                           {u"activeThreadId"_s, i % 2 ? QString() : u"committee_chat_t_"_s + run},
                           {u"isActive"_s, i % 2 == 0},
                           {u"updatedAt"_s, NorvoClock::isoNow()}};
    };
    const auto requestRounds = [&](const QString &tag, int count, CommitteeRounds *rounds) {
        return committeeAlternate(
            count, rounds,
            [&](int i) {
                const QString id = run + tag + u"p"_s + QString::number(i);
                await(ExamCommitteeService::writeCommitteeDocument(kRequests, id, request(id, i), true));
            },
            [&](int i) {
                const QString id = run + tag + u"a"_s + QString::number(i);
                QVariantMap data = request(id, i);
                data.insert(u"committeeUid"_s, uid);
                return db.exec(kPlainUpsert, {kRequests.toUtf8(), id.toUtf8(), committeeJson(data)});
            });
    };
    const auto presenceRounds = [&](int count, CommitteeRounds *rounds) {
        return committeeAlternate(
            count, rounds,
            [&](int i) { await(ExamCommitteeService::_rpcWrite(kPresence, uid, presence(i), true)); },
            [&](int i) { return db.exec(kPlainUpsert, {kPresence.toUtf8(), uid.toUtf8(), committeeJson(presence(i))}); });
    };

    CommitteeRounds created_, merged;
    try {
        // Warm-up: connections, the server's and PostgreSQL's plans.
        if (!requestRounds(u"_w"_s, warmUp, nullptr) || !presenceRounds(warmUp, nullptr))
            return 1;
        if (!requestRounds(u"_"_s, writes, &created_) || !presenceRounds(writes, &merged))
            return 1;
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        return 1;
    }
    NorvoBackend::shutdown();

    // What the procedure wrote is there: every request, under the committee's own id.
    QList<QStringList> rows;
    if (!db.exec("SELECT count(*) FROM public.norvo_documents WHERE collection_path = $1 AND document_id LIKE $2 "
                 "AND data ->> 'committeeUid' = $3",
                 {kRequests.toUtf8(), startingWith(run + u"_p"_s).toUtf8(), uid.toUtf8()}, &rows))
        return 1;
    if (rows.value(0).value(0).toInt() != writes) {
        out() << "the procedure stored " << rows.value(0).value(0) << " requests, not " << writes << Qt::endl;
        return 1;
    }

    out() << "committee writes as a signed-in committee account, " << writes << " of each, beside plain upserts:"
          << Qt::endl;
    committeeReport(u"committee write, new request"_s, created_);
    committeeReport(u"committee write, presence merge"_s, merged);
    return 0;
}
