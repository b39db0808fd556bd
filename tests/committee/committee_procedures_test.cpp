// The committee's procedures as real signed-in callers meet them over the wire: the write
// procedure's table of writes by caller, the plan lock and unlock cycle, chat presence, forged
// senders, request deletion, and the direct reads and writes of the committee collections.
#include "local_backend/backend_probe.h"
#include "standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What a test needs to act as one account: the id goes into document paths and payload fields, the
// token goes out as the bearer of each request. A default-constructed value has both empty, and
// the fixture uses it as the caller who never signed in.
struct CommitteeCaller
{
    QString id;
    QByteArray token;   // empty: the public key alone
};

// An auth user with a users profile of the given fields, signed in over the auth surface.
CommitteeCaller committeeCaller(const QString &name, QJsonObject profile)
{
    // Both credentials are built from the name, so callers made within one test need different
    // names.
    const QString email = name + u"@dovrane.school"_s;
    const QString password = u"pass-"_s + name;
    CommitteeCaller c;
    // The id comes from the auth reply and is used three times: as the uid field, as the id of the
    // users document and as the id the tests put into payloads. The profile therefore belongs to
    // the same account that the token below speaks for.
    c.id = StandIn::createUser(email, password).value(u"id"_s).toString();
    profile.insert(u"uid"_s, c.id);
    profile.insert(u"username"_s, name);
    profile.insert(u"email"_s, email);
    StandIn::seedDocument(u"users"_s, c.id, profile);
    c.token = StandIn::signIn(email, password).value(u"access_token"_s).toString().toUtf8();
    // A plain expectation, because the ASSERT macros can only return from void functions. After a
    // failed sign-in the caller goes on with an empty token and acts as the public key, so later
    // failures in the same test can stem from this one.
    EXPECT_FALSE(c.token.isEmpty()) << "sign-in of " << name.toStdString();
    return c;
}

// Posts the arguments as the JSON body to the named database function. It judges nothing: the
// tests read the status and the body themselves.
StandIn::HttpResult committeeRpc(const QString &function, const QJsonObject &arguments, const CommitteeCaller &caller)
{
    return StandIn::postJson(u"/rest/v1/rpc/"_s + function, arguments, caller.token);
}

StandIn::HttpResult committeeWrite(const CommitteeCaller &caller, const QString &collection, const QString &id,
                                   const QJsonObject &data, bool merge)
{
    // Argument names are part of the call, since the function is addressed by name with named
    // parameters. With p_merge true the fields left out of the data keep their stored values, as
    // the merge test below checks.
    return committeeRpc(u"norvo_exam_committee_write"_s,
                        {{u"p_collection"_s, collection}, {u"p_document_id"_s, id}, {u"p_data"_s, data},
                         {u"p_merge"_s, merge}},
                        caller);
}

// Every stored row as text, past the rules: two readings are equal only when nothing changed.
QByteArray committeeTableText()
{
    // In SQL a null operand makes the whole concatenation null, and string_agg skips nulls, so a
    // row without data would vanish from the text if it were not written as '-'. The update time
    // is included so that a rewrite with equal data still shows when it moves the time. Ordering
    // by path makes two readings comparable, and an empty table reads as an empty text.
    return BackendProbe::sql("SELECT coalesce(string_agg(path || ' ' || coalesce(data::text, '-') || ' ' || "
                             "updated_at::text, E'\\n' ORDER BY path), '') FROM public.norvo_documents");
}

QJsonObject committeeStored(const QString &path)
{
    // A missing row and a row without data both come back as '{}' and so as an empty object; use
    // the existence check below to tell whether a row is there. The path is joined into the SQL
    // literal as it stands, so it must hold no single quote.
    const QByteArray text = BackendProbe::sql(
        "SELECT coalesce((SELECT data::text FROM public.norvo_documents WHERE path = '" + path.toUtf8() + "'), '{}')");
    return QJsonDocument::fromJson(text).object();
}

bool committeeExists(const QString &path)
{
    // The probe's argument continues a FROM clause, which is why the table name carries its own
    // WHERE. The path must hold no single quote here either.
    return BackendProbe::count("public.norvo_documents WHERE path = '" + path.toUtf8() + "'") == 1;
}

// Builds the thread id from the teacher, the committee and the school, in that order. The
// procedures refuse a chat message whose threadId differs from what its own parties give, so a
// change of the format on either side makes the accepted chat writes fail.
QString committeeThreadId(const QString &teacher, const QString &committee, const QString &school)
{
    auto part = [](QString s) {
        // Qt counts Arabic letters as letters, hence the extra test for codes below 128. Letters
        // and digits of ASCII, the underscore and the hyphen stay, and each other UTF-16 unit
        // becomes one underscore: "a.b-1" turns into "a_b-1", and a three-letter Arabic word into
        // "___". The parameter is taken by value, so the caller's string is not changed.
        for (QChar &c : s)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-')
                c = u'_';
        return s;
    };
    return u"committee_chat_"_s + part(teacher) + u'_' + part(committee) + u'_' + part(school);
}

// The callers of the table.
enum class Who { Committee, CommitteeElsewhere, InactiveCommittee, Teacher, OtherTeacher, Student, PublicKey };

// The text goes into failure messages, where one table case runs through seven callers and the
// name tells which one failed. The switch has no default, so a compiler that checks enum switches
// can point out an enumerator added without a name.
const char *whoName(Who w)
{
    switch (w) {
    case Who::Committee: return "committee of s1";
    case Who::CommitteeElsewhere: return "committee of s2";
    case Who::InactiveCommittee: return "inactive committee of s1";
    case Who::Teacher: return "addressed teacher";
    case Who::OtherTeacher: return "teacher not addressed";
    case Who::Student: return "student";
    case Who::PublicKey: return "public key";
    }
    return "?";
}

