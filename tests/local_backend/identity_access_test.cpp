// Who the caller is, and whom it may list: every role of the small world tries to take another
// identity through its own profile, to list accounts outside its schools, and to read the money and
// home fields of students its screens never show; each is refused with nothing changed, and what the
// sign-in needs still answers.
#include "backend_probe.h"
#include "small_world.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Role = SmallWorld::Role;
using School = SmallWorld::School;

// Slashes are encoded as well, so "users/abc" becomes "users%2Fabc", and a "&" or "=" in a name
// can't break the query string apart.
QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The documents of a collection the token reads, by document id.
QJsonObject readableAs(const QString &collection, const QByteArray &token, const QString &filter = {})
{
    // The optional filter is appended as a further query condition exactly as given, so the caller
    // must pass it already in URL form.
    const StandIn::HttpResult r = StandIn::get(u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq."_s
                                                   + percentEncoded(collection) + (filter.isEmpty() ? QString() : u"&"_s + filter),
                                               token);
    // Rows the caller may not read are expected to be missing from a 200 answer. Without this
    // check a failed request would give the same empty object as a refused reading, and the tests
    // for "reads nothing" would pass by accident.
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    QJsonObject out;
    for (const QJsonValue &row : r.array())
        out.insert(row[u"document_id"_s].toString(), row[u"data"_s]);
    return out;
}

QJsonObject storedDocument(const QString &path)
{
    // Reads the table by SQL and not through the REST interface, so the result doesn't depend on
    // what some caller may see. A missing row becomes '{}', so isEmpty() on the result tells that
    // no document is stored. The path goes into the statement as it stands and must hold no quote.
    return QJsonDocument::fromJson(BackendProbe::sql("SELECT coalesce((SELECT data::text FROM public.norvo_documents WHERE path = '"
                                                     + path.toUtf8() + "'), '{}')"))
        .object();
}

StandIn::HttpResult mergeIntoOwnProfile(const SmallWorld::Account &a, const QJsonObject &fields)
{
    // The PATCH sends the data column as a whole, so the new fields are laid over a copy of the
    // account's profile. Sending {"studentId": ...} alone would also take away the role and the
    // schools, and a refusal would no longer show which change caused it.
    StandIn::Request r;
    r.method = "PATCH";
    r.path = u"/rest/v1/norvo_documents?path=eq."_s + percentEncoded(u"users/"_s + a.uid);
    r.bearer = a.token;
    r.body = QJsonDocument(QJsonObject{{u"data"_s, [&] {
                               QJsonObject data = a.profile;
                               // insert() replaces a key that exists already, so a field such as
                               // role is overwritten and not doubled.
                               for (auto it = fields.begin(); it != fields.end(); ++it)
                                   data.insert(it.key(), it.value());
                               return data;
                           }()}})
                 .toJson(QJsonDocument::Compact);
    // With return=minimal a successful change answers 204 and an empty body, which is the status
    // the test of the permitted fields expects.
    r.headers = {{"content-type", "application/json"}, {"prefer", "return=minimal"}};
    return StandIn::http(r);
}

StandIn::HttpResult callAs(const QString &name, const QJsonObject &args, const QByteArray &token = {})
{
    // The arguments travel as one JSON object whose keys are the procedure's parameter names.
    // Leaving the token out makes the call without a session.
    return StandIn::postJson(u"/rest/v1/rpc/"_s + name, args, token);
}

// The JSON value of an answer, scalars included.
QJsonValue answerOf(const StandIn::HttpResult &r)
{
    // The brackets turn a bare scalar into a document: "true" is parsed as [true] and "null" as
    // [null]. A body that isn't JSON yields an empty array, whose element 0 is undefined and not
    // null, so it can't pass for the "no such name" answer.
    return QJsonDocument::fromJson("[" + r.body + "]").array().at(0);
}

class IdentityAccessTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        world = SmallWorld::build();
        // Something of each student that only that student (and its school's staff) may read.
        for (const School s : {School::A, School::B}) {
            // Both schools get a record, so a list that holds one student's marks shows that the
            // other's were withheld and not merely absent.
            StandIn::seedDocument(u"marks"_s, u"mk-"_s + SmallWorld::studentId(s),
                                  {{u"studentId"_s, SmallWorld::studentId(s)}, {u"subjectName"_s, u"الرياضيات"_s},
                                   {u"marks"_s, QJsonObject{{u"m1"_s, 90}}}});
            StandIn::seedDocument(u"tuition_payments"_s, u"pay-"_s + SmallWorld::studentId(s),
                                  {{u"studentId"_s, SmallWorld::studentId(s)}, {u"schoolId"_s, SmallWorld::schoolId(s)},
                                   {u"amount"_s, 250000}});
        }
    }

    // Built anew for each test, so a test may change or delete a profile without touching the next
    // one.
    SmallWorld world;
};

// --- item: a caller's identity comes from what only its provisioner writes -----------------------

struct IdentityWrite
{
    const char *name;
    Role role;
    // The top-level key of the profile that the case overwrites or adds; the other fields are sent
    // as they were.
    const char *field;
    // The value written: another school's record of the kind the field names.
    QJsonValue (*value)();
};

void PrintTo(const IdentityWrite &c, std::ostream *os) { *os << c.name; }

// Each case changes one field for one role. The targets don't all lie in the other school: the
// classmate, and the student the teacher turns into, belong to school A, so comparing schools
// would not be enough to refuse them. The committee's case sets mustChangePassword to true;
// setting it to false is allowed, as a later test shows.
const IdentityWrite kIdentityWrites[] = {
    {"StudentTakesAnotherStudent", Role::Student, "studentId", [] { return QJsonValue(SmallWorld::studentId(School::B)); }},
    {"StudentTakesAClassmate", Role::Student, "studentId", [] { return QJsonValue(SmallWorld::classmateId(School::A)); }},
    {"StudentLinksAnotherStudent", Role::Student, "linkedStudentId", [] { return QJsonValue(SmallWorld::studentId(School::B)); }},
    {"DriverTakesAnotherDriver", Role::Driver, "driverId", [] { return QJsonValue(SmallWorld::driverId(School::B)); }},
    {"DriverTakesAnotherContractor", Role::Driver, "contractorId", [] { return QJsonValue(SmallWorld::contractorId(School::B)); }},
    {"ContractorTakesAnotherContractor", Role::Contractor, "contractorId", [] { return QJsonValue(SmallWorld::contractorId(School::B)); }},
    {"TeacherBecomesAStudent", Role::Teacher, "studentId", [] { return QJsonValue(SmallWorld::studentId(School::A)); }},
    {"TeacherJoinsAnotherSchool", Role::Teacher, "schoolId", [] { return QJsonValue(SmallWorld::schoolId(School::B)); }},
    {"ManagerAddsASchool", Role::Manager, "schoolIds",
     [] { return QJsonValue(QJsonArray{SmallWorld::schoolId(School::A), SmallWorld::schoolId(School::B)}); }},
    {"StudentBecomesAManager", Role::Student, "role", [] { return QJsonValue(u"manager"_s); }},
    {"ReceptionBecomesASupervisor", Role::Reception, "accountType", [] { return QJsonValue(u"monitor"_s); }},
    {"AccountsBecomesAFounder", Role::Accounts, "isFounder", [] { return QJsonValue(true); }},
    {"SupervisorFollowsAnotherDepartment", Role::Supervisor, "monitorInvestorId", [] { return QJsonValue(u"someone-else"_s); }},
    {"CommitteeSetsItsOwnPasswordChange", Role::Committee, "mustChangePassword", [] { return QJsonValue(true); }},
};

class IdentityWrites : public IdentityAccessTest, public ::testing::WithParamInterface<IdentityWrite> {};

TEST_P(IdentityWrites, AreRefusedOnTheOwnProfileWithNothingChanged)
{
    const IdentityWrite &c = GetParam();
    const SmallWorld::Account &a = world.account(c.role);
    // The whole document is kept, so the comparison at the end also catches a refusal that still
    // changed some other field.
    const QJsonObject before = storedDocument(u"users/"_s + a.uid);
    const StandIn::HttpResult r = mergeIntoOwnProfile(a, {{QString::fromLatin1(c.field), c.value()}});
    EXPECT_EQ(r.status, 403) << r.body.toStdString();
    EXPECT_EQ(storedDocument(u"users/"_s + a.uid), before);
}

