// The committee chat through the real client: thread ids, messages sent by signed-in committee
// members and teachers and what the other side's own live feed receives, forged senders, read
// marks, presence and the push that goes out only when the recipient is not looking.
#include "backend/auth_client.h"
#include "backend/realtime_channel.h"
#include "backend/realtime_client.h"
#include "committee/exam_committee_service.h"
#include "local_backend/backend_probe.h"
#include "services/firestore/query_snapshot_stream.h"
#include "session_fixture.h"
#include "wait_for.h"

#include <memory>

namespace {

// An account as the tests use it. The id is what account() returned and is compared with the uids
// in stored documents and pushes; the username is what signInAs and openPeerFeed build the email
// address from.
struct ChatAccount
{
    QString id;
    QString username;
};

// make() creates the accounts with this one password, so signInAs and openPeerFeed can sign in as
// any of them without carrying a password in ChatAccount.
const QString kChatPassword = u"chat-pass-1"_s;

class CommitteeChatTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        committee = make(u"chat.committee"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1"}}});
        teacher = make(u"chat.teacher"_s, {{"role", "teacher"}, {"schoolId", "s1"}});
        // The outsider has the same role and school as the teacher, so a refusal of it, or of its
        // id in a message, cannot be put down to a wrong role or school: it is simply not a party
        // to the thread.
        outsider = make(u"chat.outsider"_s, {{"role", "teacher"}, {"schoolId", "s1"}});
        // The thread id is built from the account ids, so it can be computed only once both
        // accounts exist.
        thread = ExamCommitteeService::committeeChatThreadId(committee.id, u"s1"_s, teacher.id);
    }

    void TearDown() override
    {
        // The peer goes first, while the session fixture is still up. Its channel handler holds
        // this and appends to peerSeen, which is declared after peer and would otherwise be
        // destroyed before it.
        peer.reset();
        SessionTest::TearDown();
    }

    // The profile comes by value because the fields that depend on the account are added here. The
    // account has to be created first: its id is both the key of the profile document and the
    // profile's uid.
    ChatAccount make(const QString &username, QJsonObject profile)
    {
        ChatAccount a{account(email(username), kChatPassword), username};
        profile.insert(u"uid"_s, a.id);
        profile.insert(u"username"_s, username);
        profile.insert(u"email"_s, email(username));
        seedUser(a.id, profile);
        return a;
    }

    // Signs the app's own client in as the account, after whoever was signed in before.
    void signInAs(const ChatAccount &a)
    {
        // The first sign-in of a test finds no session, so there is nothing to sign out of.
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        wait(AuthService::auth().signInWithEmailAndPassword(email(a.username), kChatPassword));
        // A failed ASSERT leaves only this helper, not the calling test, which is marked as failed
        // but runs on. The check is made through the service because it is the service's idea of
        // the current user that decides who sends.
        ASSERT_EQ(ExamCommitteeService::currentUid(), a.id);
    }

    // The other side's device: a client of its own, signed in as that account, whose realtime feed
    // of the messages carries what that account may read.
    void openPeerFeed(const ChatAccount &a)
    {
        // A second client keeps a session of its own, so the recipient can stay signed in here
        // while signInAs puts the sender on the app's client.
        peer = std::make_unique<NorvoBackend>(QUrl(StandIn::env().url), StandIn::env().anonKey,
                                              NorvoBackendOptions{false, false, true});
        // Signing in comes before subscribing, so that the subscription is made as this account
        // and the feed shows what the account may read.
        wait(peer->auth().signInWithPassword(email(a.username), kChatPassword));
        RealtimeChannel *channel = peer->realtime().channel(u"peer-chat"_s);
        channel->onPostgresChanges(u"*"_s, u"public"_s, u"norvo_documents"_s,
                                   u"collection_path=eq.exam_committee_messages"_s);
        // Changes without a record are dropped, so each entry of peerSeen is a row with columns to
        // look at. The channel is also the context object, which ends the connection together with
        // it.
        QObject::connect(channel, &RealtimeChannel::changed, channel, [this](const RealtimeChange &change) {
            if (!change.record.isEmpty())
                peerSeen.append(change.record);
        });
        // Waiting for the subscription lets a test send its message right after this call without
        // racing the feed's start.
        wait(channel->subscribe());
    }

