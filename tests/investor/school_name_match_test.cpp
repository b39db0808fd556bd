// How a student record is matched to a school by id or by the school's name.

#include "utils/school_name_match.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Letter folding and word removal work together here: "مدرســـة" is recognised as a generic word
// only once its stretching strokes are gone, while "مؤسسة" is no generic word and is merely folded
// to "موسسه". A name made up of generic words alone ends as an empty text, not as its original.
TEST(SchoolNameMatchRules, CanonicalNamesDropLetterFormsMarksAndGenericWords)
{
    struct Case { QString name; QString canonical; };
    const Case cases[] = {
        {u"  ثانويّة   النور  للبنين "_s, u"النور"_s},
        {u"مدرسة الأمل الأهلية"_s, u"الامل"_s},
        {u"إعدادية الرافدين"_s, u"الرافدين"_s},
        // "اعدادية" is taken out first, so the article of "الاعدادية" stays.
        {u"الإعدادية المركزية"_s, u"ال المركزيه"_s},
        {u"مدرســـة دار الهدى"_s, u"دار الهدي"_s},
        {u"مؤسسة"_s, u"موسسه"_s},
        {u"مدرسة"_s, u""_s},
        {u""_s, u""_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SchoolNameMatch::canonical(c.name), c.canonical) << c.name.toStdString();
}

// Containment counts in both directions and needs three characters of the shorter canonical name:
// "نور" has three and is found inside "النور الجديده", while "مدرسة أب" shrinks to "اب" and is
// refused against "ابجد". Two empty canonical names are equal as texts but still do not match.
TEST(SchoolNameMatchRules, SameNamesAreEqualOrContainAtLeastThreeCharacters)
{
    struct Case { QString a; QString b; bool same; };
    const Case cases[] = {
        {u"ثانوية النور للبنين"_s, u"مدرسة النور"_s, true},
        {u"النور"_s, u"النور الاهلية الجديدة"_s, true},
        {u"النور الجديدة"_s, u"نور"_s, true},
        {u"مدرسة أب"_s, u"مدرسة أبجد"_s, false},   // two letters are too few to be contained
        {u"مدرسة"_s, u"مدرسة"_s, false},           // nothing left of either
        {u"الامل"_s, u"النور"_s, false},
        {u""_s, u"النور"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SchoolNameMatch::same(c.a, c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
}

// Padding is trimmed both in single fields and in list items. A plain text under schoolIds is not
// taken as a list of one, and inside the school map a filled id settles the answer, so s2 there
// hides a matching schoolId.
TEST(SchoolNameMatchRules, IdsMatchByFieldListOrSchoolMap)
{
    struct Case { const char *what; QVariantMap student; bool matches; };
    const Case cases[] = {
        {"schoolId padded", {{u"schoolId"_s, u" s1 "_s}}, true},
        {"school_id", {{u"school_id"_s, u"s1"_s}}, true},
        {"currentSchoolId", {{u"currentSchoolId"_s, u"s1"_s}}, true},
        {"another school", {{u"schoolId"_s, u"s2"_s}}, false},
        {"in schoolIds", {{u"schoolIds"_s, QVariantList{u"s2"_s, u" s1"_s}}}, true},
        {"in school_ids", {{u"school_ids"_s, QStringList{u"s1"_s}}}, true},
        {"schoolIds not a list", {{u"schoolIds"_s, u"s1"_s}}, false},
        {"school map id", {{u"school"_s, QVariantMap{{u"id"_s, u"s1"_s}}}}, true},
        {"school map schoolId", {{u"school"_s, QVariantMap{{u"schoolId"_s, u"s1"_s}}}}, true},
        {"school map id wins over schoolId", {{u"school"_s, QVariantMap{{u"id"_s, u"s2"_s}, {u"schoolId"_s, u"s1"_s}}}}, false},
        {"school as text", {{u"school"_s, u"s1"_s}}, false},
        {"nothing", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SchoolNameMatch::idMatches(c.student, u"s1"_s), c.matches) << c.what;
}