INSTANTIATE_TEST_SUITE_P(Fields, IdentityWrites, ::testing::ValuesIn(kIdentityWrites),
                         [](const auto &info) { return std::string(info.param.name); });

// Nor through a neighbour's profile: every role but the administrator tries to hand the other
// school's student account the caller's student, and to make a second profile of its own uid under
// another id, or its own profile anew with a student in it.
TEST_F(IdentityAccessTest, NoRoleGivesAnotherAccountOrANewProfileAnIdentity)
{
    const SmallWorld::Account &neighbour = world.account(Role::Student, School::B);
    const QString neighbourPath = u"users/"_s + neighbour.uid;
    const QJsonObject before = storedDocument(neighbourPath);
    for (const Role role : SmallWorld::roles()) {
        if (role == Role::Admin)
            continue;
        SCOPED_TRACE(SmallWorld::roleName(role).toStdString());
        const SmallWorld::Account &a = world.account(role);
        StandIn::Request patch;
        patch.method = "PATCH";
        patch.path = u"/rest/v1/norvo_documents?path=eq."_s + percentEncoded(neighbourPath);
        patch.bearer = a.token;
        // The patch repeats the neighbour's stored document with only studentId changed, so
        // nothing else in it gives a reason to refuse.
        QJsonObject data = before;
        data.insert(u"studentId"_s, SmallWorld::studentId(School::A));
        patch.body = QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson(QJsonDocument::Compact);
        patch.headers = {{"content-type", "application/json"}, {"prefer", "return=minimal"}};
        // The status is left unchecked on purpose of the comparison below: a PATCH whose filter
        // finds no row the caller may change can answer as a success, so the stored document
        // decides.
        StandIn::http(patch);
        EXPECT_EQ(storedDocument(neighbourPath), before);

        // The id is derived from the caller's uid, so the roles of the loop don't collide with one
        // another, and the row's id differs from the uid inside its data.
        const QString copyId = u"copy-of-"_s + a.uid;
        StandIn::Request create;
        create.method = "POST";
        create.path = u"/rest/v1/norvo_documents"_s;
        create.bearer = a.token;
        create.headers = {{"content-type", "application/json"}, {"prefer", "return=minimal"}};
        create.body = QJsonDocument(QJsonObject{{u"path"_s, u"users/"_s + copyId}, {u"collection_path"_s, u"users"_s},
                                                {u"document_id"_s, copyId},
                                                {u"data"_s, QJsonObject{{u"uid"_s, a.uid}, {u"role"_s, u"student"_s},
                                                                        {u"studentId"_s, SmallWorld::studentId(School::B)}}}})
                          .toJson(QJsonDocument::Compact);
        // Any error status will do here, since the point is that no row appears; the empty
        // document in the next check means that none was stored.
        EXPECT_GE(StandIn::http(create).status, 400);
        EXPECT_TRUE(storedDocument(u"users/"_s + copyId).isEmpty());
    }

    // An account whose profile is gone makes it anew without a student.
    const SmallWorld::Account &student = world.account(Role::Student);
    // The row is removed by SQL while the session's token lives on, which leaves a signed-in
    // caller without a profile. The create that follows uses the right path and id for this uid,
    // so the studentId in it is the one thing out of place.
    BackendProbe::sql("DELETE FROM public.norvo_documents WHERE path = 'users/" + student.uid.toUtf8() + "'");
    StandIn::Request create;
    create.method = "POST";
    create.path = u"/rest/v1/norvo_documents"_s;
    create.bearer = student.token;
    create.headers = {{"content-type", "application/json"}, {"prefer", "return=minimal"}};
    create.body = QJsonDocument(QJsonObject{{u"path"_s, u"users/"_s + student.uid}, {u"collection_path"_s, u"users"_s},
                                            {u"document_id"_s, student.uid},
                                            {u"data"_s, QJsonObject{{u"uid"_s, student.uid},
                                                                    {u"studentId"_s, SmallWorld::studentId(School::B)}}}})
                      .toJson(QJsonDocument::Compact);
    EXPECT_EQ(StandIn::http(create).status, 403);
    EXPECT_TRUE(storedDocument(u"users/"_s + student.uid).isEmpty());
    // With neither a profile nor a new one in its stead, the same token reads no marks at all.
    EXPECT_TRUE(readableAs(u"marks"_s, student.token).isEmpty());
}

