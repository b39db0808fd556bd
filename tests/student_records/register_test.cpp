/*
 * Drives the manager's page of all students against seeded documents and checks what its widgets
 * show. A test seeds grades, sections, students and accounts, opens the page, expands a grade,
 * opens a section, and then compares texts, tooltips and ids read back through widget object
 * names. That order matters, because section tiles are built when their grade expands and cards
 * appear when their section opens. The page tests share one page pointer and a clock frozen at a
 * fixed instant, so ages in days come out the same on each run. A few smaller tests call the
 * page's static colour and hint functions without opening a page.
 */
#include "fixed_time_zone.h"
#include "services/norvo_clock.h"
#include "student_records/manager_all_students_page.h"
#include "student_records_fixture.h"
#include "ui/norvo_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace register_test {

// The grade names serve both as the stored gradeName and as the suffix of the grade widgets'
// object names, so a changed spelling here changes the widget lookups too.
const QString kFirst = u"الأول الابتدائي"_s;
const QString kSecond = u"الثاني الابتدائي"_s;
const QString kThird = u"الثالث الابتدائي"_s;

// 2025-03-05 11:07 UTC, 14:07 in the fixed zone of three hours ahead.
constexpr qint64 kRegisterNowMs = 1741172820000LL;
// The LL suffix makes this and the day length 64-bit products, in the same type as the instants
// they are subtracted from.
constexpr qint64 kRegisterHourMs = 3600LL * 1000;
constexpr qint64 kRegisterDayMs = 24 * kRegisterHourMs;

// Gives the stored text form of an instant the given milliseconds before the frozen now. The clock
// works in microseconds, hence the factor of 1000: isoAgo(kRegisterHourMs) stands for 10:07 UTC on
// the same day.
QString isoAgo(qint64 ms)
{
    return NorvoClock::isoText((kRegisterNowMs - ms) * 1000);
}

// Fixture for the tests that need a live page. Its helpers read widgets by object name prefix, so
// the names the page gives its tiles, cards and labels are part of what these tests pin down.
class AllStudentsRegisterTest : public StudentRecordsTest
{
protected:
    // The base fixture is set up first, then the clock is frozen. The source returns microseconds,
    // the same unit isoAgo feeds to isoText, so seeded times and the page's now are on one scale.
    void SetUp() override
    {
        StudentRecordsTest::SetUp();
        NorvoClock::setSource([] { return kRegisterNowMs * 1000; });
    }

    // The clock source is static and outlives the fixture, so it is cleared here; otherwise later
    // tests in the same process would run with the frozen time.
    void TearDown() override
    {
        NorvoClock::setSource({});
        StudentRecordsTest::TearDown();
    }

    // The register of both schools, shown and past its first reads.
    ManagerAllStudentsPage *open(QStringList schoolIds = {u"sch1"_s, u"sch2"_s})
    {
        // Kept in the fixture as well as returned, because the other helpers all look inside this
        // page.
        page = show(new ManagerAllStudentsPage(std::move(schoolIds)));
        // Either the search field or the grades error ends the wait, so a failed first read does
        // not run into the timeout. EXPECT is used because the ASSERT macros return without a
        // value and cannot stand in a function that returns one.
        EXPECT_TRUE(waitUntil([&] {
            return findShown(page, u"allStudentsSearch"_s) || findShown(page, u"allStudentsGradesError"_s);
        }));
        return page;
    }

    // Lists the grade names of the tiles on show, in page order. The underscore in the pattern
    // keeps out the titles, subtitles and toggles, whose names continue differently after
    // allStudentsGrade.
    QStringList gradeTiles() const
    {
        QStringList names;
        // Matching by name also finds hidden widgets; comparing with findShown keeps only the tile
        // that is really on show under that name.
        for (QWidget *tile : page->findChildren<QWidget *>(QRegularExpression(u"^allStudentsGrade_"_s)))
            if (findShown(page, tile->objectName()) == tile)
                names << tile->objectName().mid(QStringLiteral("allStudentsGrade_").size());
        return names;
    }

    // Returns the keys of the section tiles on show over all grades, not just the one expanded
    // last.
    QStringList sectionTiles() const
    {
        QStringList keys;
        for (QWidget *tile : page->findChildren<QWidget *>(QRegularExpression(u"^allStudentsSection_"_s)))
            if (findShown(page, tile->objectName()) == tile)
                keys << tile->objectName().mid(QStringLiteral("allStudentsSection_").size());
        // Sorting makes the comparison about which tiles exist and not about their order, so an
        // expected list has to be written in sorted order.
        keys.sort();
        return keys;
    }

    // The ids of the cards shown, in their order on the screen (children are found depth first in
    // the order they were added, which is the order of the tiles and cards).
    QStringList cards() const
    {
        QStringList ids;
        for (QWidget *card : page->findChildren<QWidget *>(QRegularExpression(u"^allStudentsCard_"_s)))
            if (findShown(page, card->objectName()) == card)
                ids << card->objectName().mid(QStringLiteral("allStudentsCard_").size());
        return ids;
    }

    // Clicks the grade's toggle and waits for its last activity to load. It is a toggle, so
    // calling this for a grade that is already open folds it. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    void expandGrade(const QString &grade)
    {
        auto *toggle = findShown<QToolButton>(page, u"allStudentsGradeToggle_"_s + grade);
        ASSERT_NE(toggle, nullptr) << grade.toStdString();
        toggle->click();
        ASSERT_TRUE(waitUntil([&] { return page->isLastSeenLoaded(grade); }));
    }

    // Opens the section and waits for its list (or its message).
    void openSection(const QString &key)
    {
        // As with the grades this is a toggle, so the section must be folded before the call. An
        // error message also ends the wait, so success here does not prove that the students were
        // loaded.
        auto *toggle = findShown<QToolButton>(page, u"allStudentsSectionToggle_"_s + key);
        ASSERT_NE(toggle, nullptr) << key.toStdString();
        toggle->click();
        ASSERT_TRUE(waitUntil([&] {
            return findShown(page, u"allStudentsList_"_s + key) || findShown(page, u"allStudentsSectionError_"_s + key);
        }));
    }

    // The whole text under a student's name, with its parts separated by line breaks. The last
    // activity comes last once it has been loaded.
    QString lines(const QString &id) const { return shownText(page, u"allStudentsLines_"_s + id); }

    // Null until open() runs or a test assigns it, so no helper that looks inside the page may be
    // called earlier.
    ManagerAllStudentsPage *page = nullptr;
};

// Uses the page's own key function, so the tests do not depend on how school, grade and section id
// are joined.
QString key(const QString &school, const QString &grade, const QString &section)
{
    return ManagerAllStudentsPage::sectionKey(school, grade, section);
}

// ---- Grades and sections ----

