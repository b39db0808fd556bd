// The committee service's write path and pushes through the real client, signed in as a committee
// member of the stand-in: what reaches the stored document, the committee stamp, and the pushes
// the edge function recorded.
#include "committee/exam_committee_service.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "session_fixture.h"
#include "wait_for.h"

#include <QMap>
#include <QSet>
#include <QTimeZone>

namespace {

// Sends writes and pushes through the committee service and compares what arrives at the other
// end: the stored document, a live stream or the recorded push. Most tests first sign in a seeded
// committee member, because the writes are checked against the signed-in account, then wait for
// the service call and read the result back. The direct write takes the committee id from its
// data, while writeCommitteeDocument puts in the signed-in one, and the tests keep these two
// routes apart. The push cases reuse the fixture with a table of recipients.
class CommitteeWritePathTest : public SessionTest
{
protected:
    // A committee member of s1, signed in through the backend client.
    QString signInCommittee()
    {
        const QString id = account(email(u"committee.a"_s), u"committee-1"_s);
        // The user document carries the account's own id and is seeded before signing in, so role
        // and school are in place when the session begins.
        seedUser(id, {{"uid", id}, {"username", "committee.a"}, {"email", email(u"committee.a"_s)},
                      {"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1"}}});
        wait(AuthService::auth().signInWithEmailAndPassword(email(u"committee.a"_s), u"committee-1"_s));
        return id;
    }

    static QVariantMap request(const QString &committeeUid)
    {
        // The id here must be that of the signed-in member for a direct write to pass; the refusal
        // test puts another one in.
        return {{u"committeeUid"_s, committeeUid}, {u"schoolIds"_s, QStringList{u"s1"_s}}, {u"status"_s, u"open"_s},
                {u"note"_s, u"أولى"_s}};
    }
};

TEST_F(CommitteeWritePathTest, StoresTimesAtEveryDepthMapKeysAsTextsAndSetsAsLists)
{
    const QString uid = signInCommittee();
    QVariantMap data = request(uid);
    const QDateTime riyadh(QDate(2025, 3, 4), QTime(10, 5, 9, 120), QTimeZone("Asia/Riyadh"));
    data.insert(u"startDate"_s, riyadh);
    // The same time appears directly in a lesson and again in a list inside it, so a conversion
    // that stops at the first level is caught.
    data.insert(u"lessons"_s, QVariantList{QVariantMap{{u"date"_s, riyadh}, {u"slots"_s, QVariantList{riyadh}}}});
    data.insert(u"byNumber"_s, QVariant::fromValue(QMap<int, QString>{{1, u"a"_s}}));
    data.insert(u"tags"_s, QVariant::fromValue(QSet<QString>{u"x"_s}));

    // False asks for a full write; leaving the argument out means merging.
    wait(ExamCommitteeService::_rpcWrite(u"exam_monthly_plan_requests"_s, u"r1"_s, data, false));

    const QVariantMap stored = SessionTest::stored(u"exam_monthly_plan_requests"_s, u"r1"_s);
    const QString utc = u"2025-03-04T07:05:09.120Z"_s;
    EXPECT_EQ(stored.value(u"startDate"_s), utc);
    // Missing entries turn into empty values here, so a wrong shape fails the checks below and
    // does not crash.
    const QVariantMap lesson = stored.value(u"lessons"_s).toList().value(0).toMap();
    EXPECT_EQ(lesson.value(u"date"_s), utc);
    EXPECT_EQ(lesson.value(u"slots"_s).toList(), QVariantList{utc});
    EXPECT_EQ(stored.value(u"byNumber"_s).toMap(), (QVariantMap{{u"1"_s, u"a"_s}}));
    EXPECT_EQ(stored.value(u"tags"_s).toList(), QVariantList{u"x"_s});
}

