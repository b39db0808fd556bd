// The read path under the row policies: the compiled read checks answer as the rules do, they follow
// the rules when these change, and a signed-in read filters and pages through the indexes.
#include "backend_probe.h"
#include "signed_in_account.h"
#include "standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ReadPlanTest : public StandInTest
{
protected:
    // Documents through the seeding control in one request, so that the stand-in sees a bulk write.
    static void seedMany(const QString &collection, int count, const std::function<QJsonObject(int)> &data)
    {
        QJsonArray items;
        for (int i = 0; i < count; ++i)
            items.append(QJsonObject{{u"collection"_s, collection},
                                     {u"id"_s, u"d%1"_s.arg(i, 5, 10, QLatin1Char('0'))},
                                     {u"data"_s, data(i)}});
        StandIn::Request r;
        r.method = "POST";
        r.path = u"/__test/documents"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.body = QJsonDocument(items).toJson(QJsonDocument::Compact);
        ASSERT_EQ(StandIn::http(r).status, 204);
    }

    // The plan the stand-in would run for a REST read of the document table, as the caller.
    static QByteArray planOf(const QString &query, const QByteArray &token)
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?"_s + query;
        r.bearer = token;
        r.headers = {{"Accept", "application/vnd.pgrst.plan+text"}};
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        return result.body;
    }
};

