// The teachers, subject activity and success rates screens of a set of schools, against the
// stand-in signed in as the roles that open them: the teacher-subject rows and their fallbacks
// (which apply to missing fields only), the activity counts by entry type and completion, the
// success rates per mark period, and a failed load with its retry.
#include "ui_fixture.h"
#include "widget_input.h"

#include "investor/investor_subjects_activity_page.h"
#include "investor/investor_success_rates_page.h"
#include "investor/investor_teacher_subjects.h"
#include "investor/investor_teachers_page.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_expandable_card.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

const QString kStatsPassword = u"teacher-stats-1"_s;

// A repeated key keeps its last value, since QJsonObject::insert replaces. Naming the object type
// here also lets the tables below mix maps with plain strings and numbers in one QJsonArray.
QJsonObject entry(std::initializer_list<std::pair<QString, QJsonValue>> fields)
{
    QJsonObject object;
    for (const auto &[key, value] : fields)
        object.insert(key, value);
    return object;
}

// A row as one line: teacher / school / subject / grades / number of entries.
QString rowText(const InvestorTeacherSubject &row)
{
    // Grades are joined by a comma without a space, in the order the loader gives them, so a
    // change of grade order shows up as a different text. An empty part still keeps its
    // separators: a row with no grades reads "... /  / 1", and one with an empty teacher name
    // starts with " / ".
    return QStringList{row.teacherName, row.schoolName, row.subject, row.grades.join(u","_s),
                       QString::number(row.assignments.size())}
        .join(u" / "_s);
}

// Keeps the loader's order, so comparing the result with an expected list checks the sorting as
// well as the contents.
QStringList rowTexts(const QList<InvestorTeacherSubject> &rows)
{
    QStringList texts;
    for (const InvestorTeacherSubject &row : rows)
        texts << rowText(row);
    return texts;
}

class TeacherStatsTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The two schools differ in the field that holds their name: s1 has name, s2 has only
        // schoolName. The loader case on school names depends on that difference, so don't make
        // them alike.
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "النور"}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"schoolName", "الأمل"}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1400);
        // A plain bottom page, so each tested page is pushed over something and can be popped
        // again without emptying the navigator.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window and the pages in it go first, while what UiTest::SetUp prepared is still
        // there for their destructors.
        window.reset();
        UiTest::TearDown();
    }

    // A signed-in account of the role with these schools (fields added to its record).
    void signInWith(const QString &role, const QJsonArray &schoolIds, QJsonObject fields = {})
    {
        // These three inserts overwrite the same keys in fields, so role and schoolIds from the
        // arguments win. Extra keys such as schoolId or isFounder pass through untouched. The
        // account is seeded before the sign-in that needs it.
        fields.insert(u"role"_s, role);
        fields.insert(u"fullName"_s, u"حساب "_s + role);
        fields.insert(u"schoolIds"_s, schoolIds);
        seedAccount(u"stats.viewer"_s, kStatsPassword, fields);
        signInAs(u"stats.viewer"_s, kStatsPassword);
    }

    // SetUp seeds no school document for s9, so a row for that school has to do without a stored
    // name.
    void signInCommittee() { signInWith(u"examCommittee"_s, QJsonArray{"s1", "s2", "s9"}); }

    static void seedTeacher(const QString &id, QJsonObject fields)
    {
        // The role is added only when the caller gave none. That lets a case seed a manager with
        // assignments and check that no row comes of it.
        if (!fields.contains(u"role"_s))
            fields.insert(u"role"_s, u"teacher"_s);
        StandIn::seedDocument(u"users"_s, id, fields);
    }

    template <typename Page>
    Page *open(Page *page)
    {
        window->push(page);
        // Waits for both the push animation and the load, because the callers read texts and tap
        // cards straight afterwards. This has to be an EXPECT: ASSERT macros return without a
        // value and so can't be used in a function that returns the page. After a timeout the page
        // is still handed back and the later checks run on it.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating() && !page->isLoading(); }));
        return page;
    }

    // Opens the card and hands back its details.
    QWidget *expand(QWidget *page, const QString &cardName)
    {
        // Looks the card up by object name. A missing card is reported and gives null, so callers
        // assert on the result before they search inside it.
        auto *card = findShown<DovraneExpandableCard>(page, cardName);
        EXPECT_NE(card, nullptr) << cardName.toStdString();
        if (!card)
            return nullptr;
        tap(card->header());
        // The details carry the card's name plus "Details". Waiting until they are shown matters
        // because shownText and findShown are used on them next.
        EXPECT_TRUE(waitUntil([&] { return findShown<QWidget>(card, cardName + u"Details"_s) != nullptr; }));
        return find<QWidget>(card, cardName + u"Details"_s);
    }

    // Uses up what is left of a failNext on the document table, reading past the client.
    static void drainFailingReads()
    {
        // The number of reads a page makes before it gives up isn't fixed here, so the rest of the
        // armed failures is used up by reading until a status other than 500 comes back. If a load
        // used 4 of 30, 26 reads fail and the 27th ends the loop. The limit of 40 lies above the
        // 30 armed by FailedLoad and keeps a server that goes on failing from hanging the test;
        // raise it if more failures are armed.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=path&limit=1"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        for (int i = 0; i < 40 && StandIn::http(r).status == 500; ++i) {
        }
    }

    std::unique_ptr<NorvoNavigator> window;
};

