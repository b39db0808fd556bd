// What sets roles apart beyond their role name: the reception desk (a monitor account of the
// inquiry kind) against the supervisor it used to pass for, and the reads and calls each role's
// screens never make (payment reminders for a supervisor, pushes from a student, the branch
// structure, the database quota, unknown accounts in the administrator's calls). Every account is
// a real sign-in of the small world of two schools; refusals change nothing, and the neighbouring
// role that needs the same read or call still gets it.
#include "document_rest.h"
#include "small_world.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using DocumentRest::pathFilter;
using DocumentRest::rest;
using DocumentRest::storedData;
using Role = SmallWorld::Role;
using School = SmallWorld::School;

StandIn::HttpResult rpc(const QString &name, const QJsonObject &arguments, const QByteArray &token)
{
    return StandIn::postJson(u"/rest/v1/rpc/"_s + name, arguments, token);
}

StandIn::HttpResult push(const QString &to, const QByteArray &token)
{
    return StandIn::postJson(u"/functions/v1/send-notification-dovrane"_s,
                             QJsonObject{{u"external_id"_s, to},
                                         {u"title"_s, u"تنبيه"_s},
                                         {u"message"_s, u"رسالة"_s},
                                         {u"data"_s, QJsonObject{{u"type"_s, u"probe"_s}, {u"eventId"_s, u"e1"_s}}}},
                             token);
}

// School A's records of every kind a supervisor reads, an approval request waiting on a teacher's
// quiz, a payment reminder to the student, the teachers' timetable and attendance rows.
class RoleKindsProbe : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        world = SmallWorld::build();
        const QString a = SmallWorld::schoolId(School::A);
        const QString student = SmallWorld::studentId(School::A);
        const QString teacher = world.account(Role::Teacher).uid;
        StandIn::seedDocument(u"marks"_s, u"mk-a"_s, {{u"studentId"_s, student}, {u"exam1"_s, 90}});
        StandIn::seedDocument(u"attendance"_s, u"at-a"_s, {{u"schoolId"_s, a}, {u"studentId"_s, student}});
        StandIn::seedDocument(u"lesson_plans"_s, u"plan-a"_s,
                              {{u"schoolId"_s, a}, {u"teacherId"_s, teacher}, {u"ownerId"_s, teacher},
                               {u"entryType"_s, u"quiz"_s}, {u"isPublished"_s, false}, {u"approvalStatus"_s, u"pending"_s}});
        StandIn::seedDocument(u"teacher_monthly_plans"_s, u"mp-a"_s, {{u"schoolId"_s, a}, {u"teacherId"_s, teacher}});
        StandIn::seedDocument(u"teacher_annual_plans"_s, u"ap-a"_s, {{u"schoolId"_s, a}, {u"teacherId"_s, teacher}});
        StandIn::seedDocument(u"grade_change_logs"_s, u"gc-a"_s, {{u"schoolId"_s, a}, {u"studentId"_s, student}});
        StandIn::seedDocument(u"exam_schedules"_s, u"ex-a"_s, {{u"schoolId"_s, a}});
        StandIn::seedDocument(u"notifications"_s, u"request-a"_s,
                              {{u"type"_s, u"teacherSubmissionContentApprovalRequest"_s}, {u"status"_s, u"pending"_s},
                               {u"isRead"_s, false}, {u"schoolId"_s, a}, {u"planId"_s, u"plan-a"_s},
                               {u"teacherId"_s, teacher}, {u"entryType"_s, u"quiz"_s}});
        StandIn::seedDocument(u"notifications"_s, u"reminder-a"_s,
                              {{u"type"_s, u"paymentReminder"_s}, {u"schoolId"_s, a}, {u"studentId"_s, student},
                               {u"userUid"_s, world.account(Role::Student).uid}, {u"title"_s, u"تذكير بالقسط"_s},
                               {u"message"_s, u"المتبقي 1000000"_s}});
        StandIn::seedDocument(u"schedules"_s, u"sch-a"_s,
                              {{u"schoolId"_s, a}, {u"teacherId"_s, teacher}, {u"dayName"_s, u"الأحد"_s}, {u"subject"_s, u"الرياضيات"_s}});
        StandIn::seedDocument(u"dovrane_teacher_attendance"_s, u"world-a_t_2024-05-05"_s,
                              {{u"schoolId"_s, a}, {u"teacherId"_s, teacher}, {u"dateKey"_s, u"2024-05-05"_s},
                               {u"status"_s, u"present"_s}});
    }

    // The data of a document as the role reads it; an empty optional when the row is not shown.
    std::optional<QJsonObject> readAs(Role role, const QString &path, School school = School::A) const
    {
        const auto r = rest("GET", u"select=data&"_s + pathFilter(path), world.token(role, school));
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        if (r.array().isEmpty())
            return std::nullopt;
        return r.array().first()[u"data"_s].toObject();
    }

    SmallWorld world;
};