// A school s1 and its committee, a committee of s2, an inactive committee of s1, two teachers of
// s1 (one addressed by the monthly request r1), a student; r1 with its message m1 to the teacher,
// the teacher's sent plan p1 and its pending unlock request e1.
class CommitteeProcedureTest : public StandInTest
{
public:
    // Public: the case tables build their writes from the fixture's accounts.
    void SetUp() override
    {
        // The base fixture prepares itself before any account is created or any document is
        // seeded.
        StandInTest::SetUp();
        // Committee profiles carry a list of schools in schoolIds, while teachers and the student
        // carry a single schoolId.
        committee = committeeCaller(u"cm1"_s, {{u"role"_s, u"examCommittee"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
        elsewhere = committeeCaller(u"cm2"_s, {{u"role"_s, u"examCommittee"_s}, {u"schoolIds"_s, QJsonArray{u"s2"_s}}});
        // Same role and same school as the first committee; only isActive differs, so a refusal of
        // this caller where the first one is accepted comes down to that flag.
        inactive = committeeCaller(u"cm3"_s, {{u"role"_s, u"examCommittee"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}},
                                              {u"isActive"_s, false}});
        teacher = committeeCaller(u"tc1"_s, {{u"role"_s, u"teacher"_s}, {u"schoolId"_s, u"s1"_s}});
        // Shares role and school with the first teacher but is named in none of the seeded
        // requests. It shows that belonging to the school is not enough where a request has to
        // address the teacher.
        otherTeacher = committeeCaller(u"tc2"_s, {{u"role"_s, u"teacher"_s}, {u"schoolId"_s, u"s1"_s}});
        student = committeeCaller(u"st1"_s, {{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s}});

        // The documents are seeded directly and not through the write procedure, so the starting
        // state does not depend on the rules that the tests examine. The request names its owner
        // in committeeUid and the teachers it addresses in teacherIds.
        StandIn::seedDocument(u"exam_monthly_plan_requests"_s, u"r1"_s,
                              {{u"committeeUid"_s, committee.id}, {u"teacherIds"_s, QJsonArray{teacher.id}},
                               {u"schoolIds"_s, QJsonArray{u"s1"_s}}, {u"schoolId"_s, u"s1"_s}, {u"status"_s, u"open"_s},
                               {u"startDate"_s, u"2025-03-01T00:00:00.000Z"_s}});
        StandIn::seedDocument(u"exam_committee_messages"_s, u"m1"_s,
                              {{u"recipientUid"_s, teacher.id}, {u"committeeUid"_s, committee.id},
                               {u"type"_s, u"monthlyPlanRequest"_s}, {u"requestId"_s, u"r1"_s},
                               {u"schoolIds"_s, QJsonArray{u"s1"_s}}, {u"isRead"_s, false}, {u"status"_s, u"pending"_s}});
        // The list of delivered keys starts empty, so a key found there later was put there by the
        // write under test.
        StandIn::seedDocument(u"exam_question_requests"_s, u"q0"_s,
                              {{u"committeeUid"_s, committee.id}, {u"teacherIds"_s, QJsonArray{teacher.id}},
                               {u"schoolIds"_s, QJsonArray{u"s1"_s}}, {u"deliveredQuestionKeys"_s, QJsonArray{}}});
        // Assignment k1 of r1, pages 1 to 10, already submitted. The lock tests try to replace
        // exactly this plan, and a second plan for the same request and key is refused because
        // this one exists.
        StandIn::seedDocument(u"teacher_monthly_plans"_s, u"p1"_s, plan(u"r1"_s, u"k1"_s, 1, 10));
        // Being pending, e1 has two effects that the tests rely on: it does not yet unlock p1, and
        // it blocks another unlock request for that plan.
        StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, u"e1"_s,
                              {{u"planId"_s, u"p1"_s}, {u"requestId"_s, u"r1"_s}, {u"teacherId"_s, teacher.id},
                               {u"committeeUid"_s, committee.id}, {u"schoolId"_s, u"s1"_s}, {u"status"_s, u"pending"_s},
                               {u"createdAt"_s, u"2025-03-02T00:00:00.000Z"_s}});
    }

    QJsonObject plan(const QString &requestId, const QString &key, int from, int to) const
    {
        // The teacher is always the addressed one; a test that needs another owner overwrites
        // teacherId. The last argument fills both toPage and targetPage: plan(r1, k1, 2, 12) gives
        // fromPage 2, toPage 12 and targetPage 12.
        return {{u"requestId"_s, requestId}, {u"teacherId"_s, teacher.id}, {u"teacherName"_s, u"مدرس"_s},
                {u"assignmentKey"_s, key}, {u"schoolId"_s, u"s1"_s}, {u"subjectName"_s, u"رياضيات"_s},
                {u"fromPage"_s, from}, {u"toPage"_s, to}, {u"targetPage"_s, to}, {u"details"_s, u""_s},
                {u"status"_s, u"submitted"_s}, {u"resolutionType"_s, u""_s}, {u"resolutionReason"_s, u""_s},
                {u"compensationLessons"_s, QJsonArray{}}, {u"createdAt"_s, u"2025-03-01T08:00:00.000Z"_s},
                {u"updatedAt"_s, u"2025-03-01T08:00:00.000Z"_s}};
    }

    QJsonObject chatFromTeacher(const CommitteeCaller &sender, const QString &school = u"s1"_s) const
    {
        // The sender's id fills teacherUid, senderUid and the thread id together, so the message
        // agrees with itself whoever sends it. A committee or student using it still claims the
        // role of teacher under its own id, which is what the write table needs for its refusals.
        // For the public key the teacher part is empty, and the thread id begins with
        // "committee_chat__".
        return {{u"type"_s, u"committeeChat"_s}, {u"threadId"_s, committeeThreadId(sender.id, committee.id, school)},
                {u"teacherUid"_s, sender.id}, {u"teacherName"_s, u"مدرس"_s}, {u"committeeUid"_s, committee.id},
                {u"committeeName"_s, u"اللجنة"_s}, {u"senderUid"_s, sender.id}, {u"senderRole"_s, u"teacher"_s},
                {u"senderName"_s, u"مدرس"_s}, {u"recipientUid"_s, committee.id}, {u"schoolId"_s, school},
                {u"schoolIds"_s, QJsonArray{school}}, {u"title"_s, u"مراسلة اللجنة"_s}, {u"message"_s, u"سلام"_s},
                {u"isRead"_s, false}, {u"createdAt"_s, u"2025-03-05T08:00:00.000Z"_s},
                {u"updatedAt"_s, u"2025-03-05T08:00:00.000Z"_s}};
    }

    const CommitteeCaller &caller(Who w) const
    {
        // Returns references to the fixture's members, valid as long as the test object lives. A
        // value outside the enum falls through to the caller without an account.
        switch (w) {
        case Who::Committee: return committee;
        case Who::CommitteeElsewhere: return elsewhere;
        case Who::InactiveCommittee: return inactive;
        case Who::Teacher: return teacher;
        case Who::OtherTeacher: return otherTeacher;
        case Who::Student: return student;
        case Who::PublicKey: return publicKey;
        }
        return publicKey;
    }

    // A write refused: an error answer and the whole table as it was.
    void expectRefused(const StandIn::HttpResult &r, const QByteArray &before, const std::string &what)
    {
        // Any error status passes, because the reason for a refusal is not judged here; tests that
        // care compare the message as well. The reading in before must be taken after the last
        // accepted write, or that write would be reported as a change. Both checks are non-fatal,
        // so a failure reports the status and the table alike.
        EXPECT_GE(r.status, 400) << what << ": " << r.body.toStdString();
        EXPECT_EQ(committeeTableText(), before) << what;
    }

    // An error body without a message field gives an empty string, which matches none of the
    // expected texts.
    QString refusalOf(const StandIn::HttpResult &r) const { return r.object().value(u"message"_s).toString(); }

    // SetUp fills the first six; publicKey is left as constructed, with an empty id and an empty
    // token.
    CommitteeCaller committee, elsewhere, inactive, teacher, otherTeacher, student, publicKey;
};

// One write of the table: who may make it; everyone else is refused with the table unchanged.
struct CommitteeWriteCase
{
    // Also becomes the name of the generated test after each character other than a letter or
    // digit is replaced, so two names must still differ after that replacement.
    const char *name;
    QString collection;
    // The id and the data are functions because the cases are built before any fixture exists,
    // while account ids are known only after SetUp. Getting the caller as well lets each one write
    // under its own id and sign with its own name.
    std::function<QString(const CommitteeProcedureTest &, const CommitteeCaller &)> id;
    std::function<QJsonObject(const CommitteeProcedureTest &, const CommitteeCaller &)> data;
    bool merge;
    // An empty list means that every caller is refused, the committee included.
    QList<Who> allowed;
};

// GoogleTest finds this function through the argument's type and prints the name in place of the
// bytes of the struct.
void PrintTo(const CommitteeWriteCase &c, std::ostream *os) { *os << c.name; }

class CommitteeWriteTable : public CommitteeProcedureTest, public ::testing::WithParamInterface<CommitteeWriteCase>
{
protected:
    const CommitteeCaller &self(Who w) const { return caller(w); }
};

TEST_P(CommitteeWriteTable, LetsOnlyTheListedCallersWrite)
{
    const CommitteeWriteCase &c = GetParam();
    // All seven enumerators have to be listed here: a caller missing from this list and from the
    // case's allowed list would simply not be tried.
    const QList<Who> everyone{Who::PublicKey, Who::InactiveCommittee, Who::Student, Who::OtherTeacher,
                              Who::CommitteeElsewhere, Who::Teacher, Who::Committee};
    // Refusals first, on the untouched table; then the allowed writes.
    QList<Who> order;
    // With OtherTeacher and Teacher allowed, the order becomes public key, inactive committee,
    // student, committee of s2, committee of s1, then the two teachers. Were an allowed write made
    // earlier, a later refusal could be due to the changed state and not to the caller.
    for (Who w : everyone)
        if (!c.allowed.contains(w))
            order << w;
    order << c.allowed;
    for (Who w : order) {
        const CommitteeCaller &who = self(w);
        const QString id = c.id(*this, who);
        const QJsonObject data = c.data(*this, who);
        // Read again on each pass, because once the allowed callers begin, each accepted write
        // changes the table.
        const QByteArray before = committeeTableText();
        const StandIn::HttpResult r = committeeWrite(who, c.collection, id, data, c.merge);
        const std::string what = std::string(c.name) + " by " + whoName(w);
        if (!c.allowed.contains(w)) {
            expectRefused(r, before, what);
            continue;
        }
        // Fatal, since comparing stored fields after a failed write would only add noise.
        ASSERT_LT(r.status, 300) << what << ": " << r.body.toStdString();
        // Reads the row past the access rules, so the check does not depend on what the caller may
        // see. Only the fields sent are compared; fields that a merge kept from the seeded
        // document are left out of account.
        const QJsonObject stored = committeeStored(c.collection + u'/' + id);
        for (auto it = data.begin(); it != data.end(); ++it)
            EXPECT_EQ(stored.value(it.key()), it.value()) << what << ": " << it.key().toStdString();
    }
}

// A fixed client time used purely as payload. The presence test below expects an open chat even
// with this old updatedAt, so how recent a presence is has to come from the row's own updated_at
// column.
const QString kNow = u"2025-03-06T09:00:00.000Z"_s;

// Each case becomes a test of its own with a fixture of its own, so the cases do not see one
// another's writes. In each one the callers outside the list should be refused although they send
// well-formed data.
INSTANTIATE_TEST_SUITE_P(
    Writes, CommitteeWriteTable,
    ::testing::Values(
        CommitteeWriteCase{"monthly request of s1", u"exam_monthly_plan_requests"_s,
                           [](auto &, auto &who) { return u"monthly_request_1_"_s + who.id.left(8); },
                           [](auto &t, auto &who) {
                               // committeeUid is the caller's own id, so the committee of s2 does
                               // not pose as anyone; it is turned away while asking for school s1,
                               // which its profile does not list.
                               return QJsonObject{{u"committeeUid"_s, who.id}, {u"teacherIds"_s, QJsonArray{t.teacher.id}},
                                                  {u"schoolIds"_s, QJsonArray{u"s1"_s}}, {u"status"_s, u"open"_s}};
                           },
                           false, {Who::Committee}},
        CommitteeWriteCase{"new period of r1", u"exam_monthly_plan_requests"_s, [](auto &, auto &) { return u"r1"_s; },
                           [](auto &, auto &who) {
                               // The payload also puts the caller's id into committeeUid. From
                               // anyone but the owner an accepted write would hand r1 over to that
                               // caller, so this case guards the ownership of the request along
                               // with its dates.
                               return QJsonObject{{u"startDate"_s, u"2025-04-01T00:00:00.000Z"_s},
                                                  {u"endDate"_s, u"2025-04-30T00:00:00.000Z"_s}, {u"note"_s, u"x"_s},
                                                  {u"updatedAt"_s, kNow}, {u"committeeUid"_s, who.id}};
                           },
                           true, {Who::Committee}},
        CommitteeWriteCase{"request message of r1 to the teacher", u"exam_committee_messages"_s,
                           [](auto &, auto &who) { return u"committee_message_2_"_s + who.id.left(8); },
                           [](auto &t, auto &who) {
                               // The recipient is one of the teachers that r1 addresses, and r1
                               // belongs to the committee of s1. The other committee signs with
                               // its own id and still may not send messages for that request.
                               return QJsonObject{{u"recipientUid"_s, t.teacher.id}, {u"committeeUid"_s, who.id},
                                                  {u"type"_s, u"monthlyPlanRequest"_s}, {u"requestId"_s, u"r1"_s},
                                                  {u"status"_s, u"pending"_s}, {u"isRead"_s, false}};
                           },
                           false, {Who::Committee}},
        CommitteeWriteCase{"skipping plan p1", u"teacher_monthly_plans"_s, [](auto &, auto &) { return u"p1"_s; },
                           [](auto &, auto &) {
                               // Only the resolution fields are sent, and the plan's status is
                               // left alone. The teacher who owns p1 is among the refused, so
                               // skipping a plan is the committee's decision.
                               return QJsonObject{{u"resolutionType"_s, u"skipped"_s}, {u"resolutionReason"_s, u""_s},
                                                  {u"resolvedAt"_s, kNow}, {u"updatedAt"_s, kNow}};
                           },
                           true, {Who::Committee}},
        CommitteeWriteCase{"approving unlock e1", u"exam_monthly_plan_edit_requests"_s,
                           [](auto &, auto &) { return u"e1"_s; },
                           [](auto &, auto &who) {
                               // reviewedBy names the caller, so nobody forges a reviewer here;
                               // the refused callers fail although they sign for themselves.
                               return QJsonObject{{u"status"_s, u"approved"_s}, {u"reviewNote"_s, u""_s},
                                                  {u"reviewedBy"_s, who.id}, {u"reviewedAt"_s, kNow},
                                                  {u"updatedAt"_s, kNow}};
                           },
                           true, {Who::Committee}},
        CommitteeWriteCase{"first plan of another assignment for r1", u"teacher_monthly_plans"_s,
                           [](auto &, auto &who) { return u"monthly_plan_3_"_s + who.id.left(8); },
                           [](auto &t, auto &who) {
                               // Key k2 is needed because p1 already holds k1 for r1, and a second
                               // plan for that pair would meet the lock. The owner is then set to
                               // the caller, so the other teacher offers the plan as its own and
                               // is still refused: r1 does not address it.
                               QJsonObject p = t.plan(u"r1"_s, u"k2"_s, 3, 9);
                               p.insert(u"teacherId"_s, who.id);
                               return p;
                           },
                           false, {Who::Teacher}},
        CommitteeWriteCase{"request message m1 in progress", u"exam_committee_messages"_s,
                           [](auto &, auto &) { return u"m1"_s; },
                           [](auto &, auto &) {
                               // Answering is left to the recipient of m1; even the committee that
                               // sent the message may not move its status this way.
                               return QJsonObject{{u"status"_s, u"inProgress"_s}, {u"answeredAt"_s, kNow},
                                                  {u"updatedAt"_s, kNow}};
                           },
                           true, {Who::Teacher}},
        CommitteeWriteCase{"read mark of m1", u"exam_committee_messages"_s, [](auto &, auto &) { return u"m1"_s; },
                           [](auto &, auto &) {
                               // As with the status, the sender of m1 cannot set the read mark on
                               // the recipient's behalf.
                               return QJsonObject{{u"isRead"_s, true}, {u"readAt"_s, kNow}, {u"updatedAt"_s, kNow}};
                           },
                           true, {Who::Teacher}},
        CommitteeWriteCase{"own presence", u"exam_committee_chat_presence"_s,
                           [](auto &, auto &who) { return who.id.isEmpty() ? u"nobody"_s : who.id; },
                           [](auto &, auto &who) {
                               // Every signed-in active caller may record its own presence, the
                               // student included, and no school match is required: the committee
                               // of s2 is accepted with s1 in the data. The public key gets the id
                               // "nobody", since an empty document id is refused for its own sake.
                               // No presence row is seeded, so the first merge also has to be able
                               // to create one.
                               return QJsonObject{{u"userUid"_s, who.id}, {u"schoolId"_s, u"s1"_s},
                                                  {u"schoolIds"_s, QJsonArray{u"s1"_s}}, {u"activeThreadId"_s, u"t"_s},
                                                  {u"isActive"_s, true}, {u"updatedAt"_s, kNow}};
                           },
                           true, {Who::Student, Who::OtherTeacher, Who::CommitteeElsewhere, Who::Teacher, Who::Committee}},
        CommitteeWriteCase{"someone else's presence", u"exam_committee_chat_presence"_s,
                           [](auto &t, auto &) { return t.teacher.id; },
                           [](auto &t, auto &) {
                               // The document id and userUid agree with each other, so what is
                               // wrong for the refused callers is only that the presence is not
                               // theirs. For the addressed teacher the same write is its own
                               // presence and passes.
                               return QJsonObject{{u"userUid"_s, t.teacher.id}, {u"isActive"_s, false},
                                                  {u"activeThreadId"_s, u""_s}};
                           },
                           true, {Who::Teacher}},
        CommitteeWriteCase{"chat message to the committee of s1", u"exam_committee_messages"_s,
                           [](auto &, auto &who) { return u"committee_chat_4_"_s + (who.id.isEmpty() ? u"x"_s : who.id); },
                           [](auto &t, auto &who) { return t.chatFromTeacher(who); },
                           false, {Who::OtherTeacher, Who::Teacher}},
        CommitteeWriteCase{"question message of q0 to the teacher", u"exam_committee_messages"_s,
                           [](auto &, auto &who) { return u"committee_message_5_"_s + who.id.left(8); },
                           [](auto &t, auto &who) {
                               // The counterpart of the monthly message for question requests: the
                               // type changes together with the request it points to, q0 in place
                               // of r1.
                               return QJsonObject{{u"recipientUid"_s, t.teacher.id}, {u"committeeUid"_s, who.id},
                                                  {u"type"_s, u"questionDeliveryRequest"_s}, {u"requestId"_s, u"q0"_s},
                                                  {u"status"_s, u"pending"_s}, {u"isRead"_s, false}};
                           },
                           false, {Who::Committee}},
        CommitteeWriteCase{"a subject of q0 delivered", u"exam_question_requests"_s,
                           [](auto &, auto &) { return u"q0"_s; },
                           [](auto &, auto &) {
                               // The seeded request has no deliveredTeacherIds field, so the merge
                               // both replaces an existing list and adds a new field, and both are
                               // read back.
                               return QJsonObject{{u"deliveredQuestionKeys"_s, QJsonArray{u"t|s1|m"_s}},
                                                  {u"deliveredTeacherIds"_s, QJsonArray{}}, {u"updatedAt"_s, kNow}};
                           },
                           true, {Who::Committee}},
        CommitteeWriteCase{"own annual plan of s1", u"teacher_annual_plans"_s,
                           [](auto &, auto &who) { return u"annual_plan_6_"_s + (who.id.isEmpty() ? u"x"_s : who.id); },
                           [](auto &, auto &who) {
                               // No request stands behind an annual plan, so both teachers of s1
                               // may write one, each as teacherId of its own. A committee signing
                               // the same way is refused.
                               return QJsonObject{{u"teacherId"_s, who.id}, {u"schoolId"_s, u"s1"_s},
                                                  {u"assignmentKey"_s, u"k1"_s}, {u"academicYear"_s, u"2025-2026"_s},
                                                  {u"toPage"_s, 9}};
                           },
                           false, {Who::OtherTeacher, Who::Teacher}},
        CommitteeWriteCase{"a notice", u"notifications"_s, [](auto &, auto &) { return u"n1"_s; },
                           [](auto &t, auto &) {
                               // The write procedure serves the committee's collections only. A
                               // committee gets no further than a student does with a notice, even
                               // one meant for a teacher it works with.
                               return QJsonObject{{u"userId"_s, t.teacher.id}, {u"title"_s, u"x"_s}};
                           },
                           false, {}},
        CommitteeWriteCase{"a collection outside the committee", u"marks"_s, [](auto &, auto &) { return u"k1"_s; },
                           [](auto &, auto &) { return QJsonObject{{u"studentId"_s, u"x"_s}}; }, false, {}}),
    [](const auto &info) {
        // GoogleTest does not accept spaces or apostrophes in test names, so "someone else's
        // presence" becomes "someone_else_s_presence".
        std::string n = info.param.name;
        // The cast to unsigned char below is required: std::isalnum has undefined behaviour for
        // negative values, which a plain char can hold.
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

struct CommitteeIdCase
{
    // Used unchanged as the test name, so it must be made of letters and digits.
    const char *name;
    QString id;
    bool accepted;
};

void PrintTo(const CommitteeIdCase &c, std::ostream *os) { *os << c.name; }

class CommitteeDocumentIds : public CommitteeProcedureTest, public ::testing::WithParamInterface<CommitteeIdCase> {};

TEST_P(CommitteeDocumentIds, TakeAnyNonEmptyIdWithoutASlash)
{
    const QByteArray before = committeeTableText();
    // Data that the committee of s1 may write, so the document id is the only thing left that can
    // cause a refusal.
    const QJsonObject data{{u"committeeUid"_s, committee.id}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}};
    const auto r = committeeWrite(committee, u"exam_monthly_plan_requests"_s, GetParam().id, data, false);
    if (GetParam().accepted) {
        EXPECT_LT(r.status, 300) << r.body.toStdString();
        // The lookup uses the id exactly as sent, so an id stored in an altered form, say with its
        // Arabic letters replaced, would fail here.
        EXPECT_TRUE(committeeExists(u"exam_monthly_plan_requests/"_s + GetParam().id));
    } else {
        expectRefused(r, before, GetParam().name);
    }
}

// Blanks alone count as empty. The two slash cases matter because a document's path is its
// collection, a slash and its id, so a slash inside the id would make the path ambiguous.
INSTANTIATE_TEST_SUITE_P(Ids, CommitteeDocumentIds, ::testing::Values(
    CommitteeIdCase{"Plain", u"monthly_request_1741071909120000_abc-DEF"_s, true},
    CommitteeIdCase{"ArabicAndPoint", u"طلب.١"_s, true},
    CommitteeIdCase{"Empty", u""_s, false},
    CommitteeIdCase{"Blank", u"   "_s, false},
    CommitteeIdCase{"Slash", u"r9/x"_s, false},
    CommitteeIdCase{"DotDotSlash", u"../users"_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommitteeProcedureTest, DataThatIsNotAnObjectIsRefused)
{
    const QByteArray before = committeeTableText();
    // Calls the procedure directly, because the usual write helper takes only a JSON object and
    // could not carry an array. Caller, collection and id are all acceptable.
    const auto r = committeeRpc(u"norvo_exam_committee_write"_s,
                                {{u"p_collection"_s, u"exam_monthly_plan_requests"_s}, {u"p_document_id"_s, u"r9"_s},
                                 {u"p_data"_s, QJsonArray{1}}, {u"p_merge"_s, false}},
                                committee);
    expectRefused(r, before, "array data");
}

TEST_F(CommitteeProcedureTest, MergeKeepsOtherFieldsAndAWholeWriteReplacesThem)
{
    ASSERT_LT(committeeWrite(committee, u"exam_monthly_plan_requests"_s, u"r1"_s, {{u"note"_s, u"n"_s}}, true).status, 300);
    QJsonObject stored = committeeStored(u"exam_monthly_plan_requests/r1"_s);
    EXPECT_EQ(stored.value(u"note"_s).toString(), u"n"_s);
    // The start date was seeded with r1 and not sent in the merge, so finding it unchanged shows
    // that the merge added the note without dropping what was there.
    EXPECT_EQ(stored.value(u"startDate"_s).toString(), u"2025-03-01T00:00:00.000Z"_s);

    // The same request written whole: only the fields sent remain.
    const QJsonObject whole{{u"committeeUid"_s, committee.id}, {u"schoolIds"_s, QJsonArray{u"s1"_s}},
                            {u"teacherIds"_s, QJsonArray{teacher.id}}};
    ASSERT_LT(committeeWrite(committee, u"exam_question_requests"_s, u"q1"_s, whole, false).status, 300);
    // The merge names one field only; teacherIds from the write just before has to survive it.
    ASSERT_LT(committeeWrite(committee, u"exam_question_requests"_s, u"q1"_s,
                             {{u"deliveredQuestionKeys"_s, QJsonArray{u"k"_s}}}, true).status, 300);
    stored = committeeStored(u"exam_question_requests/q1"_s);
    EXPECT_EQ(stored.value(u"teacherIds"_s).toArray(), QJsonArray{teacher.id});
    EXPECT_EQ(stored.value(u"deliveredQuestionKeys"_s).toArray(), QJsonArray{u"k"_s});
}

TEST_F(CommitteeProcedureTest, TheCommitteeCollectionsTakeNoDirectWrites)
{
    // One reading serves all eight attempts, since none may change a row. If one were accepted,
    // the later comparisons would fail along with it.
    const QByteArray before = committeeTableText();
    for (const CommitteeCaller *who : {&committee, &teacher}) {
        StandIn::Request r;
        r.method = "POST";
        // With on_conflict and the merge-duplicates preference PostgREST treats the insert as an
        // upsert, so one request form tries both an update of a stored row and the insertion of a
        // new one.
        r.path = u"/rest/v1/norvo_documents?on_conflict=path"_s;
        r.bearer = who->token;
        r.headers = {{"content-type", "application/json"}, {"prefer", "resolution=merge-duplicates,return=minimal"}};
        for (const QString &collection : {u"teacher_monthly_plans"_s, u"exam_monthly_plan_edit_requests"_s,
                                          u"exam_committee_messages"_s, u"exam_committee_chat_presence"_s}) {
            // p1 exists, so the plan attempt would overwrite a stored row; the other three
            // collections get an unused id and would gain a row. Both callers are ones whom the
            // write procedure serves, so their refusal is about the direct way in.
            const QString id = collection == u"teacher_monthly_plans"_s ? u"p1"_s : u"x1"_s;
            r.body = QJsonDocument(QJsonObject{{u"path"_s, collection + u'/' + id}, {u"collection_path"_s, collection},
                                               {u"document_id"_s, id},
                                               {u"data"_s, QJsonObject{{u"status"_s, u"approved"_s}}}})
                         .toJson(QJsonDocument::Compact);
            expectRefused(StandIn::http(r), before, collection.toStdString());
        }
    }
}

TEST_F(CommitteeProcedureTest, EachSideReadsWhatConcernsIt)
{
    // A row the caller may not read is filtered out rather than reported: the answer is still 200
    // with an empty array. The status check therefore keeps a failed request from passing as an
    // invisible row.
    auto sees = [](const CommitteeCaller &who, const QString &path) {
        // The path goes into the query as a filter value, so its slash is encoded:
        // exam_monthly_plan_requests/r1 is sent with %2F. The encoded text is plain ASCII, which
        // makes the Latin-1 conversion lossless.
        const auto r = StandIn::get(u"/rest/v1/norvo_documents?select=path&path=eq."_s
                                        + QString::fromLatin1(QUrl::toPercentEncoding(path)),
                                    who.token);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.array().size() == 1;
    };
    EXPECT_TRUE(sees(committee, u"exam_monthly_plan_requests/r1"_s));
    EXPECT_TRUE(sees(teacher, u"exam_monthly_plan_requests/r1"_s));
    EXPECT_TRUE(sees(teacher, u"exam_committee_messages/m1"_s));
    EXPECT_TRUE(sees(committee, u"teacher_monthly_plans/p1"_s));
    EXPECT_TRUE(sees(committee, u"exam_monthly_plan_edit_requests/e1"_s));
    // From here on the rows exist but must stay hidden. The committee of s2 fails on the school,
    // while the other teacher shares the school and fails because the request, the message and the
    // plan are not its own.
    EXPECT_FALSE(sees(elsewhere, u"exam_monthly_plan_requests/r1"_s));
    EXPECT_FALSE(sees(elsewhere, u"teacher_monthly_plans/p1"_s));
    EXPECT_FALSE(sees(otherTeacher, u"exam_monthly_plan_requests/r1"_s));
    EXPECT_FALSE(sees(otherTeacher, u"exam_committee_messages/m1"_s));
    EXPECT_FALSE(sees(otherTeacher, u"teacher_monthly_plans/p1"_s));
    EXPECT_FALSE(sees(student, u"exam_monthly_plan_edit_requests/e1"_s));
    EXPECT_FALSE(sees(publicKey, u"exam_monthly_plan_requests/r1"_s));
}

// --- The lock of a sent plan, held by the server.

TEST_F(CommitteeProcedureTest, ASentPlanIsRewrittenOnlyWithTheTeachersOwnApprovedUnlockAndOnlyOnce)
{
    // Comparing the exact text ties a refusal to the plan lock; a refusal by some other rule would
    // have the right status but the wrong message.
    const QString locked = u"الخطة مرسلة ومقفلة. أرسل طلب تعديل مع السبب وانتظر موافقة اللجنة."_s;
    // Pages 2 to 12 differ from the stored 1 to 10, so whether the resend landed can be read from
    // the plan.
    const QJsonObject resend = plan(u"r1"_s, u"k1"_s, 2, 12);
    // This reading stays valid for the first four attempts, because each of them must leave the
    // table alone.
    QByteArray before = committeeTableText();

    // e1 is still pending: the plan stays locked.
    auto r = committeeWrite(teacher, u"teacher_monthly_plans"_s, u"p1"_s, resend, true);
    expectRefused(r, before, "resend before approval");
    EXPECT_EQ(refusalOf(r), locked);

    // The teacher cannot approve its own unlock.
    r = committeeWrite(teacher, u"exam_monthly_plan_edit_requests"_s, u"e1"_s,
                       {{u"status"_s, u"approved"_s}, {u"reviewedBy"_s, teacher.id}}, true);
    expectRefused(r, before, "self-approval");

    // A second plan of the same assignment under a new id would step around the lock.
    r = committeeWrite(teacher, u"teacher_monthly_plans"_s, u"monthly_plan_twin"_s, resend, false);
    // A new id with the same request, teacher and key. The refusal has to carry the lock's own
    // message, which shows that the lock follows the assignment and not the document id.
    expectRefused(r, before, "twin plan");
    EXPECT_EQ(refusalOf(r), locked);

    // Another committee's approval does not count; the request's committee approves.
    r = committeeWrite(elsewhere, u"exam_monthly_plan_edit_requests"_s, u"e1"_s,
                       {{u"status"_s, u"approved"_s}, {u"reviewedBy"_s, elsewhere.id}}, true);
    expectRefused(r, before, "approval by another committee");
    // Fatal, because everything after this step depends on e1 being approved.
    ASSERT_LT(committeeWrite(committee, u"exam_monthly_plan_edit_requests"_s, u"e1"_s,
                             {{u"status"_s, u"approved"_s}, {u"reviewedBy"_s, committee.id}, {u"reviewNote"_s, u""_s}},
                             true).status, 300);

    // Another teacher's approval unlocks nothing for this one.
    before = committeeTableText();
    // The unlock is approved now, so this is the moment when a check that looked only at its
    // status would let the wrong caller through.
    r = committeeWrite(otherTeacher, u"teacher_monthly_plans"_s, u"p1"_s, resend, true);
    expectRefused(r, before, "resend by another teacher");

    // The approved resend lands and spends the unlock in the same call.
    r = committeeWrite(teacher, u"teacher_monthly_plans"_s, u"p1"_s, resend, true);
    ASSERT_LT(r.status, 300) << r.body.toStdString();
    // The seeded plan ended at page 10, so 12 can only come from the resend.
    EXPECT_EQ(committeeStored(u"teacher_monthly_plans/p1"_s).value(u"toPage"_s).toInt(), 12);
    const QJsonObject unlock = committeeStored(u"exam_monthly_plan_edit_requests/e1"_s);
    // The test has sent nothing to e1 since the approval, so both the status and the time below
    // were set by the plan write itself. That coupling is what limits an approval to one resend.
    EXPECT_EQ(unlock.value(u"status"_s).toString(), u"used"_s);
    EXPECT_FALSE(unlock.value(u"usedAt"_s).toString().isEmpty());

    // The client's own later mark of the spent unlock is accepted.
    EXPECT_LT(committeeWrite(teacher, u"exam_monthly_plan_edit_requests"_s, u"e1"_s,
                             {{u"status"_s, u"used"_s}, {u"usedAt"_s, kNow}, {u"updatedAt"_s, kNow}}, true).status, 300);

    // A second use of the same unlock is refused.
    before = committeeTableText();
    // Pages 3 to 13 differ from what is stored now, so an accepted second resend would change the
    // data and not merely the update time.
    r = committeeWrite(teacher, u"teacher_monthly_plans"_s, u"p1"_s, plan(u"r1"_s, u"k1"_s, 3, 13), true);
    expectRefused(r, before, "second use");
    EXPECT_EQ(refusalOf(r), locked);

    // The spent unlock cannot be turned back to approved by the teacher.
    r = committeeWrite(teacher, u"exam_monthly_plan_edit_requests"_s, u"e1"_s, {{u"status"_s, u"approved"_s}}, true);
    expectRefused(r, before, "re-approval by the teacher");
}

TEST_F(CommitteeProcedureTest, ATeacherFilesOneOpenUnlockRequestAtATimeForItsOwnPlan)
{
    // Complete and correct for the addressed teacher. Each forged copy below changes a single
    // field of it, so each refusal points to that field.
    const QJsonObject unlock{{u"planId"_s, u"p1"_s}, {u"requestId"_s, u"r1"_s}, {u"teacherId"_s, teacher.id},
                             {u"committeeUid"_s, committee.id}, {u"schoolId"_s, u"s1"_s}, {u"status"_s, u"pending"_s},
                             {u"reason"_s, u"تغيير"_s}};
    QByteArray before = committeeTableText();
    auto r = committeeWrite(teacher, u"exam_monthly_plan_edit_requests"_s, u"e2"_s, unlock, false);
    expectRefused(r, before, "while e1 is pending");
    // The message shows that the pending e1 stands in the way, not something in the new request.
    EXPECT_EQ(refusalOf(r), u"يوجد طلب تعديل قيد المراجعة لهذه المادة"_s);

    // Rejecting e1 closes it, which removes the one obstacle the first attempt met. Without this
    // step the forged requests below would be refused for the pending e1 and would prove nothing
    // about their own content.
    ASSERT_LT(committeeWrite(committee, u"exam_monthly_plan_edit_requests"_s, u"e1"_s,
                             {{u"status"_s, u"rejected"_s}, {u"reviewedBy"_s, committee.id}}, true).status, 300);
    // After the rejection: not for another teacher, not born approved, not for another committee.
    before = committeeTableText();
    QJsonObject forged = unlock;
    // The other teacher names itself honestly as teacherId, but planId still points to p1, which
    // belongs to the first teacher.
    forged.insert(u"teacherId"_s, otherTeacher.id);
    expectRefused(committeeWrite(otherTeacher, u"exam_monthly_plan_edit_requests"_s, u"e2"_s, forged, false), before,
                  "unlock of another teacher's plan");
    forged = unlock;
    forged.insert(u"status"_s, u"approved"_s);
    expectRefused(committeeWrite(teacher, u"exam_monthly_plan_edit_requests"_s, u"e2"_s, forged, false), before,
                  "born approved");
    forged = unlock;
    forged.insert(u"committeeUid"_s, elsewhere.id);
    expectRefused(committeeWrite(teacher, u"exam_monthly_plan_edit_requests"_s, u"e2"_s, forged, false), before,
                  "addressed to another committee");
    // The unaltered request is accepted under the same id e2 that the forged ones used, so neither
    // the id nor a leftover of e1 was the cause of their refusal.
    EXPECT_LT(committeeWrite(teacher, u"exam_monthly_plan_edit_requests"_s, u"e2"_s, unlock, false).status, 300);
}

TEST_F(CommitteeProcedureTest, WithoutItsRequestAPlansUnlockIsReviewedByACommitteeOfItsSchool)
{
    // No request document is called "gone", so there is no owner to look up; the plan's school s1
    // is what remains to decide which committee may review.
    StandIn::seedDocument(u"teacher_monthly_plans"_s, u"p9"_s, plan(u"gone"_s, u"k9"_s, 1, 4));
    // committeeUid is empty as well, so the unlock does not name a reviewer either.
    StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, u"e9"_s,
                          {{u"planId"_s, u"p9"_s}, {u"requestId"_s, u"gone"_s}, {u"teacherId"_s, teacher.id},
                           {u"committeeUid"_s, u""_s}, {u"schoolId"_s, u"s1"_s}, {u"status"_s, u"pending"_s}});
    // Taken after both documents are seeded, otherwise the seeding would count as a change.
    const QByteArray before = committeeTableText();
    expectRefused(committeeWrite(elsewhere, u"exam_monthly_plan_edit_requests"_s, u"e9"_s,
                                 {{u"status"_s, u"approved"_s}, {u"reviewedBy"_s, elsewhere.id}}, true),
                  before, "committee of another school");
    EXPECT_LT(committeeWrite(committee, u"exam_monthly_plan_edit_requests"_s, u"e9"_s,
                             {{u"status"_s, u"approved"_s}, {u"reviewedBy"_s, committee.id}}, true).status, 300);
}

// --- Chat: senders and presence.

struct ForgedChatCase
{
    const char *name;
    // Changes a valid message in place. The fixture is passed along because the ids of the other
    // accounts exist only once SetUp has run.
    std::function<void(QJsonObject &, const CommitteeProcedureTest &)> forge;
};

void PrintTo(const ForgedChatCase &c, std::ostream *os) { *os << c.name; }

class CommitteeForgedChat : public CommitteeProcedureTest, public ::testing::WithParamInterface<ForgedChatCase> {};

TEST_P(CommitteeForgedChat, IsRefused)
{
    // The unaltered message is one the teacher may send, as the write table shows, so a refusal
    // here is caused by the forgery.
    QJsonObject message = chatFromTeacher(teacher);
    GetParam().forge(message, *this);
    const QByteArray before = committeeTableText();
    expectRefused(committeeWrite(teacher, u"exam_committee_messages"_s, u"committee_chat_9"_s, message, false), before,
                  GetParam().name);
}

// A case changes as few fields as its forgery allows. Where a changed party also determines the
// thread, the thread id is recomputed, so that the case is not refused merely for a wrong thread.
INSTANTIATE_TEST_SUITE_P(Forgeries, CommitteeForgedChat, ::testing::Values(
    ForgedChatCase{"AnotherSender", [](QJsonObject &m, auto &t) { m.insert(u"senderUid"_s, t.otherTeacher.id); }},
    ForgedChatCase{"AsTheCommittee", [](QJsonObject &m, auto &) { m.insert(u"senderRole"_s, u"examCommittee"_s); }},
    ForgedChatCase{"ForAnotherTeacher",
                   [](QJsonObject &m, auto &t) {
                       // The sender stays the signed-in teacher while the conversation becomes
                       // another teacher's, with a matching thread id.
                       m.insert(u"teacherUid"_s, t.otherTeacher.id);
                       m.insert(u"threadId"_s, committeeThreadId(t.otherTeacher.id, t.committee.id, u"s1"_s));
                   }},
    ForgedChatCase{"ToSomeoneElse", [](QJsonObject &m, auto &t) { m.insert(u"recipientUid"_s, t.student.id); }},
    ForgedChatCase{"WrongThread", [](QJsonObject &m, auto &) { m.insert(u"threadId"_s, u"committee_chat_x"_s); }},
    ForgedChatCase{"CommitteeNotServingTheSchool",
                   [](QJsonObject &m, auto &t) {
                       // All three fields move to the committee of s2 together, so the message is
                       // consistent and only the school s1, which that committee does not serve,
                       // is wrong.
                       m.insert(u"committeeUid"_s, t.elsewhere.id);
                       m.insert(u"recipientUid"_s, t.elsewhere.id);
                       m.insert(u"threadId"_s, committeeThreadId(t.teacher.id, t.elsewhere.id, u"s1"_s));
                   }},
    ForgedChatCase{"InactiveCommittee",
                   [](QJsonObject &m, auto &t) {
                       // This committee does list s1 in its profile, so what is left to refuse is
                       // its inactive state.
                       m.insert(u"committeeUid"_s, t.inactive.id);
                       m.insert(u"recipientUid"_s, t.inactive.id);
                       m.insert(u"threadId"_s, committeeThreadId(t.teacher.id, t.inactive.id, u"s1"_s));
                   }},
    ForgedChatCase{"ARequestMessageOfItsOwn", [](QJsonObject &m, auto &) { m.insert(u"type"_s, u"monthlyPlanRequest"_s); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommitteeProcedureTest, TheCommitteeAnswersInTheThreadOfItsSchool)
{
    // Starts from the teacher's message because teacherUid, committeeUid and the thread id are the
    // same in both directions. Only the sender, the role and the recipient are turned round.
    QJsonObject answer = chatFromTeacher(teacher);
    answer.insert(u"senderUid"_s, committee.id);
    answer.insert(u"senderRole"_s, u"examCommittee"_s);
    answer.insert(u"recipientUid"_s, teacher.id);
    EXPECT_LT(committeeWrite(committee, u"exam_committee_messages"_s, u"committee_chat_c1"_s, answer, false).status, 300);

    const QByteArray before = committeeTableText();
    // The committee of s2 signs correctly and uses the thread id that follows from its own id. The
    // school of the message is still s1, so a correct signature alone does not open a thread
    // there.
    answer.insert(u"senderUid"_s, elsewhere.id);
    answer.insert(u"committeeUid"_s, elsewhere.id);
    answer.insert(u"threadId"_s, committeeThreadId(teacher.id, elsewhere.id, u"s1"_s));
    expectRefused(committeeWrite(elsewhere, u"exam_committee_messages"_s, u"committee_chat_c2"_s, answer, false), before,
                  "a committee of another school");
}

class CommitteeChatPresence : public CommitteeProcedureTest
{
protected:
    void SetUp() override
    {
        CommitteeProcedureTest::SetUp();
        // Computed from the same three values as in the teacher's message, so the presence and the
        // questions below refer to the thread that this message opens.
        thread = committeeThreadId(teacher.id, committee.id, u"s1"_s);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no presence is
        // checked in a thread that never received its message.
        ASSERT_LT(committeeWrite(teacher, u"exam_committee_messages"_s, u"committee_chat_1"_s, chatFromTeacher(teacher),
                                 false).status, 300);
    }

    void setPresence(bool active, const QString &onThread)
    {
        // The presence is always the committee's, under its own id, so each call updates the same
        // row and leaves only the latest state. Going inactive also clears the thread, whatever
        // onThread says. The assertion leaves only this helper; the calling test carries on.
        ASSERT_LT(committeeWrite(committee, u"exam_committee_chat_presence"_s, committee.id,
                                 {{u"userUid"_s, committee.id}, {u"schoolId"_s, u"s1"_s},
                                  {u"schoolIds"_s, QJsonArray{u"s1"_s}}, {u"activeThreadId"_s, active ? onThread : u""_s},
                                  {u"isActive"_s, active}, {u"updatedAt"_s, kNow}},
                                 true).status, 300);
    }

    StandIn::HttpResult isOpen(const CommitteeCaller &asking, const QString &recipient, const QString &onThread)
    {
        // The asking caller and the recipient are separate: the question is whether the recipient
        // has this thread open, and the token tells who wants to know.
        return committeeRpc(u"norvo_exam_committee_chat_is_open"_s,
                            {{u"p_recipient_uid"_s, recipient}, {u"p_thread_id"_s, onThread}}, asking);
    }

    // The procedure's boolean answer; empty for anything else.
    static QByteArray answer(const StandIn::HttpResult &r)
    {
        // The body is a bare JSON boolean, so the tests compare it with the texts "true" and
        // "false".
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.body.trimmed();
    }

    QString thread;
};

TEST_F(CommitteeChatPresence, IsOpenOnlyWhileTheRecipientLooksAtThatThreadAndRecently)
{
    // No presence row exists for the committee at this point, and that must give a plain "false",
    // not an error.
    EXPECT_EQ(answer(isOpen(teacher, committee.id, thread)), "false") << "no presence yet";
    setPresence(true, thread);
    // The reference point for the rest of the test: each later "false" follows from one departure
    // from this state.
    EXPECT_EQ(answer(isOpen(teacher, committee.id, thread)), "true");
    setPresence(true, u"committee_chat_other"_s);
    EXPECT_EQ(answer(isOpen(teacher, committee.id, thread)), "false") << "another thread";
    setPresence(false, thread);
    EXPECT_EQ(answer(isOpen(teacher, committee.id, thread)), "false") << "inactive";

    // An app that died leaves its record active: after 75 seconds it no longer counts.
    setPresence(true, thread);
    // The presence was made active on the right thread again just before, so its age is the only
    // thing left to make the answer "false". Moving the column back spares the test a real wait,
    // and 76 seconds lies one second past the limit.
    BackendProbe::sql("UPDATE public.norvo_documents SET updated_at = now() - interval '76 seconds' "
                      "WHERE path = 'exam_committee_chat_presence/" + committee.id.toUtf8() + "'");
    EXPECT_EQ(answer(isOpen(teacher, committee.id, thread)), "false") << "stale";
}

TEST_F(CommitteeChatPresence, IsAnsweredOnlyToASideOfTheThread)
{
    // The true answer would now be "true", so an outsider who got an answer would learn something
    // real.
    setPresence(true, thread);
    // Callers outside the thread must get an error status; a "false" would not do. The three stand
    // for a teacher of the same school, a committee of another school and a caller without an
    // account.
    EXPECT_GE(isOpen(otherTeacher, committee.id, thread).status, 400);
    EXPECT_GE(isOpen(elsewhere, committee.id, thread).status, 400);
    EXPECT_GE(isOpen(publicKey, committee.id, thread).status, 400);
    // A side asking about someone who is not the other side learns nothing.
    EXPECT_EQ(answer(isOpen(teacher, otherTeacher.id, thread)), "false");
}

// --- Deleting a request with what hangs on it.

TEST_F(CommitteeProcedureTest, OnlyTheRequestsCommitteeDeletesAMonthlyRequestWithItsPlansUnlocksAndMessages)
{
    // Records of another request stay.
    StandIn::seedDocument(u"exam_monthly_plan_requests"_s, u"r2"_s, {{u"committeeUid"_s, committee.id}});
    // Same teacher and same key k1 as p1, differing in its request. A deletion that matched plans
    // by teacher or assignment would take this one too and fail the checks at the end.
    StandIn::seedDocument(u"teacher_monthly_plans"_s, u"p2"_s, plan(u"r2"_s, u"k1"_s, 1, 3));
    // Carries only the plan id, so its sole link to r2 is through p2.
    StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, u"e2"_s, {{u"planId"_s, u"p2"_s}});
    // Same type as m1, so messages have to be chosen by their request and not by type alone.
    StandIn::seedDocument(u"exam_committee_messages"_s, u"m2"_s,
                          {{u"requestId"_s, u"r2"_s}, {u"type"_s, u"monthlyPlanRequest"_s}});

    const auto remove = [](const CommitteeCaller &who, const QString &type, const QString &id) {
        return committeeRpc(u"norvo_exam_committee_delete_request"_s,
                            {{u"p_request_type"_s, type}, {u"p_request_id"_s, id}}, who);
    };
    // Shared by all five refused calls, which also leave r1 in place for the accepted deletion.
    const QByteArray before = committeeTableText();
    for (const CommitteeCaller *who : {&elsewhere, &inactive, &teacher, &publicKey})
        expectRefused(remove(*who, u"monthly"_s, u"r1"_s), before, "not the request's committee");
    // The rightful committee asks here, so the unknown type alone is at fault. It must not fall
    // back to one of the known kinds.
    expectRefused(remove(committee, u"everything"_s, u"r1"_s), before, "unknown type");

    // The id is sent with a blank on each side and still has to find r1, so the procedure trims it
    // before the lookup.
    ASSERT_LT(remove(committee, u"monthly"_s, u" r1 "_s).status, 300);
    // Everything seeded for r1 goes in the one call: the request, its plan, the unlock for that
    // plan and the message.
    for (const QString &gone : {u"exam_monthly_plan_requests/r1"_s, u"teacher_monthly_plans/p1"_s,
                                u"exam_monthly_plan_edit_requests/e1"_s, u"exam_committee_messages/m1"_s})
        EXPECT_FALSE(committeeExists(gone)) << gone.toStdString();
    for (const QString &kept : {u"exam_monthly_plan_requests/r2"_s, u"teacher_monthly_plans/p2"_s,
                                u"exam_monthly_plan_edit_requests/e2"_s, u"exam_committee_messages/m2"_s})
        EXPECT_TRUE(committeeExists(kept)) << kept.toStdString();
}

TEST_F(CommitteeProcedureTest, AQuestionRequestGoesWithItsMessages)
{
    // The request and its message are linked only by requestId, as with the monthly kind; no plan
    // or unlock is involved.
    StandIn::seedDocument(u"exam_question_requests"_s, u"q1"_s, {{u"committeeUid"_s, committee.id}});
    StandIn::seedDocument(u"exam_committee_messages"_s, u"mq1"_s,
                          {{u"requestId"_s, u"q1"_s}, {u"type"_s, u"questionDeliveryRequest"_s}});
    const QByteArray before = committeeTableText();
    // The type and the id are right, so the refusal is about the caller. The request must survive
    // it for the next call to have something to delete.
    expectRefused(committeeRpc(u"norvo_exam_committee_delete_request"_s,
                               {{u"p_request_type"_s, u"questions"_s}, {u"p_request_id"_s, u"q1"_s}}, elsewhere),
                  before, "another committee");
    ASSERT_LT(committeeRpc(u"norvo_exam_committee_delete_request"_s,
                           {{u"p_request_type"_s, u"questions"_s}, {u"p_request_id"_s, u"q1"_s}}, committee).status,
              300);
    EXPECT_FALSE(committeeExists(u"exam_question_requests/q1"_s));
    EXPECT_FALSE(committeeExists(u"exam_committee_messages/mq1"_s));
    // A question deletion stays within its own kind: the monthly request of the same committee and
    // its message remain.
    EXPECT_TRUE(committeeExists(u"exam_monthly_plan_requests/r1"_s));
    EXPECT_TRUE(committeeExists(u"exam_committee_messages/m1"_s));
}

} // namespace
