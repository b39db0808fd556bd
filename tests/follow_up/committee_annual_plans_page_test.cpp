// The committee's annual plans page against the stand-in, signed in as a real committee: teacher
// statuses from the plans of every year, the strip's counts and filters, the rows of a teacher's
// assignments, a read that fails, a read again at every filter change, and the PDF selection.
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/exam_committee_service.h"
#include "follow_up/committee_annual_plans_page.h"
#include "follow_up/committee_plan_pdf_selection_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Seeds teachers, their assignments and their plans as documents, signs in as a committee of s1
// and drives the annual plans page as a user would. The page's two pure rules, matching a plan to
// an assignment and wording the line under it, are checked first without any window. The page
// tests then share one set of four teachers, whose statuses follow from comparing assignments in
// s1 with the seeded plans. Reads finish after the page is pushed or a tile is tapped, so tests
// wait for the shown teachers, the filter or a signal before they compare. Seeding comes before
// the page is opened, except where a later plan is meant to be picked up by the next read.
const QString kAnnualPagePassword = u"annual-page-pass-1"_s;

// Grade and section are the same for each assignment, so only the school and the subject tell two
// of them apart. The subject's name is under "subject" here but under "subjectName" in a plan.
QJsonObject annualAssignment(const QString &school, const QString &subjectId, const QString &subject)
{
    return {{"schoolId", school}, {"schoolName", school == u"s1"_s ? "مدرسة النور" : "مدرسة الأمل"},
            {"subjectId", subjectId}, {"subject", subject}, {"gradeId", "g1"}, {"gradeName", "الأول"},
            {"sectionId", "c1"}, {"sectionName", "أ"}};
}

// Pure rules of the page: which plan an assignment takes, and the line under it.
struct AnnualDetailCase
{
    const char *name;
    QVariantMap plan;
    QString text;
};

class AnnualPlansDetail : public ::testing::TestWithParam<AnnualDetailCase> {};

TEST_P(AnnualPlansDetail, ShowsPagesYearAndDetails)
{
    EXPECT_EQ(CommitteeAnnualPlansPage::assignmentDetail(GetParam().plan), GetParam().text) << GetParam().name;
}

// The cases fix the fallbacks. Without page fields the range reads 1 to 0; the pages may come as
// pageFrom and targetPage or as fromPage and toPage. A missing year gives "-", while a year that
// is present but empty stays empty. Details made of spaces add no third line.
INSTANTIATE_TEST_SUITE_P(
    AnnualPlans, AnnualPlansDetail,
    ::testing::Values(
        AnnualDetailCase{"noPageFieldsNoYear", {{u"teacherId"_s, u"t1"_s}}, u"مستلمة • من صفحة 1 إلى صفحة 0\nالسنة: -"_s},
        AnnualDetailCase{"emptyYearBlankDetails",
                         {{u"pageFrom"_s, 3}, {u"targetPage"_s, 40}, {u"academicYear"_s, u""_s}, {u"details"_s, u"  "_s}},
                         u"مستلمة • من صفحة 3 إلى صفحة 40\nالسنة: "_s},
        AnnualDetailCase{"yearAndDetails",
                         {{u"fromPage"_s, 5}, {u"toPage"_s, 120}, {u"academicYear"_s, u"2025-2026"_s},
                          {u"details"_s, u"الفصل الأول"_s}},
                         u"مستلمة • من صفحة 5 إلى صفحة 120\nالسنة: "_s
                             + NorvoWidgetKit::leftToRightIsolate(u"2025-2026"_s) + u"\nالفصل الأول"_s}));