TEST_F(IdentityAccessTest, TheOwnProfileStillTakesItsOwnFieldsAndAClearedPasswordChange)
{
    const SmallWorld::Account &student = world.account(Role::Student);
    // The counterpart to the refused writes: the same kind of PATCH goes through when it touches
    // none of the identity fields. Clearing mustChangePassword is accepted, where setting it is
    // refused.
    const StandIn::HttpResult r = mergeIntoOwnProfile(student, {{u"lastSeenAt"_s, u"2026-01-01T00:00:00.000Z"_s},
                                                            {u"mustChangePassword"_s, false},
                                                            {u"transportNotificationsEnabled"_s, false}});
    EXPECT_EQ(r.status, 204) << r.body.toStdString();
    // Reading the field back from the table shows that the 204 stood for a real change and not for
    // a PATCH that matched no row.
    EXPECT_EQ(storedDocument(u"users/"_s + student.uid).value(u"lastSeenAt"_s).toString(), u"2026-01-01T00:00:00.000Z"_s);
}

TEST_F(IdentityAccessTest, AStudentReadsOnlyItsOwnStudentsRecords)
{
    const QByteArray token = world.token(Role::Student);
    const QString own = SmallWorld::studentId(School::A);
    const QString other = SmallWorld::studentId(School::B);
    // The key list is compared as a whole, so one record too many fails as surely as the own one
    // missing. The ids are those given in SetUp, such as "mk-" followed by the student's id.
    EXPECT_EQ(readableAs(u"marks"_s, token).keys(), QStringList{u"mk-"_s + own});
    EXPECT_EQ(readableAs(u"tuition_payments"_s, token).keys(), QStringList{u"pay-"_s + own});
    EXPECT_EQ(readableAs(u"transport_assignments"_s, token).keys(), QStringList{own});

    // Its transport view answers for its own student only.
    const QJsonObject mine{{u"p_school_id"_s, SmallWorld::schoolId(School::A)}, {u"p_student_id"_s, own}};
    EXPECT_EQ(callAs(u"norvo_transport_student_info"_s, mine, token).status, 200);
    // Both arguments name the other school and its own student, a pair that fits together, so the
    // refusal rests on who is asking.
    const StandIn::HttpResult theirs = callAs(u"norvo_transport_student_info"_s,
                                           {{u"p_school_id"_s, SmallWorld::schoolId(School::B)}, {u"p_student_id"_s, other}}, token);
    EXPECT_EQ(theirs.status, 403) << theirs.body.toStdString();
}

// A profile that names a student whose record names another account as its sign-in account (as
// data written before the profile guard held would) proves nothing: the caller reads no record of it.
TEST_F(IdentityAccessTest, AProfileNamingAStudentOfAnotherAccountGivesNoStudent)
{
    const SmallWorld::Account &student = world.account(Role::Student);
    // The forged profile is seeded straight into the caller's own document, past the guard that
    // the write tests exercise. The token was issued before that, so the access rules have to
    // judge by the stored records at the time of reading: the profile points at the student, but
    // the student's record points at another account.
    QJsonObject forged = student.profile;
    forged.insert(u"studentId"_s, SmallWorld::studentId(School::B));
    StandIn::seedDocument(u"users"_s, student.uid, forged);
    EXPECT_TRUE(readableAs(u"marks"_s, student.token).isEmpty());
    EXPECT_TRUE(readableAs(u"tuition_payments"_s, student.token).isEmpty());
    EXPECT_TRUE(readableAs(u"transport_assignments"_s, student.token).isEmpty());
    const StandIn::HttpResult info = callAs(u"norvo_transport_student_info"_s,
                                         {{u"p_school_id"_s, SmallWorld::schoolId(School::B)},
                                          {u"p_student_id"_s, SmallWorld::studentId(School::B)}}, student.token);
    // The procedure has to refuse by itself; an empty table reading above doesn't show that the
    // procedure applies the same rule.
    EXPECT_EQ(info.status, 403) << info.body.toStdString();
}

// --- item: no list of accounts, to the public key or across schools ------------------------------

