/*
 * Runs the teacher's marks choosers against documents seeded through StandIn, from the mode page
 * through schools, grades, subjects and sections to the entry screen. A test seeds documents,
 * signs a teacher in, pushes a page on the fixture's navigator and then finds cards and labels by
 * object name. Several tests build a chooser directly from handmade assignments, while the mode
 * tests walk the whole chain, where each page hands a narrowed assignment list to the next. Lists,
 * counts and page changes settle only as events are processed, so checks on them wait. Checks of a
 * page's first state are made before any such wait.
 */
#include "ui_fixture.h"
#include "widget_input.h"

#include "marks/quiz_section_marks_page.h"
#include "marks/teacher_exam_bulk_marks_page.h"
#include "marks/teacher_marks_choosers.h"
#include "marks/teacher_marks_flow_page.h"
#include "marks/teacher_marks_student_count_badge.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QJsonArray>
#include <QJsonObject>
#include <functional>

namespace {

// An assignment in the raw form stored on the account. The grade name is a fixed "صف" that no
// seeded grade row or student uses, so it cannot be mistaken for a name taken from a row.
QJsonObject marksAssignment(const QString &schoolId, const QString &gradeId, const QString &sectionId,
                            const QString &sectionName, const QString &subject = u"رياضيات"_s)
{
    return {{"schoolId", schoolId}, {"gradeId", gradeId},     {"gradeName", "صف"},
            {"sectionId", sectionId}, {"sectionName", sectionName}, {"subject", subject}};
}

// The same assignment with the two underscore keys that the grades page adds before it opens the
// subjects. With them a test can start at the subjects or sections page without going through the
// grades.
QVariantMap enriched(const QString &sectionId, const QString &sectionName)
{
    QVariantMap assignment = marksAssignment(u"sch1"_s, u"g1"_s, sectionId, sectionName).toVariantMap();
    assignment.insert(u"_gradeName"_s, u"الأول الابتدائي"_s);
    assignment.insert(u"_subjectName"_s, u"رياضيات"_s);
    return assignment;
}

// The four fixed fields are inserted after whatever the caller passes in extra, so they win over
// equal keys there. The section id is the roster's own and deliberately differs from the
// assignments' section ids: pages have to match students by grade and section name.
void seedMarksStudent(const QString &id, const QString &gradeName, const QString &sectionName,
                      const QString &sectionId, QJsonObject extra = {})
{
    extra.insert(u"schoolId"_s, u"sch1"_s);
    extra.insert(u"gradeName"_s, gradeName);
    extra.insert(u"sectionName"_s, sectionName);
    extra.insert(u"sectionId"_s, sectionId);
    StandIn::seedDocument(u"students"_s, id, extra);
}

} // namespace

class MarksFlowTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        // A blank page lies at the bottom of the stack, so the first page a test shows sits at
        // depth 2.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // Reverse of SetUp: the window goes while the base fixture is still up.
        window.reset();
        UiTest::TearDown();
    }

    // A teacher account with these assignments, signed in; its profile as the home reads it.
    QVariantMap signInTeacher(const QJsonValue &assignments)
    {
        QJsonObject record{{"role", "teacher"}, {"fullName", "مدرس الدرجات"}};
        // An undefined value leaves the field out of the record. Any other value is stored as
        // given, even one that is not a list.
        if (!assignments.isUndefined())
            record.insert(u"assignments"_s, assignments);
        seedAccount(u"marks_teacher"_s, u"secret-1"_s, record);
        signInAs(u"marks_teacher"_s, u"secret-1"_s);
        const std::optional<QVariantMap> profile = wait(AuthService::myProfile());
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing profile is
        // recorded as a failure and an empty map is returned instead of reading an empty optional.
        EXPECT_TRUE(profile);
        return profile.value_or(QVariantMap());
    }

    // Pushes the page and returns it once the transition is over, so that later taps and finds
    // meet a settled page. The wait lets events run, so a test that needs the page's first state
    // has to look before calling this or avoid it.
    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Taps the card and waits for the page it opens (of the given class) to settle on top.
    template <typename T>
    T *tapTo(QWidget *page, const QString &card)
    {
        // A missing card is reported by name and gives null, as does a page of another class on
        // top after the wait. The EXPECT checks here do not stop the test, so callers assert on
        // the result before using it.
        auto *widget = find<DovraneWatermarkCard>(page, card);
        EXPECT_TRUE(widget) << card.toStdString();
        if (!widget)
            return nullptr;
        tap(widget);
        EXPECT_TRUE(waitUntil([&] { return qobject_cast<T *>(window->top()) && !window->isAnimating(); }))
            << card.toStdString();
        return qobject_cast<T *>(window->top());
    }

    // The titles of the page's cards whose object names start with the prefix, in list order.
    static QStringList cardTitles(QWidget *page, const QString &prefix)
    {
        // Probes prefix0, prefix1 and so on until an index has no card, so it relies on indexes
        // without gaps. With cards 0 to 2 present, index 3 ends the loop and three titles come
        // back. With no card 0 the list is empty. Comparing the whole list therefore checks number
        // and order together.
        QStringList titles;
        for (int i = 0;; ++i) {
            auto *card = find<DovraneWatermarkCard>(page, prefix + QString::number(i));
            if (!card)
                return titles;
            titles << card->findChild<QLabel *>(u"marksChooserTitle"_s)->text();
        }
    }

    // The card must exist and hold a hint label; callers look it up first.
    static QString hintOf(QWidget *card)
    {
        return card->findChild<QLabel *>(u"marksChooserHint"_s)->text();
    }

    // Gives an empty string when the card has no badge, so a polling wait simply tries again. The
    // card itself must not be null.
    static QString countOf(QWidget *card)
    {
        auto *badge = card->findChild<StudentCountBadge *>(u"studentCountBadge"_s);
        return badge ? badge->text() : QString();
    }

    // Holds the page stack of one test. Tests read top() and depth() from it to tell whether a tap
    // opened something.
    std::unique_ptr<NorvoNavigator> window;
};