TEST_F(AllStudentsRegisterTest, ShowsEachGradeOfTheAllowedSchoolsOnceWithItsShownSections)
{
    // The same grade name in two schools must give a single tile, which the list of three tiles
    // below confirms.
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedGrade(u"g2"_s, u"sch2"_s, kFirst);
    // A grade known only from a subject row, and one named by gradeName only.
    seedGrade(u"g3"_s, u"sch1"_s, kThird, {{"subject", "الرياضيات"}});
    seedDocument(u"grades"_s, u"g4"_s, {{"schoolId", "sch2"}, {"gradeName", kSecond}, {"isGradeHeader", true}});
    // A grade whose name is only blanks must give no tile.
    seedGrade(u"g5"_s, u"sch1"_s, u"   "_s);
    // Only the first two of these five rows count. The others drop out because one is flagged
    // isNoSection, one has a blank name and one belongs to a grade that has no grade row, so the
    // subtitle says 2.
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedSection(u"b"_s, u"sch2"_s, kFirst, u"ب"_s);
    seedSection(u"main"_s, u"sch1"_s, kFirst, u"الرئيسية"_s, {{"isNoSection", true}});
    seedSection(u"blank"_s, u"sch1"_s, kFirst, u"  "_s);
    seedSection(u"noGrade"_s, u"sch1"_s, u"الرابع الابتدائي"_s, u"أ"_s);
    open();

    // The rows were seeded as first, third, second, so this also checks that tiles follow the
    // order of the school years and not that of the documents.
    EXPECT_EQ(gradeTiles(), (QStringList{kFirst, kSecond, kThird}));
    EXPECT_EQ(shownText(page, u"allStudentsGradeTitle_"_s + kFirst), u"طلاب "_s + kFirst);
    EXPECT_EQ(shownText(page, u"allStudentsGradeSubtitle_"_s + kFirst), u"2 شعبة"_s);
    EXPECT_EQ(shownText(page, u"allStudentsGradeSubtitle_"_s + kThird), u"0 شعبة"_s);
    EXPECT_TRUE(sectionTiles().isEmpty()); // built only once the grade opens

    expandGrade(kFirst);
    EXPECT_EQ(sectionTiles(), (QStringList{key(u"sch1"_s, kFirst, u"a"_s), key(u"sch2"_s, kFirst, u"b"_s)}));
    EXPECT_EQ(shownText(page, u"allStudentsSectionTitle_"_s + key(u"sch2"_s, kFirst, u"b"_s)), u"الشعبة: ب"_s);
    // The third grade has no sections, so the total stays at the two tiles of the first grade,
    // which remains expanded.
    expandGrade(kThird);
    EXPECT_EQ(sectionTiles().size(), 2);
}

TEST_F(AllStudentsRegisterTest, OneAllowedSchoolSeesOnlyItsOwnGrades)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedGrade(u"g2"_s, u"sch2"_s, kSecond);
    open({u"sch1"_s});
    EXPECT_EQ(gradeTiles(), QStringList{kFirst});
}

TEST_F(AllStudentsRegisterTest, SeveralAllowedSchoolsFilterTheWholeCollectionsToTheirOwnRows)
{
    // The manager may read both schools; the screen is opened for the first and a school without rows.
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedGrade(u"g2"_s, u"sch2"_s, kFirst);
    seedGrade(u"g3"_s, u"sch2"_s, kSecond);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedSection(u"b"_s, u"sch2"_s, kFirst, u"ب"_s);
    // Passing two ids is what matters here: it takes the path for several schools, while sch9 adds
    // no rows of its own. The rows of sch2 must then be dropped even though they can be read.
    open({u"sch1"_s, u"sch9"_s});
    EXPECT_EQ(gradeTiles(), QStringList{kFirst});
    // The section of sch2 carries the same grade name, so a count that ignored the school would
    // say 2 here.
    EXPECT_EQ(shownText(page, u"allStudentsGradeSubtitle_"_s + kFirst), u"1 شعبة"_s);
    expandGrade(kFirst);
    EXPECT_EQ(sectionTiles(), QStringList{key(u"sch1"_s, kFirst, u"a"_s)});
}

TEST_F(AllStudentsRegisterTest, ExpandingAGradeStartsTheReadsOfAllItsSectionsBeforeAnyOpens)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedSection(u"b"_s, u"sch2"_s, kFirst, u"ب"_s);
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}});
    seedStudent(u"s2"_s, u"sch2"_s, {{"gradeName", kFirst}, {"sectionId", "b"}});
    open();
    // Opening the page alone must not start any section read; the reads belong to the expansion of
    // a grade.
    EXPECT_TRUE(page->sectionReadKeys().isEmpty());

    expandGrade(kFirst);
    QStringList reads = page->sectionReadKeys();
    // The order in which the reads start is not part of the contract, so it is sorted away before
    // comparing.
    reads.sort();
    EXPECT_EQ(reads, (QStringList{key(u"sch1"_s, kFirst, u"a"_s), key(u"sch2"_s, kFirst, u"b"_s)}));
    // The reads have started, but with both sections still folded no card may be built.
    EXPECT_TRUE(cards().isEmpty());

    openSection(key(u"sch2"_s, kFirst, u"b"_s));
    EXPECT_EQ(cards(), QStringList{u"s2"_s});
}

TEST_F(AllStudentsRegisterTest, TheGradesStudentsReadTogetherStillGoEachToItsOwnSchoolsSection)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedSection(u"b"_s, u"sch1"_s, kFirst, u"ب"_s);
    seedSection(u"c"_s, u"sch2"_s, kFirst, u"ج"_s);
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}});
    seedStudent(u"s2"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "b"}});
    seedStudent(u"s3"_s, u"sch2"_s, {{"gradeName", kFirst}, {"sectionId", "c"}});
    // The section id of the first school under the other school, or under another grade: in no tile.
    seedStudent(u"s4"_s, u"sch2"_s, {{"gradeName", kFirst}, {"sectionId", "a"}});
    seedStudent(u"s5"_s, u"sch1"_s, {{"gradeName", kSecond}, {"sectionId", "a"}});
    // The name starts with alef and so sorts before the default name of s1, although this student
    // is seeded later. That separates ordering by name from ordering by insertion.
    seedStudent(u"s6"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}, {"fullName", "أ طالب"}});
    open();
    expandGrade(kFirst);
    const QString keyA = key(u"sch1"_s, kFirst, u"a"_s);
    const QString keyB = key(u"sch1"_s, kFirst, u"b"_s);
    const QString keyC = key(u"sch2"_s, kFirst, u"c"_s);
    // The sections are opened in tile order. All three stay open, so cards() below covers the
    // whole grade at once.
    for (const QString &section : {keyA, keyB, keyC})
        openSection(section);

    // Collects the cards inside one section's list, which shows where a student landed and not
    // only that it is somewhere on the page. The section must be open, because the list found here
    // is dereferenced without a check.
    const auto cardsOf = [&](const QString &section) {
        QStringList ids;
        for (QWidget *card : find(page, u"allStudentsList_"_s + section)
                                 ->findChildren<QWidget *>(QRegularExpression(u"^allStudentsCard_"_s)))
            ids << card->objectName().mid(QStringLiteral("allStudentsCard_").size());
        return ids;
    };
    EXPECT_EQ(cardsOf(keyA), (QStringList{u"s6"_s, u"s1"_s})); // by name
    EXPECT_EQ(cardsOf(keyB), QStringList{u"s2"_s});
    EXPECT_EQ(cardsOf(keyC), QStringList{u"s3"_s});
    // The order is by section first and by name only within a section. The strays s4 and s5 appear
    // nowhere.
    EXPECT_EQ(cards(), (QStringList{u"s6"_s, u"s1"_s, u"s2"_s, u"s3"_s}));

    // Folding a section drops its cards from the page; opening it again shows the same ones.
    findShown<QToolButton>(page, u"allStudentsSectionToggle_"_s + keyA)->click();
    ASSERT_TRUE(waitUntil([&] { return !findShown(page, u"allStudentsList_"_s + keyA); }));
    EXPECT_EQ(cards(), (QStringList{u"s2"_s, u"s3"_s}));
    // A folded section has no cards, so its students have no menu either. Callers of
    // studentMenuForTest have to expect null.
    EXPECT_EQ(page->studentMenuForTest(u"s1"_s), nullptr);
    openSection(keyA);
    EXPECT_EQ(cards(), (QStringList{u"s6"_s, u"s1"_s, u"s2"_s, u"s3"_s}));
    EXPECT_NE(page->studentMenuForTest(u"s1"_s), nullptr);
}

