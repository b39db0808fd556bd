// One monthly request followed up teacher by teacher against the stand-in, as a real committee:
// what the bundle holds (statuses, lesson counts of the period, preparations), the label of a
// plan's row and analysis around the half-way mark and past the target, a pending unlock row and
// its decision, an empty request, and the PDF action.
#include "plan_follow_up_fixture.h"

#include "follow_up/committee_info_line.h"
#include "follow_up/committee_plan_status.h"

#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {

// Unpacks a list held in a QVariant. A value that cannot be read as a list gives an empty result,
// and an element that is no map becomes an empty map, so the size still equals the number of
// elements and size checks stay meaningful.
QList<QVariantMap> detailsMaps(const QVariant &value)
{
    QList<QVariantMap> out;
    for (const QVariant &v : value.toList())
        out.append(v.toMap());
    return out;
}

// Reads the value shown on a named info line. A null root or an unknown name gives a marker text
// instead of a crash, so a comparison fails with a message that tells an absent line from an empty
// one.
QString detailsInfoValue(QWidget *root, const QString &name)
{
    const auto *line = root ? root->findChild<_InfoLine *>(name) : nullptr;
    return line ? line->value() : u"<missing>"_s;
}

class RequestDetailsBundle : public PlanFollowUpTest {};

// باسل teaches three units of s1 and one of s2: plans for two of the s1 units, one of them stored
// under another key but with the unit's fields; سامر teaches only in s2; ليث is not in the request.
TEST_F(RequestDetailsBundle, HoldsTheRequestsTeachersPlansAndCountsForTheirUnits)
{
    const QJsonObject math = unit(u"math"_s, u"رياضيات"_s);
    const QJsonObject science = unit(u"sci"_s, u"علوم"_s);
    const QJsonObject arabic = unit(u"ar"_s, u"عربي"_s);
    const QJsonObject elsewhere = unit(u"music"_s, u"موسيقى"_s, u"g5"_s, u"الخامس"_s, u"cB"_s, u"ب"_s, u"s2"_s,
                                       u"مدرسة الأمل"_s);
    seedTeacher(u"t1"_s, u"باسل"_s, {math, science, arabic, elsewhere});
    seedTeacher(u"t2"_s, u"سامر"_s, {elsewhere});
    seedTeacher(u"t3"_s, u"ليث"_s, {math});
    // The request names t2 before t1, while باسل sorts before سامر: the name order expected below
    // can therefore not come from the request's own list.
    seedRequest(kFollowUpRequest, {"t2", "t1"});
    // This key comes from the same function the expected counts are looked up with, so p_math can
    // be matched by key, while p_sci below has a key that fits no unit and can only be found
    // through the unit fields it carries.
    seedPlan(u"p_math"_s, kFollowUpRequest, u"t1"_s, math, 1, 10, {{"assignmentKey", ExamCommitteeService::assignmentKey(math.toVariantMap())}});
    seedPlan(u"p_sci"_s, kFollowUpRequest, u"t1"_s, science, 1, 10, {{"assignmentKey", "an|old|key"}});
    // Same teacher and one of his s1 units, but sent for another request: if it slipped into the
    // bundle, باسل would have three plans and count as complete.
    seedPlan(u"p_other"_s, u"monthly_request_other"_s, u"t1"_s, arabic, 1, 10);
    seedPreparation(u"lp1"_s, u"t1"_s, math, 6);
    // 2 to 15 March 2026 (local) holds two Sundays and two Tuesdays.
    seedLesson(u"sc1"_s, u"t1"_s, u"مدرسة النور"_s, u"الخامس"_s, u"ب"_s, u"رياضيات"_s, u"الأحد"_s, u"08:00"_s);
    seedLesson(u"sc2"_s, u"t1"_s, u"مدرسة النور"_s, u"الخامس"_s, u"ب"_s, u"رياضيات"_s, u"الثلاثاء"_s, u"09:00"_s);
    seedEdit(u"e1"_s, {{"requestId", kFollowUpRequest}, {"planId", "p_math"}, {"status", "pending"}});
    seedEdit(u"e_other"_s, {{"requestId", "monthly_request_other"}, {"planId", "p_other"}, {"status", "pending"}});

    const QVariantMap request = stored(u"exam_monthly_plan_requests"_s, kFollowUpRequest);
    const QVariantMap bundle = wait(CommitteeMonthlyRequestDetailsPage::_loadBundle(kFollowUpRequest, request));

    const QList<QVariantMap> teachers = detailsMaps(bundle.value(u"teachers"_s));
    ASSERT_EQ(teachers.size(), 2);
    EXPECT_EQ(teachers.at(0).value(u"fullName"_s).toString(), u"باسل"_s) << "sorted by name";
    EXPECT_EQ(teachers.at(1).value(u"fullName"_s).toString(), u"سامر"_s);
    const QList<QVariantMap> plans = detailsMaps(bundle.value(u"plans"_s));
    QStringList planIds;
    for (const QVariantMap &plan : plans)
        planIds << plan.value(u"_documentId"_s).toString();
    // Sorted before comparing, so the test fixes which plans are loaded but not the order in which
    // they arrive.
    planIds.sort();
    EXPECT_EQ(planIds, (QStringList{u"p_math"_s, u"p_sci"_s}));
    EXPECT_EQ(bundle.value(u"schoolIds"_s).toStringList(), QStringList{u"s1"_s});
    EXPECT_EQ(detailsMaps(bundle.value(u"edits"_s)).size(), 1);

    const QVariantMap latest = bundle.value(u"latest"_s).toMap();
    EXPECT_EQ(latest.value(u"p_math"_s).toMap().value(u"toPage"_s).toInt(), 6);
    // QVariantMap::value gives an invalid value for an absent key too, so the key's presence is
    // checked first: a plan without preparation has an entry, and that entry is invalid.
    ASSERT_TRUE(latest.contains(u"p_sci"_s));
    EXPECT_FALSE(latest.value(u"p_sci"_s).isValid()) << "no preparation";

    // Counts are keyed by teacher id, a bar and the unit's assignment key. Mathematics has one
    // lesson on Sundays and one on Tuesdays; two of each day in the period give 2 + 2 = 4. Science
    // has no lesson in the schedule and reads 0.
    const QVariantMap counts = bundle.value(u"lessonCounts"_s).toMap();
    EXPECT_EQ(counts.value(u"t1|"_s + ExamCommitteeService::assignmentKey(math.toVariantMap())).toInt(), 4);
    EXPECT_EQ(counts.value(u"t1|"_s + ExamCommitteeService::assignmentKey(science.toVariantMap())).toInt(), 0);
    // Checked with contains, because toInt would give 0 for an absent key and hide the difference
    // between a counted unit and one left out.
    EXPECT_FALSE(counts.contains(u"t1|"_s + ExamCommitteeService::assignmentKey(elsewhere.toVariantMap())))
        << "a unit outside the request's schools";

    const QStringList schools{u"s1"_s};
    // The status counts only units in the given schools. باسل has three of them and two plans, so
    // he is incomplete; سامر has none there, and zero of zero reads as missing, not as complete.
    EXPECT_EQ(CommitteeMonthlyRequestDetailsPage::_statusForTeacher(teachers.at(0), plans, schools),
              _TeacherPlanStatus::incomplete);
    EXPECT_EQ(CommitteeMonthlyRequestDetailsPage::_statusForTeacher(teachers.at(1), plans, schools),
              _TeacherPlanStatus::missing);
    // The plan under another key still counts: with the third plan everything is received.
    QList<QVariantMap> withArabic = plans;
    QVariantMap third = arabic.toVariantMap();
    third.insert(u"teacherId"_s, u"t1"_s);
    third.insert(u"subjectName"_s, u"عربي"_s);
    third.insert(u"assignmentKey"_s, u"yet|another|key"_s);
    withArabic.append(third);
    EXPECT_EQ(CommitteeMonthlyRequestDetailsPage::_statusForTeacher(teachers.at(0), withArabic, schools),
              _TeacherPlanStatus::complete);
}

