// Monthly plan requests through the service as a signed-in committee of the stand-in: the request,
// one message per addressed teacher and one push; a new period carried to plans and messages; the
// deletion; the bad input refused with nothing written; and the server refusing a request
// addressed to anyone but teachers of its schools.
#include "committee/exam_committee_service.h"
#include "committee_account_fixture.h"
#include "fixed_time_zone.h"
#include "wait_for.h"

#include <functional>
#include <tuple>
#include <vector>

namespace {

using Service = ExamCommitteeService;

// These four collection paths are used both to seed and to read back, so they must match the paths
// the service writes to, or a check would look at an empty collection.
const QString kRequests = u"exam_monthly_plan_requests"_s;
const QString kMessages = u"exam_committee_messages"_s;
const QString kPlans = u"teacher_monthly_plans"_s;
const QString kUnlocks = u"exam_monthly_plan_edit_requests"_s;

// A QDateTime built without a zone is in local time, so the result depends on the fixture's fixed
// zone: 1 March 2025 becomes 2025-02-28T21:00:00.000Z when stored. Call it only while a fixture is
// alive. The bad input cases do so by calling it inside their lambdas.
QDateTime monthlyLocalMidnight(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

// The committee of s1 and s2 signed in (its profile as the screens pass it), two teachers of s1
// and the pushes it sends; local time three hours ahead of UTC.
class CommitteeMonthlyTest : public CommitteeAccountTest
{
protected:
    // The order matters: the base fixture first, then the profile, which makeAccount needs, then
    // the accounts, and the sign-in last. The teachers exist by then, so each test starts with the
    // committee as the current user.
    void SetUp() override
    {
        CommitteeAccountTest::SetUp();
        // The schools are split on purpose: s1 stands in the list and s2 only in schoolId, so a
        // request for all schools has to join both fields. The names hold a padded entry and a
        // duplicate, to show that they are trimmed and reduced to two.
        profile = {{"role", "examCommittee"}, {"fullName", "لجنة الامتحانات"}, {"schoolIds", QJsonArray{"s1"}},
                   {"schoolId", "s2"}, {"schoolNames", QJsonArray{"النور", " الأمل ", "النور"}}};
        committee = makeAccount(u"monthly.committee"_s, profile);
        teacherA = makeAccount(u"monthly.teacher.a"_s, {{"role", "teacher"}, {"schoolId", "s1"}, {"fullName", "سامر"}});
        // Teacher B uses the other profile shape, with a schoolIds list and "name" where teacher A
        // has schoolId and "fullName".
        teacherB = makeAccount(u"monthly.teacher.b"_s, {{"role", "teacher"}, {"schoolIds", QJsonArray{"s1"}},
                                                        {"name", "باسل"}});
        signInAs(u"monthly.committee"_s);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on under the
        // wrong account.
        ASSERT_EQ(Service::currentUid(), committee);
    }

    // The uid is added here because the profile object is built before makeAccount returns the id.
    QVariantMap profileMap() const
    {
        QVariantMap map = profile.toVariantMap();
        map.insert(u"uid"_s, committee);
        return map;
    }

    // A monthly plan of teacher A for the request.
    static QJsonObject plan(const QString &requestId, const QString &teacher, const QJsonObject &changes = {})
    {
        // The period is March in local time, the same as in requestMessage and seedRequest, so a
        // move to April shows in all three kinds of record.
        QJsonObject p{{"requestId", requestId}, {"teacherId", teacher}, {"schoolId", "s1"}, {"assignmentKey", "s1|m|g|c"},
                      {"periodStart", "2025-02-28T21:00:00.000Z"}, {"periodEnd", "2025-03-30T21:00:00.000Z"},
                      {"status", "submitted"}, {"resolutionType", ""}, {"updatedAt", "2025-03-01T08:00:00.000Z"}};
        // insert replaces an existing key, so a change such as resolutionType "extended" overrides
        // the default "" and new keys such as resolvedAt are simply added.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            p.insert(it.key(), it.value());
        return p;
    }

    // Unlike plan, this is not static, because the message carries the id of the signed-in
    // committee. The old text in "message" lets a test see whether an edit rewrote it.
    QJsonObject requestMessage(const QString &requestId, const QString &recipient, const QJsonObject &changes = {}) const
    {
        QJsonObject m{{"recipientUid", recipient}, {"committeeUid", committee}, {"type", "monthlyPlanRequest"},
                      {"requestId", requestId}, {"schoolIds", QJsonArray{"s1"}}, {"schoolId", "s1"},
                      {"title", "طلب خطة شهرية"}, {"message", "قديم"}, {"isRead", false}, {"status", "pending"},
                      {"periodStart", "2025-02-28T21:00:00.000Z"}, {"periodEnd", "2025-03-30T21:00:00.000Z"},
                      {"updatedAt", "2025-03-01T08:00:00.000Z"}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            m.insert(it.key(), it.value());
        return m;
    }

    // The owner is only a string in the document and needs no account, which lets a test plant a
    // request of another committee. The padded schoolName is there for the edit test, which
    // expects the school line trimmed.
    void seedRequest(const QString &id, const QString &owner, const QJsonObject &changes = {}) const
    {
        QJsonObject r{{"committeeUid", owner}, {"committeeName", "لجنة"}, {"teacherIds", QJsonArray{teacherA, teacherB}},
                      {"schoolIds", QJsonArray{"s1"}}, {"schoolId", "s1"}, {"schoolName", " النور "},
                      {"startDate", "2025-02-28T21:00:00.000Z"}, {"endDate", "2025-03-30T21:00:00.000Z"},
                      {"note", "قديم"}, {"status", "open"}, {"createdAt", "2025-03-01T08:00:00.000Z"},
                      {"updatedAt", "2025-03-01T08:00:00.000Z"}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            r.insert(it.key(), it.value());
        StandIn::seedDocument(kRequests, id, r);
    }

    // Message ids are generated during a sending, so a test cannot name them beforehand. This
    // filters the whole collection by requestId and keeps the document ids as keys. It takes
    // messages of every type, not only monthly requests.
    static QVariantMap requestMessagesOf(const QString &requestId)
    {
        QVariantMap out;
        const QVariantMap all = storedCollection(kMessages);
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it.value().toMap().value(u"requestId"_s) == requestId)
                out.insert(it.key(), it.value());
        return out;
    }

    // As a member, the zone is in place before SetUp runs and lasts until the fixture is
    // destroyed, so dates are built and converted under the same offset.
    FixedTimeZone zone;
    QJsonObject profile;
    QString committee, teacherA, teacherB;
};

// --- Sending

TEST_F(CommitteeMonthlyTest, SendingWritesTheRequestAMessagePerTeacherWithAnIdAndOnePush)
{
    // The three entries cover a padded uid next to a document id, no id at all, and a document id
    // alone. The second has a name but nobody to address, so it should appear in teacherNames and
    // nowhere else.
    const QList<QVariantMap> teachers{
        {{u"uid"_s, u" "_s + teacherA + u" "_s}, {u"_documentId"_s, teacherA}, {u"fullName"_s, u"سامر"_s}},
        {{u"fullName"_s, u"بلا معرف"_s}},
        {{u"_documentId"_s, teacherB}, {u"name"_s, u"باسل"_s}},
    };
    // Mind the argument order: the end of the period comes second, and the start comes after the
    // school id and school name. Both are QDateTime, so swapping them would still compile.
    const QString id = wait(Service::sendMonthlyPlanRequest(profileMap(), monthlyLocalMidnight(2025, 3, 31),
                                                            u"  راجعوا الوحدة الثالثة "_s, u" s1 "_s, u" النور "_s,
                                                            monthlyLocalMidnight(2025, 3, 1), teachers));
    // Only the prefix and the committee id at the end are checked, since the part between them
    // differs from one sending to the next.
    EXPECT_TRUE(id.startsWith(u"monthly_request_"_s) && id.endsWith(u'_' + committee)) << id.toStdString();

    // The text shows local days, 01/03/2025 to 31/03/2025, although the stored start falls on 28
    // February in UTC. The school and the trimmed note each take a line of their own.
    const QString text = u"يرجى إرسال الخطة الشهرية للفترة 01/03/2025 - 31/03/2025\nالمدرسة: النور\nراجعوا الوحدة الثالثة"_s;
    const QVariantMap request = stored(kRequests, id);
    // The time of the call is unknown to the test, so it is read back and then expected everywhere
    // else. That makes the request's updatedAt and both times of each message equal to this one
    // value.
    const QString createdAt = request.value(u"createdAt"_s).toString();
    EXPECT_TRUE(createdAt.endsWith(u'Z')) << createdAt.toStdString();
    // teacherIds has two entries and teacherNames three, because the teacher without an id keeps
    // its name. The two lists therefore cannot be paired by index.
    const QVariantMap expected{
        {u"committeeUid"_s, committee},
        {u"committeeName"_s, u"لجنة الامتحانات"_s},
        {u"teacherIds"_s, QVariantList{teacherA, teacherB}},
        {u"teacherNames"_s, QVariantList{u"سامر"_s, u"بلا معرف"_s, u"باسل"_s}},
        {u"schoolIds"_s, QVariantList{u"s1"_s}},
        {u"schoolNames"_s, QVariantList{u"النور"_s}},
        {u"schoolId"_s, u"s1"_s},
        {u"schoolName"_s, u"النور"_s},
        // Local midnight three hours east of UTC falls on the previous UTC day.
        {u"startDate"_s, u"2025-02-28T21:00:00.000Z"_s},
        {u"endDate"_s, u"2025-03-30T21:00:00.000Z"_s},
        {u"note"_s, u"راجعوا الوحدة الثالثة"_s},
        {u"status"_s, u"open"_s},
        {u"createdAt"_s, createdAt},
        {u"updatedAt"_s, createdAt},
    };
    // Comparing whole maps also fails on a field that is added, so a new field in the request has
    // to be entered in the expected map.
    EXPECT_EQ(request, expected);

    const QVariantMap messages = requestMessagesOf(id);
    // Three teachers went in and two messages come out: the entry without an id gets none.
    ASSERT_EQ(messages.size(), 2);
    QStringList recipients;
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        EXPECT_TRUE(it.key().startsWith(u"committee_message_"_s)) << it.key().toStdString();
        const QVariantMap m = it.value().toMap();
        const QString recipient = m.value(u"recipientUid"_s).toString();
        recipients << recipient;
        // The messages come back in the order of their generated ids, so the expected name is
        // chosen by the recipient and not by position.
        const QVariantMap expectedMessage{
            {u"recipientUid"_s, recipient},
            {u"recipientName"_s, recipient == teacherA ? u"سامر"_s : u"باسل"_s},
            {u"committeeUid"_s, committee},
            {u"committeeName"_s, u"لجنة الامتحانات"_s},
            {u"schoolIds"_s, QVariantList{u"s1"_s}},
            {u"schoolNames"_s, QVariantList{u"النور"_s}},
            {u"schoolId"_s, u"s1"_s},
            {u"schoolName"_s, u"النور"_s},
            {u"type"_s, u"monthlyPlanRequest"_s},
            {u"requestId"_s, id},
            {u"title"_s, u"طلب خطة شهرية"_s},
            {u"message"_s, text},
            {u"periodStart"_s, u"2025-02-28T21:00:00.000Z"_s},
            {u"periodEnd"_s, u"2025-03-30T21:00:00.000Z"_s},
            {u"isRead"_s, false},
            {u"status"_s, u"pending"_s},
            {u"createdAt"_s, createdAt},
            {u"updatedAt"_s, createdAt},
        };
        EXPECT_EQ(m, expectedMessage);
    }
    // Both lists are sorted before the comparison, because the order of the messages says nothing
    // about the order of the teachers.
    recipients.sort();
    QStringList both{teacherA, teacherB};
    both.sort();
    EXPECT_EQ(recipients, both);

    ASSERT_TRUE(waitFor([] { return !StandIn::pushes().isEmpty(); }));
    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes[0].toObject().value(u"body"_s).toObject();
    // JSON arrays compare in order, so this also fixes the order of the addressees: that of the
    // teacher list, with the uid trimmed.
    EXPECT_EQ(body.value(u"external_ids"_s).toArray(), (QJsonArray{teacherA, teacherB}));
    EXPECT_EQ(body.value(u"title"_s).toString(), u"طلب خطة شهرية"_s);
    EXPECT_EQ(body.value(u"message"_s).toString(), text);
    EXPECT_EQ(body.value(u"data"_s).toObject(),
              (QJsonObject{{u"type"_s, u"monthlyPlanRequest"_s}, {u"requestId"_s, id}}));
}

// This covers the fallbacks when optional input is blank, and the different handling of a repeated
// teacher: one id in the request and in the push, but one name and one message for each entry of
// the list.
TEST_F(CommitteeMonthlyTest, WithoutASchoolTheRequestCoversTheProfilesSchoolsAndABlankNoteAddsNoLine)
{
    // An end at the very instant of the start is a period of its own.
    const QDateTime day = monthlyLocalMidnight(2025, 3, 4);
    // The same instant serves as end and start. The blank note, school id and school name count as
    // not given, and the same teacher is listed twice without a name.
    const QString id = wait(Service::sendMonthlyPlanRequest(profileMap(), day, u"   "_s, u"  "_s, u""_s, day,
                                                            {{{u"uid"_s, teacherA}}, {{u"uid"_s, teacherA}}}));
    const QVariantMap request = stored(kRequests, id);
    // s1 comes from the profile's schoolIds and s2 from its schoolId, in that order.
    EXPECT_EQ(request.value(u"schoolIds"_s).toList(), (QVariantList{u"s1"_s, u"s2"_s}));
    EXPECT_EQ(request.value(u"schoolNames"_s).toList(), (QVariantList{u"النور"_s, u"الأمل"_s}));
    // With no single school the two fields are absent, not empty, so a reader can tell the cases
    // apart by the key alone.
    EXPECT_FALSE(request.contains(u"schoolId"_s));
    EXPECT_FALSE(request.contains(u"schoolName"_s));
    EXPECT_EQ(request.value(u"note"_s), u""_s);
    EXPECT_EQ(request.value(u"teacherIds"_s).toList(), QVariantList{teacherA});
    // The names are not reduced with the ids: two entries give two names, each the default word
    // for a teacher since neither entry has one.
    EXPECT_EQ(request.value(u"teacherNames"_s).toList(), (QVariantList{u"مدرس"_s, u"مدرس"_s}));

    // The same teacher twice gets two messages, the text without school or note lines.
    const QVariantMap messages = requestMessagesOf(id);
    ASSERT_EQ(messages.size(), 2);
    for (const QVariant &m : messages) {
        EXPECT_EQ(m.toMap().value(u"message"_s), u"يرجى إرسال الخطة الشهرية للفترة 04/03/2025 - 04/03/2025"_s);
        EXPECT_FALSE(m.toMap().contains(u"schoolId"_s));
    }
    ASSERT_TRUE(waitFor([] { return !StandIn::pushes().isEmpty(); }));
    EXPECT_EQ(StandIn::pushes()[0].toObject().value(u"body"_s).toObject().value(u"external_ids"_s).toArray(),
              QJsonArray{teacherA});
}

TEST_F(CommitteeMonthlyTest, ARequestToTeachersWithoutIdsPushesNothing)
{
    // The list is not empty, so this is not the refused case of no teacher at all. The request is
    // stored although nobody can be addressed.
    const QString id = wait(Service::sendMonthlyPlanRequest(profileMap(), monthlyLocalMidnight(2025, 3, 31), {},
                                                            u"s1"_s, {}, monthlyLocalMidnight(2025, 3, 1),
                                                            {{{u"fullName"_s, u"بلا معرف"_s}}}));
    EXPECT_EQ(stored(kRequests, id).value(u"teacherIds"_s).toList(), QVariantList());
    EXPECT_TRUE(requestMessagesOf(id).isEmpty());
    // The push would have been started before the send returned; the stand-in recorded none.
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// --- Bad input: the message, nothing written, no push

class CommitteeMonthlyBadInput;

struct MonthlyBadInputCase
{
    const char *name;
    // Holds a function and not a finished task, because a task needs the account ids and the zone
    // of a running test. The parameters themselves are built before any fixture exists. The class
    // is declared ahead so that the signature can name it.
    std::function<QCoro::Task<>(const CommitteeMonthlyBadInput &)> call;
    QString message;
};

// GoogleTest finds this by the argument's namespace and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const MonthlyBadInputCase &c, std::ostream *os) { *os << c.name; }

// The case lambdas and monthlySendTask are not members of the fixture and cannot reach its
// protected parts, so these two public accessors hand them what they need.
class CommitteeMonthlyBadInput : public CommitteeMonthlyTest, public ::testing::WithParamInterface<MonthlyBadInputCase>
{
public:
    QVariantMap committeeProfile() const { return profileMap(); }
    QString teacher() const { return teacherA; }
};

// One body serves every case: seed records that a wrong write would disturb, take their text, run
// the call, then compare message, text and pushes.
TEST_P(CommitteeMonthlyBadInput, IsRefusedWithItsMessageAndNothingWritten)
{
    seedRequest(u"own"_s, committee);
    seedRequest(u"other"_s, u"another.committee"_s);
    // The other committee's request gets a plan and a message too, so an edit that was refused
    // only after touching them would still show up in the text.
    StandIn::seedDocument(kPlans, u"p_other"_s, plan(u"other"_s, teacherA));
    StandIn::seedDocument(kMessages, u"m_other"_s, requestMessage(u"other"_s, teacherA));
    // Taken after the seeding, so the seeded records are part of the text and only the call under
    // test can change it.
    const QByteArray before = committeeRecordsText();

    EXPECT_EQ(norvoErrorOf(GetParam().call(*this)), GetParam().message);
    EXPECT_EQ(committeeRecordsText(), before);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// The dates are taken by value because a coroutine's reference parameters are not copied into its
// frame. The test object may stay a reference, since it outlives the awaited task.
QCoro::Task<> monthlySendTask(const CommitteeMonthlyBadInput &t, QDateTime start, QDateTime end, bool withTeacher)
{
    QList<QVariantMap> teachers;
    if (withTeacher)
        teachers.append({{u"uid"_s, t.teacher()}});
    // Awaiting the send here drops the returned id, which gives sending the same task type as
    // editing and deleting in the table.
    co_await Service::sendMonthlyPlanRequest(t.committeeProfile(), end, {}, u"s1"_s, {}, start, teachers);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CommitteeMonthlyBadInput,
    ::testing::Values(
        MonthlyBadInputCase{"NoTeacher",
                            [](const CommitteeMonthlyBadInput &t) {
                                // The period is a good one, so the missing teacher is the only
                                // reason left for a refusal.
                                return monthlySendTask(t,
                                                       monthlyLocalMidnight(2025, 3, 1),
                                                       monthlyLocalMidnight(2025, 3, 31), false);
                            },
                            u"اختر مدرساً واحداً على الأقل"_s},
        MonthlyBadInputCase{"SendEndingADayBeforeItsStart",
                            [](const CommitteeMonthlyBadInput &t) {
                                // Together with the test above, where end and start are the same
                                // instant, this marks the limit: equal is accepted, one day
                                // earlier is refused.
                                return monthlySendTask(t,
                                                       monthlyLocalMidnight(2025, 3, 2),
                                                       monthlyLocalMidnight(2025, 3, 1), true);
                            },
                            u"تاريخ النهاية يجب أن يكون بعد البداية"_s},
        MonthlyBadInputCase{"EditEndingBeforeItsStart",
                            [](const CommitteeMonthlyBadInput &) {
                                // As in sending, the end comes first: here 1 March is the end and
                                // 2 March the start. The request "own" exists and belongs to the
                                // caller, so only the dates can be at fault.
                                return Service::updateMonthlyPlanRequest(monthlyLocalMidnight(2025, 3, 1), u"x"_s,
                                                                         u"own"_s, monthlyLocalMidnight(2025, 3, 2));
                            },
                            u"تاريخ النهاية يجب أن يكون بعد البداية"_s},
        MonthlyBadInputCase{"EditOfAMissingRequest",
                            [](const CommitteeMonthlyBadInput &) {
                                return Service::updateMonthlyPlanRequest(monthlyLocalMidnight(2025, 3, 31), u"x"_s,
                                                                         u"nothing.here"_s,
                                                                         monthlyLocalMidnight(2025, 3, 1));
                            },
                            u"طلب الخطة الشهرية غير موجود"_s},
        MonthlyBadInputCase{"EditOfAnotherCommitteesRequestOfTheSameSchool",
                            [](const CommitteeMonthlyBadInput &) {
                                // The request "other" is for s1, a school of the signed-in
                                // committee, and the new period is valid. It is the committeeUid
                                // that decides, not a shared school.
                                return Service::updateMonthlyPlanRequest(monthlyLocalMidnight(2025, 4, 30), u"x"_s,
                                                                         u"other"_s, monthlyLocalMidnight(2025, 4, 1));
                            },
                            u"لا يمكن تعديل طلب تابع للجنة أخرى"_s},
        MonthlyBadInputCase{"DeletionOfABlankId",
                            [](const CommitteeMonthlyBadInput &) { return Service::deleteMonthlyPlanRequest(u"   "_s); },
                            u"تعذر تحديد طلب الخطة الشهرية"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Editing

TEST_F(CommitteeMonthlyTest, AnEditMovesThePlansAndRequestMessagesToTheNewPeriodKeepingTheirStates)
{
    // The seeds form two groups: an open and a resolved plan with a pending and an answered
    // message, all of which must move, and a plan of r2 with a chat message, which must not.
    seedRequest(u"r1"_s, committee);
    StandIn::seedDocument(kPlans, u"p_open"_s, plan(u"r1"_s, teacherA));
    StandIn::seedDocument(kPlans, u"p_resolved"_s,
                          plan(u"r1"_s, teacherB, {{"resolutionType", "extended"}, {"resolvedAt", "2025-03-20T08:00:00.000Z"}}));
    StandIn::seedDocument(kPlans, u"p_elsewhere"_s, plan(u"r2"_s, teacherA));
    StandIn::seedDocument(kMessages, u"m_pending"_s, requestMessage(u"r1"_s, teacherA));
    StandIn::seedDocument(kMessages, u"m_answered"_s,
                          requestMessage(u"r1"_s, teacherB, {{"status", "inProgress"}, {"isRead", true},
                                                             {"answeredAt", "2025-03-02T08:00:00.000Z"}}));
    // A message of another type naming the request stays as it is.
    StandIn::seedDocument(kMessages, u"m_chat"_s,
                          requestMessage(u"r1"_s, teacherA, {{"type", "committeeChat"}, {"message", "سلام"}}));
    // Whole copies are kept of the two records that must stay, so the later comparison covers
    // every field, updatedAt included.
    const QVariantMap chatBefore = stored(kMessages, u"m_chat"_s);
    const QVariantMap elsewhereBefore = stored(kPlans, u"p_elsewhere"_s);

    // The arguments are end, note, request id and start. The new period is April, and the padded
    // note is expected back trimmed.
    wait(Service::updateMonthlyPlanRequest(monthlyLocalMidnight(2025, 4, 30), u"  الوحدة الرابعة "_s, u"r1"_s,
                                           monthlyLocalMidnight(2025, 4, 1)));

    // Local midnight of 1 April is 21:00 UTC on 31 March, and that of 30 April is 21:00 UTC on the
    // 29th.
    const QString newStart = u"2025-03-31T21:00:00.000Z"_s;
    const QString newEnd = u"2025-04-29T21:00:00.000Z"_s;
    const QVariantMap request = stored(kRequests, u"r1"_s);
    EXPECT_EQ(request.value(u"startDate"_s), newStart);
    EXPECT_EQ(request.value(u"endDate"_s), newEnd);
    EXPECT_EQ(request.value(u"note"_s), u"الوحدة الرابعة"_s);
    const QString updatedAt = request.value(u"updatedAt"_s).toString();
    // The seeded time is long past, so a differing value proves that the edit stamped the request.
    // The same value is then expected on the plans and messages.
    EXPECT_NE(updatedAt, u"2025-03-01T08:00:00.000Z"_s);
    EXPECT_EQ(request.value(u"createdAt"_s), u"2025-03-01T08:00:00.000Z"_s);
    EXPECT_EQ(request.value(u"teacherIds"_s).toList(), (QVariantList{teacherA, teacherB}));

    for (const QString &id : {u"p_open"_s, u"p_resolved"_s}) {
        const QVariantMap p = stored(kPlans, id);
        EXPECT_EQ(p.value(u"periodStart"_s), newStart) << id.toStdString();
        EXPECT_EQ(p.value(u"periodEnd"_s), newEnd) << id.toStdString();
        EXPECT_EQ(p.value(u"updatedAt"_s), updatedAt) << id.toStdString();
        // The new period does not reopen or reset a plan: the status stays, and below so does the
        // resolution of the resolved one.
        EXPECT_EQ(p.value(u"status"_s), u"submitted"_s) << id.toStdString();
    }
    EXPECT_EQ(stored(kPlans, u"p_resolved"_s).value(u"resolutionType"_s), u"extended"_s);
    EXPECT_EQ(stored(kPlans, u"p_elsewhere"_s), elsewhereBefore);

    // The school line comes from the stored request, trimmed.
    const QString text = u"يرجى إرسال الخطة الشهرية للفترة 01/04/2025 - 30/04/2025\nالمدرسة: النور\nالوحدة الرابعة"_s;
    const QVariantMap pending = stored(kMessages, u"m_pending"_s);
    const QVariantMap answered = stored(kMessages, u"m_answered"_s);
    // Both messages get the same text and period whatever their state, while status, isRead and
    // answeredAt are checked separately below because they must survive.
    for (const QVariantMap &m : {pending, answered}) {
        EXPECT_EQ(m.value(u"message"_s), text);
        EXPECT_EQ(m.value(u"periodStart"_s), newStart);
        EXPECT_EQ(m.value(u"periodEnd"_s), newEnd);
        EXPECT_EQ(m.value(u"updatedAt"_s), updatedAt);
    }
    EXPECT_EQ(pending.value(u"status"_s), u"pending"_s);
    EXPECT_EQ(pending.value(u"isRead"_s), false);
    EXPECT_EQ(answered.value(u"status"_s), u"inProgress"_s);
    EXPECT_EQ(answered.value(u"isRead"_s), true);
    EXPECT_EQ(answered.value(u"answeredAt"_s), u"2025-03-02T08:00:00.000Z"_s);
    EXPECT_EQ(stored(kMessages, u"m_chat"_s), chatBefore);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// --- Deletion

TEST_F(CommitteeMonthlyTest, DeletionRemovesTheRequestItsPlansTheirUnlocksAndItsMessagesOnly)
{
    // The request is made by a real sending, so the deletion has to deal with generated request
    // and message ids. The plan and the unlock are then seeded around that id.
    const QString id = wait(Service::sendMonthlyPlanRequest(profileMap(), monthlyLocalMidnight(2025, 3, 31), {},
                                                            u"s1"_s, u"النور"_s, monthlyLocalMidnight(2025, 3, 1),
                                                            {{{u"uid"_s, teacherA}}, {{u"uid"_s, teacherB}}}));
    StandIn::seedDocument(kPlans, u"p1"_s, plan(id, teacherA));
    // The unlock names only its plan, not the request, so it can be found for deletion only
    // through p1. Removing the plans without first noting their ids would leave it behind.
    StandIn::seedDocument(kUnlocks, u"e1"_s, {{"planId", "p1"}, {"teacherId", teacherA}, {"status", "pending"}});
    // A second request of the same committee and teacher, with its own plan, unlock and message,
    // shows that the deletion goes by the request and not by the owner or the teacher.
    seedRequest(u"r_kept"_s, committee);
    StandIn::seedDocument(kPlans, u"p_kept"_s, plan(u"r_kept"_s, teacherA));
    StandIn::seedDocument(kUnlocks, u"e_kept"_s, {{"planId", "p_kept"}, {"teacherId", teacherA}, {"status", "pending"}});
    StandIn::seedDocument(kMessages, u"m_kept"_s, requestMessage(u"r_kept"_s, teacherA));
    ASSERT_EQ(requestMessagesOf(id).size(), 2);
    // The push of the sending is awaited first, so it is not still under way while the request is
    // deleted.
    ASSERT_TRUE(waitFor([] { return !StandIn::pushes().isEmpty(); }));

    // The id is padded to show that it is trimmed before use; a blank one is refused in the table
    // above.
    wait(Service::deleteMonthlyPlanRequest(u"  "_s + id + u" "_s));

    EXPECT_TRUE(stored(kRequests, id).isEmpty());
    EXPECT_TRUE(stored(kPlans, u"p1"_s).isEmpty());
    EXPECT_TRUE(stored(kUnlocks, u"e1"_s).isEmpty());
    EXPECT_TRUE(requestMessagesOf(id).isEmpty());
    // Comparing all the keys of each collection checks both sides at once: nothing of the deleted
    // request is left and nothing else is gone.
    EXPECT_EQ(storedCollection(kRequests).keys(), QStringList{u"r_kept"_s});
    EXPECT_EQ(storedCollection(kPlans).keys(), QStringList{u"p_kept"_s});
    EXPECT_EQ(storedCollection(kUnlocks).keys(), QStringList{u"e_kept"_s});
    EXPECT_EQ(storedCollection(kMessages).keys(), QStringList{u"m_kept"_s});
}

// Deletion follows the same rule of ownership as an edit, with its own message. The request is for
// s1, which the signed-in committee also has.
TEST_F(CommitteeMonthlyTest, AnotherCommitteesRequestIsNotDeleted)
{
    seedRequest(u"other"_s, u"another.committee"_s);
    const QByteArray before = committeeRecordsText();
    EXPECT_EQ(backendErrorOf(Service::deleteMonthlyPlanRequest(u"other"_s)), u"لا يمكن حذف طلب تابع للجنة أخرى"_s);
    EXPECT_EQ(committeeRecordsText(), before);
}

// --- The server addresses requests only to teachers of their schools

struct MonthlyAddresseeCase
{
    std::string name;
    QString collection;
    QString addressee;   // a users document id seeded by the fixture
    bool accepted;
};

void PrintTo(const MonthlyAddresseeCase &c, std::ostream *os) { *os << c.name; }

// Each addressee for both kinds of request.
std::vector<MonthlyAddresseeCase> monthlyAddresseeCases()
{
    // Each row is a case name, the user to address and whether the server takes it. The refused
    // t_s2 is the subtle one: s2 belongs to the committee, but the request names only s1.
    const QList<std::tuple<const char *, QString, bool>> addressees{
        {"TeacherOfTheSchool", u"t_s1"_s, true},
        {"TeacherThroughAnAssignment", u"t_assigned"_s, true},
        {"TeacherOfASchoolOfTheScopeOutsideTheRequest", u"t_s2"_s, false},
        {"TeacherOfAnotherSchool", u"t_s9"_s, false},
        {"StudentOfTheSchool", u"st_s1"_s, false},
        {"ManagerOfTheSchool", u"mg_s1"_s, false},
        {"NoProfile", u"nobody"_s, false},
    };
    std::vector<MonthlyAddresseeCase> cases;
    // Seven addressees for two collections give fourteen cases. The kind is put before the name,
    // as in MonthlyTeacherOfTheSchool, because test names within one suite must be unique.
    for (const auto &[kind, collection] : {std::pair{"Monthly", u"exam_monthly_plan_requests"_s},
                                           std::pair{"Questions", u"exam_question_requests"_s}})
        for (const auto &[name, addressee, accepted] : addressees)
            cases.push_back({std::string(kind) + name, collection, addressee, accepted});
    return cases;
}

class CommitteeRequestAddressees : public CommitteeMonthlyTest,
                                   public ::testing::WithParamInterface<MonthlyAddresseeCase>
{
protected:
    // The users are added after the base SetUp and are profiles to be addressed, never signed in.
    // t_s1 lists s9 before s1, so a check of the first school alone would fail. No profile is
    // seeded for "nobody".
    void SetUp() override
    {
        CommitteeMonthlyTest::SetUp();
        seedUser(u"t_s1"_s, {{"role", "teacher"}, {"schoolIds", QJsonArray{"s9", "s1"}}});
        seedUser(u"t_assigned"_s, {{"role", "teacher"}, {"assignments", QJsonArray{QJsonObject{{"schoolId", "s1"}}}}});
        seedUser(u"t_s2"_s, {{"role", "teacher"}, {"schoolId", "s2"}});
        seedUser(u"t_s9"_s, {{"role", "teacher"}, {"schoolId", "s9"}});
        seedUser(u"st_s1"_s, {{"role", "student"}, {"schoolId", "s1"}});
        seedUser(u"mg_s1"_s, {{"role", "manager"}, {"schoolIds", QJsonArray{"s1"}}});
    }
};

const QString kAddresseeRefusal = u"الطلب موجه إلى حساب ليس مدرساً في مدرسة من مدارس الطلب ضمن نطاق اللجنة"_s;

// The request is written straight through the service's write call, without
// sendMonthlyPlanRequest, so acceptance depends on the server and not on the steps of a sending.
TEST_P(CommitteeRequestAddressees, AreTeachersOfASchoolOfTheRequest)
{
    const MonthlyAddresseeCase &c = GetParam();
    const QString &collection = c.collection;
    // Requests of s1 alone, next to an addressed teacher of s1.
    const QVariantMap request{{u"committeeUid"_s, committee}, {u"teacherIds"_s, QStringList{teacherA, c.addressee}},
                              {u"schoolIds"_s, QStringList{u"s1"_s}}, {u"schoolId"_s, u"s1"_s},
                              {u"status"_s, u"open"_s}};
    const QByteArray before = committeeRecordsText();
    if (c.accepted) {
        wait(Service::_rpcWrite(collection, u"req_1"_s, request, false));
        EXPECT_EQ(stored(collection, u"req_1"_s).value(u"teacherIds"_s).toList(), (QVariantList{teacherA, c.addressee}));
        return;
    }
    // teacherA is a proper addressee in every case, so one wrong id is enough to refuse the whole
    // request; it is not stored with the wrong id left out.
    EXPECT_EQ(backendErrorOf(Service::_rpcWrite(collection, u"req_1"_s, request, false)), kAddresseeRefusal);
    EXPECT_EQ(committeeRecordsText(), before);
}

INSTANTIATE_TEST_SUITE_P(Addressees, CommitteeRequestAddressees, ::testing::ValuesIn(monthlyAddresseeCases()),
                         [](const auto &info) { return info.param.name; });

// The same refusal seen through a full sending: teacherA gets no message and no push either, so
// nothing may go out to anyone before the server has taken the request.
TEST_F(CommitteeMonthlyTest, ARequestNamingAStudentIsRefusedBeforeAnyMessageOrPush)
{
    seedUser(u"st_s1"_s, {{"role", "student"}, {"schoolId", "s1"}, {"fullName", "طالب"}});
    const QByteArray before = committeeRecordsText();
    EXPECT_EQ(backendErrorOf(Service::sendMonthlyPlanRequest(profileMap(), monthlyLocalMidnight(2025, 3, 31), {},
                                                             u"s1"_s, {}, monthlyLocalMidnight(2025, 3, 1),
                                                             {{{u"uid"_s, teacherA}}, {{u"uid"_s, u"st_s1"_s}}})),
              kAddresseeRefusal);
    EXPECT_EQ(committeeRecordsText(), before);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

} // namespace
