#pragma once
// Transport cases as the real roles meet the stand-in: contractors (profile and contractor record),
// a school's manager, drivers and students, signed in through the app's own client.
#include "backend/rest_client.h"
#include "services/firebase_auth.h"
#include "session_fixture.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

struct TransportAccount
{
    QString uid;
    QString username;
};

class TransportAccountsTest : public SessionTest
{
protected:
    static inline const QString kPassword = u"transport-pass-1"_s;

    // An auth user with a users profile of the given fields (uid, username, email added), stored
    // under its user id.
    TransportAccount makeAccount(const QString &username, QJsonObject profile)
    {
        TransportAccount a{account(email(username), kPassword), username};
        profile.insert(u"uid"_s, a.uid);
        profile.insert(u"username"_s, username);
        profile.insert(u"email"_s, email(username));
        seedUser(a.uid, profile);
        return a;
    }

    // A contractor serving the schools: its profile and its transport_contractors record.
    TransportAccount makeContractor(const QString &username, const QString &contractorId, const QJsonArray &schools)
    {
        const TransportAccount a = makeAccount(username, {{u"role"_s, u"contractor"_s},
                                                          {u"fullName"_s, u"متعهد "_s + username},
                                                          {u"contractorId"_s, contractorId},
                                                          {u"schoolId"_s, schools.first()},
                                                          {u"schoolIds"_s, schools},
                                                          {u"isActive"_s, true}});
        StandIn::seedDocument(u"transport_contractors"_s, contractorId,
                              {{u"contractorId"_s, contractorId},
                               {u"uid"_s, a.uid},
                               {u"fullName"_s, u"متعهد "_s + username},
                               {u"username"_s, username},
                               {u"schoolId"_s, schools.first()},
                               {u"schoolIds"_s, schools},
                               {u"isActive"_s, true}});
        return a;
    }

    TransportAccount makeManager(const QString &username, const QString &schoolId)
    {
        return makeAccount(username, {{u"role"_s, u"manager"_s},
                                      {u"fullName"_s, u"مدير"_s},
                                      {u"schoolId"_s, schoolId},
                                      {u"schoolIds"_s, QJsonArray{schoolId}},
                                      {u"isActive"_s, true}});
    }

    static void seedStudent(const QString &id, const QString &schoolId, const QString &name,
                            const QString &grade = u"الأول"_s, const QString &section = u"أ"_s)
    {
        StandIn::seedDocument(u"students"_s, id,
                              {{u"schoolId"_s, schoolId},
                               {u"fullName"_s, name},
                               {u"gradeId"_s, u"g-"_s + grade},
                               {u"gradeName"_s, grade},
                               {u"sectionId"_s, u"sec-"_s + section},
                               {u"sectionName"_s, section}});
    }

    void signInAs(const TransportAccount &a)
    {
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        wait(AuthService::auth().signInWithEmailAndPassword(email(a.username), kPassword));
        ASSERT_EQ(currentUid(), a.uid);
    }

    static QVariant rpc(const QString &name, QVariantMap arguments)
    {
        return wait(NorvoBackend::instance().rest().rpc(name, std::move(arguments)));
    }

    // Every stored document as text, read with the service key past the rules: two readings are
    // equal only when nothing was written in between.
    static QByteArray allStoredText()
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=path,data,updated_at&order=path.asc"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        return result.body;
    }

    // The ids of a collection's stored documents.
    static QStringList storedIds(const QString &collection)
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=document_id&order=document_id.asc&collection_path=eq."_s + collection;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        QStringList ids;
        for (const QJsonValue &row : StandIn::http(r).array())
            ids << row.toObject().value(u"document_id"_s).toString();
        return ids;
    }

    // A statement run on the stand-in's database by psql (the stand-in's own tables outside the
    // documents, such as the students' home points).
    static void runSql(const QString &statement) { sqlText(statement); }

    // The unaligned output of a statement run by psql; empty (and a failure) when it fails.
    static QString sqlText(const QString &statement)
    {
        const QString psql = QStandardPaths::findExecutable(u"psql"_s);
        if (psql.isEmpty()) {
            ADD_FAILURE() << "psql is needed to reach the stand-in's own tables";
            return {};
        }
        QProcess process;
        process.start(psql, {u"-X"_s, u"-q"_s, u"-A"_s, u"-t"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, StandIn::env().pgConn,
                             u"-c"_s, statement});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            ADD_FAILURE() << process.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
};