// One period and what it should give. The dates are UTC texts as stored, an empty one meaning that
// the request lacks it; a negative lesson count stands for a number that depends on the day of the
// run.
struct PeriodCase
{
    const char *name;
    QString start;
    QString end;
    int lessons;
    QString title;
};

// GoogleTest finds this through the argument's namespace and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const PeriodCase &c, std::ostream *os) { *os << c.name; }

class RequestDetailsPeriod : public PlanFollowUpTest, public ::testing::WithParamInterface<PeriodCase> {};

// One Sunday lesson a week.
TEST_P(RequestDetailsPeriod, CountsTheLessonsOfThePickedLocalDays)
{
    const QJsonObject math = unit(u"math"_s, u"رياضيات"_s);
    seedTeacher(u"t1"_s, u"باسل"_s, {math});
    seedRequest(kFollowUpRequest, {"t1"}, GetParam().start, GetParam().end);
    seedLesson(u"sc1"_s, u"t1"_s, u"مدرسة النور"_s, u"الخامس"_s, u"ب"_s, u"رياضيات"_s, u"الأحد"_s, u"08:00"_s);
    const QVariantMap bundle =
        wait(CommitteeMonthlyRequestDetailsPage::_loadBundle(kFollowUpRequest, stored(u"exam_monthly_plan_requests"_s, kFollowUpRequest)));
    // Qt numbers the days from Monday 1 to Sunday 7, so a run on a Sunday expects one lesson and
    // on other days none. Cases with a number of their own do not depend on the day.
    const int expected = GetParam().lessons < 0 ? (QDate::currentDate().dayOfWeek() == 7 ? 1 : 0) : GetParam().lessons;
    EXPECT_EQ(bundle.value(u"lessonCounts"_s).toMap().value(u"t1|"_s + ExamCommitteeService::assignmentKey(math.toVariantMap())).toInt(),
              expected);
    auto *page = openDetails(kFollowUpRequest);
    EXPECT_EQ(page->title(), GetParam().title);
    // The dates keep their order inside the right-to-left bar.
    QString shown = textOf(page, u"committeeRequestDetailsTitle"_s);
    // 0x2066 and 0x2069 are the Unicode marks that open and close a left-to-right isolate. A title
    // with a slash is a date range and must start with the opening mark; the plain Arabic title
    // must not. This check comes before the next line, which strips the marks from the same
    // string.
    EXPECT_EQ(shown.startsWith(QChar(0x2066)), GetParam().title.contains(u'/'));
    EXPECT_EQ(shown.remove(QChar(0x2066)).remove(QChar(0x2069)), GetParam().title);
}

