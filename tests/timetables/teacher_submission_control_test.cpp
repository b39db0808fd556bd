// Teacher content control against the stand-in as the real roles: the school switch, filing a
// content approval request, the decision with the students' notices and the pushes, the callers
// each procedure refuses, and the content control screen.
#include "teacher_submission_fixture.h"

#include "fixed_time_zone.h"
#include "services/firestore/document_snapshot_stream.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/firestore/timestamp.h"
#include "timetables/manager_teacher_submission_control_page.h"
#include "ui/norvo_navigator.h"
#include "widget_input.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

using Service = TeacherSubmissionControlService;

// --- The switch

struct StoredSwitch
{
    // Used as the suffix of the test name, so it must be unique within the table and made of
    // letters, digits or underscores.
    const char *name;
    std::optional<QJsonValue> stored; // nothing: the field is missing
    bool open;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// failures instead of the raw bytes of the struct.
void PrintTo(const StoredSwitch &c, std::ostream *os) { *os << c.name; }

class SubmissionSwitchValue : public TeacherSubmissionTest, public ::testing::WithParamInterface<StoredSwitch> {};

// Runs each stored value through both readers, the one that takes a record already at hand and the
// one that asks the backend, and expects the same answer. Only the boolean false closes: the text
// "false", the number 0 and null all leave the school open.
TEST_P(SubmissionSwitchValue, OnlyAStoredFalseClosesTheSchool)
{
    QJsonObject school{{u"name"_s, u"النور"_s}};
    // An absent field and a stored null are separate cases, so the key is inserted only when the
    // optional holds something, even if that something is JSON null.
    if (GetParam().stored)
        school.insert(Service::kSwitchField, *GetParam().stored);
    StandIn::seedDocument(u"schools"_s, u"s1"_s, school);
    EXPECT_EQ(Service::submissionEnabledFromSchool(school.toVariantMap()), GetParam().open);

    teacherOf(u"sw_teacher"_s, {u"s1"_s});
    signIn(u"sw_teacher"_s);
    // The blanks around the id check that it is trimmed before the lookup; untrimmed it would name
    // a school that was not seeded and read as closed.
    EXPECT_EQ(wait(Service::isGlobalEnabled(u" s1 "_s)), GetParam().open);
}

INSTANTIATE_TEST_SUITE_P(Values, SubmissionSwitchValue, ::testing::Values(
    StoredSwitch{"Missing", std::nullopt, true},
    StoredSwitch{"True", QJsonValue(true), true},
    StoredSwitch{"Null", QJsonValue(QJsonValue::Null), true},
    StoredSwitch{"FalseAsText", QJsonValue(u"false"_s), true},
    StoredSwitch{"Zero", QJsonValue(0), true},
    StoredSwitch{"False", QJsonValue(false), false}),
    [](const auto &info) { return std::string(info.param.name); });

// Separates two kinds of nothing: no school record, or no usable id, means closed, while a record
// that simply lacks the switch field means open.
TEST_F(TeacherSubmissionTest, ABlankIdOrAMissingSchoolReadsAsClosedWhileAnEmptyRecordReadsAsOpen)
{
    // The teacher is linked to s7 although no such school is seeded, so the closed answer below
    // comes from the absent record and not from an absent link.
    teacherOf(u"sw_teacher"_s, {u"s1"_s, u"s7"_s});
    signIn(u"sw_teacher"_s);
    EXPECT_FALSE(wait(Service::isGlobalEnabled(QString())));
    EXPECT_FALSE(wait(Service::isGlobalEnabled(u"   "_s)));
    EXPECT_FALSE(wait(Service::isGlobalEnabled(u"s7"_s)));
    EXPECT_TRUE(Service::submissionEnabledFromSchool({}));
}

// Who may turn a school's switch: the refusal's text, or empty when the switch turns.
struct SwitchCaller
{
    // Serves as the test name suffix and as the text PrintTo shows.
    const char *name;
    QString role;
    // Fields for the caller's user record. The key byEmail is a marker for the test body, which
    // removes it before the record is stored.
    QJsonObject record;
    QString refusal;
};

void PrintTo(const SwitchCaller &c, std::ostream *os) { *os << c.name; }

class SubmissionSwitchCaller : public TeacherSubmissionTest, public ::testing::WithParamInterface<SwitchCaller> {};

// An empty refusal selects the path where the switch is turned off and on again; any other text
// selects the path where both the switch and the read marks must be refused with exactly that
// text.
TEST_P(SubmissionSwitchCaller, TurnsTheSwitchOnlyForTheSchoolsDeciders)
{
    // The school names its manager by an upper-case address while the account uses the address as
    // email() returns it, so the match has to ignore case.
    StandIn::seedDocument(u"schools"_s, u"s1"_s,
                          {{u"name"_s, u"النور"_s}, {u"managerEmail"_s, email(u"by_email"_s).toUpper()}});
    // The marker picks the username whose address the school record names. Every other caller
    // signs in with an address the school does not know.
    const QString username = GetParam().record.contains(u"byEmail"_s) ? u"by_email"_s : u"sw_caller"_s;
    QJsonObject record = GetParam().record;
    record.remove(u"byEmail"_s);
    person(username, GetParam().role, record);
    signIn(username);

    if (GetParam().refusal.isEmpty()) {
        // The padded id must reach the same record as the clean one used for the second call.
        wait(Service::setGlobalEnabled(false, u" s1 "_s));
        EXPECT_EQ(stored(u"schools"_s, u"s1"_s).value(Service::kSwitchField), QVariant(false));
        EXPECT_EQ(stored(u"schools"_s, u"s1"_s).value(u"name"_s), u"النور"_s) << "the rest of the record stays";
        wait(Service::setGlobalEnabled(true, u"s1"_s));
        EXPECT_EQ(stored(u"schools"_s, u"s1"_s).value(Service::kSwitchField), QVariant(true));
    } else {
        EXPECT_EQ(backendErrorOf(Service::setGlobalEnabled(false, u"s1"_s)), GetParam().refusal);
        // Checks for the absence of the key rather than for a value, since a refused call that
        // wrote true would otherwise look like an open school.
        EXPECT_FALSE(stored(u"schools"_s, u"s1"_s).contains(Service::kSwitchField));
        // Marking requests read is held to the same rule and the same text as the switch, so the
        // two permissions are checked together for each refused caller.
        EXPECT_EQ(backendErrorOf(Service::markSchoolRequestsRead(u"s1"_s)), GetParam().refusal);
    }
}

// The same text is expected for the switch, the read marks and the decisions on requests, and the
// screen shows it behind its own prefix.
const QString kNotDecider = u"لا تملك صلاحية إدارة إرسال التحضير والكوز لهذه المدرسة"_s;

// A manager's own school list outranks the school's managerEmail: with no list the address is
// enough, but with the list [s2] the same address no longer opens s1. A stopped account is told
// that it is stopped, even though its list contains the school.
INSTANTIATE_TEST_SUITE_P(Callers, SubmissionSwitchCaller, ::testing::Values(
    SwitchCaller{"Administrator", u"superAdmin"_s, {}, {}},
    SwitchCaller{"ManagerOfTheSchool", u"manager"_s, {{u"schoolIds"_s, QJsonArray{u"s2"_s, u"s1"_s}}}, {}},
    SwitchCaller{"ManagerNamedByTheSchool", u"manager"_s, {{u"byEmail"_s, true}}, {}},
    SwitchCaller{"SupervisorOfTheSchool", u"monitor"_s, {{u"schoolIds"_s, QJsonArray{u"s1"_s}}}, {}},
    SwitchCaller{"ManagerOfAnotherSchool", u"manager"_s, {{u"schoolIds"_s, QJsonArray{u"s2"_s}}}, kNotDecider},
    SwitchCaller{"ManagerWithListNamedByEmailOnly", u"manager"_s,
                 {{u"byEmail"_s, true}, {u"schoolIds"_s, QJsonArray{u"s2"_s}}}, kNotDecider},
    SwitchCaller{"SupervisorOfAnotherSchool", u"monitor"_s, {{u"schoolIds"_s, QJsonArray{u"s2"_s}}}, kNotDecider},
    SwitchCaller{"TeacherOfTheSchool", u"teacher"_s, {{u"schoolIds"_s, QJsonArray{u"s1"_s}}}, kNotDecider},
    SwitchCaller{"StoppedManager", u"manager"_s,
                 {{u"schoolIds"_s, QJsonArray{u"s1"_s}}, {u"isActive"_s, false}}, u"هذا الحساب موقوف"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// The administrator may turn any seeded school's switch, so the refusal here is about the record.
// The second check makes sure the write did not create a school that holds nothing but the switch.
TEST_F(TeacherSubmissionTest, TheSwitchOfASchoolWithoutRecordIsRefused)
{
    person(u"sw_admin"_s, u"superAdmin"_s);
    signIn(u"sw_admin"_s);
    EXPECT_EQ(backendErrorOf(Service::setGlobalEnabled(false, u"s7"_s)), u"المدرسة غير موجودة"_s);
    EXPECT_TRUE(stored(u"schools"_s, u"s7"_s).isEmpty());
}

// --- Filing

class SubmissionFiling : public TeacherSubmissionTest
{
protected:
    // Builds the people the filing and decision tests share: two managers tied to s1 in different
    // ways, a manager of s2 as an outsider, a supervisor of s1 and the teacher who files.
    void SetUp() override
    {
        TeacherSubmissionTest::SetUp();
        // A manager named by the school's managerEmail, tied to it by its single school field.
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"النور"_s}, {u"managerEmail"_s, email(u"f_mail"_s)}});
        // Tied to the school by its list alone; its address is not the one in managerEmail.
        manager = managerOf(u"f_manager"_s, {u"s1"_s});
        mailManager = person(u"f_mail"_s, u"manager"_s, {{u"schoolId"_s, u"s1"_s}});
        managerOf(u"f_other"_s, {u"s2"_s});
        // Belongs to the school but is not a manager, so it must stay out of managerUids and out
        // of the pushes.
        person(u"f_monitor"_s, u"monitor"_s, {{u"schoolIds"_s, QJsonArray{u"s1"_s}}});
        teacher = teacherOf(u"f_teacher"_s, {u"s1"_s});
    }

    // User ids returned when the people are created. Tests compare them with stored ids and push
    // recipients, whereas signIn takes the usernames.
    QString manager, mailManager, teacher;
};

// Follows one filing from the request to the stored record and on to the push, and ties the two
// together through the request id.
TEST_F(SubmissionFiling, FilesAPendingUnreadRequestAndPushesTheSchoolsManagers)
{
    // The plan has to exist before filing, because the backend checks the request against it.
    seedPlan(u"p1"_s, teacher);
    signIn(u"f_teacher"_s);
    wait(Service::submitContentApprovalRequest(requestFor(u"p1"_s, teacher)));

    const auto requests = storedRequests();
    // Stops the test here on a wrong count, since firstKey() and first() below need a map that is
    // not empty.
    ASSERT_EQ(requests.size(), 1);
    const QString requestId = requests.firstKey();
    const QVariantMap request = requests.first();
    const QVariantMap expected{{u"status"_s, u"pending"_s},    {u"isRead"_s, false},
                               {u"schoolId"_s, u"s1"_s},       {u"schoolName"_s, u"النور"_s},
                               {u"planId"_s, u"p1"_s},         {u"teacherId"_s, teacher},
                               {u"teacherName"_s, u"أحمد علي"_s}, {u"gradeName"_s, u"الخامس"_s},
                               {u"sectionId"_s, u"sec-a"_s},   {u"sectionName"_s, u"أ"_s},
                               {u"subject"_s, u"رياضيات"_s},   {u"entryType"_s, u"preparation"_s},
                               {u"typeLabel"_s, u"تحضير"_s},   {u"note"_s, u"الدرس الثالث"_s},
                               {u"reason"_s, u"درس إضافي"_s},  {u"fromPage"_s, 10},
                               {u"toPage"_s, 12}};
    // Checks the listed fields only, so the record may hold more, such as createdAt and
    // managerUids, which are checked separately below.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(request.value(it.key()), it.value()) << it.key().toStdString();
    // The time differs from run to run, so the test asks only that it can be read back as a
    // timestamp.
    EXPECT_TRUE(Timestamp::parse(request.value(u"createdAt"_s).toString()).has_value());
    // Both lists are sorted before comparing because the order of the managers is not part of the
    // rule; a duplicate or an extra id would still fail.
    QStringList named = Service::_stringList(request.value(u"managerUids"_s));
    named.sort();
    QStringList managers{manager, mailManager};
    managers.sort();
    EXPECT_EQ(named, managers) << "the school's managers, by list and by the school's e-mail";

    // Filled in step with the returned bodies: the recipients at index n belong to the push at
    // index n.
    QList<QJsonArray> recipients;
    const QList<QJsonObject> pushes = pushBodies(&recipients);
    ASSERT_EQ(pushes.size(), 1);
    QStringList pushed;
    for (const QJsonValue &id : recipients.first())
        pushed << id.toString();
    pushed.sort();
    EXPECT_EQ(pushed, managers);
    EXPECT_EQ(pushes.first().value(u"title"_s).toString(), u"طلب موافقة على تحضير"_s);
    EXPECT_EQ(pushes.first().value(u"message"_s).toString(), u"أحمد علي - رياضيات - الخامس / أ"_s);
    // Compared as a whole object, so the data that goes with the push is fixed key by key. The
    // request id must be the one just stored.
    const QJsonObject data{{u"type"_s, Service::kRequestType}, {u"requestId"_s, requestId},
                           {u"planId"_s, u"p1"_s},             {u"schoolId"_s, u"s1"_s},
                           {u"schoolName"_s, u"النور"_s},      {u"teacherId"_s, teacher},
                           {u"teacherName"_s, u"أحمد علي"_s},  {u"entryType"_s, u"preparation"_s},
                           {u"senderRole"_s, u"teacher"_s}};
    EXPECT_EQ(pushes.first().value(u"data"_s).toObject(), data);
}

// With nobody to notify, the request is still stored with an empty managerUids list, and no push
// is sent at all rather than one without recipients.
TEST_F(SubmissionFiling, ASchoolWithoutActiveManagersGetsTheRequestAndNoPush)
{
    StandIn::seedDocument(u"schools"_s, u"s3"_s, {{u"name"_s, u"الفجر"_s}});
    // A manager of s3 in every respect but isActive, so the empty list below shows that stopped
    // accounts are filtered out. Nobody signs in as this user, so a bare record is enough.
    StandIn::seedDocument(u"users"_s, u"m_stopped"_s, {{u"role"_s, u"manager"_s}, {u"isActive"_s, false},
                                                     {u"schoolIds"_s, QJsonArray{u"s3"_s}}});
    const QString lone = teacherOf(u"f_lone"_s, {u"s3"_s});
    seedPlan(u"p3"_s, lone, u"s3"_s);
    signIn(u"f_lone"_s);
    wait(Service::submitContentApprovalRequest(requestFor(u"p3"_s, lone, u"s3"_s)));
    ASSERT_EQ(storedRequests().size(), 1);
    EXPECT_EQ(storedRequests().first().value(u"schoolId"_s), u"s3"_s);
    EXPECT_TRUE(Service::_stringList(storedRequests().first().value(u"managerUids"_s)).isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// What a teacher may not file: the refusal, and nothing is stored.
struct RefusedFiling
{
    // Names the generated test and its failure output.
    const char *name;
    // A function and not a ready request, because the user ids exist only after the accounts have
    // been created, which is later than the table's values are built.
    std::function<Service::ContentApprovalRequest(const QString &teacher, const QString &other)> request;
    QString refusal;
};

void PrintTo(const RefusedFiling &c, std::ostream *os) { *os << c.name; }

class SubmissionRefusedFiling : public SubmissionFiling, public ::testing::WithParamInterface<RefusedFiling> {};

// Seeds one plan for each way of going wrong, lets the row build its request and expects the exact
// refusal. Neither a request nor a push may remain, so the checks must come before the first
// write.
TEST_P(SubmissionRefusedFiling, IsRefusedAndStoresNothing)
{
    // Linked to both schools, so a refusal over this teacher's plan cannot be blamed on an absent
    // school link.
    const QString other = teacherOf(u"f_second"_s, {u"s1"_s, u"s2"_s});
    seedPlan(u"p_own"_s, teacher);
    seedPlan(u"p_other"_s, other);
    // Belongs to the filing teacher but lies in s2, where that teacher has no link. Two rows of
    // the table use it, once with s2 in the request and once with s1.
    seedPlan(u"p_other_school"_s, teacher, u"s2"_s);
    signIn(u"f_teacher"_s);
    EXPECT_EQ(backendErrorOf(Service::submitContentApprovalRequest(GetParam().request(teacher, other))),
              GetParam().refusal);
    EXPECT_TRUE(storedRequests().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// Each row breaks one condition and expects its own text: the owner of the plan, the name filed
// under, the link to the school, the school of the plan, and the existence of the plan.
INSTANTIATE_TEST_SUITE_P(Filings, SubmissionRefusedFiling, ::testing::Values(
    RefusedFiling{"AnotherTeachersPlan", [](const QString &t, const QString &) { return submissionRequestFor(u"p_other"_s, t); },
                  u"لا يمكن طلب الموافقة على تحضير مدرس آخر"_s},
    RefusedFiling{"InAnotherTeachersName", [](const QString &, const QString &o) { return submissionRequestFor(u"p_other"_s, o); },
                  u"لا يمكن إرسال طلب باسم مدرس آخر"_s},
    RefusedFiling{"ASchoolItIsNotLinkedTo", [](const QString &t, const QString &) { return submissionRequestFor(u"p_other_school"_s, t, u"s2"_s); },
                  u"أنت غير مرتبط بهذه المدرسة"_s},
    RefusedFiling{"ItsPlanUnderAnotherSchool", [](const QString &t, const QString &) {
                      // Starts from a valid request and swaps the plan alone: s1 passes the link
                      // check, and p_other_school then fails because it is stored under s2.
                      auto r = submissionRequestFor(u"p_own"_s, t);
                      r.schoolId = u"s1"_s;
                      r.planId = u"p_other_school"_s;
                      return r; },
                  u"هذا التحضير لا يتبع هذه المدرسة"_s},
    RefusedFiling{"AMissingPlan", [](const QString &t, const QString &) { return submissionRequestFor(u"p_gone"_s, t); },
                  u"التحضير المطلوب اعتماده غير موجود"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Two refusals that depend on the caller and not on the plan, run one after the other against the
// same seeded plan.
TEST_F(SubmissionFiling, ATeacherRemovedFromTheSchoolAndAManagerCannotFile)
{
    // Lists s1 both as a current and as an archived school. The archive entry wins, so the teacher
    // counts as no longer linked.
    StandIn::seedDocument(u"users"_s, teacher, {{u"role"_s, u"teacher"_s}, {u"email"_s, email(u"f_teacher"_s)},
                                                {u"username"_s, u"f_teacher"_s},
                                                {u"schoolIds"_s, QJsonArray{u"s1"_s}},
                                                {u"archivedSchoolIds"_s, QJsonArray{u"s1"_s}}});
    seedPlan(u"p1"_s, teacher);
    signIn(u"f_teacher"_s);
    EXPECT_EQ(backendErrorOf(Service::submitContentApprovalRequest(requestFor(u"p1"_s, teacher))),
              u"أنت غير مرتبط بهذه المدرسة"_s);
    wait(AuthService::signOut());
    signIn(u"f_manager"_s);
    // The manager files under its own id for a plan that is the teacher's, yet the refusal is
    // about the role. The role is therefore judged before the owner of the plan.
    EXPECT_EQ(backendErrorOf(Service::submitContentApprovalRequest(requestFor(u"p1"_s, manager))),
              u"طلبات الموافقة على التحضير والكوز يرسلها المدرس فقط"_s);
    EXPECT_TRUE(storedRequests().isEmpty());
}

// The request push's title by entry type; only "quiz" is a quiz.
struct PushTitle
{
    // Passed to the request as it stands, including the empty text and the capitalised form.
    QString entryType;
    QString title;
};

class SubmissionRequestPushTitle : public ::testing::TestWithParam<PushTitle> {};

// Builds the push from a request in memory, without an account or a stored record, so only the
// wording is under test.
TEST_P(SubmissionRequestPushTitle, NamesTheEntryKind)
{
    auto request = submissionRequestFor(u"p1"_s, u"t1"_s, u"s1"_s, GetParam().entryType);
    // The blanks here and around the section must vanish from the message; otherwise stray blanks
    // would show around the dash and the slash.
    request.teacherName = u" أحمد "_s;
    request.sectionName = u" ب "_s;
    const QVariantMap push = Service::_requestPush(request, u"r1"_s, {u"m1"_s});
    EXPECT_EQ(push.value(u"title"_s).toString(), GetParam().title) << GetParam().entryType.toStdString();
    EXPECT_EQ(push.value(u"message"_s).toString(), u"أحمد - رياضيات - الخامس / ب"_s);
}

// The match is exact and case matters: "Quiz", an empty type and an unknown type all take the
// wording for a preparation.
INSTANTIATE_TEST_SUITE_P(EntryTypes, SubmissionRequestPushTitle, ::testing::Values(
    PushTitle{u"quiz"_s, u"طلب موافقة على كوز"_s},
    PushTitle{u"preparation"_s, u"طلب موافقة على تحضير"_s},
    PushTitle{QString(), u"طلب موافقة على تحضير"_s},
    PushTitle{u"Quiz"_s, u"طلب موافقة على تحضير"_s},
    PushTitle{u"dailyPlan"_s, u"طلب موافقة على تحضير"_s}));

// These two readers guard against answers of an unexpected shape: anything but a map gives an
// empty map, and anything but a list gives no ids.
TEST(SubmissionAnswers, OnlyAnObjectIsAMapAndOnlyAListGivesIds)
{
    EXPECT_TRUE(Service::_map(QVariant(u"ok"_s)).isEmpty());
    EXPECT_TRUE(Service::_map(QVariant(QVariantList{1})).isEmpty());
    EXPECT_TRUE(Service::_map(QVariant()).isEmpty());
    EXPECT_EQ(Service::_map(QVariantMap{{u"a"_s, 1}}).value(u"a"_s), 1);
    // Ids are trimmed as well as filtered, so " m1 " becomes "m1", and the number 7 becomes the
    // text "7". Padded ids would fail to match any recipient.
    EXPECT_EQ(Service::_stringList(QVariantList{u" m1 "_s, u""_s, u"  "_s, 7}), (QStringList{u"m1"_s, u"7"_s}));
    EXPECT_TRUE(Service::_stringList(QVariant(u"m1"_s)).isEmpty());
    EXPECT_TRUE(Service::_stringList(QVariant()).isEmpty());
}

// The decision push for an answer: its title and message.
struct DecisionCase
{
    const char *name;
    // Takes the place of the map the backend returns for a decision. The push is built from this
    // answer and the approved flag alone.
    QVariantMap answer;
    bool approved;
    QString message;
};

void PrintTo(const DecisionCase &c, std::ostream *os) { *os << c.name; }

class SubmissionDecisionPush : public ::testing::TestWithParam<DecisionCase> {};

// Title, message and status all follow the approved flag, while the recipient comes from the
// answer's teacherId.
TEST_P(SubmissionDecisionPush, TellsTheTeacherWhatWasDecided)
{
    const QVariantMap push = Service::_decisionPush(GetParam().answer, GetParam().approved);
    EXPECT_EQ(push.value(u"title"_s).toString(), GetParam().approved ? u"تمت الموافقة"_s : u"لم تتم الموافقة"_s);
    EXPECT_EQ(push.value(u"message"_s).toString(), GetParam().message);
    // The first row pads the id as " t1 ", so this also checks that the recipient is trimmed.
    EXPECT_EQ(push.value(u"external_ids"_s).toStringList(), QStringList{u"t1"_s});
    EXPECT_EQ(push.value(u"data"_s).toMap().value(u"status"_s), GetParam().approved ? u"approved"_s : u"rejected"_s);
}

// A blank subject takes its dash with it, so no dangling separator is left, and an answer without
// a label falls back to the general word for a preparation.
INSTANTIATE_TEST_SUITE_P(Answers, SubmissionDecisionPush, ::testing::Values(
    DecisionCase{"ApprovedWithSubject", {{u"teacherId"_s, u" t1 "_s}, {u"typeLabel"_s, u"كوز"_s}, {u"subject"_s, u" علوم "_s}},
                 true, u"تمت الموافقة على كوز - علوم ونشره للطلاب."_s},
    DecisionCase{"RejectedWithSubject", {{u"teacherId"_s, u"t1"_s}, {u"typeLabel"_s, u"تحضير"_s}, {u"subject"_s, u"علوم"_s}},
                 false, u"لم تتم الموافقة على تحضير - علوم."_s},
    DecisionCase{"ApprovedWithoutSubject", {{u"teacherId"_s, u"t1"_s}, {u"typeLabel"_s, u"كوز"_s}, {u"subject"_s, u"  "_s}},
                 true, u"تمت الموافقة على كوز ونشره للطلاب."_s},
    DecisionCase{"RejectedWithoutLabel", {{u"teacherId"_s, u"t1"_s}}, false, u"لم تتم الموافقة على التحضير."_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Decisions

class SubmissionDecision : public SubmissionFiling
{
protected:
    // Adds students to the people of the filing tests. Three records belong to section sec-a but
    // share a single account between them, which lets the tests tell notices per record from
    // pushes per account.
    void SetUp() override
    {
        SubmissionFiling::SetUp();
        // Section sec-a of the fifth grade: two records of one account, one without an account,
        // one with blanks around its section; a student of the other section.
        const auto student = [](const QString &id, const QString &section, const QString &userUid) {
            QJsonObject record{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"sectionId"_s, section},
                               {u"fullName"_s, u"طالب "_s + id}};
            // A null QString means the field is left out of the record. An empty but non-null text
            // would be stored as an empty field.
            if (!userUid.isNull())
                record.insert(u"userUid"_s, userUid);
            StandIn::seedDocument(u"students"_s, id, record);
        };
        // The account id is padded, so the notices and the push must trim it before it can equal
        // the u_st1 of the next record.
        student(u"st1"_s, u"sec-a"_s, u" u_st1 "_s);
        student(u"st2"_s, u" sec-a "_s, u"u_st1"_s);
        student(u"st3"_s, u"sec-a"_s, QString());
        // The control case: same school and grade but another section, so it must receive neither
        // a notice nor a push.
        student(u"st4"_s, u"sec-b"_s, u"u_st4"_s);
        // One user record for each distinct account; st1 and st2 share the first.
        for (const QString &uid : {u"u_st1"_s, u"u_st4"_s})
            StandIn::seedDocument(u"users"_s, uid, {{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s}});
    }

    // Files a request as the teacher, then signs the decider in; the request's id.
    QString fileAndSwitchTo(const QString &decider, const QString &entryType = u"preparation"_s)
    {
        // The plan and the request get the same entry type, so the notices and texts of a decision
        // have one consistent source.
        seedPlan(u"p1"_s, teacher, u"s1"_s, entryType);
        signIn(u"f_teacher"_s);
        wait(Service::submitContentApprovalRequest(requestFor(u"p1"_s, teacher, u"s1"_s, entryType)));
        // The teacher's session ends before the decider's begins; every later call in the test
        // then runs as the decider.
        wait(AuthService::signOut());
        signIn(decider);
        // Filing has already pushed to the managers. Remembering the count here lets newPushes
        // leave that push out.
        pushesBefore = int(StandIn::pushes().size());
        // Relies on the filed request being the only one stored; with others present the first key
        // could belong to a different request.
        return storedRequests().firstKey();
    }

    // Cuts the bodies and the recipients at the same index, so the two lists stay aligned. With
    // one push from filing and two from an approval, three are recorded and mid(1) returns the
    // last two.
    QList<QJsonObject> newPushes(QList<QJsonArray> *recipients = nullptr) const
    {
        QList<QJsonArray> all;
        QList<QJsonObject> bodies = pushBodies(&all);
        if (recipients)
            *recipients = all.mid(pushesBefore);
        return bodies.mid(pushesBefore);
    }

    // Stays 0 in tests that seed their requests directly, and then no push is left out.
    int pushesBefore = 0;
};

// Follows an approval through all its effects: the request, the plan, one notice for each student
// record, then the push to the teacher and the push to the students.
TEST_F(SubmissionDecision, ApprovalPublishesThePlanNoticesEachStudentRecordAndPushesTeacherAndStudents)
{
    const QString requestId = fileAndSwitchTo(u"f_manager"_s, u"quiz"_s);
    // The id is padded on purpose; the decision must still find the request.
    const QVariantMap answer = wait(Service::approveRequest(u" "_s + requestId + u" "_s, u"s1"_s, teacher));
    // The answer has to carry the plan and the section, because the later notices and pushes are
    // built for them.
    EXPECT_EQ(answer.value(u"planId"_s), u"p1"_s);
    EXPECT_EQ(answer.value(u"sectionId"_s), u"sec-a"_s);

    EXPECT_EQ(storedRequests().value(requestId).value(u"status"_s), u"approved"_s);
    const QVariantMap plan = stored(u"lesson_plans"_s, u"p1"_s);
    EXPECT_EQ(plan.value(u"approvalStatus"_s), u"approved"_s);
    EXPECT_EQ(plan.value(u"isPublished"_s), QVariant(true));

    const QList<QVariantMap> notices = storedNotices();
    QStringList students;
    for (const QVariantMap &notice : notices)
        students << notice.value(u"studentId"_s).toString();
    students.sort();
    // st2 is found although its section is stored as " sec-a ", and st3 although it has no
    // account. st4 is left out for its section.
    EXPECT_EQ(students, (QStringList{u"st1"_s, u"st2"_s, u"st3"_s})) << "one per record of the section";
    ASSERT_EQ(notices.size(), 3);
    // Picked by student id, because the order in which the notices are stored is not fixed here.
    QVariantMap first;
    for (const QVariantMap &notice : notices) {
        if (notice.value(u"studentId"_s) == u"st1"_s)
            first = notice;
        if (notice.value(u"studentId"_s) == u"st3"_s)
            EXPECT_EQ(notice.value(u"userUid"_s), u""_s) << "a student without an account still gets a notice";
    }
    // The sender is the teacher who filed, not the manager who approved, and the padded account id
    // of st1 is stored trimmed.
    const QVariantMap expected{{u"userUid"_s, u"u_st1"_s},       {u"studentName"_s, u"طالب st1"_s},
                               {u"schoolId"_s, u"s1"_s},         {u"schoolName"_s, u"النور"_s},
                               {u"gradeName"_s, u"الخامس"_s},    {u"sectionId"_s, u"sec-a"_s},
                               {u"sectionName"_s, u"أ"_s},       {u"subjectName"_s, u"رياضيات"_s},
                               {u"title"_s, u"إشعار كوز - رياضيات"_s}, {u"message"_s, u"الدرس الثالث"_s},
                               {u"type"_s, u"quizNotice"_s},     {u"entryType"_s, u"quiz"_s},
                               {u"typeLabel"_s, u"كوز"_s},       {u"targetType"_s, u"section"_s},
                               {u"sentByUid"_s, teacher},        {u"sentByName"_s, u"أحمد علي"_s},
                               {u"senderRole"_s, u"teacher"_s},  {u"isRead"_s, false}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(first.value(it.key()), it.value()) << it.key().toStdString();
    // Only the prefix with the plan id is fixed. The rest may vary, so the test reads the id from
    // one notice and compares the others and the push with it.
    const QString eventId = first.value(u"eventId"_s).toString();
    EXPECT_TRUE(eventId.startsWith(u"approved_p1_"_s)) << eventId.toStdString();
    for (const QVariantMap &notice : notices)
        EXPECT_EQ(notice.value(u"eventId"_s), eventId) << "one event for the whole approval";

    QList<QJsonArray> recipients;
    const QList<QJsonObject> pushes = newPushes(&recipients);
    ASSERT_EQ(pushes.size(), 2);
    // The order matters to these index checks: the teacher's push comes first and the students'
    // push second.
    EXPECT_EQ(recipients.at(0), QJsonArray{teacher});
    EXPECT_EQ(pushes.at(0).value(u"message"_s).toString(), u"تمت الموافقة على كوز - رياضيات ونشره للطلاب."_s);
    EXPECT_EQ(pushes.at(0).value(u"data"_s).toObject(),
              (QJsonObject{{u"type"_s, Service::kDecisionType}, {u"planId"_s, u"p1"_s}, {u"status"_s, u"approved"_s}}));
    // Three notices lead to one recipient: st1 and st2 share u_st1, and the notice of st3 has no
    // account to push to.
    EXPECT_EQ(recipients.at(1), QJsonArray{u"u_st1"_s}) << "the distinct accounts of the notices";
    EXPECT_EQ(pushes.at(1).value(u"external_ids"_s).toArray(), QJsonArray{u"u_st1"_s}) << "asked once each";
    EXPECT_EQ(pushes.at(1).value(u"title"_s).toString(), u"إشعار كوز - رياضيات"_s);
    const QJsonObject data = pushes.at(1).value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"type"_s).toString(), u"quizNotice"_s);
    // Carries the same event id as the notices, which ties the push to the stored records.
    EXPECT_EQ(data.value(u"eventId"_s).toString(), eventId);
    EXPECT_EQ(data.value(u"sectionId"_s).toString(), u"sec-a"_s);
    EXPECT_EQ(data.value(u"senderRole"_s).toString(), u"teacher"_s);
}

// Covers the two differences from the previous test at once: the decider is a supervisor, and the
// entry is a preparation with its own notice type, title and label.
TEST_F(SubmissionDecision, ASupervisorsApprovalOfAPreparationNoticesTheStudentsToo)
{
    const QString requestId = fileAndSwitchTo(u"f_monitor"_s);
    wait(Service::approveRequest(requestId, u"s1"_s, teacher));
    const QList<QVariantMap> notices = storedNotices();
    ASSERT_EQ(notices.size(), 3);
    EXPECT_EQ(notices.first().value(u"type"_s), u"lessonPlan"_s);
    EXPECT_EQ(notices.first().value(u"title"_s), u"تحضير يومي - رياضيات"_s);
    EXPECT_EQ(notices.first().value(u"typeLabel"_s), u"تحضير"_s);
}

// A rejection writes to the request and the plan and stops there. No notice is stored, and the one
// new push goes to the teacher, so students learn nothing of the refused entry.
TEST_F(SubmissionDecision, RejectionMarksThePlanAndTellsTheTeacherOnly)
{
    const QString requestId = fileAndSwitchTo(u"f_manager"_s);
    wait(Service::rejectRequest(requestId, u"s1"_s, teacher));
    EXPECT_EQ(storedRequests().value(requestId).value(u"status"_s), u"rejected"_s);
    const QVariantMap plan = stored(u"lesson_plans"_s, u"p1"_s);
    EXPECT_EQ(plan.value(u"approvalStatus"_s), u"rejected"_s);
    EXPECT_EQ(plan.value(u"isPublished"_s), QVariant(false));
    EXPECT_TRUE(storedNotices().isEmpty());
    QList<QJsonArray> recipients;
    const QList<QJsonObject> pushes = newPushes(&recipients);
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(recipients.first(), QJsonArray{teacher});
    EXPECT_EQ(pushes.first().value(u"title"_s).toString(), u"لم تتم الموافقة"_s);
}

// A review that does not match the request, or comes from outside the school: the refusal, and the
// request, the plan and the notices stay as they were.
struct RefusedReview
{
    const char *name;
    // A username from the fixtures, handed to signIn.
    QString decider;
    // The school named in the decision call, which need not be the school of the request.
    QString schoolId;
    // When true, the call names the manager's id as the teacher, an existing user who did not file
    // this request.
    bool otherTeacher;
    QString refusal;
};

void PrintTo(const RefusedReview &c, std::ostream *os) { *os << c.name; }

class SubmissionRefusedReview : public SubmissionDecision, public ::testing::WithParamInterface<RefusedReview> {};

// Tries to approve and then to reject the same request. The second attempt is meaningful because
// the first must leave the request pending; otherwise the refusal would be that it is already
// decided.
TEST_P(SubmissionRefusedReview, ChangesNothing)
{
    // Manages both schools, so naming s2 passes the permission check and the refusal must come
    // from the mismatch with the request.
    person(u"f_both"_s, u"manager"_s, {{u"schoolIds"_s, QJsonArray{u"s1"_s, u"s2"_s}}});
    const QString requestId = fileAndSwitchTo(GetParam().decider);
    const QString teacherId = GetParam().otherTeacher ? manager : teacher;
    EXPECT_EQ(backendErrorOf(Service::approveRequest(requestId, GetParam().schoolId, teacherId)), GetParam().refusal);
    EXPECT_EQ(backendErrorOf(Service::rejectRequest(requestId, GetParam().schoolId, teacherId)), GetParam().refusal);
    EXPECT_EQ(storedRequests().value(requestId).value(u"status"_s), u"pending"_s);
    EXPECT_EQ(stored(u"lesson_plans"_s, u"p1"_s).value(u"approvalStatus"_s), u"pending"_s);
    EXPECT_TRUE(storedNotices().isEmpty());
    // The push from filing is not counted, so an empty list means that the refused decisions sent
    // nothing.
    EXPECT_TRUE(newPushes().isEmpty());
}

// One text covers both mismatches, so the caller is not told whether the school or the teacher was
// wrong.
const QString kNotThisRequest = u"هذا الطلب لا يتبع هذه المدرسة أو هذا المدرس"_s;

// The first two deciders have authority over the school they name and fail on the content of the
// request. The last two lack that authority, including the teacher who filed the request and names
// everything correctly.
INSTANTIATE_TEST_SUITE_P(Reviews, SubmissionRefusedReview, ::testing::Values(
    RefusedReview{"NamingTheWrongSchool", u"f_both"_s, u"s2"_s, false, kNotThisRequest},
    RefusedReview{"NamingTheWrongTeacher", u"f_manager"_s, u"s1"_s, true, kNotThisRequest},
    RefusedReview{"ByAManagerOfAnotherSchool", u"f_other"_s, u"s1"_s, false, kNotDecider},
    RefusedReview{"ByTheTeacherItself", u"f_teacher"_s, u"s1"_s, false, kNotDecider}),
    [](const auto &info) { return std::string(info.param.name); });

// A decision is final in the direction tried here: approving after a rejection is refused, and the
// plan and the notices show no trace of the attempt.
TEST_F(SubmissionDecision, ADecidedRequestIsNotDecidedAgain)
{
    const QString requestId = fileAndSwitchTo(u"f_manager"_s);
    wait(Service::rejectRequest(requestId, u"s1"_s, teacher));
    EXPECT_EQ(backendErrorOf(Service::approveRequest(requestId, u"s1"_s, teacher)), u"تم البت في هذا الطلب مسبقاً"_s);
    EXPECT_EQ(stored(u"lesson_plans"_s, u"p1"_s).value(u"approvalStatus"_s), u"rejected"_s);
    EXPECT_TRUE(storedNotices().isEmpty());
}

// Without a section there is no group of students to address, so the notices are skipped. The plan
// is published all the same, so this gap does not undo the approval.
TEST_F(SubmissionDecision, AnAnswerWithoutTheSectionWritesNoNoticesAndTheApprovalStands)
{
    seedPlan(u"p9"_s, teacher);
    seedRequest(u"r9"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, teacher}, {u"planId"_s, u"p9"_s},
                          {u"gradeName"_s, u"الخامس"_s}, {u"subject"_s, u"رياضيات"_s}});
    signIn(u"f_manager"_s);
    const QVariantMap answer = wait(Service::approveRequest(u"r9"_s, u"s1"_s, teacher));
    EXPECT_EQ(answer.value(u"sectionId"_s), u""_s);
    EXPECT_EQ(stored(u"lesson_plans"_s, u"p9"_s).value(u"isPublished"_s), QVariant(true));
    EXPECT_TRUE(storedNotices().isEmpty());
    // The request was seeded and not filed, so no earlier push exists and the full list can be
    // counted.
    EXPECT_EQ(pushBodies().size(), 1) << "the teacher's decision push only";
}

// --- Read marks and the unread count

TEST_F(SubmissionDecision, TheUnreadCountTakesOnlyPendingUnreadRequestsAndMarkingReadZeroesIt)
{
    seedRequest(u"r_pending"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, teacher}});
    seedRequest(u"r_pending2"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, teacher}});
    seedRequest(u"r_approved"_s, {{u"status"_s, u"approved"_s}, {u"teacherId"_s, teacher}});
    seedRequest(u"r_read"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, teacher}, {u"isRead"_s, true}});
    seedRequest(u"r_other"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, teacher}, {u"schoolId"_s, u"s2"_s}});
    signIn(u"f_manager"_s);
    const auto stream = Service::unreadCountStream(u"s1"_s);
    // Starts at a value the stream would not report, so a count in a failure message shows whether
    // anything arrived.
    int count = -1;
    QObject::connect(stream.data(), &TeacherSubmissionCountStream::count, [&](int c) { count = c; });
    // The count arrives asynchronously and may pass through other values first, so the test waits
    // for 2 instead of checking the first report.
    ASSERT_TRUE(waitUntil([&] { return count == 2; })) << count;

    wait(Service::markSchoolRequestsRead(u"s1"_s));
    // The stream must report the change by itself; it is not opened again after the marking.
    ASSERT_TRUE(waitUntil([&] { return count == 0; })) << count;
    // Marking goes by school and not by status: the approved request is marked as well, although
    // it did not count as unread.
    for (const QString &id : {u"r_pending"_s, u"r_pending2"_s, u"r_approved"_s})
        EXPECT_EQ(storedRequests().value(id).value(u"isRead"_s), QVariant(true)) << id.toStdString();
    EXPECT_EQ(storedRequests().value(u"r_other"_s).value(u"isRead"_s), QVariant(false)) << "another school's";
    // Reading is not deciding, so the status stays as it was and the request can still be approved
    // or rejected.
    EXPECT_EQ(storedRequests().value(u"r_pending"_s).value(u"status"_s), u"pending"_s);
}