TEST(AnnualPlansMatch, TheFirstFittingPlanWinsWhetherByKeyOrByFields)
{
    const QVariantMap assignment = annualAssignment(u"s1"_s, u"math"_s, u"رياضيات"_s).toVariantMap();
    const QString key = ExamCommitteeService::assignmentKey(assignment);
    // Has no assignment key, so it can fit only through its school, subject, grade and section.
    const QVariantMap byFields{{u"_documentId"_s, u"fields"_s}, {u"schoolId"_s, u"s1"_s}, {u"subjectId"_s, u"math"_s},
                               {u"subjectName"_s, u"رياضيات"_s},
                               {u"gradeId"_s, u"g1"_s}, {u"sectionId"_s, u"c1"_s}};
    // Has nothing but the key, so it can fit only through that.
    const QVariantMap byKey{{u"_documentId"_s, u"key"_s}, {u"assignmentKey"_s, key}};
    // Shares the school but has another subject and another key, so neither way may accept it.
    const QVariantMap other{{u"_documentId"_s, u"other"_s}, {u"assignmentKey"_s, u"s1|sci|g1|c1"_s},
                            {u"schoolId"_s, u"s1"_s}, {u"subjectId"_s, u"sci"_s}, {u"subjectName"_s, u"علوم"_s}};
    // Both later plans fit and the one matched by fields stands first, so it is taken: a key match
    // has no precedence over position. The next check swaps the order and gets the other plan.
    EXPECT_EQ(CommitteeAnnualPlansPage::planForAssignment(assignment, {other, byFields, byKey})
                  ->value(u"_documentId"_s),
              u"fields"_s);
    EXPECT_EQ(CommitteeAnnualPlansPage::planForAssignment(assignment, {byKey, byFields})->value(u"_documentId"_s),
              u"key"_s);
    // No fitting plan gives an empty optional rather than the nearest plan.
    EXPECT_FALSE(CommitteeAnnualPlansPage::planForAssignment(assignment, {other}).has_value());
}

