/*
 * Drives the teacher's quick flow from a stored profile to its last screens: school cards lead to
 * one school's assignments or subjects, and from there to a section's attendance page or to a
 * subject's students and one student's notes. The tests seed schools, grade rows and students,
 * sign in a teacher whose record holds the assignments, and push pages onto a navigator whose top
 * page they inspect. Tables of cases cover the shapes an assignment entry can take and the reads
 * that can fail. Cards appear when a page's read has ended, so the tests wait for that before
 * tapping.
 */
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "marks/teacher_marks_flow_page.h"
#include "teacher/teacher_quick_flow_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProgressBar>
#include <QSignalSpy>
#include <functional>
#include <optional>

namespace {

// Students are tied to a grade by its name, not by the id of the grade row, so the same constants
// serve the rows, the students and the expected card texts.
const QString kNour = u"مدرسة النور"_s;
const QString kFirst = u"الأول الابتدائي"_s;
const QString kSecond = u"الثاني الابتدائي"_s;
const QString kThird = u"الثالث الابتدائي"_s;

// One school's grade rows and students, and a second school known only by its other name.
void seedQuickFlowSchools()
{
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", kNour}});
    StandIn::seedDocument(u"schools"_s, u"sch2"_s, {{"schoolName", "الأمل"}});
    StandIn::seedDocument(u"grades"_s, u"g1"_s, {{"schoolId", "sch1"}, {"name", kFirst}, {"subject", "رياضيات"}});
    // A row with only its grade name, and no subject.
    StandIn::seedDocument(u"grades"_s, u"g2"_s, {{"schoolId", "sch1"}, {"gradeName", kSecond}});
    // None of the students below belongs to this grade, which gives the tests a section with an
    // empty roster.
    StandIn::seedDocument(u"grades"_s, u"g3"_s, {{"schoolId", "sch1"}, {"name", kThird}, {"subject", "علوم"}});
    // The section ids written here (r1a, r1b, r2a) differ from those the assignment entries use
    // (s1a and so on). Matching therefore goes by grade and section name, and a test can tell
    // whose id reached a page.
    const auto student = [](const QString &id, const QString &name, const QString &grade, const QString &section,
                            const QString &sectionId) {
        StandIn::seedDocument(u"students"_s, id,
                              {{"schoolId", "sch1"}, {"fullName", name}, {"gradeName", grade},
                               {"sectionName", section}, {"sectionId", sectionId}});
    };
    // The first two share a grade but not a section, and the third has the first one's section
    // name in another grade, so neither name is enough alone to pick the right students.
    student(u"st1"_s, u"سارة"_s, kFirst, u"أ"_s, u"r1a"_s);
    student(u"st2"_s, u"أحمد"_s, kFirst, u"ب"_s, u"r1b"_s);
    student(u"st3"_s, u"باسم"_s, kSecond, u"أ"_s, u"r2a"_s);
}

// An assignment entry; an empty value leaves its field out.
QJsonObject quickAssignment(const QString &schoolId, const QString &gradeId, const QString &gradeName,
                            const QString &sectionId, const QString &sectionName, const QString &subject,
                            const QString &subjectName = {})
{
    QJsonObject entry;
    const auto put = [&](const char *key, const QString &value) {
        // Tests for null, which is what {} gives, and not for empty or blank: a value of two
        // spaces is still stored, and the cases with blank schools, sections and subjects rely on
        // that.
        if (!value.isNull())
            entry.insert(QLatin1String(key), value);
    };
    put("schoolId", schoolId);
    put("gradeId", gradeId);
    put("gradeName", gradeName);
    put("sectionId", sectionId);
    put("sectionName", sectionName);
    put("subject", subject);
    put("subjectName", subjectName);
    return entry;
}

} // namespace

class QuickFlowTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        // A plain widget at the bottom of the stack, so the page under test is pushed over
        // something, as it would be over the home.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // Destroyed before the base fixture is torn down, so the window and its pages do not
        // outlast what they were built on.
        window.reset();
        UiTest::TearDown();
    }

    // A teacher with these assignments, signed in; its profile as the home reads it.
    QVariantMap signInTeacher(const QJsonValue &assignments)
    {
        QJsonObject record{{"role", "teacher"}, {"fullName", "مدرس المتابعة"}};
        // An undefined value leaves the field out of the record altogether, which differs from an
        // empty list or a value of the wrong type; the table below covers both a missing field and
        // a plain string.
        if (!assignments.isUndefined())
            record.insert(u"assignments"_s, assignments);
        seedAccount(u"quick_teacher"_s, u"secret-1"_s, record);
        signInAs(u"quick_teacher"_s, u"secret-1"_s);
        // The profile is read back from the backend instead of being assembled here, so the pages
        // receive the values in the form a real read gives them.
        const std::optional<QVariantMap> profile = wait(AuthService::myProfile());
        EXPECT_TRUE(profile);
        // A missing profile has already been reported by the check above; the empty map lets the
        // test go on without reading an empty optional.
        return profile.value_or(QVariantMap());
    }

    // Returns the page with its own type, so a test can create, show and keep it in one statement.
    // On return the push animation is over and the page can be tapped.
    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Taps the card and waits for a page of the class to settle on top.
    template <typename T>
    T *tapTo(QWidget *page, const QString &card)
    {
        // A missing card is reported and gives null. The checks are EXPECTs because the function
        // returns a value, so callers assert on the result themselves.
        auto *widget = find<DovraneWatermarkCard>(page, card);
        EXPECT_TRUE(widget) << card.toStdString();
        if (!widget)
            return nullptr;
        tap(widget);
        // The wait ends as soon as the top page is a T, so the page that is tapped must be of
        // another class; otherwise it would itself satisfy the condition before anything had
        // opened.
        EXPECT_TRUE(waitUntil([&] { return qobject_cast<T *>(window->top()) && !window->isAnimating(); }))
            << card.toStdString();
        return qobject_cast<T *>(window->top());
    }

    // Taps the card and waits for a page of that object name on top.
    QWidget *tapToNamed(QWidget *page, const QString &card, const QString &objectName)
    {
        // The same steps as tapTo, for the attendance and notes pages, whose classes are not
        // included here: they are recognised by object name and read through their properties.
        auto *widget = find<DovraneWatermarkCard>(page, card);
        EXPECT_TRUE(widget) << card.toStdString();
        if (!widget)
            return nullptr;
        tap(widget);
        EXPECT_TRUE(waitUntil([&] {
            return window->top() && window->top()->objectName() == objectName && !window->isAnimating();
        })) << card.toStdString();
        return window->top();
    }

    // Waits for the page's first read to end, listed or failed.
    static bool waitForRead(QWidget *page, const QString &loading)
    {
        // isHidden() reports the indicator's own state, whatever its parents show. A failed read
        // leaves the indicator in place, as the failure tests below check, so after a failure this
        // wait runs out and returns false.
        return waitUntil([&] { return find<QProgressBar>(page, loading)->isHidden(); });
    }

    // Each card of the page, in list order, as its title, "|" and its subtitle.
    static QStringList cardTexts(QWidget *page)
    {
        // findChildren follows the order in which the cards were added to their parent, so this
        // list also checks the sorting.
        QStringList texts;
        for (auto *card : page->findChildren<DovraneWatermarkCard *>()) {
            texts << card->findChild<QLabel *>(u"teacherQuickCardTitle"_s)->text() + u'|'
                         + card->findChild<QLabel *>(u"teacherQuickCardSubtitle"_s)->text();
        }
        return texts;
    }

    static QStringList cardNames(QWidget *page)
    {
        QStringList names;
        for (auto *card : page->findChildren<DovraneWatermarkCard *>())
            names << card->objectName();
        return names;
    }

    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
};

// ---------------------------------------------------------------------------------------------
// Assignment entries through the whole flow

struct EntriesCase
{
    // Also becomes the test's name through the function that closes the table, so it has to be
    // unique and made of letters, digits or underscores.
    const char *label;
    TeacherQuickFlowMode mode;
    QJsonValue assignments;             // undefined: no such field
    QStringList schools;                // school cards, in order, as object name "|" title
    // Each is written as cardTexts gives it, title, "|" and subtitle. In attendance mode a card
    // stands for an assignment, with grade and section as its title; in behaviour mode it stands
    // for a subject.
    QStringList cards;                  // the cards of the first school's assignment screen
    // Without a value the test ends at the assignment screen. An empty list is different: the
    // students page is still opened and must show its message for no students.
    std::optional<QStringList> students; // behaviour: the first subject's rows, as name "|" subtitle "|" section id
};