// The supervisor's screens read these records of its schools; the reception desk's do not.
TEST_F(RoleKindsProbe, TheReceptionDeskReadsNoneOfTheSupervisorsRecords)
{
    const QString records[] = {u"marks/mk-a"_s, u"attendance/at-a"_s, u"lesson_plans/plan-a"_s,
                               u"teacher_monthly_plans/mp-a"_s, u"teacher_annual_plans/ap-a"_s,
                               u"grade_change_logs/gc-a"_s, u"exam_schedules/ex-a"_s, u"notifications/request-a"_s,
                               u"students/"_s + SmallWorld::studentId(School::A),
                               u"grades/"_s + SmallWorld::gradeId(School::A),
                               u"sections/"_s + SmallWorld::sectionId(School::A)};
    for (const QString &path : records) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(readAs(Role::Reception, path).has_value());
        const std::optional<QJsonObject> supervisor = readAs(Role::Supervisor, path);
        ASSERT_TRUE(supervisor.has_value());
        EXPECT_FALSE(supervisor->isEmpty());
    }
}

// The reception's own screens: its schools, the school's teachers with their archived schools, the
// timetable rows of an absent teacher and the attendance record it keeps through its procedure.
TEST_F(RoleKindsProbe, TheReceptionDeskStillLoadsItsTeachersTimetableAndRecord)
{
    EXPECT_TRUE(readAs(Role::Reception, u"schools/"_s + SmallWorld::schoolId(School::A)).has_value());
    const std::optional<QJsonObject> teacher = readAs(Role::Reception, u"users/"_s + world.account(Role::Teacher).uid);
    ASSERT_TRUE(teacher.has_value());
    EXPECT_EQ(teacher->value(u"role"_s).toString(), u"teacher"_s);
    EXPECT_TRUE(readAs(Role::Reception, u"schedules/sch-a"_s).has_value());
    EXPECT_TRUE(readAs(Role::Reception, u"dovrane_teacher_attendance/world-a_t_2024-05-05"_s).has_value());
    EXPECT_FALSE(readAs(Role::Reception, u"dovrane_teacher_attendance/world-a_t_2024-05-05"_s, School::B).has_value());

    const QString teacherId = world.account(Role::Teacher).uid;
    const QString id = u"world-a_"_s + teacherId + u"_2024-05-06"_s;
    const auto written = rpc(u"norvo_inquiry_attendance_write"_s,
                             {{u"p_document_id"_s, id},
                              {u"p_data"_s, QJsonObject{{u"schoolId"_s, SmallWorld::schoolId(School::A)},
                                                        {u"teacherId"_s, teacherId},
                                                        {u"dateKey"_s, u"2024-05-06"_s},
                                                        {u"status"_s, u"leave"_s}}},
                              {u"p_merge"_s, true},
                              {u"p_action"_s, u"upsert"_s}},
                             world.token(Role::Reception));
    EXPECT_LT(written.status, 300) << written.body.toStdString();
    EXPECT_EQ(storedData(u"dovrane_teacher_attendance/"_s + id).value(u"status"_s).toString(), u"leave"_s);
}

// The content switch, the read mark of the requests and the approval of a quiz belong to the
// school's deciders; the desk is none of them, the supervisor is.
TEST_F(RoleKindsProbe, TheReceptionDeskDecidesNothingOnTeachersContent)
{
    const QString a = SmallWorld::schoolId(School::A);
    const QString teacher = world.account(Role::Teacher).uid;
    const QJsonObject school = storedData(u"schools/"_s + a);
    const QJsonObject request = storedData(u"notifications/request-a"_s);
    const QJsonObject plan = storedData(u"lesson_plans/plan-a"_s);
    struct Call { const char *name; QJsonObject arguments; };
    const Call calls[] = {
        {"norvo_teacher_submission_set_global_v4", {{u"p_school_id"_s, a}, {u"p_enabled"_s, true}}},
        {"norvo_teacher_submission_mark_content_read_v4", {{u"p_school_id"_s, a}}},
        {"norvo_teacher_submission_review_content_v4",
         {{u"p_request_id"_s, u"request-a"_s}, {u"p_action"_s, u"approve"_s}, {u"p_expected_school_id"_s, a},
          {u"p_expected_teacher_id"_s, teacher}}},
    };
    for (const Call &c : calls) {
        SCOPED_TRACE(c.name);
        const auto r = rpc(QString::fromLatin1(c.name), c.arguments, world.token(Role::Reception));
        EXPECT_EQ(r.status, 403) << r.body.toStdString();
        EXPECT_EQ(r.object().value(u"message"_s).toString(), u"لا تملك صلاحية إدارة إرسال التحضير والكوز لهذه المدرسة"_s);
    }
    EXPECT_EQ(storedData(u"schools/"_s + a), school);
    EXPECT_EQ(storedData(u"notifications/request-a"_s), request);
    EXPECT_EQ(storedData(u"lesson_plans/plan-a"_s), plan);

    for (const Call &c : calls) {
        SCOPED_TRACE(c.name);
        const auto r = rpc(QString::fromLatin1(c.name), c.arguments, world.token(Role::Supervisor));
        EXPECT_LT(r.status, 300) << r.body.toStdString();
    }
    EXPECT_TRUE(storedData(u"schools/"_s + a).value(u"teacherLessonSubmissionEnabled"_s).toBool());
    EXPECT_EQ(storedData(u"notifications/request-a"_s).value(u"status"_s).toString(), u"approved"_s);
    EXPECT_TRUE(storedData(u"lesson_plans/plan-a"_s).value(u"isPublished"_s).toBool());
}