TEST_F(IdentityAccessTest, ThePublicKeyListsNoAccountAndLooksUpOnlyASignInEmail)
{
    EXPECT_TRUE(readableAs(u"users"_s, {}).isEmpty());
    // Filtering by a user name that exists must not bring its row back either, or names could be
    // tried one by one through the filter.
    EXPECT_TRUE(readableAs(u"users"_s, {}, u"data->>username=eq.wa_teacher"_s).isEmpty());

    const SmallWorld::Account &teacher = world.account(Role::Teacher);
    // The name is sent with blanks around it and capitals in it, yet must find "wa_teacher": the
    // look-up trims and ignores case.
    const StandIn::HttpResult known = callAs(u"norvo_sign_in_email_v1"_s, {{u"p_username"_s, u" WA_Teacher "_s}});
    ASSERT_EQ(known.status, 200) << known.body.toStdString();
    EXPECT_EQ(answerOf(known).toString(), teacher.email);
    // An unknown name and a record without an e-mail of its own answer alike.
    StandIn::seedDocument(u"users"_s, u"legacy"_s, {{u"username"_s, u"legacy.one"_s}, {u"role"_s, u"teacher"_s}});
    // The names stand for an unknown account, an account whose record has no e-mail, and an empty
    // input. All three give 200 with null, so the answer doesn't tell which names exist.
    for (const QString &name : {u"nobody.here"_s, u"legacy.one"_s, u""_s}) {
        const StandIn::HttpResult r = callAs(u"norvo_sign_in_email_v1"_s, {{u"p_username"_s, name}});
        EXPECT_EQ(r.status, 200) << name.toStdString();
        EXPECT_TRUE(answerOf(r).isNull()) << name.toStdString() << r.body.toStdString();
    }
    // The signed-in record is the caller's own, and nobody's without a session.
    EXPECT_NE(callAs(u"norvo_sign_in_record_v1"_s, {}).status, 200);
    // The procedure takes no argument that could name another account; the record is found from
    // the token, and its _docId must be the caller's uid.
    const StandIn::HttpResult own = callAs(u"norvo_sign_in_record_v1"_s, {}, teacher.token);
    ASSERT_EQ(own.status, 200) << own.body.toStdString();
    EXPECT_EQ(own.object().value(u"_docId"_s).toString(), teacher.uid);
    EXPECT_EQ(own.object().value(u"role"_s).toString(), u"teacher"_s);
}

TEST_F(IdentityAccessTest, TheEmailLookUpCountsWithTheSignInsOfTheAddress)
{
    const SmallWorld::Account &teacher = world.account(Role::Teacher);
    // With the limit at 3, the three look-ups in the loop pass and the fourth gets 429.
    StandIn::setOptions({{u"authRateLimit"_s, 3}});
    // A different name is sent in each round, so a counter kept per name would never reach the
    // limit; the count has to go by the caller's address.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(callAs(u"norvo_sign_in_email_v1"_s, {{u"p_username"_s, u"guess"_s + QString::number(i)}}).status, 200);
    const StandIn::HttpResult limited = callAs(u"norvo_sign_in_email_v1"_s, {{u"p_username"_s, u"guess9"_s}});
    EXPECT_EQ(limited.status, 429);
    // The password grant shares the bucket.
    EXPECT_TRUE(StandIn::signIn(teacher.email, teacher.password).isEmpty());
}

TEST_F(IdentityAccessTest, NoRoleListsTheAccountsOfTheOtherSchool)
{
    // Collected once for all roles: the uids of school B's accounts. The administrator is left out
    // because it is the one role meant to see everybody.
    QStringList theirs;
    for (const Role role : SmallWorld::roles())
        if (role != Role::Admin)
            theirs << world.account(role, School::B).uid;
    for (const Role role : SmallWorld::roles()) {
        if (role == Role::Admin)
            continue;
        SCOPED_TRACE(SmallWorld::roleName(role).toStdString());
        const QJsonObject seen = readableAs(u"users"_s, world.token(role));
        for (const QString &uid : theirs) {
            // A teacher's committee card follows every committee, by its state and schools only.
            if (role == Role::Teacher && uid == world.account(Role::Committee, School::B).uid) {
                for (const QString &field : seen.value(uid).toObject().keys())
                    EXPECT_TRUE((QStringList{u"uid"_s, u"role"_s, u"isActive"_s, u"teacherPortalEnabled"_s, u"schoolIds"_s,
                                             u"fullName"_s, u"name"_s})
                                    .contains(field))
                        << "the committee's " << field.toStdString();
                continue;
            }
            EXPECT_FALSE(seen.contains(uid)) << "sees " << uid.toStdString();
        }
        // Its own profile, whole.
        EXPECT_EQ(seen.value(world.account(role).uid).toObject().value(u"role"_s), world.account(role).profile.value(u"role"_s));
    }
    // The administrator lists everyone.
    const QJsonObject all = readableAs(u"users"_s, world.token(Role::Admin));
    // The administrator's list must hold these same uids, which proves that the accounts exist and
    // that the roles above missed them by rule.
    for (const QString &uid : theirs)
        EXPECT_TRUE(all.contains(uid));
}

