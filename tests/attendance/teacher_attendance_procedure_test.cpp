// The procedure that alone writes the teachers' attendance: who may write and delete which record,
// forged and colliding ids, malformed calls, the merge, the live feed of another client's write, and
// the closed door of direct writes.
#include "teacher_attendance_fixture.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// Each test stores records, snapshots them, performs an upsert or delete as a chosen account, and
// compares the collection with the snapshot or with the expected change. Calls reach the procedure
// by two routes: through the service after a sign-in, where a refusal arrives as a
// NorvoBackendError, or as a plain HTTP request carrying its own token, where it is the message of
// a response of status 400 or above. The expected refusal texts are compared exactly, so a call
// turned away for a different reason fails the test too. Seeding has to come before the snapshot,
// and the snapshot before the call.
const QDate kDay{2024, 5, 1};
// The id of school "sch 1", teacher "t1" and kDay. The space of the school becomes "_" in the id,
// while the record's schoolId keeps it.
const QString kId = u"sch_1_t1_2024-05-01"_s;
const QString kNotYours = u"لا تملك صلاحية تسجيل حضور المدرسين لهذه المدرسة"_s;
// Expected when the id sent is not the one that follows from the data's own school, teacher and
// day, whatever is stored under it.
const QString kWrongId = u"معرّف سجل الحضور لا يطابق المدرسة والمدرس واليوم"_s;
// Expected when the id does follow from the data, but the record already stored under it names
// another school or teacher.
const QString kCollision = u"يوجد سجل حضور بهذا المعرّف لمدرسة أو مدرس آخر"_s;

// --- Callers x actions, through the service as each caller

struct Caller
{
    // Becomes part of the test's name, so it is limited to letters, digits and underscores and
    // must be unique in the table.
    const char *name;
    QJsonObject profile;
    QString refusal; // empty: allowed
};

// Shared by the table of callers and the table of colliding ids.
enum class Action { Upsert, Delete };

// The fixture is already a test class, so the parameter comes in through WithParamInterface rather
// than a second test base.
class TeacherAttendanceCallers : public TeacherAttendanceTest,
                                 public ::testing::WithParamInterface<std::tuple<Caller, Action>> {};

// One body serves allowed and refused callers: the text caught, or its absence, is compared with
// the table first, and the stored record is then checked against that expectation.
TEST_P(TeacherAttendanceCallers, ChangeTheRecordOnlyWhenAllowed)
{
    const auto &[caller, action] = GetParam();
    seedRecord(kId, record(u"sch 1"_s, u"t1"_s));
    // Read back from the store rather than taken from the seed, so that the later comparison is
    // between two values of the same origin.
    const QVariantMap before = stored(kCollection, kId);
    const QString uid = person(u"caller"_s, caller.profile);
    signIn(u"caller"_s);

    // Stays empty when the call goes through, which is also how the table marks an allowed caller.
    QString refusal;
    try {
        // The absence carries one lesson, which is where the expected absentLessonCount of 1 comes
        // from.
        if (action == Action::Upsert)
            wait(DovraneTeacherAttendanceService::setStatus(kDay, u"sch 1"_s, u"absent"_s, u"t1"_s, u"أحمد"_s,
                                                            {{{u"subject"_s, u"رياضيات"_s}}}));
        else
            wait(DovraneTeacherAttendanceService::clearStatus(kDay, u"sch 1"_s, u"t1"_s));
    } catch (const NorvoBackendError &e) {
        refusal = e.message();
    }

    EXPECT_EQ(refusal, caller.refusal);
    // Read with the service key, so the result does not depend on what the caller may see.
    const QMap<QString, QVariantMap> records = storedRecords();
    if (!caller.refusal.isEmpty()) {
        // A record wrongly deleted would give an empty map here and fail as well.
        EXPECT_EQ(records.value(kId), before) << "a refused call changes nothing";
    } else if (action == Action::Upsert) {
        EXPECT_EQ(records.value(kId).value(u"status"_s), u"absent"_s);
        EXPECT_EQ(records.value(kId).value(u"absentLessonCount"_s).toInt(), 1);
        // The seed says "someone", so the caller's uid can only have come from this write.
        EXPECT_EQ(records.value(kId).value(u"updatedBy"_s), uid);
    } else {
        EXPECT_FALSE(records.contains(kId));
    }
}

