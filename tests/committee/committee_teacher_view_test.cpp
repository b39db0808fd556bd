// The teacher's view of the committees through a signed-in teacher of the stand-in: whether a
// committee serves it, live as committees are switched off and on, its unread count, the links to
// its committees per school, and that only a teacher writes as the teacher's side of a chat.
#include "committee/exam_committee_live_value.h"
#include "committee_signed_in_test.h"
#include "fixed_time_zone.h"
#include "wait_for.h"

#include <QJsonDocument>

namespace {

using Service = ExamCommitteeService;

// The values a live value has delivered so far.
struct TeacherViewValues
{
    explicit TeacherViewValues(QSharedPointer<ExamCommitteeLiveValue> live) : source(std::move(live))
    {
        QObject::connect(source.data(), &ExamCommitteeLiveValue::value, source.data(),
                         [this](const QVariant &v) { values.append(v); });
        QObject::connect(source.data(), &ExamCommitteeLiveValue::error, source.data(),
                         [this](const QString &e) { errors.append(e); });
    }

    QSharedPointer<ExamCommitteeLiveValue> source;
    QVariantList values;
    QStringList errors;
};

// A teacher of s1 (its profile) and s2 (one assignment).
class CommitteeTeacherViewTest : public CommitteeSignedInTest
{
protected:
    void SetUp() override
    {
        CommitteeSignedInTest::SetUp();
        teacher = makeAccount(u"view.teacher"_s,
                              {{"role", "teacher"}, {"schoolId", "s1"}, {"fullName", "أحمد"},
                               {"assignments", QJsonArray{QJsonObject{{"schoolId", "s2"}, {"schoolName", "مدرسة الأمل"},
                                                                      {"subject", "علوم"}, {"gradeId", "g1"}}}}});
    }

    static void seedCommittee(const QString &id, QJsonObject profile)
    {
        profile.insert(u"role"_s, u"examCommittee"_s);
        profile.insert(u"uid"_s, id);
        seedUser(id, profile);
    }

    static void seedMessage(const QString &id, QJsonObject data)
    {
        StandIn::seedDocument(u"exam_committee_messages"_s, id, data);
    }

    FixedTimeZone zone;
    CommitteeSignedInAccount teacher;
};

// --- Whether a committee serves the teacher

struct TeacherEnabledCase
{
    const char *name;
    QJsonObject committee;   // one committee's profile fields besides role and uid
    bool enabled;
};

void PrintTo(const TeacherEnabledCase &c, std::ostream *os) { *os << c.name; }

class CommitteeTeacherEnabled : public CommitteeTeacherViewTest, public ::testing::WithParamInterface<TeacherEnabledCase> {};

TEST_P(CommitteeTeacherEnabled, FollowsTheCommitteesOfTheTeachersSchools)
{
    seedCommittee(u"c1"_s, GetParam().committee);
    signInAs(teacher);
    TeacherViewValues enabled(Service::teacherCommitteeEnabled(teacher.id));
    ASSERT_TRUE(waitFor([&] { return !enabled.values.isEmpty(); })) << enabled.errors.join(u' ').toStdString();
    EXPECT_EQ(enabled.values.first(), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Committees, CommitteeTeacherEnabled,
    ::testing::Values(
        TeacherEnabledCase{"ActiveAndOpenOnTheProfilesSchool",
                    {{"schoolIds", QJsonArray{"s1"}}, {"isActive", true}, {"teacherPortalEnabled", true}}, true},
        TeacherEnabledCase{"OnTheAssignmentsSchoolWithTheFlagsMissing", {{"schoolIds", QJsonArray{"s9", "s2"}}}, true},
        TeacherEnabledCase{"ClosedToTeachers", {{"schoolIds", QJsonArray{"s1"}}, {"teacherPortalEnabled", false}}, false},
        TeacherEnabledCase{"Inactive", {{"schoolIds", QJsonArray{"s1"}}, {"isActive", false}}, false},
        TeacherEnabledCase{"OnlyASingleSchoolIdServesNobody", {{"schoolId", "s1"}}, false},
        TeacherEnabledCase{"AnotherSchool", {{"schoolIds", QJsonArray{"s3"}}}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommitteeTeacherViewTest, EnabledFlipsLiveWithThePortalSwitchAndTheAccountsActivity)
{
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}, {"teacherPortalEnabled", true}});
    signInAs(teacher);
    TeacherViewValues enabled(Service::teacherCommitteeEnabled(teacher.id));
    const auto settlesAt = [&](bool value) {
        return waitFor([&] { return !enabled.values.isEmpty() && enabled.values.last() == value; });
    };
    ASSERT_TRUE(settlesAt(true));

    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}, {"teacherPortalEnabled", false}});
    EXPECT_TRUE(settlesAt(false)) << "the administrator closed the committee to teachers";
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}, {"teacherPortalEnabled", true}});
    EXPECT_TRUE(settlesAt(true));
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}, {"teacherPortalEnabled", true}, {"isActive", false}});
    EXPECT_TRUE(settlesAt(false)) << "the account was switched off";
    // A second committee of the assignment's school, open to teachers.
    seedCommittee(u"c2"_s, {{"schoolIds", QJsonArray{"s2"}}});
    EXPECT_TRUE(settlesAt(true));
    EXPECT_TRUE(enabled.errors.isEmpty());
}