// ---------------------------------------------------------------------------------------------
// A profile with no school to offer

struct EmptyProfileCase
{
    // Becomes the suffix of the test name, so it has to be unique within the suite and made of
    // letters, digits or underscores.
    const char *label;
    QJsonValue assignments;    // undefined: no such field
};

class MarksFlowEmptyProfile : public MarksFlowTest, public ::testing::WithParamInterface<EmptyProfileCase>
{
};

TEST_P(MarksFlowEmptyProfile, ShowsTheNoSchoolsTextAtOnce)
{
    const QVariantMap profile = signInTeacher(GetParam().assignments);
    auto *flow = show(new TeacherMarksFlowPage(profile));
    EXPECT_TRUE(flow->assignments().isEmpty());
    // Tapped directly and not through tapTo, whose wait would let events run. The top page is read
    // straight after, so what is checked is the state the page was built in.
    tap(find<QWidget>(flow, u"teacherMarksModeExam"_s));
    auto *schools = qobject_cast<TeacherMarksSchoolsPage *>(window->top());
    ASSERT_TRUE(schools);
    // Before any event is processed: nothing is read for an empty list.
    EXPECT_EQ(shownText(schools, u"teacherMarksSchoolsMessage"_s), u"لا توجد مدارس مرتبطة بك حالياً."_s);
    // An empty list must skip the loading state altogether, not pass through it quickly.
    EXPECT_TRUE(find<QWidget>(schools, u"teacherMarksSchoolsLoading"_s)->isHidden());
}