// Ten callers times two actions give twenty tests. The first three callers are allowed: a desk
// listing the school in schoolIds, a desk marked by appRole with a single schoolId, and the
// administrator with no school at all. The two suspended accounts would otherwise be allowed, so
// their refusal comes from isActive alone.
INSTANTIATE_TEST_SUITE_P(
    Table, TeacherAttendanceCallers,
    ::testing::Combine(
        ::testing::Values(
            Caller{"DeskOfTheSchool",
                   {{"role", "monitor"}, {"accountType", "inquiry"}, {"schoolIds", QJsonArray{"sch2", "sch 1"}}}, {}},
            Caller{"DeskMarkedByAppRoleWithOneSchool",
                   {{"role", "monitor"}, {"appRole", "inquiry"}, {"schoolId", "sch 1"}}, {}},
            Caller{"SystemAdministrator", {{"role", "superAdmin"}}, {}},
            Caller{"DeskOfAnotherSchool",
                   {{"role", "monitor"}, {"accountType", "inquiry"}, {"schoolIds", QJsonArray{"sch2"}}}, kNotYours},
            Caller{"TeacherOfTheSchool", {{"role", "teacher"}, {"schoolIds", QJsonArray{"sch 1"}}}, kNotYours},
            Caller{"ManagerOfTheSchool", {{"role", "manager"}, {"schoolIds", QJsonArray{"sch 1"}}}, kNotYours},
            Caller{"SupervisorWithoutTheReceptionMark", {{"role", "monitor"}, {"schoolIds", QJsonArray{"sch 1"}}},
                   kNotYours},
            // The account type decides before the app role.
            Caller{"AccountTypeBeforeAppRole",
                   {{"role", "monitor"}, {"accountType", "monitor"}, {"appRole", "inquiry"},
                    {"schoolIds", QJsonArray{"sch 1"}}},
                   kNotYours},
            Caller{"InactiveDeskOfTheSchool",
                   {{"role", "monitor"}, {"accountType", "inquiry"}, {"schoolIds", QJsonArray{"sch 1"}},
                    {"isActive", false}},
                   u"هذا الحساب موقوف"_s},
            Caller{"InactiveAdministrator", {{"role", "superAdmin"}, {"isActive", false}}, u"هذا الحساب موقوف"_s}),
        ::testing::Values(Action::Upsert, Action::Delete)),
    [](const auto &info) {
        // Gives names such as "DeskOfTheSchool_Delete"; the action suffix keeps the two tests of
        // one caller apart.
        return std::string(std::get<0>(info.param).name)
               + (std::get<1>(info.param) == Action::Upsert ? "_Upsert" : "_Delete");
    });

// --- Forged ids and malformed calls, over plain HTTP as a client of its own

struct Forgery
{
    const char *name;
    QString callerRole; // "desk" (of sch 1) or "admin"
    QString documentId;
    // A full record for the upserts; the deletes send just the school they claim to act for.
    QJsonObject data;
    QString action;
    QString refusal;
};

class TeacherAttendanceForgeries : public TeacherAttendanceTest, public ::testing::WithParamInterface<Forgery> {};

// The whole collection is compared, so a write that landed under an unexpected id would show as
// well as a change to a seeded record.
TEST_P(TeacherAttendanceForgeries, AreRefusedWithAnArabicMessageAndChangeNothing)
{
    const Forgery &f = GetParam();
    seedRecord(kId, record(u"sch 1"_s, u"t1"_s));
    // These two give the forged ids real records to point at: another teacher of the same school,
    // and the same teacher id in another school.
    seedRecord(u"sch_1_t2_2024-05-01"_s, record(u"sch 1"_s, u"t2"_s));
    seedRecord(u"sch2_t1_2024-05-01"_s, record(u"sch2"_s, u"t1"_s));
    const QMap<QString, QVariantMap> before = storedRecords();
    if (f.callerRole == u"admin"_s)
        person(u"caller"_s, {{"role", "superAdmin"}});
    else
        desk(u"caller"_s, {"sch 1"});

    // refusalOf also records a failure if the status is below 400, so a call that went through is
    // reported with its body.
    EXPECT_EQ(refusalOf(callProcedure(tokenOf(u"caller"_s), f.documentId, f.data, f.action)), f.refusal);
    EXPECT_EQ(storedRecords(), before);
}

// Works on its own copy, so kWrite stays the same for every row built from it.
QJsonObject with(QJsonObject data, const QString &key, const QJsonValue &value)
{
    // Undefined means the key is missing altogether, which is a different case from a blank text
    // such as the " " of NoTeacher.
    if (value.isUndefined())
        data.remove(key);
    else
        data.insert(key, value);
    return data;
}

// Data that fits kId and the desk of "sch 1". The upsert rows start from it and vary the id, one
// field or the action.
const QJsonObject kWrite = TeacherAttendanceTest::record(u"sch 1"_s, u"t1"_s);