// A supervisor's home keeps its school list equal to its accounts department's; the desk follows
// no department and cannot widen its schools that way.
TEST_F(RoleKindsProbe, TheReceptionDeskCannotTakeOnItsDepartmentsSchools)
{
    QJsonObject department = world.account(Role::Accounts).profile;
    const QJsonArray both{SmallWorld::schoolId(School::A), SmallWorld::schoolId(School::B)};
    department.insert(u"schoolIds"_s, both);
    StandIn::seedDocument(u"users"_s, world.account(Role::Accounts).uid, department);

    const auto widen = [&](Role role) {
        const SmallWorld::Account &a = world.account(role);
        QJsonObject profile = storedData(u"users/"_s + a.uid);
        profile.insert(u"schoolIds"_s, both);
        return rest("PATCH", pathFilter(u"users/"_s + a.uid), a.token,
                    QJsonDocument(QJsonObject{{u"data"_s, profile}}).toJson(QJsonDocument::Compact));
    };
    const QJsonObject before = storedData(u"users/"_s + world.account(Role::Reception).uid);
    EXPECT_EQ(widen(Role::Reception).status, 403);
    EXPECT_EQ(storedData(u"users/"_s + world.account(Role::Reception).uid), before);
    EXPECT_LT(widen(Role::Supervisor).status, 300);
    EXPECT_EQ(storedData(u"users/"_s + world.account(Role::Supervisor).uid).value(u"schoolIds"_s).toArray(), both);
}

// Notices to the school's students: the desk writes none; the supervisor writes them, and sees the
// school's other notices (the accounts department's payment reminders) as rows without a field.
TEST_F(RoleKindsProbe, ASupervisorReadsItsRequestsButNoPaymentReminder)
{
    const std::optional<QJsonObject> reminder = readAs(Role::Supervisor, u"notifications/reminder-a"_s);
    EXPECT_TRUE(!reminder.has_value() || reminder->isEmpty()) << QJsonDocument(*reminder).toJson().toStdString();
    const auto filtered = rest("GET", u"select=path&collection_path=eq.notifications&data->>type=eq.paymentReminder"_s,
                               world.token(Role::Supervisor));
    EXPECT_EQ(filtered.array().size(), 0) << filtered.body.toStdString();
    EXPECT_EQ(readAs(Role::Supervisor, u"notifications/request-a"_s)->value(u"planId"_s).toString(), u"plan-a"_s);
    // The school's manager keeps its whole view of the school's notices.
    EXPECT_EQ(readAs(Role::Manager, u"notifications/reminder-a"_s)->value(u"title"_s).toString(), u"تذكير بالقسط"_s);

    const QJsonObject notice{{u"schoolId"_s, SmallWorld::schoolId(School::A)},
                             {u"studentId"_s, SmallWorld::studentId(School::A)},
                             {u"userUid"_s, world.account(Role::Student).uid},
                             {u"type"_s, u"monitorNotice"_s},
                             {u"title"_s, u"تبليغ"_s}};
    const auto byDesk = rest("POST", {}, world.token(Role::Reception),
                             DocumentRest::upsertBody(u"notifications"_s, u"desk-notice"_s, notice));
    EXPECT_EQ(byDesk.status, 403) << byDesk.body.toStdString();
    EXPECT_TRUE(storedData(u"notifications/desk-notice"_s).isEmpty());
    const auto bySupervisor = rest("POST", {}, world.token(Role::Supervisor),
                                   DocumentRest::upsertBody(u"notifications"_s, u"monitor-notice"_s, notice));
    EXPECT_EQ(bySupervisor.status, 201) << bySupervisor.body.toStdString();
}