// ---------------------------------------------------------------------------------------------
// The teacher-subject rows

struct LoaderCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there: letters, digits and underscores.
    const char *name;
    QList<QJsonObject> teachers; // seeded as t0, t1, ...
    // Expected rowText lines, in the order the loader must return them.
    QStringList rows;
};

class TeacherSubjectRows : public TeacherStatsTest, public ::testing::WithParamInterface<LoaderCase> {};

// Calls the loader directly, with no page involved. The three grades are the same for each case;
// only the teachers vary. The entries reach them through gradeId, and a gradeId of "gone" stands
// for a grade that has no record.
TEST_P(TeacherSubjectRows, FollowTheEntriesAndFallBackOnlyForMissingFields)
{
    // g1 names its grade and subject; g2 has only a gradeName; g3 holds empty texts.
    StandIn::seedDocument(u"grades"_s, u"g1"_s, {{"schoolId", "s1"}, {"name", "الخامس"}, {"subject", "رياضيات"}});
    StandIn::seedDocument(u"grades"_s, u"g2"_s, {{"schoolId", "s1"}, {"gradeName", "السادس"}, {"subject", "علوم"}});
    StandIn::seedDocument(u"grades"_s, u"g3"_s,
                          {{"schoolId", "s1"}, {"name", ""}, {"gradeName", "الرابع"}, {"subject", ""}});
    // Ids follow the position in the list, t0, t1 and so on, while the expected rows follow the
    // sort order. The two orders differ in some cases on purpose.
    for (qsizetype i = 0; i < GetParam().teachers.size(); ++i)
        seedTeacher(u"t"_s + QString::number(i), GetParam().teachers.at(i));
    signInCommittee();
    // s3 isn't asked for, which is why the entry naming it yields no row. s9 is asked for and
    // gives a row though it has no document.
    const QList<InvestorTeacherSubject> rows =
        wait(InvestorTeacherStats::_loadInvestorTeacherSubjects({u"s1"_s, u"s2"_s, u"s9"_s}));
    // The rows are printed one per line on failure, since the list comparison alone is hard to
    // read with mixed text directions.
    EXPECT_EQ(rowTexts(rows), GetParam().rows) << rowTexts(rows).join(u"\n"_s).toStdString();
}

// Leaves the role out; seedTeacher adds it.
QJsonObject teacher(const QString &fullName, QJsonArray assignments)
{
    return {{"fullName", fullName}, {"assignments", assignments}};
}

