/*
 * Checks how GradeDataService reads and orders plain rows, and what its writes leave in the
 * document store. The row rules run without a fixture, while the other tests act as a signed-in
 * manager: they seed documents, wait for each call to finish, then read the documents back. What
 * has to survive a call is checked as closely as what has to change.
 */
#include "ui_fixture.h"

#include "school/grade_data_service.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"

#include <QJsonArray>

namespace {


// Numbers lose their fraction toward zero (2.7 gives 2, -1.5 gives -1), but text must be a whole
// number in ASCII digits once trimmed, so "2.5" and "٣" fall back to 9999. A bool is not taken as
// 1.
TEST(GradeRowRules, SortOrderIsReadLeniently)
{
    struct Case { QVariant stored; int order; };
    const Case cases[] = {
        {QVariant(qlonglong(3)), 3}, {QVariant(u"3"_s), 3}, {QVariant(u" 7 "_s), 7}, {QVariant(2.7), 2},
        {QVariant(-1.5), -1},        {QVariant(u"x"_s), 9999}, {QVariant(u"٣"_s), 9999}, {QVariant(), 9999},
        {QVariant(u"2.5"_s), 9999},  {QVariant(true), 9999},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GradeDataService::sortOrderOf(c.stored), c.order) << c.stored.toString().toStdString();
}

TEST(GradeRowRules, SubjectsGoBySortOrderThenName)
{
    QList<QVariantMap> rows{{{u"subject"_s, u"ب"_s}, {u"sortOrder"_s, u"x"_s}},
                            {{u"subject"_s, u"أ"_s}},
                            {{u"subject"_s, u"ج"_s}, {u"sortOrder"_s, 2.7}},
                            {{u"subject"_s, u"د"_s}, {u"sortOrder"_s, u"3"_s}}};
    // The orders read as 9999, 9999, 2 and 3. The two rows tied at 9999 are seeded in reverse name
    // order, so sorting by number alone, even stably, would leave them wrong.
    GradeDataService::sortSubjects(rows);
    QStringList order;
    for (const QVariantMap &row : rows)
        order << row.value(u"subject"_s).toString();
    EXPECT_EQ(order, (QStringList{u"ج"_s, u"د"_s, u"أ"_s, u"ب"_s}));
}

class GradeDataServiceTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        seedAccount(u"grade_service"_s, u"secret-pass-1"_s, {{u"role"_s, u"manager"_s}, {"schoolIds", kTestSchools}});
        signInAs(u"grade_service"_s, u"secret-pass-1"_s);
    }
};

TEST_F(GradeDataServiceTest, AddStampsItsOwnTimesAndUpdateKeepsUnnamedFields)
{
    const QString id = wait(GradeDataService::addGrade(
        {{u"name"_s, u"الأول"_s}, {u"subject"_s, u"رياضيات"_s}, {u"isGradeHeader"_s, false}, {u"schoolId"_s, u"s1"_s},
         {u"createdAt"_s, u"1999-01-01T00:00:00.000Z"_s}}));
    QVariantMap row = stored(u"grades"_s, id);
    // A createdAt passed in by the caller must not reach the stored row.
    EXPECT_NE(row.value(u"createdAt"_s), u"1999-01-01T00:00:00.000Z"_s);
    EXPECT_EQ(row.value(u"createdAt"_s), row.value(u"updatedAt"_s));

    // Only two fields are passed here; the others must come through the update unchanged.
    wait(GradeDataService::updateGrade(id, {{u"subject"_s, u"علوم"_s}, {u"sortOrder"_s, 2}}));
    row = stored(u"grades"_s, id);
    EXPECT_EQ(row.value(u"subject"_s), u"علوم"_s);
    EXPECT_EQ(row.value(u"name"_s), u"الأول"_s);
    EXPECT_EQ(row.value(u"schoolId"_s), u"s1"_s);
    EXPECT_EQ(row.value(u"isGradeHeader"_s), false);

    // No section was seeded for this grade, so the call has to complete with 0 rather than fail.
    EXPECT_EQ(wait(GradeDataService::updateSubjectAcrossSections(id, u"علوم"_s)), 0);
}

TEST_F(GradeDataServiceTest, CleanupRemovesOnlyTheSchoolsLegacyMainSections)
{
    struct Case { QString id; QJsonObject section; bool removed; };
    // A section goes if its flag is the boolean true, or if its name is missing or blank after
    // trimming. The text "true" is no flag, and a blank name in s2 is outside the school being
    // cleaned.
    const Case cases[] = {
        {u"flagged"_s, {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"أ"_s}, {u"isNoSection"_s, true}}, true},
        {u"blank"_s, {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"   "_s}, {u"isNoSection"_s, false}}, true},
        {u"nameless"_s, {{u"schoolId"_s, u"s1"_s}}, true},
        {u"named"_s, {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"ب"_s}, {u"isNoSection"_s, false}}, false},
        {u"textFlag"_s, {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"ج"_s}, {u"isNoSection"_s, u"true"_s}}, false},
        {u"elsewhere"_s, {{u"schoolId"_s, u"s2"_s}, {u"name"_s, u""_s}}, false},
    };
    for (const Case &c : cases)
        StandIn::seedDocument(u"sections"_s, c.id, c.section);
    // These point at a section that is removed, or at none. Cleanup deletes section documents
    // alone and does not cascade to what refers to them.
    StandIn::seedDocument(u"students"_s, u"st1"_s, {{u"sectionId"_s, u"flagged"_s}});
    StandIn::seedDocument(u"students"_s, u"st2"_s, {{u"sectionId"_s, u""_s}});
    StandIn::seedDocument(u"marks"_s, u"m1"_s, {{u"sectionId"_s, u"flagged"_s}});

    wait(GradeDataService::cleanupLegacyMainSections(u"s1"_s));
    for (const Case &c : cases)
        EXPECT_EQ(stored(u"sections"_s, c.id).isEmpty(), c.removed) << c.id.toStdString();
    EXPECT_FALSE(stored(u"students"_s, u"st1"_s).isEmpty());
    EXPECT_FALSE(stored(u"students"_s, u"st2"_s).isEmpty());
    EXPECT_FALSE(stored(u"marks"_s, u"m1"_s).isEmpty());
}

TEST_F(GradeDataServiceTest, AnEmptyIdTouchesNoSectionOfAnyGrade)
{
    // Sections and students that name no grade or school must not be taken for one.
    StandIn::seedDocument(u"sections"_s, u"loose"_s, {{u"name"_s, u""_s}, {u"gradeId"_s, u""_s}, {u"schoolId"_s, u""_s},
                                                      {u"subject"_s, u"قديم"_s}});
    StandIn::seedDocument(u"students"_s, u"st"_s, {{u"sectionId"_s, u"loose"_s}});
    // A blank id counts as empty. A plain equality query for "" would match the loose section, so
    // the call must end in an error instead.
    EXPECT_FALSE(norvoErrorOf(GradeDataService::deleteGradeCascade(u"  "_s)).isEmpty());
    EXPECT_FALSE(norvoErrorOf(GradeDataService::updateSubjectAcrossSections(QString(), u"جديد"_s)).isEmpty());
    wait(GradeDataService::cleanupLegacyMainSections(QString()));
    EXPECT_EQ(stored(u"sections"_s, u"loose"_s).value(u"subject"_s), u"قديم"_s);
    EXPECT_FALSE(stored(u"students"_s, u"st"_s).isEmpty());
}

} // namespace
