/*
 * Checks how sections of a grade are listed, moved, added, renamed and deleted. The first tests
 * pass hand-made rows to functions that need no store; the others sign in a manager, seed
 * documents, wait for a service call and read the documents back. Refused calls are checked
 * through their error message and through the store being unchanged. Most seeded data comes in
 * pairs, one section to be changed and a neighbour that must stay as it was.
 */
#include "ui_fixture.h"

#include "services/norvo_document_store.h"
#include "school/section_service.h"

#include <QJsonObject>

#include <QJsonArray>

namespace {


// Keeps the order of the rows, which is what the ordering tests compare. A row without a name
// would show up as an empty string, not vanish.
QStringList namesOf(const QList<QVariantMap> &sections)
{
    QStringList names;
    for (const QVariantMap &section : sections)
        names << section.value(u"name"_s).toString();
    return names;
}

// With no sortOrder given the key is left out, so a missing number can be told apart from 0. The
// map is taken by value, so callers' data is not changed.
QVariantMap section(const QString &name, const QVariant &sortOrder = {}, QVariantMap more = {})
{
    more.insert(u"name"_s, name);
    if (sortOrder.isValid())
        more.insert(u"sortOrder"_s, sortOrder);
    return more;
}

TEST(SectionOrder, LeavesOutLegacyMainSectionsAndSortsLeniently)
{
    const QList<QVariantMap> sections{
        section(u"ب"_s, 1),
        section(u"أ"_s, 1),
        section(u"ج"_s, u"7"_s),
        section(u"د"_s, 2.9),
        section(u"هـ"_s),                                      // no number: 9999
        section(u"و"_s, 9998),
        section(u"قديم"_s, 0, {{u"isNoSection"_s, true}}),
        section(u"   "_s, 0),
        section(QString(), 0),
    };
    // Six of nine rows remain; the one marked isNoSection and the two with blank names drop out
    // despite their number 0. The two rows numbered 1 are ordered by name, 2.9 comes before the
    // text "7", and 9998 before the row without a number. No row has a gradeName, so outside
    // subject mode the grade argument does not filter.
    EXPECT_EQ(namesOf(SectionService::listedSections(sections, false, u"الأول"_s)),
              (QStringList{u"أ"_s, u"ب"_s, u"د"_s, u"ج"_s, u"و"_s, u"هـ"_s}));
}

TEST(SectionOrder, SubjectModeKeepsOnlyRosterSectionsOfTheGradeName)
{
    const QList<QVariantMap> sections{
        section(u"أ"_s, 0, {{u"gradeName"_s, u"الأول"_s}, {u"subject"_s, u""_s}}),
        section(u"ب"_s, 1, {{u"gradeName"_s, u"الثاني"_s}}),
        section(u"ج"_s, 2, {{u"gradeName"_s, u"الأول"_s}, {u"subject"_s, u"رياضيات"_s}}),
        section(u"د"_s, 3, {{u"gradeName"_s, u"الأول"_s}, {u"rosterSectionId"_s, u"s1"_s}}),
        section(u"هـ"_s, 4, {{u"gradeName"_s, u"الأول"_s}, {u"rosterSectionId"_s, u"  "_s}}),
    };
    // ب belongs to another grade, ج has a subject and د points to a roster section, so all three
    // drop out. هـ stays because a rosterSectionId of blanks counts as none.
    EXPECT_EQ(namesOf(SectionService::listedSections(sections, true, u"الأول"_s)), (QStringList{u"أ"_s, u"هـ"_s}));
    // The same rows with subject mode off are all listed, whatever their grade or subject.
    EXPECT_EQ(SectionService::listedSections(sections, false, u"الأول"_s).size(), 5);
}

TEST(SectionOrder, PathTitleFallsBackToTheScreensGradeName)
{
    // The section's own gradeName wins over the "x" passed in.
    EXPECT_EQ(SectionService::pathTitle({{u"name"_s, u"أ"_s}, {u"gradeName"_s, u"الأول"_s}}, u"x"_s, u"رياضيات"_s),
              u"الأول / أ / رياضيات"_s);
    // Without a gradeName the argument is used, and an empty subject leaves no trailing separator.
    EXPECT_EQ(SectionService::pathTitle({{u"name"_s, u"ب"_s}}, u"الثاني"_s, QString()), u"الثاني / ب"_s);
}

// A signed-in manager and a grade row "g1" of school "sch1".
class SectionServiceTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The account must be seeded before it can sign in, and its record carries the schools the
        // manager belongs to.
        seedAccount(u"manager1"_s, u"secret-1"_s, {{"role", "manager"}, {"fullName", "مدير"}, {"schoolIds", kTestSchools}});
        signInAs(u"manager1"_s, u"secret-1"_s);
        StandIn::seedDocument(u"grades"_s, u"g1"_s,
                              {{"name", "الأول"}, {"subject", ""}, {"isGradeHeader", true}, {"schoolId", "sch1"},
                               {"schoolName", "مدرسة النور"}});
    }

    static void seedSection(const QString &id, QJsonObject data)
    {
        // gradeId falls back to "g1" when the caller gives none, whereas gradeName and schoolId
        // are overwritten in any case.
        if (!data.contains("gradeId"))
            data.insert("gradeId", "g1");
        data.insert("gradeName", "الأول");
        data.insert("schoolId", "sch1");
        StandIn::seedDocument(u"sections"_s, id, data);
    }

    // A record filed under the section in each collection that carries one: "<collection>-<sectionId>-<n>".
    static void seedDependants(const QString &sectionId, int students)
    {
        // The counter keeps student ids distinct. The old section name "قديم" makes a later rename
        // visible.
        for (int i = 0; i < students; ++i)
            StandIn::seedDocument(u"students"_s, u"students-%1-%2"_s.arg(sectionId).arg(i),
                                  {{"fullName", u"طالب %1"_s.arg(i)}, {"sectionId", sectionId}, {"sectionName", "قديم"}, {"schoolId", "sch1"}});
        // One record each is enough here. The rename test looks up the id ending in "-0" in every
        // collection, so it needs at least one student as well.
        for (const char *collection : {"marks", "attendance", "behavior_notes"})
            StandIn::seedDocument(QString::fromLatin1(collection), u"%1-%2-0"_s.arg(QString::fromLatin1(collection), sectionId),
                                  {{"sectionId", sectionId}, {"sectionName", "قديم"}, {"schoolId", "sch1"}});
    }

    // Goes through the service's own listing, so a position in the result is the position
    // moveSection expects.
    QList<QVariantMap> listedOfGrade(const QString &gradeId = u"g1"_s)
    {
        return SectionService::listedSections(wait(NorvoDocumentStore::where(u"sections"_s, {{u"gradeId"_s, gradeId}})),
                                              false, u"الأول"_s);
    }
};