// A field that is present but empty counts as an answer and ends the search; only an absent one
// moves on to the next source. For the subject the order is the entry's subject, the grade
// record's subject, then the entry's subjectName. So with g3, whose subject is "", the entry with
// only a subjectName gives no row, while the one with its own subject does: one row, one entry.
// Rows merge per teacher, school and subject: three entries over two grades give "الخامس,السادس /
// 3", each grade once and sorted. Surrounding blanks are trimmed, so " s1 " matches s1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TeacherSubjectRows,
    ::testing::Values(
        LoaderCase{"GradeRecordGivesTheSubjectAndGradeNameTheEntryLacks",
                   {teacher(u"أحمد"_s, {entry({{"schoolId", "s1"}, {"gradeId", "g1"}})})},
                   {u"أحمد / النور / رياضيات / الخامس / 1"_s}},
        LoaderCase{"AnEmptySubjectGivesNoRowEvenWhenTheGradeNamesOne",
                   {teacher(u"أحمد"_s, {entry({{"schoolId", "s1"}, {"gradeId", "g1"}, {"subject", ""}})})},
                   {}},
        LoaderCase{"AnEmptyGradeNameAddsNoGradeEvenWhenTheGradeHasOne",
                   {teacher(u"أحمد"_s,
                            {entry({{"schoolId", "s1"}, {"gradeId", "g1"}, {"subject", "فيزياء"}, {"gradeName", ""}})})},
                   {u"أحمد / النور / فيزياء /  / 1"_s}},
        LoaderCase{"SubjectNameStandsInWhenNeitherTheEntryNorAGradeNamesASubject",
                   {teacher(u"أحمد"_s, {entry({{"schoolId", "s1"}, {"gradeId", "gone"}, {"subjectName", " عربي "},
                                               {"gradeName", " الأول "}})})},
                   {u"أحمد / النور / عربي / الأول / 1"_s}},
        LoaderCase{"GradeRecordsGradeNameServesWhenItHasNoName",
                   {teacher(u"أحمد"_s, {entry({{"schoolId", "s1"}, {"gradeId", "g2"}})})},
                   {u"أحمد / النور / علوم / السادس / 1"_s}},
        LoaderCase{"EmptyTextsOfTheGradeRecordStopItsFallbacks",
                   {teacher(u"أحمد"_s, {entry({{"schoolId", "s1"}, {"gradeId", "g3"}, {"subjectName", "تاريخ"}}),
                                        entry({{"schoolId", "s1"}, {"gradeId", "g3"}, {"subject", "تاريخ"}})})},
                   {u"أحمد / النور / تاريخ /  / 1"_s}},
        LoaderCase{"TwoGradesOfOneSchoolAndSubjectMakeOneRowWithBothGrades",
                   {teacher(u"أحمد"_s, {entry({{"schoolId", "s1"}, {"gradeName", "السادس"}, {"subject", "رياضيات"},
                                               {"sectionId", "a"}}),
                                        entry({{"schoolId", "s1"}, {"gradeId", "g1"}, {"sectionId", "b"}}),
                                        entry({{"schoolId", "s1"}, {"gradeId", "g1"}, {"sectionId", "c"}})})},
                   {u"أحمد / النور / رياضيات / الخامس,السادس / 3"_s}},
        LoaderCase{"EntriesOfOtherSchoolsAndThoseThatAreNoMapsAreLeftOut",
                   {teacher(u"أحمد"_s, {entry({{"schoolId", "s3"}, {"subject", "علوم"}}), QJsonValue(u"s1"_s),
                                        QJsonValue(5), entry({{"schoolId", " s1 "}, {"subject", "علوم"}})})},
                   {u"أحمد / النور / علوم /  / 1"_s}},
        LoaderCase{"SchoolNameFallsBackToSchoolNameThenToTheWordSchool",
                   {teacher(u"أحمد"_s, {entry({{"schoolId", "s9"}, {"subject", "علوم"}}),
                                        entry({{"schoolId", "s2"}, {"subject", "علوم"}})})},
                   {u"أحمد / الأمل / علوم /  / 1"_s, u"أحمد / مدرسة / علوم /  / 1"_s}},
        LoaderCase{"TeacherNameFallsBackOnlyWhenFullNameIsMissing",
                   {QJsonObject{{"name", "باسم"}, {"assignments", QJsonArray{entry({{"schoolId", "s1"}, {"subject", "علوم"}})}}},
                    QJsonObject{{"assignments", QJsonArray{entry({{"schoolId", "s1"}, {"subject", "فن"}})}}},
                    QJsonObject{{"fullName", "  "}, {"name", "باسم"},
                                {"assignments", QJsonArray{entry({{"schoolId", "s1"}, {"subject", "رسم"}})}}}},
                   {u" / النور / رسم /  / 1"_s, u"باسم / النور / علوم /  / 1"_s, u"مدرس / النور / فن /  / 1"_s}},
        LoaderCase{"OnlyTeachersWithAListOfEntriesCountInactiveOnesIncluded",
                   {QJsonObject{{"role", "manager"}, {"fullName", "مدير"},
                                {"assignments", QJsonArray{entry({{"schoolId", "s1"}, {"subject", "علوم"}})}}},
                    QJsonObject{{"fullName", "باسم"}, {"assignments", entry({{"schoolId", "s1"}, {"subject", "علوم"}})}},
                    QJsonObject{{"fullName", "زياد"}, {"isActive", false},
                                {"assignments", QJsonArray{entry({{"schoolId", "s1"}, {"subject", "علوم"}})}}}},
                   {u"زياد / النور / علوم /  / 1"_s}},
        LoaderCase{"RowsAreSortedBySchoolNameTeacherNameAndSubject",
                   {teacher(u"زياد"_s, {entry({{"schoolId", "s1"}, {"subject", "علوم"}}),
                                        entry({{"schoolId", "s2"}, {"subject", "رياضيات"}})}),
                    teacher(u"أحمد"_s, {entry({{"schoolId", "s1"}, {"subject", "علوم"}}),
                                        entry({{"schoolId", "s1"}, {"subject", "تاريخ"}})})},
                   {u"زياد / الأمل / رياضيات /  / 1"_s, u"أحمد / النور / تاريخ /  / 1"_s,
                    u"أحمد / النور / علوم /  / 1"_s, u"زياد / النور / علوم /  / 1"_s}}),
    [](const ::testing::TestParamInfo<LoaderCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The teachers screen

TEST_F(TeacherStatsTest, TeachersScreenGivesOneCardPerTeacherAndSchoolWithItsSubjectLines)
{
    // Four entries make two cards. The two science entries of s1 merge into one line with both
    // grades sorted, the history entry has no grade and so gets no "|" part, and the s2 entry goes
    // to a card of its own.
    seedTeacher(u"t1"_s, teacher(u"أحمد"_s, {entry({{"schoolId", "s1"}, {"subject", "علوم"}, {"gradeName", "السادس"}}),
                                             entry({{"schoolId", "s1"}, {"subject", "علوم"}, {"gradeName", "الخامس"}}),
                                             entry({{"schoolId", "s1"}, {"subject", "تاريخ"}}),
                                             entry({{"schoolId", "s2"}, {"subject", "علوم"}})}));
    signInCommittee();
    auto *page = open(new InvestorTeachersPage({u"s1"_s, u"s2"_s}));
    EXPECT_EQ(shownText(page, u"investorTeachersTitle"_s), u"مدرسين مدرستي"_s);
    // Counts hidden cards too, so a surplus card can't go unnoticed. The size is asserted because
    // the loop below finds the cards by index.
    const QList<DovraneExpandableCard *> cards = page->findChildren<DovraneExpandableCard *>();
    ASSERT_EQ(cards.size(), 2);
    struct Card { QString title; QString subtitle; QStringList lines; };
    // The s2 card comes first although its entry was seeded last: cards are ordered by school
    // name, and الأمل sorts before النور. Within a card the subjects are sorted as well.
    const QList<Card> expected{
        {u"أحمد"_s, u"الأمل"_s, {u"علوم"_s}},
        {u"أحمد"_s, u"النور"_s, {u"تاريخ"_s, u"علوم | الخامس، السادس"_s}},
    };
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString name = u"investorTeachersCard_"_s + QString::number(i);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(shownText(page, name + u"Title"_s), expected.at(i).title);
        EXPECT_EQ(shownText(page, name + u"Subtitle"_s), expected.at(i).subtitle);
        QWidget *details = expand(page, name);
        ASSERT_NE(details, nullptr);
        QStringList lines;
        // The subject lines share one object name, so they are collected as a list and compared in
        // child order.
        for (const QLabel *label : details->findChildren<QLabel *>(u"investorTeachersSubject"_s))
            lines << label->text();
        EXPECT_EQ(lines, expected.at(i).lines);
    }
    saveScreenshot(window.get(), u"investor_teachers"_s);
}