// --- The control screen

class SubmissionControlScreen : public SubmissionDecision
{
protected:
    // Builds a fresh window with the page under test on top. Data must be seeded and the user
    // signed in beforehand, because the page acts on the school as soon as it opens.
    ManagerTeacherSubmissionControlPage *open(const QString &schoolId = u"s1"_s)
    {
        auto *navigator = new NorvoNavigator;
        window.reset(navigator);
        window->resize(700, 1100);
        // An empty page goes underneath, so the control page is a pushed page with something to
        // return to and not the root.
        navigator->push(new QWidget);
        page = new ManagerTeacherSubmissionControlPage(schoolId);
        navigator->push(page);
        window->show();
        return page;
    }

    // Looks the card up anew on every call and returns null while it does not exist. Tests call it
    // again after each wait, because a card may be replaced when its record changes.
    QWidget *card(const QString &requestId) const
    {
        return page ? page->findChild<QWidget *>(u"teacherSubmissionRequest-"_s + requestId) : nullptr;
    }

    // The request cards' ids in the order shown.
    QStringList shownOrder() const
    {
        // Goes through the direct children of the list and skips hidden ones and widgets without
        // the card prefix, so other widgets do not disturb the order.
        QStringList ids;
        auto *list = page->findChild<QWidget *>(u"teacherSubmissionControlRequests"_s);
        for (QObject *child : list->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && w->objectName().startsWith(u"teacherSubmissionRequest-"_s) && !w->isHidden())
                ids << w->property("requestId").toString();
        }
        return ids;
    }

    // Becomes null by itself when the page is deleted, which is what the check in card() relies
    // on.
    QPointer<ManagerTeacherSubmissionControlPage> page;
};