// QuickFlowTest is a plain fixture, so the parameter support is added by a second base instead of
// TestWithParam.
class QuickFlowEntries : public QuickFlowTest, public ::testing::WithParamInterface<EntriesCase>
{
};

TEST_P(QuickFlowEntries, ListWhatTheEntriesLeadTo)
{
    const EntriesCase &c = GetParam();
    seedQuickFlowSchools();
    const QVariantMap profile = signInTeacher(c.assignments);
    const QString modeTitle = TeacherQuickFlowPage::modeTitle(c.mode);

    auto *flow = show(new TeacherQuickFlowPage(profile, c.mode));
    // The title comes from the mode alone; the next screen puts the school's name after it.
    EXPECT_EQ(shownText(flow, u"teacherQuickFlowTitle"_s), modeTitle);
    ASSERT_TRUE(waitForRead(flow, u"teacherQuickFlowLoading"_s));
    QStringList schools;
    for (auto *card : flow->findChildren<DovraneWatermarkCard *>()) {
        schools << card->objectName() + u'|' + card->findChild<QLabel *>(u"teacherQuickCardTitle"_s)->text();
        EXPECT_EQ(card->findChild<QLabel *>(u"teacherQuickCardSubtitle"_s)->text(), u"اضغط للمتابعة"_s);
    }
    EXPECT_EQ(schools, c.schools);
    // With no school there is nothing to tap, so the case ends once the message has been compared.
    if (c.schools.isEmpty()) {
        EXPECT_EQ(shownText(flow, u"teacherQuickFlowMessage"_s),
                  u"لا توجد مدارس مرتبطة بك حالياً\nتظهر المدرسة هنا بعد أن يربط لك المدير مادة وشعبة فيها."_s);
        return;
    }
    EXPECT_EQ(shownText(flow, u"teacherQuickFlowMessage"_s), QString());

    // Picked by id and not by position, because in one case another school sorts before it.
    auto *selection = tapTo<_TeacherAssignmentSelectionPage>(flow, u"teacherQuickSchool-sch1"_s);
    ASSERT_TRUE(selection);
    EXPECT_EQ(shownText(selection, u"teacherAssignmentsTitle"_s), modeTitle + u" - "_s + kNour);
    EXPECT_EQ(selection->mode(), c.mode);
    // Only the school's own entries travel on.
    for (const QVariantMap &assignment : selection->assignments())
        EXPECT_EQ(assignment.value(u"schoolId"_s), u"sch1"_s);
    ASSERT_TRUE(waitForRead(selection, u"teacherAssignmentsLoading"_s));
    EXPECT_EQ(cardTexts(selection), c.cards);
    // No subject anywhere: an empty screen, without a message.
    EXPECT_EQ(shownText(selection, u"teacherAssignmentsMessage"_s), QString());
    if (!c.students)
        return;

    // The first card after sorting, which need not be the first entry of the assignments.
    auto *students = tapTo<_BehaviorStudentsPage>(selection, u"teacherSubject-0"_s);
    ASSERT_TRUE(students);
    // Takes the part before the "|", so a card reading "رياضيات|اضغط لعرض طلاب هذه المادة" gives
    // the subject "رياضيات".
    const QString subject = c.cards.first().section(u'|', 0, 0);
    EXPECT_EQ(shownText(students, u"behaviorStudentsTitle"_s), u"السلوك - "_s + subject);
    ASSERT_TRUE(waitForRead(students, u"behaviorStudentsLoading"_s));
    QStringList rows;
    const QStringList texts = cardTexts(students);
    // Cards and rows are paired by index below, so a difference in number has to end the test
    // before the loop.
    ASSERT_EQ(texts.size(), students->rows().size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The section id is not shown on the card, so it is taken from the row; it is what tells
        // two rows of the same student apart.
        rows << texts.at(i) + u'|' + students->rows().at(i).sectionId;
        auto *avatar = find<DovraneWatermarkCard>(students, u"behaviorStudent-"_s + QString::number(i))
                           ->findChild<TransportNumberedPhotoAvatar *>();
        ASSERT_TRUE(avatar);
        // Numbers start at 1 while rows start at 0.
        EXPECT_EQ(avatar->number(), i + 1);
        EXPECT_EQ(avatar->kind(), u"students"_s);
        EXPECT_EQ(avatar->personId(), RecordText::documentId(students->rows().at(i).student));
    }
    EXPECT_EQ(rows, *c.students);
    EXPECT_EQ(shownText(students, u"behaviorStudentsMessage"_s),
              c.students->isEmpty() ? u"لا يوجد طلاب لهذه المادة"_s : QString());
}

