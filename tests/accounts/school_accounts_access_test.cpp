#include "accounts_fixture.h"
#include "services/norvo_document_store.h"

using namespace Qt::StringLiterals;

namespace {

class SchoolAccountsAccess : public AccountsTest {};

TEST_F(SchoolAccountsAccess, TheAccountsDepartmentKeepsTheAccountsOfItsOwnSchoolsOnly)
{
    seedStudent(u"own"_s, u"sch1"_s, {{"tuitionFee", 1000}});
    seedStudent(u"other"_s, u"sch9"_s, {{"tuitionFee", 1000}});

    const auto mine = wait(NorvoDocumentStore::where(u"students"_s, {{u"schoolId"_s, u"sch1"_s}}));
    EXPECT_EQ(mine.size(), 1);
    EXPECT_TRUE(wait(NorvoDocumentStore::where(u"students"_s, {{u"schoolId"_s, u"sch9"_s}})).isEmpty());

    wait(NorvoDocumentStore::set(u"students"_s, u"own"_s, {{u"tuitionPaid"_s, 250}}));
    EXPECT_EQ(stored(u"students"_s, u"own"_s).value(u"tuitionPaid"_s).toInt(), 250);
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"students"_s, u"other"_s, {{u"tuitionPaid"_s, 250}})).isEmpty());
    EXPECT_FALSE(stored(u"students"_s, u"other"_s).contains(u"tuitionPaid"_s));

    wait(NorvoDocumentStore::set(u"tuition_payments"_s, u"p1"_s,
                                 {{u"studentId"_s, u"own"_s}, {u"schoolId"_s, u"sch1"_s}, {u"amount"_s, 250}}, false));
    EXPECT_EQ(stored(u"tuition_payments"_s, u"p1"_s).value(u"amount"_s).toInt(), 250);
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"tuition_payments"_s, u"p2"_s,
                                      {{u"studentId"_s, u"other"_s}, {u"schoolId"_s, u"sch9"_s}, {u"amount"_s, 250}},
                                      false)).isEmpty());
    EXPECT_TRUE(stored(u"tuition_payments"_s, u"p2"_s).isEmpty());
}

TEST_F(SchoolAccountsAccess, AccountantsAreReadByTheirAccountsDepartment)
{
    seedAccountant(u"a1"_s, investorUid, u"سعد"_s);
    seedAccountant(u"a2"_s, u"someone-else"_s, u"ليث"_s);
    const auto accountants = wait(NorvoDocumentStore::all(u"dovrane_accountants"_s));
    ASSERT_EQ(accountants.size(), 1);
    EXPECT_EQ(accountants.first().value(u"name"_s).toString(), u"سعد"_s);
}

} // namespace
