// The server procedures behind a school's deletion and the system reset: what a school's deletion
// takes (its students' marks found through them) and leaves (another school's records), its
// accounts' unlinking in one call, the callers refused with nothing changed, and a step that fails
// part way, which leaves its collection whole.
#include "system_admin_fixture.h"

#include "backend/backend_error.h"
#include "backend/http_transport.h"
#include "services/norvo_clock.h"
#include "system_admin/schools_admin_page.h"
#include "system_admin/system_admin_service.h"

#include <QJsonArray>

namespace {

// The refusal as the server words it. Direct calls must carry it as their message, and the
// screens' deletion must pass it on unchanged.
const QString kAdminOnly = u"هذه العملية متاحة لمدير النظام فقط."_s;

// Refuses, while it lives, the deletion of the one document of that path, whoever deletes it.
class RefusedDeletion
{
public:
    // Installs a row trigger that raises an error for the one path, given as collection/id, and
    // lets every other row go by returning OLD. The error aborts the whole statement that deletes.
    // Function and trigger have fixed names, so one object can be alive at a time. The trigger is
    // dropped before it is created, so one left by an interrupted run is no obstacle.
    explicit RefusedDeletion(const QString &path)
    {
        m_ok = run(u"CREATE OR REPLACE FUNCTION public.test_refused_deletion() RETURNS trigger "
                   u"LANGUAGE plpgsql AS $$ BEGIN "
                   u"IF OLD.path = '%1' THEN RAISE EXCEPTION 'refused by the test'; END IF; RETURN OLD; END $$;"
                   u"DROP TRIGGER IF EXISTS test_refused_deletion ON public.norvo_documents;"
                   u"CREATE TRIGGER test_refused_deletion BEFORE DELETE ON public.norvo_documents "
                   u"FOR EACH ROW EXECUTE FUNCTION public.test_refused_deletion();"_s.arg(path));
    }
    // The trigger goes before the function, because PostgreSQL refuses to drop a function that a
    // trigger still depends on.
    ~RefusedDeletion()
    {
        run(u"DROP TRIGGER IF EXISTS test_refused_deletion ON public.norvo_documents;"
            u"DROP FUNCTION IF EXISTS public.test_refused_deletion();"_s);
    }
    // A constructor cannot use ASSERT, so each test asserts this itself. Without the trigger in
    // place, the step meant to fail would succeed.
    bool isInPlace() const { return m_ok; }

private:
    static bool run(const QString &sql)
    {
        // The probe reports an SQL failure in its answer, as text that starts with an error mark,
        // so the answer has to be examined.
        const QByteArray answer = BackendProbe::sql(sql.toUtf8());
        EXPECT_FALSE(answer.startsWith("<error")) << answer.toStdString();
        return !answer.startsWith("<error");
    }
    bool m_ok = false;
};

class SchoolDeletionProcedureTest : public SystemAdminTest
{
protected:
    void SetUp() override
    {
        SystemAdminTest::SetUp();
        for (const QString &school : {u"sch1"_s, u"sch2"_s})
            StandIn::seedDocument(u"schools"_s, school, {{"name", "مدرسة " + school}});
        // Each school: two students, each with two marks records that carry no schoolId; one record
        // of every other collection of the deletion (a marks record with a schoolId among them).
        for (const QString &school : {u"sch1"_s, u"sch2"_s}) {
            // Per school this makes four marks, and the loop below adds a fifth that carries the
            // schoolId itself. For sch1 the extra records further down raise the totals by id to
            // six marks and three students.
            for (const QString &n : {u"1"_s, u"2"_s}) {
                const QString student = school + u"_st"_s + n;
                StandIn::seedDocument(u"students"_s, student, {{"schoolId", school}, {"fullName", "طالب"}});
                StandIn::seedDocument(u"marks"_s, student + u"_math"_s,
                                      {{"studentId", student}, {"subjectName", "الرياضيات"}});
                StandIn::seedDocument(u"marks"_s, student + u"_arabic"_s,
                                      {{"studentId", student}, {"subjectName", "العربية"}});
            }
            // Students are left out, having been seeded above; marks are not, which gives the
            // record that is found by its schoolId rather than through a student.
            for (const QString &collection : _SchoolsAdminPage::schoolCollections())
                if (collection != u"students"_s)
                    StandIn::seedDocument(collection, collection + u'_' + school, {{"schoolId", school}});
        }
        // A record whose student id carries blanks is still that student's; a soft-deleted student
        // and its marks go too; a mark of no stored student stays.
        StandIn::seedDocument(u"marks"_s, u"padded"_s, {{"studentId", " sch1_st1 "}});
        StandIn::seedDocument(u"students"_s, u"sch1_gone"_s, {{"schoolId", "sch1"}, {"_deleted", true}});
        StandIn::seedDocument(u"marks"_s, u"sch1_gone_math"_s, {{"studentId", "sch1_gone"}});
        StandIn::seedDocument(u"marks"_s, u"orphan"_s, {{"studentId", "nobody"}});
        // The account whose link the deletion must remove. It is the one users record tied to sch1
        // that every test here starts with.
        seedUser(u"teacher1"_s, {{"role", "teacher"}, {"schoolId", "sch1"}, {"schoolName", "مدرسة sch1"}});
    }