// Cards are sorted by their text, not by grade number: "الثالث" comes before "الثاني" because ل
// precedes ن where the two words part. In noSubject, g1 shows its row's subject although the entry
// has a subjectName, g2 falls back to the entry's "لغة" because its row has none, and gGone, with
// neither, gives no card. In oneStudentViaTwoAssignments, سارة is reached three times, twice
// through s1a and once through s1x; a row is one student with one section id, so two rows remain,
// and باسم from the second grade sorts before them.
INSTANTIATE_TEST_SUITE_P(
    Entries, QuickFlowEntries,
    ::testing::Values(
        EntriesCase{"noAssignments", TeacherQuickFlowMode::behavior, QJsonValue(QJsonValue::Undefined), {}, {}, {}},
        EntriesCase{"assignmentsNotAList", TeacherQuickFlowMode::attendance, QJsonValue(u"sch1"_s), {}, {}, {}},
        EntriesCase{"onlyBlankSchools", TeacherQuickFlowMode::attendance,
                    QJsonArray{quickAssignment(u"  "_s, u"g1"_s, kFirst, u"s1"_s, u"أ"_s, u"رياضيات"_s), u"sch1"_s},
                    {}, {}, {}},
        // The school gone from schools gives no card; the one known by its other name sorts first
        // (its missing name counts as empty).
        EntriesCase{"schoolGone", TeacherQuickFlowMode::attendance,
                    QJsonArray{quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1"_s, u"أ"_s, u"رياضيات"_s),
                               quickAssignment(u"ghost"_s, u"g1"_s, kFirst, u"s1"_s, u"أ"_s, u"رياضيات"_s),
                               quickAssignment(u" sch2 "_s, u"g1"_s, kFirst, u"s1"_s, u"أ"_s, u"رياضيات"_s)},
                    {u"teacherQuickSchool-sch2|الأمل"_s, u"teacherQuickSchool-sch1|"_s + kNour},
                    {kFirst + u" - أ|رياضيات"_s},
                    {}},
        // Grade names from the row's name, else its grade name; an entry's own name wins, trimmed.
        EntriesCase{"namesFromTheGradeRow", TeacherQuickFlowMode::attendance,
                    QJsonArray{quickAssignment(u"sch1"_s, u"g3"_s, {}, u"s3"_s, u"ج"_s, u"علوم"_s),
                               quickAssignment(u"sch1"_s, u"g2"_s, {}, u"s2"_s, u" أ "_s, u"عربي"_s),
                               quickAssignment(u"sch1"_s, u"g1"_s, u" قديم "_s, u"s1"_s, u"  "_s, u"رياضيات"_s)},
                    {u"teacherQuickSchool-sch1|"_s + kNour},
                    {kThird + u" - ج|علوم"_s, kSecond + u" - أ|عربي"_s, u"قديم|رياضيات"_s},
                    {}},
        // Without `subject`: the row's subject, then the entry's `subjectName`; none at all drops it.
        EntriesCase{"noSubject", TeacherQuickFlowMode::attendance,
                    QJsonArray{quickAssignment(u"sch1"_s, u"g3"_s, kThird, u"s3"_s, u"أ"_s, {}),
                               quickAssignment(u"sch1"_s, u"g2"_s, kSecond, u"s2"_s, u"أ"_s, {}, u"لغة"_s),
                               quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1"_s, u"أ"_s, {}, u"فيزياء"_s),
                               quickAssignment(u"sch1"_s, u"gGone"_s, u"الرابع"_s, u"s4"_s, u"أ"_s, {})},
                    {u"teacherQuickSchool-sch1|"_s + kNour},
                    {kFirst + u" - أ|رياضيات"_s, kThird + u" - أ|علوم"_s, kSecond + u" - أ|لغة"_s},
                    {}},
        EntriesCase{"noSubjectAtAll", TeacherQuickFlowMode::behavior,
                    QJsonArray{quickAssignment(u"sch1"_s, u"gGone"_s, kFirst, u"s1"_s, u"أ"_s, {}),
                               quickAssignment(u"sch1"_s, u"g2"_s, kSecond, u"s2"_s, u"أ"_s, u"  "_s)},
                    {u"teacherQuickSchool-sch1|"_s + kNour},
                    {},
                    {}},
        // One student through two entries of one section id is listed once, through another
        // section id again; another grade's entry of the subject joins it, all sorted by name.
        EntriesCase{"oneStudentViaTwoAssignments", TeacherQuickFlowMode::behavior,
                    QJsonArray{quickAssignment(u"sch1"_s, u"g3"_s, kThird, u"s3"_s, u"ج"_s, u"علوم"_s),
                               quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1a"_s, u"أ"_s, u"رياضيات"_s),
                               quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1a"_s, u"أ"_s, u"رياضيات"_s),
                               quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1x"_s, u"أ"_s, u"رياضيات"_s),
                               quickAssignment(u"sch1"_s, u"g2"_s, kSecond, u"s2a"_s, u"أ"_s, u"رياضيات"_s)},
                    {u"teacherQuickSchool-sch1|"_s + kNour},
                    {u"رياضيات|اضغط لعرض طلاب هذه المادة"_s, u"علوم|اضغط لعرض طلاب هذه المادة"_s},
                    QStringList{u"باسم|"_s + kSecond + u" - أ|s2a"_s, u"سارة|"_s + kFirst + u" - أ|s1a"_s,
                                u"سارة|"_s + kFirst + u" - أ|s1x"_s}},
        // No section name: the whole grade.
        EntriesCase{"noSectionTakesTheGrade", TeacherQuickFlowMode::behavior,
                    QJsonArray{quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1"_s, {}, u"رياضيات"_s)},
                    {u"teacherQuickSchool-sch1|"_s + kNour},
                    {u"رياضيات|اضغط لعرض طلاب هذه المادة"_s},
                    QStringList{u"أحمد|"_s + kFirst + u" - ب|s1"_s, u"سارة|"_s + kFirst + u" - أ|s1"_s}},
        // The section name is compared as the entry stores it.
        EntriesCase{"sectionNameAsStored", TeacherQuickFlowMode::behavior,
                    QJsonArray{quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1"_s, u" أ "_s, u"رياضيات"_s)},
                    {u"teacherQuickSchool-sch1|"_s + kNour},
                    {u"رياضيات|اضغط لعرض طلاب هذه المادة"_s},
                    QStringList{}}),
    [](const ::testing::TestParamInfo<EntriesCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// The screens the flows reach

TEST_F(QuickFlowTest, AttendanceOpensTheSectionWithTheRosterOfItsFirstStudent)
{
    seedQuickFlowSchools();
    const QVariantMap profile =
        signInTeacher(QJsonArray{quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u" s1a "_s, u" أ "_s, u"رياضيات"_s)});
    auto *flow = show(new TeacherQuickFlowPage(profile, TeacherQuickFlowMode::attendance));
    // The card itself is awaited, since it is what the next step taps.
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(flow, u"teacherQuickSchool-sch1"_s); }));
    auto *selection = tapTo<_TeacherAssignmentSelectionPage>(flow, u"teacherQuickSchool-sch1"_s);
    ASSERT_TRUE(selection);
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(selection, u"teacherAssignment-0"_s); }));

    QWidget *attendance = tapToNamed(selection, u"teacherAssignment-0"_s, u"sectionAttendancePage"_s);
    ASSERT_TRUE(attendance);
    // The flag must be cleared once the attendance page is open, or the screen would still count
    // as busy when the teacher comes back to it.
    EXPECT_FALSE(selection->isOpening());
    // The entry's own section id, with the spaces around " s1a " trimmed. The roster id in the
    // next check comes from the matching student's record instead, and finding it shows that the
    // section name " أ " is trimmed before comparing here, unlike on the behaviour screen.
    EXPECT_EQ(attendance->property("sectionId").toString(), u"s1a"_s);
    EXPECT_EQ(attendance->property("rosterSectionId").toString(), u"r1a"_s);
    EXPECT_EQ(attendance->property("lessonTitle").toString(), kFirst + u" - أ - رياضيات"_s);
    // The subject reaches this page only as the last part of the lesson title; the separate
    // subject fields stay empty.
    EXPECT_EQ(attendance->property("subjectName").toString(), QString());
    EXPECT_EQ(attendance->property("subjectId").toString(), QString());
}