// Worked for three hours east of UTC: 28 February 21:00 is midnight of 1 March and 13 March 21:00
// is midnight of 14 March, which gives the Sundays 1 and 8, so 2. With the end missing only the
// start day counts: 1 on Sunday the 1st, 0 on Monday the 2nd. A reversed period counts 0 yet
// prints both dates in stored order, and a range title needs both dates.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestDetailsPeriod,
    ::testing::Values(
        // Local 1 March is a Sunday; its UTC text is the evening before.
        PeriodCase{"TwoWeeks", u"2026-02-28T21:00:00.000Z"_s, u"2026-03-13T21:00:00.000Z"_s, 2,
                   u"01/03/2026 - 14/03/2026"_s},
        PeriodCase{"NoEndCountsTheStartDayOnly", u"2026-02-28T21:00:00.000Z"_s, QString(), 1,
                   u"تفاصيل الخطة الشهرية"_s},
        PeriodCase{"NoEndOnAMonday", u"2026-03-01T21:00:00.000Z"_s, QString(), 0, u"تفاصيل الخطة الشهرية"_s},
        PeriodCase{"EndBeforeStart", u"2026-03-13T21:00:00.000Z"_s, u"2026-02-28T21:00:00.000Z"_s, 0,
                   u"14/03/2026 - 01/03/2026"_s},
        // -1: today's own count.
        PeriodCase{"NoStartCountsFromToday", QString(), QString(), -1, u"تفاصيل الخطة الشهرية"_s}));

