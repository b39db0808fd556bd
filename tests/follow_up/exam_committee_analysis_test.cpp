// The plan delivery analysis: progress, status and difference of a plan's pages, the latest plan
// per teacher and unit against the latest preparation, read as a real committee and as a real
// teacher from the stand-in, and the screen's cards (one per teacher id, a skipped plan keeping the
// status its pages give).
#include "captured_log.h"
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "follow_up/exam_committee_analysis_page.h"
#include "ui/norvo_navigator.h"

#include <QJsonArray>
#include <QPushButton>

namespace {

// A label's text (or accessible name) under the root; empty when there is none.
QString analysisText(const QWidget *root, const QString &name)
{
    // The search goes through nested children too, so the root passed in decides which plan's
    // label is found when several plans use the same label name.
    const auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

QString analysisName(const QWidget *root, const QString &name)
{
    const auto *label = root->findChild<QLabel *>(name);
    return label ? label->accessibleName() : QString();
}

// --- Pages against the plan

struct ProgressCase
{
    int from;
    int target;
    // No value means no preparation, which differs from a page before the plan's start: the first
    // gives "لا يوجد تحضير", the second "متأخر".
    std::optional<int> reached;
    int percent;
    QString status;
    QString difference;
};

class PlanAnalysisProgress : public ::testing::TestWithParam<ProgressCase> {};

// The percentage counts both end pages: from 10 to 19 is 10 pages, and reaching 14 covers 5 of
// them, so 50. The difference is counted from the target alone: 14 is 5 pages short of 19.
TEST_P(PlanAnalysisProgress, RatesTheReachedPageAgainstThePlan)
{
    const ProgressCase &c = GetParam();
    _AnalysisRow row;
    // The first page is read from the plan's own fields, while the target and the reached page are
    // members of the row, so a row built by hand needs both places filled.
    row.plan = {{u"fromPage"_s, c.from}};
    row.targetPage = c.target;
    row.reachedPage = c.reached;
    EXPECT_EQ(ExamCommitteeAnalysisPage::_progressPercentRounded(row), c.percent);
    EXPECT_EQ(ExamCommitteeAnalysisPage::_status(row), c.status);
    EXPECT_EQ(ExamCommitteeAnalysisPage::_differenceText(row), c.difference);
}

// The first two cases enclose the limit for being late: 40 % is late and 50 % is not. Page 22
// would be 13 of 10 pages and page 8 would be -1 of 10, so they pin the clamp to 100 and to 0,
// while the difference text still gives the real distance of 3 and 11 pages.
INSTANTIATE_TEST_SUITE_P(
    Pages, PlanAnalysisProgress,
    ::testing::Values(ProgressCase{10, 19, 14, 50, u"طبيعي"_s, u"أقل من نهاية الخطة بمقدار 5 صفحة"_s},
                      ProgressCase{10, 19, 13, 40, u"متأخر"_s, u"أقل من نهاية الخطة بمقدار 6 صفحة"_s},
                      ProgressCase{10, 19, 19, 100, u"طبيعي"_s, u"مطابق تماماً للخطة"_s},
                      ProgressCase{10, 19, 22, 100, u"متقدم"_s, u"متجاوز للخطة بمقدار 3 صفحة"_s},
                      ProgressCase{10, 19, 8, 0, u"متأخر"_s, u"أقل من نهاية الخطة بمقدار 11 صفحة"_s},
                      ProgressCase{10, 19, std::nullopt, 0, u"لا يوجد تحضير"_s, QString()},
                      // A target of 0: no progress, but any reached page lies beyond it.
                      ProgressCase{1, 0, 1, 0, u"متقدم"_s, u"متجاوز للخطة بمقدار 1 صفحة"_s},
                      ProgressCase{1, 0, std::nullopt, 0, u"لا يوجد تحضير"_s, QString()},
                      // A target before the first page spans nothing.
                      ProgressCase{20, 10, 5, 0, u"متأخر"_s, u"أقل من نهاية الخطة بمقدار 5 صفحة"_s},
                      // Rounded halves away from zero: 1 of 8 pages is 12.5 %, 2 of 3 is 66.7 %.
                      ProgressCase{1, 8, 1, 13, u"متأخر"_s, u"أقل من نهاية الخطة بمقدار 7 صفحة"_s},
                      ProgressCase{1, 3, 2, 67, u"طبيعي"_s, u"أقل من نهاية الخطة بمقدار 1 صفحة"_s}));

TEST(PlanAnalysisSummary, AveragesTheUnroundedProgressOfTheRows)
{
    // Plans start at page 1 here, so the target is also the number of pages: target 8 with page 1
    // reached is 1 of 8.
    auto row = [](int target, std::optional<int> reached) {
        _AnalysisRow r;
        r.plan = {{u"fromPage"_s, 1}};
        r.targetPage = target;
        r.reachedPage = reached;
        return r;
    };
    // Without rows the average must be 0, not a division by a count of zero.
    EXPECT_EQ(ExamCommitteeAnalysisPage::_overallProgress({}), 0);
    // 12.5 and 0: 6.25; rounding each first would give 6.5, then 7.
    EXPECT_EQ(ExamCommitteeAnalysisPage::_overallProgress({row(8, 1), row(8, std::nullopt)}), 6);
    // 66.67, 66.67 and 100 average 77.78, shown as 78.
    EXPECT_EQ(ExamCommitteeAnalysisPage::_overallProgress({row(3, 2), row(3, 2), row(10, 10)}), 78);
}

TEST(PlanAnalysisDate, WritesTheLocalDayOrADash)
{
    // Must exist before the conversions. 21:00 UTC on the 4th is expected as the 5th, which holds
    // only in a zone at least three hours ahead of UTC.
    FixedTimeZone zone;
    EXPECT_EQ(ExamCommitteeAnalysisPage::_date(u"2026-03-04T21:00:00.000Z"_s), u"05/03/2026"_s);
    EXPECT_EQ(ExamCommitteeAnalysisPage::_date(u"not a date"_s), u"-"_s);
    EXPECT_EQ(ExamCommitteeAnalysisPage::_date(QVariant()), u"-"_s);
}

// --- Against the stand-in

const QString kAnalysisPassword = u"analysis-pass-1"_s;

// Tests seed plans and preparations, sign in, and then either load the rows directly or open the
// screen. Signing in has to come before loading, as the read runs under the current account.
class PlanAnalysisTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The committee covers two schools, so a test can tell a read limited to s1 from one
        // across its schools.
        committeeUid = seedAccount(u"analysis.committee"_s, kAnalysisPassword,
                                   {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
        ahmad = seedTeacher(u"analysis.ahmad"_s);
        // Same full name as the first teacher; the uid is what separates the two.
        namesake = seedTeacher(u"analysis.namesake"_s);
        window = std::make_unique<NorvoNavigator>();
        window->resize(800, 1000);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // Destroys the window and its pages before the base class tears down. Left to the
        // fixture's destructor, they would still be alive during that teardown.
        window.reset();
        UiTest::TearDown();
    }

    QString seedTeacher(const QString &username)
    {
        // The account comes first because its uid is the key of the user document written next.
        // The schools are put in that document, not in the account's data.
        const QString uid = seedAccount(username, kAnalysisPassword, {{"role", "teacher"}, {"fullName", "أحمد علي"}});
        seedUser(uid, {{"role", "teacher"}, {"uid", uid}, {"fullName", "أحمد علي"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
        return uid;
    }

    // A monthly plan of the teacher for a unit of s1 (or the school given), pages from 1 to target.
    static void seedPlan(const QString &id, const QString &teacherUid, const QString &subject, QJsonObject fields)
    {
        // These defaults describe one unit: school s1, one subject, grade g4, section c2. There is
        // no default target, period end or change time, so a test that leaves them out really
        // stores a plan without them. The start, 21:00 UTC on 1 March, is Monday 2 March in the
        // tests' zone.
        QJsonObject plan{{"requestId", "r1"},       {"teacherId", teacherUid}, {"teacherName", "أحمد علي"},
                         {"schoolId", "s1"},        {"schoolName", "مدرسة النور"}, {"subjectId", subject},
                         {"subjectName", subject},  {"gradeId", "g4"},          {"gradeName", "الرابع"},
                         {"sectionId", "c2"},       {"sectionName", "أ"},       {"fromPage", 1},
                         {"periodStart", "2026-03-01T21:00:00.000Z"}};
        // Inserting an existing key replaces its value, so a test can override a default such as
        // fromPage or schoolId as well as add fields.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            plan.insert(it.key(), it.value());
        StandIn::seedDocument(u"teacher_monthly_plans"_s, id, plan);
    }

    // The teacher's lesson preparation of the unit, reaching the page.
    static void seedPreparation(const QString &id, const QString &teacherUid, const QString &subject,
                                const QJsonValue &toPage, const QString &createdAt, const QString &school = u"s1"_s)
    {
        // Teacher, school, subject, grade and section repeat the values seedPlan uses. Change them
        // in one helper only and the preparations no longer belong to the plans' unit.
        QJsonObject entry{{"entryType", "preparation"}, {"teacherId", teacherUid}, {"ownerId", teacherUid},
                          {"schoolId", school},         {"subjectId", subject},    {"subjectName", subject},
                          {"gradeId", "g4"},            {"sectionId", "c2"},       {"createdAt", createdAt}};
        // An undefined page leaves the field out of the document, which is how a test stores a
        // preparation that names no page.
        if (!toPage.isUndefined())
            entry.insert(u"toPage"_s, toPage);
        StandIn::seedDocument(u"lesson_plans"_s, id, entry);
    }

    void signInCommittee() { signInAs(u"analysis.committee"_s, kAnalysisPassword); }

    // Waits for the asynchronous read and returns its rows without a screen. An empty teacher uid
    // is the committee's view; a uid narrows the rows to that teacher.
    static QList<_AnalysisRow> loadRows(const QStringList &schoolIds, const QString &teacherUid)
    {
        return wait(ExamCommitteeAnalysisPage::_loadRows(schoolIds, teacherUid));
    }

    // The pointer leads into the caller's list, so that list must outlive it. Null means the plan
    // gave no row, for example because a later plan of the same unit replaced it.
    static const _AnalysisRow *rowOf(const QList<_AnalysisRow> &rows, const QString &planId)
    {
        for (const _AnalysisRow &row : rows)
            if (row.plan.value(u"_documentId"_s).toString() == planId)
                return &row;
        return nullptr;
    }

    // Keeps the order of the rows, so comparing the result with a list also checks the sorting.
    static QStringList planIds(const QList<_AnalysisRow> &rows)
    {
        QStringList ids;
        for (const _AnalysisRow &row : rows)
            ids << row.plan.value(u"_documentId"_s).toString();
        return ids;
    }

    // Waits for the data and for the end of the push animation, so that taps and visibility checks
    // meet a settled screen. It suits successful reads only, since a page whose read fails does
    // not become loaded.
    ExamCommitteeAnalysisPage *open(const QStringList &schoolIds, const QString &teacherUid)
    {
        auto *page = new ExamCommitteeAnalysisPage(schoolIds, teacherUid, u"تحليل الخطط الشهرية"_s);
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return page->isLoaded() && !window->isAnimating(); }));
        return page;
    }

    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
    QString committeeUid, ahmad, namesake;
};

TEST_F(PlanAnalysisTest, TakesTheLatestPlanPerUnitAndTheLatestPreparation)
{
    // Maths: March's plan gives way to April's.
    seedPlan(u"mathsMarch"_s, ahmad, u"رياضيات"_s, {{"toPage", 10}, {"periodEnd", "2026-03-30T21:00:00.000Z"}});
    // Same unit as March's plan but pages 10 to 19, so the rating below also shows which of the
    // two plans was used.
    seedPlan(u"mathsApril"_s, ahmad, u"رياضيات"_s, {{"toPage", 19}, {"fromPage", 10},
                                                   {"periodEnd", "2026-04-29T21:00:00.000Z"}});
    // Science: a plan without an end competes with its change time, later than the other's end.
    seedPlan(u"scienceEnded"_s, ahmad, u"علوم"_s, {{"toPage", 30}, {"periodEnd", "2026-04-29T21:00:00.000Z"}});
    // The target stands in targetPage here, not toPage, and must still arrive as 40. The change on
    // 10 May beats the other plan's end on 29 April.
    seedPlan(u"scienceChanged"_s, ahmad, u"علوم"_s, {{"targetPage", 40}, {"updatedAt", "2026-05-10T08:00:00.000Z"}});
    // Reading: no target page at all.
    seedPlan(u"reading"_s, ahmad, u"قراءة"_s, {{"periodEnd", "2026-03-15T21:00:00.000Z"}});
    // Outside the schools asked for, and a plan without a teacher.
    seedPlan(u"elsewhere"_s, ahmad, u"رياضيات"_s, {{"schoolId", "s2"}, {"toPage", 5}});
    // An empty teacher id: the plan lies in s1, so only the lack of a teacher can keep it out of
    // the rows.
    seedPlan(u"nobody"_s, QString(), u"رياضيات"_s, {{"toPage", 5}});

    // The older preparation has the higher page, 30. Taking the highest page instead of the newest
    // preparation would make maths "متقدم".
    seedPreparation(u"prepOld"_s, ahmad, u"رياضيات"_s, 30, u"2026-03-10T08:00:00.000Z"_s);
    // The page is text with blanks around it and must still be read as the number 14.
    seedPreparation(u"prepNew"_s, ahmad, u"رياضيات"_s, u" 14 "_s, u"2026-04-10T08:00:00.000Z"_s);
    seedPreparation(u"prepScience"_s, ahmad, u"علوم"_s, QJsonValue(QJsonValue::Undefined), u"2026-04-10T08:00:00.000Z"_s);
    seedPreparation(u"prepReading"_s, ahmad, u"قراءة"_s, 3, u"2026-03-10T08:00:00.000Z"_s);
    // Monday lessons of maths in the teacher's week: the 2nd, 9th and 16th of March.
    StandIn::seedDocument(u"schedules"_s, u"monday"_s,
                          {{"ownerId", ahmad}, {"schoolId", "s1"}, {"schoolName", "مدرسة النور"}, {"subject", "رياضيات"},
                           {"gradeName", "الرابع"}, {"sectionName", "أ"}, {"dayName", "الاثنين"}, {"timeText", "08:00"}});

    signInCommittee();
    const QList<_AnalysisRow> rows = loadRows({u"s1"_s}, QString());
    // The order is checked along with the choice of plans, and it is not by date: reading, which
    // ends in March, comes last.
    EXPECT_EQ(planIds(rows), (QStringList{u"mathsApril"_s, u"scienceChanged"_s, u"reading"_s}))
        << planIds(rows).join(u',').toStdString();

    const _AnalysisRow *maths = rowOf(rows, u"mathsApril"_s);
    ASSERT_NE(maths, nullptr);
    EXPECT_EQ(maths->reachedPage, std::optional<int>(14)) << "the newest preparation, its page as text";
    EXPECT_EQ(maths->targetPage, 19);
    // 14 within 10 to 19 is 5 of 10 pages, or 50 %, which is not late.
    EXPECT_EQ(ExamCommitteeAnalysisPage::_status(*maths), u"طبيعي"_s);

    const _AnalysisRow *science = rowOf(rows, u"scienceChanged"_s);
    ASSERT_NE(science, nullptr);
    EXPECT_EQ(science->targetPage, 40);
    EXPECT_FALSE(science->reachedPage) << "a preparation without toPage counts as none";
    EXPECT_EQ(ExamCommitteeAnalysisPage::_status(*science), u"لا يوجد تحضير"_s);

    const _AnalysisRow *reading = rowOf(rows, u"reading"_s);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->targetPage, 0);
    // With no target the plan counts as ending at page 0, so page 3 lies beyond it. The progress
    // stays 0 because there is no span to measure.
    EXPECT_EQ(ExamCommitteeAnalysisPage::_status(*reading), u"متقدم"_s);
    EXPECT_EQ(ExamCommitteeAnalysisPage::_progressPercent(*reading), 0);

    // Every school of the committee when none is named.
    EXPECT_TRUE(planIds(loadRows({}, QString())).contains(u"elsewhere"_s));
}

TEST_F(PlanAnalysisTest, CountsTheLessonsTheTeachersWeekPutsInThePeriod)
{
    // The stored end is 16 March as a local day, and that day is included. Counted in UTC days the
    // period would be 1 to 15 March and hold two Mondays instead of three.
    seedPlan(u"maths"_s, ahmad, u"رياضيات"_s, {{"toPage", 10}, {"periodEnd", "2026-03-15T21:00:00.000Z"}});
    // Another section makes this a unit of its own; otherwise the two plans would compete and one
    // row would be missing.
    seedPlan(u"startOnly"_s, ahmad, u"رياضيات"_s,
             {{"sectionId", "c3"}, {"sectionName", "ب"}, {"toPage", 10}, {"periodEnd", "soon"}});
    // The timetable entries carry the names of grade and section and no ids, so the section name
    // has to equal the plan's. Each plan needs its own Monday lesson.
    for (const char *section : {"أ", "ب"})
        StandIn::seedDocument(u"schedules"_s, u"monday_"_s + QString::fromUtf8(section),
                              {{"ownerId", ahmad}, {"schoolId", "s1"}, {"schoolName", "مدرسة النور"},
                               {"subject", "رياضيات"}, {"gradeName", "الرابع"}, {"sectionName", section},
                               {"dayName", "الاثنين"}, {"timeText", "08:00"}});
    signInCommittee();
    const QList<_AnalysisRow> rows = loadRows({u"s1"_s}, QString());
    ASSERT_NE(rowOf(rows, u"maths"_s), nullptr);
    EXPECT_EQ(rowOf(rows, u"maths"_s)->lessons, 3) << "Mondays 2, 9 and 16 March, local days";
    ASSERT_NE(rowOf(rows, u"startOnly"_s), nullptr);
    EXPECT_EQ(rowOf(rows, u"startOnly"_s)->lessons, 1) << "an unreadable end: the start day only, a Monday";
}

TEST_F(PlanAnalysisTest, TwoTeachersSharingANameGetTwoCards)
{
    seedPlan(u"p1"_s, ahmad, u"رياضيات"_s, {{"toPage", 10}, {"periodEnd", "2026-03-15T21:00:00.000Z"}});
    seedPlan(u"p2"_s, ahmad, u"علوم"_s, {{"toPage", 10}, {"periodEnd", "2026-03-15T21:00:00.000Z"}});
    seedPlan(u"p3"_s, namesake, u"رياضيات"_s, {{"toPage", 10}, {"periodEnd", "2026-03-15T21:00:00.000Z"}});
    // Page 2 of 10 is 20 %, which makes the namesake late. The first teacher has no preparation at
    // all.
    seedPreparation(u"late"_s, namesake, u"رياضيات"_s, 2, u"2026-03-10T08:00:00.000Z"_s);
    signInCommittee();
    ExamCommitteeAnalysisPage *page = open({u"s1"_s}, QString());

    // The card's object name ends in the teacher's uid; the shown names are equal and could not
    // tell the cards apart.
    QWidget *first = findShown(page, u"examCommitteeAnalysisTeacher_"_s + ahmad);
    QWidget *second = findShown(page, u"examCommitteeAnalysisTeacher_"_s + namesake);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(shownText(first, u"examCommitteeAnalysisTeacherName"_s), u"أحمد علي"_s);
    EXPECT_EQ(shownText(second, u"examCommitteeAnalysisTeacherName"_s), u"أحمد علي"_s);
    // Two plans without a preparation count as neither late nor ahead, which is also why this card
    // has the "Fine" mark below.
    EXPECT_EQ(shownText(first, u"examCommitteeAnalysisTeacherSummary"_s), u"المواد: 2 • متأخر: 0 • متقدم: 0"_s);
    EXPECT_EQ(shownText(second, u"examCommitteeAnalysisTeacherSummary"_s), u"المواد: 1 • متأخر: 1 • متقدم: 0"_s);
    EXPECT_NE(find(second, u"examCommitteeAnalysisTeacherLate"_s), nullptr);
    EXPECT_NE(find(first, u"examCommitteeAnalysisTeacherFine"_s), nullptr);
    EXPECT_NE(find(first, u"examCommitteeAnalysisPlan_p2"_s), nullptr);
    EXPECT_EQ(find(first, u"examCommitteeAnalysisPlan_p3"_s), nullptr) << "the namesake's plan stays in its card";

    QWidget *plans = find(second, u"examCommitteeAnalysisTeacherPlans"_s);
    ASSERT_NE(plans, nullptr);
    // The plans exist from the start but are hidden until the header is tapped, so they can be
    // found while the card is closed.
    EXPECT_TRUE(plans->isHidden());
    tap(find(second, u"examCommitteeAnalysisTeacherHeader"_s));
    EXPECT_FALSE(plans->isHidden());

    EXPECT_EQ(shownText(page, u"examCommitteeAnalysisOverall"_s), u"7%"_s) << "(0 + 0 + 20) / 3";
    // Counts plans, not distinct subjects: maths appears once for each teacher, and science makes
    // three.
    EXPECT_EQ(analysisName(page, u"examCommitteeAnalysisPill_subjects"_s), u"المواد: 3"_s);
    EXPECT_EQ(analysisName(page, u"examCommitteeAnalysisPill_none"_s), u"بلا تحضير: 2"_s);
    EXPECT_EQ(analysisName(page, u"examCommitteeAnalysisPill_late"_s), u"متأخر: 1"_s);
}

// The skipped plan has a reason and a preparation, the extended one has neither. Together they
// show the resolution text with and without its reason, and the value lines with and without a
// reached page.
TEST_F(PlanAnalysisTest, ASkippedPlanKeepsItsPageStatusAndShowsTheReason)
{
    seedPlan(u"skipped"_s, ahmad, u"رياضيات"_s,
             {{"fromPage", 10}, {"toPage", 19}, {"periodEnd", "2026-03-15T21:00:00.000Z"},
              {"resolutionType", "skipped"}, {"resolutionReason", "عطلة رسمية"}});
    seedPlan(u"extended"_s, ahmad, u"علوم"_s,
             {{"toPage", 10}, {"periodEnd", "2026-03-15T21:00:00.000Z"}, {"resolutionType", "extended"}});
    seedPreparation(u"prep"_s, ahmad, u"رياضيات"_s, 14, u"2026-03-10T08:00:00.000Z"_s);
    signInCommittee();
    ExamCommitteeAnalysisPage *page = open({u"s1"_s}, QString());

    // Looked up with find and analysisText rather than the helpers for shown widgets, because the
    // plans of a teacher card start out hidden.
    QWidget *skipped = find(page, u"examCommitteeAnalysisPlan_skipped"_s);
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(analysisText(skipped, u"examCommitteeAnalysisStatus"_s), u"طبيعي"_s);
    EXPECT_EQ(analysisText(skipped, u"examCommitteeAnalysisValue_resolution"_s), u"تخطي الخطة: عطلة رسمية"_s);
    // Both ends are stored as 21:00 UTC of the day before, so the local days shown are the 2nd and
    // the 16th.
    EXPECT_EQ(analysisText(skipped, u"examCommitteeAnalysisValue_period"_s), u"02/03/2026 - 16/03/2026"_s);
    EXPECT_EQ(analysisText(skipped, u"examCommitteeAnalysisValue_range"_s), u"من صفحة 10 إلى صفحة 19"_s);
    EXPECT_EQ(analysisText(skipped, u"examCommitteeAnalysisValue_progress"_s), u"50%"_s);
    EXPECT_EQ(analysisText(skipped, u"examCommitteeAnalysisValue_reached"_s), u"صفحة 14"_s);
    EXPECT_EQ(analysisText(skipped, u"examCommitteeAnalysisValue_difference"_s),
              u"أقل من نهاية الخطة بمقدار 5 صفحة"_s);

    QWidget *extended = find(page, u"examCommitteeAnalysisPlan_extended"_s);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(analysisText(extended, u"examCommitteeAnalysisStatus"_s), u"لا يوجد تحضير"_s);
    EXPECT_EQ(analysisText(extended, u"examCommitteeAnalysisValue_resolution"_s), u"تمديد بالإضافة"_s);
    EXPECT_EQ(analysisText(extended, u"examCommitteeAnalysisValue_reached"_s), u"لا يوجد تحضير موثق"_s);
    EXPECT_EQ(find(extended, u"examCommitteeAnalysisLine_difference"_s), nullptr) << "no difference without a page";
}

// An empty result is still a finished load, so open() succeeds and the page shows a message in
// place of cards.
TEST_F(PlanAnalysisTest, NoPlansSaysSo)
{
    signInCommittee();
    ExamCommitteeAnalysisPage *page = open({u"s1"_s}, QString());
    EXPECT_EQ(shownText(page, u"examCommitteeAnalysisMessage"_s), u"لا توجد خطط شهرية قابلة للتحليل بعد"_s);
}

TEST_F(PlanAnalysisTest, ATeacherSeesOnlyItsOwnPlansWithoutGrouping)
{
    seedPlan(u"own"_s, ahmad, u"رياضيات"_s, {{"toPage", 10}, {"periodEnd", "2026-03-15T21:00:00.000Z"}});
    // Same subject, grade and section as the plan above but in another school, so it is a separate
    // unit and does not replace it.
    seedPlan(u"ownElsewhere"_s, ahmad, u"رياضيات"_s, {{"schoolId", "s2"}, {"toPage", 10}});
    seedPlan(u"theirs"_s, namesake, u"رياضيات"_s, {{"toPage", 10}, {"periodEnd", "2026-03-15T21:00:00.000Z"}});
    // Page 12 passes the target of 10, which gives the "متقدم" expected below.
    seedPreparation(u"prep"_s, ahmad, u"رياضيات"_s, 12, u"2026-03-10T08:00:00.000Z"_s);
    signInAs(u"analysis.ahmad"_s, kAnalysisPassword);

    EXPECT_EQ(planIds(loadRows({}, ahmad)).size(), 2) << "every school, its own plans only";
    // Naming s1 must narrow the teacher's own plans too: the plan in s2, counted by the load
    // above, is missing on this screen.
    ExamCommitteeAnalysisPage *page = open({u"s1"_s}, ahmad);
    // The plan is visible without a tap, as no teacher card encloses it.
    QWidget *own = findShown(page, u"examCommitteeAnalysisPlan_own"_s);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(analysisText(own, u"examCommitteeAnalysisStatus"_s), u"متقدم"_s);
    EXPECT_EQ(find(page, u"examCommitteeAnalysisPlan_ownElsewhere"_s), nullptr);
    EXPECT_EQ(find(page, u"examCommitteeAnalysisPlan_theirs"_s), nullptr);
    EXPECT_EQ(find(page, u"examCommitteeAnalysisTeacher_"_s + ahmad), nullptr) << "no teacher cards";
}

TEST_F(PlanAnalysisTest, AFailedReadLeavesTheProgressIndicator)
{
    seedPlan(u"p1"_s, ahmad, u"رياضيات"_s, {{"toPage", 10}});
    signInCommittee();
    // Set up before the page exists so that the message of its failed read is caught.
    CapturedLog log;
    // Set after seeding and sign-in, so those requests go through. Fifty failures instead of one
    // mean that repeated attempts meet the error as well.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 50, 500, "GET");
    // Pushed by hand because open() expects a loaded page, which this one never becomes. The log
    // message takes the place of that signal.
    auto *page = new ExamCommitteeAnalysisPage({u"s1"_s}, QString(), u"تحليل الخطط الشهرية"_s);
    window->push(page);
    QWidget *loading = find(page, u"examCommitteeAnalysisLoading"_s);
    ASSERT_NE(loading, nullptr);
    // Once the read has given up, the screen still shows only its indicator.
    ASSERT_TRUE(waitUntil([&] { return log.contains(u"ExamCommitteeAnalysisPage:"_s) && !window->isAnimating(); }));
    EXPECT_FALSE(page->isLoaded());
    EXPECT_FALSE(loading->isHidden());
    // Guards against the failure being shown as "no plans": the message text must stay empty.
    EXPECT_EQ(shownText(page, u"examCommitteeAnalysisMessage"_s), QString());
}

} // namespace
