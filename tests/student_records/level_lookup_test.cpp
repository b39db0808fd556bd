// The student level lookup: the lists derived from the students, and the screen over the live
// students of the manager's schools, as the signed-in manager.
#include "student_records/manager_student_level_page.h"
#include "student_records_fixture.h"
#include "widget_input.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>

namespace level_lookup_test {

using Student = ManagerStudentLevelPage::Student;

// An omitted name becomes "طالب " plus the id, so id a gives "طالب a" and students without a given
// name sort by id. An explicit empty string stays empty, because value_or replaces only nullopt;
// that is how a row makes a nameless student. The braces fill Student by position, with the name
// second, unlike the parameter order here.
Student levelStudent(const QString &id, const QString &school, const QString &grade, const QString &sectionId,
                     const QString &sectionName, const std::optional<QString> &fullName = std::nullopt)
{
    return Student{id, fullName.value_or(u"طالب "_s + id), school, grade, sectionId, sectionName};
}

// One row of the table: name, then the four inputs of derive, then the three lists it must return.
// Rows are filled by position, so a field added or moved here shifts the values of every row.
struct LevelDeriveCase
{
    // Used as the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char *name;
    QList<Student> students;
    // An empty list lets every school through; it does not mean no schools.
    QStringList schoolIds;
    // With nullopt no grade is chosen, and the rows then expect neither sections nor students.
    std::optional<QString> grade;
    // Holds the section id, not the name that is displayed.
    std::optional<QString> section;
    QStringList gradeNames;
    // Pairs of section id and trimmed name, compared in order.
    QList<std::pair<QString, QString>> sections;
    QStringList sectionStudentIds;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LevelDeriveCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const LevelDeriveCase &c, std::ostream *os) { *os << c.name; }

class LevelLookupDerive : public ::testing::TestWithParam<LevelDeriveCase>
{
};

TEST_P(LevelLookupDerive, DerivesTheChoicesAndTheStudents)
{
    const LevelDeriveCase &c = GetParam();
    const auto lists = ManagerStudentLevelPage::derive(c.students, c.schoolIds, c.grade, c.section);
    EXPECT_EQ(lists.gradeNames, c.gradeNames);
    EXPECT_EQ(lists.sections, c.sections);
    // Only the ids are compared, in order, so a row checks both the filtering and the sorting
    // without repeating whole students.
    QStringList ids;
    for (const Student &s : lists.sectionStudents)
        ids << s.id;
    EXPECT_EQ(ids, c.sectionStudentIds);
}

// Grade names are trimmed, merged and sorted: "الثاني", " الأول ", "الثاني" and a blank one give
// "الأول", "الثاني". Sections are keyed by id: x named "أ", then y, then x named "أ١" gives x as
// "أ١", still ahead of y. Students are filtered by the chosen ids and not by the listed sections,
// so b still appears when the name of section y is blank. In the sorting row the empty name of b
// comes first, then c and a, while d shares section x but drops out for its other grade.
INSTANTIATE_TEST_SUITE_P(Cases, LevelLookupDerive, ::testing::Values(
    LevelDeriveCase{"NoAllowedIdsOffersEverySchoolOneEntryPerGradeName",
                    {levelStudent(u"a"_s, u"sch1"_s, u"الثاني"_s, u"x"_s, u"أ"_s),
                     levelStudent(u"b"_s, u"sch2"_s, u" الأول "_s, u"y"_s, u"ب"_s),
                     levelStudent(u"c"_s, u"sch9"_s, u"الثاني"_s, u"z"_s, u"ج"_s),
                     levelStudent(u"d"_s, u"sch9"_s, u"  "_s, u"z"_s, u"ج"_s)},
                    {}, std::nullopt, std::nullopt,
                    {u"الأول"_s, u"الثاني"_s}, {}, {}},
    LevelDeriveCase{"AllowedIdsKeepOnlyTheirSchools",
                    {levelStudent(u"a"_s, u"sch1"_s, u"الثاني"_s, u"x"_s, u"أ"_s),
                     levelStudent(u"c"_s, u"sch9"_s, u"الثالث"_s, u"z"_s, u"ج"_s)},
                    {u"sch1"_s, u"sch2"_s}, std::nullopt, std::nullopt,
                    {u"الثاني"_s}, {}, {}},
    LevelDeriveCase{"AGradeOfTwoSchoolsListsTheSectionsOfBoth",
                    {levelStudent(u"a"_s, u"sch1"_s, u"الأول"_s, u"x"_s, u"أ"_s),
                     levelStudent(u"b"_s, u"sch2"_s, u"الأول"_s, u"y"_s, u" ب "_s),
                     levelStudent(u"c"_s, u"sch1"_s, u"الثاني"_s, u"z"_s, u"ج"_s)},
                    {u"sch1"_s, u"sch2"_s}, u"الأول"_s, std::nullopt,
                    {u"الأول"_s, u"الثاني"_s}, {{u"x"_s, u"أ"_s}, {u"y"_s, u"ب"_s}}, {}},
    LevelDeriveCase{"ASectionTakesTheNameOfItsLaterStudentAndKeepsItsPlace",
                    {levelStudent(u"a"_s, u"sch1"_s, u"الأول"_s, u"x"_s, u"أ"_s),
                     levelStudent(u"b"_s, u"sch1"_s, u"الأول"_s, u"y"_s, u"ب"_s),
                     levelStudent(u"c"_s, u"sch1"_s, u"الأول"_s, u"x"_s, u"أ١"_s)},
                    {}, u"الأول"_s, u"x"_s,
                    {u"الأول"_s}, {{u"x"_s, u"أ١"_s}, {u"y"_s, u"ب"_s}}, {u"a"_s, u"c"_s}},
    LevelDeriveCase{"ABlankSectionIdOrNameGivesNoEntry",
                    {levelStudent(u"a"_s, u"sch1"_s, u"الأول"_s, u""_s, u"أ"_s),
                     levelStudent(u"b"_s, u"sch1"_s, u"الأول"_s, u"y"_s, u"  "_s)},
                    {}, u"الأول"_s, u"y"_s,
                    {u"الأول"_s}, {}, {u"b"_s}},
    LevelDeriveCase{"SectionStudentsAreSortedByNameTheNamelessFirst",
                    {levelStudent(u"a"_s, u"sch1"_s, u"الأول"_s, u"x"_s, u"أ"_s, u"يوسف"_s),
                     levelStudent(u"b"_s, u"sch1"_s, u"الأول"_s, u"x"_s, u"أ"_s, u""_s),
                     levelStudent(u"c"_s, u"sch1"_s, u"الأول"_s, u"x"_s, u"أ"_s, u"أحمد"_s),
                     levelStudent(u"d"_s, u"sch1"_s, u"الثاني"_s, u"x"_s, u"أ"_s, u"باسم"_s)},
                    {}, u"الأول"_s, u"x"_s,
                    {u"الأول"_s, u"الثاني"_s}, {{u"x"_s, u"أ"_s}}, {u"b"_s, u"c"_s, u"a"_s}},
    LevelDeriveCase{"AChosenSectionNoLongerListedStillShowsItsStudents",
                    {levelStudent(u"a"_s, u"sch1"_s, u"الأول"_s, u"x"_s, u""_s)},
                    {}, u"الأول"_s, u"x"_s,
                    {u"الأول"_s}, {}, {u"a"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LevelLookupTitle, ANamelessStudentIsShownAsSuch)
{
    // The empty name is passed explicitly, since leaving it out would give the student the default
    // name "طالب a".
    EXPECT_EQ(ManagerStudentLevelPage::titleOf(levelStudent(u"a"_s, u"sch1"_s, {}, {}, {}, u""_s)), u"طالب بدون اسم"_s);
    EXPECT_EQ(ManagerStudentLevelPage::titleOf(levelStudent(u"a"_s, u"sch1"_s, {}, {}, {}, u"سارة"_s)), u"سارة"_s);
}

class LevelLookupTest : public StudentRecordsTest
{
protected:
    // Returns once the grade box is shown, which does not mean that the students have arrived;
    // tests wait for the entries themselves before choosing. The check is an EXPECT because the
    // ASSERT macros need a function returning void. The default schools leave out sch9.
    ManagerStudentLevelPage *openLookup(QStringList schoolIds = {u"sch1"_s, u"sch2"_s})
    {
        auto *page = show(new ManagerStudentLevelPage(schoolIds));
        EXPECT_TRUE(waitUntil([&] { return findShown<QComboBox>(page, u"levelGrade"_s) != nullptr; }));
        return page;
    }

    // A missing box gives an empty list, so this can be polled inside waitUntil.
    static QStringList entries(QWidget *page, const QString &name)
    {
        QStringList out;
        auto *box = page->findChild<QComboBox *>(name);
        for (int i = 0; box && i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    // Picks an entry as a user would. Returns false, changing nothing, when the box is missing or
    // has no entry with exactly this text.
    static bool choose(QWidget *page, const QString &name, const QString &text)
    {
        auto *box = page->findChild<QComboBox *>(name);
        const int index = box ? box->findText(text) : -1;
        if (index < 0)
            return false;
        box->setCurrentIndex(index);
        // QComboBox emits activated only for user interaction, not for setCurrentIndex, so the
        // signal is sent by hand to reach handlers connected to it.
        emit box->activated(index);
        return true;
    }

    // The titles of the student cards, top to bottom.
    static QStringList cardTitles(QWidget *page)
    {
        QStringList titles;
        auto *host = page->findChild<QWidget *>(u"levelStudents"_s);
        // The underscore in the pattern matters: it matches card names such as levelStudent_s1 but
        // not the title labels inside them, named levelStudentTitle.
        for (QWidget *card : host->findChildren<QWidget *>(QRegularExpression(u"^levelStudent_"_s))) {
            // A new child widget counts as hidden until it is first shown, so isHidden alone would
            // also drop cards just built. Requiring the explicit show or hide flag skips only
            // cards that were hidden on purpose.
            if (card->testAttribute(Qt::WA_WState_ExplicitShowHide) && card->isHidden())
                continue;
            if (auto *title = card->findChild<QLabel *>(u"levelStudentTitle"_s))
                titles << title->text();
        }
        return titles;
    }
};

TEST_F(LevelLookupTest, ChoosingAGradeAndASectionListsItsStudentsAndATapOpensTheDetails)
{
    seedStudent(u"s1"_s, u"sch1"_s, {{"fullName", "يوسف"}, {"gradeName", "الأول"}, {"sectionId", "a1"}, {"sectionName", "أ"}});
    seedStudent(u"s2"_s, u"sch2"_s, {{"fullName", "باسم"}, {"gradeName", "الأول"}, {"sectionId", "b1"}, {"sectionName", "ب"}});
    // The empty name makes this student test both the placeholder title and the first place in the
    // sorted list.
    seedStudent(u"s3"_s, u"sch1"_s, {{"gradeName", "الأول"}, {"sectionId", "a1"}, {"sectionName", "أ"}, {"fullName", ""}});
    seedStudent(u"s4"_s, u"sch1"_s, {{"fullName", "أحمد"}, {"gradeName", "الأول"}, {"sectionId", "a1"}, {"sectionName", "أ"}});
    seedStudent(u"s5"_s, u"sch1"_s, {{"fullName", "زيد"}, {"gradeName", "الثاني"}, {"sectionId", "a2"}, {"sectionName", "أ"}});
    auto *page = openLookup();
    // The students arrive asynchronously; two entries mean that both grades have been read.
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"levelGrade"_s).size() == 2; }));
    EXPECT_EQ(entries(page, u"levelGrade"_s), (QStringList{u"الأول"_s, u"الثاني"_s}));
    EXPECT_FALSE(page->findChild<QComboBox *>(u"levelSection"_s)->isEnabled());
    EXPECT_EQ(findShown<QWidget>(page, u"levelStudentsHeading"_s), nullptr);

    ASSERT_TRUE(choose(page, u"levelGrade"_s, u"الأول"_s));
    // Both schools contribute to the grade: a1 comes from sch1 and b1 from sch2. Section a2 is
    // also named "أ" but belongs to the other grade, so "أ" appears once.
    EXPECT_EQ(entries(page, u"levelSection"_s), (QStringList{u"أ"_s, u"ب"_s}));
    EXPECT_TRUE(page->findChild<QComboBox *>(u"levelSection"_s)->isEnabled());
    EXPECT_EQ(findShown<QWidget>(page, u"levelStudentsHeading"_s), nullptr);

    ASSERT_TRUE(choose(page, u"levelSection"_s, u"أ"_s));
    EXPECT_EQ(shownText(page, u"levelStudentsHeading"_s), u"اختر الطالب"_s);
    // Of the five students, s3, s4 and s1 are in section a1; s2 is in b1 and s5 in the other
    // grade.
    EXPECT_EQ(cardTitles(page), (QStringList{u"طالب بدون اسم"_s, u"أحمد"_s, u"يوسف"_s}));
    // Avatar numbers count from 1 in the sorted order, not the seeding order: s3 is first and s1,
    // seeded first, is third.
    EXPECT_EQ(findShown<QWidget>(page, u"levelStudent_s3"_s)->findChild<TransportNumberedPhotoAvatar *>()->number(), 1);
    EXPECT_EQ(findShown<QWidget>(page, u"levelStudent_s1"_s)->findChild<TransportNumberedPhotoAvatar *>()->number(), 3);

    tap(findShown<QWidget>(page, u"levelStudent_s4"_s));
    ASSERT_TRUE(waitUntil([&] { return window->top() && window->top()->objectName() == u"managerStudentDetailsPage"_s; }));
    EXPECT_EQ(window->top()->property("studentId").toString(), u"s4"_s);
    EXPECT_EQ(window->top()->property("fullName").toString(), u"أحمد"_s);
}

TEST_F(LevelLookupTest, AnotherGradeClearsTheSectionAndHidesTheStudents)
{
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", "الأول"}, {"sectionId", "a1"}, {"sectionName", "أ"}});
    seedStudent(u"s2"_s, u"sch1"_s, {{"gradeName", "الثاني"}, {"sectionId", "a2"}, {"sectionName", "ب"}});
    auto *page = openLookup();
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"levelGrade"_s).size() == 2; }));
    ASSERT_TRUE(choose(page, u"levelGrade"_s, u"الأول"_s));
    ASSERT_TRUE(choose(page, u"levelSection"_s, u"أ"_s));
    ASSERT_EQ(cardTitles(page).size(), 1);

    ASSERT_TRUE(choose(page, u"levelGrade"_s, u"الثاني"_s));
    EXPECT_FALSE(page->chosenSection().has_value());
    // Index -1 means no selection: the new grade's single section must not be preselected.
    EXPECT_EQ(page->findChild<QComboBox *>(u"levelSection"_s)->currentIndex(), -1);
    EXPECT_EQ(entries(page, u"levelSection"_s), QStringList{u"ب"_s});
    EXPECT_EQ(findShown<QWidget>(page, u"levelStudentsHeading"_s), nullptr);
    EXPECT_TRUE(cardTitles(page).isEmpty());
}