// --- The rows and the analysis

struct LabelCase
{
    const char *name;
    // The page the teacher got to. The parameterised test dereferences this for its expected text,
    // so each case in the list must set it; a plan without any preparation has its own test
    // further down.
    std::optional<int> reached;
    QString resolution;
    QString label;
    QString colour;
    bool resolvable;
};

void PrintTo(const LabelCase &c, std::ostream *os) { *os << c.name; }

// Used by a parameterised test and by one plain TEST_F below. GetParam may be called only in the
// former; in a plain test there is no parameter and GoogleTest aborts.
class RequestDetailsLabel : public PlanFollowUpTest, public ::testing::WithParamInterface<LabelCase> {};

// A plan from page 11 to page 20.
TEST_P(RequestDetailsLabel, RowAndAnalysisAgreeOnTheLabelAndOfferResolutionOnlyWhenShort)
{
    const QJsonObject math = unit(u"math"_s, u"رياضيات"_s);
    seedTeacher(u"t1"_s, u"باسل"_s, {math});
    seedRequest(kFollowUpRequest, {"t1"});
    QJsonObject more{{"details", "الوحدة الثانية\nتمارين"}};
    if (!GetParam().resolution.isEmpty()) {
        more.insert(u"resolutionType"_s, GetParam().resolution);
        more.insert(u"resolutionReason"_s, u"عطلة"_s);
    }
    seedPlan(u"p1"_s, kFollowUpRequest, u"t1"_s, math, 11, 20, more);
    if (GetParam().reached)
        seedPreparation(u"lp1"_s, u"t1"_s, math, *GetParam().reached);
    // An older preparation further on never wins over the newest.
    seedPreparation(u"lp_old"_s, u"t1"_s, math, 99, u"2026-01-01T08:00:00.000Z"_s);

    auto *page = openDetails(kFollowUpRequest);
    QWidget *row = shownUnitRow(page, u"t1"_s, math);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->property("label").toString(), GetParam().label);
    EXPECT_EQ(row->findChild<QLabel *>(u"committeeRequestUnitIcon"_s)->property("colour").toString(), GetParam().colour);
    // Zero is still printed as a page number: the case with 0 expects صفحة 0 followed by the label
    // for no preparation.
    const QString reachedText = u"صفحة "_s + QString::number(*GetParam().reached);
    EXPECT_EQ(textOf(row, u"committeeRequestUnitSubtitle"_s),
              u"الخطة: من صفحة 11 إلى صفحة 20\nالحصص ضمن الفترة: 0\nالفعلي: "_s + reachedText + u" • "_s
                  + GetParam().label);

    tap(row);
    QDialog *analysis = dialog(u"committeeRequestAnalysisDialog"_s);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(detailsInfoValue(analysis, u"committeeAnalysisStatus"_s), GetParam().label);
    EXPECT_EQ(detailsInfoValue(analysis, u"committeeAnalysisPlan"_s), u"من صفحة 11 إلى صفحة 20"_s);
    EXPECT_EQ(detailsInfoValue(analysis, u"committeeAnalysisClass"_s), u"الخامس / ب"_s);
    EXPECT_EQ(analysis->findChild<QPushButton *>(u"committeeAnalysisExtend"_s) != nullptr, GetParam().resolvable);
    EXPECT_EQ(analysis->findChild<QPushButton *>(u"committeeAnalysisSkip"_s) != nullptr, GetParam().resolvable);
    // This text belongs to skipped plans alone. An extended plan has lost the buttons too but
    // leaves the text empty.
    EXPECT_EQ(textOf(analysis, u"committeeAnalysisSkipped"_s).isEmpty(), GetParam().resolution != u"skipped"_s);
    tap(analysis->findChild<QPushButton *>(u"committeeAnalysisClose"_s));
    EXPECT_TRUE(dialogGone(u"committeeRequestAnalysisDialog"_s));
}