TEST_F(AllStudentsRegisterTest, WithoutAnyGradeSaysSoAndShowsNothingElse)
{
    // A section and a waiting student exist but no grade row does, so neither of them may bring a
    // grade tile into being.
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedStudent(u"p1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"registrationStatus", "pending_manager"},
                                     {"pendingManagerAssignment", true}});
    open();
    EXPECT_EQ(shownText(page, u"allStudentsNoGrades"_s), u"لا توجد صفوف"_s);
    EXPECT_TRUE(gradeTiles().isEmpty());
    // The label is the body's only widget: no waiting-students panel follows it.
    int shownWidgets = 0;
    // Only direct children are counted, so the inner parts of a widget do not add to the number.
    // isHidden looks at the widget's own state and not at whether its ancestors are on screen;
    // each child that is not hidden adds 1.
    for (QWidget *child : find(page, u"allStudentsBody"_s)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        shownWidgets += !child->isHidden();
    EXPECT_EQ(shownWidgets, 1);
}

TEST_F(AllStudentsRegisterTest, AFailedGradesReadShowsItsMessageAndRefreshTriesAgain)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    open();
    ASSERT_EQ(gradeTiles(), QStringList{kFirst});

    // Both schools read the whole collections: the grades read and the sections read fail. Only
    // those: the page's live list of students may read meanwhile (its first read waits for its
    // channel's join, and reads again once joined).
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET", u"collection_path=eq.grades"_s);
    // Each failure is used up by one matching GET, so the reads of the second refresh further down
    // succeed again.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET", u"collection_path=eq.sections"_s);
    find<QToolButton>(page, u"allStudentsRefresh"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"allStudentsGradesError"_s); }));
    EXPECT_TRUE(shownText(page, u"allStudentsGradesError"_s).startsWith(u"حدث خطأ في تحميل الصفوف:\n"_s));
    // The text must be longer than its heading, which means that some detail of the failure
    // follows the line break.
    EXPECT_GT(shownText(page, u"allStudentsGradesError"_s).size(), QStringLiteral("حدث خطأ في تحميل الصفوف:\n").size());
    EXPECT_FALSE(findShown(page, u"allStudentsSearch"_s));
    EXPECT_TRUE(gradeTiles().isEmpty());

    // Refresh has to stay usable in the error state, since it is the way back from it. The wait
    // ends only when the tile has returned.
    find<QToolButton>(page, u"allStudentsRefresh"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return gradeTiles() == QStringList{kFirst}; }));
}

// ---- The student list ----

struct RegisterSearchCase
{
    const char *what;
    QString typed;
    QStringList shown;
};

// Checks the filter over two open sections at once. Students who do not match disappear from their
// own section and the rest keep their order.
TEST_F(AllStudentsRegisterTest, SearchTrimsAndFoldsCaseOverNamesAndUserNamesOfEveryOpenSection)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedSection(u"b"_s, u"sch1"_s, kFirst, u"ب"_s);
    const QJsonObject inA{{"gradeName", kFirst}, {"sectionId", "a"}};
    // Takes the fields by value, so the shared base object stays unchanged. Inserting replaces an
    // existing key, which is how the student of another grade below gets kSecond in place of
    // kFirst.
    auto with = [](QJsonObject fields, std::initializer_list<QPair<QString, QJsonValue>> more) {
        for (const auto &[field, value] : more)
            fields.insert(field, value);
        return fields;
    };
    seedStudent(u"zaid"_s, u"sch1"_s, with(inA, {{"fullName", "Zaid Karim"}, {"username", "pwecq3"}}));
    seedStudent(u"ali"_s, u"sch1"_s, with(inA, {{"fullName", "Ali Hassan"}, {"username", "ALI.H"}}));
    // Has no Latin letter in any searched field, only in its id. The search for "a" below
    // therefore also proves that ids are not searched.
    seedStudent(u"sara"_s, u"sch1"_s, with(inA, {{"fullName", "سارة محمد"}}));
    seedStudent(u"huda"_s, u"sch1"_s,
                with(QJsonObject{{"gradeName", kFirst}, {"sectionId", "b"}}, {{"fullName", "هدى علي"}, {"username", "huda"}}));
    // Not in a listed section: another grade's student.
    seedStudent(u"other"_s, u"sch1"_s, with(inA, {{"gradeName", kSecond}, {"fullName", "Ali Other"}}));
    open();
    expandGrade(kFirst);
    openSection(key(u"sch1"_s, kFirst, u"a"_s));
    openSection(key(u"sch1"_s, kFirst, u"b"_s));
    // Section a comes first with its names in order, Ali, Zaid and then the Arabic one, followed
    // by the only student of section b.
    EXPECT_EQ(cards(), (QStringList{u"ali"_s, u"zaid"_s, u"sara"_s, u"huda"_s}));

    // In the first case the blanks at both ends must go and the case must be folded: "  ALI HAS "
    // becomes "ali has", which lies inside "ali hassan". With the trailing blank left in place it
    // would match nothing.
    const RegisterSearchCase cases[] = {
        {"a name in capitals with blanks", u"  ALI HAS "_s, {u"ali"_s}},
        {"inside a user name", u"ecq"_s, {u"zaid"_s}},
        {"a user name stored in capitals", u"ali.h"_s, {u"ali"_s}},
        {"Arabic inside a name of the other section", u"علي"_s, {u"huda"_s}},
        {"one letter in several names", u"a"_s, {u"ali"_s, u"zaid"_s, u"huda"_s}},
        {"blanks only list everyone", u"   "_s, {u"ali"_s, u"zaid"_s, u"sara"_s, u"huda"_s}},
    };
    auto *search = find<QLineEdit>(page, u"allStudentsSearch"_s);
    // The cases run on one page, each typed over the one before, so a student hidden by one search
    // has to come back for the next.
    for (const RegisterSearchCase &c : cases) {
        search->setText(c.typed);
        EXPECT_TRUE(waitUntil([&] { return cards() == c.shown; }, 3000)) << c.what << ": " << cards().join(u',').toStdString();
    }
    // With no match, each open section shows its own message instead of the page showing a single
    // one for all.
    search->setText(u"nobody"_s);
    EXPECT_EQ(shownText(page, u"allStudentsNoStudents_"_s + key(u"sch1"_s, kFirst, u"a"_s)), u"لا يوجد طلاب في هذه الشعبة"_s);
    EXPECT_EQ(shownText(page, u"allStudentsNoStudents_"_s + key(u"sch1"_s, kFirst, u"b"_s)), u"لا يوجد طلاب في هذه الشعبة"_s);
}