// The last case mixes three unusable entries: a blank school id, an object without one, and a bare
// string that is not an object. All three must be dropped, which leaves the same empty list as a
// profile with no assignments.
INSTANTIATE_TEST_SUITE_P(
    Profiles, MarksFlowEmptyProfile,
    ::testing::Values(EmptyProfileCase{"noAssignments", QJsonValue(QJsonValue::Undefined)},
                      EmptyProfileCase{"notAList", QJsonValue(u"sch1"_s)},
                      EmptyProfileCase{"blankOrMissingSchoolIds",
                                       QJsonArray{QJsonObject{{"schoolId", "  "}, {"gradeId", "g1"}},
                                                  QJsonObject{{"gradeId", "g2"}}, u"sch1"_s}}),
    [](const ::testing::TestParamInfo<EmptyProfileCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Schools

TEST_F(MarksFlowTest, SchoolsListsTheAssignmentsSchoolsThatExistByName)
{
    // Three ways to get a title: a proper name, a schoolName used when there is no name, and a
    // blank name that falls back to the generic "مدرسة".
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "مدرسة النور"}});
    StandIn::seedDocument(u"schools"_s, u"sch2"_s, {{"schoolName", " الأمل "}});
    StandIn::seedDocument(u"schools"_s, u"sch3"_s, {{"name", "   "}});
    // Not among the assignments (and not the teacher's to read).
    StandIn::seedDocument(u"schools"_s, u"other"_s, {{"name", "أخرى"}});
    // The school's count covers all its grades but not deleted students: st1 and st2 count and st3
    // does not, which gives the 2 expected below.
    seedMarksStudent(u"st1"_s, u"الأول الابتدائي"_s, u"أ"_s, u"r1"_s);
    seedMarksStudent(u"st2"_s, u"الثاني الابتدائي"_s, u"ب"_s, u"r2"_s);
    seedMarksStudent(u"st3"_s, u"الثاني الابتدائي"_s, u"ب"_s, u"r2"_s, {{"isDeleted", true}});
    // Five entries name four schools once the ids are trimmed: " sch1" and "sch1" must share one
    // card, and " ghost " has no document, so it gets none.
    const QVariantMap profile = signInTeacher(QJsonArray{
        marksAssignment(u"sch1"_s, u"g1"_s, u"a"_s, u"أ"_s), marksAssignment(u" ghost "_s, u"g1"_s, u"a"_s, u"أ"_s),
        marksAssignment(u"sch2"_s, u"g1"_s, u"a"_s, u"أ"_s), marksAssignment(u" sch1"_s, u"g2"_s, u"b"_s, u"ب"_s),
        marksAssignment(u"sch3"_s, u"g1"_s, u"a"_s, u"أ"_s)});

    auto *flow = show(new TeacherMarksFlowPage(profile));
    auto *schools = tapTo<TeacherMarksSchoolsPage>(flow, u"teacherMarksModeQuiz"_s);
    ASSERT_TRUE(schools);
    EXPECT_EQ(schools->mode(), TeacherMarksMode::quiz);
    EXPECT_EQ(shownText(schools, u"teacherMarksSchoolsTitle"_s), u"درجات الكوزات"_s);
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(schools, u"teacherMarksSchool-sch1"_s); }));
    EXPECT_FALSE(find<QWidget>(schools, u"teacherMarksSchool-ghost"_s));
    EXPECT_FALSE(find<QWidget>(schools, u"teacherMarksSchool-other"_s));
    // The whole-collection read hands the teacher only the schools it may read.
    QStringList readable;
    const QuerySnapshot all = wait(NorvoFirestoreCompat::instance().collection(u"schools"_s).get());
    for (const QueryDocumentSnapshot &school : all.documents())
        readable << school.id();
    readable.sort();
    EXPECT_EQ(readable, (QStringList{u"sch1"_s, u"sch2"_s, u"sch3"_s}));

    // By name, else school name, in code order: the blank name first, then the stored " الأمل ".
    QStringList order, titles;
    // Cards are gathered by class and not by known names, so an unexpected extra card would also
    // break the comparisons below.
    for (auto *card : schools->findChildren<DovraneWatermarkCard *>()) {
        order << card->objectName();
        titles << card->findChild<QLabel *>(u"marksChooserTitle"_s)->text();
        EXPECT_EQ(hintOf(card), u"اضغط لإضافة درجات الكوزات"_s);
    }
    // Sorting goes by the stored text, not by the title shown. By title "الأمل" would come before
    // "مدرسة", yet the blank-named sch3 is expected ahead of it. Both stored names start with a
    // space, and the next character, a space against an Arabic letter, decides.
    EXPECT_EQ(order, (QStringList{u"teacherMarksSchool-sch3"_s, u"teacherMarksSchool-sch2"_s,
                                  u"teacherMarksSchool-sch1"_s}));
    EXPECT_EQ(titles, (QStringList{u"مدرسة"_s, u"الأمل"_s, u"مدرسة النور"_s}));
    // Looked up afresh: a new list rebuilds the cards.
    EXPECT_TRUE(waitUntil([&] {
        auto *nour = find<QWidget>(schools, u"teacherMarksSchool-sch1"_s);
        return nour && countOf(nour) == u"2 طالب"_s;
    }));

    // The school keeps the assignments whose school id is exactly its id.
    auto *grades = tapTo<TeacherMarksGradesPage>(schools, u"teacherMarksSchool-sch1"_s);
    ASSERT_TRUE(grades);
    EXPECT_EQ(grades->schoolId(), u"sch1"_s);
    EXPECT_EQ(shownText(grades, u"teacherMarksGradesTitle"_s), u"كوزات الطلاب - مدرسة النور"_s);
    // The g2 entry was stored under " sch1". It counts towards listing the school, but fails the
    // exact comparison here, so only g1 is handed on.
    ASSERT_EQ(grades->assignments().size(), 1);
    EXPECT_EQ(grades->assignments().first().value(u"gradeId"_s), u"g1"_s);
}

TEST_F(MarksFlowTest, SchoolsShowTheNoSchoolsTextWhenNoneOfThemExists)
{
    // The id is not blank, so usableAssignments keeps it and the page has something to look up.
    // That is why loading shows first here, unlike with an empty list.
    const QVariantMap profile = signInTeacher(QJsonArray{marksAssignment(u"ghost"_s, u"g1"_s, u"a"_s, u"أ"_s)});
    auto *schools = new TeacherMarksSchoolsPage(TeacherMarksFlowPage::usableAssignments(profile),
                                                TeacherMarksMode::exam);
    EXPECT_EQ(schools->findChild<QLabel *>(u"teacherMarksSchoolsTitle"_s)->text(), u"درجات الامتحانات"_s);
    // Until the first list arrives.
    EXPECT_FALSE(find<QWidget>(schools, u"teacherMarksSchoolsLoading"_s)->isHidden());
    EXPECT_TRUE(find<QWidget>(schools, u"teacherMarksSchoolsMessage"_s)->isHidden());
    show(schools);
    EXPECT_TRUE(waitUntil([&] {
        return shownText(schools, u"teacherMarksSchoolsMessage"_s) == u"لا توجد مدارس مرتبطة بك حالياً."_s;
    }));
}