// Pages 11 to 20 are ten pages. Reaching 15 means 15 - 11 + 1 = 5 of them, exactly half, which is
// on time; 14 means 4 and is late. Page 20 meets the target and ends the choice of a resolution,
// 21 is ahead, and 5 lies before the plan and is late. A plan on time at page 15 can still be
// resolved, since it is short of 20. Being skipped replaces the label; being extended does not.
INSTANTIATE_TEST_SUITE_P(
    Reached, RequestDetailsLabel,
    ::testing::Values(LabelCase{"HalfWay", 15, {}, u"طبيعي"_s, u"#2e7d32"_s, true},
                      LabelCase{"JustShortOfHalf", 14, {}, u"متأخر"_s, u"#c62828"_s, true},
                      LabelCase{"AtTheTarget", 20, {}, u"طبيعي"_s, u"#2e7d32"_s, false},
                      LabelCase{"PastTheTarget", 21, {}, u"متقدم"_s, u"#1565c0"_s, false},
                      LabelCase{"BeforeTheFirstPage", 5, {}, u"متأخر"_s, u"#c62828"_s, true},
                      LabelCase{"ZeroReadsAsNone", 0, {}, u"لا يوجد تحضير موثق"_s, u"#ef6c00"_s, true},
                      LabelCase{"SkippedWhateverReached", 12, u"skipped"_s, u"تم تخطي الخطة"_s, u"#ef6c00"_s, false},
                      LabelCase{"ExtendedKeepsItsLabel", 12, u"extended"_s, u"متأخر"_s, u"#c62828"_s, false}));

// The label is the same as for a preparation at page 0, but the outcome differs: with a
// preparation at 0 the buttons are offered, without any preparation they are not.
TEST_F(RequestDetailsLabel, APlanWithoutPreparationShowsNoneAndCannotBeResolved)
{
    const QJsonObject math = unit(u"math"_s, u"رياضيات"_s);
    seedTeacher(u"t1"_s, u"باسل"_s, {math});
    seedRequest(kFollowUpRequest, {"t1"});
    // The blank grade is stored on the plan while the teacher's unit keeps its own, so the dash in
    // the analysis shows that the plan's value is used even when empty.
    seedPlan(u"p1"_s, kFollowUpRequest, u"t1"_s, math, 11, 20, {{"gradeName", ""}});
    auto *page = openDetails(kFollowUpRequest);
    QWidget *row = shownUnitRow(page, u"t1"_s, math);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->property("label").toString(), u"لا يوجد تحضير موثق"_s);
    EXPECT_EQ(row->findChild<QLabel *>(u"committeeRequestUnitIcon"_s)->property("colour").toString(), u"#ef6c00"_s);
    EXPECT_TRUE(textOf(row, u"committeeRequestUnitSubtitle"_s).contains(u"الفعلي: لا يوجد تحضير موثق • "_s));
    tap(row);
    QDialog *analysis = dialog(u"committeeRequestAnalysisDialog"_s);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(detailsInfoValue(analysis, u"committeeAnalysisReached"_s), u"لا يوجد"_s);
    EXPECT_EQ(detailsInfoValue(analysis, u"committeeAnalysisClass"_s), u"- / ب"_s) << "an empty grade prints -";
    EXPECT_FALSE(analysis->findChild<QPushButton *>(u"committeeAnalysisExtend"_s));
    tap(analysis->findChild<QPushButton *>(u"committeeAnalysisClose"_s));
    EXPECT_TRUE(dialogGone(u"committeeRequestAnalysisDialog"_s));
}

// --- Teachers, the strip and the empty request

class RequestDetailsPage : public PlanFollowUpTest {};

TEST_F(RequestDetailsPage, ARequestWithoutTeachersShowsFourZerosAndTheEmptyMessage)
{
    seedRequest(kFollowUpRequest, {});
    auto *page = openDetails(kFollowUpRequest);
    auto *strip = page->findChild<_FilterStrip *>(u"committeeRequestDetailsStrip"_s);
    ASSERT_TRUE(strip);
    for (const _PlanFilterTile &tile : strip->tiles())
        EXPECT_EQ(tile.count, 0);
    EXPECT_TRUE(page->findChild<_EmptyFilterMessage *>(u"committeeRequestDetailsEmpty"_s));
}