TEST_F(CommitteeTeacherViewTest, ABlankIdOrATeacherWithoutSchoolsIsNeverEnabled)
{
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}});
    const CommitteeSignedInAccount loose = makeAccount(u"view.loose"_s, {{"role", "teacher"}});
    signInAs(loose);
    TeacherViewValues blank(Service::teacherCommitteeEnabled(u"  "_s));
    TeacherViewValues none(Service::teacherCommitteeEnabled(loose.id));
    ASSERT_TRUE(waitFor([&] { return !blank.values.isEmpty() && !none.values.isEmpty(); }));
    EXPECT_EQ(blank.values, QVariantList{false});
    EXPECT_EQ(none.values.first(), false);
}

// --- The unread count

TEST_F(CommitteeTeacherViewTest, UnreadCountsEveryUnreadMessageToTheTeacherLive)
{
    const auto to = [&](const char *type, QJsonValue isRead) {
        return QJsonObject{{"type", type}, {"recipientUid", teacher.id}, {"committeeUid", "c1"}, {"isRead", isRead}};
    };
    seedMessage(u"chat1"_s, to("committeeChat", false));
    seedMessage(u"chat2"_s, to("committeeChat", false));
    seedMessage(u"plan"_s, to("monthlyPlanRequest", false));
    seedMessage(u"grant"_s, to("dailyPlanAccess", true));
    seedMessage(u"read"_s, to("committeeChat", true));
    seedMessage(u"no_mark"_s, QJsonObject{{"type", "questionDeliveryRequest"}, {"recipientUid", teacher.id}});
    QJsonObject elsewhere = to("committeeChat", false);
    elsewhere.insert(u"recipientUid"_s, u"someone_else"_s);
    seedMessage(u"elsewhere"_s, elsewhere);
    signInAs(teacher);

    TeacherViewValues unread(Service::teacherUnreadCount(teacher.id));
    ASSERT_TRUE(waitFor([&] { return !unread.values.isEmpty(); })) << unread.errors.join(u' ').toStdString();
    EXPECT_EQ(unread.values.last(), 4) << "a message without a read mark counts as unread";

    seedMessage(u"chat3"_s, to("committeeChat", false));
    EXPECT_TRUE(waitFor([&] { return unread.values.last() == 5; }));
    wait(Service::markTeacherCommitteeSystemMessagesRead(u"c1"_s, u"s1"_s, teacher.id));
    EXPECT_TRUE(waitFor([&] { return unread.values.last() == 3; })) << "the two system messages were read";
}