// ---------------------------------------------------------------------------------------------
// Grades

TEST_F(MarksFlowTest, GradesGroupTheAssignmentsWhoseGradeRowHasANameAndSubject)
{
    StandIn::seedDocument(u"grades"_s, u"gMid"_s, {{"schoolId", "sch1"}, {"name", "الأول المتوسط"}, {"subject", "علوم"}});
    StandIn::seedDocument(u"grades"_s, u"gTwo"_s, {{"schoolId", "sch1"}, {"name", "الثاني الابتدائي"}, {"subject", "عربي"}});
    // Name and subject from the assignment when the row has none.
    StandIn::seedDocument(u"grades"_s, u"gOne"_s, {{"schoolId", "sch1"}});
    // A field that is present but blank is not replaced from the assignment. Both gBlank and
    // gNoSubject are left out although their assignments carry a usable name and subject; only a
    // field missing from the row, as in gOne, falls back.
    StandIn::seedDocument(u"grades"_s, u"gBlank"_s, {{"schoolId", "sch1"}, {"name", " "}, {"subject", "فيزياء"}});
    StandIn::seedDocument(u"grades"_s, u"gNoSubject"_s, {{"schoolId", "sch1"}, {"name", "الثالث المتوسط"}, {"subject", ""}});
    seedMarksStudent(u"st1"_s, u"الأول الابتدائي"_s, u"أ"_s, u"r1"_s);
    const QVariantMap profile = signInTeacher(QJsonArray{marksAssignment(u"sch1"_s, u"g1"_s, u"a"_s, u"أ"_s)});

    QList<QVariantMap> assignments;
    // The section id is derived from the grade id as passed in, spaces included, so the two gTwo
    // entries remain distinct assignments.
    const auto add = [&](const QString &gradeId, const QString &gradeName, const QString &subject) {
        assignments << QVariantMap{{u"schoolId"_s, u"sch1"_s}, {u"gradeId"_s, gradeId}, {u"gradeName"_s, gradeName},
                                   {u"subject"_s, subject}, {u"sectionId"_s, gradeId + u"-s"_s}};
    };
    add(u"gMid"_s, u"قديم"_s, u"قديم"_s);
    // The padded id has to be trimmed to find row gTwo, and the null name and subject must come
    // from that row. Together with the last entry it should form one card.
    add(u" gTwo "_s, QString(), QString());
    add(u"gOne"_s, u" الأول الابتدائي "_s, u"رياضيات"_s);
    add(u"gGone"_s, u"الرابع العلمي"_s, u"كيمياء"_s);   // its row is gone
    add(u"gBlank"_s, u"الخامس العلمي"_s, u"فيزياء"_s);
    add(u"gNoSubject"_s, u"الثالث المتوسط"_s, u"أحياء"_s);
    add(u"gTwo"_s, QString(), QString());

    auto *grades = show(new TeacherMarksGradesPage(u"sch1"_s, u"النور"_s, assignments, TeacherMarksMode::exam));
    EXPECT_EQ(shownText(grades, u"teacherMarksGradesTitle"_s), u"درجات الطلاب - النور"_s);
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(grades, u"teacherMarksGrade-0"_s); }));
    // Seven assignments leave three cards. The order follows the school stages, not the input,
    // which starts with gMid, and not plain text order, which would put "الأول المتوسط" before
    // "الثاني الابتدائي" because أ precedes ث.
    EXPECT_EQ(cardTitles(grades, u"teacherMarksGrade-"_s),
              (QStringList{u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s, u"الأول المتوسط"_s}));
    EXPECT_EQ(hintOf(find<QWidget>(grades, u"teacherMarksGrade-0"_s)), u"اضغط لعرض المواد"_s);
    EXPECT_TRUE(waitUntil([&] {
        auto *first = find<QWidget>(grades, u"teacherMarksGrade-0"_s);
        return first && countOf(first) == u"1 طالب"_s;
    }));

    auto *subjects = tapTo<DirectMarksSubjectsPage>(grades, u"teacherMarksGrade-1"_s);
    ASSERT_TRUE(subjects);
    EXPECT_EQ(shownText(subjects, u"directMarksSubjectsTitle"_s), u"الثاني الابتدائي"_s);
    ASSERT_EQ(subjects->assignments().size(), 2);
    // Neither entry had a name or subject of its own, so these values can only come from the grade
    // row.
    for (const QVariantMap &assignment : subjects->assignments()) {
        EXPECT_EQ(assignment.value(u"_gradeName"_s), u"الثاني الابتدائي"_s);
        EXPECT_EQ(assignment.value(u"_subjectName"_s), u"عربي"_s);
    }
}