// One record and what its card must show. The expected lines leave out the activity line, which
// the test appends, and callEnabled stands for both the call and the chat button.
struct RegisterCardCase
{
    const char *what;
    QJsonObject fields;
    QString lines;
    QString callTip;
    bool callEnabled;
    QString phoneTip;
    QString addressTip;
};

TEST_F(AllStudentsRegisterTest, CardsShowTheAccountStateAndTheGuardianButtonsByWhatTheRecordHolds)
{
    // The third record covers the fall-backs: with no guardianPhone the fatherPhone is used, with
    // no address the homeAddress is used, and a userUid of blanks counts as no account.
    const RegisterCardCase cases[] = {
        {"no phone, no address, no account", {}, u"الحساب: غير منشأ"_s, u"أضف رقم هاتف أولاً"_s, false,
         u"إضافة رقم الهاتف"_s, u"إضافة عنوان الطالب"_s},
        {"an account and the guardian's fields", {{"username", "pwecq4"}, {"userUid", "u4"}, {"guardianPhone", "0770"},
          {"address", "بغداد - الكرادة"}},
         u"اليوزر: pwecq4\nالحساب: منشأ"_s, u"اتصال"_s, true, u"تعديل رقم الهاتف"_s, u"العنوان: بغداد - الكرادة"_s},
        {"older phone and address fields", {{"fatherPhone", " 0780 "}, {"homeAddress", "البصرة"}, {"userUid", "  "}},
         u"الحساب: غير منشأ"_s, u"اتصال"_s, true, u"تعديل رقم الهاتف"_s, u"العنوان: البصرة"_s},
    };
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    int n = 0;
    for (const RegisterCardCase &c : cases) {
        // The case table is const, so the grade and section are added to a copy.
        QJsonObject fields = c.fields;
        fields.insert(u"gradeName"_s, kFirst);
        fields.insert(u"sectionId"_s, u"a"_s);
        // The ids c0, c1 and c2 follow the order of the table. The checking loop below counts
        // again from zero to find the same cards.
        seedStudent(u"c"_s + QString::number(n++), u"sch1"_s, fields);
    }
    // The explicit null takes the place of the fixture's default name, so the card has to show its
    // text for a missing name.
    seedStudent(u"nameless"_s, u"sch1"_s, {{"fullName", QJsonValue::Null}, {"gradeName", kFirst}, {"sectionId", "a"}});
    open();
    expandGrade(kFirst);
    openSection(key(u"sch1"_s, kFirst, u"a"_s));
    // Three table records and the nameless one. A smaller number would make the lookups below find
    // no widget.
    ASSERT_EQ(cards().size(), 4);
    EXPECT_EQ(shownText(page, u"allStudentsName_nameless"_s), u"بدون اسم"_s);

    n = 0;
    for (const RegisterCardCase &c : cases) {
        const QString id = u"c"_s + QString::number(n++);
        // The grade's activity is loaded: the last line is the activity text.
        EXPECT_EQ(lines(id), c.lines + u"\nلا يوجد ظهور مسجل"_s) << c.what;
        auto *call = find<QToolButton>(page, u"allStudentsCall_"_s + id);
        auto *chat = find<QToolButton>(page, u"allStudentsChat_"_s + id);
        ASSERT_TRUE(call && chat) << c.what;
        EXPECT_EQ(call->toolTip(), c.callTip) << c.what;
        EXPECT_EQ(call->isEnabled(), c.callEnabled) << c.what;
        EXPECT_EQ(chat->toolTip(), c.callEnabled ? u"مراسلة واتساب"_s : u"أضف رقم هاتف أولاً"_s) << c.what;
        EXPECT_EQ(chat->isEnabled(), c.callEnabled) << c.what;
        EXPECT_EQ(find<QToolButton>(page, u"allStudentsPhone_"_s + id)->toolTip(), c.phoneTip) << c.what;
        // The phone button must work with or without a number, because it is the way to add a
        // missing one.
        EXPECT_TRUE(find<QToolButton>(page, u"allStudentsPhone_"_s + id)->isEnabled()) << c.what;
        EXPECT_EQ(find<QToolButton>(page, u"allStudentsAddress_"_s + id)->toolTip(), c.addressTip) << c.what;
    }
}

TEST_F(AllStudentsRegisterTest, ALongLineWrapsInsideItsCardOnANarrowWindow)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    const QString spaced = u"حساب ولي الأمر الأول للطالب في المدرسة الأهلية"_s;
    seedStudent(u"long"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}, {"username", spaced}});
    seedStudent(u"short"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}, {"username", "ab12"}});
    // The narrow size is set before the page opens, so the cards are laid out for it from the
    // start.
    window->resize(380, 700);
    open();
    expandGrade(kFirst);
    openSection(key(u"sch1"_s, kFirst, u"a"_s));
    ASSERT_EQ(cards().size(), 2);
    auto *longLines = find<QLabel>(page, u"allStudentsLines_long"_s);
    auto *shortLines = find<QLabel>(page, u"allStudentsLines_short"_s);
    ASSERT_TRUE(longLines && shortLines);
    // Laid out once the short card's label is as tall as two lines at least.
    const int line = shortLines->fontMetrics().height();
    // Font height is the unit of measure, which keeps the test independent of the font installed.
    // The wait is needed because geometry is only meaningful after the layout has run.
    ASSERT_TRUE(waitUntil([&] { return shortLines->height() >= 2 * line; }));

    // Wrapping must be left to the label: the text itself may not gain line breaks beyond those
    // between its parts.
    EXPECT_EQ(lines(u"long"_s), u"اليوزر: "_s + spaced + u"\nالحساب: غير منشأ\nلا يوجد ظهور مسجل"_s);
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // Content wider than the viewport would mean that the long text had stretched the page instead
    // of wrapping.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "the page grew wider than its window";
    for (const QString id : {u"long"_s, u"short"_s}) {
        const QWidget *card = find(page, u"allStudentsCard_"_s + id);
        const auto *label = find<QLabel>(page, u"allStudentsLines_"_s + id);
        ASSERT_TRUE(card && label) << id.toStdString();
        // The label's rectangle is mapped into the card's coordinates first, since the label may
        // sit several layouts deep. Containment then shows that nothing is cut off at the card's
        // edge.
        EXPECT_TRUE(card->rect().contains(QRect(label->mapTo(card, QPoint()), label->size()))) << id.toStdString();
    }
    // The long line takes more than its one line.
    EXPECT_GT(longLines->height(), shortLines->height() + line / 2);
}