// A committee of s1. باسل teaches mathematics and science in s1 (both sent, science last year),
// سامر Arabic and English in s1 (Arabic sent), منى history in s1 (nothing sent), خالد is listed
// for s1 but teaches only in s2 (his s2 plan is outside the scope).
class AnnualPlansPageTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        seedUser(u"t1"_s, {{"uid", "t1"}, {"role", "teacher"}, {"fullName", "باسل"}, {"schoolIds", QJsonArray{"s1"}},
                           {"assignments", QJsonArray{annualAssignment("s1", "math", "رياضيات"),
                                                      annualAssignment("s1", "sci", "علوم")}}});
        seedUser(u"t2"_s, {{"uid", "t2"}, {"role", "teacher"}, {"fullName", "سامر"}, {"schoolId", "s1"},
                           {"assignments", QJsonArray{annualAssignment("s1", "ar", "عربي"),
                                                      annualAssignment("s1", "en", "إنجليزي")}}});
        seedUser(u"t3"_s, {{"uid", "t3"}, {"role", "teacher"}, {"fullName", "خالد"}, {"schoolIds", QJsonArray{"s1"}},
                           {"assignments", QJsonArray{annualAssignment("s2", "music", "موسيقى")}}});
        seedUser(u"t4"_s, {{"uid", "t4"}, {"role", "teacher"}, {"fullName", "منى"}, {"schoolId", "s1"},
                           {"assignments", QJsonArray{annualAssignment("s1", "hist", "تاريخ")}}});
        // Computed from the same assignment that the teacher holds, so the plan's key follows any
        // change in how keys are formed.
        const QString mathKey =
            ExamCommitteeService::assignmentKey(annualAssignment("s1", "math", "رياضيات").toVariantMap());
        seedPlan(u"p_math"_s, {{"teacherId", "t1"}, {"schoolId", "s1"}, {"assignmentKey", mathKey},
                               {"subjectId", "math"}, {"subjectName", "رياضيات"}, {"gradeId", "g1"}, {"sectionId", "c1"},
                               {"fromPage", 1}, {"toPage", 90}, {"academicYear", "2026-2027"}});
        // No key and an older year: it counts only if the page matches by fields and does not
        // limit itself to one year.
        seedPlan(u"p_sci_old"_s, {{"teacherId", "t1"}, {"schoolId", "s1"}, {"subjectId", "sci"}, {"subjectName", "علوم"}, {"gradeId", "g1"},
                                  {"sectionId", "c1"}, {"academicYear", "2024-2025"}});
        // No pages and no year, which gives the fallback range and the "-" in the line under it.
        seedPlan(u"p_ar"_s, {{"teacherId", "t2"}, {"schoolId", "s1"}, {"subjectId", "ar"}, {"subjectName", "عربي"}, {"gradeId", "g1"},
                             {"sectionId", "c1"}});
        seedPlan(u"p_music"_s, {{"teacherId", "t3"}, {"schoolId", "s2"}, {"subjectId", "music"}, {"subjectName", "موسيقى"}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        // An empty page at the bottom, so that the page under test is pushed over another one.
        window->push(new QWidget);
        window->show();

        // The account's scope is s1 alone, the school most page tests open.
        seedAccount(u"annual.committee"_s, kAnnualPagePassword,
                    {{"role", "examCommittee"}, {"fullName", "لجنة النور"}, {"schoolIds", QJsonArray{"s1"}}});
        signInAs(u"annual.committee"_s, kAnnualPagePassword);
    }

    void TearDown() override
    {
        // The window and its pages go first, while what the base class set up is still there.
        window.reset();
        UiTest::TearDown();
    }

    static void seedPlan(const QString &id, const QJsonObject &data)
    {
        StandIn::seedDocument(u"teacher_annual_plans"_s, id, data);
    }

    // Waits only for the push animation. The read may still be running when this returns, so each
    // test waits for the content it needs.
    CommitteeAnnualPlansPage *openPage(QStringList schoolIds)
    {
        auto *page = new CommitteeAnnualPlansPage(std::move(schoolIds));
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Gives the counts in the order of the tiles: all, complete, incomplete, missing. An empty
    // list means there is no strip yet, which is not the same as four zeros.
    static QList<int> counts(CommitteeAnnualPlansPage *page)
    {
        QList<int> out;
        if (page->filterStrip())
            for (const _PlanFilterTile &tile : page->filterStrip()->tiles())
                out << tile.count;
        return out;
    }

    // Needs the strip to be there, so a test waits for the first content before it taps.
    static void tapTile(CommitteeAnnualPlansPage *page, const QString &filter)
    {
        tap(page->filterStrip()->findChild<QAbstractButton *>(u"planFilterTile-"_s + filter));
    }

    // The teacher's card once it has come into view.
    static QWidget *card(CommitteeAnnualPlansPage *page, const QString &teacher)
    {
        // The lambda stores each search result in "found", so the widget that ended the wait is
        // the one returned. After a timeout it is null, which the callers assert on.
        QWidget *found = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (found = findShown(page, u"committeeAnnualTeacher_"_s + teacher)); }))
            << teacher.toStdString();
        return found;
    }

    // Takes labels whether or not they are visible, so a teacher's rows can be read without
    // unfolding the card.
    static QStringList texts(QWidget *root, const QString &name)
    {
        QStringList out;
        for (QLabel *label : root->findChildren<QLabel *>(name))
            out << label->text();
        return out;
    }

    std::unique_ptr<NorvoNavigator> window;
};

class AnnualPlansPage : public AnnualPlansPageTest {};