// No click is needed: opening the page is enough to store the read mark. The mark and the card are
// awaited separately, since neither has to come first.
TEST_F(SubmissionControlScreen, OpeningMarksTheSchoolsRequestsRead)
{
    seedRequest(u"r1"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, teacher}});
    signIn(u"f_manager"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return storedRequests().value(u"r1"_s).value(u"isRead"_s) == QVariant(true); }));
    ASSERT_TRUE(waitUntil([&] { return card(u"r1"_s) != nullptr; }));
}

// The chip, the buttons and the time line of a request by its status and createdAt, and the order.
struct ShownRequest
{
    QString id;
    // Nothing means the field is left out of the stored request, which differs from an unknown
    // status text.
    std::optional<QJsonValue> status;
    std::optional<QJsonValue> createdAt;
    QString chip;
    QString colour;
    // True when both decision buttons must exist; when false they must be absent, not merely
    // disabled.
    bool buttons;
    // Empty when no readable time is stored.
    QString time;
};

// Seeds the requests in an order unlike the expected one, so a list left unsorted would fail.
TEST_F(SubmissionControlScreen, ShowsEachRequestsChipButtonsAndTimeNewestFirst)
{
    // Pins the local zone before any time is formatted; the expected texts would otherwise depend
    // on the machine.
    FixedTimeZone zone;
    // The texts are in a zone three hours ahead of UTC: 11:07Z becomes 2:07 in the afternoon, and
    // 21:30Z on 6 March becomes 12:30 at night on the 7th. A request without a status is treated
    // as pending and can be decided. An unknown status such as "cancelled" shows the pending chip
    // but offers no buttons.
    const QList<ShownRequest> cases{
        {u"approved"_s, QJsonValue(u"approved"_s), QJsonValue(u"2024-03-05T11:07:00Z"_s), u"تمت الموافقة"_s,
         u"#15803d"_s, false, u"2024/3/5 - 2:07 م"_s},
        {u"rejected"_s, QJsonValue(u"rejected"_s), QJsonValue(u"2024-03-06T21:30:00Z"_s), u"لم تتم الموافقة"_s,
         u"#b91c1c"_s, false, u"2024/3/7 - 12:30 ص"_s},
        {u"pending"_s, QJsonValue(u"pending"_s), QJsonValue(u"2024-11-20T09:05:00Z"_s), u"بانتظار الموافقة"_s,
         u"#d97706"_s, true, u"2024/11/20 - 12:05 م"_s},
        {u"noStatus"_s, std::nullopt, QJsonValue(u"2024-01-02T05:00:00+03:00"_s), u"بانتظار الموافقة"_s, u"#d97706"_s,
         true, u"2024/1/2 - 5:00 ص"_s},
        {u"cancelled"_s, QJsonValue(u"cancelled"_s), QJsonValue(u"2024-02-01T10:00:00Z"_s), u"بانتظار الموافقة"_s,
         u"#d97706"_s, false, u"2024/2/1 - 1:00 م"_s},
        {u"noTime"_s, QJsonValue(u"pending"_s), std::nullopt, u"بانتظار الموافقة"_s, u"#d97706"_s, true, QString()},
        {u"badTime"_s, QJsonValue(u"approved"_s), QJsonValue(u"yesterday"_s), u"تمت الموافقة"_s, u"#15803d"_s, false,
         QString()},
    };
    for (const ShownRequest &c : cases) {
        QJsonObject fields{{u"teacherId"_s, teacher}, {u"teacherName"_s, u"أحمد"_s}};
        if (c.status)
            fields.insert(u"status"_s, *c.status);
        if (c.createdAt)
            fields.insert(u"createdAt"_s, *c.createdAt);
        seedRequest(c.id, fields);
    }
    signIn(u"f_manager"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return shownOrder().size() == cases.size(); }));
    // Read only after all cards are there, so the index arithmetic below stays within the list.
    const QStringList order = shownOrder();
    EXPECT_EQ(order.mid(0, 5), (QStringList{u"pending"_s, u"rejected"_s, u"approved"_s, u"cancelled"_s, u"noStatus"_s}));
    // Compared as a set, because the order of the two requests without a readable time is left
    // open.
    EXPECT_EQ(QSet<QString>(order.begin() + 5, order.end()), (QSet<QString>{u"noTime"_s, u"badTime"_s}))
        << "unreadable times last";

    for (const ShownRequest &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        QWidget *shown = card(c.id);
        ASSERT_NE(shown, nullptr);
        auto *chip = shown->findChild<QLabel *>(u"teacherSubmissionRequestChip"_s);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->text(), c.chip);
        // The colour is read from a property of the chip, so the test does not have to take a
        // style sheet apart.
        EXPECT_EQ(chip->property("chipColour").toString(), c.colour);
        EXPECT_EQ(shown->findChild<QPushButton *>(u"teacherSubmissionRequestApprove"_s) != nullptr, c.buttons);
        EXPECT_EQ(shown->findChild<QPushButton *>(u"teacherSubmissionRequestReject"_s) != nullptr, c.buttons);
        EXPECT_EQ(shownText(shown, u"teacherSubmissionRequestTime"_s), c.time);
    }
}