TEST_F(AllStudentsRegisterTest, TheCardMenuOffersTheEntriesOfTheAccountState)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    // A userUid of one blank must count as no account, just as on the card itself.
    seedStudent(u"without"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}, {"userUid", " "}});
    seedStudent(u"with"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}, {"userUid", "uid-1"}});
    open();
    expandGrade(kFirst);
    openSection(key(u"sch1"_s, kFirst, u"a"_s));

    // Turns a menu into a list of texts, marking the disabled entries so that one comparison
    // covers both text and state. A missing menu gives an empty list.
    const auto entries = [&](const QString &id) {
        QStringList texts;
        QMenu *menu = page->studentMenuForTest(id);
        if (menu)
            for (QAction *action : menu->actions())
                texts << action->text() + (action->isEnabled() ? u""_s : u" (off)"_s);
        return texts;
    };
    EXPECT_EQ(entries(u"without"_s), (QStringList{u"تعديل / نقل"_s, u"إضافة للمنصة"_s, u"حذف"_s}));
    EXPECT_EQ(entries(u"with"_s), (QStringList{u"تعديل / نقل"_s, u"تغيير اسم المستخدم"_s, u"حذف"_s}));

    // While an account is being created its menu entry stays in place but is disabled, so a second
    // creation cannot be started from the menu.
    page->setCreatingAccount(u"without"_s, true);
    EXPECT_EQ(entries(u"without"_s), (QStringList{u"تعديل / نقل"_s, u"إضافة للمنصة (off)"_s, u"حذف"_s}));
    EXPECT_FALSE(page->triggerStudentMenuEntry(u"without"_s, u"إضافة للمنصة"_s));
    // A menu already open follows the flag.
    QMenu *menu = page->studentMenuForTest(u"without"_s);
    // The menu was fetched while the flag was set and is not fetched again, so its action has to
    // be updated in place. Index 1 is the account entry.
    page->setCreatingAccount(u"without"_s, false);
    EXPECT_TRUE(menu->actions().at(1)->isEnabled());
    EXPECT_FALSE(page->isCreatingAccount(u"without"_s));
}

// ---- Last activity ----

struct RegisterSeenColourCase
{
    const char *what;
    std::optional<qint64> agoMs;
    QRgb colour;
};

// Needs neither page nor documents, as the colour function is static and depends only on its
// argument and the clock. It therefore freezes the clock itself instead of using the page fixture.
class RegisterSeenColour : public ::testing::TestWithParam<RegisterSeenColourCase>
{
protected:
    void SetUp() override { NorvoClock::setSource([] { return kRegisterNowMs * 1000; }); }
    void TearDown() override { NorvoClock::setSource({}); }
};

TEST_P(RegisterSeenColour, CountsWholeDaysAgainstTheClock)
{
    // The age is turned back into an instant before the frozen now. A missing age stays an empty
    // optional, which is a case of its own.
    const RegisterSeenColourCase &c = GetParam();
    std::optional<QDateTime> time;
    if (c.agoMs)
        time = QDateTime::fromMSecsSinceEpoch(kRegisterNowMs - *c.agoMs, Qt::UTC);
    EXPECT_EQ(ManagerAllStudentsPage::_lastSeenColor(time), QColor(c.colour)) << c.what;
}

// The limits count completed days. 3 days 23 hours is still 3 and counts as recent, 4 up to 7 days
// 23 hours gives the middle colour, and 8 is long ago. A time one day ahead must be treated as
// recent, as can happen when clocks differ.
INSTANTIATE_TEST_SUITE_P(Edges, RegisterSeenColour, ::testing::Values(
    RegisterSeenColourCase{"never", std::nullopt, ManagerAllStudentsPage::kSeenLongAgo},
    RegisterSeenColourCase{"a day ahead", -kRegisterDayMs, ManagerAllStudentsPage::kSeenRecently},
    RegisterSeenColourCase{"just now", 0, ManagerAllStudentsPage::kSeenRecently},
    RegisterSeenColourCase{"3 days", 3 * kRegisterDayMs, ManagerAllStudentsPage::kSeenRecently},
    RegisterSeenColourCase{"3 days 23 hours", 3 * kRegisterDayMs + 23 * kRegisterHourMs, ManagerAllStudentsPage::kSeenRecently},
    RegisterSeenColourCase{"4 days", 4 * kRegisterDayMs, ManagerAllStudentsPage::kSeenThisWeek},
    RegisterSeenColourCase{"7 days 23 hours", 7 * kRegisterDayMs + 23 * kRegisterHourMs, ManagerAllStudentsPage::kSeenThisWeek},
    RegisterSeenColourCase{"8 days", 8 * kRegisterDayMs, ManagerAllStudentsPage::kSeenLongAgo}));

TEST(RegisterSeenHint, WritesTheLocalDayAndTimeInTwoDigits)
{
    // The hint is written in local time, so the zone is held at three hours ahead for this scope;
    // 11:07 UTC then reads 14:07 on any machine.
    FixedTimeZone zone;
    EXPECT_EQ(ManagerAllStudentsPage::_lastSeenHint(QDateTime::fromMSecsSinceEpoch(kRegisterNowMs, Qt::UTC)),
              u"آخر ظهور: 05/03/2025 - 14:07"_s);
    EXPECT_EQ(ManagerAllStudentsPage::_lastSeenHint(std::nullopt), u"لا يوجد ظهور مسجل"_s);
    // QColor built from a QRgb ignores the alpha byte, so the constant and the plain literal
    // compare equal whatever their top byte is.
    EXPECT_EQ(QColor(ManagerAllStudentsPage::kSeenThisWeek), QColor(0xFFA000));
}

// The student whose dot is checked and the age its source must yield. The expected hint and colour
// are both derived from that age.
struct RegisterSeenSourceCase
{
    const char *what;
    QString student;
    std::optional<qint64> agoMs; // nothing: never seen
};