    // The documents of a collection whose id names the school (the fixture's ids all do).
    static qint64 ofSchool(const QString &collection, const QString &school)
    {
        // QString::arg knows no %% escape, so the pattern becomes '%%sch1%%', and doubled
        // wildcards match like single ones. The id is matched anywhere, so sch1 would also count
        // an id with sch10; none is seeded in the collections counted this way. Soft-deleted rows
        // count too, while the padded mark does not, since its id does not name the school.
        return BackendProbe::count(u"public.norvo_documents WHERE collection_path = '%1' AND document_id LIKE '%%%2%%'"_s
                                       .arg(collection, school)
                                       .toUtf8());
    }

    // Counts every document of every collection. It reveals a deletion anywhere but not a changed
    // field, so the tests compare the accounts separately.
    static qint64 allRows() { return BackendProbe::count("public.norvo_documents"); }

    // Signs in apart from the application's client, so a test can call a procedure as one user
    // while the client is signed in as another.
    static QByteArray tokenOf(const QString &username, const QString &password)
    {
        return StandIn::signIn(email(username), password).value(u"access_token"_s).toString().toUtf8();
    }

    // Calls a procedure straight over HTTP, past the application's own code, so the refusals seen
    // are the server's.
    static StandIn::HttpResult call(const QString &procedure, const QJsonObject &arguments, const QByteArray &bearer)
    {
        return StandIn::postJson(u"/rest/v1/rpc/"_s + procedure, arguments, bearer);
    }