TEST_F(SectionServiceTest, MovingRenumbersSortOrderSoThatOnlyThePairChangesPlaces)
{
    struct Seed { const char *id; const char *name; QJsonValue sortOrder; };
    // position is an index into the listed order, and step is -1 for up or 1 for down. order and
    // numbers are what a fresh listing must give afterwards.
    struct Case { const char *what; QList<Seed> seeds; int position; int step; QStringList order; QList<int> numbers; };
    // Swapping stored numbers would not do: in the second case all are 3, and in the first one is
    // missing. Moving index 2 up in أ, ب, ج gives أ, ج, ب, and the whole list is then numbered 0,
    // 1, 2.
    const Case cases[] = {
        {"the third of 0, 5 and none moved up",
         {{"a", "أ", 0}, {"b", "ب", 5}, {"c", "ج", QJsonValue()}}, 2, -1,
         {u"أ"_s, u"ج"_s, u"ب"_s}, {0, 1, 2}},
        {"the last of three equal numbers moved up",
         {{"a", "أ", 3}, {"b", "ب", 3}, {"c", "ج", 3}}, 2, -1,
         {u"أ"_s, u"ج"_s, u"ب"_s}, {0, 1, 2}},
        {"the first of numbers stored as text moved down",
         {{"a", "أ", "1"}, {"b", "ب", "2"}, {"c", "ج", "3"}}, 0, 1,
         {u"ب"_s, u"أ"_s, u"ج"_s}, {0, 1, 2}},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A grade per case ("m0", "m1", "m2") keeps rows of earlier cases out of the listing,
        // since the store is not emptied between them.
        const QString gradeId = u"m%1"_s.arg(number++);
        for (const Seed &s : c.seeds) {
            QJsonObject data{{"name", QString::fromUtf8(s.name)}, {"gradeId", gradeId}};
            // A default QJsonValue is null and here means that the document has no sortOrder at
            // all.
            if (!s.sortOrder.isNull())
                data.insert("sortOrder", s.sortOrder);
            seedSection(gradeId + QString::fromLatin1(s.id), data);
        }
        EXPECT_TRUE(wait(SectionService::moveSection(listedOfGrade(gradeId), c.position, c.step)));
        // Listed again from the store, so the check covers what was written and not the rows
        // passed in.
        const QList<QVariantMap> after = listedOfGrade(gradeId);
        EXPECT_EQ(namesOf(after), c.order);
        QList<int> numbers;
        for (const QVariantMap &row : after)
            numbers << row.value(u"sortOrder"_s).toInt();
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST_F(SectionServiceTest, MovingPastEitherEndWritesNothing)
{
    seedSection(u"a"_s, {{"name", "أ"}, {"sortOrder", 0}});
    // The gap between 0 and 7 is deliberate: any renumbering would turn the 7 into 1.
    seedSection(u"b"_s, {{"name", "ب"}, {"sortOrder", 7}});
    const QList<QVariantMap> listed = listedOfGrade();
    // Index 0 moved up would be -1, and index 1 moved down would be 2, past the last row. Both
    // calls report false instead of failing.
    EXPECT_FALSE(wait(SectionService::moveSection(listed, 0, -1)));
    EXPECT_FALSE(wait(SectionService::moveSection(listed, 1, 1)));
    EXPECT_FALSE(stored(u"sections"_s, u"a"_s).contains(u"updatedAt"_s));
    EXPECT_EQ(stored(u"sections"_s, u"b"_s).value(u"sortOrder"_s).toInt(), 7);
}

TEST_F(SectionServiceTest, DeletingARosterSectionRemovesItsRecordsAndKeepsEveryoneElses)
{
    seedSection(u"s1"_s, {{"name", "أ"}, {"sortOrder", 0}});
    seedSection(u"s2"_s, {{"name", "ب"}, {"sortOrder", 1}});
    // A subject section under another grade row that points to s1; deleting s1 must leave it in
    // place.
    seedSection(u"sub1"_s, {{"name", "أ"}, {"rosterSectionId", "s1"}, {"subject", "رياضيات"}, {"gradeId", "r1"}});
    seedDependants(u"s1"_s, 2);
    seedDependants(u"s2"_s, 1);
    // A student with no section yet, whose empty sectionId must not be caught by the deletion.
    StandIn::seedDocument(u"students"_s, u"waiting"_s, {{"fullName", "بلا شعبة"}, {"sectionId", ""}, {"schoolId", "sch1"}});

    // Counted before the deletion; the student of s2 and the waiting one are not included.
    EXPECT_EQ(wait(SectionService::studentCount(u"s1"_s)), 2);
    wait(SectionService::deleteSection(u"s1"_s));

    EXPECT_TRUE(stored(u"sections"_s, u"s1"_s).isEmpty());
    // Uses the service's own list of collections. One added there also needs a record in
    // seedDependants, or the check on s2 fails.
    for (const QString &collection : SectionService::dependentCollections) {
        SCOPED_TRACE(collection.toStdString());
        EXPECT_TRUE(wait(NorvoDocumentStore::where(collection, {{u"sectionId"_s, u"s1"_s}})).isEmpty());
        EXPECT_FALSE(wait(NorvoDocumentStore::where(collection, {{u"sectionId"_s, u"s2"_s}})).isEmpty());
    }
    // Removed outright, not marked.
    EXPECT_TRUE(stored(u"students"_s, u"students-s1-0"_s).isEmpty());
    EXPECT_FALSE(stored(u"students"_s, u"waiting"_s).isEmpty());
    EXPECT_FALSE(stored(u"sections"_s, u"s2"_s).isEmpty());
    EXPECT_FALSE(stored(u"sections"_s, u"sub1"_s).isEmpty());
}

TEST_F(SectionServiceTest, RenamingRewritesSectionNameOnlyUnderThatSection)
{
    seedSection(u"s1"_s, {{"name", "أ"}, {"sortOrder", 0}});
    seedSection(u"s2"_s, {{"name", "ب"}, {"sortOrder", 1}});
    seedSection(u"sub1"_s, {{"name", "أ"}, {"rosterSectionId", "s1"}, {"subject", "رياضيات"}, {"gradeId", "r1"}});
    seedDependants(u"s1"_s, 1);
    seedDependants(u"s2"_s, 1);

    // The padding shows that the name is trimmed before it is written to the section and its
    // records.
    wait(SectionService::renameSection(u"s1"_s, u"  د  "_s));

    const QVariantMap renamed = stored(u"sections"_s, u"s1"_s);
    EXPECT_EQ(renamed.value(u"name"_s), u"د"_s);
    EXPECT_EQ(renamed.value(u"gradeId"_s), u"g1"_s); // merged, not replaced
    const QString stamp = renamed.value(u"updatedAt"_s).toString();
    EXPECT_FALSE(stamp.isEmpty());
    for (const QString &collection : SectionService::dependentCollections) {
        SCOPED_TRACE(collection.toStdString());
        const QVariantMap mine = stored(collection, u"%1-s1-0"_s.arg(collection));
        EXPECT_EQ(mine.value(u"sectionName"_s), u"د"_s);
        // The section and its records share one timestamp, so a rename must take the time once and
        // reuse it.
        EXPECT_EQ(mine.value(u"updatedAt"_s).toString(), stamp);
        const QVariantMap other = stored(collection, u"%1-s2-0"_s.arg(collection));
        EXPECT_EQ(other.value(u"sectionName"_s), u"قديم"_s);
        // No updatedAt means the neighbour's record was not written at all, not merely given the
        // same name again.
        EXPECT_FALSE(other.contains(u"updatedAt"_s));
    }
    // The subject section linked to s1 keeps its own name; a rename does not follow
    // rosterSectionId.
    EXPECT_EQ(stored(u"sections"_s, u"sub1"_s).value(u"name"_s), u"أ"_s);
}

TEST_F(SectionServiceTest, AddingTrimsNumbersAndRefusesADuplicateOfTheSameGradeRow)
{
    const QVariantMap gradeRow{{u"schoolId"_s, u"sch1"_s}, {u"schoolName"_s, u"مدرسة النور"_s}, {u"subject"_s, u""_s}};
    const QString first = wait(SectionService::addRosterSection(u"g1"_s, u"الأول"_s, gradeRow, u" ب "_s));
    QVariantMap written = stored(u"sections"_s, first);
    EXPECT_EQ(written.value(u"name"_s), u"ب"_s);
    // The first section of a grade row is numbered 0.
    EXPECT_EQ(written.value(u"sortOrder"_s).toInt(), 0);
    EXPECT_EQ(written.value(u"isNoSection"_s), false);
    EXPECT_EQ(written.value(u"schoolName"_s), u"مدرسة النور"_s);
    EXPECT_EQ(written.value(u"teacherId"_s), u""_s);
    EXPECT_EQ(written.value(u"gradeName"_s), u"الأول"_s);

    // Compared after trimming, so extra blanks do not make a new name.
    EXPECT_EQ(norvoErrorOf(SectionService::addRosterSection(u"g1"_s, u"الأول"_s, gradeRow, u"  ب   "_s)),
              u"هذه الشعبة موجودة سابقاً"_s);
    // A stored name with blanks around it is the same name.
    seedSection(u"old"_s, {{"name", " ج "}, {"sortOrder", 1}});
    EXPECT_EQ(norvoErrorOf(SectionService::addRosterSection(u"g1"_s, u"الأول"_s, gradeRow, u"ج"_s)),
              u"هذه الشعبة موجودة سابقاً"_s);
    // The two are the first added section and the seeded "old"; neither refused call left a
    // document.
    EXPECT_EQ(wait(NorvoDocumentStore::where(u"sections"_s, {{u"gradeId"_s, u"g1"_s}})).size(), 2);

    // The same name under another grade row is another section.
    const QString other = wait(SectionService::addRosterSection(u"g2"_s, u"الثاني"_s, gradeRow, u"ب"_s));
    // Numbering starts again for each grade row, so the first section under g2 gets 0.
    EXPECT_EQ(stored(u"sections"_s, other).value(u"sortOrder"_s).toInt(), 0);
    const QString third = wait(SectionService::addRosterSection(u"g1"_s, u"الأول"_s, gradeRow, u"د"_s));
    // Under g1 the numbers 0 and 1 are taken, so the next section gets 2.
    EXPECT_EQ(stored(u"sections"_s, third).value(u"sortOrder"_s).toInt(), 2);
}

TEST_F(SectionServiceTest, RefusalsWriteNothing)
{
    seedSection(u"s1"_s, {{"name", "أ"}});
    StandIn::seedDocument(u"students"_s, u"waiting"_s, {{"fullName", "بلا شعبة"}, {"sectionId", ""}, {"schoolId", "sch1"}});
    // The call is wrapped in a function so that it runs inside the loop, under the trace naming
    // its case.
    struct Case { const char *what; std::function<QString()> error; QString message; };
    const Case cases[] = {
        {"blank name added",
         [] { return norvoErrorOf(SectionService::addRosterSection(u"g1"_s, u"الأول"_s, {}, u"   "_s)); },
         u"اكتب اسم الشعبة أولاً"_s},
        {"blank rename", [] { return norvoErrorOf(SectionService::renameSection(u"s1"_s, u" "_s)); },
         u"اكتب اسم الشعبة أولاً"_s},
        {"rename of a deleted section", [] { return norvoErrorOf(SectionService::renameSection(u"gone"_s, u"ب"_s)); },
         u"الشعبة غير موجودة، ربما حُذفت."_s},
        // An empty id would match the students waiting for a section.
        {"delete without id", [] { return norvoErrorOf(SectionService::deleteSection(u" "_s)); },
         u"معرف الشعبة غير صالح."_s},
        {"count without id", [] { return norvoErrorOf(SectionService::studentCount(QString())); },
         u"معرف الشعبة غير صالح."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error(), c.message);
    }
    EXPECT_EQ(stored(u"sections"_s, u"s1"_s).value(u"name"_s), u"أ"_s);
    // The refused rename must not have created the document it did not find.
    EXPECT_TRUE(stored(u"sections"_s, u"gone"_s).isEmpty());
    EXPECT_FALSE(stored(u"students"_s, u"waiting"_s).isEmpty());
    EXPECT_EQ(wait(NorvoDocumentStore::where(u"sections"_s, {{u"gradeId"_s, u"g1"_s}})).size(), 1);
}

TEST_F(SectionServiceTest, TheSubjectSectionOfARosterSectionIsMadeOnceAndCopiesItsPlace)
{
    const QVariantMap subjectRow{{u"subject"_s, u" رياضيات "_s}, {u"schoolId"_s, u"sch1"_s}, {u"schoolName"_s, u"مدرسة النور"_s}};
    // The roster section is passed as a row with its id under _documentId; that id becomes the
    // rosterSectionId of the subject section.
    const QVariantMap numbered{{u"_documentId"_s, u"s1"_s}, {u"name"_s, u"أ"_s}, {u"sortOrder"_s, 4}};
    const QVariantMap unnumbered{{u"_documentId"_s, u"s2"_s}, {u"name"_s, u"ب"_s}};

    const QString id = wait(SectionService::ensureSubjectSection(u"r1"_s, u"الأول"_s, subjectRow, numbered));
    // Asking again for the same pair returns the existing id, so callers may repeat the call.
    EXPECT_EQ(wait(SectionService::ensureSubjectSection(u"r1"_s, u"الأول"_s, subjectRow, numbered)), id);
    const QVariantMap made = stored(u"sections"_s, id);
    EXPECT_EQ(made.value(u"name"_s), u"أ"_s);
    EXPECT_EQ(made.value(u"subject"_s), u"رياضيات"_s);
    EXPECT_EQ(made.value(u"rosterSectionId"_s), u"s1"_s);
    EXPECT_EQ(made.value(u"gradeId"_s), u"r1"_s);
    EXPECT_EQ(made.value(u"sortOrder"_s).toInt(), 4);

    const QString second = wait(SectionService::ensureSubjectSection(u"r1"_s, u"الأول"_s, subjectRow, unnumbered));
    EXPECT_NE(second, id);
    // Without a number to copy, 9999 is stored, the value the listing also assumes for a missing
    // one, so the section stays at the end.
    EXPECT_EQ(stored(u"sections"_s, second).value(u"sortOrder"_s).toInt(), 9999);
    // Three calls left two documents, one per roster section.
    EXPECT_EQ(wait(NorvoDocumentStore::where(u"sections"_s, {{u"gradeId"_s, u"r1"_s}})).size(), 2);
}

} // namespace
