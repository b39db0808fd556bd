/*
 * Exercises PrivilegedMarksService::writeMark against a StandIn server: who may write, which
 * patches are stored, what a failed call leaves behind, which audit entries appear and what live
 * readers receive. The fixture seeds students and marks records, a test signs in an account with a
 * chosen profile, and one write then goes out through call(), which turns a backend error into a
 * plain outcome. Stored state is read back over HTTP with the service key, apart from the
 * signed-in session, so a refused write can be compared byte for byte with the row read before it.
 */
#include "ui_fixture.h"

#include "backend/backend_error.h"
#include "marks/privileged_marks_service.h"
#include "services/norvo_document_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Also the default target of a PrivilegedWrite, so a case that gives no document id patches the
// seeded record.
const QString kPrivilegedRecordId = u"sec1_رياضيات_st1"_s;

// The stored marks record of student st1 of school sch1: kinds, results, the teacher's counters,
// a decision field and a daily mark, all of which a patch leaves alone unless it names them.
QJsonObject privilegedStoredRecord()
{
    // The numbers fit together: the first semester average of 75 is the mean of the months 70 and
    // 80. The finalExam, f2Month1 and level keys are absent on purpose of the cases that write
    // them for the first time. Changing a value here changes the expected results of the patch
    // cases and the old values in the audit test.
    return QJsonObject{
        {"studentId", "st1"},
        {"studentName", "أحمد علي"},
        {"sectionId", "sec1"},
        {"subjectSectionId", "sec1"},
        {"subjectName", "رياضيات"},
        {"quizzes", QJsonArray{QJsonObject{{"number", 1}, {"score", 8}}}},
        {"marks", QJsonObject{{"f1Month1", 70},
                              {"f1Month2", 80},
                              {"midYear", 60},
                              {"firstSemesterAverage", 75},
                              {"teacherEditCounts", QJsonObject{{"midYear", 2}}},
                              {"decisionApplied", true},
                              {"f1Daily1", 5},
                              {"updatedAt", "2024-03-10T12:00:00.000Z"}}},
    };
}

// Builds the expected record from a copy: changes are inserted or overwritten first, then the
// removed keys are dropped, so a key given in both ends up absent. With {midYear: 95} the stored
// 60 becomes 95 and the other marks stay as they were.
QJsonObject privilegedWithMarks(QJsonObject record, const QJsonObject &changes, const QStringList &removed = {})
{
    QJsonObject marks = record.value("marks").toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        marks.insert(it.key(), it.value());
    for (const QString &key : removed)
        marks.remove(key);
    // value() handed out a copy of the nested object, so the edited marks must be put back or the
    // record would keep the old ones.
    record.insert("marks", marks);
    return record;
}

// The failure a call ended with, or nothing when it succeeded.
struct PrivilegedCallOutcome
{
    // The defaults describe success, so call() can return an empty outcome when nothing was
    // thrown.
    bool failed = false;
    int status = 0;
    QString message;
};

// One write as the signed-in account, with the meta of student st1's record unless told otherwise.
struct PrivilegedWrite
{
    // A null value in the patch asks for the key to be removed from the stored marks, not for a
    // null to be stored. The fields after it may be left out of a braced initializer and then keep
    // their defaults, which is why most cases give the patch alone.
    QJsonObject patch;
    QString documentId = kPrivilegedRecordId;
    QString studentId = u"st1"_s;
    QString schoolId = u"sch1"_s;
};