TEST_F(RequestDetailsPage, TeachersShowTheirStatusAndTheFilterReadsAgain)
{
    const QJsonObject math = unit(u"math"_s, u"رياضيات"_s);
    const QJsonObject science = unit(u"sci"_s, u"علوم"_s);
    const QJsonObject elsewhere = unit(u"music"_s, u"موسيقى"_s, u"g5"_s, u"الخامس"_s, u"cB"_s, u"ب"_s, u"s2"_s,
                                       u"مدرسة الأمل"_s);
    seedTeacher(u"t1"_s, u"باسل"_s, {math, science});
    seedTeacher(u"t2"_s, u"سامر"_s, {elsewhere});
    seedTeacher(u"t3"_s, u"عمر"_s, {math});
    seedRequest(kFollowUpRequest, {"t1", "t2", "t3"});
    seedPlan(u"p1"_s, kFollowUpRequest, u"t1"_s, math, 1, 10);
    seedPlan(u"p3"_s, kFollowUpRequest, u"t3"_s, math, 1, 10);

    auto *page = openDetails(kFollowUpRequest);
    auto *strip = page->findChild<_FilterStrip *>(u"committeeRequestDetailsStrip"_s);
    ASSERT_TRUE(strip);
    QList<int> counts;
    for (const _PlanFilterTile &tile : strip->tiles())
        counts << tile.count;
    // All three teachers first, then one in each state: عمر with 1 of 1 is complete, باسل with 1
    // of 2 incomplete, سامر with 0 of 0 missing. Since the last three numbers are equal, this does
    // not fix their order.
    EXPECT_EQ(counts, (QList<int>{3, 1, 1, 1}));
    QWidget *t1 = page->findChild<QWidget *>(u"committeeRequestTeacher_t1"_s);
    QWidget *t2 = page->findChild<QWidget *>(u"committeeRequestTeacher_t2"_s);
    ASSERT_TRUE(t1 && t2);
    EXPECT_EQ(textOf(t1, u"committeeRequestTeacherStatus"_s), u"غير مكتمل • 1 من 2"_s);
    EXPECT_EQ(textOf(t2, u"committeeRequestTeacherStatus"_s), u"غير مستلم • 0 من 0"_s);
    // سامر has a unit, but in s2 while the request covers s1, so the card shows this line instead
    // of rows.
    EXPECT_EQ(textOf(t2, u"committeeRequestNoUnits"_s), u"لا توجد مواد مرتبطة بهذا المدرس ضمن الطلب"_s);
    QWidget *missingRow = shownUnitRow(page, u"t1"_s, science);
    ASSERT_TRUE(missingRow);
    EXPECT_FALSE(missingRow->property("tappable").toBool());
    EXPECT_EQ(textOf(missingRow, u"committeeRequestUnitSubtitle"_s), u"غير مستلمة لهذه المادة • الحصص ضمن الفترة: 0"_s);

    // A plan arriving meanwhile shows at the filter's rebuild.
    seedPlan(u"p1b"_s, kFollowUpRequest, u"t1"_s, science, 1, 10);
    // Read before the tap: the wait looks for a load beyond this number, and a number taken
    // afterwards could already include the one waited for.
    const int before = page->loadsFinished();
    auto *complete = strip->findChild<QAbstractButton *>(u"planFilterTile-complete"_s);
    ASSERT_TRUE(complete);
    tap(complete);
    waitForLoad(page, before);
    EXPECT_EQ(page->filter(), _PlanTeacherFilter::complete);
    // t1 was at 1 of 2 when the page opened and passes the filter only with p1b counted, so its
    // appearance shows that the plans were read again and not merely filtered.
    EXPECT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"committeeRequestTeacher_t1"_s) != nullptr; }));
    EXPECT_TRUE(findShown<QWidget>(page, u"committeeRequestTeacher_t3"_s));
    EXPECT_FALSE(findShown<QWidget>(page, u"committeeRequestTeacher_t2"_s));
}