    // A complete, valid input for the teacher's side. Tests change single fields of it, so a
    // differing outcome comes from the changed field.
    ExamCommitteeService::CommitteeChatMessageInput fromTeacher(const QString &text) const
    {
        return {.committeeName = u"لجنة الامتحانات"_s, .committeeUid = committee.id, .schoolId = u"s1"_s,
                .schoolName = u"مدرسة النور"_s, .senderName = u"أحمد"_s, .senderRole = u"teacher"_s,
                .teacherName = u"أحمد"_s, .teacherUid = teacher.id, .text = text};
    }

    ExamCommitteeService::CommitteeChatMessageInput fromCommittee(const QString &text) const
    {
        // Only the sender's name and role change. committeeUid and teacherUid name the two parties
        // rather than the direction, so messages from either side belong to the same thread.
        auto m = fromTeacher(text);
        m.senderName = u"لجنة الامتحانات"_s;
        m.senderRole = u"examCommittee"_s;
        return m;
    }

    // Counts table rows through the probe and not through the service, so it also works when
    // nobody is signed in.
    static qint64 storedMessages()
    {
        return BackendProbe::count("public.norvo_documents WHERE collection_path = 'exam_committee_messages'");
    }

    // Writes the document directly, which lets a test choose its id and give it fields such as
    // isRead and readAt that sending a message would not let it set.
    static void seedMessage(const QString &id, QJsonObject data) { StandIn::seedDocument(u"exam_committee_messages"_s, id, data); }

    // A document without the field yields an invalid QVariant, which is not equal to true, and so
    // counts as unread.
    static bool isRead(const QString &id) { return stored(u"exam_committee_messages"_s, id).value(u"isRead"_s) == true; }

    static void agePresence(const ChatAccount &a, int seconds)
    {
        // The record's age is set instead of waited for. It is the updated_at column that moves,
        // measured from the database's own clock, not a field inside the document. The presence
        // must have been written before, since an UPDATE that matches no row changes nothing.
        // Calls do not add up: each sets the age anew from now().
        BackendProbe::sql("UPDATE public.norvo_documents SET updated_at = now() - interval '" + QByteArray::number(seconds)
                          + " seconds' WHERE path = 'exam_committee_chat_presence/" + a.id.toUtf8() + "'");
    }

public:
    // Public: the case tables build their messages from the fixture's accounts.
    ChatAccount committee, teacher, outsider;
    QString thread;

protected:
    // Null until openPeerFeed is called; most tests here read the stored documents instead.
    std::unique_ptr<NorvoBackend> peer;
    // Records in the order they arrived. They are table rows, so the document's id is under
    // document_id and its fields are one level down, under data.
    QList<QVariantMap> peerSeen;
};

// --- Thread ids: the client's and the server's computation agree.