TEST_F(MarksFlowTest, GradesShowTheNoGradesTextWhenNoAssignmentHasARow)
{
    // The returned profile is not needed; the call is made so that the page's reads run as a
    // signed-in teacher.
    signInTeacher(QJsonArray{marksAssignment(u"sch1"_s, u"g1"_s, u"a"_s, u"أ"_s)});
    // The assignment has a grade name and a subject of its own, which must not be enough for a
    // card when the grade row does not exist.
    const QList<QVariantMap> assignments{marksAssignment(u"sch1"_s, u"gGone"_s, u"a"_s, u"أ"_s).toVariantMap()};
    auto *grades = show(new TeacherMarksGradesPage(u"sch1"_s, u"النور"_s, assignments, TeacherMarksMode::quiz));
    EXPECT_TRUE(waitUntil([&] {
        return shownText(grades, u"teacherMarksGradesMessage"_s) == u"لا توجد صفوف ومواد مرتبطة بك حالياً."_s;
    }));
    EXPECT_FALSE(find<QWidget>(grades, u"teacherMarksGrade-0"_s));
}

// ---------------------------------------------------------------------------------------------
// A failed live read

struct ReadFailureCase
{
    const char *label;
    // A function and not a ready widget, because the page can be built only inside the test, after
    // the fixture is up and the teacher is signed in.
    std::function<QWidget *(const QList<QVariantMap> &)> page;
    QString message;  // object name of the page's text
    // Only the start of the text is compared; the error's own detail follows it.
    QString prefix;
};

class MarksFlowReadFailure : public MarksFlowTest, public ::testing::WithParamInterface<ReadFailureCase>
{
};

TEST_P(MarksFlowReadFailure, ShowsTheErrorInPlaceOfTheList)
{
    const ReadFailureCase &c = GetParam();
    // The school and its grade do exist, so a missing list can only come from the failed read and
    // not from missing data.
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "النور"}});
    StandIn::seedDocument(u"grades"_s, u"g1"_s, {{"schoolId", "sch1"}, {"name", "الأول الابتدائي"}, {"subject", "رياضيات"}});
    const QVariantMap profile = signInTeacher(QJsonArray{marksAssignment(u"sch1"_s, u"g1"_s, u"a"_s, u"أ"_s)});
    // The store's read and its fallback read of the whole collection.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    QWidget *page = show(c.page(TeacherMarksFlowPage::usableAssignments(profile)));
    EXPECT_TRUE(waitUntil([&] { return shownText(page, c.message).startsWith(c.prefix); }))
        << shownText(page, c.message).toStdString();
    EXPECT_FALSE(page->findChild<DovraneWatermarkCard *>());
}