// Every caller kind against documents that name each caller, each school form and the secret
// fields, in every collection with read rules: the compiled checks and the rules agree on whether
// the row is read and on what of it is shown, to a reader and to the write guard.
TEST_F(ReadPlanTest, CompiledChecksAnswerAsTheRules)
{
    StandIn::seedDocument(u"students"_s, u"st1"_s, QJsonObject{{u"schoolId"_s, u"S1"_s}});
    StandIn::seedDocument(u"students"_s, u"st2"_s, QJsonObject{{u"schoolId"_s, u" S2 "_s}});
    // st1 rides with the driver below; st2's link names it but is off.
    StandIn::seedDocument(u"transport_assignments"_s, u"st1"_s,
                          QJsonObject{{u"transportEnabled"_s, true}, {u"driverUid"_s, u"a0000000-0000-0000-0000-000000000008"_s}});
    StandIn::seedDocument(u"transport_assignments"_s, u"st2"_s,
                          QJsonObject{{u"transportEnabled"_s, false}, {u"driverUid"_s, u"a0000000-0000-0000-0000-000000000008"_s}});
    const QByteArray mismatches = BackendProbe::sql(R"SQL(
WITH callers(c) AS (VALUES
    ('{"service":false,"uid":null,"email":"","role":"","admin":false,"username":"","studentId":"","studentSchool":"","schools":[]}'::jsonb),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000001","email":"admin@dovrane.school","role":"superAdmin","admin":true,"username":"admin","studentId":"","studentSchool":"","schools":[]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000002","email":"manager@dovrane.school","role":"manager","admin":false,"username":"manager","studentId":"","studentSchool":"","schools":["S1"]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000003","email":"teacher@dovrane.school","role":"teacher","admin":false,"username":"teacher","studentId":"","studentSchool":"","schools":["S1","S3"]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000004","email":"stu@dovrane.school","role":"student","admin":false,"username":"stu","studentId":"st1","studentSchool":"S1","schools":["S1"]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000005","email":"c@x.y","role":"examCommittee","admin":false,"username":"c","studentId":"","studentSchool":"","schools":["S1","S3"]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000006","email":"s@x.y","role":"supervisor","admin":false,"username":"","studentId":"","studentSchool":"","schools":["S2"]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000009","email":"i@x.y","role":"investor","admin":false,"username":"i","studentId":"","studentSchool":"","schools":["S1"],"investors":["inv1"]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000010","email":"m@x.y","role":"monitor","admin":false,"username":"m","studentId":"","studentSchool":"","schools":["S2"],"follows":"a0000000-0000-0000-0000-000000000009"}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000007","email":"n@x.y","role":"","admin":false,"username":"","studentId":"","studentSchool":"","schools":[]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000008","email":"d@x.y","role":"driver","admin":false,"username":"d","studentId":"","studentSchool":"","schools":["S1"]}')
), uids AS (
    SELECT DISTINCT c ->> 'uid' AS u FROM callers WHERE c ->> 'uid' IS NOT NULL
), colls AS (
    SELECT collection AS coll FROM norvo_access.rules WHERE operation = 'read'
    UNION SELECT collection FROM norvo_access.secret_fields
    UNION SELECT 'no_rules_here'
), fields AS (
    SELECT DISTINCT r.collection AS coll, f FROM norvo_access.rules r, unnest(r.scope_fields) f
    WHERE r.operation = 'read'
    UNION SELECT coll, 'schoolId' FROM colls
    UNION SELECT coll, 'schoolIds' FROM colls
), vals(v) AS (
    SELECT to_jsonb(u) FROM uids UNION ALL VALUES ('["a0000000-0000-0000-0000-000000000003"]'::jsonb)
    UNION ALL VALUES ('"S1"'::jsonb), ('" S1 "'), ('["S3", " S1"]'), ('"S2"'), ('["", "S2"]'), ('null'), ('7')
), shown AS (
    SELECT coalesce(jsonb_object_agg(f, 1), '{}'::jsonb) AS extra
    FROM (SELECT DISTINCT unnest(fields) AS f FROM norvo_access.rules WHERE fields IS NOT NULL) x
), docs AS (
    SELECT f.coll, 'doc' AS id, jsonb_build_object(f.f, v.v, 'password', 'p', 'platformPassword', 'q', 'other', 1) || s.extra AS d
    FROM fields f, vals v, shown s
    UNION ALL SELECT coll, u, '{"a": 1, "password": "p", "schoolId": "S1"}'::jsonb FROM colls, uids
    UNION ALL SELECT coll, i, '{"a": 1}' FROM colls, unnest(ARRAY['st1', 'S1', 'S3']) i
    UNION ALL SELECT coll, 'x', d FROM colls, unnest(ARRAY['{"studentId": "st1"}', '{"studentId": " st2 "}',
        '{"studentId": 5}', '{"email": "TEACHER@dovrane.school "}', '{"username": "stu"}', '{"username": " Teacher"}',
        '{"userUid": "a0000000-0000-0000-0000-000000000004"}', '{"_deleted": true, "schoolId": "S1"}',
        '{"assignments": [{"schoolId": " S3 "}]}', '{"assignments": [{"schoolId": "S2"}, "S1", {"schoolId": 1}]}',
        '{"assignments": {"schoolId": "S1"}}', '{"managerEmail": " MANAGER@dovrane.school "}',
        '{"managerEmail": "teacher@dovrane.school"}', '{"managerEmail": ""}',
        '{"role": "examCommittee", "schoolIds": ["S2"]}', '{"role": "founder", "schoolIds": ["S3"]}',
        '{"isFounder": true, "schoolId": ""}', '{"appRole": "founder", "schoolId": "S2"}',
        '{"monitorInvestorId": " inv1 "}', '{"parentInvestorId": "inv2", "monitorInvestorId": ""}']::jsonb[]) d
    UNION ALL SELECT coll, 'x', '[1, 2]'::jsonb FROM colls
    UNION ALL SELECT coll, 'x', NULL FROM colls
), checked AS MATERIALIZED (
    -- Each check once per case (the answers below look at them more than once).
    SELECT c, coll, id, d,
           norvo_access.read_permits(c, coll, id, d) AS compiled_read,
           norvo_access.permits(c, 'read', coll, id, d) AS rule_read,
           norvo_access.read_data(c, coll, id, d) AS compiled_data,
           norvo_access.readable_data(c, coll, id, d) AS rule_data,
           -- What a read shows of a row the policy lets through.
           CASE WHEN norvo_access.read_shapes(coll) THEN norvo_access.read_data(c, coll, id, d) ELSE d END AS read_shown,
           -- What the write guard keeps of a stored row (NULL: the whole of it).
           coalesce(norvo_access.write_view(c, coll, id, d), d) AS write_shown
    FROM callers, docs
), judged AS MATERIALIZED (
    SELECT *, compiled_read IS DISTINCT FROM rule_read OR compiled_data IS DISTINCT FROM rule_data
              OR (rule_read AND read_shown IS DISTINCT FROM rule_data) OR write_shown IS DISTINCT FROM rule_data AS wrong
    FROM checked
)
SELECT count(*) FILTER (WHERE wrong)
       || ' of ' || count(*) || ' ' || coalesce(string_agg(CASE WHEN wrong
            THEN format('%s %s %s %s: %s/%s %s/%s %s %s', c ->> 'role', coll, id, d, compiled_read, rule_read,
                        compiled_data, rule_data, read_shown, write_shown) END, E'\n'), '')
FROM judged
)SQL");
    ASSERT_TRUE(mismatches.startsWith("0 of ")) << mismatches.left(4000).toStdString();
    EXPECT_GT(mismatches.mid(5).split(' ').value(0).toInt(), 5000) << "too few cases: " << mismatches.toStdString();
}

