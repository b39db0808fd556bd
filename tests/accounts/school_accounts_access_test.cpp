/*
 * Checks which school documents an accounts department can read and change through the document
 * store. Students of sch1 come back and take an ordinary edit, while those of sch9, paid amounts
 * and payment records are refused. A refused write is checked twice, by the error it returns and
 * by what is stored afterwards.
 */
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
    // Asking for sch9 outright gives an empty list rather than the student seeded above.
    EXPECT_TRUE(wait(NorvoDocumentStore::where(u"students"_s, {{u"schoolId"_s, u"sch9"_s}})).isEmpty());

    // Its own schools' students take its writes, but not of the money the server keeps.
    wait(NorvoDocumentStore::set(u"students"_s, u"own"_s, {{u"guardianPhone"_s, u"07700000000"_s}}));
    EXPECT_EQ(stored(u"students"_s, u"own"_s).value(u"guardianPhone"_s).toString(), u"07700000000"_s);
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"students"_s, u"own"_s, {{u"tuitionPaid"_s, 250}})).isEmpty());
    EXPECT_FALSE(stored(u"students"_s, u"own"_s).contains(u"tuitionPaid"_s));
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"students"_s, u"other"_s, {{u"guardianPhone"_s, u"1"_s}})).isEmpty());
    EXPECT_FALSE(stored(u"students"_s, u"other"_s).contains(u"guardianPhone"_s));

    // Payments are recorded by the server's function only, at any school.
    for (const QString &student : {u"own"_s, u"other"_s}) {
        const QString school = student == u"own"_s ? u"sch1"_s : u"sch9"_s;
        // The record names the student's real school, so a refusal for own cannot be put down to a
        // mismatched school.
        EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"tuition_payments"_s, u"p_"_s + student,
                                          {{u"studentId"_s, student}, {u"schoolId"_s, school}, {u"amount"_s, 250}},
                                          false)).isEmpty());
        EXPECT_TRUE(stored(u"tuition_payments"_s, u"p_"_s + student).isEmpty());
    }
}

TEST_F(SchoolAccountsAccess, AccountantsAreReadByTheirAccountsDepartment)
{
    seedAccountant(u"a1"_s, investorUid, u"سعد"_s);
    // all() is given no owner, yet only the accountant seeded with investorUid may come back.
    seedAccountant(u"a2"_s, u"someone-else"_s, u"ليث"_s);
    const auto accountants = wait(NorvoDocumentStore::all(u"dovrane_accountants"_s));
    ASSERT_EQ(accountants.size(), 1);
    EXPECT_EQ(accountants.first().value(u"name"_s).toString(), u"سعد"_s);
}

} // namespace
