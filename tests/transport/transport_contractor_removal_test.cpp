// The manager's actions on a school's contractors: renaming, deleting with its drivers and links,
// and moving both to another contractor of the school; callers and targets outside the school are
// refused without a change.
#include "transport/transport_service.h"
#include "transport_accounts_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

class TransportContractorRemovalTest : public TransportAccountsTest
{
protected:
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        alpha = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
        beta = makeContractor(u"tr_beta"_s, u"c-beta"_s, {u"sch1"_s});
        makeContractor(u"tr_gamma"_s, u"c-gamma"_s, {u"sch2"_s});
        makeContractor(u"tr_shared"_s, u"c-shared"_s, {u"sch1"_s, u"sch2"_s});
        manager = makeManager(u"mgr_one"_s, u"sch1"_s);
        seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
        seedStudent(u"st2"_s, u"sch1"_s, u"زينب"_s);
        signInAs(alpha);
        driver = wait(TransportService::createDriver(u"c-alpha"_s, u"سائق"_s, {}, u"sch1"_s, {}, {}));
        driverId = driver.value(u"driverId"_s).toString();
        wait(TransportService::assignStudent(u"c-alpha"_s, driverId, u"sch1"_s, u"st1"_s));
        wait(TransportService::assignStudent(u"c-alpha"_s, driverId, u"sch1"_s, u"st2"_s));
        signInAs(manager);
    }

    TransportAccount alpha, beta, manager;
    QVariantMap driver;
    QString driverId;
};

TEST_F(TransportContractorRemovalTest, RenameChangesTheRecordAndTheProfile)
{
    wait(TransportService::renameContractor(u"c-alpha"_s, u"  شركة الطريق  "_s, u"sch1"_s));
    EXPECT_EQ(stored(u"transport_contractors"_s, u"c-alpha"_s).value(u"fullName"_s).toString(), u"شركة الطريق"_s);
    EXPECT_EQ(stored(u"users"_s, alpha.uid).value(u"fullName"_s).toString(), u"شركة الطريق"_s);
    EXPECT_EQ(backendErrorOf(TransportService::renameContractor(u"c-alpha"_s, u"   "_s, u"sch1"_s)),
              u"اكتب اسم المتعهد الجديد"_s);
}

TEST_F(TransportContractorRemovalTest, DeleteRemovesItsDriversAndEndsTheLinks)
{
    wait(TransportService::deleteContractorPermanently(u"c-alpha"_s, u"sch1"_s));
    EXPECT_TRUE(stored(u"transport_contractors"_s, u"c-alpha"_s).isEmpty());
    EXPECT_TRUE(storedIds(u"transport_drivers"_s).isEmpty());
    for (const QString &student : {u"st1"_s, u"st2"_s}) {
        EXPECT_EQ(stored(u"transport_assignments"_s, student).value(u"transportEnabled"_s), QVariant(false));
        EXPECT_EQ(stored(u"students"_s, student).value(u"schoolId"_s).toString(), u"sch1"_s);
    }
    EXPECT_EQ(stored(u"users"_s, alpha.uid).value(u"isActive"_s), QVariant(false));
    EXPECT_EQ(stored(u"users"_s, driver.value(u"uid"_s).toString()).value(u"isActive"_s), QVariant(false));
    EXPECT_FALSE(stored(u"transport_contractors"_s, u"c-beta"_s).isEmpty());
}

TEST_F(TransportContractorRemovalTest, TransferMovesDriversAndLinksToTheTarget)
{
    wait(TransportService::transferAndDeleteContractor(u"c-alpha"_s, u"sch1"_s, u"c-beta"_s));
    EXPECT_TRUE(stored(u"transport_contractors"_s, u"c-alpha"_s).isEmpty());
    EXPECT_EQ(stored(u"transport_drivers"_s, driverId).value(u"contractorId"_s).toString(), u"c-beta"_s);
    EXPECT_EQ(stored(u"users"_s, driver.value(u"uid"_s).toString()).value(u"contractorId"_s).toString(), u"c-beta"_s);
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"contractorId"_s).toString(), u"c-beta"_s);
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"transportEnabled"_s), QVariant(true));

    // The receiving contractor now works with them.
    signInAs(beta);
    const QList<QVariantMap> drivers = wait(TransportService::contractorDrivers(u"c-beta"_s, u"sch1"_s));
    ASSERT_EQ(drivers.size(), 1);
    EXPECT_EQ(drivers.first().value(u"driverId"_s).toString(), driverId);
    EXPECT_EQ(wait(TransportService::contractorDriverStudents(u"c-beta"_s, driverId, u"sch1"_s)).size(), 2);
    wait(TransportService::removeStudentForContractor(u"c-beta"_s, u"sch1"_s, u"st1"_s));
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"transportEnabled"_s), QVariant(false));
}

// The counts the manager's procedure answers: only running links count, and an ended link stays
// ended (moved to the target on a transfer).
struct ContractorCountCase
{
    const char *action;
    const char *endedLinkContractor;
};