INSTANTIATE_TEST_SUITE_P(
    Choosers, MarksFlowReadFailure,
    ::testing::Values(
        ReadFailureCase{"schools",
                        [](const QList<QVariantMap> &assignments) -> QWidget * {
                            return new TeacherMarksSchoolsPage(assignments, TeacherMarksMode::exam);
                        },
                        u"teacherMarksSchoolsMessage"_s, u"حدث خطأ أثناء تحميل المدارس: "_s},
        ReadFailureCase{"grades",
                        [](const QList<QVariantMap> &assignments) -> QWidget * {
                            return new TeacherMarksGradesPage(u"sch1"_s, u"النور"_s, assignments,
                                                              TeacherMarksMode::exam);
                        },
                        u"teacherMarksGradesMessage"_s, u"حدث خطأ: "_s}),
    [](const ::testing::TestParamInfo<ReadFailureCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Subjects and sections

TEST_F(MarksFlowTest, SubjectsAreDistinctInCodeOrder)
{
    signInTeacher(QJsonArray{marksAssignment(u"sch1"_s, u"g1"_s, u"a"_s, u"أ"_s)});
    QList<QVariantMap> assignments{enriched(u"a"_s, u"أ"_s), enriched(u"b"_s, u"ب"_s), enriched(u"c"_s, u"ج"_s),
                                   enriched(u"d"_s, u"د"_s)};
    // After these changes the subjects in input order are علوم, رياضيات, " علوم " and a blank one.
    // Trimming merges the first and third, and the blank one gets no card. That leaves two, sorted
    // with رياضيات first although علوم was seen first.
    assignments[0].insert(u"_subjectName"_s, u"علوم"_s);
    assignments[2].insert(u"_subjectName"_s, u" علوم "_s);
    assignments[3].insert(u"_subjectName"_s, u" "_s);
    auto *subjects = show(new DirectMarksSubjectsPage(u"sch1"_s, u"الأول الابتدائي"_s, assignments,
                                                      TeacherMarksMode::exam));
    EXPECT_EQ(cardTitles(subjects, u"directMarksSubject-"_s), (QStringList{u"رياضيات"_s, u"علوم"_s}));
    EXPECT_EQ(hintOf(find<QWidget>(subjects, u"directMarksSubject-0"_s)), u"اضغط لعرض الشعب"_s);

    auto *sections = tapTo<DirectMarksSectionsPage>(subjects, u"directMarksSubject-1"_s);
    ASSERT_TRUE(sections);
    EXPECT_EQ(shownText(sections, u"directMarksSectionsTitle"_s), u"علوم"_s);
    // The merged card hands on both of its assignments, a and c, in input order. The padded name
    // of c must not cost it its place.
    ASSERT_EQ(sections->assignments().size(), 2);
    EXPECT_EQ(sections->assignments().at(0).value(u"sectionId"_s), u"a"_s);
    EXPECT_EQ(sections->assignments().at(1).value(u"sectionId"_s), u"c"_s);
}

TEST_F(MarksFlowTest, SectionsAreOnePerNameAndIdInFirstOrder)
{
    signInTeacher(QJsonArray{marksAssignment(u"sch1"_s, u"g1"_s, u"a"_s, u"أ"_s)});
    // Six entries give four cards. " أ " and "أ" with id a1 are one section after trimming, and
    // the second ب with b1 is a repeat. "أ" with a2 stays separate because its id differs, so two
    // cards share a title. ب stays first although أ sorts before it.
    const QList<QVariantMap> assignments{enriched(u"b1"_s, u"ب"_s), enriched(u"a1"_s, u" أ "_s),
                                         enriched(u"a1"_s, u"أ"_s),  enriched(u"a2"_s, u"أ"_s),
                                         enriched(u"n"_s, u"  "_s),   enriched(u"b1"_s, u"ب"_s)};
    auto *sections = show(new DirectMarksSectionsPage(u"sch1"_s, u"الأول الابتدائي"_s, u"رياضيات"_s, assignments,
                                                      TeacherMarksMode::quiz));
    EXPECT_EQ(cardTitles(sections, u"directMarksSection-"_s),
              (QStringList{u"الشعبة ب"_s, u"الشعبة أ"_s, u"الشعبة أ"_s, u"بدون شعبة"_s}));
    EXPECT_EQ(hintOf(find<QWidget>(sections, u"directMarksSection-0"_s)), u"اضغط لإدخال كوز واحد لكل طلاب الشعبة"_s);
}

// The live count follows its section's students: deleted ones and other sections left out.
TEST_F(MarksFlowTest, SectionCountFollowsTheStudentsLive)
{
    signInTeacher(QJsonArray{marksAssignment(u"sch1"_s, u"g1"_s, u"a"_s, u"أ"_s)});
    seedMarksStudent(u"st1"_s, u"الأول الابتدائي"_s, u"أ"_s, u"r1"_s);
    seedMarksStudent(u"st2"_s, u"الأول الابتدائي"_s, u"أ"_s, u"r1"_s, {{"isDeleted", true}});
    seedMarksStudent(u"st3"_s, u"الأول الابتدائي"_s, u"ب"_s, u"r2"_s);
    seedMarksStudent(u"st4"_s, u"الثاني الابتدائي"_s, u"أ"_s, u"r3"_s);
    // Built but not yet shown, so the count can be checked before any list has arrived.
    auto *sections = new DirectMarksSectionsPage(u"sch1"_s, u"الأول الابتدائي"_s, u"رياضيات"_s,
                                                 {enriched(u"a"_s, u"أ"_s), enriched(u"n"_s, QString())},
                                                 TeacherMarksMode::exam);
    // Both cards exist as soon as the page is built, and the pointers are kept for the whole test.
    // Live updates must therefore change the badge text in place and not rebuild the cards.
    auto *named = find<QWidget>(sections, u"directMarksSection-0"_s);
    auto *unnamed = find<QWidget>(sections, u"directMarksSection-1"_s);
    EXPECT_EQ(hintOf(named), u"اختر نوع الدرجة ثم أدخل درجات الطلاب دفعة واحدة"_s);
    EXPECT_EQ(countOf(named), u"0 طالب"_s); // until the first list
    show(sections);
    // The named card counts st1 alone: st2 is deleted, st3 is in another section and st4 in
    // another grade. The unnamed section counts the whole grade, so st3 joins st1 and makes 2.
    ASSERT_TRUE(waitUntil([&] { return countOf(named) == u"1 طالب"_s && countOf(unnamed) == u"2 طالب"_s; }))
        << countOf(named).toStdString() << " / " << countOf(unnamed).toStdString();

    // Added while the page is open. Both counts must rise by one without the page being reopened.
    seedMarksStudent(u"st5"_s, u"الأول الابتدائي"_s, u"أ"_s, u"r1"_s);
    EXPECT_TRUE(waitUntil([&] { return countOf(named) == u"2 طالب"_s && countOf(unnamed) == u"3 طالب"_s; }))
        << countOf(named).toStdString() << " / " << countOf(unnamed).toStdString();
}

// ---------------------------------------------------------------------------------------------
// Opening a section

TEST_F(MarksFlowTest, ASectionWithoutStudentsShowsTheBarAndOpensNothing)
{
    signInTeacher(QJsonArray{marksAssignment(u"sch1"_s, u"g1"_s, u"a"_s, u"أ"_s)});
    // Near misses on purpose: one student has the right grade in section ب, the other the right
    // section name in another grade. Neither may count as a student of the section tapped.
    seedMarksStudent(u"st1"_s, u"الأول الابتدائي"_s, u"ب"_s, u"r2"_s);
    seedMarksStudent(u"st2"_s, u"الثاني الابتدائي"_s, u"أ"_s, u"r3"_s);
    auto *sections = show(new DirectMarksSectionsPage(u"sch1"_s, u"الأول الابتدائي"_s, u"رياضيات"_s,
                                                      {enriched(u"a"_s, u"أ"_s)}, TeacherMarksMode::exam));
    // Plain tap, since tapTo would wait for a page that must not come.
    tap(find<QWidget>(sections, u"directMarksSection-0"_s));
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == u"لا توجد قائمة طلاب لهذه الشعبة"_s; }));
    EXPECT_EQ(window->top(), sections);
    // The blank base page and the sections page, nothing more.
    EXPECT_EQ(window->depth(), 2);
}