// Common ground for the tests below: SetUp() seeds the data, signInAsCaller() must run before
// call(), since the write is made by whoever is signed in, and rawRow() and storedJson() look at
// the result without depending on that account's rights.
class PrivilegedMarkWriteTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Three school situations: st1 belongs to sch1, st2 to sch2, and st3 has no schoolId. The
        // missingStudent case relies on st7 not being seeded here.
        StandIn::seedDocument(u"students"_s, u"st1"_s, {{"fullName", "أحمد علي"}, {"schoolId", "sch1"}});
        StandIn::seedDocument(u"students"_s, u"st2"_s, {{"fullName", "سعيد"}, {"schoolId", "sch2"}});
        StandIn::seedDocument(u"students"_s, u"st3"_s, {{"fullName", "بلا مدرسة"}});
        StandIn::seedDocument(u"marks"_s, kPrivilegedRecordId, privilegedStoredRecord());
        StandIn::seedDocument(u"marks"_s, u"sec2_علوم_st2"_s, {{"studentId", "st2"}, {"marks", QJsonObject{{"midYear", 50}}}});
        // A record under st1's id pattern that names another student.
        StandIn::seedDocument(u"marks"_s, u"sec1_علوم_st1"_s, {{"studentId", "st9"}, {"marks", QJsonObject{{"midYear", 40}}}});
    }

    // Signs in with the profile, active: an account switched off afterwards still holds a session.
    void signInAsCaller(QJsonObject profile)
    {
        // isActive is held back until the session exists. For the inactiveCommittee case the
        // account is seeded without the flag, signs in, and gets isActive false only with the
        // seedUser() call at the end, so the refusal comes from the write and not from the
        // sign-in.
        QJsonObject active = profile;
        active.remove("isActive");
        const QString uid = seedAccount(u"mark_writer"_s, u"secret-1"_s, active);
        signInAs(u"mark_writer"_s, u"secret-1"_s);
        profile.insert("email", email(u"mark_writer"_s));
        profile.insert("username", u"mark_writer"_s);
        seedUser(uid, profile);
    }

    // Waits for the write and reports a NorvoBackendError as its status and message; another kind
    // of exception is not caught and fails the test. Section, subject and both names are the same
    // for each call, whatever student the write names, so a record created by a write carries
    // these values.
    static PrivilegedCallOutcome call(const PrivilegedWrite &w)
    {
        try {
            wait(PrivilegedMarksService::writeMark(w.documentId, w.patch.toVariantMap(), w.schoolId, u"sec1"_s,
                                                   w.studentId, u"أحمد علي"_s, u"sub1"_s, u"رياضيات"_s));
        } catch (const NorvoBackendError &e) {
            return {true, e.status(), e.message()};
        }
        return {};
    }

    // The stored row (data and times) as the server answers it to the service role: compared as
    // bytes, it shows that a refused write changed nothing; "[]" when there is no row.
    static QByteArray rawRow(const QString &id)
    {
        // The id holds Arabic letters and the path a slash, so the whole path is percent-encoded
        // before it goes into the query. Selecting the times along with the data lets the
        // comparison notice a row that was rewritten with equal content.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=data,created_at,updated_at&path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(u"marks/"_s + id));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        return result.body;
    }

    // Gives the data of the single row with that path, or an empty object when the row does not
    // exist, so a missing record shows up as a mismatch with the expected data.
    static QJsonObject storedJson(const QString &id)
    {
        const QJsonArray rows = QJsonDocument::fromJson(rawRow(id)).array();
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject().value("data").toObject();
    }
};

// ---------------------------------------------------------------------------------------------
// Who may write

const QJsonArray kPrivilegedCommitteeSchools{"sch1", "sch5"};

struct PrivilegedCallerCase
{
    // Doubles as the name of the generated test, so it must be unique within the suite and hold
    // only characters that GoogleTest accepts in a name.
    const char *label;
    QJsonObject profile;
    QString refusal; // empty: the write goes through
};

// Adds the parameter to the fixture and nothing else, so SetUp() seeds fresh data for each case.
class PrivilegedMarkWriteCallers : public PrivilegedMarkWriteTest, public ::testing::WithParamInterface<PrivilegedCallerCase>
{
};

TEST_P(PrivilegedMarkWriteCallers, OnlyAnActiveCommitteeMemberOfTheSchoolWrites)
{
    const PrivilegedCallerCase &c = GetParam();
    signInAsCaller(c.profile);
    const QByteArray before = rawRow(kPrivilegedRecordId);

    // The stored midYear is 60, so 95 is a real change: an accepted write must show it, and a
    // refused one would be noticed if it had gone through.
    const PrivilegedCallOutcome outcome = call({{{"midYear", 95}}});

    if (c.refusal.isEmpty()) {
        ASSERT_FALSE(outcome.failed) << outcome.message.toStdString();
        EXPECT_EQ(storedJson(kPrivilegedRecordId), privilegedWithMarks(privilegedStoredRecord(), {{"midYear", 95}}));
    } else {
        ASSERT_TRUE(outcome.failed);
        // Refusals that concern the caller must carry 403 as well as the exact message; the patch
        // suite further down compares the message alone.
        EXPECT_EQ(outcome.status, 403);
        EXPECT_EQ(outcome.message, c.refusal);
        EXPECT_EQ(rawRow(kPrivilegedRecordId), before);
    }
}

const QString kPrivilegedNotCommittee = u"تعديل الدرجات بعد حد المعلم متاح للجنة الامتحانات فقط"_s;
const QString kPrivilegedOtherSchool = u"هذه المدرسة ليست ضمن مدارس حسابك"_s;