// The write rules likewise, for every caller kind and a switched-off account (its profile inactive)
// against documents that name each caller and each school and student form, in every collection
// with write rules: the row policies' compiled check agrees with permits() on every operation, and
// the guard's compiled change limits with the rules' own (no limit, or the fields they let change).
TEST_F(ReadPlanTest, CompiledWriteChecksAnswerAsTheRules)
{
    StandIn::seedDocument(u"students"_s, u"st1"_s, QJsonObject{{u"schoolId"_s, u"S1"_s}, {u"userUid"_s, u"a0000000-0000-0000-0000-000000000004"_s}});
    StandIn::seedDocument(u"students"_s, u"st2"_s, QJsonObject{{u"schoolId"_s, u" S2 "_s}});
    StandIn::seedDocument(u"users"_s, u"a0000000-0000-0000-0000-000000000011"_s,
                          QJsonObject{{u"uid"_s, u"a0000000-0000-0000-0000-000000000011"_s}, {u"role"_s, u"teacher"_s},
                                      {u"schoolId"_s, u"S1"_s}, {u"username"_s, u"off"_s}, {u"isActive"_s, false}});
    const QByteArray answers = BackendProbe::sql(R"SQL(
WITH callers(c) AS (VALUES
    ('{"service":false,"uid":null,"email":"","role":"","admin":false,"username":"","studentId":"","studentSchool":"","schools":[]}'::jsonb),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000001","email":"admin@dovrane.school","role":"superAdmin","admin":true,"username":"admin","studentId":"","studentSchool":"","schools":[]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000002","email":"manager@dovrane.school","role":"manager","admin":false,"username":"manager","studentId":"","studentSchool":"","schools":["S1"]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000003","email":"teacher@dovrane.school","role":"teacher","admin":false,"username":"teacher","studentId":"","studentSchool":"","schools":["S1","S3"]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000004","email":"stu@dovrane.school","role":"student","admin":false,"username":"stu","studentId":"st1","studentSchool":"S1","schools":["S1"]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000009","email":"i@x.y","role":"investor","admin":false,"username":"i","studentId":"","studentSchool":"","schools":["S1"],"investors":["inv1"]}'),
    ('{"service":false,"uid":"a0000000-0000-0000-0000-000000000007","email":"n@x.y","role":"","admin":false,"username":"","studentId":"","studentSchool":"","schools":[]}'),
    (norvo_access.caller_of('{"role":"authenticated","sub":"a0000000-0000-0000-0000-000000000011","email":"off@dovrane.school"}'))
), uids AS (
    SELECT DISTINCT c ->> 'uid' AS u FROM callers WHERE c ->> 'uid' IS NOT NULL
), colls AS (
    SELECT collection AS coll FROM norvo_access.rules WHERE operation <> 'read' UNION SELECT 'no_rules_here'
), ops(coll, op) AS (
    -- A collection's operations without rules are refused alike by both, as the last one shows.
    SELECT DISTINCT collection, operation FROM norvo_access.rules WHERE operation <> 'read'
    UNION SELECT 'no_rules_here', unnest(ARRAY['create', 'update', 'delete'])
), fields AS (
    -- The fields naming an account take the callers' ids, those naming a school the school forms.
    SELECT DISTINCT r.collection AS coll, f, r.scope IN ('school', 'school_student') AS of_school
    FROM norvo_access.rules r, unnest(r.scope_fields) f
    WHERE r.operation <> 'read' AND f NOT LIKE '\_%'
    UNION SELECT coll, 'schoolId', true FROM colls
    UNION SELECT coll, 'schoolIds', true FROM colls
), vals(v, of_school) AS (
    SELECT to_jsonb(u), false FROM uids UNION ALL VALUES ('["a0000000-0000-0000-0000-000000000003"]'::jsonb, false)
    UNION ALL VALUES ('"S1"'::jsonb, true), ('" S1 "', true), ('["S3", " S1"]', true), ('"S2"', true), ('["", "S2"]', true)
), docs AS (
    SELECT f.coll, 'doc' AS id, jsonb_build_object(f.f, v.v, 'other', 1) AS d FROM fields f JOIN vals v USING (of_school)
    UNION ALL SELECT coll, i, '{"a": 1, "schoolId": "S1"}'::jsonb FROM colls,
        unnest(ARRAY['a0000000-0000-0000-0000-000000000004', 'a0000000-0000-0000-0000-000000000011', 'S1']) i
    UNION ALL SELECT coll, 'x', d FROM colls, unnest(ARRAY['{"studentId": "st1"}', '{"studentId": " st2 ", "schoolId": "S1"}',
        '{"studentId": 5, "schoolId": "S1"}', '{"userUid": "a0000000-0000-0000-0000-000000000004", "schoolId": "S2"}',
        '{"email": "TEACHER@dovrane.school ", "username": "stu"}', '{"schoolId": "S1", "schoolIds": ["S2"]}',
        '{"assignments": [{"schoolId": "S2"}, "S1", {"schoolId": " S1 "}]}',
        '{"investorKey": "a0000000-0000-0000-0000-000000000009", "schoolId": "S1", "studentId": "st1"}',
        '{"investorKey": "a0000000-0000-0000-0000-000000000009"}']::jsonb[]) d
    UNION ALL SELECT coll, 'x', '[1, 2]'::jsonb FROM colls
    UNION ALL SELECT coll, 'x', NULL FROM colls
), checked AS MATERIALIZED (
    SELECT c, op, coll, id, d,
           norvo_access.write_permits(c, op, coll, id, d) AS compiled,
           norvo_access.permits(c, op, coll, id, d) AS ruled,
           CASE WHEN op <> 'delete' THEN norvo_access.write_changes(c, op, coll, id, d) END AS compiled_changes,
           CASE WHEN op <> 'delete' THEN (
               SELECT CASE WHEN bool_or(r.changes IS NULL) THEN NULL
                           ELSE coalesce(array_agg(DISTINCT f ORDER BY f) FILTER (WHERE f IS NOT NULL), '{}') END
               FROM norvo_access.rules r LEFT JOIN LATERAL unnest(r.changes) f ON true
               WHERE r.collection = coll AND r.operation = op
                 AND (cardinality(r.roles) = 0 OR (c ->> 'role') = ANY (r.roles))
                 AND norvo_access.in_scope(c, r.scope, r.scope_fields, docs.id, coalesce(d, '{}'::jsonb))) END AS ruled_changes
    FROM callers, docs JOIN ops USING (coll)
), views AS MATERIALIZED (
    -- What the guard keeps of a stored row, the switched-off account's too.
    SELECT c, coll, id, d, coalesce(norvo_access.write_view(c, coll, id, d), d) AS kept,
           norvo_access.readable_data(c, coll, id, d) AS shown
    FROM callers, docs
), wrong_views AS (
    SELECT count(*) FILTER (WHERE kept IS DISTINCT FROM shown) AS n,
           coalesce(string_agg(CASE WHEN kept IS DISTINCT FROM shown
                                    THEN format('%s view %s %s %s: %s/%s', c ->> 'role', coll, id, d, kept, shown) END, E'\n'), '') AS cases
    FROM views
), judged AS MATERIALIZED (
    SELECT *, compiled IS DISTINCT FROM ruled
              OR (op <> 'delete' AND CASE WHEN compiled_changes IS NULL THEN NULL
                                          ELSE coalesce((SELECT array_agg(DISTINCT x ORDER BY x) FROM unnest(compiled_changes) x), '{}') END
                                     IS DISTINCT FROM ruled_changes) AS wrong
    FROM checked
)
SELECT count(*) FILTER (WHERE wrong) + (SELECT n FROM wrong_views) || ' ' || count(*) || ' ' || count(*) FILTER (WHERE ruled) || ' '
       || count(*) FILTER (WHERE ruled AND coalesce((c ->> 'off')::boolean, false)) || ' '
       || count(*) FILTER (WHERE ruled_changes IS NOT NULL AND cardinality(ruled_changes) > 0) || ' '
       || coalesce(string_agg(CASE WHEN wrong THEN format('%s %s %s %s %s: %s/%s %s/%s', c ->> 'role', op, coll, id, d,
                                                            compiled, ruled, compiled_changes, ruled_changes) END, E'\n'), '')
       || (SELECT cases FROM wrong_views)
FROM judged
)SQL");
    const QList<QByteArray> parts = answers.split(' ');
    ASSERT_GE(parts.size(), 5) << answers.left(4000).toStdString();
    EXPECT_EQ(parts.at(0), "0") << answers.left(4000).toStdString();
    EXPECT_GT(parts.at(1).toInt(), 5000) << "too few cases: " << answers.left(200).toStdString();
    // Writes both let through and refused, none of them by the switched-off account, and limited
    // changes among the answers.
    EXPECT_GT(parts.at(2).toInt(), 1000) << answers.left(200).toStdString();
    EXPECT_EQ(parts.at(3), "0") << answers.left(200).toStdString();
    EXPECT_GT(parts.at(4).toInt(), 0) << answers.left(200).toStdString();
}

