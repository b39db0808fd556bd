#include "session_fixture.h"
#include "utils/grade_creation_order.h"
#include "utils/grade_order.h"

#include <algorithm>

namespace {

struct NameCase
{
    QString name;
    int rank;
};

void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << c.name.toStdString();
}

class AcademicGradeOrder : public ::testing::TestWithParam<NameCase> {};

TEST_P(AcademicGradeOrder, RanksNamesByTheirWords)
{
    EXPECT_EQ(academicGradeOrder(GetParam().name), GetParam().rank) << GetParam().name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Names, AcademicGradeOrder, ::testing::Values(
    NameCase{u"الأول الابتدائي"_s, 1},
    NameCase{u"الثاني الابتدائي"_s, 2},
    NameCase{u"السادس الابتدائي"_s, 6},
    NameCase{u"الاول متوسطة"_s, 101},
    NameCase{u"الثالث المتوسط"_s, 103},
    NameCase{u"الرابع الأدبي"_s, 208},
    NameCase{u"الرابع العلمي"_s, 209},
    NameCase{u"الخامس الأدبي"_s, 210},
    NameCase{u"الخامس العلمي"_s, 211},
    NameCase{u"السادس العلمي"_s, 213},
    NameCase{u"السادس الاعدادي"_s, 306},
    NameCase{u"الثاني"_s, 302},
    NameCase{u"روضة"_s, 9999},
    NameCase{u"ابتدائي"_s, 99},
    NameCase{u"متوسط"_s, 199},
    NameCase{u"أدبي"_s, 398},
    NameCase{u"علمي"_s, 399},
    // Diacritics, tatweel, alef forms, alef maksura, case and blanks do not change the order.
    NameCase{u"  الأَوَّلُ   الابتدائيّ "_s, 1},
    NameCase{u"الخـــامس العلمي"_s, 211},
    NameCase{u"الثانى الابتدائى"_s, 2},
    NameCase{u"الإول المتوسط"_s, 101},
    NameCase{u"آول"_s, 301}));

TEST(GradeNameNormalisation, WritingsOfOneNameAreEqual)
{
    const QString plain = normalizeGradeName(u"الأول المتوسط"_s);
    EXPECT_EQ(plain, u"الاول المتوسط"_s);
    for (const QString &other : {u"الأَوَّل المتوسط"_s, u"الإول  المتوسط"_s, u"  الآول\tالمتوسط "_s, u"الأولـ المتوسط"_s})
        EXPECT_EQ(normalizeGradeName(other), plain) << other.toStdString();
    EXPECT_EQ(normalizeGradeName(u"مستوى"_s), u"مستوي"_s);
    EXPECT_EQ(normalizeGradeName(u"GRADE One"_s), u"grade one"_s);
    // Trimming comes before the removals: a leading tatweel leaves its blank behind.
    EXPECT_EQ(normalizeGradeName(u"\u0640 الأول"_s), u" الاول"_s);
}

QVariantMap grade(const QString &id, const QVariantMap &fields)
{
    QVariantMap doc = fields;
    doc.insert(u"_documentId"_s, id);
    return doc;
}

struct CreationCase
{
    const char *what;
    QList<QVariantMap> documents;
    QStringList names;
    QStringList sorted;
};

void PrintTo(const CreationCase &c, std::ostream *out)
{
    *out << c.what;
}

class GradeCreationOrderSort : public ::testing::TestWithParam<CreationCase>
{
protected:
    void TearDown() override { GradeCreationOrder::rankDocuments({}); }
};

TEST_P(GradeCreationOrderSort, SortsByCreationThenAcademicThenText)
{
    GradeCreationOrder::rankDocuments(GetParam().documents);
    QStringList names = GetParam().names;
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    EXPECT_EQ(names, GetParam().sorted) << GetParam().what;
}

const QString t1 = u"2024-01-01T08:00:00.000Z"_s;
const QString t2 = u"2024-02-01T08:00:00.000Z"_s;
const QString t3 = u"2024-03-01T08:00:00.000Z"_s;