// Membership may come from the schoolIds list or from the single schoolId, where surrounding
// spaces are ignored (" sch1 " is accepted). The role is a separate condition: a teacher or
// manager of sch1 and even a superAdmin are refused with the same message. A switched-off
// committee account gets a message of its own although its role and school would both pass.
INSTANTIATE_TEST_SUITE_P(
    Callers, PrivilegedMarkWriteCallers,
    ::testing::Values(
        PrivilegedCallerCase{"committeeThroughSchoolIds", {{"role", "examCommittee"}, {"schoolIds", kPrivilegedCommitteeSchools}}, {}},
        PrivilegedCallerCase{"committeeThroughSchoolId", {{"role", "examCommittee"}, {"schoolId", " sch1 "}}, {}},
        PrivilegedCallerCase{"committeeOfAnotherSchool", {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"sch2"}}}, kPrivilegedOtherSchool},
        // Assignments are the account's own to edit: they widen no committee's reach.
        PrivilegedCallerCase{"committeeWithAnAssignmentOfTheSchool",
                   {{"role", "examCommittee"}, {"schoolId", "sch2"},
                    {"assignments", QJsonArray{QJsonObject{{"schoolId", "sch1"}}}}},
                   kPrivilegedOtherSchool},
        PrivilegedCallerCase{"inactiveCommittee", {{"role", "examCommittee"}, {"schoolIds", kPrivilegedCommitteeSchools}, {"isActive", false}},
                   u"هذا الحساب موقوف ولا يمكنه تعديل الدرجات"_s},
        PrivilegedCallerCase{"teacherOfTheSchool", {{"role", "teacher"}, {"schoolIds", kPrivilegedCommitteeSchools}}, kPrivilegedNotCommittee},
        PrivilegedCallerCase{"managerOfTheSchool", {{"role", "manager"}, {"schoolId", "sch1"}}, kPrivilegedNotCommittee},
        PrivilegedCallerCase{"systemAdministrator", {{"role", "superAdmin"}}, kPrivilegedNotCommittee}),
    [](const ::testing::TestParamInfo<PrivilegedCallerCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// What a committee member may write

struct PrivilegedPatchCase
{
    const char *label;
    // The nested braces in the case list open the write first and its patch second; values after
    // the patch are document id, student id and school id, in that order.
    PrivilegedWrite write;
    QString refusal;      // empty: the write goes through
    QJsonObject expected; // the stored data afterwards, when it goes through
};

// Kept apart from the caller suite because here the caller is the same valid committee member in
// each case and only the write varies.
class PrivilegedMarkWritePatches : public PrivilegedMarkWriteTest, public ::testing::WithParamInterface<PrivilegedPatchCase>
{
};

TEST_P(PrivilegedMarkWritePatches, StoresValidPatchesAndRefusesTheRestUnchanged)
{
    const PrivilegedPatchCase &c = GetParam();
    signInAsCaller({{"role", "examCommittee"}, {"schoolIds", kPrivilegedCommitteeSchools}});
    // For a record that does not exist yet this is "[]", so the later inequality also holds for a
    // write that creates the row.
    const QByteArray before = rawRow(c.write.documentId);

    const PrivilegedCallOutcome outcome = call(c.write);

    if (c.refusal.isEmpty()) {
        ASSERT_FALSE(outcome.failed) << outcome.message.toStdString();
        EXPECT_EQ(storedJson(c.write.documentId), c.expected);
        EXPECT_NE(rawRow(c.write.documentId), before);
    } else {
        ASSERT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.message, c.refusal);
        // Nothing of a refused patch may be stored, not even its valid part: in unknownKey the
        // midYear of 90 is fine by itself, yet the row must stay as it was.
        EXPECT_EQ(rawRow(c.write.documentId), before);
    }
}

// The cases fill %1 with the key of the offending field, so a message that names another field
// fails the test.
const QString kPrivilegedBadMark = u"القيمة غير صالحة للحقل %1: يجب أن تكون عدداً صحيحاً من 0 إلى 100"_s;