// The own key of a record that names no school, which only write rules use today: compiled as a
// read rule, it answers as the rules do for keys, school fields and accountants of every form.
TEST_F(ReadPlanTest, TheOwnKeyWithoutSchoolCompilesAsTheRule)
{
    StandIn::seedDocument(u"schools"_s, u"S1"_s, QJsonObject{{u"name"_s, u"one"_s}});
    StandIn::seedDocument(u"schools"_s, u"S2"_s, QJsonObject{{u"name"_s, u"two"_s}});
    BackendProbe::sql("INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, added_by_test) "
                      "VALUES ('probe_hand_overs', 'read', '{investor}', 'own', '{_ownKeyNoSchool}', true)");
    const QByteArray answers = BackendProbe::sql(R"SQL(
WITH callers(c) AS (VALUES
    ('{"service":false,"uid":"k1","email":"","role":"investor","admin":false,"username":"","studentId":"","studentSchool":"","schools":["S1"]}'::jsonb),
    ('{"service":false,"uid":"k2","email":"","role":"investor","admin":false,"username":"","studentId":"","studentSchool":"","schools":[]}'),
    ('{"service":false,"uid":"k1","email":"","role":"manager","admin":false,"username":"","studentId":"","studentSchool":"","schools":["S1"]}'),
    ('{"service":false,"uid":null,"email":"","role":"","admin":false,"username":"","studentId":"","studentSchool":"","schools":[]}')
), keys(k) AS (VALUES ('{"investorKey": "k1"}'::jsonb), ('{"investorKey": " k1"}'), ('{"investorKey": ["k1"]}'), ('{}')
), places(p) AS (VALUES ('{}'::jsonb), ('{"schoolId": "", "schoolName": ""}'), ('{"schoolId": null}'),
    ('{"schoolId": " \t\u00a0"}'), ('{"schoolId": "S1"}'), ('{"schoolId": "S2"}'), ('{"schoolId": 7}'),
    ('{"schoolName": "two"}'), ('{"schoolName": "\u3000"}'), ('{"schoolName": false}'),
    ('{"accountantId": "k1"}'), ('{"accountantId": "S1"}'), ('{"accountantId": "\u2003S2"}'), ('{"accountantId": 5}')
), checked AS (
    SELECT c, k || p AS d,
           norvo_access.read_permits(c, 'probe_hand_overs', 'x', k || p) AS compiled,
           norvo_access.permits(c, 'read', 'probe_hand_overs', 'x', k || p) AS ruled
    FROM callers, keys, places
)
SELECT count(*) FILTER (WHERE compiled IS DISTINCT FROM ruled) || ' ' || count(*) FILTER (WHERE ruled) || ' '
       || count(*) FILTER (WHERE NOT ruled) || ' '
       || coalesce(string_agg(CASE WHEN compiled IS DISTINCT FROM ruled THEN format('%s %s: %s/%s', c, d, compiled, ruled) END,
                              E'\n'), '')
FROM checked
)SQL");
    const QList<QByteArray> parts = answers.split(' ');
    ASSERT_GE(parts.size(), 3) << answers.toStdString();
    EXPECT_EQ(parts.at(0), "0") << answers.toStdString();
    // The first caller's own exact key without a school in each blank form, and with itself, its
    // own school or no school's id as the accountant.
    EXPECT_EQ(parts.at(1).toInt(), 8) << answers.toStdString();
    EXPECT_GT(parts.at(2).toInt(), 200) << answers.toStdString();
}

