#pragma once
// The committee tests that drive the service as a real signed-in account.

#include "backend/backend_error.h"
#include "backend/json_codec.h"
#include "local_backend/backend_probe.h"
#include "session_fixture.h"

// A session test that signs the app's own client in as accounts it creates.
class CommitteeAccountTest : public SessionTest
{
protected:
    static QString accountPassword(const QString &username) { return u"pass-"_s + username; }

    // A backend account with a users profile of the given fields (uid, username and email added).
    static QString makeAccount(const QString &username, QJsonObject profile)
    {
        const QString id = account(email(username), accountPassword(username));
        profile.insert(u"uid"_s, id);
        profile.insert(u"username"_s, username);
        profile.insert(u"email"_s, email(username));
        seedUser(id, profile);
        return id;
    }

    // Signs the app's client in as the account, after whoever was signed in before.
    void signInAs(const QString &username)
    {
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        wait(AuthService::auth().signInWithEmailAndPassword(email(username), accountPassword(username)));
    }

    // Every stored document of a collection, read past the rules: id to data.
    static QVariantMap storedCollection(const QString &collection)
    {
        const QByteArray json = BackendProbe::sql(
            "SELECT coalesce(jsonb_object_agg(document_id, data), '{}')::text FROM public.norvo_documents "
            "WHERE collection_path = '" + collection.toUtf8() + "'");
        return NorvoJson::parse(json).toMap();
    }

    // The committee's collections as text: equal readings mean nothing was written.
    static QByteArray committeeRecordsText()
    {
        return BackendProbe::sql(
            "SELECT coalesce(string_agg(path || ' ' || data::text || ' ' || updated_at::text, E'\\n' ORDER BY path), '') "
            "FROM public.norvo_documents WHERE collection_path IN ('exam_committee_messages', "
            "'exam_monthly_plan_requests', 'exam_monthly_plan_edit_requests', 'teacher_monthly_plans', "
            "'exam_question_requests', 'notifications')");
    }
};