TEST_F(MarksFlowTest, AFailedStudentReadShowsTheErrorAndOpensNothing)
{
    signInTeacher(QJsonArray{marksAssignment(u"sch1"_s, u"g1"_s, u"a"_s, u"أ"_s)});
    seedMarksStudent(u"st1"_s, u"الأول الابتدائي"_s, u"أ"_s, u"rA"_s);
    auto *sections = show(new DirectMarksSectionsPage(u"sch1"_s, u"الأول الابتدائي"_s, u"رياضيات"_s,
                                                      {enriched(u"a"_s, u"أ"_s)}, TeacherMarksMode::quiz));
    // The count's own read is done before the failures are armed.
    ASSERT_TRUE(waitUntil([&] { return countOf(find<QWidget>(sections, u"directMarksSection-0"_s)) == u"1 طالب"_s; }));
    // Both failures are needed: with only one, the fallback read would succeed and the section
    // would open.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    tap(find<QWidget>(sections, u"directMarksSection-0"_s));
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(window.get()).startsWith(u"تعذر فتح الشعبة: "_s); }))
        << NorvoSnackBar::currentText(window.get()).toStdString();
    EXPECT_EQ(window->top(), sections);
}

struct SectionOpenCase
{
    const char *label;
    QString sectionName;      // as the assignment holds it
    QString rosterSectionId;  // of the first student found
    QString shownSection;     // the section name handed on
};

class MarksFlowSectionTarget : public MarksFlowTest, public ::testing::WithParamInterface<SectionOpenCase>
{
};

TEST_P(MarksFlowSectionTarget, NamesTheRosterOfTheSectionElseOfTheGrade)
{
    signInTeacher(QJsonArray{marksAssignment(u"sch1"_s, u"g1"_s, u"a"_s, u"أ"_s)});
    seedMarksStudent(u"st1"_s, u"الأول الابتدائي"_s, u"ب"_s, u"rB"_s);
    // A deleted student still names its roster section.
    seedMarksStudent(u"st2"_s, u"الأول الابتدائي"_s, u"أ"_s, u"rA"_s, {{"isDeleted", true}});
    seedMarksStudent(u"st3"_s, u"الثاني الابتدائي"_s, u"أ"_s, u"rOther"_s);
    const SectionOpenCase &c = GetParam();
    // The assignment's own section id is kept apart from the roster's. The target must carry both,
    // subjA for the subject and rA or rB for the students.
    QVariantMap assignment = enriched(u"subjA"_s, c.sectionName);
    // Called without a page, so the lookup is checked apart from taps and navigation.
    const std::optional<MarksSectionTarget> target = wait(DirectMarksSectionsPage::sectionTarget(
        u"sch1"_s, u"الأول الابتدائي"_s, u"رياضيات"_s, assignment));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->schoolId, u"sch1"_s);
    EXPECT_EQ(target->gradeName, u"الأول الابتدائي"_s);
    EXPECT_EQ(target->sectionName, c.shownSection);
    // An empty expected id means either section of the grade will do, because the test does not
    // rely on which student is found first. rOther from the second grade would still fail.
    if (c.rosterSectionId.isEmpty())
        EXPECT_TRUE(target->rosterSectionId == u"rA"_s || target->rosterSectionId == u"rB"_s);
    else
        EXPECT_EQ(target->rosterSectionId, c.rosterSectionId);
    EXPECT_EQ(target->subjectSectionId, u"subjA"_s);
    EXPECT_EQ(target->subjectName, u"رياضيات"_s);
}