TEST_F(LevelLookupTest, ALiveChangeKeepsTheChoicesAndRebuildsOnlyWhatItChanges)
{
    seedStudent(u"s1"_s, u"sch1"_s, {{"fullName", "سارة"}, {"gradeName", "الأول"}, {"sectionId", "a1"}, {"sectionName", "أ"}});
    seedStudent(u"s2"_s, u"sch1"_s, {{"fullName", "ليلى"}, {"gradeName", "الثاني"}, {"sectionId", "a2"}, {"sectionName", "ب"}});
    // Matches the grade and section chosen below but belongs to sch9, so its card must never
    // appear in the expected lists.
    seedStudent(u"far"_s, u"sch9"_s, {{"fullName", "غريب"}, {"gradeName", "الأول"}, {"sectionId", "a1"}, {"sectionName", "أ"}});
    auto *page = openLookup();
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"levelGrade"_s).size() == 2; }));
    ASSERT_TRUE(choose(page, u"levelGrade"_s, u"الأول"_s));
    ASSERT_TRUE(choose(page, u"levelSection"_s, u"أ"_s));
    ASSERT_EQ(cardTitles(page), QStringList{u"سارة"_s});
    // Baseline taken after the first cards are up, so that only builds caused by the live changes
    // are counted.
    const int builds = page->cardBuilds();

    // A student of another grade: the cards stay as they are.
    seedStudent(u"s2"_s, u"sch1"_s, {{"fullName", "ليلى علي"}, {"gradeName", "الثاني"}, {"sectionId", "a2"}, {"sectionName", "ب"}});
    // Belongs to the chosen section, so its card is the visible sign that the changes have come
    // through; "أمل" sorts ahead of "سارة".
    seedStudent(u"s9"_s, u"sch1"_s, {{"fullName", "أمل"}, {"gradeName", "الأول"}, {"sectionId", "a1"}, {"sectionName", "أ"}});
    ASSERT_TRUE(waitUntil([&] { return cardTitles(page) == (QStringList{u"أمل"_s, u"سارة"_s}); }));
    EXPECT_EQ(page->chosenGrade(), std::optional<QString>(u"الأول"_s));
    EXPECT_EQ(page->chosenSection(), std::optional<QString>(u"a1"_s));
    // One build for s9 and none for s2; a separate rebuild for s2 would make it builds + 2.
    EXPECT_EQ(page->cardBuilds(), builds + 1);
    EXPECT_EQ(page->findChild<QComboBox *>(u"levelSection"_s)->currentText(), u"أ"_s);
}

TEST_F(LevelLookupTest, AFailedSubscriptionShowsTheError)
{
    // The stream's read and the store's whole-collection fallback both fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    // The failures are armed before the page exists, so its first reads meet them. The page is
    // shown directly because openLookup would wait for the grade box, while this test waits for
    // the error text.
    auto *page = show(new ManagerStudentLevelPage({u"sch1"_s}));
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"levelError"_s).isEmpty(); }));
    // Only the fixed prefix is checked, as the detail after it comes from the failure; the full
    // text is printed if the check fails.
    EXPECT_TRUE(shownText(page, u"levelError"_s).startsWith(u"حدث خطأ:\n"_s)) << shownText(page, u"levelError"_s).toStdString();
    EXPECT_EQ(findShown<QWidget>(page, u"levelScroll"_s), nullptr);
}

} // namespace level_lookup_test