// A Timestamp, a QDateTime and ISO text with or without an offset lead to the same form. Hours
// follow the twelve-hour clock: 00:59 shows as 12:59 ص, and 09:00Z, which is noon here, as 12:00
// م.
TEST(SubmissionDateText, ReadsEveryStoredFormOfTheTime)
{
    FixedTimeZone zone;
    // Built after the zone is fixed, because local time takes its meaning from that zone.
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime);
    EXPECT_EQ(ManagerTeacherSubmissionControlPage::_dateText(QVariant::fromValue(Timestamp::fromDate(local))),
              u"2024/3/5 - 2:07 م"_s);
    EXPECT_EQ(ManagerTeacherSubmissionControlPage::_dateText(local), u"2024/3/5 - 2:07 م"_s);
    EXPECT_EQ(ManagerTeacherSubmissionControlPage::_dateText(u"2024-03-05T00:59:00+03:00"_s), u"2024/3/5 - 12:59 ص"_s);
    EXPECT_EQ(ManagerTeacherSubmissionControlPage::_dateText(u"2024-03-05T09:00:00Z"_s), u"2024/3/5 - 12:00 م"_s);
    // The epoch itself counts as no time, so a zero timestamp shows nothing instead of a date in
    // 1970.
    EXPECT_EQ(ManagerTeacherSubmissionControlPage::_dateText(u"1970-01-01T00:00:00Z"_s), QString());
    // A bare number is not taken as seconds or milliseconds; it gives an empty text just as an
    // absent value does.
    EXPECT_EQ(ManagerTeacherSubmissionControlPage::_dateText(QVariant(42)), QString());
    EXPECT_EQ(ManagerTeacherSubmissionControlPage::_dateText(QVariant()), QString());
}