class TransportContractorCountTest : public TransportContractorRemovalTest,
                                     public ::testing::WithParamInterface<ContractorCountCase>
{
};

TEST_P(TransportContractorCountTest, CountsTheRunningLinksAndLeavesAnEndedOneEnded)
{
    const ContractorCountCase &c = GetParam();
    signInAs(alpha);
    wait(TransportService::removeStudentForContractor(u"c-alpha"_s, u"sch1"_s, u"st2"_s));
    signInAs(manager);
    const QVariantMap arguments{{u"p_action"_s, QString::fromUtf8(c.action)},
                                {u"p_school_id"_s, u"sch1"_s},
                                {u"p_contractor_id"_s, u"c-alpha"_s},
                                {u"p_target_contractor_id"_s, u"c-beta"_s}};
    const QVariantMap answer =
        wait(NorvoBackend::instance().rest().rpc(u"norvo_manage_transport_contractor"_s, arguments)).toMap();
    EXPECT_EQ(answer.value(u"movedDrivers"_s).toInt(), 1);
    EXPECT_EQ(answer.value(u"affectedStudents"_s).toInt(), 1);
    const QVariantMap ended = stored(u"transport_assignments"_s, u"st2"_s);
    EXPECT_EQ(ended.value(u"transportEnabled"_s), QVariant(false));
    EXPECT_EQ(ended.value(u"contractorId"_s).toString(), QString::fromUtf8(c.endedLinkContractor));
}

INSTANTIATE_TEST_SUITE_P(Actions, TransportContractorCountTest,
                         ::testing::Values(ContractorCountCase{"delete", "c-alpha"},
                                           ContractorCountCase{"transfer", "c-beta"}),
                         [](const auto &info) { return std::string(info.param.action); });

// Refusals of the manager's procedure: each leaves every record as it was.
struct ContractorRefusalCase
{
    const char *name;
    bool otherSchoolsManager;
    const char *action;
    const char *contractor;
    const char *target;
    const char *message;
};

class TransportContractorRefusalTest : public TransportContractorRemovalTest,
                                       public ::testing::WithParamInterface<ContractorRefusalCase>
{
};

TEST_P(TransportContractorRefusalTest, IsRefusedAndChangesNothing)
{
    const ContractorRefusalCase &c = GetParam();
    if (c.otherSchoolsManager)
        signInAs(makeManager(u"mgr_two"_s, u"sch2"_s));
    const QByteArray before = allStoredText();
    QVariantMap arguments{{u"p_action"_s, QString::fromUtf8(c.action)},
                          {u"p_school_id"_s, u"sch1"_s},
                          {u"p_contractor_id"_s, QString::fromUtf8(c.contractor)},
                          {u"p_target_contractor_id"_s, c.target ? QVariant(QString::fromUtf8(c.target)) : QVariant()},
                          {u"p_new_name"_s, u"اسم"_s}};
    EXPECT_EQ(backendErrorOf(NorvoBackend::instance().rest().rpc(u"norvo_manage_transport_contractor"_s, arguments)),
              QString::fromUtf8(c.message));
    EXPECT_EQ(allStoredText(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, TransportContractorRefusalTest,
    ::testing::Values(
        ContractorRefusalCase{"ManagerOfAnotherSchool", true, "delete", "c-alpha", nullptr, "هذه المدرسة ليست ضمن مدارسك"},
        ContractorRefusalCase{"ContractorOfAnotherSchool", false, "delete", "c-gamma", nullptr,
                              "المتعهد ليس من متعهدي هذه المدرسة"},
        ContractorRefusalCase{"TargetOfAnotherSchool", false, "transfer", "c-alpha", "c-gamma",
                              "المتعهد المستلم ليس من متعهدي هذه المدرسة"},
        ContractorRefusalCase{"TargetMissing", false, "transfer", "c-alpha", nullptr,
                              "المتعهد المستلم ليس من متعهدي هذه المدرسة"},
        ContractorRefusalCase{"TargetItself", false, "transfer", "c-alpha", "c-alpha", "اختر متعهداً آخر لنقل السائقين إليه"},
        ContractorRefusalCase{"SharedContractor", false, "delete", "c-shared", nullptr,
                              "متعاقد مشترك بين عدة مدارس - الربط من مدير النظام"},
        ContractorRefusalCase{"UnknownAction", false, "archive", "c-alpha", nullptr, "إجراء غير معروف على المتعهد"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransportContractorRemovalTest, AContractorCannotRemoveItself)
{
    signInAs(alpha);
    const QByteArray before = allStoredText();
    EXPECT_EQ(backendErrorOf(TransportService::deleteContractorPermanently(u"c-alpha"_s, u"sch1"_s)),
              u"إدارة المتعهدين متاحة لمدير المدرسة فقط"_s);
    EXPECT_EQ(allStoredText(), before);
}