TEST_F(AllStudentsRegisterTest, TakesTheRecordsActivityElseTheAccountsFoundByStudentUidOrUserName)
{
    FixedTimeZone zone;
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    // Puts each student into the same grade and section, so that one opened section shows them
    // all.
    const auto student = [&](const QString &id, QJsonObject fields) {
        fields.insert(u"gradeName"_s, kFirst);
        fields.insert(u"sectionId"_s, u"a"_s);
        seedStudent(id, u"sch1"_s, fields);
    };
    // Adds what makes a row a student account of the grade. The school is filled in only when the
    // caller has not given one, so a passed school is kept.
    const auto account = [&](const QString &id, QJsonObject fields) {
        fields.insert(u"role"_s, u"student"_s);
        if (!fields.contains(u"schoolId"_s))
            fields.insert(u"schoolId"_s, u"sch1"_s);
        fields.insert(u"gradeName"_s, kFirst);
        seedDocument(u"users"_s, id, fields);
    };
    // The record says two days and its account one hour. The record's own time must win even
    // though it is older.
    student(u"own"_s, {{"lastSeenAt", isoAgo(2 * kRegisterDayMs)}, {"userUid", "uOwn"}});
    account(u"uOwn"_s, {{"uid", "uOwn"}, {"studentId", "own"}, {"lastSeenAt", isoAgo(kRegisterHourMs)}});
    student(u"older"_s, {{"lastSeenAt", QJsonValue::Null}, {"lastSeen", isoAgo(5 * kRegisterDayMs)}});
    student(u"byStudent"_s, {});
    // The blanks around the studentId must be trimmed before it is matched.
    account(u"uByStudent"_s, {{"uid", "uByStudent"}, {"studentId", " byStudent "}, {"lastSeenAt", isoAgo(9 * kRegisterDayMs)}});
    student(u"byUid"_s, {{"userUid", "uid-9"}});
    // The document id differs from the uid, so this match can only come from the uid field, again
    // with blanks to trim.
    account(u"row-9"_s, {{"uid", " uid-9 "}, {"lastSeen", isoAgo(6 * kRegisterDayMs)}});
    // Record and account differ in case and in surrounding blanks, so both have to be levelled
    // before the user names are compared.
    student(u"byName"_s, {{"username", " PWECQ5 "}});
    account(u"row-5"_s, {{"uid", "uid-5"}, {"username", "pwecq5"}, {"lastSeenAt", isoAgo(kRegisterDayMs)}});
    // A null lastSeenAt falls back to lastSeen, but a text that is present and cannot be parsed
    // does not: the valid time in lastSeen is ignored and the student counts as never seen.
    student(u"unparsable"_s, {{"lastSeenAt", "أمس"}, {"lastSeen", isoAgo(kRegisterDayMs)}});
    student(u"never"_s, {{"userUid", "nobody"}});
    // An account of a school outside the list is not indexed, even when it names the student.
    student(u"foreign"_s, {});
    seedDocument(u"users"_s, u"uForeign"_s,
                 {{"uid", "uForeign"}, {"studentId", "foreign"}, {"schoolId", "sch9"}, {"gradeName", kFirst},
                  {"lastSeenAt", isoAgo(kRegisterDayMs)}});
    open();
    expandGrade(kFirst);
    openSection(key(u"sch1"_s, kFirst, u"a"_s));

    const RegisterSeenSourceCase cases[] = {
        {"the record's own time, though the account's is newer", u"own"_s, 2 * kRegisterDayMs},
        {"lastSeen when lastSeenAt is null", u"older"_s, 5 * kRegisterDayMs},
        {"the account naming the student", u"byStudent"_s, 9 * kRegisterDayMs},
        {"the account of the student's uid", u"byUid"_s, 6 * kRegisterDayMs},
        {"the account of the user name in any case", u"byName"_s, kRegisterDayMs},
        {"an unparsable time is no time", u"unparsable"_s, std::nullopt},
        {"no account at all", u"never"_s, std::nullopt},
        {"an account of another school", u"foreign"_s, std::nullopt},
    };
    for (const RegisterSeenSourceCase &c : cases) {
        std::optional<QDateTime> time;
        if (c.agoMs)
            time = QDateTime::fromMSecsSinceEpoch(kRegisterNowMs - *c.agoMs, Qt::UTC);
        // The expected text comes from the page's own function, so this test is about which source
        // is picked; the format is checked in the hint test.
        const QString hint = ManagerAllStudentsPage::_lastSeenHint(time);
        auto *dot = find(page, u"allStudentsDot_"_s + c.student);
        ASSERT_NE(dot, nullptr) << c.what;
        EXPECT_EQ(dot->toolTip(), hint) << c.what;
        EXPECT_EQ(dot->property("colour").value<QColor>(), ManagerAllStudentsPage::_lastSeenColor(time)) << c.what;
        // The activity appears both in the dot's tooltip and as the last line of the card, and the
        // two must agree.
        EXPECT_TRUE(lines(c.student).endsWith(u'\n' + hint)) << c.what << ": " << lines(c.student).toStdString();
    }
    EXPECT_EQ(find(page, u"allStudentsDot_never"_s)->property("colour").value<QColor>(),
              QColor(ManagerAllStudentsPage::kSeenLongAgo));
}

TEST_F(AllStudentsRegisterTest, WhenNoAccountCarriesTheGradeTheAccountsOfTheAllowedSchoolsAreSearched)
{
    FixedTimeZone zone;
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedGrade(u"g2"_s, u"sch2"_s, kSecond);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedSection(u"b"_s, u"sch2"_s, kSecond, u"ب"_s);
    seedStudent(u"first1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}});
    seedStudent(u"first2"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}});
    seedStudent(u"second1"_s, u"sch2"_s, {{"gradeName", kSecond}, {"sectionId", "b"}});
    // The first grade has an account carrying its name, so the one without a grade is not looked at.
    seedDocument(u"users"_s, u"u1"_s, {{"uid", "u1"}, {"studentId", "first1"}, {"schoolId", "sch1"}, {"gradeName", kFirst},
                                       {"lastSeenAt", isoAgo(kRegisterDayMs)}});
    // Names its student correctly but carries no gradeName. Since u1 already answers for the first
    // grade, the wider search does not run and first2 stays without a time.
    seedDocument(u"users"_s, u"u2"_s, {{"uid", "u2"}, {"studentId", "first2"}, {"schoolId", "sch1"},
                                       {"lastSeenAt", isoAgo(kRegisterDayMs)}});
    // No account at all carries the second grade's name, so here the wider search over the allowed
    // schools does run and finds this one.
    seedDocument(u"users"_s, u"u3"_s, {{"uid", "u3"}, {"studentId", "second1"}, {"schoolId", "sch2"},
                                       {"lastSeenAt", isoAgo(5 * kRegisterDayMs)}});
    open();
    expandGrade(kFirst);
    expandGrade(kSecond);
    openSection(key(u"sch1"_s, kFirst, u"a"_s));
    openSection(key(u"sch2"_s, kSecond, u"b"_s));

    // Built without the UTC argument, yet it is the same instant, and the hint writes local time
    // in either case.
    const QString dayAgo = ManagerAllStudentsPage::_lastSeenHint(QDateTime::fromMSecsSinceEpoch(kRegisterNowMs - kRegisterDayMs));
    EXPECT_EQ(find(page, u"allStudentsDot_first1"_s)->toolTip(), dayAgo);
    EXPECT_EQ(find(page, u"allStudentsDot_first2"_s)->toolTip(), u"لا يوجد ظهور مسجل"_s);
    EXPECT_EQ(find(page, u"allStudentsDot_second1"_s)->property("colour").value<QColor>(),
              QColor(ManagerAllStudentsPage::kSeenThisWeek));
}