TEST_F(TeacherStatsTest, EachScreenSaysSoWhenThereIsNoRow)
{
    // The teacher exists and the account may see s2, but the pages are asked for s1 only. The
    // empty state therefore has to come from filtering by the page's schools, not from an empty
    // database.
    seedTeacher(u"t1"_s, teacher(u"أحمد"_s, {entry({{"schoolId", "s2"}, {"subject", "علوم"}})}));
    signInCommittee();
    // Each page is built by a function so that it starts its work after the sign-in and only when
    // its turn comes.
    struct Empty { std::function<QWidget *()> make; QString name; QString text; };
    const QList<Empty> screens{
        {[] { return new InvestorTeachersPage({u"s1"_s}); }, u"investorTeachers"_s, u"لا يوجد مدرسون مرتبطون بمدارسك"_s},
        {[] { return new InvestorSubjectsActivityPage({u"s1"_s}); }, u"investorSubjectsActivity"_s,
         u"لا توجد بيانات نشاط مواد"_s},
        {[] { return new InvestorSuccessRatesPage({u"s1"_s}); }, u"investorSuccessRates"_s, u"لا توجد بيانات مدرسين"_s},
    };
    for (const Empty &screen : screens) {
        SCOPED_TRACE(screen.name.toStdString());
        QWidget *page = screen.make();
        window->push(page);
        // The three page types share only QWidget here, so the wait is on the message appearing
        // rather than on isLoading.
        ASSERT_TRUE(waitUntil([&] { return !shownText(page, screen.name + u"Message"_s).isEmpty(); }));
        EXPECT_EQ(shownText(page, screen.name + u"Message"_s), screen.text);
        // An empty result isn't a failure: the message must stand without a retry button, and the
        // loading sign must be gone.
        EXPECT_EQ(findShown<QWidget>(page, screen.name + u"Retry"_s), nullptr);
        EXPECT_EQ(findShown<QWidget>(page, screen.name + u"Loading"_s), nullptr);
        // The page is taken off and the animation awaited before the next push, so two transitions
        // never overlap.
        window->popPage(page);
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }
}