// The range is tested at both ends: 0 and 100 are stored, -1 and 101 refused. 100.0 counts as a
// whole number, while 84.5 and the text "80" do not. In kindWithResults the month goes from 80 to
// 90 and the average from 75 to 80, the mean of 70 and 90. A null in a new record leaves no key. A
// student without a school is accepted, and the new record takes the student name from the call,
// not from st3's document. An id or school made of spaces counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Patches, PrivilegedMarkWritePatches,
    ::testing::Values(
        // The editor's patch: the changed kind with the recalculated results.
        PrivilegedPatchCase{"kindWithResults",
                  {{{"f1Month2", 90}, {"firstSemesterAverage", 80}, {"level", "جيد"}}},
                  {},
                  privilegedWithMarks(privilegedStoredRecord(), {{"f1Month2", 90}, {"firstSemesterAverage", 80}, {"level", "جيد"}})},
        PrivilegedPatchCase{"wholeNumberWrittenAsReal", {{{"finalExam", 100.0}}}, {}, privilegedWithMarks(privilegedStoredRecord(), {{"finalExam", 100}})},
        PrivilegedPatchCase{"clearedKindAndResult",
                  {{{"midYear", QJsonValue::Null}, {"firstSemesterAverage", QJsonValue::Null}}},
                  {},
                  privilegedWithMarks(privilegedStoredRecord(), {}, {u"midYear"_s, u"firstSemesterAverage"_s})},
        PrivilegedPatchCase{"missingRecordCreatedFromMeta",
                  {{{"finalExam", 77}, {"midYear", QJsonValue::Null}}, u"sec1_رياضيات_new"_s},
                  {},
                  {{"studentId", "st1"}, {"studentName", "أحمد علي"}, {"sectionId", "sec1"}, {"subjectId", "sub1"},
                   {"subjectName", "رياضيات"}, {"marks", QJsonObject{{"finalExam", 77}}}}},
        PrivilegedPatchCase{"studentWithoutSchool",
                  {{{"midYear", 0}}, u"sec1_رياضيات_st3"_s, u"st3"_s},
                  {},
                  {{"studentId", "st3"}, {"studentName", "أحمد علي"}, {"sectionId", "sec1"}, {"subjectId", "sub1"},
                   {"subjectName", "رياضيات"}, {"marks", QJsonObject{{"midYear", 0}}}}},
        PrivilegedPatchCase{"teacherEditCounts", {{{"teacherEditCounts", QJsonObject{{"midYear", 0}}}}},
                  u"حقل غير معروف في الدرجات: teacherEditCounts"_s, {}},
        PrivilegedPatchCase{"unknownKey", {{{"midYear", 90}, {"f1Daily1", 9}}}, u"حقل غير معروف في الدرجات: f1Daily1"_s, {}},
        PrivilegedPatchCase{"aboveOneHundred", {{{"midYear", 101}}}, kPrivilegedBadMark.arg(u"midYear"_s), {}},
        PrivilegedPatchCase{"negative", {{{"f2Month1", -1}}}, kPrivilegedBadMark.arg(u"f2Month1"_s), {}},
        PrivilegedPatchCase{"fraction", {{{"finalExam", 84.5}}}, kPrivilegedBadMark.arg(u"finalExam"_s), {}},
        PrivilegedPatchCase{"numericText", {{{"f1Month1", "80"}}}, kPrivilegedBadMark.arg(u"f1Month1"_s), {}},
        PrivilegedPatchCase{"resultAboveOneHundred", {{{"finalAverage", 120}}}, kPrivilegedBadMark.arg(u"finalAverage"_s), {}},
        PrivilegedPatchCase{"unknownLevelWord", {{{"level", "ضعيف"}}}, u"قيمة المستوى غير صالحة: ضعيف"_s, {}},
        PrivilegedPatchCase{"emptyPatch", {{}}, u"لا توجد درجات للحفظ"_s, {}},
        PrivilegedPatchCase{"studentOfAnotherSchool", {{{"midYear", 90}}, u"sec2_علوم_st2"_s, u"st2"_s},
                  u"الطالب ليس من طلاب هذه المدرسة"_s, {}},
        PrivilegedPatchCase{"missingStudent", {{{"midYear", 90}}, u"sec1_رياضيات_st7"_s, u"st7"_s}, u"الطالب غير موجود"_s, {}},
        PrivilegedPatchCase{"recordOfAnotherStudent", {{{"midYear", 90}}, u"sec1_علوم_st1"_s}, u"سجل الدرجات هذا لطالب آخر"_s, {}},
        PrivilegedPatchCase{"documentIdWithSeparator", {{{"midYear", 90}}, u"sec1/x"_s}, u"معرف سجل الدرجات غير صالح"_s, {}},
        PrivilegedPatchCase{"documentIdTooLong", {{{"midYear", 90}}, QString(501, u'x')}, u"معرف سجل الدرجات غير صالح"_s, {}},
        PrivilegedPatchCase{"emptyDocumentId", {{{"midYear", 90}}, u" "_s}, u"معرف سجل الدرجات مطلوب"_s, {}},
        PrivilegedPatchCase{"emptySchool", {{{"midYear", 90}}, kPrivilegedRecordId, u"st1"_s, u"  "_s}, u"معرف المدرسة مطلوب"_s, {}}),
    [](const ::testing::TestParamInfo<PrivilegedPatchCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

TEST_F(PrivilegedMarkWriteTest, AFailedCallReachesTheCallerAndWritesNothing)
{
    signInAsCaller({{"role", "examCommittee"}, {"schoolIds", kPrivilegedCommitteeSchools}});
    const QByteArray before = rawRow(kPrivilegedRecordId);
    // The path must be the one writeMark posts to. If the two drift apart, the write succeeds and
    // the expectation of a failure below no longer holds.
    StandIn::failNext(u"/rest/v1/rpc/norvo_privileged_mark_write"_s, 1, 503);

    const PrivilegedCallOutcome outcome = call({{{"midYear", 95}}});

    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.status, 503);
    EXPECT_EQ(rawRow(kPrivilegedRecordId), before);
}

