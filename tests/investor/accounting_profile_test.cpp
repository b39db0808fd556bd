// How the accounts department's screens read the signed-in profile and show amounts.

#include "utils/accounting_profile.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Each profile goes through all three readers. The user key is taken from uid, then _documentId,
// then a name, and falls back to a fixed label, so it is not empty even for an empty profile. The
// active school comes from a single-school field when one has text, otherwise from a list holding
// exactly one id.
TEST(AccountingProfileRules, ReadsTheUserKeyAndTheActiveSchool)
{
    struct Case { const char *what; QVariantMap profile; QString key; QStringList ids; QString active; };
    const QVariantList s1s3{u"s1"_s, u"s3"_s};
    // The empty item goes but " s2 " keeps its spaces, unlike a padded schoolId, which is trimmed.
    // Two ids remain, so no school is active.
    const QVariantList withBlank{u"s1"_s, u""_s, u" s2 "_s};
    const Case cases[] = {
        {"uid first", {{u"uid"_s, u"u1"_s}, {u"_documentId"_s, u"d1"_s}, {u"fullName"_s, u"أحمد"_s}}, u"u1"_s, {}, {}},
        {"document id next", {{u"_documentId"_s, u"d1"_s}, {u"name"_s, u"أحمد"_s}}, u"d1"_s, {}, {}},
        {"the name last", {{u"name"_s, u"أحمد"_s}}, u"أحمد"_s, {}, {}},
        {"nothing at all", {}, u"المستثمر"_s, {}, {}},
        {"one school is the active one", {{u"uid"_s, u"u"_s}, {u"schoolIds"_s, QVariantList{u"s1"_s}}}, u"u"_s,
         {u"s1"_s}, u"s1"_s},
        {"a padded schoolId wins over the list", {{u"uid"_s, u"u"_s}, {u"schoolId"_s, u"  s2 "_s}, {u"schoolIds"_s, s1s3}},
         u"u"_s, {u"s1"_s, u"s3"_s}, u"s2"_s},
        {"blank schoolId, then school_id", {{u"uid"_s, u"u"_s}, {u"schoolId"_s, u" "_s}, {u"school_id"_s, u"s4"_s}},
         u"u"_s, {}, u"s4"_s},
        {"currentSchoolId last", {{u"uid"_s, u"u"_s}, {u"currentSchoolId"_s, u"s5"_s}, {u"schoolIds"_s, s1s3}}, u"u"_s,
         {u"s1"_s, u"s3"_s}, u"s5"_s},
        {"two schools and no key", {{u"uid"_s, u"u"_s}, {u"schoolIds"_s, s1s3}}, u"u"_s, {u"s1"_s, u"s3"_s}, {}},
        {"blanks dropped, items not trimmed", {{u"uid"_s, u"u"_s}, {u"schoolIds"_s, withBlank}}, u"u"_s,
         {u"s1"_s, u" s2 "_s}, {}},
        {"not a list", {{u"uid"_s, u"u"_s}, {u"schoolIds"_s, u"s1"_s}}, u"u"_s, {}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AccountingProfile::investorKey(c.profile), c.key) << c.what;
        EXPECT_EQ(AccountingProfile::schoolIds(c.profile), c.ids) << c.what;
        EXPECT_EQ(AccountingProfile::activeAccountingSchoolId(c.profile), c.active) << c.what;
    }
}

// Text that does not parse as a number counts as 0 instead of failing, so a grouped "1,000" reads
// as 0 while surrounding spaces are accepted.
TEST(AccountingProfileRules, ReadsAmountsLenientlyAndShowsThemWhole)
{
    EXPECT_EQ(AccountingProfile::amount(QVariant(1500)), 1500.0);
    EXPECT_EQ(AccountingProfile::amount(u" 2500.5 "_s), 2500.5);
    EXPECT_EQ(AccountingProfile::amount(u"1,000"_s), 0.0);
    EXPECT_EQ(AccountingProfile::amount(QVariant()), 0.0);
    EXPECT_EQ(AccountingProfile::money(1234567.5, u" د.ع"_s), u"1,234,568 د.ع"_s);
    // Halves round away from zero: -2.5 gives -3, where rounding to even would give -2. The unit
    // is appended as passed, so its leading space is the caller's.
    EXPECT_EQ(AccountingProfile::money(-2.5, u" دينار"_s), u"-3 دينار"_s);
    EXPECT_EQ(AccountingProfile::money(999, u" د.ع"_s), u"999 د.ع"_s);
}