TEST_F(QuickFlowTest, AttendanceWithoutASectionNameTakesTheRosterOfAnyStudentOfTheGrade)
{
    seedQuickFlowSchools();
    const QVariantMap profile =
        signInTeacher(QJsonArray{quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1"_s, {}, u"رياضيات"_s)});
    // Opened directly, without the school list before it, so the test passes the usable
    // assignments itself.
    auto *selection = show(new _TeacherAssignmentSelectionPage(
        u"الحضور والنشاط"_s, u"sch1"_s, kNour, TeacherMarksFlowPage::usableAssignments(profile),
        TeacherQuickFlowMode::attendance));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(selection, u"teacherAssignment-0"_s); }));
    EXPECT_EQ(cardTexts(selection), QStringList{kFirst + u"|رياضيات"_s});
    QWidget *attendance = tapToNamed(selection, u"teacherAssignment-0"_s, u"sectionAttendancePage"_s);
    ASSERT_TRUE(attendance);
    // Without a section name both students of the grade match, سارة with r1a and أحمد with r1b.
    // The order in which they are read is not fixed here, so either id is accepted.
    EXPECT_TRUE((QStringList{u"r1a"_s, u"r1b"_s}).contains(attendance->property("rosterSectionId").toString()));
    EXPECT_EQ(attendance->property("lessonTitle").toString(), kFirst + u" - رياضيات"_s);
}