TEST_F(RequestDetailsPage, APendingUnlockRowOpensItsDecisionAndTheApprovalReachesTheTeacher)
{
    const QJsonObject math = unit(u"math"_s, u"رياضيات"_s);
    // A real account this time, since the approval sends a push to the teacher; the returned id is
    // used wherever the other tests write a fixed one.
    const QString t1 = seedTeacherAccount(u"details.teacher"_s, u"باسل"_s, {math});
    seedRequest(kFollowUpRequest, {t1});
    seedPlan(u"p1"_s, kFollowUpRequest, t1, math, 1, 10);
    // A decided edit of the same plan beside the pending one: the row must follow the pending
    // edit, and the decision must go to e1.
    seedEdit(u"e_old"_s, {{"requestId", kFollowUpRequest}, {"planId", "p1"}, {"status", "rejected"}, {"teacherId", t1}});
    seedEdit(u"e1"_s, {{"requestId", kFollowUpRequest}, {"planId", "p1"}, {"status", "pending"}, {"teacherId", t1},
                       {"teacherName", "باسل"}, {"subjectName", "رياضيات"}, {"reason", "   "}});

    auto *page = openDetails(kFollowUpRequest);
    QWidget *row = shownUnitRow(page, t1, math);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->property("tappable").toBool()) << "the row itself opens nothing";
    EXPECT_TRUE(textOf(row, u"committeeRequestUnitSubtitle"_s).endsWith(u"\nطلب فتح الخطة بانتظار قرار اللجنة"_s));
    tap(row);
    // Lets queued events run, so that a dialog opened by the tap would exist by the time its
    // absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(NorvoDialogs::findOpen(u"committeeRequestAnalysisDialog"_s));

    auto *unlock = row->findChild<QPushButton *>(u"committeeRequestUnlockButton"_s);
    ASSERT_TRUE(unlock);
    EXPECT_EQ(unlock->text(), u"طلب فتح الخطة"_s);
    tap(unlock);
    QDialog *review = dialog(u"committeeRequestReviewDialog"_s);
    ASSERT_TRUE(review);
    EXPECT_EQ(textOf(review, u"committeeReviewHeadline"_s), u"باسل • رياضيات"_s);
    EXPECT_EQ(textOf(review, u"committeeReviewReason"_s), u"سبب طلب فتح الخطة: غير مذكور"_s);
    review->findChild<QPlainTextEdit *>(u"committeeReviewNote"_s)->setPlainText(u"  مرة واحدة فقط "_s);
    const int before = page->loadsFinished();
    tap(review->findChild<QPushButton *>(u"committeeReviewApprove"_s));
    waitForLoad(page, before);

    // The local name hides the fixture's method from its own initializer on, so the call has to be
    // qualified.
    const QVariantMap stored = PlanFollowUpTest::stored(u"exam_monthly_plan_edit_requests"_s, u"e1"_s);
    EXPECT_EQ(stored.value(u"status"_s).toString(), u"approved"_s);
    EXPECT_EQ(stored.value(u"reviewNote"_s).toString(), u"مرة واحدة فقط"_s);
    EXPECT_EQ(stored.value(u"reviewedBy"_s).toString(), committeeUid);
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تمت الموافقة، يستطيع المدرس فتح الخطة لمرة واحدة"_s);
    ASSERT_TRUE(waitUntil([] { return !StandIn::pushes().isEmpty(); }));
    const QJsonObject push = StandIn::pushes().last().toObject().value(u"body"_s).toObject();
    EXPECT_EQ(push.value(u"data"_s).toObject().value(u"type"_s).toString(), u"monthlyPlanEditReview"_s);
    EXPECT_EQ(push.value(u"data"_s).toObject().value(u"editRequestId"_s).toString(), u"e1"_s);

    // Reloaded: the row is an ordinary plan row again.
    row = shownUnitRow(page, t1, math);
    // The row is looked up again after the reload; the earlier pointer may refer to a widget that
    // the rebuild has removed.
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->property("tappable").toBool());
    EXPECT_FALSE(row->findChild<QPushButton *>(u"committeeRequestUnlockButton"_s));
}