TEST_F(CommitteeTeacherViewTest, TheBlankIdsUnreadCountIsZeroOnce)
{
    TeacherViewValues unread(Service::teacherUnreadCount(u" "_s));
    ASSERT_TRUE(waitFor([&] { return !unread.values.isEmpty(); }));
    EXPECT_EQ(unread.values, QVariantList{0});
}

// --- The teacher's schools and links

TEST_F(CommitteeTeacherViewTest, SchoolsComeFromTheProfileThenTheAssignmentsWithoutRepeats)
{
    // The profile is stored under an older id and found by its uid field.
    const CommitteeSignedInAccount legacy = makeAccount(
        u"view.legacy"_s,
        {{"role", "teacher"}, {"schoolIds", QJsonArray{"s3", " s1 ", ""}}, {"schoolId", "s1"},
         {"assignments", QJsonArray{QJsonObject{{"schoolId", "s4"}}, "not a map", QJsonObject{{"schoolId", " s3 "}},
                                    QJsonObject{{"schoolName", "بلا معرف"}}}}},
        u"legacy_profile"_s);
    signInAs(legacy);
    EXPECT_EQ(wait(Service::_teacherSchoolIds(legacy.id)), (QStringList{u"s3"_s, u"s1"_s, u"s4"_s}));
    EXPECT_TRUE(wait(Service::_teacherSchoolIds(u" "_s)).isEmpty());
    EXPECT_TRUE(wait(Service::_teacherSchoolIds(u"nobody"_s)).isEmpty());
}

TEST_F(CommitteeTeacherViewTest, LinksListTheServingCommitteesPerSchoolByName)
{
    // s1 (named by its school document), s2 (named by the assignment), s3 (no name anywhere, by its
    // id), s4 served by nobody open to teachers.
    teacher = makeAccount(
        u"view.links"_s,
        {{"role", "teacher"}, {"schoolIds", QJsonArray{"s1", "s3", "s4"}},
         {"assignments", QJsonArray{QJsonObject{{"schoolId", "s2"}, {"schoolName", "مدرسة الأمل"},
                                                {"subject", "علوم"}, {"gradeId", "g1"}}}}});
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة النور"}});
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "اسم لا يقرأ"}});
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1", "s2"}}, {"fullName", "لجنة أ"}});
    seedCommittee(u"c2"_s, {{"schoolIds", QJsonArray{"s1"}}});
    seedCommittee(u"c3"_s, {{"schoolIds", QJsonArray{"s1", "s4"}}, {"fullName", "لجنة موقوفة"}, {"isActive", false}});
    seedCommittee(u"c4"_s, {{"schoolIds", QJsonArray{"s4"}}, {"fullName", "لجنة مغلقة"}, {"teacherPortalEnabled", false}});
    seedCommittee(u"c5"_s, {{"schoolIds", QJsonArray{"s3"}}, {"name", " لجنة ج "}});
    seedCommittee(u"c6"_s, {{"schoolId", "s4"}, {"fullName", "لجنة بمدرسة واحدة"}});
    signInAs(teacher);

    const QList<QVariantMap> links = wait(Service::committeeLinksForTeacher(teacher.id));

    const auto committee = [](const char *uid, const QString &name) {
        return QVariantMap{{u"uid"_s, QString::fromUtf8(uid)}, {u"name"_s, name}};
    };
    // Code-unit order of the names: "s3" before the Arabic ones.
    const QList<QVariantMap> expected{
        {{u"schoolId"_s, u"s3"_s}, {u"schoolName"_s, u"s3"_s}, {u"committeeNames"_s, QStringList{u"لجنة ج"_s}},
         {u"committees"_s, QVariantList{committee("c5", u"لجنة ج"_s)}}},
        {{u"schoolId"_s, u"s2"_s}, {u"schoolName"_s, u"مدرسة الأمل"_s}, {u"committeeNames"_s, QStringList{u"لجنة أ"_s}},
         {u"committees"_s, QVariantList{committee("c1", u"لجنة أ"_s)}}},
        {{u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"مدرسة النور"_s},
         {u"committeeNames"_s, QStringList{u"لجنة أ"_s, u"اللجنة الامتحانية"_s}},
         {u"committees"_s, QVariantList{committee("c1", u"لجنة أ"_s), committee("c2", u"اللجنة الامتحانية"_s)}}}};
    EXPECT_EQ(links, expected);
}