TEST_F(QuickFlowTest, AttendanceOfASectionWithoutStudentsShowsTheBarAndStays)
{
    seedQuickFlowSchools();
    // The third grade has a row but no students, so the card is listed and only the search for a
    // roster comes back empty.
    const QVariantMap profile =
        signInTeacher(QJsonArray{quickAssignment(u"sch1"_s, u"g3"_s, kThird, u"s3"_s, u"أ"_s, u"علوم"_s)});
    auto *selection = show(new _TeacherAssignmentSelectionPage(
        u"الحضور والنشاط"_s, u"sch1"_s, kNour, TeacherMarksFlowPage::usableAssignments(profile),
        TeacherQuickFlowMode::attendance));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(selection, u"teacherAssignment-0"_s); }));
    // Connected before the tap, so the signal cannot be missed. It is needed because nothing
    // opens: the top page stays the same and gives no sign that the attempt is over.
    QSignalSpy finished(selection, &_TeacherAssignmentSelectionPage::openingFinished);
    tap(find<QWidget>(selection, u"teacherAssignment-0"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(window->top(), selection);
    EXPECT_EQ(NorvoSnackBar::currentText(selection), u"لا توجد قائمة طلاب لهذه الشعبة"_s);
}

TEST_F(QuickFlowTest, BehaviourOpensTheStudentsNotesWithTheRowsSection)
{
    seedQuickFlowSchools();
    // A student of the third grade, whose name is only spaces and whose own section id, r3,
    // differs from the id in the assignment.
    StandIn::seedDocument(u"students"_s, u"st9"_s,
                          {{"schoolId", "sch1"}, {"fullName", "  "}, {"gradeName", kThird}, {"sectionName", "ج"},
                           {"sectionId", "r3"}});
    // Both entries name the subject "علوم", the second one against the subject in its grade row,
    // so a single subject card gathers students of two grades.
    const QVariantMap profile =
        signInTeacher(QJsonArray{quickAssignment(u"sch1"_s, u"g3"_s, kThird, u"s3"_s, u"ج"_s, u"علوم"_s),
                                 quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1a"_s, u"أ"_s, u"علوم"_s)});
    auto *flow = show(new TeacherQuickFlowPage(profile, TeacherQuickFlowMode::behavior));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(flow, u"teacherQuickSchool-sch1"_s); }));
    auto *selection = tapTo<_TeacherAssignmentSelectionPage>(flow, u"teacherQuickSchool-sch1"_s);
    ASSERT_TRUE(selection);
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(selection, u"teacherSubject-0"_s); }));
    auto *students = tapTo<_BehaviorStudentsPage>(selection, u"teacherSubject-0"_s);
    ASSERT_TRUE(students);
    ASSERT_TRUE(waitForRead(students, u"behaviorStudentsLoading"_s));
    // A blank name sorts first and shows as "طالب".
    EXPECT_EQ(cardTexts(students),
              (QStringList{u"طالب|"_s + kThird + u" - ج"_s, u"سارة|"_s + kFirst + u" - أ"_s}));

    // Row 1 is سارة, since the blank name takes row 0.
    QWidget *notes = tapToNamed(students, u"behaviorStudent-1"_s, u"behaviorPage"_s);
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->property("studentId").toString(), u"st1"_s);
    EXPECT_EQ(notes->property("studentName").toString(), u"سارة"_s);
    // The id comes from the entry that led to the student, s1a, and not from the student's own
    // record, which holds r1a.
    EXPECT_EQ(notes->property("sectionId").toString(), u"s1a"_s);
    EXPECT_EQ(notes->property("subjectName").toString(), u"علوم"_s);
    EXPECT_EQ(notes->property("extra").toString(), QString());

    ASSERT_TRUE(window->pop());
    ASSERT_TRUE(waitUntil([&] { return window->top() == students && !window->isAnimating(); }));
    // The other row came through the other entry, so its section id has to change with it: s3, not
    // the student's r3. The word shown in place of the blank name is also the name handed on.
    notes = tapToNamed(students, u"behaviorStudent-0"_s, u"behaviorPage"_s);
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->property("studentId").toString(), u"st9"_s);
    EXPECT_EQ(notes->property("studentName").toString(), u"طالب"_s);
    EXPECT_EQ(notes->property("sectionId").toString(), u"s3"_s);
}