TEST_F(AnnualPlansPage, CountsStatusesFromThePlansOfEveryYearAndShowsEachAssignment)
{
    CommitteeAnnualPlansPage *page = openPage({u"s1"_s});
    ASSERT_TRUE(waitUntil([&] { return page->shownTeacherIds().size() == 4; }));
    // Sorted by name: باسل، خالد، سامر، منى.
    EXPECT_EQ(page->shownTeacherIds(), (QStringList{u"t1"_s, u"t3"_s, u"t2"_s, u"t4"_s}));
    // Of four teachers, t1 has both plans (complete), t2 has one of two (incomplete), and t3 and
    // t4 have none (missing).
    EXPECT_EQ(counts(page), (QList<int>{4, 1, 1, 2}));

    QWidget *basil = card(page, u"t1"_s);
    ASSERT_NE(basil, nullptr);
    EXPECT_EQ(texts(basil, u"committeeAnnualTeacherStatus"_s), QStringList{u"مكتمل • 2 من 2"_s});
    EXPECT_EQ(findShown(basil, u"committeeAnnualTeacherBody"_s), nullptr) << "collapsed at first";
    tap(basil->findChild<QPushButton *>(u"committeeAnnualTeacherHeader"_s));
    EXPECT_NE(findShown(basil, u"committeeAnnualTeacherBody"_s), nullptr);
    // Assignments by label: mathematics before science.
    EXPECT_EQ(texts(basil, u"committeeAnnualAssignmentDetail"_s),
              (QStringList{u"مستلمة • من صفحة 1 إلى صفحة 90\nالسنة: "_s + NorvoWidgetKit::leftToRightIsolate(u"2026-2027"_s),
                           u"مستلمة • من صفحة 1 إلى صفحة 0\nالسنة: "_s + NorvoWidgetKit::leftToRightIsolate(u"2024-2025"_s)}));

    QWidget *samer = card(page, u"t2"_s);
    ASSERT_NE(samer, nullptr);
    EXPECT_EQ(texts(samer, u"committeeAnnualTeacherStatus"_s), QStringList{u"غير مكتمل • 1 من 2"_s});
    QStringList samerRows = texts(samer, u"committeeAnnualAssignmentDetail"_s);
    // Sorted because this test is about which rows there are; the order of assignments is checked
    // on t1 above.
    samerRows.sort();
    EXPECT_EQ(samerRows, (QStringList{u"غير مستلمة"_s, u"مستلمة • من صفحة 1 إلى صفحة 0\nالسنة: -"_s}));

    QWidget *khaled = card(page, u"t3"_s);
    ASSERT_NE(khaled, nullptr);
    // His one assignment lies in s2, outside the page's schools, so nothing is left to count. Zero
    // of zero must read as not received, not as complete, and his s2 plan must not raise it.
    EXPECT_EQ(texts(khaled, u"committeeAnnualTeacherStatus"_s), QStringList{u"غير مستلم • 0 من 0"_s});
    EXPECT_EQ(texts(khaled, u"committeeAnnualNoAssignments"_s),
              QStringList{u"لا توجد مواد مرتبطة بهذا المدرس ضمن نطاق اللجنة"_s});
    QWidget *mona = card(page, u"t4"_s);
    ASSERT_NE(mona, nullptr);
    EXPECT_EQ(texts(mona, u"committeeAnnualTeacherStatus"_s), QStringList{u"غير مستلم • 0 من 1"_s});
}

TEST_F(AnnualPlansPage, AFilterKeepsItsTeachersAndEveryChangeReadsAgain)
{
    CommitteeAnnualPlansPage *page = openPage({u"s1"_s});
    ASSERT_TRUE(waitUntil([&] { return page->shownTeacherIds().size() == 4; }));

    // With this filter t3 stays beside t4: a teacher with no assignment in scope belongs to the
    // missing ones.
    tapTile(page, u"missing"_s);
    ASSERT_TRUE(waitUntil([&] { return page->filter() == _PlanTeacherFilter::missing; }));
    EXPECT_EQ(page->shownTeacherIds(), (QStringList{u"t3"_s, u"t4"_s}));

    // منى sends her plan; the next change of filter reads it.
    seedPlan(u"p_hist"_s, {{"teacherId", "t4"}, {"schoolId", "s1"}, {"subjectId", "hist"}, {"subjectName", "تاريخ"}, {"gradeId", "g1"},
                           {"sectionId", "c1"}});
    tapTile(page, u"complete"_s);
    // Waits for the teachers instead of the filter, as t4 appears only when the new plan has been
    // read.
    ASSERT_TRUE(waitUntil([&] { return page->shownTeacherIds() == QStringList{u"t1"_s, u"t4"_s}; }));
    // t4 has moved from missing to complete, so 1, 1, 2 has become 2, 1, 1 while the total stays
    // at four.
    EXPECT_EQ(counts(page), (QList<int>{4, 2, 1, 1}));

    tapTile(page, u"incomplete"_s);
    ASSERT_TRUE(waitUntil([&] { return page->shownTeacherIds() == QStringList{u"t2"_s}; }));
    // The filter still has t2 to show, so the message for an empty filter must stay away.
    EXPECT_EQ(findShown(page, u"planEmptyFilterMessage"_s), nullptr);
    tapTile(page, u"all"_s);
    ASSERT_TRUE(waitUntil([&] { return page->shownTeacherIds().size() == 4; }));
}