TEST_F(CommitteeTeacherViewTest, ATeacherWithoutSchoolsHasNoLinks)
{
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}});
    const CommitteeSignedInAccount loose = makeAccount(u"view.loose"_s, {{"role", "teacher"}});
    signInAs(loose);
    EXPECT_TRUE(wait(Service::committeeLinksForTeacher(loose.id)).isEmpty());
}

// --- The teacher's side of a chat thread, as the write procedure holds it

struct TeacherSideCase
{
    const char *name;
    const char *role;
    bool allowed;
};

void PrintTo(const TeacherSideCase &c, std::ostream *os) { *os << c.name; }

class CommitteeChatTeacherSide : public CommitteeTeacherViewTest,
                                 public ::testing::WithParamInterface<TeacherSideCase> {};

TEST_P(CommitteeChatTeacherSide, OnlyATeacherWritesAsTheTeacher)
{
    seedCommittee(u"c1"_s, {{"schoolIds", QJsonArray{"s1"}}, {"fullName", "لجنة أ"}});
    const QString username = u"side."_s + QString::fromUtf8(GetParam().role).toLower();
    const CommitteeSignedInAccount sender = makeAccount(username, {{"role", GetParam().role}, {"schoolId", "s1"}});
    const QByteArray token =
        StandIn::signIn(email(username), kAccountPassword).value(u"access_token"_s).toString().toUtf8();
    ASSERT_FALSE(token.isEmpty());
    const QString thread = Service::committeeChatThreadId(u"c1"_s, u"s1"_s, sender.id);
    const QJsonObject message{
        {"type", "committeeChat"}, {"threadId", thread}, {"teacherUid", sender.id}, {"teacherName", "مرسل"},
        {"committeeUid", "c1"}, {"committeeName", "لجنة أ"}, {"senderUid", sender.id}, {"senderRole", "teacher"},
        {"senderName", "مرسل"}, {"recipientUid", "c1"}, {"schoolId", "s1"}, {"schoolIds", QJsonArray{"s1"}},
        {"title", "مراسلة اللجنة"}, {"message", "سلام"}, {"isRead", false},
        {"createdAt", "2025-03-05T08:00:00.000Z"}, {"updatedAt", "2025-03-05T08:00:00.000Z"}};
    const QByteArray before = allStoredText();

    const StandIn::HttpResult r = StandIn::postJson(
        u"/rest/v1/rpc/norvo_exam_committee_write"_s,
        QJsonObject{{"p_collection", "exam_committee_messages"}, {"p_document_id", "committee_chat_1_side"},
                    {"p_data", message}, {"p_merge", false}},
        token);

    if (GetParam().allowed) {
        EXPECT_LT(r.status, 300) << r.body.toStdString();
        EXPECT_EQ(stored(u"exam_committee_messages"_s, u"committee_chat_1_side"_s).value(u"senderUid"_s), sender.id);
    } else {
        EXPECT_GE(r.status, 400) << r.body.toStdString();
        EXPECT_EQ(r.object().value(u"message"_s).toString(), u"لا يمكن إرسال رسالة باسم مستخدم آخر"_s);
        EXPECT_EQ(allStoredText(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roles, CommitteeChatTeacherSide,
    ::testing::Values(TeacherSideCase{"Teacher", "teacher", true}, TeacherSideCase{"Student", "student", false},
                      TeacherSideCase{"Manager", "manager", false}, TeacherSideCase{"Monitor", "monitor", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