TEST_F(CommitteeWritePathTest, WritesMergeUnlessTheCallerSaysOtherwise)
{
    const QString uid = signInCommittee();
    wait(ExamCommitteeService::_rpcWrite(u"exam_monthly_plan_requests"_s, u"r1"_s, request(uid), false));

    // Sends the note alone and without the last argument. The status from the first write must
    // survive, which a replacing write would have dropped.
    wait(ExamCommitteeService::_rpcWrite(u"exam_monthly_plan_requests"_s, u"r1"_s, {{u"note"_s, u"ثانية"_s}}));

    const QVariantMap stored = SessionTest::stored(u"exam_monthly_plan_requests"_s, u"r1"_s);
    EXPECT_EQ(stored.value(u"note"_s), u"ثانية"_s);
    EXPECT_EQ(stored.value(u"status"_s), u"open"_s);
}

TEST_F(CommitteeWritePathTest, LiveReadsSeeWhatTheProcedureWrites)
{
    const QString uid = signInCommittee();
    const auto stream = NorvoDocumentStore::streamCollection(u"exam_monthly_plan_requests"_s);
    QList<QVariantMap> latest;
    QObject::connect(stream.data(), &NorvoCollectionStream::documents,
                     [&latest](const QList<QVariantMap> &documents) { latest = documents; });
    // Writing starts after the stream is ready, so the document has to arrive as a live change and
    // not with the initial load.
    ASSERT_TRUE(waitFor([&] { return stream->isReady(); }));

    wait(ExamCommitteeService::_rpcWrite(u"exam_monthly_plan_requests"_s, u"r1"_s, request(uid), false));
    const auto noteIs = [&latest](const QString &note) {
        // The size is tested first because first() must not be called on an empty list.
        return latest.size() == 1 && latest.first().value(u"note"_s) == note;
    };
    EXPECT_TRUE(waitFor([&] { return noteIs(u"أولى"_s); }));
    // The first write creates the document and this one changes it, so both kinds of change have
    // to reach the stream.
    wait(ExamCommitteeService::_rpcWrite(u"exam_monthly_plan_requests"_s, u"r1"_s, {{u"note"_s, u"ثانية"_s}}));
    EXPECT_TRUE(waitFor([&] { return noteIs(u"ثانية"_s); }));
}

TEST_F(CommitteeWritePathTest, ARefusalOfTheProcedureReachesTheCaller)
{
    signInCommittee();
    // A request of another committee.
    EXPECT_THROW(wait(ExamCommitteeService::_rpcWrite(u"exam_monthly_plan_requests"_s, u"r1"_s, request(u"other"_s),
                                                      false)),
                 std::exception);
    // The error alone is not enough: the refused write must leave no document behind.
    EXPECT_TRUE(SessionTest::stored(u"exam_monthly_plan_requests"_s, u"r1"_s).isEmpty());
}

TEST_F(CommitteeWritePathTest, WriteCommitteeDocumentStampsTheSignedInCommittee)
{
    const QString uid = signInCommittee();
    // The foreign id is replaced and not refused, unlike in the direct write above.
    wait(ExamCommitteeService::writeCommitteeDocument(u"exam_monthly_plan_requests"_s, u"r1"_s,
                                                      request(u"someone-else"_s), false));
    EXPECT_EQ(SessionTest::stored(u"exam_monthly_plan_requests"_s, u"r1"_s).value(u"committeeUid"_s), uid);
}

TEST_F(CommitteeWritePathTest, WriteCommitteeDocumentWithNobodySignedInSendsNothing)
{
    // The failure must be the service's own message about the unknown committee account, and the
    // empty store afterwards shows that nothing was written.
    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::writeCommitteeDocument(u"exam_monthly_plan_requests"_s, u"r1"_s,
                                                                        request(u"x"_s), false)),
              u"تعذر تحديد حساب اللجنة الحالي"_s);
    EXPECT_TRUE(SessionTest::stored(u"exam_monthly_plan_requests"_s, u"r1"_s).isEmpty());
}

struct CommitteePushCase
{
    const char *name;
    QStringList recipients;
    QJsonArray sentTo;   // empty: nothing sent
};

// Lets gtest print the case's name in place of its raw bytes.
void PrintTo(const CommitteePushCase &c, std::ostream *os) { *os << c.name; }

class CommitteePush : public CommitteeWritePathTest, public ::testing::WithParamInterface<CommitteePushCase> {};