// ---------------------------------------------------------------------------------------------
// The audit trail of the committee's changes

// The grade_change_logs entries, oldest first, read past the rules.
QList<QJsonObject> privilegedAuditEntries()
{
    StandIn::Request r;
    // Ordering is by path, so "oldest first" depends on entry paths that sort in order of writing.
    // The audit test picks entries by position and relies on this.
    r.path = u"/rest/v1/norvo_documents?select=data&collection_path=eq.grade_change_logs&order=path"_s;
    r.apiKey = StandIn::env().serviceKey;
    r.bearer = StandIn::env().serviceKey;
    const StandIn::HttpResult result = StandIn::http(r);
    EXPECT_EQ(result.status, 200) << result.body.toStdString();
    QList<QJsonObject> entries;
    for (const QJsonValue &row : result.array())
        entries << row.toObject().value("data").toObject();
    return entries;
}

// Each kind whose stored value a write changes leaves one entry in the same call; a value
// written again, a derived result or a refused write leaves none. The school's supervisor reads
// the entries as the audit screen does, a supervisor of another school does not.
TEST_F(PrivilegedMarkWriteTest, EachChangedKindLeavesOneAuditEntryThatTheSchoolReads)
{
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "مدرسة النور"}});
    // Seeds st1 again with grade and section. Its section c1 differs from the sec1 passed by
    // call(), so the expectation of c1 below shows that the entry takes the section from the
    // student's document.
    StandIn::seedDocument(u"students"_s, u"st1"_s,
                          {{"fullName", "أحمد علي"}, {"schoolId", "sch1"}, {"gradeName", "الرابع"},
                           {"sectionId", "c1"}, {"sectionName", "أ"}});
    signInAsCaller({{"role", "examCommittee"}, {"fullName", "لجنة النور"}, {"schoolIds", kPrivilegedCommitteeSchools}});
    const QString committeeUid = currentUid();

    // The five calls must leave 1 + 0 + 1 + 1 + 0 = 3 entries: midYear from 60 to 95, nothing for
    // the repeated 95, f1Month1 from 70 to null, f2Month1 from null to 40, and nothing for the
    // refused 140. The averages sent along add none, whether written or cleared.
    ASSERT_FALSE(call({{{"midYear", 95}, {"firstSemesterAverage", 75}}}).failed);
    ASSERT_FALSE(call({{{"midYear", 95}}}).failed);                          // unchanged: no entry
    ASSERT_FALSE(call({{{"f1Month1", QJsonValue::Null}, {"firstSemesterAverage", QJsonValue::Null}}}).failed);
    ASSERT_FALSE(call({{{"f2Month1", 40}}}).failed);                        // first value of a kind
    ASSERT_TRUE(call({{{"f2Month2", 140}}}).failed);                        // refused: nothing at all

    const QList<QJsonObject> entries = privilegedAuditEntries();
    // Fatal on a mismatch because the lines below index entries 0 to 2.
    ASSERT_EQ(entries.size(), 3);
    const QJsonObject first = entries.at(0);
    EXPECT_EQ(first.value("studentId"), "st1");
    EXPECT_EQ(first.value("studentName"), "أحمد علي");
    EXPECT_EQ(first.value("schoolId"), "sch1");
    EXPECT_EQ(first.value("schoolName"), "مدرسة النور");
    EXPECT_EQ(first.value("gradeName"), "الرابع");
    EXPECT_EQ(first.value("sectionId"), "c1");
    EXPECT_EQ(first.value("sectionName"), "أ");
    EXPECT_EQ(first.value("subjectName"), "رياضيات");
    EXPECT_EQ(first.value("teacherUid"), committeeUid);
    EXPECT_EQ(first.value("teacherName"), "لجنة النور");
    EXPECT_EQ(first.value("changedByRole"), "examCommittee");
    // A new entry must start with an empty array here; a missing field would not compare equal.
    EXPECT_EQ(first.value("readByMonitorIds"), QJsonArray());
    // The moment of the change differs from run to run, so only the trailing Z of the timestamp is
    // checked.
    EXPECT_TRUE(first.value("changedAt").toString().endsWith(u'Z'));
    // Reduces an entry to the five fields that describe the change, in a fixed order, so each
    // comparison fits one array. A first value, from null to 40, carries the same operation word
    // as a replacement; only a cleared value gets the deletion word.
    const auto change = [](const QJsonObject &e) {
        return QJsonArray{e.value("markKey"), e.value("markLabel"), e.value("oldValue"), e.value("newValue"),
                          e.value("operation")};
    };
    EXPECT_EQ(change(entries.at(0)), (QJsonArray{"midYear", "نصف السنة", 60, 95, "استبدال"}));
    EXPECT_EQ(change(entries.at(1)), (QJsonArray{"f1Month1", "الفصل الأول - الشهر الأول", 70, QJsonValue::Null, "حذف"}));
    EXPECT_EQ(change(entries.at(2)),
              (QJsonArray{"f2Month1", "الفصل الثاني - الشهر الأول", QJsonValue::Null, 40, "استبدال"}));

    // Switches the signed-in account and reads through the document store, so access rules apply,
    // unlike in privilegedAuditEntries(). Both monitors ask for the entries of sch1; the 0 for the
    // second one therefore comes from what it may read, not from the filter.
    const auto readAs = [this](const QString &username, const QJsonArray &schools) {
        seedAccount(username, u"secret-1"_s, {{"role", "monitor"}, {"schoolIds", schools}});
        signInAs(username, u"secret-1"_s);
        return wait(NorvoDocumentStore::where(u"grade_change_logs"_s, {{u"schoolId"_s, u"sch1"_s}})).size();
    };
    EXPECT_EQ(readAs(u"monitor_sch1"_s, QJsonArray{"sch1"}), 3);
    EXPECT_EQ(readAs(u"monitor_sch2"_s, QJsonArray{"sch2"}), 0);
}