TEST_F(RequestDetailsPage, ARefusedDecisionShowsTheServiceMessageAndDoesNotReload)
{
    const QJsonObject math = unit(u"math"_s, u"رياضيات"_s);
    seedTeacher(u"t1"_s, u"باسل"_s, {math});
    seedRequest(kFollowUpRequest, {"t1"});
    seedPlan(u"p1"_s, kFollowUpRequest, u"t1"_s, math, 1, 10);
    // Addressed to another committee member: the service refuses it.
    seedEdit(u"e1"_s, {{"requestId", kFollowUpRequest}, {"planId", "p1"}, {"status", "pending"}, {"committeeUid", "someone"},
                       {"reason", "خطأ في الصفحات"}});
    auto *page = openDetails(kFollowUpRequest);
    QWidget *row = shownUnitRow(page, u"t1"_s, math);
    ASSERT_TRUE(row);
    tap(row->findChild<QPushButton *>(u"committeeRequestUnlockButton"_s));
    QDialog *review = dialog(u"committeeRequestReviewDialog"_s);
    ASSERT_TRUE(review);
    EXPECT_EQ(textOf(review, u"committeeReviewReason"_s), u"سبب طلب فتح الخطة: خطأ في الصفحات"_s);
    // A refused decision causes no load to wait for, so the end of the flow is taken from this
    // signal. The spy is set up before the tap so that it misses nothing.
    QSignalSpy finished(page, &CommitteeMonthlyRequestDetailsPage::flowFinished);
    const int before = page->loadsFinished();
    tap(review->findChild<QPushButton *>(u"committeeReviewReject"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // Only the opening words are fixed here; the text after the colon is left open and is printed
    // if the check fails.
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر معالجة طلب فتح الخطة: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_EQ(page->loadsFinished(), before);
    EXPECT_EQ(stored(u"exam_monthly_plan_edit_requests"_s, u"e1"_s).value(u"status"_s).toString(), u"pending"_s);
}

TEST_F(RequestDetailsPage, ThePdfActionOpensTheSelectionOfTheRequestsPlans)
{
    seedRequest(kFollowUpRequest, {});
    auto *page = openDetails(kFollowUpRequest);
    auto *pdf = page->findChild<QAbstractButton *>(u"committeeRequestDetailsPdf"_s);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->toolTip(), u"معاينة وتحميل PDF"_s);
    tap(pdf);
    ASSERT_TRUE(waitUntil([&] { return window->top() != page && !window->isAnimating(); }));
    QWidget *top = window->top();
    // The target page is read through its Qt properties, which needs neither its type nor its
    // header here.
    EXPECT_EQ(top->property("mode").toString(), u"monthly"_s);
    EXPECT_EQ(top->property("schoolIds").toStringList(), QStringList{u"s1"_s});
    EXPECT_EQ(top->property("requestId").toString(), kFollowUpRequest);
    EXPECT_EQ(top->property("title").toString(), u"الخطة الشهرية 02/03/2026 - 15/03/2026"_s);
}

TEST_F(RequestDetailsPage, AFailedReadLeavesTheProgressIndicatorWithoutAMessage)
{
    seedRequest(kFollowUpRequest, {"t1"});
    // The request is read before the failure is armed, otherwise this read could use it up and the
    // page would load normally.
    const QueryDocumentSnapshot request = requestSnapshot(kFollowUpRequest);
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500);
    auto *page = push(new CommitteeMonthlyRequestDetailsPage(request));
    // The counter also counts loads that failed, which makes the end of this one visible although
    // the page shows no result.
    ASSERT_TRUE(waitUntil([page] { return page->loadsFinished() >= 1; }));
    EXPECT_TRUE(page->bundle().isEmpty());
    EXPECT_TRUE(findShown<QWidget>(page, u"committeeRequestDetailsLoading"_s));
    EXPECT_FALSE(findShown<QWidget>(page, u"committeeRequestDetailsList"_s));
    EXPECT_TRUE(NorvoSnackBar::currentText(page).isEmpty());
}

} // namespace