TEST_F(AnnualPlansPage, NoSchoolsGiveFourZerosAndTheEmptyMessageUnderEveryFilter)
{
    // An empty list of schools must still end in a finished page, with a strip of zeros instead of
    // endless loading.
    CommitteeAnnualPlansPage *page = openPage({});
    ASSERT_TRUE(waitUntil([&] { return page->filterStrip() != nullptr; }));
    EXPECT_EQ(counts(page), (QList<int>{0, 0, 0, 0}));
    EXPECT_NE(findShown(page, u"planEmptyFilterMessage"_s), nullptr);
    tapTile(page, u"complete"_s);
    ASSERT_TRUE(waitUntil([&] { return page->filter() == _PlanTeacherFilter::complete; }));
    EXPECT_NE(findShown(page, u"planEmptyFilterMessage"_s), nullptr);
    EXPECT_EQ(counts(page), (QList<int>{0, 0, 0, 0}));
}

TEST_F(AnnualPlansPage, AFailedReadLeavesTheProgressIndicator)
{
    // Set up before the page exists, so its first read already fails.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500);
    auto *page = new CommitteeAnnualPlansPage({u"s1"_s});
    // Connected before the push, so that a signal sent early is not missed.
    QSignalSpy failed(page, &CommitteeAnnualPlansPage::loadFailed);
    window->push(page);
    // The page gives up only after the fallback read fails as well; it shows no cards.
    ASSERT_TRUE(failed.wait(20000));
    QProgressBar *loading = find<QProgressBar>(page, u"committeeAnnualPlansLoading"_s);
    ASSERT_NE(loading, nullptr);
    // isHidden tells whether the bar itself was hidden, whatever the state of its parents.
    EXPECT_FALSE(loading->isHidden());
    // No strip means a failed read cannot be taken for a committee with zero teachers.
    EXPECT_EQ(page->filterStrip(), nullptr);
    EXPECT_TRUE(page->shownTeacherIds().isEmpty());
}

TEST_F(AnnualPlansPage, ThePdfActionOpensTheAnnualSelectionOfThePagesSchools)
{
    // Two schools, to show that the whole list is passed on in its order and not just the first
    // one.
    CommitteeAnnualPlansPage *page = openPage({u"s1"_s, u"s2"_s});
    auto *pdf = find<QToolButton>(page, u"committeeAnnualPlansPdf"_s);
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->toolTip(), u"معاينة وتحميل PDF"_s);
    tap(pdf);
    // Waits for both: the top page can change before the animation has come to rest.
    ASSERT_TRUE(waitUntil([&] { return window->top() != page && !window->isAnimating(); }));
    // Gives null when another kind of page was opened, so the assertion below stops the test
    // before its properties are read.
    auto *selection = qobject_cast<CommitteePlanPdfSelectionPage *>(window->top());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->mode(), CommitteePlanPdfMode::annual);
    EXPECT_EQ(selection->schoolIds(), (QStringList{u"s1"_s, u"s2"_s}));
    EXPECT_EQ(selection->requestId(), QString());
    EXPECT_EQ(selection->title(), u"الخطط السنوية"_s);
}

} // namespace