// The scopes of records that name a student (school_student, the own key naming no student), a
// content request among the notices and a listed document, which only write rules or one collection
// use today: compiled as read rules, they answer as the rules do for students named by record or by
// account, of the caller's school, another school or none.
TEST_F(ReadPlanTest, TheRecordStudentScopesCompileAsTheRules)
{
    StandIn::seedDocument(u"students"_s, u"st1"_s, QJsonObject{{u"schoolId"_s, u"S1"_s}, {u"userUid"_s, u"u1"_s}});
    StandIn::seedDocument(u"students"_s, u"st2"_s, QJsonObject{{u"schoolId"_s, u" S2 "_s}});
    StandIn::seedDocument(u"students"_s, u"st3"_s, QJsonObject{{u"name"_s, u"no school"_s}});
    StandIn::seedDocument(u"users"_s, u"u2"_s, QJsonObject{{u"role"_s, u"student"_s}, {u"schoolId"_s, u"S2"_s}});
    StandIn::seedDocument(u"users"_s, u"u3"_s, QJsonObject{{u"role"_s, u"student"_s}, {u"studentId"_s, u"st2"_s}});
    StandIn::seedDocument(u"users"_s, u"u4"_s, QJsonObject{{u"role"_s, u"monitor"_s}, {u"schoolId"_s, u"S2"_s}});
    BackendProbe::sql("INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, added_by_test) VALUES "
                      "('probe_records', 'read', '{investor}', 'school_student', '{schoolId,_student}', true), "
                      "('probe_payments', 'read', '{}', 'school_student', '{schoolId,schoolIds}', true), "
                      "('probe_ledger', 'read', '{investor}', 'own', '{_ownKeyNoStudent}', true), "
                      "('probe_requests', 'read', '{monitor}', 'school', '{_contentRequest}', true), "
                      "('probe_settings', 'read', '{}', 'document', '{release,\" spaced\"}', true)");
    const QByteArray answers = BackendProbe::sql(R"SQL(
WITH callers(c) AS (VALUES
    ('{"service":false,"uid":"k1","email":"","role":"investor","admin":false,"username":"","studentId":"","studentSchool":"","schools":["S1"]}'::jsonb),
    ('{"service":false,"uid":"k2","email":"","role":"monitor","admin":false,"username":"","studentId":"","studentSchool":"","schools":["S1","S2"]}'),
    ('{"service":false,"uid":null,"email":"","role":"","admin":false,"username":"","studentId":"","studentSchool":"","schools":[]}')
), colls(coll) AS (VALUES ('probe_records'), ('probe_payments'), ('probe_ledger'), ('probe_requests')
), places(p) AS (VALUES ('{}'::jsonb), ('{"schoolId": "S1"}'), ('{"schoolId": " S1 "}'), ('{"schoolId": "S2"}'),
    ('{"schoolId": ""}'), ('{"schoolId": 7}'), ('{"schoolIds": ["S1", ""]}'), ('{"schoolIds": ["S1", "S2"]}'),
    ('{"schoolId": "S1", "schoolIds": [1]}'), ('{"investorKey": "k1"}'), ('{"investorKey": "k1", "schoolId": "S1"}'),
    ('{"type": "teacherSubmissionContentApprovalRequest", "schoolId": "S1"}'),
    ('{"type": "teacherSubmissionContentApprovalRequest", "schoolId": " S2"}'),
    ('{"type": "teacherSubmissionContentApprovalRequest"}'), ('{"type": "paymentReminder", "schoolId": "S1"}')
), students(s) AS (VALUES ('{}'::jsonb), ('{"studentId": "st1"}'), ('{"studentId": " st2"}'), ('{"studentId": "st3"}'),
    ('{"studentId": "gone"}'), ('{"studentId": 5}'), ('{"userUid": "u1"}'), ('{"userUid": " u2 "}'), ('{"userUid": "u3"}'),
    ('{"userUid": "u4"}'), ('{"userUid": ["u2"]}'), ('{"studentId": "st1", "userUid": "u2"}')
), cases AS (
    SELECT c, coll, 'x' AS id, p || s AS d FROM callers, colls, places, students
    UNION ALL SELECT c, 'probe_settings', id, p FROM callers, unnest(ARRAY['x', 'release', ' spaced', 'release ']) id,
        (VALUES ('{}'::jsonb), ('{"schoolId": "S1"}')) v(p)
), checked AS (
    SELECT c, coll, id, d,
           norvo_access.read_permits(c, coll, id, d) AS compiled,
           norvo_access.permits(c, 'read', coll, id, d) AS ruled
    FROM cases
)
SELECT count(*) FILTER (WHERE compiled IS DISTINCT FROM ruled) || ' '
       || count(*) FILTER (WHERE ruled AND coll = 'probe_records') || ' '
       || count(*) FILTER (WHERE ruled AND coll = 'probe_ledger') || ' '
       || count(*) FILTER (WHERE ruled AND coll = 'probe_requests') || ' '
       || count(*) FILTER (WHERE ruled AND coll = 'probe_settings') || ' '
       || coalesce(string_agg(CASE WHEN compiled IS DISTINCT FROM ruled THEN format('%s %s %s: %s/%s', c, coll, d, compiled, ruled) END,
                              E'\n'), '')
FROM checked
)SQL");
    const QList<QByteArray> parts = answers.split(' ');
    ASSERT_GE(parts.size(), 5) << answers.toStdString();
    EXPECT_EQ(parts.at(0), "0") << answers.toStdString();
    // The investor of S1: a record of S1 (or of no school, by its S1 student) naming only its own
    // student, a student of no school, a record of none or nothing; the student of S2 by record or
    // account, a number or a list school id, refuse it.
    EXPECT_GT(parts.at(1).toInt(), 0) << answers.toStdString();
    // Its own key naming no student (or a supervisor's account): places with its key, students that
    // find no student account.
    EXPECT_GT(parts.at(2).toInt(), 0) << answers.toStdString();
    // The requests of S1 and S2 for the supervisor, for every student form.
    EXPECT_EQ(parts.at(3).toInt(), 2 * 12) << answers.toStdString();
    // Both listed ids exactly, for every caller (the public key too) and data.
    EXPECT_EQ(parts.at(4).toInt(), 2 * 3 * 2) << answers.toStdString();
}