// The write goes through the document table like any other: live readers of the record get it,
// with a new change time.
TEST_F(PrivilegedMarkWriteTest, LiveReadersOfTheRecordSeeTheWrite)
{
    signInAsCaller({{"role", "examCommittee"}, {"schoolIds", kPrivilegedCommitteeSchools}});
    // The filter matches on the studentId field, not on the document id. The seeded record whose
    // id ends in st1 but names st9 stays out, which leaves the patched record as the only match
    // and makes shown.first() below refer to it.
    auto stream = NorvoDocumentStore::streamCollection(u"marks"_s, {{u"studentId"_s, u"st1"_s}});
    QList<QVariantMap> shown;
    // Declared after the list the lambda writes to, so it is destroyed first and ends the
    // connection before that list goes away.
    QObject context;
    QObject::connect(stream.data(), &NorvoCollectionStream::documents, &context,
                     [&](const QList<QVariantMap> &documents) { shown = documents; });
    const auto midYearShown = [&](int value) {
        return std::any_of(shown.begin(), shown.end(), [&](const QVariantMap &d) {
            return d.value(u"_documentId"_s) == kPrivilegedRecordId
                && d.value(u"marks"_s).toMap().value(u"midYear"_s) == value;
        });
    };
    // The old value has to arrive before the write is made. This guarantees that the list is not
    // empty when first() is called, and that the 95 seen later was delivered as a change and not
    // as the initial content.
    ASSERT_TRUE(waitUntil([&] { return midYearShown(60); }));
    const QString changedBefore = shown.first().value(u"_updatedAt"_s).toString();

    ASSERT_FALSE(call({{{"midYear", 95}}}).failed);

    ASSERT_TRUE(waitUntil([&] { return midYearShown(95); }));
    EXPECT_NE(shown.first().value(u"_updatedAt"_s).toString(), changedBefore);
}

} // namespace