struct ThreadIdCase
{
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique there and consist of letters, digits and underscores.
    const char *name;
    QString teacher, committee, school, expected;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in its messages in
// place of the struct's bytes.
void PrintTo(const ThreadIdCase &c, std::ostream *os) { *os << c.name; }

// Works without accounts or a session, because both computations take the ids as plain text.
class CommitteeChatThreadId : public StandInTest, public ::testing::WithParamInterface<ThreadIdCase> {};

TEST_P(CommitteeChatThreadId, ReplacesEachCharacterOutsideTheIdSetAsTheServerDoes)
{
    const ThreadIdCase &c = GetParam();
    // The argument order differs between the two sides: the client takes committee, school,
    // teacher, while the server function takes teacher, committee, school, which is also the order
    // inside the id. Swapping two of them here would still compile, since all are text.
    const QString id = ExamCommitteeService::committeeChatThreadId(c.committee, c.school, c.teacher);
    EXPECT_EQ(id, c.expected);
    const QByteArray server = BackendProbe::sql("SELECT norvo_committee.thread_id('" + c.teacher.toUtf8() + "', '"
                                                + c.committee.toUtf8() + "', '" + c.school.toUtf8() + "')");
    // trimmed() removes the whitespace around the probe's output. It cannot hide a difference in
    // the id itself, as spaces in the parts have become underscores.
    EXPECT_EQ(QString::fromUtf8(server.trimmed()), id);
}

// In the first case "t 1" becomes t_1 and "c@x" becomes c_x, while the hyphen in "s-1" stays. The
// three Arabic letters give three underscores after the separating one, four in a row. The emoji
// takes two UTF-16 units in a QString but must give a single underscore, so replacing unit by unit
// would give one too many. In the last case the outer spaces count as characters: " t" becomes _t
// and "s " becomes s_.
INSTANTIATE_TEST_SUITE_P(Ids, CommitteeChatThreadId, ::testing::Values(
    ThreadIdCase{"SpaceAtSignHyphen", u"t 1"_s, u"c@x"_s, u"s-1"_s, u"committee_chat_t_1_c_x_s-1"_s},
    ThreadIdCase{"ArabicSchool", u"t1"_s, u"c1"_s, u"نور"_s, u"committee_chat_t1_c1____"_s},
    ThreadIdCase{"OneUnderscorePerCharacterBeyondTheBasicPlane", u"t1"_s, u"c1"_s, u"s😀"_s,
                 u"committee_chat_t1_c1_s_"_s},
    ThreadIdCase{"NoTrimming", u" t"_s, u"c"_s, u"s "_s, u"committee_chat__t_c_s_"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Sending: the record, the other side's live feed, the push.

struct ChatSendCase
{
    // The role passed in and the role stored are separate fields because they differ in the last
    // case of the table.
    const char *name;
    QString senderRole;       // as the screen passes it
    bool byTeacher;           // who is signed in and sends
    QString storedRole;
    QString pushTitle;
};

void PrintTo(const ChatSendCase &c, std::ostream *os) { *os << c.name; }

class CommitteeChatSend : public CommitteeChatTest, public ::testing::WithParamInterface<ChatSendCase> {};

// Follows one message to all its destinations: the row as the recipient's feed delivers it, then
// the push. The document id seen on the feed is used again as the push's eventId, which ties the
// two together.
TEST_P(CommitteeChatSend, StoresTheMessageWholeAndTheOtherSideSeesItLiveAndGetsAPush)
{
    const ChatSendCase &c = GetParam();
    const ChatAccount &sender = c.byTeacher ? teacher : committee;
    const ChatAccount &recipient = c.byTeacher ? committee : teacher;
    // The feed must be listening before the message is sent, since peerSeen is filled from live
    // changes alone.
    openPeerFeed(recipient);
    signInAs(sender);
    // The spaces around the text are there to be lost: both the stored message and the push are
    // expected without them.
    auto message = c.byTeacher ? fromTeacher(u"  موعد الاختبار؟  "_s) : fromCommittee(u"  موعد الاختبار؟  "_s);
    message.senderRole = c.senderRole;

    wait(ExamCommitteeService::sendCommitteeChatMessage(message));

    // Delivery is asynchronous, so the feed is polled. This has to be an ASSERT because first()
    // below must not be called on an empty list.
    ASSERT_TRUE(waitFor([&] { return !peerSeen.isEmpty(); })) << "nothing reached the recipient's feed";
    const QString id = peerSeen.first().value(u"document_id"_s).toString();
    // The id ends in the sender's uid, not the recipient's.
    EXPECT_TRUE(id.startsWith(u"committee_chat_"_s) && id.endsWith(u'_' + sender.id)) << id.toStdString();
    const QVariantMap data = peerSeen.first().value(u"data"_s).toMap();
    // The whole map is compared, so a field too many fails as surely as a missing one. The time
    // cannot be known beforehand: createdAt is taken from the record itself, which checks that it
    // is there, and updatedAt must then be equal to it.
    const QVariantMap expected{
        {u"type"_s, u"committeeChat"_s}, {u"threadId"_s, thread}, {u"teacherUid"_s, teacher.id},
        {u"teacherName"_s, u"أحمد"_s}, {u"committeeUid"_s, committee.id}, {u"committeeName"_s, u"لجنة الامتحانات"_s},
        {u"senderUid"_s, sender.id}, {u"senderRole"_s, c.storedRole}, {u"senderName"_s, message.senderName},
        {u"recipientUid"_s, recipient.id}, {u"schoolId"_s, u"s1"_s}, {u"schoolIds"_s, QVariantList{u"s1"_s}},
        {u"schoolName"_s, u"مدرسة النور"_s}, {u"schoolNames"_s, QVariantList{u"مدرسة النور"_s}},
        {u"title"_s, u"مراسلة اللجنة"_s}, {u"message"_s, u"موعد الاختبار؟"_s}, {u"isRead"_s, false},
        {u"createdAt"_s, data.value(u"createdAt"_s)}, {u"updatedAt"_s, data.value(u"createdAt"_s)}};
    EXPECT_EQ(data, expected);
    // The final Z marks the time as UTC text.
    EXPECT_TRUE(data.value(u"createdAt"_s).toString().endsWith(u'Z'));

    // The push may arrive after the send has completed, so it is waited for before exactly one is
    // demanded.
    ASSERT_TRUE(waitFor([] { return !StandIn::pushes().isEmpty(); }));
    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes[0].toObject().value(u"body"_s).toObject();
    // One addressee, the other party; the sender gets no push for its own message.
    EXPECT_EQ(body.value(u"external_ids"_s).toArray(), QJsonArray{recipient.id});
    EXPECT_EQ(body.value(u"title"_s).toString(), c.pushTitle);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"موعد الاختبار؟"_s);
    EXPECT_EQ(body.value(u"data"_s).toObject(),
              (QJsonObject{{u"type"_s, u"committeeChat"_s}, {u"eventId"_s, id}, {u"threadId"_s, thread},
                           {u"schoolId"_s, u"s1"_s}, {u"teacherUid"_s, teacher.id}, {u"committeeUid"_s, committee.id}}));
}

// The last case is sent by the teacher with the role "manager" and is stored as "teacher", with
// the teacher's push title. The sender's uid is still the teacher's, so the role text alone is
// what gets normalised.
INSTANTIATE_TEST_SUITE_P(Senders, CommitteeChatSend, ::testing::Values(
    ChatSendCase{"TeacherToCommittee", u"teacher"_s, true, u"teacher"_s, u"رسالة من المدرس"_s},
    ChatSendCase{"CommitteeToTeacher", u"examCommittee"_s, false, u"examCommittee"_s, u"رسالة من اللجنة الامتحانية"_s},
    ChatSendCase{"AnyOtherRoleCountsAsTheTeacher", u"manager"_s, true, u"teacher"_s, u"رسالة من المدرس"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Three spaces trim to nothing. The call then completes without an error, unlike sending with no
// account, which is refused.
TEST_F(CommitteeChatTest, ABlankTextWritesAndPushesNothing)
{
    signInAs(teacher);
    wait(ExamCommitteeService::sendCommitteeChatMessage(fromTeacher(u"   "_s)));
    EXPECT_EQ(storedMessages(), 0);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// The message is valid in itself, so the missing session is the sole reason for the error text
// expected here.
TEST_F(CommitteeChatTest, SendingWithNobodySignedInIsRefusedBeforeAnythingIsSent)
{
    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::sendCommitteeChatMessage(fromTeacher(u"سلام"_s))),
              u"تعذر تحديد الحساب الحالي"_s);
    EXPECT_EQ(storedMessages(), 0);
}

// Screens pass what they believe; the server decides from the signed-in account.
struct ForgedSendCase
{
    const char *name;
    bool byTeacher;
    // A function and not a value, because the account ids do not exist yet when the case table is
    // built; SetUp creates them for each test. The fixture is passed in so that a case can take
    // the outsider's id from it.
    std::function<void(ExamCommitteeService::CommitteeChatMessageInput &, const CommitteeChatTest &)> forge;
};

void PrintTo(const ForgedSendCase &c, std::ostream *os) { *os << c.name; }

class CommitteeChatForgedSend : public CommitteeChatTest, public ::testing::WithParamInterface<ForgedSendCase> {};

TEST_P(CommitteeChatForgedSend, IsRefusedWithNothingWrittenOrPushed)
{
    const ForgedSendCase &c = GetParam();
    signInAs(c.byTeacher ? teacher : committee);
    // The message starts out valid for the signed-in sender, and forge then changes one field, so
    // a refusal can be traced to that field.
    auto message = c.byTeacher ? fromTeacher(u"سلام"_s) : fromCommittee(u"سلام"_s);
    c.forge(message, *this);
    // Any exception derived from std::exception will do: the cases demand a refusal, not a
    // particular wording. The counts below then show that it left nothing behind.
    EXPECT_THROW(wait(ExamCommitteeService::sendCommitteeChatMessage(message)), std::exception);
    EXPECT_EQ(storedMessages(), 0);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// Each side claims the other's role, then another account's place in the thread. The outsider's id
// stands in for "another committee" although it belongs to a teacher; what matters is that it is
// not the sender's. The last case uses s2, which is not among the committee's schoolIds, set to s1
// alone.
INSTANTIATE_TEST_SUITE_P(Forgeries, CommitteeChatForgedSend, ::testing::Values(
    ForgedSendCase{"TeacherAsTheCommittee", true,
                   [](auto &m, auto &) { m.senderRole = u"examCommittee"_s; }},
    ForgedSendCase{"TeacherForAnotherTeacher", true,
                   [](auto &m, auto &t) { m.teacherUid = t.outsider.id; }},
    ForgedSendCase{"CommitteeAsTheTeacher", false, [](auto &m, auto &) { m.senderRole = u"teacher"_s; }},
    ForgedSendCase{"CommitteeForAnotherCommittee", false,
                   [](auto &m, auto &t) { m.committeeUid = t.outsider.id; }},
    ForgedSendCase{"CommitteeOutsideItsSchools", false, [](auto &m, auto &) { m.schoolId = u"s2"_s; }}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Read marks.

TEST_F(CommitteeChatTest, ReadingAThreadMarksOnlyWhatWasSentToTheReaderInThatThread)
{
    // The one message that should be marked. The others are copies of it that differ in direction,
    // in thread or in already being read, so each tests one condition.
    const QJsonObject toTeacher{{u"type"_s, u"committeeChat"_s}, {u"threadId"_s, thread}, {u"teacherUid"_s, teacher.id},
                                {u"committeeUid"_s, committee.id}, {u"senderUid"_s, committee.id},
                                {u"recipientUid"_s, teacher.id}, {u"isRead"_s, false}};
    QJsonObject byTeacher = toTeacher;
    byTeacher.insert(u"senderUid"_s, teacher.id);
    byTeacher.insert(u"recipientUid"_s, committee.id);
    QJsonObject otherThread = toTeacher;
    // Same two people, but another school, which makes it another thread.
    otherThread.insert(u"threadId"_s, ExamCommitteeService::committeeChatThreadId(committee.id, u"s2"_s, teacher.id));
    QJsonObject alreadyRead = toTeacher;
    alreadyRead.insert(u"isRead"_s, true);
    // An old, fixed time, so that marking the message a second time would show as a changed
    // readAt.
    alreadyRead.insert(u"readAt"_s, u"2025-01-01T00:00:00.000Z"_s);
    seedMessage(u"to_teacher"_s, toTeacher);
    seedMessage(u"by_teacher"_s, byTeacher);
    seedMessage(u"other_thread"_s, otherThread);
    seedMessage(u"already_read"_s, alreadyRead);
    signInAs(teacher);

    wait(ExamCommitteeService::markCommitteeChatThreadRead(thread));

    const QVariantMap marked = stored(u"exam_committee_messages"_s, u"to_teacher"_s);
    EXPECT_EQ(marked.value(u"isRead"_s), true);
    EXPECT_FALSE(marked.value(u"readAt"_s).toString().isEmpty());
    // One time is used for both fields, so the mark also counts as the document's last change.
    EXPECT_EQ(marked.value(u"updatedAt"_s), marked.value(u"readAt"_s));
    EXPECT_FALSE(isRead(u"by_teacher"_s)) << "the reader's own message";
    EXPECT_FALSE(isRead(u"other_thread"_s));
    // The first reading time is kept: a message already read is left as it was.
    EXPECT_EQ(stored(u"exam_committee_messages"_s, u"already_read"_s).value(u"readAt"_s), u"2025-01-01T00:00:00.000Z"_s);
}

TEST_F(CommitteeChatTest, SystemMessagesAreMarkedForTheirCommitteeAndSchoolOnly)
{
    // Builds an unread request to the teacher. insert() replaces an existing key, so extra can
    // also override the defaults, as the chat message below does with its type.
    const auto request = [&](QJsonObject extra) {
        QJsonObject m{{u"type"_s, u"monthlyPlanRequest"_s}, {u"recipientUid"_s, teacher.id}, {u"isRead"_s, false}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    // What the seeds establish: the school may match through schoolId or through the schoolIds
    // list, and a message that names neither committee nor school is marked too, since it is
    // addressed to the teacher. A different committee or school excludes it. The chat message
    // matches on everything but its type, and is left to markCommitteeChatThreadRead.
    seedMessage(u"ours"_s, request({{u"committeeUid"_s, committee.id}, {u"schoolId"_s, u"s1"_s}}));
    seedMessage(u"ours_by_list"_s, request({{u"committeeUid"_s, committee.id}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}}));
    seedMessage(u"no_committee_no_school"_s, request({}));
    seedMessage(u"other_committee"_s, request({{u"committeeUid"_s, outsider.id}, {u"schoolId"_s, u"s1"_s}}));
    seedMessage(u"other_school"_s, request({{u"committeeUid"_s, committee.id}, {u"schoolIds"_s, QJsonArray{u"s2"_s}}}));
    seedMessage(u"chat"_s, request({{u"type"_s, u"committeeChat"_s}, {u"committeeUid"_s, committee.id},
                                    {u"schoolId"_s, u"s1"_s}, {u"threadId"_s, thread}}));
    signInAs(teacher);

    wait(ExamCommitteeService::markTeacherCommitteeSystemMessagesRead(committee.id, u"s1"_s, teacher.id));

    for (const QString &id : {u"ours"_s, u"ours_by_list"_s, u"no_committee_no_school"_s})
        EXPECT_TRUE(isRead(id)) << id.toStdString();
    for (const QString &id : {u"other_committee"_s, u"other_school"_s, u"chat"_s})
        EXPECT_FALSE(isRead(id)) << id.toStdString();
}

// --- Presence and the open-thread check.

TEST_F(CommitteeChatTest, PresenceIsTheCallersOwnRecord)
{
    signInAs(committee);
    wait(ExamCommitteeService::setCommitteeChatPresence(true, u"s1"_s, thread));
    // The document's key is the caller's own uid. The call takes no uid, so it is the session that
    // decides whose record is written.
    QVariantMap presence = stored(u"exam_committee_chat_presence"_s, committee.id);
    EXPECT_EQ(presence.value(u"userUid"_s), committee.id);
    EXPECT_EQ(presence.value(u"activeThreadId"_s), thread);
    EXPECT_EQ(presence.value(u"isActive"_s), true);
    EXPECT_EQ(presence.value(u"schoolIds"_s).toList(), QVariantList{u"s1"_s});

    // The thread is passed again on purpose: going inactive must clear it all the same. The blank
    // school must give an empty list, not a list holding a blank. Both expectations also show that
    // the second call overwrote the values of the first.
    wait(ExamCommitteeService::setCommitteeChatPresence(false, u" "_s, thread));
    presence = stored(u"exam_committee_chat_presence"_s, committee.id);
    EXPECT_EQ(presence.value(u"activeThreadId"_s), u""_s);
    EXPECT_EQ(presence.value(u"isActive"_s), false);
    EXPECT_TRUE(presence.value(u"schoolIds"_s).toList().isEmpty());
}

// Unlike sending, which is refused without an account, reporting presence completes quietly and
// writes no record.
TEST_F(CommitteeChatTest, PresenceWithNobodySignedInDoesNothingAndNeverFails)
{
    EXPECT_NO_THROW(wait(ExamCommitteeService::setCommitteeChatPresence(true, u"s1"_s, thread)));
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path = 'exam_committee_chat_presence'"), 0);
}

struct ViewingCase
{
    const char *name;
    bool active;
    bool sameThread;
    int ageSeconds;        // how long ago the presence was written
    // When set, the presence itself matches and the asker is what makes the answer false.
    bool askedByOutsider;
    bool viewing;
};

void PrintTo(const ViewingCase &c, std::ostream *os) { *os << c.name; }

class CommitteeChatViewing : public CommitteeChatTest, public ::testing::WithParamInterface<ViewingCase> {};

// Sets the stage in three sessions: the teacher opens the thread, the committee reports its
// presence, and the asker then puts the question. Signing the committee out in between leaves its
// record active, which the positive cases depend on.
TEST_P(CommitteeChatViewing, AnswersFromTheRecipientsFreshPresence)
{
    const ViewingCase &c = GetParam();
    // The thread exists: the teacher wrote first.
    signInAs(teacher);
    wait(ExamCommitteeService::sendCommitteeChatMessage(fromTeacher(u"سلام"_s)));
    signInAs(committee);
    const QString other = ExamCommitteeService::committeeChatThreadId(committee.id, u"s2"_s, teacher.id);
    wait(ExamCommitteeService::setCommitteeChatPresence(c.active, u"s1"_s, c.sameThread ? thread : other));
    // Zero keeps the time at which the presence was really written.
    if (c.ageSeconds > 0)
        agePresence(committee, c.ageSeconds);
    signInAs(c.askedByOutsider ? outsider : teacher);

    // The first argument is the person being looked for, not the asker, who is known from the
    // session.
    EXPECT_EQ(wait(ExamCommitteeService::_recipientViewingThread(committee.id, thread)), c.viewing);
}

// A record 60 seconds old still counts and one 76 seconds old does not, so the limit lies between
// the two. The time the test itself takes adds to the age, which is why the fresh case keeps its
// distance from the limit. A wrong thread or an inactive record gives false however fresh it is.
INSTANTIATE_TEST_SUITE_P(Presence, CommitteeChatViewing, ::testing::Values(
    ViewingCase{"ActiveOnTheThread", true, true, 0, false, true},
    ViewingCase{"StillFreshAfterAMinute", true, true, 60, false, true},
    ViewingCase{"Inactive", false, true, 0, false, false},
    ViewingCase{"ActiveOnAnotherThread", true, false, 0, false, false},
    ViewingCase{"StaleAfterTheAppDied", true, true, 76, false, false},
    ViewingCase{"AskedByAnOutsider", true, true, 0, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A blank recipient or thread gives a plain false, not an exception, even with an account signed
// in.
TEST_F(CommitteeChatTest, BlankIdsAreNeverViewing)
{
    signInAs(teacher);
    EXPECT_FALSE(wait(ExamCommitteeService::_recipientViewingThread(u" "_s, thread)));
    EXPECT_FALSE(wait(ExamCommitteeService::_recipientViewingThread(committee.id, u""_s)));
}

TEST_F(CommitteeChatTest, NoPushWhileTheRecipientLooksAndOneOnceItsPresenceIsStale)
{
    signInAs(teacher);
    wait(ExamCommitteeService::sendCommitteeChatMessage(fromTeacher(u"الأولى"_s)));
    // The first push must be in before the presence is set. Otherwise the later count could not
    // tell a late first push from one for the second message.
    ASSERT_TRUE(waitFor([] { return StandIn::pushes().size() == 1; })) << "nobody was looking yet";

    signInAs(committee);
    wait(ExamCommitteeService::setCommitteeChatPresence(true, u"s1"_s, thread));
    signInAs(teacher);
    // Sent while the committee's presence is fresh and on this thread, so it is stored but must
    // not be pushed.
    wait(ExamCommitteeService::sendCommitteeChatMessage(fromTeacher(u"الثانية"_s)));

    // The committee's app died on the thread screen: its record stays active but grows old.
    agePresence(committee, 90);
    wait(ExamCommitteeService::sendCommitteeChatMessage(fromTeacher(u"الثالثة"_s)));

    // Waits for at least two and not exactly two, so that a push too many shows up in the
    // comparison below with its text.
    ASSERT_TRUE(waitFor([] { return StandIn::pushes().size() >= 2; }));
    QStringList pushed;
    for (const QJsonValue &p : StandIn::pushes())
        pushed << p.toObject().value(u"body"_s).toObject().value(u"message"_s).toString();
    // Both lists are sorted because the test is about which messages were pushed, not about the
    // order in which the pushes arrived.
    pushed.sort();
    QStringList expected{u"الأولى"_s, u"الثالثة"_s};
    expected.sort();
    EXPECT_EQ(pushed, expected) << "the message seen on the open thread is not pushed";
    // Being looked at holds back the push alone; all three messages are stored.
    EXPECT_EQ(storedMessages(), 3);
}

// --- The service's live streams, as the signed-in reader sees them.

TEST_F(CommitteeChatTest, TheReadersStreamsFollowTheThreadAndWhatIsAddressedToIt)
{
    // The committee writes first, so that both of the teacher's streams have one message to begin
    // with.
    signInAs(committee);
    wait(ExamCommitteeService::sendCommitteeChatMessage(fromCommittee(u"مرحباً"_s)));
    signInAs(teacher);
    // Opened after the teacher has signed in, so they read as the teacher. One follows the thread
    // in both directions, the other what is addressed to the teacher.
    const auto threadStream = ExamCommitteeService::committeeChatMessages(thread);
    const auto inbox = ExamCommitteeService::teacherMessages(teacher.id);
    QStringList inThread, addressed;
    // Reduces a snapshot to its sorted texts, which makes the comparisons independent of the order
    // of its documents.
    const auto texts = [](const QuerySnapshot &s) {
        QStringList out;
        for (const QueryDocumentSnapshot &d : s.documents())
            out << d.data().value(u"message"_s).toString();
        out.sort();
        return out;
    };
    // A snapshot holds the full result, not just the change, so the list is replaced and not
    // appended to.
    QObject::connect(threadStream.data(), &QuerySnapshotStream::snapshot,
                     [&](const QuerySnapshot &s) { inThread = texts(s); });
    QObject::connect(inbox.data(), &QuerySnapshotStream::snapshot, [&](const QuerySnapshot &s) { addressed = texts(s); });
    // Both streams must have delivered their first state before the next message is sent;
    // otherwise the growth from one to two could not be seen as a live update.
    ASSERT_TRUE(waitFor([&] { return inThread.size() == 1 && addressed.size() == 1; }));

    wait(ExamCommitteeService::sendCommitteeChatMessage(fromTeacher(u"أهلاً"_s)));

    QStringList both{u"مرحباً"_s, u"أهلاً"_s};
    both.sort();
    // The thread stream is the one that grows, so it is the one to wait for. The inbox list is
    // then compared as it stands.
    EXPECT_TRUE(waitFor([&] { return inThread == both; }));
    EXPECT_EQ(addressed, QStringList{u"مرحباً"_s}) << "the teacher's own message is addressed to the committee";
}

} // namespace