// ---------------------------------------------------------------------------------------------
// Failed reads: the screen keeps its progress indicator and says nothing

struct ReadFailureCase
{
    const char *label;
    // Has to match the reads the page makes: with one too few, the fallback read would succeed and
    // the page would list its cards.
    int failures; // GETs of the documents table that fail
    // A factory, because the page needs a profile that exists only after the test has seeded the
    // data and signed in.
    std::function<QWidget *(const QVariantMap &profile)> page;
    // Object names of the page's progress indicator and, in the next field, of its message label.
    QString loading;
    QString message;
};

class QuickFlowReadFailure : public QuickFlowTest, public ::testing::WithParamInterface<ReadFailureCase>
{
};

TEST_P(QuickFlowReadFailure, KeepsTheProgressIndicatorWithoutAMessage)
{
    const ReadFailureCase &c = GetParam();
    seedQuickFlowSchools();
    const QVariantMap profile =
        signInTeacher(QJsonArray{quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1a"_s, u"أ"_s, u"رياضيات"_s)});
    // Set up after the sign-in, whose own read of the profile would otherwise use up a failure
    // meant for the page. Only GET requests are affected.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, c.failures, 500, "GET");
    QWidget *page = c.page(profile);
    // The pages are of different classes and known here only as QWidget, so the signals are named
    // by string, which is resolved at run time. Both spies are in place before the page is shown.
    QSignalSpy failed(page, SIGNAL(loadFailed()));
    QSignalSpy loaded(page, SIGNAL(loaded()));
    show(page);
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    // Lets events that are still queued run, so a late message, card or loaded signal would be
    // seen by the checks that follow.
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_FALSE(find<QProgressBar>(page, c.loading)->isHidden());
    EXPECT_EQ(shownText(page, c.message), QString());
    EXPECT_FALSE(page->findChild<DovraneWatermarkCard *>());
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());
    EXPECT_EQ(window->top(), page);
}

// The grade rows and the students are each read twice before the page gives up, so those cases
// need two failures, while the schools need one.
INSTANTIATE_TEST_SUITE_P(
    Screens, QuickFlowReadFailure,
    ::testing::Values(
        ReadFailureCase{"schools", 1,
                        [](const QVariantMap &profile) -> QWidget * {
                            return new TeacherQuickFlowPage(profile, TeacherQuickFlowMode::attendance);
                        },
                        u"teacherQuickFlowLoading"_s, u"teacherQuickFlowMessage"_s},
        // The filtered read and its fallback read of the whole collection.
        ReadFailureCase{"gradeRows", 2,
                        [](const QVariantMap &profile) -> QWidget * {
                            return new _TeacherAssignmentSelectionPage(u"السلوك"_s, u"sch1"_s, kNour,
                                                                       TeacherMarksFlowPage::usableAssignments(profile),
                                                                       TeacherQuickFlowMode::behavior);
                        },
                        u"teacherAssignmentsLoading"_s, u"teacherAssignmentsMessage"_s},
        ReadFailureCase{"behaviourStudents", 2,
                        [](const QVariantMap &) -> QWidget * {
                            QVariantMap assignment =
                                quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1a"_s, u"أ"_s, u"رياضيات"_s)
                                    .toVariantMap();
                            // quickAssignment does not write these two keys, so they are added by
                            // hand for a students page that is opened without the selection screen
                            // before it.
                            assignment.insert(u"_gradeName"_s, kFirst);
                            assignment.insert(u"_subjectName"_s, u"رياضيات"_s);
                            return new _BehaviorStudentsPage(u"sch1"_s, u"رياضيات"_s, {assignment});
                        },
                        u"behaviorStudentsLoading"_s, u"behaviorStudentsMessage"_s}),
    [](const ::testing::TestParamInfo<ReadFailureCase> &info) { return std::string(info.param.label); });

TEST_F(QuickFlowTest, AFailedStudentsReadOfASectionOpensNothingAndSaysNothing)
{
    seedQuickFlowSchools();
    const QVariantMap profile =
        signInTeacher(QJsonArray{quickAssignment(u"sch1"_s, u"g1"_s, kFirst, u"s1a"_s, u"أ"_s, u"رياضيات"_s)});
    auto *selection = show(new _TeacherAssignmentSelectionPage(
        u"الحضور والنشاط"_s, u"sch1"_s, kNour, TeacherMarksFlowPage::usableAssignments(profile),
        TeacherQuickFlowMode::attendance));
    // The card shows that the read of the grade rows has ended, so the failures set up next are
    // left for the read that the tap starts.
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(selection, u"teacherAssignment-0"_s); }));

    // Two failures, so that the second read of the students does not succeed after the first has
    // failed.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    QSignalSpy finished(selection, &_TeacherAssignmentSelectionPage::openingFinished);
    tap(find<QWidget>(selection, u"teacherAssignment-0"_s));
    // Checked right after the tap, before the test waits for anything: the screen must be marked
    // as opening, with its indicator showing, while the read is under way.
    EXPECT_TRUE(selection->isOpening());
    EXPECT_FALSE(find<QProgressBar>(selection, u"teacherAssignmentsOpening"_s)->isHidden());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(window->top(), selection);
    // This is what sets a failed read apart from a section without students, which does show a
    // bar. The indicator for opening goes away in both, unlike the one for the first load, which
    // stays after a failure.
    EXPECT_EQ(NorvoSnackBar::currentText(selection), QString());
    EXPECT_TRUE(find<QProgressBar>(selection, u"teacherAssignmentsOpening"_s)->isHidden());

    // The next tap reads again.
    QWidget *attendance = tapToNamed(selection, u"teacherAssignment-0"_s, u"sectionAttendancePage"_s);
    ASSERT_TRUE(attendance);
    // Both failures have been used up, so the same card now finds the student of section "أ". It
    // also shows that the failed attempt does not leave the screen refusing further taps.
    EXPECT_EQ(attendance->property("rosterSectionId").toString(), u"r1a"_s);
}
