// Records that name a student: each role of school A writes payments, refunds, attendance, notes,
// notices and audit entries that say school A but name a student of school B (by its record or by
// its account), or say school B and name a student of A. Every such write is refused with nothing
// stored, and the student of B sees nothing; the same writes about A's own student go through.
#include "document_rest.h"
#include "small_world.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using DocumentRest::pathFilter;
using DocumentRest::rest;
using DocumentRest::stored;
using DocumentRest::storedData;
using DocumentRest::upsertBody;
using Role = SmallWorld::Role;
using School = SmallWorld::School;

// Whom a written record names.
enum class Names {
    OwnStudent,          // schoolId A, studentId of A's student
    OtherStudent,        // schoolId A, studentId of B's student
    OtherStudentAccount, // schoolId A, userUid of B's student account, no studentId
    OtherSchool,         // schoolId B, studentId of A's student
    OwnSupervisor,       // userUid of A's supervisor, no student
};

struct WriteCase
{
    const char *name;
    Role role;            // of school A
    const char *collection;
    Names names;
    bool allowed;
    const char *type = ""; // the record's type, where its rule or guard asks for one
};

void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }

class CrossSchoolRecords : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        world = SmallWorld::build();
    }

    // The record a case writes, as the screens write it, naming whom the case says.
    QJsonObject record(const WriteCase &c) const
    {
        const Role writerRole = c.role;
        const SmallWorld::Account &writer = world.account(writerRole);
        const bool ledger = QByteArray(c.type) == "investorPaymentRegistry";
        QJsonObject data{{u"title"_s, u"probe"_s}, {u"createdAt"_s, u"2024-05-01T08:00:00.000Z"_s}};
        // A ledger notice goes out under the department's key alone.
        const School school = c.names == Names::OtherSchool ? School::B : School::A;
        if (ledger)
            data.insert(u"investorKey"_s, writer.uid);
        else
            data.insert(u"schoolId"_s, SmallWorld::schoolId(school));
        if (c.names == Names::OtherStudentAccount) {
            data.insert(u"userUid"_s, world.account(Role::Student, School::B).uid);
        } else if (c.names == Names::OwnSupervisor) {
            data.insert(u"userUid"_s, world.account(Role::Supervisor).uid);
        } else {
            const School of = c.names == Names::OtherStudent ? School::B : School::A;
            data.insert(u"studentId"_s, SmallWorld::studentId(of));
            data.insert(u"userUid"_s, world.account(Role::Student, of).uid);
        }
        if (*c.type)
            data.insert(u"type"_s, QString::fromLatin1(c.type));
        const QString collection = QString::fromLatin1(c.collection);
        if (collection == u"attendance"_s && writerRole == Role::Teacher)
            data.insert(u"teacherId"_s, writer.uid);
        return data;
    }

    // The id a case writes under: a teacher's lesson rows begin with its own id.
    QString idOf(const WriteCase &c) const
    {
        if (QByteArray(c.collection) == "attendance" && c.role == Role::Teacher)
            return u"lesson_"_s + world.account(Role::Teacher).uid + u"_probe"_s;
        return u"probe-record"_s;
    }

    // What B's student reads of the collection as its own.
    qsizetype seenByOtherStudent(const QString &collection) const
    {
        const auto r = rest("GET", u"select=path&collection_path=eq."_s + collection,
                            world.token(Role::Student, School::B));
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.array().size();
    }

    SmallWorld world;
};