    // Runs the school's deletion as the signed-in client; the step names it reported.
    static QStringList deleteSchool(const QString &school)
    {
        // Each reported step becomes its number and its name, such as "0 students". The callback
        // writes into a local list, which is sound because wait() returns after the deletion has
        // ended.
        QStringList steps;
        wait(_SchoolsAdminPage::deleteSchoolAndRecords(school, [&steps](int step, int, QString what) {
            steps << QString::number(step) + u' ' + what;
        }));
        return steps;
    }
};

TEST_F(SchoolDeletionProcedureTest, TheSchoolGoesWithItsStudentsMarksAndNothingOfAnotherSchool)
{
    signInAsAdmin();
    // Steps are numbered from 0 in the order of the collections. With n collections the accounts
    // are step n and the school's own document is n + 1, so the school is still there to be
    // deleted again if an earlier step fails.
    QStringList expected;
    for (const QString &collection : _SchoolsAdminPage::schoolCollections())
        expected << QString::number(expected.size()) + u' ' + collection;
    expected << QString::number(expected.size()) + u" users"_s;
    expected << QString::number(expected.size()) + u" schools"_s;

    EXPECT_EQ(deleteSchool(u"sch1"_s).join(u", "_s), expected.join(u", "_s));

    for (const QString &collection : _SchoolsAdminPage::schoolCollections()) {
        EXPECT_EQ(ofSchool(collection, u"sch1"_s), 0) << collection.toStdString();
        // Five marks are two students with two each plus the one with a schoolId; the two students
        // and the single records elsewhere are as seeded.
        EXPECT_EQ(ofSchool(collection, u"sch2"_s), collection == u"marks"_s ? 5 : collection == u"students"_s ? 2 : 1)
            << collection.toStdString();
    }
    EXPECT_TRUE(stored(u"marks"_s, u"padded"_s).isEmpty()) << "a student id with blanks names the student";
    EXPECT_FALSE(stored(u"marks"_s, u"orphan"_s).isEmpty()) << "a mark of no student of the school stays";
    EXPECT_FALSE(stored(u"users"_s, u"teacher1"_s).contains(u"schoolId"_s));
    EXPECT_TRUE(stored(u"schools"_s, u"sch1"_s).isEmpty());
    EXPECT_FALSE(stored(u"schools"_s, u"sch2"_s).isEmpty());
}

// Only an exact schoolId decides which accounts change. An account that merely lists the school
// and one linked to sch10 must come out identical, field by field.
TEST_F(SchoolDeletionProcedureTest, TheSchoolsAccountsLoseOnlyTheirLinkInOneCallAndOthersKeepTheirs)
{
    // Beside teacher1: an account of the school with more to keep, a soft-deleted one, one of the
    // other school, one that lists the school without being linked to it, one of a look-alike id.
    const QJsonObject full{{"role", "manager"}, {"fullName", "مدير"}, {"schoolId", "sch1"}, {"schoolName", "مدرسة sch1"},
                           {"schoolIds", QJsonArray{"sch1", "sch2"}}, {"schoolNames", QJsonArray{"مدرسة sch1", "مدرسة sch2"}},
                           {"updatedAt", "2020-01-01T00:00:00.000000Z"}};
    seedUser(u"manager1"_s, full);
    seedUser(u"gone1"_s, {{"role", "teacher"}, {"schoolId", "sch1"}, {"_deleted", true}});
    const QJsonObject other{{"role", "teacher"}, {"schoolId", "sch2"}, {"schoolName", "مدرسة sch2"}};
    seedUser(u"other1"_s, other);
    const QJsonObject listOnly{{"role", "teacher"}, {"schoolIds", QJsonArray{"sch1"}}};
    seedUser(u"list1"_s, listOnly);
    const QJsonObject lookAlike{{"role", "teacher"}, {"schoolId", "sch10"}, {"schoolName", "مدرسة sch10"}};
    seedUser(u"like1"_s, lookAlike);
    const QVariantMap adminBefore = stored(u"users"_s, adminUid);
    signInAsAdmin();

    // Taken before the deletion for comparison with the server's stamp. Timestamps in one ISO
    // format sort as text in the order of time, so strings can be compared.
    const QString before = NorvoClock::isoNow();
    // The counter is a running total, so the cost of the deletion is the difference from this
    // value.
    const quint64 sent = HttpTransport::requestsSent();
    deleteSchool(u"sch1"_s);
    // One call a collection, the accounts' one, the few of the school's own document (a write
    // batch): none per account.
    EXPECT_LE(HttpTransport::requestsSent() - sent, quint64(_SchoolsAdminPage::schoolCollections().size() + 5));

    QVariantMap manager = stored(u"users"_s, u"manager1"_s);
    EXPECT_GE(manager.value(u"updatedAt"_s).toString(), before) << "stamped by the server";
    // The new stamp cannot be known beforehand, so it is copied from the record itself; everything
    // else must equal the seeded fields without the two link fields. schoolIds and schoolNames
    // stay as they were, with the deleted school still in them.
    QVariantMap expected = full.toVariantMap();
    expected.remove(u"schoolId"_s);
    expected.remove(u"schoolName"_s);
    expected.insert(u"updatedAt"_s, manager.value(u"updatedAt"_s));
    EXPECT_EQ(manager, expected);
    const QVariantMap teacher = stored(u"users"_s, u"teacher1"_s);
    EXPECT_EQ(teacher.value(u"role"_s), u"teacher"_s);
    EXPECT_FALSE(teacher.contains(u"schoolId"_s));
    EXPECT_FALSE(teacher.contains(u"schoolName"_s));
    // Unlinking reaches soft-deleted accounts as well, and leaves them soft-deleted.
    EXPECT_FALSE(stored(u"users"_s, u"gone1"_s).contains(u"schoolId"_s));
    EXPECT_EQ(stored(u"users"_s, u"gone1"_s).value(u"_deleted"_s), true);
    EXPECT_EQ(stored(u"users"_s, u"other1"_s), other.toVariantMap());
    EXPECT_EQ(stored(u"users"_s, u"list1"_s), listOnly.toVariantMap());
    EXPECT_EQ(stored(u"users"_s, u"like1"_s), lookAlike.toVariantMap());
    EXPECT_EQ(stored(u"users"_s, adminUid), adminBefore);

    // A run again finds no account left to unlink.
    const StandIn::HttpResult again = call(u"norvo_unlink_school_users"_s, {{"p_school_id", "sch1"}},
                                           tokenOf(adminUsername, kAdminPassword));
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    // The procedure answers with the number of accounts it changed.
    EXPECT_EQ(again.body.trimmed(), "0");
}

TEST_F(SchoolDeletionProcedureTest, EveryCallerButTheActiveAdministratorIsRefusedAndNothingChanges)
{
    const QString teacherUid = seedAccount(u"teacher.one"_s, kManagerPassword,
                                           {{"role", "teacher"}, {"schoolIds", QJsonArray{"sch1"}}});
    // This account has the administrator's role but is inactive, so the role alone must not open
    // the procedures.
    const QString retiredUid = seedAccount(u"admin.retired"_s, kManagerPassword,
                                           {{"role", "superAdmin"}, {"isActive", false}});
    struct Caller
    {
        const char *name;
        QByteArray token; // empty: the public key alone
        QString uid;
    };
    const Caller callers[] = {
        {"manager", tokenOf(u"manager.one"_s, kManagerPassword), managerUid},
        {"teacher", tokenOf(u"teacher.one"_s, kManagerPassword), teacherUid},
        {"inactive administrator", tokenOf(u"admin.retired"_s, kManagerPassword), retiredUid},
        {"public key", {}, {}},
    };
    const qint64 before = allRows();
    const QVariantMap managerBefore = stored(u"users"_s, managerUid);
    const QVariantMap linkedBefore = stored(u"users"_s, u"teacher1"_s);
    for (const Caller &c : callers) {
        SCOPED_TRACE(c.name);
        // The arguments are ones an administrator could use, so the caller is the sole reason for
        // a refusal. The kept profile is the caller's own, because another id would be refused
        // even for the administrator, with a different code.
        const QList<std::pair<QString, QJsonObject>> calls{
            {u"norvo_delete_school_records"_s, {{"p_school_id", "sch1"}, {"p_collection", "students"}}},
            {u"norvo_reset_collection"_s, {{"p_collection", "marks"}}},
            {u"norvo_reset_other_profiles"_s, {{"p_kept_id", c.uid}}},
            {u"norvo_unlink_school_users"_s, {{"p_school_id", "sch1"}}},
        };
        for (const auto &[procedure, arguments] : calls) {
            const StandIn::HttpResult r = call(procedure, arguments, c.token);
            // 42501 is PostgreSQL's code for insufficient privilege. The wording is checked for
            // signed-in callers; for the public key the code is enough.
            EXPECT_EQ(r.object().value(u"code"_s).toString(), u"42501"_s) << procedure.toStdString() << r.body.toStdString();
            if (!c.token.isEmpty())
                EXPECT_EQ(r.object().value(u"message"_s).toString(), kAdminOnly) << procedure.toStdString();
        }
    }
    // The screens' own path, signed in as the manager.
    signInAsManager();
    EXPECT_EQ(backendErrorOf(_SchoolsAdminPage::deleteSchoolAndRecords(u"sch1"_s, {})), kAdminOnly);

    // The row count covers the deletions and resets. Unlinking changes fields without removing a
    // row, so the two accounts are compared as well.
    EXPECT_EQ(allRows(), before);
    EXPECT_EQ(stored(u"users"_s, managerUid), managerBefore);
    EXPECT_EQ(stored(u"users"_s, u"teacher1"_s), linkedBefore) << "the school's account keeps its link";
}

TEST_F(SchoolDeletionProcedureTest, TheProceduresEmptyOnlyTheirCollectionsAndKeepOnlyTheCallersProfile)
{
    signInAsAdmin();
    const QByteArray admin = tokenOf(adminUsername, kAdminPassword);
    const qint64 before = allRows();
    // Here the caller is the administrator and the arguments are at fault: collections outside the
    // ones each procedure accepts, an empty school id, and a kept profile that is not the caller's
    // own.
    const QList<std::pair<QString, QJsonObject>> refused{
        {u"norvo_delete_school_records"_s, {{"p_school_id", "sch1"}, {"p_collection", "users"}}},
        {u"norvo_delete_school_records"_s, {{"p_school_id", "sch1"}, {"p_collection", "exam_schedules"}}},
        {u"norvo_delete_school_records"_s, {{"p_school_id", ""}, {"p_collection", "students"}}},
        {u"norvo_reset_collection"_s, {{"p_collection", "users"}}},
        {u"norvo_reset_collection"_s, {{"p_collection", "system_settings"}}},
        {u"norvo_reset_other_profiles"_s, {{"p_kept_id", managerUid}}},
        {u"norvo_unlink_school_users"_s, {{"p_school_id", ""}}},
    };
    const QVariantMap linkedBefore = stored(u"users"_s, u"teacher1"_s);
    for (const auto &[procedure, arguments] : refused) {
        const StandIn::HttpResult r = call(procedure, arguments, admin);
        // 22023 is PostgreSQL's code for an invalid parameter value, which separates these
        // refusals from those for a caller without the right.
        EXPECT_EQ(r.object().value(u"code"_s).toString(), u"22023"_s)
            << procedure.toStdString() << " " << r.body.toStdString();
        EXPECT_FALSE(r.object().value(u"message"_s).toString().isEmpty());
    }
    EXPECT_EQ(allRows(), before);
    EXPECT_EQ(stored(u"users"_s, u"teacher1"_s), linkedBefore);

    // With the caller's own id the call goes through. Three profiles are stored, the
    // administrator's, the manager's and teacher1's, so two are removed and one remains.
    const StandIn::HttpResult profiles = call(u"norvo_reset_other_profiles"_s, {{"p_kept_id", adminUid}}, admin);
    ASSERT_EQ(profiles.status, 200) << profiles.body.toStdString();
    EXPECT_EQ(profiles.body.trimmed(), "2") << "the manager's and the teacher's";
    EXPECT_EQ(rowsOf(u"users"_s), 1);
    EXPECT_FALSE(stored(u"users"_s, adminUid).isEmpty());
}

TEST_F(SchoolDeletionProcedureTest, AFailingStepLeavesItsCollectionWholeAndARunAgainFinishes)
{
    signInAsAdmin();
    {
        // The students' step fails on one of their marks: neither the students nor any mark goes.
        const RefusedDeletion refused(u"marks/sch1_st2_arabic"_s);
        ASSERT_TRUE(refused.isInPlace());
        // The error of the trigger reaches the caller through the screen's own path, and the
        // deletion stops at that step.
        EXPECT_FALSE(backendErrorOf(_SchoolsAdminPage::deleteSchoolAndRecords(u"sch1"_s, {})).isEmpty());
        // Three students, the soft-deleted one included. They and their marks go in one step, so a
        // single refused mark brings all of them back.
        EXPECT_EQ(ofSchool(u"students"_s, u"sch1"_s), 3);
        EXPECT_EQ(ofSchool(u"marks"_s, u"sch1"_s), 6);
        EXPECT_FALSE(stored(u"marks"_s, u"padded"_s).isEmpty());
        // The steps after the failed one were not begun, so the record of sections is still there.
        EXPECT_EQ(ofSchool(u"sections"_s, u"sch1"_s), 1);
    }
    {
        // A later step fails: the steps before it are done, its collection and the rest are whole.
        const RefusedDeletion refused(u"attendance/attendance_sch1"_s);
        ASSERT_TRUE(refused.isInPlace());
        EXPECT_FALSE(backendErrorOf(_SchoolsAdminPage::deleteSchoolAndRecords(u"sch1"_s, {})).isEmpty());
        for (const QString &collection : {u"students"_s, u"sections"_s, u"grades"_s, u"marks"_s})
            EXPECT_EQ(ofSchool(collection, u"sch1"_s), 0) << collection.toStdString();
        for (const QString &collection : {u"attendance"_s, u"behavior_notes"_s, u"tuition_payments"_s})
            EXPECT_EQ(ofSchool(collection, u"sch1"_s), 1) << collection.toStdString();
        // The accounts and the school's document come after the collections, so a failure among
        // these leaves the link and the school in place.
        EXPECT_EQ(stored(u"users"_s, u"teacher1"_s).value(u"schoolId"_s), u"sch1"_s);
        EXPECT_FALSE(stored(u"schools"_s, u"sch1"_s).isEmpty());
    }
    // Both triggers are gone by now. The steps that were already done find nothing to delete and
    // must not fail for it, so the run continues to the school itself.
    deleteSchool(u"sch1"_s);
    for (const QString &collection : _SchoolsAdminPage::schoolCollections())
        EXPECT_EQ(ofSchool(collection, u"sch1"_s), 0) << collection.toStdString();
    EXPECT_TRUE(stored(u"schools"_s, u"sch1"_s).isEmpty());
    EXPECT_EQ(ofSchool(u"marks"_s, u"sch2"_s), 5);
}

TEST_F(SchoolDeletionProcedureTest, AFailingResetStepLeavesThatCollectionWholeAndSoftDeletedDocumentsGoToo)
{
    StandIn::seedDocument(u"lesson_plans"_s, u"withdrawn"_s, {{"schoolId", "sch2"}, {"_deleted", true}});
    // Counts taken before the reset; after the failure these two collections must match them
    // exactly.
    const qint64 marks = rowsOf(u"marks"_s);
    const qint64 users = rowsOf(u"users"_s);
    signInAsAdmin();
    {
        // The refused mark belongs to sch2, as a reset spans all schools.
        const RefusedDeletion refused(u"marks/sch2_st1_math"_s);
        ASSERT_TRUE(refused.isInPlace());
        EXPECT_FALSE(backendErrorOf(SystemAdminService::resetSystem({})).isEmpty());
        // The table's order: attendance, behavior_notes, grades, lesson_plans, then marks.
        for (const QString &collection : {u"attendance"_s, u"behavior_notes"_s, u"grades"_s, u"lesson_plans"_s})
            EXPECT_EQ(rowsOf(collection), 0) << collection.toStdString();
        EXPECT_EQ(rowsOf(u"marks"_s), marks);
        // The three students of sch1 and the two of sch2. Students come after marks in the reset,
        // so their step was not reached.
        EXPECT_EQ(rowsOf(u"students"_s), 5);
        EXPECT_EQ(rowsOf(u"users"_s), users);
    }
    wait(SystemAdminService::resetSystem({}));
    for (const QString &collection : SystemAdminService::resetCollections())
        EXPECT_EQ(rowsOf(collection), 0) << collection.toStdString();
    // After a complete reset the one profile left is that of the administrator who ran it.
    EXPECT_EQ(rowsOf(u"users"_s), 1);
}

} // namespace