// Pushes: the student's and the desk's screens send none; the teacher's and the supervisor's reach
// the student of their school.
TEST_F(RoleKindsProbe, AStudentAndTheDeskPushToNoOne)
{
    const qsizetype before = StandIn::pushes().size();
    struct Case { Role from; QString to; };
    const Case refused[] = {
        {Role::Student, world.account(Role::Teacher).uid},
        {Role::Student, world.account(Role::Manager).uid},
        {Role::Student, world.account(Role::Student).uid},
        {Role::Reception, world.account(Role::Teacher).uid},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(SmallWorld::roleName(c.from).toStdString());
        const auto r = push(c.to, world.token(c.from));
        EXPECT_EQ(r.status, 403) << r.body.toStdString();
        EXPECT_EQ(r.object().value(u"error"_s).toString(), u"لا يرسل هذا الحساب الإشعارات"_s);
    }
    EXPECT_EQ(StandIn::pushes().size(), before);
    EXPECT_EQ(push(world.account(Role::Student).uid, world.token(Role::Teacher)).status, 200);
    EXPECT_EQ(push(world.account(Role::Student).uid, world.token(Role::Supervisor)).status, 200);
    EXPECT_EQ(StandIn::pushes().size(), before + 2);
}

// The branch structure names the accounts bound to the branches' roles: the administrator's
// structure screens and a manager's teacher import read it, no other role.
TEST_F(RoleKindsProbe, OnlyTheAdministratorAndAManagerReadTheBranchStructure)
{
    ASSERT_EQ(BackendProbe::sql("INSERT INTO norvo_local.dovrane_structure (id, config) VALUES "
                                "(true, '{\"roleAccounts\": {\"primaryBoys\": {\"manager\": {\"uid\": \"m1\"}}}}')"),
              QByteArray());
    for (const Role role : SmallWorld::roles()) {
        SCOPED_TRACE(SmallWorld::roleName(role).toStdString());
        const auto r = rpc(u"norvo_dovrane_structure_get"_s, {}, world.token(role));
        const bool reads = role == Role::Admin || role == Role::Manager;
        EXPECT_EQ(r.status, reads ? 200 : 403) << r.body.toStdString();
        EXPECT_EQ(r.body.contains("roleAccounts"), reads) << r.body.toStdString();
    }
}

// The database quota is the administrator's; the release record stays open to the public key.
TEST_F(RoleKindsProbe, TheQuotaIsTheAdministratorsAndTheReleaseRecordEveryones)
{
    StandIn::seedDocument(u"system_settings"_s, u"windows_release"_s, {{u"version"_s, u"2.0.0"_s}});
    StandIn::seedDocument(u"system_settings"_s, u"database_usage"_s, {{u"quotaBytes"_s, 524288000}});
    const auto read = [](const QString &id, const QByteArray &token) {
        return rest("GET", u"select=path&"_s + pathFilter(u"system_settings/"_s + id), token).array().size();
    };
    EXPECT_EQ(read(u"windows_release"_s, {}), 1);
    EXPECT_EQ(read(u"database_usage"_s, {}), 0);
    for (const Role role : SmallWorld::roles()) {
        SCOPED_TRACE(SmallWorld::roleName(role).toStdString());
        EXPECT_EQ(read(u"windows_release"_s, world.token(role)), 1);
        EXPECT_EQ(read(u"database_usage"_s, world.token(role)), role == Role::Admin ? 1 : 0);
    }
}

// An account the administrator or a manager names that does not exist is bad input: a refusal with
// the Arabic message, not a server failure.
TEST_F(RoleKindsProbe, UnknownAccountsInTheAdministratorsCallsAreBadInput)
{
    const auto password = rpc(u"norvo_admin_set_password"_s,
                              {{u"p_email"_s, u"nobody@dovrane.school"_s}, {u"p_password"_s, u"fresh-pass"_s}},
                              world.token(Role::Admin));
    EXPECT_EQ(password.status, 400) << password.body.toStdString();
    EXPECT_EQ(password.object().value(u"message"_s).toString(), u"لا يوجد حساب دخول بهذا البريد"_s);

    const auto import = rpc(u"norvo_manager_import_teacher"_s,
                            {{u"p_school_id"_s, SmallWorld::schoolId(School::A)}, {u"p_school_name"_s, u"مدرسة النور"_s},
                             {u"p_teacher_id"_s, u"no-such-teacher"_s}},
                            world.token(Role::Manager));
    EXPECT_EQ(import.status, 400) << import.body.toStdString();
    EXPECT_EQ(import.object().value(u"message"_s).toString(), u"المدرس غير موجود أو غير فعال"_s);
}

} // namespace