// Blank fields must leave no gap. The subject is blank, so the details join three parts and not
// four, and a reason made of blanks does not even get its heading.
TEST_F(SubmissionControlScreen, ShowsTheDetailsNoteAndReasonWithoutBlankParts)
{
    seedRequest(u"r1"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, teacher}, {u"typeLabel"_s, u"كوز"_s},
                          {u"subject"_s, u"  "_s}, {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s},
                          {u"note"_s, u" الصفحة 4 "_s}, {u"reason"_s, u"   "_s}});
    signIn(u"f_manager"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return card(u"r1"_s) != nullptr; }));
    QWidget *shown = card(u"r1"_s);
    // No teacherName is seeded here, so the card falls back to the general word for a teacher.
    EXPECT_EQ(shownText(shown, u"teacherSubmissionRequestTeacher"_s), u"مدرس"_s);
    EXPECT_EQ(shownText(shown, u"teacherSubmissionRequestDetails"_s), u"كوز • الخامس • أ"_s);
    EXPECT_EQ(shownText(shown, u"teacherSubmissionRequestNote"_s), u"الصفحة 4"_s);
    EXPECT_EQ(shown->findChild<QLabel *>(u"teacherSubmissionRequestReasonTitle"_s), nullptr);
}

// A pending request does exist, but for s2. The empty card therefore shows that the list is
// limited to the page's school.
TEST_F(SubmissionControlScreen, ASchoolWithoutRequestsShowsTheEmptyCard)
{
    seedRequest(u"r_other"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, teacher}, {u"schoolId"_s, u"s2"_s}});
    signIn(u"f_manager"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"teacherSubmissionControlEmpty"_s) != QString(); }));
    EXPECT_EQ(shownText(page, u"teacherSubmissionControlEmpty"_s), u"لا توجد تحاضير أو كوزات بانتظار الموافقة حالياً."_s);
}