TEST_F(IdentityAccessTest, AStudentSeesOnlyTheNamesOfItsSchoolsAccounts)
{
    const QJsonObject seen = readableAs(u"users"_s, world.token(Role::Student));
    const QJsonObject teacher = seen.value(world.account(Role::Teacher).uid).toObject();
    // The list must equal the two names exactly. It also can't be empty, so the teacher's row is
    // visible to the student but cut down to these fields.
    QStringList fields = teacher.keys();
    fields.sort();
    EXPECT_EQ(fields, (QStringList{u"fullName"_s, u"name"_s}));
}

TEST_F(IdentityAccessTest, OnlyProvisionersAskWhetherAUserNameIsTaken)
{
    // The name asked for belongs to a student of school B while these callers are of school A:
    // they learn that it is taken, although most of them can't list that account.
    for (const Role role : {Role::Admin, Role::Manager, Role::Accounts, Role::Contractor}) {
        SCOPED_TRACE(SmallWorld::roleName(role).toStdString());
        const StandIn::HttpResult taken = callAs(u"norvo_username_taken_v1"_s, {{u"p_username"_s, u"wb_student"_s}}, world.token(role));
        ASSERT_EQ(taken.status, 200) << taken.body.toStdString();
        EXPECT_TRUE(answerOf(taken).toBool());
        // A free name must answer false, or a procedure that always said "taken" would pass.
        EXPECT_FALSE(answerOf(callAs(u"norvo_username_taken_v1"_s, {{u"p_username"_s, u"free.name"_s}}, world.token(role))).toBool());
        // The account itself does not hold the name against a rename to it.
        EXPECT_FALSE(answerOf(callAs(u"norvo_username_taken_v1"_s,
                                     {{u"p_username"_s, u"wb_student"_s},
                                      {u"p_account_id"_s, world.account(Role::Student, School::B).uid}},
                                     world.token(role)))
                         .toBool());
    }
    // The roles that create no accounts get 403 for a name that does exist, so the refusal itself
    // gives no hint about it.
    for (const Role role : {Role::Teacher, Role::Student, Role::Committee, Role::Supervisor, Role::Reception, Role::Driver}) {
        SCOPED_TRACE(SmallWorld::roleName(role).toStdString());
        EXPECT_EQ(callAs(u"norvo_username_taken_v1"_s, {{u"p_username"_s, u"wb_student"_s}}, world.token(role)).status, 403);
    }
    // Without a session the exact status is left open; it just must not be an answer.
    EXPECT_NE(callAs(u"norvo_username_taken_v1"_s, {{u"p_username"_s, u"wb_student"_s}}).status, 200);
}