INSTANTIATE_TEST_SUITE_P(Cases, GradeCreationOrderSort, ::testing::Values(
    CreationCase{"created grades first, in creation order, whatever their academic order",
                 {grade(u"g1"_s, {{u"_createdAt"_s, t2}, {u"name"_s, u"الثاني الابتدائي"_s}}),
                  grade(u"g2"_s, {{u"_createdAt"_s, t1}, {u"name"_s, u"السادس العلمي"_s}})},
                 {u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s, u"السادس العلمي"_s},
                 {u"السادس العلمي"_s, u"الثاني الابتدائي"_s, u"الأول الابتدائي"_s}},
    CreationCase{"another writing of a created name shares its rank",
                 {grade(u"g1"_s, {{u"_createdAt"_s, t1}, {u"name"_s, u"الأول المتوسط"_s}}),
                  grade(u"g2"_s, {{u"_createdAt"_s, t2}, {u"name"_s, u"الخامس العلمي"_s}})},
                 {u"الخامس العلمي"_s, u"الاوَّل  المتوسط"_s},
                 {u"الاوَّل  المتوسط"_s, u"الخامس العلمي"_s}},
    CreationCase{"dated before undated, undated by document id",
                 {grade(u"b"_s, {{u"_createdAt"_s, u""_s}, {u"name"_s, u"روضة ب"_s}}),
                  grade(u"a"_s, {{u"_createdAt"_s, u"not a date"_s}, {u"name"_s, u"روضة أ"_s}}),
                  grade(u"c"_s, {{u"_createdAt"_s, u"2023-05-05"_s}, {u"name"_s, u"تمهيدي"_s}})},
                 {u"روضة ب"_s, u"روضة أ"_s, u"تمهيدي"_s},
                 {u"تمهيدي"_s, u"روضة أ"_s, u"روضة ب"_s}},
    CreationCase{"createdAt counts only when the map has no _createdAt key",
                 {grade(u"a"_s, {{u"createdAt"_s, t3}, {u"name"_s, u"أ"_s}}),
                  grade(u"b"_s, {{u"_createdAt"_s, t2}, {u"name"_s, u"ب"_s}}),
                  grade(u"c"_s, {{u"_createdAt"_s, u""_s}, {u"createdAt"_s, t1}, {u"name"_s, u"ج"_s}})},
                 {u"ج"_s, u"أ"_s, u"ب"_s},
                 {u"ب"_s, u"أ"_s, u"ج"_s}},
    CreationCase{"times with a zone compare as instants",
                 {grade(u"a"_s, {{u"_createdAt"_s, u"2024-01-01T10:00:00+05:00"_s}, {u"name"_s, u"أ"_s}}),
                  grade(u"b"_s, {{u"_createdAt"_s, u"2024-01-01T06:00:00Z"_s}, {u"name"_s, u"ب"_s}})},
                 {u"ب"_s, u"أ"_s},
                 {u"أ"_s, u"ب"_s}},
    CreationCase{"the earlier of two documents of one name gives its rank",
                 {grade(u"late"_s, {{u"_createdAt"_s, t3}, {u"name"_s, u"ب"_s}}),
                  grade(u"x"_s, {{u"_createdAt"_s, t2}, {u"name"_s, u"أ"_s}}),
                  grade(u"early"_s, {{u"_createdAt"_s, t1}, {u"name"_s, u"ب"_s}})},
                 {u"أ"_s, u"ب"_s},
                 {u"ب"_s, u"أ"_s}},
    CreationCase{"unranked names of one academic number by raw text",
                 {},
                 {u"الأول الابتدائي"_s, u"الأول  الابتدائي"_s},
                 {u"الأول  الابتدائي"_s, u"الأول الابتدائي"_s}}));

TEST(GradeCreationRanks, NameFallsBackToGradeNameAndNamelessDocumentsUseNoRank)
{
    GradeCreationOrder::rankDocuments({
        grade(u"a"_s, {{u"_createdAt"_s, t1}, {u"gradeName"_s, u"الأول الابتدائي"_s}}),
        grade(u"b"_s, {{u"_createdAt"_s, t2}}),
        grade(u"c"_s, {{u"_createdAt"_s, t3}, {u"name"_s, u"الثاني الابتدائي"_s}}),
        grade(u"d"_s, {{u"_createdAt"_s, t3}, {u"name"_s, u"الأوَّل الابتدائي"_s}}),
    });
    EXPECT_EQ(GradeCreationOrder::rankOf(u"الاول الابتدائي"_s), 0);
    EXPECT_EQ(GradeCreationOrder::rankOf(u"الثاني الابتدائي"_s), 1);
    EXPECT_FALSE(GradeCreationOrder::rankOf(u"الثالث الابتدائي"_s).has_value());
    GradeCreationOrder::rankDocuments({});
    EXPECT_FALSE(GradeCreationOrder::rankOf(u"الاول الابتدائي"_s).has_value());
}

class GradeCreationOrderLoad : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The administrator, who reads the grades of every school.
        seedUser(account(email(u"grades.reader"_s), u"secret-1"_s), {{"role", "superAdmin"}});
        wait(AuthService::auth().signInWithEmailAndPassword(email(u"grades.reader"_s), u"secret-1"_s));
    }
    void TearDown() override
    {
        GradeCreationOrder::rankDocuments({});
        SessionTest::TearDown();
    }
};

TEST_F(GradeCreationOrderLoad, RanksTheStoredGradesAndKeepsThemWhenARereadFails)
{
    StandIn::seedDocument(u"grades"_s, u"g-late"_s, {{"name", u"الأول الابتدائي"_s}, {"createdAt", t3}});
    StandIn::seedDocument(u"grades"_s, u"g-deleted"_s, {{"name", u"الثالث الابتدائي"_s}, {"_deleted", true}});
    wait(GradeCreationOrder::initialize());
    StandIn::seedDocument(u"grades"_s, u"g-second"_s, {{"name", u"السادس العلمي"_s}});
    ASSERT_EQ(GradeCreationOrder::rankOf(u"الأول الابتدائي"_s), 0);
    EXPECT_FALSE(GradeCreationOrder::rankOf(u"السادس العلمي"_s).has_value()); // created after the load
    EXPECT_FALSE(GradeCreationOrder::rankOf(u"الثالث الابتدائي"_s).has_value()); // soft-deleted
    EXPECT_LT(compareAcademicGrades(u"الأول الابتدائي"_s, u"السادس العلمي"_s), 0);

    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500);
    wait(GradeCreationOrder::initialize()); // never fails
    EXPECT_EQ(GradeCreationOrder::rankOf(u"الأول الابتدائي"_s), 0);
    EXPECT_FALSE(GradeCreationOrder::rankOf(u"السادس العلمي"_s).has_value());

    wait(GradeCreationOrder::initialize());
    // The row's creation time counts, not the createdAt field that the map's _createdAt hides.
    EXPECT_EQ(GradeCreationOrder::rankOf(u"الأول الابتدائي"_s), 0);
    EXPECT_EQ(GradeCreationOrder::rankOf(u"السادس العلمي"_s), 1);
}

} // namespace