// A rule a test adds opens its collection at once, and the reset closes it again.
TEST_F(ReadPlanTest, ChecksFollowTheRulesAsTheyChange)
{
    const SignedInAccount reader = signedInAccount(u"reader"_s, u"teacher"_s);
    StandIn::seedDocument(u"probe_notes"_s, u"n1"_s, QJsonObject{{u"v"_s, 1}});
    const QString read = u"/rest/v1/norvo_documents?select=document_id&collection_path=eq.probe_notes"_s;
    EXPECT_EQ(StandIn::get(read, reader.token).array().size(), 0);
    StandIn::openCollections({u"probe_notes"_s});
    EXPECT_EQ(StandIn::get(read, reader.token).array().size(), 1);
    StandIn::reset();
    const SignedInAccount again = signedInAccount(u"reader"_s, u"teacher"_s);
    StandIn::seedDocument(u"probe_notes"_s, u"n1"_s, QJsonObject{{u"v"_s, 1}});
    EXPECT_EQ(StandIn::get(read, again.token).array().size(), 0);
}

// A manager's filtered read finds its rows through the data index, and a page after a key walks the
// collection's path index without sorting, though the row policy stands in between.
TEST_F(ReadPlanTest, SignedInReadsUseTheIndexes)
{
    const SignedInAccount manager = signedInAccount(u"manager"_s, u"manager"_s);
    StandIn::seedDocument(u"users"_s, manager.id,
                          QJsonObject{{u"uid"_s, manager.id}, {u"username"_s, u"manager"_s}, {u"email"_s, manager.email},
                                      {u"role"_s, u"manager"_s}, {u"schoolId"_s, u"S1"_s}});
    seedMany(u"students"_s, 3000, [](int i) {
        return QJsonObject{{u"schoolId"_s, u"S1"_s}, {u"sectionId"_s, u"sec%1"_s.arg(i % 100)}, {u"n"_s, i}};
    });
    BackendProbe::sql("ANALYZE public.norvo_documents");

    const QByteArray filtered = planOf(u"select=path,data&collection_path=eq.students&data=cs.%7B%22sectionId%22:%22sec7%22%7D"_s,
                                       manager.token);
    // The containment index, or the section's own index, which gives the rows in path order.
    EXPECT_TRUE(filtered.contains("norvo_documents_data_contains_idx") || filtered.contains("norvo_documents_section_id_idx"))
        << filtered.toStdString();

    const QByteArray page = planOf(u"select=path,data&collection_path=eq.students&path=gt.students/d01000&order=path.asc&limit=1000"_s,
                                   manager.token);
    EXPECT_TRUE(page.contains("Index Scan")) << page.toStdString();
    EXPECT_FALSE(page.contains("Sort")) << page.toStdString();

    // And the rows themselves: the filter's 30 students of the section, all of the manager's school.
    const QJsonArray rows = StandIn::get(u"/rest/v1/norvo_documents?select=document_id&collection_path=eq.students"
                                         u"&data=cs.%7B%22sectionId%22:%22sec7%22%7D"_s,
                                         manager.token)
                                .array();
    EXPECT_EQ(rows.size(), 30);
}