// The teacher import's candidates come from the procedure, for a manager of the school only, and
// are the teachers of the schools it imports from.
TEST_F(IdentityAccessTest, OnlyTheSchoolsManagerListsItsImportCandidates)
{
    // Both schools of one accounts department: each imports the other's teachers.
    for (const School s : {School::A, School::B})
        StandIn::seedDocument(u"schools"_s, SmallWorld::schoolId(s),
                              {{u"name"_s, SmallWorld::schoolId(s)}, {u"investorId"_s, u"group-1"_s}});
    const QJsonObject own{{u"p_school_id"_s, SmallWorld::schoolId(School::A)}};
    // The caller is the manager of school A asking for its own school; school B is reached through
    // the investorId both schools now share.
    const StandIn::HttpResult listed = callAs(u"norvo_manager_import_teachers_v1"_s, own, world.token(Role::Manager));
    ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
    QStringList ids;
    for (const QJsonValue &row : answerOf(listed).toArray()) {
        // Each row carries the account's id beside a reduced copy of its data, from which the
        // e-mail must be missing.
        ids << row[u"id"_s].toString();
        EXPECT_FALSE(row[u"data"_s].toObject().contains(u"email"_s));
    }
    // Exactly one candidate is expected. School A's own teacher is not among them, since it has
    // nothing to be imported from.
    EXPECT_EQ(ids, QStringList{world.account(Role::Teacher, School::B).uid});

    const QJsonObject theirs{{u"p_school_id"_s, SmallWorld::schoolId(School::B)}};
    // Sharing the accounts department doesn't make the manager of A a manager of B: the same call
    // for the other school is refused.
    EXPECT_EQ(callAs(u"norvo_manager_import_teachers_v1"_s, theirs, world.token(Role::Manager)).status, 403);
    // These roles ask for their own school, so belonging to it is not enough; the right hangs on
    // being its manager.
    for (const Role role : {Role::Teacher, Role::Accounts, Role::Founder, Role::Supervisor, Role::Student})
        EXPECT_EQ(callAs(u"norvo_manager_import_teachers_v1"_s, own, world.token(role)).status, 403)
            << SmallWorld::roleName(role).toStdString();
    EXPECT_NE(callAs(u"norvo_manager_import_teachers_v1"_s, own).status, 200);
}

// --- item: the staff who teach, examine, supervise or receive students read no money or home -----

TEST_F(IdentityAccessTest, StaffWhoNeverShowMoneyOrHomesReadTheStudentsWithoutThem)
{
    const QStringList hidden{u"tuitionFee"_s, u"paid"_s, u"remaining"_s, u"guardianPhone"_s, u"address"_s, u"platformPassword"_s};
    StandIn::seedDocument(u"students"_s, SmallWorld::classmateId(School::A),
                          [] {
                              // The stored document is read back and extended, because seeding
                              // with the password alone would lose the fields the checks below
                              // look for. The path written out here has to name the same student
                              // as classmateId(School::A).
                              QJsonObject s = QJsonDocument::fromJson(BackendProbe::sql(
                                                  "SELECT data::text FROM public.norvo_documents WHERE path = 'students/world-a-st2'"))
                                                  .object();
                              // Adding the field makes sure that there is something to hide, so
                              // its absence below can't come from the record never having had it.
                              s.insert(u"platformPassword"_s, u"123456"_s);
                              return s;
                          }());
    // The reception desk reads no students at all (RoleKindsProbe).
    for (const Role role : {Role::Teacher, Role::Committee, Role::Supervisor}) {
        SCOPED_TRACE(SmallWorld::roleName(role).toStdString());
        const QJsonObject seen = readableAs(u"students"_s, world.token(role));
        // An assertion and not a mere expectation: for a student who isn't in the list, the object
        // below would be empty and every check for a hidden field would pass.
        ASSERT_TRUE(seen.contains(SmallWorld::classmateId(School::A)));
        EXPECT_FALSE(seen.contains(SmallWorld::classmateId(School::B)));
        const QJsonObject student = seen.value(SmallWorld::classmateId(School::A)).toObject();
        // The name and the section must survive, so a rule that blanked the whole record would
        // fail as well.
        EXPECT_FALSE(student.value(u"fullName"_s).toString().isEmpty());
        EXPECT_EQ(student.value(u"sectionId"_s).toString(), SmallWorld::sectionId(School::A));
        for (const QString &field : hidden)
            EXPECT_FALSE(student.contains(field)) << field.toStdString();
    }
    // Those whose screens show them still read them.
    for (const Role role : {Role::Manager, Role::Accounts}) {
        SCOPED_TRACE(SmallWorld::roleName(role).toStdString());
        const QJsonObject student = readableAs(u"students"_s, world.token(role)).value(SmallWorld::classmateId(School::A)).toObject();
        // This also backs the checks above: the record does hold these fields, so the other roles
        // missed them because they were withheld.
        for (const QString &field : {u"tuitionFee"_s, u"guardianPhone"_s, u"address"_s})
            EXPECT_TRUE(student.contains(field)) << field.toStdString();
    }
}

} // namespace