// Two clicks in a row must lead to one decision. The second arrives while the first is still
// running and is ignored.
TEST_F(SubmissionControlScreen, ApprovingFromTheScreenDecidesOnceAndTheCardFollows)
{
    const QString requestId = fileAndSwitchTo(u"f_manager"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return card(requestId) != nullptr; }));
    auto *approve = card(requestId)->findChild<QPushButton *>(u"teacherSubmissionRequestApprove"_s);
    ASSERT_NE(approve, nullptr);
    approve->click();
    approve->click();
    // The busy mark is set within the click itself, before any answer can arrive, and that is what
    // holds back the second click.
    EXPECT_TRUE(page->isDeciding(requestId));
    ASSERT_TRUE(waitForSnack(u"تمت الموافقة ونشر المحتوى للطلاب."_s));
    EXPECT_FALSE(page->isDeciding(requestId));
    // The chip follows the stored record and not the click, so it may change later than the
    // message appears. The card is looked up on each try because it may have been rebuilt.
    ASSERT_TRUE(waitUntil([&] {
        auto *chip = card(requestId) ? card(requestId)->findChild<QLabel *>(u"teacherSubmissionRequestChip"_s) : nullptr;
        return chip && chip->text() == u"تمت الموافقة"_s;
    }));
    EXPECT_EQ(card(requestId)->findChild<QPushButton *>(u"teacherSubmissionRequestApprove"_s), nullptr);
    // Three notices and two pushes are what a single approval produces for this section; a second
    // run would add to them.
    EXPECT_EQ(storedNotices().size(), 3) << "one decision";
    EXPECT_EQ(newPushes().size(), 2);
}