// The padded " أ " must match the students' "أ" and be handed on trimmed. A blank name is handed
// on as empty; Qt treats null and empty strings as equal, so QString() matches it.
INSTANTIATE_TEST_SUITE_P(
    Sections, MarksFlowSectionTarget,
    ::testing::Values(SectionOpenCase{"named", u" أ "_s, u"rA"_s, u"أ"_s},
                      SectionOpenCase{"otherNamed", u"ب"_s, u"rB"_s, u"ب"_s},
                      // Any student of the grade: either roster section.
                      SectionOpenCase{"unnamed", u"  "_s, QString(), QString()}),
    [](const ::testing::TestParamInfo<SectionOpenCase> &info) { return std::string(info.param.label); });

// From the home's profile to the entry screen, through every chooser, in each mode.
struct FlowModeCase
{
    const char *label;
    // Object names are plain ASCII, so they are kept as char pointers and converted with
    // fromLatin1 where they are used.
    const char *modeCard;
    const char *entryObjectName;
    QString schoolsTitle;
    QString gradesTitle;
};

class MarksFlowModes : public MarksFlowTest, public ::testing::WithParamInterface<FlowModeCase>
{
};

TEST_P(MarksFlowModes, TheTappedSectionOpensItsEntryScreen)
{
    const FlowModeCase &c = GetParam();
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "النور"}});
    StandIn::seedDocument(u"grades"_s, u"g1"_s, {{"schoolId", "sch1"}, {"name", "الأول الابتدائي"}, {"subject", "رياضيات"}});
    // At least one student in the section is required, or the last tap would show the bar instead
    // of opening the entry screen.
    seedMarksStudent(u"st1"_s, u"الأول الابتدائي"_s, u"أ"_s, u"rA"_s);
    const QVariantMap profile = signInTeacher(QJsonArray{marksAssignment(u"sch1"_s, u"g1"_s, u"subjA"_s, u"أ"_s)});

    auto *flow = show(new TeacherMarksFlowPage(profile));
    EXPECT_EQ(shownText(flow, u"teacherMarksFlowTitle"_s), u"درجات الطلاب"_s);
    EXPECT_EQ(shownText(flow, u"teacherMarksFlowHeading"_s), u"اختر نوع الدرجة"_s);
    auto *schools = tapTo<TeacherMarksSchoolsPage>(flow, QString::fromLatin1(c.modeCard));
    ASSERT_TRUE(schools);
    EXPECT_EQ(shownText(schools, u"teacherMarksSchoolsTitle"_s), c.schoolsTitle);
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(schools, u"teacherMarksSchool-sch1"_s); }));
    auto *grades = tapTo<TeacherMarksGradesPage>(schools, u"teacherMarksSchool-sch1"_s);
    ASSERT_TRUE(grades);
    EXPECT_EQ(shownText(grades, u"teacherMarksGradesTitle"_s), c.gradesTitle);
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(grades, u"teacherMarksGrade-0"_s); }));
    auto *subjects = tapTo<DirectMarksSubjectsPage>(grades, u"teacherMarksGrade-0"_s);
    ASSERT_TRUE(subjects);
    auto *sections = tapTo<DirectMarksSectionsPage>(subjects, u"directMarksSubject-0"_s);
    ASSERT_TRUE(sections);
    // The mode is chosen once on the first page and must reach the last chooser unchanged, since
    // it decides which entry screen opens.
    EXPECT_EQ(sections->mode(), schools->mode());

    auto *sectionCard = find<QWidget>(sections, u"directMarksSection-0"_s);
    ASSERT_TRUE(sectionCard);
    tap(sectionCard);
    // The entry page's class depends on the mode, so the wait is for any new top page, and the
    // object name then tells which one it is.
    ASSERT_TRUE(waitUntil([&] { return window->top() != sections && !window->isAnimating(); }));
    EXPECT_EQ(window->top()->objectName(), QString::fromLatin1(c.entryObjectName));
    // Blank base, flow, schools, grades, subjects, sections and entry screen make 7, so no chooser
    // was skipped, replaced or opened twice.
    EXPECT_EQ(window->depth(), 7);

    // Back returns chooser by chooser.
    window->pop();
    // The same sections object must be on top again, so it has to stay alive beneath the entry
    // screen.
    EXPECT_TRUE(waitUntil([&] { return window->top() == sections && !window->isAnimating(); }));
}

// The two modes differ in the card tapped, both titles and the entry screen; the seeded data and
// the path are the same.
INSTANTIATE_TEST_SUITE_P(
    Modes, MarksFlowModes,
    ::testing::Values(FlowModeCase{"exam", "teacherMarksModeExam", "teacherExamBulkMarksPage", u"درجات الامتحانات"_s,
                                   u"درجات الطلاب - النور"_s},
                      FlowModeCase{"quiz", "teacherMarksModeQuiz", "quizSectionMarksPage", u"درجات الكوزات"_s,
                                   u"كوزات الطلاب - النور"_s}),
    [](const ::testing::TestParamInfo<FlowModeCase> &info) { return std::string(info.param.label); });
