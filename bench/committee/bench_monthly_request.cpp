// A monthly plan request to the teachers of one school (150 by default) through the committee
// service, signed in as a committee of that school: the request and one message per teacher, each
// through the committee write procedure and its checks, and the push started. Beside it, the
// anchor: the same documents (the request and one message per teacher) written plainly through
// the document store as the service role. Figures are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_monthly_request [--teachers N] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// a committee account and its teachers (named after the run) and removes them, the requests, the
// anchor's documents and the recorded pushes at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "committee/exam_committee_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardPaths>


using namespace Qt::StringLiterals;

#include "../support/bench_db.h"

using namespace NorvoBench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int teacherCount = qMax(1, intArg(args, u"--teachers"_s, 150));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 10));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env || env->pgConn.isEmpty()) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString school = u"bench_monthly_school_"_s + run;
    const QString schoolName = u"مدرسة القياس"_s;
    const QString email = u"bench.monthly."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString committeeId = created->toObject().value(u"id"_s).toString();
    const QJsonObject committeeProfile{{u"role"_s, u"examCommittee"_s}, {u"uid"_s, committeeId}, {u"email"_s, email},
                                       {u"fullName"_s, u"لجنة القياس"_s}, {u"schoolIds"_s, QJsonArray{school}},
                                       {u"schoolNames"_s, QJsonArray{schoolName}}};
    QJsonArray setup{document(u"users"_s, committeeId, committeeProfile)};
    QList<QVariantMap> teachers;
    QStringList seededUsers{committeeId};
    for (int i = 0; i < teacherCount; ++i) {
        const QString id = run + u"_t"_s + QString::number(i);
        const QString name = u"مدرس "_s + QString::number(i);
        seededUsers << id;
        setup << document(u"users"_s, id, {{u"role"_s, u"teacher"_s}, {u"uid"_s, id}, {u"fullName"_s, name},
                                           {u"schoolId"_s, school}});
        teachers.append({{u"uid"_s, id}, {u"_documentId"_s, id}, {u"fullName"_s, name}});
    }

    // Everything the run leaves behind: its users, the committee's requests and messages, the
    // anchor's documents, the pushes to its teachers and the sign-in account.
    const auto cleanUp = [&] {
        Database db(env->pgConn);
        QByteArray users = "{";
        for (const QString &id : std::as_const(seededUsers))
            users += (users.size() > 1 ? ",\"" : "\"") + id.toUtf8() + '"';
        users += '}';
        const QByteArray committee = committeeId.toUtf8();
        return db.isOpen()
               && db.exec("DELETE FROM public.norvo_documents WHERE (collection_path = 'users' AND document_id = ANY($1::text[]))"
                          " OR (collection_path IN ('exam_monthly_plan_requests', 'exam_committee_messages')"
                          " AND data ->> 'committeeUid' = $2)"
                          " OR document_id LIKE $3",
                          {users, committee, (u"bench_anchor_"_s + run + u"_%"_s).toUtf8()})
               && db.exec("DELETE FROM norvo_local.pushes WHERE recipients::text LIKE $1",
                          {(u"%\""_s + run + u"_t%"_s).toUtf8()})
               && db.exec("DELETE FROM norvo_auth.users WHERE id = $1::uuid", {committee});
    };
    const auto finish = [&](int code) {
        if (NorvoBackend::isInitialized())
            NorvoBackend::shutdown();
        return cleanUp() ? code : 1;
    };
    if (!seed(*env, setup))
        return finish(1);

    const QDateTime start(QDate(2025, 3, 1), QTime(0, 0));
    const QDateTime end(QDate(2025, 3, 31), QTime(0, 0));
    const QVariantMap profile = committeeProfile.toVariantMap();

    std::vector<double> service, plain;
    NorvoBackendOptions options;
    options.persistSession = false;
    try {
        NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        // One round first, untimed: connections and the server's plans warm up.
        for (int r = -1; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const QString id = await(ExamCommitteeService::sendMonthlyPlanRequest(
                profile, end, u"الوحدة الثالثة"_s, school, schoolName, start, teachers));
            if (r >= 0)
                service.push_back(timer.nsecsElapsed() / 1e6);
            // Untimed: the next round starts from the same table.
            await(ExamCommitteeService::deleteMonthlyPlanRequest(id));
        }
        // Let the pushes still on their way arrive before the client goes.
        waitUntil([] { return false; }, 500);
        NorvoBackend::shutdown();

        // The anchor: the same documents as the service role, one plain whole write each.
        NorvoBackend::initialize(QUrl(env->url), env->serviceKey, options);
        const QString now = NorvoClock::isoNow();
        QVariantMap request{{u"committeeUid"_s, committeeId}, {u"committeeName"_s, u"لجنة القياس"_s},
                            {u"schoolIds"_s, QStringList{school}}, {u"schoolId"_s, school},
                            {u"startDate"_s, start}, {u"endDate"_s, end}, {u"status"_s, u"open"_s},
                            {u"createdAt"_s, now}, {u"updatedAt"_s, now}};
        QStringList ids;
        for (const QVariantMap &t : std::as_const(teachers))
            ids << t.value(u"uid"_s).toString();
        request.insert(u"teacherIds"_s, ids);
        for (int r = -1; r < rounds; ++r) {
            const QString prefix = u"bench_anchor_"_s + run + u'_' + QString::number(r + 1) + u'_';
            QElapsedTimer timer;
            timer.start();
            await(NorvoDocumentStore::set(u"exam_monthly_plan_requests"_s, prefix + u"request"_s, request, false));
            for (int i = 0; i < teachers.size(); ++i) {
                const QVariantMap message{
                    {u"recipientUid"_s, ids.at(i)}, {u"committeeUid"_s, committeeId},
                    {u"type"_s, u"monthlyPlanRequest"_s}, {u"requestId"_s, prefix + u"request"_s},
                    {u"title"_s, u"طلب خطة شهرية"_s}, {u"message"_s, u"يرجى إرسال الخطة الشهرية"_s},
                    {u"periodStart"_s, start}, {u"periodEnd"_s, end}, {u"isRead"_s, false},
                    {u"status"_s, u"pending"_s}, {u"createdAt"_s, now}, {u"updatedAt"_s, now}};
                await(NorvoDocumentStore::set(u"exam_committee_messages"_s, prefix + QString::number(i), message, false));
            }
            if (r >= 0)
                plain.push_back(timer.nsecsElapsed() / 1e6);
        }
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        return finish(1);
    }

    const QString figure = u"monthly request to "_s + QString::number(teacherCount) + u" teachers"_s;
    const QString anchor = QString::number(teacherCount + 1) + u" plain document-store writes (service role)"_s;
    out() << figure << ", " << rounds << " rounds:" << Qt::endl;
    result(figure + u" p50"_s, percentile(service, 0.5), u"ms"_s, anchor + u" p50"_s, percentile(plain, 0.5));
    result(figure + u" p99"_s, percentile(service, 0.99), u"ms"_s, anchor + u" p99"_s, percentile(plain, 0.99));
    return finish(0);
}
