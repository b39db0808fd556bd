#pragma once
// The accounts and records of the monthly plan tests: a school s1 with its committee, a second
// committee of s1, an inactive one, one that names s1 only in schoolId, and two teachers of s1;
// monthly requests and their messages seeded as documents; the teacher's own calls of the write
// procedure over the wire.

#include "committee/exam_committee_service.h"
#include "fixed_time_zone.h"
#include "local_backend/backend_probe.h"
#include "session_fixture.h"
#include "wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>

struct PlansAccount
{
    QString id;
    QString username;
};

inline const QString kPlansPassword = u"plans-pass-1"_s;
inline const QString kPlansLocked = u"الخطة مرسلة ومقفلة. أرسل طلب تعديل مع السبب وانتظر موافقة اللجنة."_s;

class CommitteePlansTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        committee = make(u"plans.committee"_s, {{"role", "examCommittee"}, {"fullName", "لجنة النور"},
                                                {"schoolIds", QJsonArray{"s1"}}});
        partner = make(u"plans.partner"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
        inactive = make(u"plans.inactive"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1"}},
                                              {"isActive", false}});
        schoolIdOnly = make(u"plans.single"_s, {{"role", "examCommittee"}, {"schoolId", "s1"}});
        teacher = make(u"plans.teacher"_s, {{"role", "teacher"}, {"fullName", "أحمد علي"}, {"schoolId", "s1"},
                                            {"assignments", QJsonArray{QJsonObject::fromVariantMap(assignment())}}});
        otherTeacher = make(u"plans.other"_s, {{"role", "teacher"}, {"schoolId", "s1"}});
    }

    PlansAccount make(const QString &username, QJsonObject profile)
    {
        PlansAccount a{account(email(username), kPlansPassword), username};
        profile.insert(u"uid"_s, a.id);
        profile.insert(u"username"_s, username);
        profile.insert(u"email"_s, email(username));
        seedUser(a.id, profile);
        return a;
    }

    void signInAs(const PlansAccount &a)
    {
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        wait(AuthService::auth().signInWithEmailAndPassword(email(a.username), kPlansPassword));
        ASSERT_EQ(ExamCommitteeService::currentUid(), a.id);
    }

    static QVariantMap assignment()
    {
        return {{u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"مدرسة النور"_s}, {u"subject"_s, u"رياضيات"_s},
                {u"gradeId"_s, u"g4"_s},  {u"gradeName"_s, u"الرابع"_s},        {u"sectionId"_s, u"c2"_s},
                {u"sectionName"_s, u"أ"_s}};
    }

    static QVariantMap profile() { return {{u"fullName"_s, u"أحمد علي"_s}}; }

    // A monthly request of the committee for March, seeded as its document.
    void seedRequest(const QString &id, const QJsonArray &teacherIds, const QJsonArray &schoolIds = {"s1"}) const
    {
        StandIn::seedDocument(u"exam_monthly_plan_requests"_s, id,
                              {{u"committeeUid"_s, committee.id}, {u"committeeName"_s, u"لجنة النور"_s},
                               {u"teacherIds"_s, teacherIds}, {u"schoolIds"_s, schoolIds},
                               {u"startDate"_s, u"2026-03-01T00:00:00.000Z"_s},
                               {u"endDate"_s, u"2026-03-31T00:00:00.000Z"_s}});
    }

    void seedRequestMessage(const QString &id, const QString &requestId, const PlansAccount &to,
                            const QString &type = u"monthlyPlanRequest"_s) const
    {
        StandIn::seedDocument(u"exam_committee_messages"_s, id,
                              {{u"recipientUid"_s, to.id}, {u"committeeUid"_s, committee.id}, {u"type"_s, type},
                               {u"requestId"_s, requestId}, {u"schoolIds"_s, QJsonArray{"s1"}},
                               {u"isRead"_s, false}, {u"status"_s, u"pending"_s}});
    }

    // The teacher's sent plans of a request, as the server holds them.
    static QList<QVariantMap> storedPlans(const QString &collection)
    {
        const QByteArray rows = BackendProbe::sql(
            "SELECT coalesce(json_agg(json_build_object('id', document_id, 'data', data) ORDER BY created_at), '[]') "
            "FROM public.norvo_documents WHERE collection_path = '" + collection.toUtf8() + "'");
        QList<QVariantMap> out;
        for (const QVariant &row : QJsonDocument::fromJson(rows).toVariant().toList()) {
            QVariantMap data = row.toMap().value(u"data"_s).toMap();
            data.insert(u"_documentId"_s, row.toMap().value(u"id"_s));
            out.append(data);
        }
        return out;
    }

    // Every committee record as text: two readings are equal only when none of them changed.
    static QByteArray committeeRecordsText()
    {
        return BackendProbe::sql(
            "SELECT coalesce(string_agg(path || ' ' || data::text || ' ' || updated_at::text, E'\\n' ORDER BY path), '') "
            "FROM public.norvo_documents WHERE collection_path IN ('exam_committee_messages', "
            "'exam_monthly_plan_requests', 'exam_monthly_plan_edit_requests', 'teacher_monthly_plans', "
            "'teacher_annual_plans', 'exam_question_requests', 'exam_committee_chat_presence')");
    }

    // One call of the write procedure with the account's own token, past the client.
    static StandIn::HttpResult writeAs(const PlansAccount &a, const QString &collection, const QString &id,
                                       const QVariantMap &data, bool merge = true)
    {
        return StandIn::postJson(u"/rest/v1/rpc/norvo_exam_committee_write"_s,
                                 QJsonObject{{u"p_collection"_s, collection}, {u"p_document_id"_s, id},
                                             {u"p_data"_s, QJsonObject::fromVariantMap(data)}, {u"p_merge"_s, merge}},
                                 BackendProbe::userToken(a.id, 600));
    }

    // The bodies of the pushes sent so far, once at least `count` have arrived.
    static QList<QJsonObject> pushBodies(int count)
    {
        EXPECT_TRUE(waitFor([count] { return StandIn::pushes().size() >= count; })) << "pushes: " << count;
        QList<QJsonObject> out;
        for (const QJsonValue &p : StandIn::pushes())
            out.append(p.toObject().value(u"body"_s).toObject());
        return out;
    }

    static QStringList sortedIds(const QJsonArray &ids)
    {
        QStringList out;
        for (const QJsonValue &v : ids)
            out << v.toString();
        out.sort();
        return out;
    }

    FixedTimeZone zone;
    PlansAccount committee, partner, inactive, schoolIdOnly, teacher, otherTeacher;
};