// A page of a filtered read that matches much of a large collection walks an index in path order from
// its last path and stops after its rows, instead of fetching every remaining match through the
// containment index and sorting them; a list filter of students' ids reaches its rows through the
// index of that field.
TEST_F(ReadPlanTest, FilteredPagesWalkTheFieldIndexInPathOrder)
{
    const SignedInAccount manager = signedInAccount(u"manager"_s, u"manager"_s);
    StandIn::seedDocument(u"users"_s, manager.id,
                          QJsonObject{{u"uid"_s, manager.id}, {u"username"_s, u"manager"_s}, {u"email"_s, manager.email},
                                      {u"role"_s, u"manager"_s}, {u"schoolId"_s, u"S1"_s}});
    seedMany(u"attendance"_s, 6000, [](int i) {
        return QJsonObject{{u"schoolId"_s, i % 6 ? u"S1"_s : u"S2"_s}, {u"studentId"_s, u"st%1"_s.arg(i % 300)},
                           {u"attendanceType"_s, u"dailyGeneral"_s}, {u"status"_s, u"حاضر"_s}};
    });
    BackendProbe::sql("ANALYZE public.norvo_documents");

    const QString filter = u"collection_path=eq.attendance&data=cs.%7B%22schoolId%22:%22S1%22,"
                           u"%22attendanceType%22:%22dailyGeneral%22%7D"_s;
    const QByteArray page = planOf(u"select=path,data&"_s + filter + u"&path=gt.attendance/d03000&order=path.asc&limit=1000"_s,
                                   manager.token);
    EXPECT_TRUE(page.contains("Index Scan")) << page.toStdString();
    EXPECT_FALSE(page.contains("Sort")) << page.toStdString();
    EXPECT_FALSE(page.contains("Bitmap")) << page.toStdString();
    // The pages still hold exactly the filter's rows of the manager's school.
    const QJsonArray rows = StandIn::get(u"/rest/v1/norvo_documents?select=document_id&"_s + filter
                                             + u"&path=gt.attendance/d05000&order=path.asc"_s,
                                         manager.token)
                                .array();
    EXPECT_EQ(rows.size(), 833);

    const QString students = u"collection_path=eq.attendance&data-%3E%3EstudentId=in.(%22st1%22,%22st2%22)"_s;
    const QByteArray listed = planOf(u"select=path,data&"_s + students + u"&order=path.asc&limit=1000"_s, manager.token);
    EXPECT_TRUE(listed.contains("norvo_documents_student_id_idx")) << listed.toStdString();
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=document_id&"_s + students, manager.token).array().size(), 40);
}