TEST_F(AllStudentsRegisterTest, RefreshKeepsTheOpenTilesAndDropsTheDotsUntilTheGradeOpensAgain)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}, {"lastSeenAt", isoAgo(kRegisterHourMs)}});
    open();
    expandGrade(kFirst);
    const QString sectionKey = key(u"sch1"_s, kFirst, u"a"_s);
    openSection(sectionKey);
    // The search text is part of both the default name and the new one, so the card stays listed
    // before and after the refresh and only the name tells them apart.
    find<QLineEdit>(page, u"allStudentsSearch"_s)->setText(u"طالب"_s);
    ASSERT_TRUE(findShown(page, u"allStudentsDot_s1"_s));

    // A renamed student shows only after the refresh reads the section again.
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}, {"fullName", "طالب جديد"}});
    // The seeded record no longer has a lastSeenAt, which is why the dot at the end of this test
    // reports no activity instead of one hour ago.
    find<QToolButton>(page, u"allStudentsRefresh"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"allStudentsName_s1"_s) == u"طالب جديد"_s; }));
    EXPECT_TRUE(find<QToolButton>(page, u"allStudentsGradeToggle_"_s + kFirst)->isChecked());
    // The grade and the section were open before the refresh and must come back open, with the
    // search text kept.
    EXPECT_TRUE(findShown(page, u"allStudentsList_"_s + sectionKey));
    EXPECT_EQ(find<QLineEdit>(page, u"allStudentsSearch"_s)->text(), u"طالب"_s);
    EXPECT_FALSE(findShown(page, u"allStudentsDot_s1"_s));
    // Until the activity is loaded again its line is left out entirely. The text for never seen
    // would be a false statement at this point.
    EXPECT_EQ(lines(u"s1"_s), u"الحساب: غير منشأ"_s);
    EXPECT_FALSE(page->isLastSeenLoaded(kFirst));

    // Folding and opening the section loads the activity again.
    findShown<QToolButton>(page, u"allStudentsSectionToggle_"_s + sectionKey)->click();
    openSection(sectionKey);
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"allStudentsDot_s1"_s); }));
    EXPECT_EQ(find(page, u"allStudentsDot_s1"_s)->toolTip(), u"لا يوجد ظهور مسجل"_s);
}

TEST_F(AllStudentsRegisterTest, AFailedActivityLoadSaysSoAndTheNextExpansionTriesAgain)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst); // no sections: the activity reads are the only ones
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", kFirst}});
    open();
    // The students' and the accounts' filtered reads, which go out together, and their fall-backs
    // to the whole collections.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 4, 500, "GET");
    auto *toggle = findShown<QToolButton>(page, u"allStudentsGradeToggle_"_s + kFirst);
    toggle->click();
    const QString message = barText();
    EXPECT_TRUE(message.startsWith(u"تعذر جلب آخر ظهور لطلاب "_s + kFirst + u": "_s)) << message.toStdString();
    // A failed load must not count as loaded, or the next expansion would skip the reads and never
    // recover.
    EXPECT_FALSE(page->isLastSeenLoaded(kFirst));

    // The grade has opened in spite of the failure, so it has to be folded first; a single click
    // would only close it.
    findShown<QToolButton>(page, u"allStudentsGradeToggle_"_s + kFirst)->click(); // fold
    // Needs no check after it, because the helper itself waits until the activity counts as
    // loaded. The four failures are used up by now.
    expandGrade(kFirst);
}

// ---- Reloading sections ----

TEST_F(AllStudentsRegisterTest, ReloadingAStudentsSectionReadsOnlyThatSectionAgainAndShowsAFailureInItsTile)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedSection(u"b"_s, u"sch1"_s, kFirst, u"ب"_s);
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}});
    seedStudent(u"s2"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "b"}});
    open();
    expandGrade(kFirst);
    const QString keyA = key(u"sch1"_s, kFirst, u"a"_s);
    const QString keyB = key(u"sch1"_s, kFirst, u"b"_s);
    openSection(keyA);
    openSection(keyB);

    // Both students are renamed but only the first one's section is reloaded. The second card
    // keeping its old name is the proof that its section was not read again.
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}, {"fullName", "الاسم الجديد 1"}});
    seedStudent(u"s2"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "b"}, {"fullName", "الاسم الجديد 2"}});
    page->_refreshStudentSection(studentDocument(u"s1"_s));
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"allStudentsName_s1"_s) == u"الاسم الجديد 1"_s; }));
    EXPECT_EQ(shownText(page, u"allStudentsName_s2"_s), u"طالب s2"_s);

    // The section's read and its fall-back both fail.
    const QueryDocumentSnapshot second = studentDocument(u"s2"_s);
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    page->_refreshStudentSection(second);
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"allStudentsSectionError_"_s + keyB); }));
    EXPECT_TRUE(shownText(page, u"allStudentsSectionError_"_s + keyB).startsWith(u"تعذر تحميل طلاب الشعبة: "_s));
    // The failure stays inside its own tile; the other section keeps its cards.
    EXPECT_TRUE(findShown(page, u"allStudentsCard_s1"_s));

    // A student without its section fields drops every section's read.
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}, {"fullName", "الاسم الثالث"}});
    // Without school, grade and section fields no key can be formed, so the page cannot tell which
    // section is stale and reads them all again. The second section leaves its error state this
    // way too.
    page->_refreshStudentSection(QueryDocumentSnapshot(DocumentReference(u"students"_s, u"x"_s), {}));
    ASSERT_TRUE(waitUntil([&] {
        return shownText(page, u"allStudentsName_s1"_s) == u"الاسم الثالث"_s
            && shownText(page, u"allStudentsName_s2"_s) == u"الاسم الجديد 2"_s;
    }));
}