// A failed approval has to leave the card usable: the error is shown, the request stays pending,
// and the same card can then be used to reject it.
TEST_F(SubmissionControlScreen, AFailedDecisionShowsItsErrorAndEnablesTheButtonsAgain)
{
    // The entry behind the request is gone: the approval is refused, the rejection goes through.
    seedRequest(u"r1"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, teacher}, {u"planId"_s, u"p_gone"_s}});
    signIn(u"f_manager"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return card(u"r1"_s) != nullptr; }));
    card(u"r1"_s)->findChild<QPushButton *>(u"teacherSubmissionRequestApprove"_s)->click();
    // The message is the page's own prefix followed by the backend's text, so the user learns the
    // actual reason.
    EXPECT_EQ(snackStartingWith(u"تعذر اعتماد الطلب: "_s), u"تعذر اعتماد الطلب: التحضير المطلوب اعتماده لم يعد موجوداً"_s);
    // Waits for the other button as well, because a running decision blocks both and both must
    // come back.
    ASSERT_TRUE(waitUntil([&] {
        auto *button = card(u"r1"_s) ? card(u"r1"_s)->findChild<QPushButton *>(u"teacherSubmissionRequestReject"_s) : nullptr;
        return button && button->isEnabled();
    }));
    EXPECT_EQ(storedRequests().value(u"r1"_s).value(u"status"_s), u"pending"_s);
    // A rejection does not need the plan to exist, so a request whose entry is gone can still be
    // closed.
    card(u"r1"_s)->findChild<QPushButton *>(u"teacherSubmissionRequestReject"_s)->click();
    ASSERT_TRUE(waitForSnack(u"تم رفض الطلب ولن يظهر للطلاب."_s));
    EXPECT_EQ(storedRequests().value(u"r1"_s).value(u"status"_s), u"rejected"_s);
}