// A read of fields inside the data, filtered on the data, works out the caller's view of each row
// once for its select and its filters alike: a field the caller may not see is neither shown nor
// matched, and the count is of the rows it reads.
TEST_F(ReadPlanTest, AReadOfFieldsShowsAndFiltersTheCallersView)
{
    const SignedInAccount manager = signedInAccount(u"fields.manager"_s, u"manager"_s);
    StandIn::seedDocument(u"users"_s, manager.id,
                          QJsonObject{{u"uid"_s, manager.id}, {u"username"_s, u"fields.manager"_s},
                                      {u"email"_s, manager.email}, {u"role"_s, u"manager"_s}, {u"schoolId"_s, u"S1"_s}});
    const SignedInAccount teacher = signedInAccount(u"fields.teacher"_s, u"teacher"_s);
    StandIn::seedDocument(u"users"_s, teacher.id,
                          QJsonObject{{u"uid"_s, teacher.id}, {u"username"_s, u"fields.teacher"_s},
                                      {u"email"_s, teacher.email}, {u"role"_s, u"teacher"_s}, {u"schoolId"_s, u"S1"_s}});
    seedMany(u"students"_s, 12, [](int i) {
        return QJsonObject{{u"schoolId"_s, i < 10 ? u"S1"_s : u"S2"_s}, {u"fullName"_s, u"طالب %1"_s.arg(i)},
                           {u"guardianPhone"_s, u"077%1"_s.arg(i)}};
    });

    const auto read = [](const QString &filter, const QByteArray &token) {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=path,f0:data-%3EfullName,f1:data-%3EguardianPhone"
                 u"&collection_path=eq.students&order=path.asc&"_s + filter;
        r.bearer = token;
        r.headers = {{"Prefer", "count=exact"}};
        return StandIn::http(r);
    };
    const QString ofSchool = u"data=cs.%7B%22schoolId%22:%22S1%22%7D"_s;
    for (const auto &[token, phoneShown] : {std::pair{manager.token, true}, std::pair{teacher.token, false}}) {
        SCOPED_TRACE(phoneShown ? "manager" : "teacher");
        const StandIn::HttpResult result = read(ofSchool, token);
        ASSERT_EQ(result.status, 200) << result.body.toStdString();
        const QJsonArray rows = result.array();
        ASSERT_EQ(rows.size(), 10);
        EXPECT_EQ(result.header("content-range"), "0-9/10");
        EXPECT_EQ(rows.at(3).toObject().value(u"f0"_s), u"طالب 3"_s);
        EXPECT_EQ(rows.at(3).toObject().value(u"f1"_s), phoneShown ? QJsonValue(u"0773"_s) : QJsonValue());
        // A filter on the hidden field finds nothing for the caller that may not see it.
        EXPECT_EQ(read(ofSchool + u"&data-%3E%3EguardianPhone=eq.0773"_s, token).array().size(), phoneShown ? 1 : 0);
    }
}

// The plan is the one the caller's read runs: with the row policy's check in it.
TEST_F(ReadPlanTest, ThePlanIsTheCallersWithItsRowPolicy)
{
    const SignedInAccount teacher = signedInAccount(u"planner"_s, u"teacher"_s);
    const QByteArray plan = planOf(u"select=path&collection_path=eq.students"_s, teacher.token);
    EXPECT_TRUE(plan.contains("norvo_documents")) << plan.toStdString();
    EXPECT_TRUE(plan.contains("read_permits")) << plan.toStdString();
}

} // namespace