// ---------------------------------------------------------------------------------------------
// Subject activity

class SubjectActivityAs : public TeacherStatsTest, public ::testing::WithParamInterface<QString> {};

// The seeded plans and schedules mix ones that count with near misses, each wrong in one respect.
// When you add one, recount the expected numbers for all three cards, because a record without a
// grade counts on each of them.
TEST_P(SubjectActivityAs, CountsPreparationsCompletedQuizzesAndExamsPerGrade)
{
    // The first two entries differ only in section and share one card. With السادس and the entry
    // that has no grade, that makes three cards.
    seedTeacher(u"t1"_s,
                teacher(u"أحمد"_s,
                        {entry({{"schoolId", "s1"}, {"gradeId", "g5"}, {"gradeName", "الخامس"}, {"subject", "رياضيات"},
                                {"sectionId", "a"}}),
                         entry({{"schoolId", "s1"}, {"gradeId", "g5"}, {"gradeName", "الخامس"}, {"subject", "رياضيات"},
                                {"sectionId", "b"}}),
                         entry({{"schoolId", "s1"}, {"gradeId", "g6"}, {"gradeName", "السادس"}, {"subject", "رياضيات"}}),
                         entry({{"schoolId", "s1"}, {"subject", "رياضيات"}})}));
    // Fills in teacher t1 and school s1 unless the caller sets them, so p8 and p9 can each differ
    // in just that one field.
    const auto plan = [](const QString &id, QJsonObject fields) {
        if (!fields.contains(u"teacherId"_s))
            fields.insert(u"teacherId"_s, u"t1"_s);
        if (!fields.contains(u"schoolId"_s))
            fields.insert(u"schoolId"_s, u"s1"_s);
        StandIn::seedDocument(u"lesson_plans"_s, id, fields);
    };
    const QString math = u"رياضيات"_s;
    // Preparations count whether or not they are completed, so isCompleted false doesn't exclude
    // this one.
    plan(u"p1"_s, {{"subjectName", math}, {"gradeName", "الخامس"}, {"entryType", "preparation"}, {"isCompleted", false}});
    plan(u"p2"_s, {{"subjectName", u" رياضيات "_s}, {"entryType", "preparation"}});                 // every grade
    // The subject is found under subject when subjectName is absent.
    plan(u"p3"_s, {{"subject", math}, {"gradeName", "السادس"}, {"entryType", "preparation"}});
    // Of the quizzes only this one counts. p5 is not completed, and p6 has the text "true", which
    // is not the boolean true.
    plan(u"p4"_s, {{"subjectName", math}, {"gradeName", "الخامس"}, {"entryType", "quiz"}, {"isCompleted", true}});
    plan(u"p5"_s, {{"subjectName", math}, {"entryType", "quiz"}, {"isCompleted", false}});
    plan(u"p6"_s, {{"subjectName", math}, {"gradeName", "الخامس"}, {"entryType", "quiz"}, {"isCompleted", "true"}});
    // An exam entry among the lesson plans adds nothing to the exam count, which comes from
    // exam_schedules alone.
    plan(u"p7"_s, {{"subjectName", math}, {"gradeName", "الخامس"}, {"entryType", "exam"}, {"isCompleted", true}});
    // The next four must not count: another teacher, another school, another subject, and a grade
    // the teacher doesn't have. The last shows that a named grade isn't credited to the card
    // without a grade either.
    plan(u"p8"_s, {{"teacherId", "t2"}, {"subjectName", math}, {"entryType", "preparation"}});
    plan(u"p9"_s, {{"schoolId", "s2"}, {"subjectName", math}, {"entryType", "preparation"}});
    plan(u"p10"_s, {{"subjectName", "علوم"}, {"entryType", "preparation"}});
    plan(u"p11"_s, {{"subjectName", math}, {"gradeName", "السابع"}, {"entryType", "preparation"}});
    const auto done = [](const QString &subject, const QJsonValue &completed) {
        return QJsonObject{{"subjectName", subject}, {"isCompleted", completed}};
    };
    // Only the first item counts. The others are not completed, of another subject, not a map, and
    // completed only as the text "true".
    StandIn::seedDocument(u"exam_schedules"_s, u"e1"_s,
                          {{"schoolId", "s1"}, {"gradeName", "الخامس"},
                           {"items", QJsonArray{done(math, true), done(math, false), done(u"علوم"_s, true), "x",
                                                done(math, "true")}}});
    // No gradeName, so its exam counts for every grade; the blanks around the subject are trimmed.
    StandIn::seedDocument(u"exam_schedules"_s, u"e2"_s,
                          {{"schoolId", "s1"}, {"items", QJsonArray{done(u" رياضيات "_s, true)}}});
    StandIn::seedDocument(u"exam_schedules"_s, u"e3"_s,
                          {{"schoolId", "s2"}, {"gradeName", "الخامس"}, {"items", QJsonArray{done(math, true)}}});
    // Here items is a single map instead of a list, so the schedule adds nothing to السادس.
    StandIn::seedDocument(u"exam_schedules"_s, u"e4"_s,
                          {{"schoolId", "s1"}, {"gradeName", "السادس"}, {"items", done(math, true)}});
    // The account also holds s2, so p9 and e3 stay out because the page was asked for s1, not
    // because the viewer lacks the school.
    signInWith(GetParam(), QJsonArray{"s1", "s2"});

    auto *page = open(new InvestorSubjectsActivityPage({u"s1"_s}));
    EXPECT_EQ(shownText(page, u"investorSubjectsActivityTitle"_s), u"نشاط المواد"_s);
    struct Expected { QString subtitle; QString preparations; QString quizzes; QString exams; };
    // For الخامس: preparations p1 and p2, quiz p4, exams from e1 and e2. For السادس: preparations
    // p2 and p3, and the exam of e2. The card without a grade gets only the records that name
    // none, p2 and e2.
    const QList<Expected> expected{
        {u"الخامس • النور"_s, u"2"_s, u"1"_s, u"2"_s},
        {u"السادس • النور"_s, u"2"_s, u"0"_s, u"1"_s},
        {u"صف غير محدد • النور"_s, u"1"_s, u"0"_s, u"1"_s},
    };
    ASSERT_EQ(page->findChildren<DovraneExpandableCard *>().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString name = u"investorSubjectsActivityCard_"_s + QString::number(i);
        SCOPED_TRACE(name.toStdString());
        // The title is the same on all three cards; only the subtitle tells the grades apart.
        EXPECT_EQ(shownText(page, name + u"Title"_s), u"أحمد - رياضيات"_s);
        EXPECT_EQ(shownText(page, name + u"Subtitle"_s), expected.at(i).subtitle);
        QWidget *details = expand(page, name);
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(shownText(details, u"investorSubjectsActivityPreparations"_s), u"عدد التحاضير"_s);
        EXPECT_EQ(shownText(details, u"investorSubjectsActivityPreparationsValue"_s), expected.at(i).preparations);
        EXPECT_EQ(shownText(details, u"investorSubjectsActivityQuizzes"_s), u"عدد الكوزات"_s);
        EXPECT_EQ(shownText(details, u"investorSubjectsActivityQuizzesSubtitle"_s), u"المُنجزة من المدرس"_s);
        EXPECT_EQ(shownText(details, u"investorSubjectsActivityQuizzesValue"_s), expected.at(i).quizzes);
        EXPECT_EQ(shownText(details, u"investorSubjectsActivityExams"_s), u"الامتحانات المنجزة"_s);
        EXPECT_EQ(shownText(details, u"investorSubjectsActivityExamsValue"_s), expected.at(i).exams);
    }
    // The role is part of the file name so that the runs for the two roles don't overwrite each
    // other's picture.
    saveScreenshot(window.get(), u"investor_subjects_activity_"_s + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Roles, SubjectActivityAs, ::testing::Values(u"examCommittee"_s, u"monitor"_s),
                         [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });

// ---------------------------------------------------------------------------------------------
// Success rates

struct ViewerCase
{
    const char *name;
    QString role;
    // Added to the account's record by signInWith, beside the role and schoolIds.
    QJsonObject fields;
};

class SuccessRatesAs : public TeacherStatsTest, public ::testing::WithParamInterface<ViewerCase> {};

// A mark counts for a row when its sectionId is one of the row's sections. Maths has sec1 and
// sec2, science only sec1, so the two cards differ exactly where sec2 has marks.
TEST_P(SuccessRatesAs, CountNumericMarksOfTheRowsSectionsPerPeriod)
{
    seedTeacher(u"t1"_s, teacher(u"أحمد"_s, {entry({{"schoolId", "s1"}, {"subject", "رياضيات"}, {"sectionId", "sec1"}}),
                                             entry({{"schoolId", "s1"}, {"subject", "رياضيات"}, {"sectionId", "sec2"}}),
                                             entry({{"schoolId", "s1"}, {"subject", "علوم"}, {"sectionId", "sec1"}})}));
    for (const QString &id : {u"st1"_s, u"st2"_s, u"st3"_s})
        StandIn::seedDocument(u"students"_s, id, {{"schoolId", "s1"}, {"fullName", id}});
    // values is any JSON value, not just an object, so that m5 can hold a plain text where the map
    // belongs.
    const auto marks = [](const QString &id, const QString &student, const QString &section, const QJsonValue &values) {
        StandIn::seedDocument(u"marks"_s, id, {{"studentId", student}, {"sectionId", section}, {"marks", values}});
    };
    // The section's marks count whatever subject they carry.
    marks(u"m1"_s, u"st1"_s, u"sec1"_s,
          QJsonObject{{"finalExam", 49.5}, {"midYear", ""}, {"f1Month1", "غائب"}, {"f2Month1", 100}, {"subject", "علوم"}});
    marks(u"m2"_s, u"st2"_s, u"sec1"_s, QJsonObject{{"finalExam", 50}, {"midYear", "  "}, {"f2Month1", "40"}});
    // Numbers stored as text count, with blanks trimmed: "70" and " 65 " are both passes.
    marks(u"m3"_s, u"st3"_s, u"sec2"_s, QJsonObject{{"finalExam", "70"}, {"f1Month2", " 65 "}});
    // sec3 belongs to no row. If this 10 were counted, the final exam for maths would drop from
    // 67% to 50%.
    marks(u"m4"_s, u"st3"_s, u"sec3"_s, QJsonObject{{"finalExam", 10}});
    // A record whose marks are no map is passed over, even though its text reads as a number.
    marks(u"m5"_s, u"st1"_s, u"sec1"_s, u"90"_s);
    signInWith(GetParam().role, QJsonArray{"s1"}, GetParam().fields);

    auto *page = open(new InvestorSuccessRatesPage({u"s1"_s}));
    EXPECT_EQ(shownText(page, u"investorSuccessRatesTitle"_s), u"نسبة النجاح"_s);
    struct Period { QString key; QString label; QString math; QString science; };
    // The pass mark is 50, not rounded into: 49.5 fails and 50 passes. The final exam for maths is
    // 49.5, 50 and 70, two of three, so 67%; for science it is 49.5 and 50, so 50%. Empty, blank
    // or non-numeric marks are left out rather than counted as failures, and a period with no
    // numeric mark shows "-" instead of 0%.
    const QList<Period> periods{
        {u"f1Month1"_s, u"الفصل الأول - الشهر الأول"_s, u"-"_s, u"-"_s},
        {u"f1Month2"_s, u"الفصل الأول - الشهر الثاني"_s, u"100%"_s, u"-"_s},
        {u"midYear"_s, u"نصف السنة"_s, u"-"_s, u"-"_s},
        {u"f2Month1"_s, u"الفصل الثاني - الشهر الأول"_s, u"50%"_s, u"50%"_s},
        {u"f2Month2"_s, u"الفصل الثاني - الشهر الثاني"_s, u"-"_s, u"-"_s},
        {u"finalExam"_s, u"الامتحان النهائي"_s, u"67%"_s, u"50%"_s},
    };
    ASSERT_EQ(page->findChildren<DovraneExpandableCard *>().size(), 2);
    EXPECT_EQ(shownText(page, u"investorSuccessRatesCard_0Title"_s), u"أحمد - رياضيات"_s);
    EXPECT_EQ(shownText(page, u"investorSuccessRatesCard_0Subtitle"_s), u"النور"_s);
    EXPECT_EQ(shownText(page, u"investorSuccessRatesCard_1Title"_s), u"أحمد - علوم"_s);
    // Both cards are opened before either is read, so the first must stay open when the second is
    // tapped.
    QWidget *mathDetails = expand(page, u"investorSuccessRatesCard_0"_s);
    QWidget *scienceDetails = expand(page, u"investorSuccessRatesCard_1"_s);
    ASSERT_TRUE(mathDetails && scienceDetails);
    QList<int> positions;
    for (const Period &p : periods) {
        SCOPED_TRACE(p.key.toStdString());
        const QString line = u"investorSuccessRatesPeriod_"_s + p.key;
        EXPECT_EQ(shownText(mathDetails, line), p.label);
        EXPECT_EQ(shownText(mathDetails, line + u"Value"_s), p.math);
        EXPECT_EQ(shownText(scienceDetails, line + u"Value"_s), p.science);
        // Heights are measured relative to the details, so they can be compared across labels. A
        // missing label adds no position, but the text check above has already failed for it.
        if (QWidget *label = findShown<QWidget>(mathDetails, line))
            positions << label->mapTo(mathDetails, QPoint(0, 0)).y();
    }
    EXPECT_TRUE(std::is_sorted(positions.cbegin(), positions.cend())) << "periods in display order";
}

// Each viewer must see the same figures. The accounts differ in role and in the extra fields of
// the manager and of the investor marked as founder, while schoolIds is s1 for all of them.
INSTANTIATE_TEST_SUITE_P(
    Viewers, SuccessRatesAs,
    ::testing::Values(ViewerCase{"ExamCommittee", u"examCommittee"_s, {}},
                      ViewerCase{"SchoolManager", u"manager"_s, {{"schoolId", "s1"}}},
                      ViewerCase{"Supervisor", u"monitor"_s, {}},
                      ViewerCase{"FounderOfRoleInvestor", u"investor"_s,
                                 {{"isFounder", true}, {"appRole", "founder"}, {"accountType", "founder"}}},
                      ViewerCase{"FounderOfRoleFounder", u"founder"_s, {}}),
    [](const ::testing::TestParamInfo<ViewerCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A failed load

struct FailureCase
{
    const char *name;
    // A function and not a widget, because the table is built when the tests are registered,
    // before any SetUp has run or an account is signed in.
    std::function<QWidget *()> make;
    QString prefix;  // object names
    QString message; // what the failure text starts with
    // False for a screen that shows the error without a retry button; the test then ends after
    // checking that there is none.
    bool retries;
};

class FailedLoad : public TeacherStatsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedLoad, ShowsTheErrorAndARetryLoadsOnceTheFaultIsGone)
{
    const FailureCase &c = GetParam();
    seedTeacher(u"t1"_s, teacher(u"أحمد"_s, {entry({{"schoolId", "s1"}, {"subject", "علوم"}, {"sectionId", "a"}})}));
    signInCommittee();
    // Armed after the sign-in, so the account's own reads don't meet the fault, and before the
    // page is made. 30 is meant to outlast the reads of one load; what remains is drained before
    // the retry.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 30, 500, "GET");
    QWidget *page = c.make();
    window->push(page);
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, c.prefix + u"Message"_s).isEmpty(); }));
    const QString message = shownText(page, c.prefix + u"Message"_s);
    // Only the start of the text is fixed. The size check then makes sure that the error itself
    // was appended and not just the phrase shown.
    EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
    EXPECT_GT(message.size(), c.message.size()) << "the error follows the phrase";
    EXPECT_EQ(findShown<QWidget>(page, c.prefix + u"Loading"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(page, c.prefix + u"List"_s), nullptr);
    auto *retry = findShown<QPushButton>(page, c.prefix + u"Retry"_s);
    if (!c.retries) {
        EXPECT_EQ(retry, nullptr);
        return;
    }
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), u"إعادة المحاولة"_s);

    // Must come before the tap: a failure still armed would hit the retry's own reads and the list
    // would never appear.
    drainFailingReads();
    tap(retry);
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, c.prefix + u"List"_s) != nullptr; }));
    // A list alone isn't enough; the first card must carry a title, and the message and the retry
    // button have to be gone.
    EXPECT_EQ(shownText(page, c.prefix + u"Card_0Title"_s).isEmpty(), false);
    EXPECT_EQ(findShown<QWidget>(page, c.prefix + u"Message"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(page, c.prefix + u"Retry"_s), nullptr);
}

// Subject activity differs from the other two: its phrase ends in a line break, so the error
// starts on a line of its own, and it offers no retry.
INSTANTIATE_TEST_SUITE_P(
    Screens, FailedLoad,
    ::testing::Values(
        FailureCase{"Teachers", [] { return new InvestorTeachersPage({u"s1"_s}); }, u"investorTeachers"_s,
                    u"تعذر تحميل المدرسين: "_s, true},
        FailureCase{"SuccessRates", [] { return new InvestorSuccessRatesPage({u"s1"_s}); }, u"investorSuccessRates"_s,
                    u"تعذر تحميل نسب النجاح: "_s, true},
        FailureCase{"SubjectActivity", [] { return new InvestorSubjectsActivityPage({u"s1"_s}); },
                    u"investorSubjectsActivity"_s, u"حدث خطأ أثناء تحميل نشاط المواد:\n"_s, false}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

} // namespace
