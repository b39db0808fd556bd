#pragma once
// A session test whose cases sign the app's own client in as real accounts of the stand-in: an
// auth user with a users profile of the given fields.
#include "committee/exam_committee_service.h"
#include "local_backend/backend_probe.h"
#include "session_fixture.h"

struct CommitteeSignedInAccount
{
    QString id;
    QString username;
};

class CommitteeSignedInTest : public SessionTest
{
protected:
    static inline const QString kAccountPassword = u"committee-pass-1"_s;

    // The profile gets uid, username and email on top of the given fields; it is stored under the
    // user id unless another document id is given.
    CommitteeSignedInAccount makeAccount(const QString &username, QJsonObject profile, QString documentId = {})
    {
        CommitteeSignedInAccount a{account(email(username), kAccountPassword), username};
        profile.insert(u"uid"_s, a.id);
        profile.insert(u"username"_s, username);
        profile.insert(u"email"_s, email(username));
        seedUser(documentId.isEmpty() ? a.id : documentId, profile);
        return a;
    }

    // Signs the app's client in as the account, after whoever was signed in before.
    void signInAs(const CommitteeSignedInAccount &a)
    {
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        wait(AuthService::auth().signInWithEmailAndPassword(email(a.username), kAccountPassword));
        ASSERT_EQ(ExamCommitteeService::currentUid(), a.id);
    }

    static qint64 storedCount(const QByteArray &collection)
    {
        return BackendProbe::count("public.norvo_documents WHERE collection_path = '" + collection + "'");
    }

    // Every stored row as text, past the rules: two readings are equal only when nothing changed.
    static QByteArray allStoredText()
    {
        return BackendProbe::sql("SELECT coalesce(string_agg(path || ' ' || coalesce(data::text, '-') || ' ' || "
                                 "updated_at::text, E'\\n' ORDER BY path), '') FROM public.norvo_documents");
    }
};