class CrossSchoolCreate : public CrossSchoolRecords, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(CrossSchoolCreate, IsRefusedWithNothingStoredUnlessItNamesOwnSchoolsOnly)
{
    const WriteCase &c = GetParam();
    const QString collection = QString::fromLatin1(c.collection);
    const QString id = idOf(c);
    const qsizetype seenBefore = seenByOtherStudent(collection);
    const auto r = rest("POST", {}, world.token(c.role), upsertBody(collection, id, record(c)));
    EXPECT_EQ(r.status == 201, c.allowed) << r.status << ' ' << r.body.toStdString();
    EXPECT_EQ(stored(collection + u'/' + id), c.allowed);
    if (!c.allowed) {
        EXPECT_TRUE(r.status == 403 || r.status == 401) << r.status << ' ' << r.body.toStdString();
        EXPECT_EQ(seenByOtherStudent(collection), seenBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, CrossSchoolCreate, ::testing::Values(
    // The accounts department: reminders and audit notices.
    // Payments, refunds and deletion records come from the server's money functions alone, which
    // check the schools themselves (tuition_money_test.cpp): written directly, none is taken.
    WriteCase{"AccountsWritesAPaymentOfItsStudentItself", Role::Accounts, "tuition_payments", Names::OwnStudent, false},
    WriteCase{"AccountsPaymentOfAnotherSchoolsStudent", Role::Accounts, "tuition_payments", Names::OtherStudent, false},
    WriteCase{"AccountsPaymentIntoAnotherSchool", Role::Accounts, "tuition_payments", Names::OtherSchool, false},
    WriteCase{"AccountsWritesARefundOfItsStudentItself", Role::Accounts, "tuition_payment_refunds", Names::OwnStudent,
              false},
    WriteCase{"AccountsRefundOfAnotherSchoolsStudent", Role::Accounts, "tuition_payment_refunds", Names::OtherStudent, false},
    WriteCase{"AccountsDeletionRecordOfAnotherSchoolsStudent", Role::Accounts, "tuition_payment_deletions",
              Names::OtherStudent, false},
    WriteCase{"AccountsRemindsItsStudent", Role::Accounts, "notifications", Names::OwnStudent, true, "paymentReminder"},
    WriteCase{"AccountsRemindsAnotherSchoolsStudent", Role::Accounts, "notifications", Names::OtherStudent, false,
              "paymentReminder"},
    WriteCase{"AccountsRemindsAnotherSchoolsStudentAccount", Role::Accounts, "notifications", Names::OtherStudentAccount,
              false, "paymentReminder"},
    // Its ledger notices go to its supervisors under its own key and name no student at all.
    WriteCase{"AccountsLedgerNoticeToItsSupervisor", Role::Accounts, "notifications", Names::OwnSupervisor, true,
              "investorPaymentRegistry"},
    WriteCase{"AccountsLedgerNoticeNamingAnotherSchoolsStudent", Role::Accounts, "notifications", Names::OtherStudent,
              false, "investorPaymentRegistry"},
    WriteCase{"AccountsLedgerNoticeToAnotherSchoolsStudentAccount", Role::Accounts, "notifications",
              Names::OtherStudentAccount, false, "investorPaymentRegistry"},
    // The manager: the daily register, payments written back, refunds and notices.
    WriteCase{"ManagerRegistersItsStudent", Role::Manager, "attendance", Names::OwnStudent, true},
    WriteCase{"ManagerRegistersAnotherSchoolsStudent", Role::Manager, "attendance", Names::OtherStudent, false},
    WriteCase{"ManagerWritesBackAPaymentOfAnotherSchoolsStudent", Role::Manager, "tuition_payments", Names::OtherStudent,
              false},
    WriteCase{"ManagerRefundOfAnotherSchoolsStudent", Role::Manager, "tuition_payment_refunds", Names::OtherStudent, false},
    WriteCase{"ManagerNoticeToItsStudent", Role::Manager, "notifications", Names::OwnStudent, true, "managerNotice"},
    WriteCase{"ManagerNoticeToAnotherSchoolsStudent", Role::Manager, "notifications", Names::OtherStudent, false,
              "managerNotice"},
    WriteCase{"ManagerNoticeToAnotherSchoolsStudentAccount", Role::Manager, "notifications", Names::OtherStudentAccount,
              false, "managerNotice"},
    // The teacher: lesson attendance, behaviour notes, grade-change entries and notices.
    WriteCase{"TeacherTakesAttendanceOfItsStudent", Role::Teacher, "attendance", Names::OwnStudent, true},
    WriteCase{"TeacherAttendanceOfAnotherSchoolsStudent", Role::Teacher, "attendance", Names::OtherStudent, false},
    WriteCase{"TeacherAttendanceOfItsStudentIntoAnotherSchool", Role::Teacher, "attendance", Names::OtherSchool, false},
    WriteCase{"TeacherNotesItsStudent", Role::Teacher, "behavior_notes", Names::OwnStudent, true},
    WriteCase{"TeacherNoteOnAnotherSchoolsStudent", Role::Teacher, "behavior_notes", Names::OtherStudent, false},
    WriteCase{"TeacherNoteOnItsStudentIntoAnotherSchool", Role::Teacher, "behavior_notes", Names::OtherSchool, false},
    WriteCase{"TeacherGradeChangeEntryOfAnotherSchoolsStudent", Role::Teacher, "grade_change_logs", Names::OtherStudent,
              false},
    WriteCase{"TeacherQuizNoticeToItsStudent", Role::Teacher, "notifications", Names::OwnStudent, true, "quizMark"},
    WriteCase{"TeacherQuizNoticeToAnotherSchoolsStudent", Role::Teacher, "notifications", Names::OtherStudent, false,
              "quizMark"},
    // The supervisor's notices to students.
    WriteCase{"SupervisorNoticeToItsStudent", Role::Supervisor, "notifications", Names::OwnStudent, true, "monitorNotice"},
    WriteCase{"SupervisorNoticeToAnotherSchoolsStudent", Role::Supervisor, "notifications", Names::OtherStudent, false,
              "monitorNotice"}),
    [](const auto &info) { return std::string(info.param.name); });

// Stored records of school A: one about its own student, and older ones about a student of B.
class CrossSchoolUpdate : public CrossSchoolRecords
{
protected:
    void SetUp() override
    {
        CrossSchoolRecords::SetUp();
        const QString a = SmallWorld::schoolId(School::A);
        const QString ownStudent = SmallWorld::studentId(School::A);
        const QString otherStudent = SmallWorld::studentId(School::B);
        StandIn::seedDocument(u"tuition_payments"_s, u"pay-own"_s,
                              {{u"schoolId"_s, a}, {u"studentId"_s, ownStudent}, {u"amount"_s, 100000}});
        StandIn::seedDocument(u"attendance"_s, u"day-own"_s,
                              {{u"schoolId"_s, a}, {u"studentId"_s, ownStudent}, {u"status"_s, u"present"_s},
                               {u"sectionId"_s, SmallWorld::sectionId(School::A)}});
        StandIn::seedDocument(u"tuition_payment_refunds"_s, u"ref-own"_s,
                              {{u"schoolId"_s, a}, {u"studentId"_s, ownStudent}, {u"amount"_s, 1000}, {u"benefitAmount"_s, 500}});
        StandIn::seedDocument(u"tuition_payment_refunds"_s, u"ref-other"_s,
                              {{u"schoolId"_s, a}, {u"studentId"_s, otherStudent}, {u"amount"_s, 1000}, {u"benefitAmount"_s, 500}});
        // A refund whose student record is gone still clears.
        StandIn::seedDocument(u"tuition_payment_refunds"_s, u"ref-gone"_s,
                              {{u"schoolId"_s, a}, {u"studentId"_s, u"gone"_s}, {u"amount"_s, 1000}, {u"benefitAmount"_s, 500}});
        StandIn::seedDocument(u"transport_assignments"_s, SmallWorld::classmateId(School::B),
                              {{u"schoolId"_s, a}, {u"studentId"_s, SmallWorld::classmateId(School::B)},
                               {u"transportEnabled"_s, true}});
    }

    // A merge of the fields into the stored record, as the caller.
    StandIn::HttpResult change(Role role, const QString &path, const QJsonObject &fields) const
    {
        QJsonObject data = storedData(path);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            data.insert(it.key(), it.value());
        return rest("PATCH", pathFilter(path), world.token(role),
                    QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson(QJsonDocument::Compact));
    }
};

TEST_F(CrossSchoolUpdate, ARecordCannotBeMovedOntoAnotherSchoolsStudent)
{
    const QJsonObject toOtherStudent{{u"studentId"_s, SmallWorld::studentId(School::B)}};
    const QJsonObject toOtherAccount{{u"userUid"_s, world.account(Role::Student, School::B).uid}};
    // refused: answered with an error; else a table without an update rule for the caller, where
    // the change finds no row to change.
    struct Case { const char *name; Role role; const char *path; QJsonObject fields; bool refused; };
    const Case cases[] = {
        {"accounts: payment", Role::Accounts, "tuition_payments/pay-own", toOtherStudent, false},
        {"manager: payment", Role::Manager, "tuition_payments/pay-own", toOtherStudent, false},
        {"manager: register row", Role::Manager, "attendance/day-own", toOtherStudent, true},
        {"manager: register row to an account", Role::Manager, "attendance/day-own", toOtherAccount, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject before = storedData(QString::fromLatin1(c.path));
        const auto r = change(c.role, QString::fromLatin1(c.path), c.fields);
        EXPECT_LT(r.status, 500) << r.body.toStdString();
        if (c.refused)
            EXPECT_GE(r.status, 400) << r.body.toStdString();
        EXPECT_EQ(storedData(QString::fromLatin1(c.path)), before);
    }
    EXPECT_EQ(seenByOtherStudent(u"tuition_payments"_s), 0);
    EXPECT_EQ(seenByOtherStudent(u"attendance"_s), 0);

    // A payment's own change goes through the server's function (within the student's fee); the
    // register's directly.
    BackendProbe::sql("UPDATE public.norvo_documents SET data = data || '{\"tuitionFee\": 1000000}' WHERE path = 'students/"
                      + SmallWorld::studentId(School::A).toUtf8() + "'");
    const auto edited = StandIn::postJson(u"/rest/v1/rpc/norvo_tuition_change_payment_v1"_s,
                                          QJsonObject{{u"p_payment_id"_s, u"pay-own"_s},
                                                      {u"p_change"_s, QJsonObject{{u"amount"_s, 150000}}}},
                                          world.token(Role::Accounts));
    EXPECT_EQ(edited.status, 200) << edited.body.toStdString();
    EXPECT_EQ(storedData(u"tuition_payments/pay-own"_s).value(u"amount"_s).toInt(), 150000);
    EXPECT_LT(change(Role::Manager, u"attendance/day-own"_s, {{u"status"_s, u"absent"_s}}).status, 300);
    EXPECT_EQ(storedData(u"attendance/day-own"_s).value(u"status"_s).toString(), u"absent"_s);
}

TEST_F(CrossSchoolUpdate, TheAccountsDepartmentChangesOnlyRecordsOfItsOwnStudents)
{
    // A refund's benefit is cleared by the server's function, at the refund's and its student's
    // schools only; written directly, nothing changes.
    const auto clear = [&](const QString &refund) {
        return StandIn::postJson(u"/rest/v1/rpc/norvo_refund_benefit_clear_v1"_s, QJsonObject{{u"p_refund_id"_s, refund}},
                                 world.token(Role::Accounts));
    };
    const QJsonObject cleared{{u"amount"_s, 1500}, {u"benefitAmount"_s, 0}, {u"benefitCleared"_s, true}};
    const QJsonObject ownBefore = storedData(u"tuition_payment_refunds/ref-own"_s);
    change(Role::Accounts, u"tuition_payment_refunds/ref-own"_s, cleared);
    EXPECT_EQ(storedData(u"tuition_payment_refunds/ref-own"_s), ownBefore);
    const QJsonObject otherBefore = storedData(u"tuition_payment_refunds/ref-other"_s);
    EXPECT_EQ(clear(u"ref-other"_s).status, 403);
    EXPECT_EQ(storedData(u"tuition_payment_refunds/ref-other"_s), otherBefore);
    const QString otherRide = u"transport_assignments/"_s + SmallWorld::classmateId(School::B);
    const QJsonObject rideBefore = storedData(otherRide);
    change(Role::Accounts, otherRide, {{u"dovraneTransportFee"_s, 250000}});
    EXPECT_EQ(storedData(otherRide), rideBefore);

    EXPECT_EQ(clear(u"ref-own"_s).status, 200);
    EXPECT_TRUE(storedData(u"tuition_payment_refunds/ref-own"_s).value(u"benefitCleared"_s).toBool());
    EXPECT_EQ(clear(u"ref-gone"_s).status, 200);
    EXPECT_TRUE(storedData(u"tuition_payment_refunds/ref-gone"_s).value(u"benefitCleared"_s).toBool());
    EXPECT_TRUE(storedData(u"tuition_payment_refunds/ref-gone"_s).value(u"benefitClearedWithoutStudent"_s).toBool());
    const QString ownRide = u"transport_assignments/"_s + SmallWorld::studentId(School::A);
    EXPECT_LT(change(Role::Accounts, ownRide, {{u"dovraneTransportFee"_s, 250000}}).status, 300);
    EXPECT_EQ(storedData(ownRide).value(u"dovraneTransportFee"_s).toInt(), 250000);
}

// A manager's notice to all students is the one record that reaches students of every school.
TEST_F(CrossSchoolRecords, AManagersNoticeToAllStudentsStillReachesAnotherSchoolsStudent)
{
    const SmallWorld::Account &manager = world.account(Role::Manager);
    const QJsonObject notice{{u"studentId"_s, SmallWorld::studentId(School::B)},
                             {u"userUid"_s, world.account(Role::Student, School::B).uid},
                             {u"schoolId"_s, SmallWorld::schoolId(School::B)},
                             {u"title"_s, u"إشعار"_s},
                             {u"message"_s, u"إلى جميع الطلبة"_s},
                             {u"type"_s, u"managerNotice"_s},
                             {u"targetType"_s, u"allStudents"_s},
                             {u"senderRole"_s, u"manager"_s},
                             {u"sentByUid"_s, manager.uid},
                             {u"isRead"_s, false}};
    const auto r = rest("POST", {}, manager.token, upsertBody(u"notifications"_s, u"all-1"_s, notice));
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    EXPECT_EQ(seenByOtherStudent(u"notifications"_s), 1);
}

} // namespace