TEST_F(AllStudentsRegisterTest, ReturningFromEditAndMoveReadsEverySectionAgain)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedSection(u"b"_s, u"sch1"_s, kFirst, u"ب"_s);
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}});
    open();
    expandGrade(kFirst);
    const QString keyA = key(u"sch1"_s, kFirst, u"a"_s);
    const QString keyB = key(u"sch1"_s, kFirst, u"b"_s);
    openSection(keyA);
    openSection(keyB);
    ASSERT_EQ(cards(), QStringList{u"s1"_s});

    ASSERT_TRUE(page->triggerStudentMenuEntry(u"s1"_s, u"تعديل / نقل"_s));
    ASSERT_TRUE(waitUntil([&] { return window->top()->objectName() == u"managerStudentEditMovePage"_s; }));
    // The edit page receives the full list of schools the register was opened with, not just the
    // school of the student.
    EXPECT_EQ(window->top()->property("schoolIds").toStringList(), (QStringList{u"sch1"_s, u"sch2"_s}));
    // Moved meanwhile to the other section.
    seedStudent(u"s1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "b"}});
    // Returning is what starts the reads. Both sections must be covered, since a move changes the
    // one left as well as the one entered.
    window->pop();
    ASSERT_TRUE(waitUntil([&] {
        // Both halves are needed: the old section must be empty, and the student must be listed
        // exactly once on the page.
        return findShown(page, u"allStudentsNoStudents_"_s + keyA) && cards() == QStringList{u"s1"_s};
    }));
    // The card ids alone do not tell the sections apart, so the card's place inside the second
    // list is checked as well.
    EXPECT_TRUE(find(page, u"allStudentsList_"_s + keyB)->isAncestorOf(find(page, u"allStudentsCard_s1"_s)));
}

// ---- The app bar ----

TEST_F(AllStudentsRegisterTest, TheBarOpensTheGradeChangesLogAndShowsTheExport)
{
    open();
    auto *exportButton = find<QToolButton>(page, u"allStudentsExport"_s);
    EXPECT_EQ(exportButton->toolTip(), u"تصدير حسابات الطلاب PDF"_s);
    auto *changes = find<QToolButton>(page, u"allStudentsGradeChanges"_s);
    // Both name what they do beside their glyphs, whole.
    for (QToolButton *button : {exportButton, changes}) {
        EXPECT_EQ(button->text(), button->toolTip());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // A button narrower than its size hint would cut off its text, so this checks that the
        // words really fit.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    page->setExporting(true);
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_TRUE(findShown(page, u"allStudentsExportRing"_s));
    // The ring stands in the icon's place, at the leading (right) end, clear of the words.
    const QRect ring = find(page, u"allStudentsExportRing"_s)->geometry();
    // The ring's geometry is relative to its parent, and comparing it with the button's rect
    // places it inside the button. Its centre lies in the right half because the layout runs from
    // right to left.
    EXPECT_TRUE(exportButton->rect().contains(ring));
    EXPECT_GT(ring.center().x(), exportButton->width() / 2);
    // The words stay during the export; only the icon gives way to the ring.
    EXPECT_EQ(exportButton->text(), u"تصدير حسابات الطلاب PDF"_s);
    saveScreenshot(page, u"all_students_bar_exporting"_s);
    page->setExporting(false);
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_FALSE(findShown(page, u"allStudentsExportRing"_s));

    EXPECT_EQ(changes->toolTip(), u"سجل تغييرات الدرجات"_s);
    changes->click();
    ASSERT_TRUE(waitUntil([&] { return window->top()->objectName() == u"monitorGradeChangesPage"_s; }));
    // The log opens for the same schools as the register, so it covers no more than the register
    // does.
    EXPECT_EQ(window->top()->property("schoolIds").toStringList(), (QStringList{u"sch1"_s, u"sch2"_s}));
    // The real audit, recording no reads.
    EXPECT_EQ(window->top()->property("viewerId").toString(), QString());
    EXPECT_EQ(window->top()->property("canEditMarks").toBool(), false);
}

// ---- Waiting students on the register ----

TEST_F(AllStudentsRegisterTest, TheWaitingStudentsStandAfterTheGradesAndAnApprovedOneJoinsItsOpenSection)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst);
    seedSection(u"a"_s, u"sch1"_s, kFirst, u"أ"_s);
    seedStudent(u"old"_s, u"sch1"_s, {{"gradeName", kFirst}, {"sectionId", "a"}, {"fullName", "أحمد"}});
    // The record has a grade but no section yet. It therefore belongs in the waiting panel and in
    // no section's cards.
    seedStudent(u"new"_s, u"sch1"_s, {{"gradeName", kFirst}, {"fullName", "باسم"},
                                      {"registrationStatus", "pending_manager"}, {"pendingManagerAssignment", true}});
    open();
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"pendingStudent_new"_s) != nullptr; }));
    expandGrade(kFirst);
    const QString section = key(u"sch1"_s, kFirst, u"a"_s);
    openSection(section);
    // The waiting student has the right school and grade, so the list of the open section must
    // leave it out until it is approved.
    ASSERT_TRUE(waitUntil([&] { return cards() == QStringList{u"old"_s}; }));

    findShown<QPushButton>(page, u"pendingApprove_new"_s)->click();
    QDialog *ask = nullptr;
    // The dialog is looked for among the open ones until it appears, and the pointer is kept from
    // inside the condition for the steps below.
    ASSERT_TRUE(waitUntil([&] { return (ask = NorvoDialogs::findOpen(u"pendingApproveDialog"_s)) != nullptr; }));
    // The grade has only one section, so the first entry is section a, the one already open on the
    // page.
    find<QComboBox>(ask, u"pendingApproveSection"_s)->setCurrentIndex(0);
    find<QPushButton>(ask, u"pendingApproveConfirm"_s)->click();

    // The section reads its students again; the panel follows the live list and empties.
    EXPECT_TRUE(waitUntil([&] { return cards() == (QStringList{u"old"_s, u"new"_s}); }));
    EXPECT_TRUE(waitUntil([&] { return findShown(page, u"pendingStudent_new"_s) == nullptr; }));
}

TEST_F(AllStudentsRegisterTest, WithoutGradesNoWaitingStudentIsShown)
{
    seedStudent(u"new"_s, u"sch1"_s, {{"gradeName", kFirst}, {"registrationStatus", "pending_manager"}});
    // Built by hand instead of through open(), because the spy has to be connected before the page
    // is shown or it could miss the first list. The trailing underscore is there because register
    // is a reserved word.
    auto *register_ = new ManagerAllStudentsPage({u"sch1"_s, u"sch2"_s});
    QSignalSpy lists(register_, &ManagerAllStudentsPage::pendingStudentsChanged);
    page = show(register_);
    // Waiting for the list signal gives the checks below their meaning: the waiting student is
    // absent because there are no grades, not because the list has yet to arrive.
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"allStudentsNoGrades"_s) != nullptr && lists.count() > 0; }));
    EXPECT_EQ(findShown(page, u"allStudentsPending"_s), nullptr);
    EXPECT_EQ(findShown(page, u"pendingStudent_new"_s), nullptr);
}

} // namespace register_test