TEST_P(CommitteePush, GoesOnceToEachIdLeft)
{
    // Recipients of the committee's school, which the edge function lets it reach.
    seedUser(u"a"_s, {{"role", "teacher"}, {"schoolId", "s1"}});
    seedUser(u"b"_s, {{"role", "teacher"}, {"schoolId", "s1"}});
    signInCommittee();
    const QVariantMap data{{u"type"_s, u"monthlyPlanRequest"_s}, {u"requestId"_s, u"r1"_s}};
    // The message comes before the title in this call; the checks on the body below would catch a
    // swap.
    wait(ExamCommitteeService::_push(data, GetParam().recipients, u"نص"_s, u"طلب خطة شهرية"_s));

    const QJsonArray pushes = StandIn::pushes();
    if (GetParam().sentTo.isEmpty()) {
        EXPECT_TRUE(pushes.isEmpty());
        return;
    }
    // One push carries all the recipients, so two ids still make a single request.
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes[0].toObject().value(u"body"_s).toObject();
    // Array comparison includes the order, so ids must keep the order in which they were first
    // given.
    EXPECT_EQ(body.value(u"external_ids"_s).toArray(), GetParam().sentTo);
    EXPECT_EQ(body.value(u"title"_s).toString(), u"طلب خطة شهرية"_s);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"نص"_s);
    EXPECT_EQ(body.value(u"data"_s).toObject(),
              (QJsonObject{{u"type"_s, u"monthlyPlanRequest"_s}, {u"requestId"_s, u"r1"_s}}));
}

// " a ", "a" and "" are trimmed to "a", "a" and "", leaving one "a". With nobody left, no request
// goes out at all. The names become part of the test names, which is why they have no spaces.
INSTANTIATE_TEST_SUITE_P(Recipients, CommitteePush, ::testing::Values(
    CommitteePushCase{"BlanksAndRepeats", {u" a "_s, u"a"_s, u""_s}, QJsonArray{u"a"_s}},
    CommitteePushCase{"OrderOfFirstOccurrence", {u"b"_s, u"a"_s, u"b"_s}, QJsonArray{u"b"_s, u"a"_s}},
    CommitteePushCase{"OnlyBlanks", {u""_s, u"  "_s}, QJsonArray{}},
    CommitteePushCase{"None", {}, QJsonArray{}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommitteeWritePathTest, AFailedPushIsSwallowed)
{
    signInCommittee();
    // Makes the next request to the push function fail with status 500, once.
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 500);
    EXPECT_NO_THROW(wait(ExamCommitteeService::_push({{u"type"_s, u"x"_s}}, {u"a"_s}, u"m"_s, u"t"_s)));
}

TEST_F(CommitteeWritePathTest, NewIdsCarryThePrefixTheTimeAndTheWriter)
{
    // Has to run before the sign-in, while the writer's id is still empty and the new id ends in
    // its last separator.
    EXPECT_TRUE(ExamCommitteeService::_newDocumentId(u"monthly_request"_s).endsWith(u'_'))
        << "nobody signed in: the writer part is empty";
    const QString uid = signInCommittee();
    EXPECT_EQ(ExamCommitteeService::currentUid(), uid);
    const QString first = ExamCommitteeService::_newDocumentId(u"committee_chat"_s);
    const QString second = ExamCommitteeService::_newDocumentId(u"committee_chat"_s);
    const QStringList parts = first.split(u'_');
    // The prefix contains an underscore itself, so splitting gives four parts: "committee",
    // "chat", the time and the writer. The count is asserted before the parts are indexed.
    ASSERT_EQ(parts.size(), 4) << first.toStdString();
    EXPECT_EQ(parts[0] + u'_' + parts[1], u"committee_chat"_s);
    bool numeric = false;
    // The bound fits microseconds since 1970, where 1.6e15 falls in 2020; a time in milliseconds,
    // about 1.7e12, would fail.
    EXPECT_GT(parts[2].toLongLong(&numeric), 1'600'000'000'000'000LL);
    EXPECT_TRUE(numeric);
    EXPECT_EQ(parts[3], uid);   // a uuid keeps its hyphens
    // Two ids made back to back for the same prefix and writer must still differ, or the second
    // document would overwrite the first.
    EXPECT_NE(first, second);
}

} // namespace