// The rows separate checks that resemble each other. IdOfAnotherSchoolsRecord sends data of "sch
// 1" under an id of "sch2", so the id does not match; DataOfAnotherSchool changes both, so the id
// fits and the missing permission refuses. In the deletes, claiming "sch 1" passes the permission
// but contradicts the stored "sch2", while claiming "sch2" fails on permission. NoSuchDay has
// 2024-02-30 in both id and data, leaving the date itself as the reason.
INSTANTIATE_TEST_SUITE_P(Calls, TeacherAttendanceForgeries, ::testing::Values(
    Forgery{"IdOfAnotherTeacher", u"desk"_s, u"sch_1_t2_2024-05-01"_s, kWrite, u"upsert"_s, kWrongId},
    Forgery{"IdOfAnotherSchoolsRecord", u"desk"_s, u"sch2_t1_2024-05-01"_s, kWrite, u"upsert"_s, kWrongId},
    Forgery{"IdOfAnotherDay", u"desk"_s, u"sch_1_t1_2024-05-02"_s, kWrite, u"upsert"_s, kWrongId},
    Forgery{"IdWithTheSchoolUnreplaced", u"desk"_s, u"sch 1_t1_2024-05-01"_s, kWrite, u"upsert"_s, kWrongId},
    Forgery{"IdForgedByTheAdministrator", u"admin"_s, u"sch_1_t2_2024-05-01"_s, kWrite, u"upsert"_s, kWrongId},
    Forgery{"DataOfAnotherSchool", u"desk"_s, u"sch2_t1_2024-05-01"_s, with(kWrite, u"schoolId"_s, u"sch2"_s),
            u"upsert"_s, kNotYours},
    Forgery{"DeleteOfAnotherSchoolsRecord", u"desk"_s, u"sch2_t1_2024-05-01"_s, {{"schoolId", "sch 1"}}, u"delete"_s,
            u"سجل الحضور هذا لا يخص هذه المدرسة"_s},
    Forgery{"DeleteNamingAnotherSchool", u"desk"_s, u"sch2_t1_2024-05-01"_s, {{"schoolId", "sch2"}}, u"delete"_s,
            kNotYours},
    Forgery{"UnknownAction", u"desk"_s, kId, kWrite, u"merge"_s, u"عملية غير معروفة على سجل الحضور"_s},
    Forgery{"UnknownStatus", u"desk"_s, kId, with(kWrite, u"status"_s, u"late"_s), u"upsert"_s,
            u"حالة الحضور غير صالحة"_s},
    Forgery{"NoSchool", u"desk"_s, kId, with(kWrite, u"schoolId"_s, QJsonValue::Undefined), u"upsert"_s,
            u"تعذر تحديد المدرسة"_s},
    Forgery{"NoTeacher", u"desk"_s, u"sch_1__2024-05-01"_s, with(kWrite, u"teacherId"_s, u" "_s), u"upsert"_s,
            u"تعذر تحديد المدرس"_s},
    Forgery{"NoSuchDay", u"desk"_s, u"sch_1_t1_2024-02-30"_s, with(kWrite, u"dateKey"_s, u"2024-02-30"_s),
            u"upsert"_s, u"تاريخ سجل الحضور غير صالح"_s},
    Forgery{"IdWithAPath", u"desk"_s, u"x/../sch_1_t1_2024-05-01"_s, kWrite, u"upsert"_s,
            u"تعذر تحديد سجل الحضور"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Separates having no session from having one without a profile: the anonymous calls are told to
// sign in, the signed-in stranger that its permissions cannot be determined.
TEST_F(TeacherAttendanceTest, CallersWithoutASignInOrAProfileAreRefusedInArabic)
{
    seedRecord(kId, record(u"sch 1"_s, u"t1"_s));
    const QMap<QString, QVariantMap> before = storedRecords();
    // No users record for this account.
    account(email(u"stranger"_s), kPassword);

    // An empty token makes the call anonymous.
    EXPECT_EQ(refusalOf(callProcedure({}, kId, kWrite)), u"سجّل الدخول أولاً"_s);
    EXPECT_EQ(refusalOf(callProcedure({}, kId, {{"schoolId", "sch 1"}}, u"delete"_s)), u"سجّل الدخول أولاً"_s);
    EXPECT_EQ(refusalOf(callProcedure(tokenOf(u"stranger"_s), kId, kWrite)), u"تعذر تحديد صلاحية الحساب الحالي"_s);
    EXPECT_EQ(storedRecords(), before);
}

// --- Ids that meet: the id rule maps several texts to one id

struct Collision
{
    const char *name;
    // The stored and written pairs differ as texts but must give the same id.
    QString storedSchool;
    QString storedTeacher;
    QString writtenSchool;
    QString writtenTeacher;
    Action action;
};

class TeacherAttendanceCollisions : public TeacherAttendanceTest, public ::testing::WithParamInterface<Collision> {};

// Here the id sent is correct for the data, so the id check alone cannot protect the stored
// record; its school and teacher have to be compared too.
TEST_P(TeacherAttendanceCollisions, LeaveTheOtherRecordAlone)
{
    const Collision &c = GetParam();
    // The premise of the row: if the two pairs stopped sharing an id, the test would stop here
    // instead of exercising an ordinary write.
    ASSERT_EQ(DovraneTeacherAttendanceService::_docId(kDay, c.storedSchool, c.storedTeacher),
              DovraneTeacherAttendanceService::_docId(kDay, c.writtenSchool, c.writtenTeacher));
    const QString id = DovraneTeacherAttendanceService::_docId(kDay, c.storedSchool, c.storedTeacher);
    seedRecord(id, record(c.storedSchool, c.storedTeacher));
    const QVariantMap before = stored(kCollection, id);
    // The desk of both schools, so that only the collision can refuse.
    desk(u"desk_both"_s, {c.storedSchool, c.writtenSchool});
    signIn(u"desk_both"_s);

    if (c.action == Action::Upsert) {
        EXPECT_EQ(backendErrorOf(DovraneTeacherAttendanceService::setStatus(kDay, c.writtenSchool, u"leave"_s,
                                                                            c.writtenTeacher, u"آخر"_s)),
                  kCollision);
    } else {
        // The same refusal as for a delete that claims a school other than the stored record's.
        EXPECT_EQ(backendErrorOf(DovraneTeacherAttendanceService::clearStatus(kDay, c.writtenSchool, c.writtenTeacher)),
                  u"سجل الحضور هذا لا يخص هذه المدرسة"_s);
    }
    EXPECT_EQ(stored(kCollection, id), before);
}

// "sch_1" and "sch 1" both give sch_1_t1_2024-05-01, and "t/9" and "t_9" both give
// sch_1_t_9_2024-05-01. The Arabic names have five letters each, and each letter becomes "_".
INSTANTIATE_TEST_SUITE_P(Ids, TeacherAttendanceCollisions, ::testing::Values(
    Collision{"SchoolUpsert", u"sch_1"_s, u"t1"_s, u"sch 1"_s, u"t1"_s, Action::Upsert},
    Collision{"SchoolDelete", u"sch_1"_s, u"t1"_s, u"sch 1"_s, u"t1"_s, Action::Delete},
    Collision{"TeacherUpsert", u"sch 1"_s, u"t/9"_s, u"sch 1"_s, u"t_9"_s, Action::Upsert},
    // Two Arabic names of the same length.
    Collision{"ArabicSchoolUpsert", u"النور"_s, u"t1"_s, u"الأمل"_s, u"t1"_s, Action::Upsert}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The merge and the live feed

TEST_F(TeacherAttendanceTest, AnUpsertKeepsTheKeysItDoesNotSendAndTakesTheWriterFromTheSession)
{
    QJsonObject seeded = record(u"sch 1"_s, u"t1"_s);
    // A key outside the usual record, to show that the merge keeps unknown keys too.
    seeded.insert(u"note"_s, u"وصل مبكراً"_s);
    seedRecord(kId, seeded);
    const QString uid = desk(u"desk1"_s, {"sch 1"});

    // Leaves out checkInAt, teacherName and note, and tries to set two keys that are not the
    // caller's to choose: updatedBy and _deleted.
    const StandIn::HttpResult result = callProcedure(
        tokenOf(u"desk1"_s), kId,
        {{"schoolId", "sch 1"}, {"teacherId", "t1"}, {"dateKey", "2024-05-01"}, {"status", "present"},
         {"checkOutAt", "2024-05-01T11:00:00.000Z"}, {"updatedBy", "forged"}, {"_deleted", true}});
    ASSERT_LT(result.status, 300) << result.body.toStdString();

    const QVariantMap doc = stored(kCollection, kId);
    EXPECT_EQ(doc.value(u"checkOutAt"_s), u"2024-05-01T11:00:00.000Z"_s);
    EXPECT_EQ(doc.value(u"checkInAt"_s), u"2024-05-01T05:00:00.000Z"_s) << "not sent: kept";
    EXPECT_EQ(doc.value(u"note"_s), u"وصل مبكراً"_s);
    EXPECT_EQ(doc.value(u"teacherName"_s), u"أحمد"_s);
    EXPECT_EQ(doc.value(u"updatedBy"_s), uid);
    EXPECT_FALSE(doc.contains(u"_deleted"_s)) << "bookkeeping keys are the store's";
}

// The client under test watches as desk1, while desk2 writes with a token of its own, so the
// changes can reach the watch only through the backend.
TEST_F(TeacherAttendanceTest, AnotherClientsWritesReachAnOpenWatch)
{
    desk(u"desk1"_s, {"sch 1"});
    desk(u"desk2"_s, {"sch 1"});
    signIn(u"desk1"_s);
    WatchedSchool watched(u"sch 1"_s);
    // The first list has to arrive before the write; otherwise the record could come with the
    // initial read and the live feed would go untested.
    ASSERT_TRUE(waitUntil([&] { return watched.lists > 0; })) << watched.error.toStdString();
    EXPECT_TRUE(watched.last.isEmpty());

    const QByteArray other = tokenOf(u"desk2"_s);
    QJsonObject absent = record(u"sch 1"_s, u"t1"_s);
    absent.insert(u"status"_s, u"absent"_s);
    ASSERT_LT(callProcedure(other, kId, absent).status, 300);
    // The entry is looked up anew on each poll, because every list replaces the one its pointer
    // leads into.
    ASSERT_TRUE(waitUntil([&] { return watched.entry(kId) && watched.entry(kId)->status == u"absent"_s; }));

    ASSERT_LT(callProcedure(other, kId, {{"schoolId", "sch 1"}}, u"delete"_s).status, 300);
    ASSERT_TRUE(waitUntil([&] { return watched.last.isEmpty(); }));
}

// --- Direct writes of the collection

TEST_F(TeacherAttendanceTest, DirectWritesOfTheDeskAreRefusedAndChangeNothing)
{
    // The desk may write this record through the procedure, so a refusal here concerns the direct
    // route and not the account's rights to the school.
    seedRecord(kId, record(u"sch 1"_s, u"t1"_s));
    desk(u"desk1"_s, {"sch 1"});
    const QByteArray token = tokenOf(u"desk1"_s);
    const QMap<QString, QVariantMap> before = storedRecords();

    // The status "leave" differs from the stored "present", so a write that took effect would be
    // visible.
    const auto row = [](const QString &id) {
        QJsonObject data = record(u"sch 1"_s, u"t1"_s);
        data.insert(u"status"_s, u"leave"_s);
        return QJsonObject{{"path", kCollection + u'/' + id}, {"collection_path", kCollection}, {"document_id", id},
                           {"data", data}};
    };
    const QString table = u"/rest/v1/norvo_documents"_s;
    // Encoded because the path contains slashes and stands inside a query value.
    const QString byPath = table + u"?path=eq."_s + QString::fromLatin1(QUrl::toPercentEncoding(kCollection + u'/' + kId));
    struct Attempt
    {
        const char *name;
        QByteArray method;
        QString path;
        QJsonObject body;
    };
    const QList<Attempt> attempts{
        {"UpsertOfANewRecord", "POST", table + u"?on_conflict=path"_s, row(u"sch_1_t9_2024-05-01"_s)},
        {"UpsertOverTheStoredRecord", "POST", table + u"?on_conflict=path"_s, row(kId)},
        {"Update", "PATCH", byPath, {{"data", row(kId).value(u"data"_s)}}},
        {"Delete", "DELETE", byPath, {}},
    };
    // The attempts share one seeded record, so the comparison runs after each of them and the
    // trace names the one that failed.
    for (const Attempt &a : attempts) {
        SCOPED_TRACE(a.name);
        StandIn::Request r;
        r.method = a.method;
        r.path = a.path;
        r.bearer = token;
        // With merge-duplicates the POST becomes an upsert on the path. With return=representation
        // the affected rows come back, so an empty array in a successful answer means that no row
        // was touched.
        r.headers = {{"Prefer", "resolution=merge-duplicates,return=representation"}};
        if (!a.body.isEmpty())
            r.body = QJsonDocument(a.body).toJson(QJsonDocument::Compact);
        const StandIn::HttpResult result = StandIn::http(r);
        // Refused outright, or answered without a row: either way nothing is written.
        if (result.status < 300)
            EXPECT_TRUE(result.array().isEmpty()) << result.body.toStdString();
        EXPECT_EQ(storedRecords(), before);
    }
}

} // namespace