// The request has no teacherId, and a decision call needs one. The click is dropped before the
// busy mark is set, with no message and no change to the record.
TEST_F(SubmissionControlScreen, ARequestWithoutTeacherShowsButtonsThatDoNothing)
{
    seedRequest(u"r1"_s, {{u"status"_s, u"pending"_s}, {u"planId"_s, u"p1"_s}});
    signIn(u"f_manager"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return card(u"r1"_s) != nullptr; }));
    auto *approve = card(u"r1"_s)->findChild<QPushButton *>(u"teacherSubmissionRequestApprove"_s);
    ASSERT_NE(approve, nullptr);
    approve->click();
    EXPECT_FALSE(page->isDeciding(u"r1"_s));
    EXPECT_TRUE(approve->isEnabled());
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), QString());
    EXPECT_EQ(storedRequests().value(u"r1"_s).value(u"status"_s), u"pending"_s);
}

// Goes through a full cycle, open to closed and back, and checks after each step that the switch,
// the texts and the badge agree with the stored record.
TEST_F(SubmissionControlScreen, TheSwitchFollowsTheSchoolRecordAndShowsTheBar)
{
    signIn(u"f_manager"_s);
    open();
    auto *toggle = find<QCheckBox>(page, u"teacherSubmissionControlSwitch"_s);
    // The school record has no switch field at first, which reads as open, so the box becomes
    // checked without any write.
    ASSERT_TRUE(waitUntil([&] { return toggle->isChecked(); }));
    EXPECT_EQ(shownText(page, u"teacherSubmissionControlState"_s), u"مفتوح: التحضير والكوز الجديدان ينزلان مباشرة للطلاب."_s);
    EXPECT_EQ(shownText(page, u"teacherSubmissionControlNote"_s), QString());
    ASSERT_NE(page->findChild<QWidget *>(u"teacherSubmissionControlBadgeOpen"_s), nullptr);

    tapCheckBox(toggle);
    // Busy and disabled straight after the tap, so a second change cannot start before the first
    // is answered.
    EXPECT_TRUE(page->isSwitchBusy());
    EXPECT_FALSE(toggle->isEnabled());
    ASSERT_TRUE(waitForSnack(u"تم إيقاف الإرسال المباشر. أي تحضير أو كوز جديد يحتاج موافقة الإدارة."_s));
    // The message and the new position of the switch come from different sources, the answer to
    // the call and the school record, so each is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return !toggle->isChecked(); }));
    EXPECT_EQ(stored(u"schools"_s, u"s1"_s).value(Service::kSwitchField), QVariant(false));
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_EQ(shownText(page, u"teacherSubmissionControlState"_s),
              u"موقوف: التحضير والكوز يُرسلان للإدارة أولاً للموافقة قبل ظهورهما للطلاب."_s);
    EXPECT_TRUE(shownText(page, u"teacherSubmissionControlNote"_s).startsWith(u"عند الإيقاف"_s));
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QWidget *>(u"teacherSubmissionControlBadgeClosed"_s) != nullptr; }));

    // The second tap works only if the first change released the switch again.
    tapCheckBox(toggle);
    ASSERT_TRUE(waitForSnack(u"تم فتح الإرسال العام. أي تحضير أو كوز جديد ينزل مباشرة."_s));
    ASSERT_TRUE(waitUntil([&] { return toggle->isChecked(); }));
}

// The caller manages s2 but opens the page of s1. The page still appears, and the refusal comes
// when the switch is tapped.
TEST_F(SubmissionControlScreen, ARefusedSwitchChangeShowsTheErrorAndTheSwitchStays)
{
    signIn(u"f_other"_s);
    open();
    auto *toggle = find<QCheckBox>(page, u"teacherSubmissionControlSwitch"_s);
    ASSERT_TRUE(toggle->isChecked()) << "a school it cannot read shows open";
    tapCheckBox(toggle);
    // Checked before the answer arrives: a tap alone does not move the switch, so nothing has to
    // be rolled back after a refusal.
    EXPECT_TRUE(toggle->isChecked()) << "the switch moves only with the record";
    EXPECT_EQ(snackStartingWith(u"تعذر تغيير حالة الإرسال: "_s), u"تعذر تغيير حالة الإرسال: "_s + kNotDecider);
    EXPECT_TRUE(toggle->isChecked());
    // The record still lacks the field, so the refused change left nothing behind in the school.
    EXPECT_FALSE(stored(u"schools"_s, u"s1"_s).contains(Service::kSwitchField));
}

} // namespace
