// Closing a monthly plan that fell short, against the stand-in as a real committee: the slots a
// compensation row offers and how a choice fills the others, an extension of several rows stored
// with the plan's subject, a skip with an empty reason, neither offered again, and the input that
// writes nothing (a row without a day, a teacher without a schedule).
#include "plan_follow_up_fixture.h"

#include "follow_up/committee_info_line.h"
#include "follow_up/committee_plan_resolution.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// The day and the subject are the same in each slot, so the cases below differ only by school,
// grade, section and time.
QVariantMap resolutionSlot(const QString &school, const QString &grade, const QString &section, const QString &time)
{
    return {{u"schoolName"_s, school}, {u"gradeName"_s, grade}, {u"sectionName"_s, section}, {u"timeText"_s, time},
            {u"dayName"_s, u"الأحد"_s}, {u"subject"_s, u"رياضيات"_s}};
}

// The order and the positions matter: tests address entries by index and expect the first match in
// list order. 09:00 stands before 08:00 on purpose of that, so a result in list order can be told
// from a sorted one. The last entry has a padded school and blank fields, which exercises trimming
// and the dropping of empty values.
const QList<QVariantMap> kResolutionSlots{resolutionSlot(u"النور"_s, u"الخامس"_s, u"ب"_s, u"09:00"_s),
                                  resolutionSlot(u"النور"_s, u"الخامس"_s, u"ب"_s, u"08:00"_s),
                                  resolutionSlot(u"النور"_s, u"الرابع"_s, u"أ"_s, u"10:00"_s),
                                  resolutionSlot(u"الأمل"_s, u"الثالث"_s, u"أ"_s, u"08:00"_s),
                                  resolutionSlot(u"الأمل"_s, u"الثالث"_s, u"ج"_s, u"11:00"_s),
                                  resolutionSlot(u" الأمل "_s, u""_s, u""_s, u""_s)};

TEST(PlanResolutionSlots, UniqueValuesAreTrimmedDistinctAndSorted)
{
    // النور comes first in the list but sorts second, and the padded spelling of الأمل merges with
    // the plain one, so six slots give two schools.
    EXPECT_EQ(CommitteePlanResolution::uniqueValues(kResolutionSlots, u"schoolName"_s), (QStringList{u"الأمل"_s, u"النور"_s}));
    // The times arrive as 09:00, 08:00, 10:00, 08:00, 11:00 and empty: the repeated 08:00 is kept
    // once and the empty one is left out.
    EXPECT_EQ(CommitteePlanResolution::uniqueValues(kResolutionSlots, u"timeText"_s),
              (QStringList{u"08:00"_s, u"09:00"_s, u"10:00"_s, u"11:00"_s}));
    EXPECT_TRUE(CommitteePlanResolution::uniqueValues({}, u"schoolName"_s).isEmpty());
}

TEST(PlanResolutionSlots, OptionsForARowCompareOnlyTheFieldsItHas)
{
    _CompensationDraft row;
    row.schoolName = u"النور"_s;
    // With just the school set, the blank fields of the row restrict nothing, so the first three
    // slots remain.
    EXPECT_EQ(CommitteePlanResolution::optionsFor(kResolutionSlots, row).size(), 3);
    row.gradeName = u"الخامس"_s;
    row.sectionName = u"ب"_s;
    // Grade and section cut the three down to the first two slots; 10:00 belongs to الرابع and
    // drops out. The row's own time is still blank, so both times stay on offer.
    EXPECT_EQ(CommitteePlanResolution::uniqueValues(CommitteePlanResolution::optionsFor(kResolutionSlots, row), u"timeText"_s),
              (QStringList{u"08:00"_s, u"09:00"_s}));
    // A blank row filters nothing out, not even the slot whose grade, section and time are empty.
    EXPECT_EQ(CommitteePlanResolution::optionsFor(kResolutionSlots, _CompensationDraft()).size(), kResolutionSlots.size());
}

// One plan and the index in kResolutionSlots of the slot it should start from. The index is tied
// to the order of that list, so inserting a slot there shifts the expectations here.
struct DefaultCase
{
    const char *name;
    QVariantMap plan;
    int option;
};

// GoogleTest finds this overload through the namespace of its argument and prints the case by name
// in failures instead of dumping the bytes of the struct.
void PrintTo(const DefaultCase &c, std::ostream *os) { *os << c.name; }

class PlanResolutionDefault : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(PlanResolutionDefault, StartsFromThePlansOwnSlotElseTheFirst)
{
    // The whole map is compared, so the slot has to come back unchanged, with its day and subject
    // too.
    EXPECT_EQ(CommitteePlanResolution::defaultOption(kResolutionSlots, GetParam().plan), kResolutionSlots.at(GetParam().option));
}

// OwnSlot has padding around school and section and still has to reach index 4, past index 3,
// which shares its school and grade. SectionWithoutSlot matches index 3 on school and grade but
// not on section; a partial match does not count, so it falls back to index 0, a slot of another
// school.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlanResolutionDefault,
    ::testing::Values(DefaultCase{"OwnSlot",
                                  {{u"schoolName"_s, u" الأمل"_s}, {u"gradeName"_s, u"الثالث"_s}, {u"sectionName"_s, u"ج "_s}},
                                  4},
                      DefaultCase{"SectionWithoutSlot",
                                  {{u"schoolName"_s, u"الأمل"_s}, {u"gradeName"_s, u"الثالث"_s}, {u"sectionName"_s, u"د"_s}},
                                  0},
                      DefaultCase{"EmptyPlan", {}, 0}));

// One change to a row and the four fields expected after it. The order in the last member has to
// be the order in which the test lists the row's fields.
struct ChoiceCase
{
    const char *name;
    QString field; // school, grade, section
    QString value;
    QStringList after; // school, grade, section, time
};

void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.name; }

class PlanResolutionChoice : public ::testing::TestWithParam<ChoiceCase> {};

// The row starts at النور / الخامس / ب at 09:00.
TEST_P(PlanResolutionChoice, FillsTheFieldsAfterItFromTheFirstMatchingSlot)
{
    // The first slot is the starting point, so a field that keeps its old value shows as الخامس, ب
    // or 09:00 in the results.
    _CompensationDraft row = _CompensationDraft::fromOption(kResolutionSlots.first());
    // A slot knows a weekday but no calendar day, so the date stays unset until somebody picks
    // one.
    EXPECT_FALSE(row.date.has_value());
    // Any value other than school or grade ends in the section branch.
    if (GetParam().field == u"school"_s)
        CommitteePlanResolution::chooseSchool(row, kResolutionSlots, GetParam().value);
    else if (GetParam().field == u"grade"_s)
        CommitteePlanResolution::chooseGrade(row, kResolutionSlots, GetParam().value);
    else
        CommitteePlanResolution::chooseSection(row, kResolutionSlots, GetParam().value);
    EXPECT_EQ((QStringList{row.schoolName, row.gradeName, row.sectionName, row.timeText}), GetParam().after);
}

// Fields before the changed one limit the match, fields after it are refilled. School takes index
// 3 whole. Grade الرابع takes index 2. Grade الثالث exists only at الأمل, so at النور nothing
// matches and section ب and 09:00 stay. Section ب meets index 0 before index 1, giving 09:00
// although 08:00 is earlier. Section أ at النور belongs to الرابع, so under الخامس the time is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Choices, PlanResolutionChoice,
    ::testing::Values(
        ChoiceCase{"School", u"school"_s, u"الأمل"_s, {u"الأمل"_s, u"الثالث"_s, u"أ"_s, u"08:00"_s}},
        ChoiceCase{"Grade", u"grade"_s, u"الرابع"_s, {u"النور"_s, u"الرابع"_s, u"أ"_s, u"10:00"_s}},
        ChoiceCase{"GradeWithoutSlotKeepsTheRest", u"grade"_s, u"الثالث"_s, {u"النور"_s, u"الثالث"_s, u"ب"_s, u"09:00"_s}},
        ChoiceCase{"Section", u"section"_s, u"ب"_s, {u"النور"_s, u"الخامس"_s, u"ب"_s, u"09:00"_s}},
        ChoiceCase{"SectionWithoutSlotKeepsTheTime", u"section"_s, u"أ"_s, {u"النور"_s, u"الخامس"_s, u"أ"_s, u"09:00"_s}}));

TEST(PlanResolutionLessons, StoreTheLocalMidnightInUtcAndThePlansSubjectOnEveryRow)
{
    // The expected strings below hold for a zone three hours ahead of UTC: midnight on 10 March is
    // 21:00 on 9 March.
    FixedTimeZone zone;
    _CompensationDraft first = _CompensationDraft::fromOption(resolutionSlot(u" النور "_s, u"الخامس"_s, u"ب"_s, u"08:00 "_s));
    first.date = QDate(2026, 3, 10);
    _CompensationDraft second = _CompensationDraft::fromOption(kResolutionSlots.at(3));
    // This day lies before the first row's day, so the result shows that rows keep their given
    // order and are not sorted by date. It also makes the UTC value cross into the previous month,
    // 28 February.
    second.date = QDate(2026, 3, 1);
    const QVariantList lessons = CommitteePlanResolution::compensationLessons({first, second}, u"رياضيات"_s);
    ASSERT_EQ(lessons.size(), 2);
    // Comparing the full map also proves that no other key is stored, such as the slot's day name,
    // and that the padded school and time were trimmed.
    EXPECT_EQ(lessons.at(0).toMap(),
              (QVariantMap{{u"date"_s, u"2026-03-09T21:00:00.000Z"_s}, {u"schoolName"_s, u"النور"_s},
                           {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"ب"_s}, {u"timeText"_s, u"08:00"_s},
                           {u"subjectName"_s, u"رياضيات"_s}}));
    EXPECT_EQ(lessons.at(1).toMap().value(u"date"_s).toString(), u"2026-02-28T21:00:00.000Z"_s);
    // The slot's own subject has the same text here; the extension flow below, with a science
    // slot, is what tells the two apart.
    EXPECT_EQ(lessons.at(1).toMap().value(u"subjectName"_s).toString(), u"رياضيات"_s);
}

TEST(PlanResolutionLessons, ARowNeedsADayAndEverySlotField)
{
    _CompensationDraft row = _CompensationDraft::fromOption(kResolutionSlots.first());
    // The slot filled the four text fields, so the missing day alone makes the row incomplete.
    EXPECT_FALSE(row.isComplete());
    row.date = QDate(2026, 3, 1);
    EXPECT_TRUE(row.isComplete());
    // Text made of spaces counts as empty, so a field cannot be satisfied by whitespace.
    row.timeText = u"  "_s;
    EXPECT_FALSE(row.isComplete());
}

// --- The flows on the details page

// باسل's plan of mathematics, الخامس / ب, pages 11 to 20, prepared up to page 14; his week holds
// that slot on Sunday and Tuesday at 08:00 and science in الثالث / أ at 10:00.
class PlanResolutionFlow : public PlanFollowUpTest
{
protected:
    // Preparation stops at 14 of pages 11 to 20, which leaves the plan short, the state in which
    // the analysis offers to extend or skip. No schedule is seeded here, because one test depends
    // on its absence.
    void SetUp() override
    {
        PlanFollowUpTest::SetUp();
        seedTeacher(u"t1"_s, u"باسل"_s, {math});
        seedRequest(kFollowUpRequest, {"t1"});
        seedPlan(u"p1"_s, kFollowUpRequest, u"t1"_s, math, 11, 20);
        seedPreparation(u"lp1"_s, u"t1"_s, math, 14);
    }

    // The first two lessons differ only in weekday and so collapse into one choice of time. The
    // third has another grade and another subject, which lets a test fill a row from a slot
    // outside the plan's subject. Tests call this before they open the page.
    void seedWeek() const
    {
        seedLesson(u"sc1"_s, u"t1"_s, u"مدرسة النور"_s, u"الخامس"_s, u"ب"_s, u"رياضيات"_s, u"الأحد"_s, u"08:00"_s);
        seedLesson(u"sc2"_s, u"t1"_s, u"مدرسة النور"_s, u"الخامس"_s, u"ب"_s, u"رياضيات"_s, u"الثلاثاء"_s, u"08:00"_s);
        seedLesson(u"sc3"_s, u"t1"_s, u"مدرسة النور"_s, u"الثالث"_s, u"أ"_s, u"علوم"_s, u"الاثنين"_s, u"10:00"_s);
    }

    // The analysis dialog of the plan's row.
    QDialog *openAnalysis(CommitteeMonthlyRequestDetailsPage *page)
    {
        QWidget *row = shownUnitRow(page, u"t1"_s, math);
        if (!row)
            return nullptr;
        tap(row);
        return dialog(u"committeeRequestAnalysisDialog"_s);
    }

    // Picks the day in the row's date picker.
    void pickDate(QDialog *extend, int row, QDate day)
    {
        tap(inRow<QPushButton>(extend, u"committeeExtendDate_"_s, row));
        QDialog *picker = dialog(u"norvoDatePicker"_s);
        ASSERT_TRUE(picker);
        picker->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(day);
        tap(picker->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s));
        ASSERT_TRUE(dialogGone(u"norvoDatePicker"_s));
        // The card is drawn again with the day.
        const QString shown = day.toString(u"dd/MM/yyyy"_s);
        const QString name = u"committeeExtendDate_"_s + QString::number(row);
        // The button is looked up anew on each poll, since redrawing the card may replace it and a
        // pointer kept from before the pick could be stale.
        ASSERT_TRUE(waitUntil([&] {
            const auto *button = findShown<QPushButton>(extend, name);
            return button && button->text() == shown;
        })) << shown.toStdString();
    }

    // Finds the widget whose object name is the prefix plus the zero-based row number. A timeout
    // records a failure without stopping the test, and the result is then whatever the last poll
    // found, possibly null.
    template <typename T = QWidget>
    static T *inRow(QDialog *extend, const QString &prefix, int row)
    {
        T *found = nullptr;
        EXPECT_TRUE(UiTest::waitUntil([&] {
            // Laid out, so that a tap lands on it.
            found = findShown<T>(extend, prefix + QString::number(row));
            return found && found->isVisible() && !found->size().isEmpty();
        })) << prefix.toStdString() << row;
        return found;
    }

    // Setting the index from code does not make QComboBox emit activated, which is reserved for
    // user choices, so it is emitted by hand to act like a user. findText gives -1 for a missing
    // text, hence the check before the index is used.
    static void choose(QComboBox *box, const QString &text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }

    // Initialised with the object, so it is ready when SetUp uses it for the teacher, the plan and
    // the preparation.
    const QJsonObject math = unit(u"math"_s, u"رياضيات"_s);
};

TEST_F(PlanResolutionFlow, AnExtensionOfThreeRowsStoresTheirLessonsInOrderAndIsNotOfferedAgain)
{
    seedWeek();
    auto *page = openDetails(kFollowUpRequest);
    QDialog *analysis = openAnalysis(page);
    ASSERT_TRUE(analysis);
    tap(analysis->findChild<QPushButton *>(u"committeeAnalysisExtend"_s));
    QDialog *extend = dialog(u"committeePlanExtendDialog"_s);
    ASSERT_TRUE(extend);

    // The plan's own slot, offered once for its two weekdays.
    EXPECT_EQ(inRow<QComboBox>(extend, u"committeeExtendSchool_"_s, 0)->currentText(), u"مدرسة النور"_s);
    EXPECT_EQ(inRow<QComboBox>(extend, u"committeeExtendGrade_"_s, 0)->currentText(), u"الخامس"_s);
    EXPECT_EQ(inRow<QComboBox>(extend, u"committeeExtendSection_"_s, 0)->currentText(), u"ب"_s);
    QComboBox *time = inRow<QComboBox>(extend, u"committeeExtendTime_"_s, 0);
    // Sunday and Tuesday both have 08:00, and the list holds distinct times, not lessons.
    EXPECT_EQ(time->count(), 1);
    EXPECT_EQ(time->currentText(), u"08:00"_s);
    EXPECT_EQ(textOf(extend, u"committeeExtendSubject_0"_s), u"المادة: رياضيات"_s);
    EXPECT_FALSE(findShown<QToolButton>(extend, u"committeeExtendRemove_0"_s)) << "one row: nothing to delete";

    tap(extend->findChild<QPushButton *>(u"committeeExtendAdd"_s));
    tap(extend->findChild<QPushButton *>(u"committeeExtendAdd"_s));
    // Waiting for row 2 makes sure that both additions are drawn before row 0 is checked for its
    // delete button, which appears once there is more than one row.
    ASSERT_TRUE(inRow<QToolButton>(extend, u"committeeExtendRemove_"_s, 2));
    EXPECT_TRUE(inRow<QToolButton>(extend, u"committeeExtendRemove_"_s, 0));

    // Without days the dialog stays and nothing is written.
    tap(extend->findChild<QPushButton *>(u"committeeExtendSave"_s));
    // Lets pending events run first, so that a dialog about to close would have had its chance
    // before it is checked as still open.
    QCoreApplication::processEvents();
    EXPECT_EQ(NorvoDialogs::findOpen(u"committeePlanExtendDialog"_s), extend);
    EXPECT_FALSE(stored(u"teacher_monthly_plans"_s, u"p1"_s).contains(u"resolutionType"_s));

    pickDate(extend, 0, QDate(2026, 3, 22));
    EXPECT_EQ(inRow<QPushButton>(extend, u"committeeExtendDate_"_s, 0)->text(), u"22/03/2026"_s);
    // Only the middle row leaves the plan's slot. Choosing the grade refills its section and time
    // from the science lesson, as the next two checks show.
    choose(inRow<QComboBox>(extend, u"committeeExtendGrade_"_s, 1), u"الثالث"_s);
    EXPECT_EQ(inRow<QComboBox>(extend, u"committeeExtendSection_"_s, 1)->currentText(), u"أ"_s);
    EXPECT_EQ(inRow<QComboBox>(extend, u"committeeExtendTime_"_s, 1)->currentText(), u"10:00"_s);
    pickDate(extend, 1, QDate(2026, 3, 23));
    pickDate(extend, 2, QDate(2026, 3, 24));
    tap(extend->findChild<QPushButton *>(u"committeeExtendSave"_s));
    ASSERT_TRUE(dialogGone(u"committeePlanExtendDialog"_s));
    // The page loads again after the write; the row opened further down has to reflect the stored
    // resolution.
    waitForLoad(page, 1);

    const QVariantMap plan = stored(u"teacher_monthly_plans"_s, u"p1"_s);
    EXPECT_EQ(plan.value(u"resolutionType"_s).toString(), u"extended"_s);
    // This holds for an empty reason and for an absent one alike, because a missing value also
    // converts to an empty string.
    EXPECT_EQ(plan.value(u"resolutionReason"_s).toString(), QString());
    EXPECT_FALSE(plan.value(u"resolvedAt"_s).toString().isEmpty());
    const QVariantList lessons = plan.value(u"compensationLessons"_s).toList();
    ASSERT_EQ(lessons.size(), 3);
    QStringList dates, grades;
    // The middle lesson came from a science slot, so its subject shows which source was used.
    for (const QVariant &lesson : lessons) {
        dates << lesson.toMap().value(u"date"_s).toString();
        grades << lesson.toMap().value(u"gradeName"_s).toString();
        EXPECT_EQ(lesson.toMap().value(u"subjectName"_s).toString(), u"رياضيات"_s) << "the plan's subject, not the slot's";
    }
    // Each picked day is stored as its local midnight in UTC: 22 March becomes 21:00 on 21 March.
    // The sequence follows the rows.
    EXPECT_EQ(dates, (QStringList{u"2026-03-21T21:00:00.000Z"_s, u"2026-03-22T21:00:00.000Z"_s,
                                  u"2026-03-23T21:00:00.000Z"_s}));
    EXPECT_EQ(grades, (QStringList{u"الخامس"_s, u"الثالث"_s, u"الخامس"_s}));

    analysis = openAnalysis(page);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(textOf(analysis, u"committeeAnalysisExtended"_s), u"تمديد بالإضافة • دروس التعويض: 3"_s);
    // The search includes hidden widgets, so the buttons must not exist at all in the dialog of a
    // resolved plan.
    EXPECT_FALSE(analysis->findChild<QPushButton *>(u"committeeAnalysisExtend"_s));
    EXPECT_FALSE(analysis->findChild<QPushButton *>(u"committeeAnalysisSkip"_s));
    tap(analysis->findChild<QPushButton *>(u"committeeAnalysisClose"_s));
    EXPECT_TRUE(dialogGone(u"committeeRequestAnalysisDialog"_s));
}

TEST_F(PlanResolutionFlow, RemovingARowKeepsTheOthersAndCancelWritesNothing)
{
    seedWeek();
    auto *page = openDetails(kFollowUpRequest);
    QDialog *analysis = openAnalysis(page);
    ASSERT_TRUE(analysis);
    tap(analysis->findChild<QPushButton *>(u"committeeAnalysisExtend"_s));
    QDialog *extend = dialog(u"committeePlanExtendDialog"_s);
    ASSERT_TRUE(extend);
    tap(extend->findChild<QPushButton *>(u"committeeExtendAdd"_s));
    // The day is set before the other row is removed, so that its survival through the redraw can
    // be checked.
    pickDate(extend, 0, QDate(2026, 3, 22));
    tap(inRow<QToolButton>(extend, u"committeeExtendRemove_"_s, 1));
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(extend, u"committeeExtendRow_1"_s) == nullptr; }));
    EXPECT_EQ(inRow<QPushButton>(extend, u"committeeExtendDate_"_s, 0)->text(), u"22/03/2026"_s);
    EXPECT_FALSE(findShown<QToolButton>(extend, u"committeeExtendRemove_0"_s));

    // The spy has to exist before the tap that ends the flow, or the signal could be missed.
    QSignalSpy finished(page, &CommitteeMonthlyRequestDetailsPage::flowFinished);
    tap(extend->findChild<QPushButton *>(u"committeeExtendCancel"_s));
    // Nothing is written on this path, so the end of the flow is the only event to wait for;
    // checking earlier could pass before the flow had a chance to write.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(stored(u"teacher_monthly_plans"_s, u"p1"_s).contains(u"resolutionType"_s));
    // Still the one load from opening the page: a cancelled flow does not reload it.
    EXPECT_EQ(page->loadsFinished(), 1);
}

TEST_F(PlanResolutionFlow, ATeacherWithoutAScheduleGetsTheMessageAndNoDialog)
{
    // The week is not seeded, so the teacher exists but has no lessons to choose from.
    auto *page = openDetails(kFollowUpRequest);
    QDialog *analysis = openAnalysis(page);
    ASSERT_TRUE(analysis);
    QSignalSpy finished(page, &CommitteeMonthlyRequestDetailsPage::flowFinished);
    tap(analysis->findChild<QPushButton *>(u"committeeAnalysisExtend"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(NorvoSnackBar::currentText(page),
              u"لا يوجد جدول مسجل لهذا المدرس. أضف جدول المدرس أولاً حتى تختار درس التعويض."_s);
    EXPECT_FALSE(NorvoDialogs::findOpen(u"committeePlanExtendDialog"_s));
    EXPECT_FALSE(stored(u"teacher_monthly_plans"_s, u"p1"_s).contains(u"resolutionType"_s));
}

TEST_F(PlanResolutionFlow, APlanWithoutTeacherCannotBeExtended)
{
    QVariantMap plan = stored(u"teacher_monthly_plans"_s, u"p1"_s);
    // Two spaces stand for a missing teacher, so the id must be trimmed before it is tested. Only
    // this copy of the map changes; the stored plan keeps its teacher.
    plan.insert(u"teacherId"_s, u"  "_s);
    QWidget *host = push(new QWidget);
    // The flow is called directly with the altered map, as the page would work from the stored
    // plan. The host gives the message a widget to appear on, and false reports that nothing was
    // written.
    const bool written = wait(CommitteePlanResolution::_extend(host, u"p1"_s, plan));
    EXPECT_FALSE(written);
    EXPECT_EQ(NorvoSnackBar::currentText(host), u"تعذر تحديد المدرس"_s);
    EXPECT_FALSE(NorvoDialogs::findOpen(u"committeePlanExtendDialog"_s));
}

TEST_F(PlanResolutionFlow, ASkipWithAnEmptyReasonIsStoredAndShownAndNotOfferedAgain)
{
    auto *page = openDetails(kFollowUpRequest);
    QDialog *analysis = openAnalysis(page);
    ASSERT_TRUE(analysis);
    tap(analysis->findChild<QPushButton *>(u"committeeAnalysisSkip"_s));
    QDialog *skip = dialog(u"committeePlanSkipDialog"_s);
    ASSERT_TRUE(skip);
    EXPECT_EQ(skip->findChild<QPlainTextEdit *>(u"committeeSkipReason"_s)->placeholderText(),
              u"عطلة، ظرف طارئ، توقف دوام..."_s);
    tap(skip->findChild<QPushButton *>(u"committeeSkipConfirm"_s));
    ASSERT_TRUE(dialogGone(u"committeePlanSkipDialog"_s));
    waitForLoad(page, 1);

    const QVariantMap plan = stored(u"teacher_monthly_plans"_s, u"p1"_s);
    EXPECT_EQ(plan.value(u"resolutionType"_s).toString(), u"skipped"_s);
    // Checked apart from the value, because reading an absent key also yields an empty string; the
    // key itself must be stored.
    EXPECT_TRUE(plan.contains(u"resolutionReason"_s));
    EXPECT_EQ(plan.value(u"resolutionReason"_s).toString(), QString());
    EXPECT_TRUE(plan.value(u"compensationLessons"_s).toList().isEmpty());

    QWidget *row = shownUnitRow(page, u"t1"_s, math);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->property("label").toString(), u"تم تخطي الخطة"_s);
    analysis = openAnalysis(page);
    ASSERT_TRUE(analysis);
    // The reason follows the colon and space, so an empty one leaves the text ending there.
    EXPECT_EQ(textOf(analysis, u"committeeAnalysisSkipped"_s), u"تم تخطي الخطة: "_s);
    EXPECT_FALSE(analysis->findChild<QPushButton *>(u"committeeAnalysisSkip"_s));
    tap(analysis->findChild<QPushButton *>(u"committeeAnalysisClose"_s));
    EXPECT_TRUE(dialogGone(u"committeeRequestAnalysisDialog"_s));
}

TEST_F(PlanResolutionFlow, ASkipReasonIsStoredTrimmedAndCancellingWritesNothing)
{
    auto *page = openDetails(kFollowUpRequest);
    QDialog *analysis = openAnalysis(page);
    ASSERT_TRUE(analysis);
    tap(analysis->findChild<QPushButton *>(u"committeeAnalysisSkip"_s));
    QDialog *skip = dialog(u"committeePlanSkipDialog"_s);
    ASSERT_TRUE(skip);
    tap(skip->findChild<QPushButton *>(u"committeeSkipCancel"_s));
    ASSERT_TRUE(dialogGone(u"committeePlanSkipDialog"_s));
    // The first round is cancelled and must leave no trace before the second round writes to the
    // same plan.
    EXPECT_FALSE(stored(u"teacher_monthly_plans"_s, u"p1"_s).contains(u"resolutionType"_s));

    analysis = openAnalysis(page);
    ASSERT_TRUE(analysis);
    tap(analysis->findChild<QPushButton *>(u"committeeAnalysisSkip"_s));
    skip = dialog(u"committeePlanSkipDialog"_s);
    ASSERT_TRUE(skip);
    // Spaces at both ends and a line break at the end have to go, while the space between the two
    // words stays.
    skip->findChild<QPlainTextEdit *>(u"committeeSkipReason"_s)->setPlainText(u"  عطلة رسمية \n"_s);
    tap(skip->findChild<QPushButton *>(u"committeeSkipConfirm"_s));
    ASSERT_TRUE(dialogGone(u"committeePlanSkipDialog"_s));
    waitForLoad(page, 1);
    EXPECT_EQ(stored(u"teacher_monthly_plans"_s, u"p1"_s).value(u"resolutionReason"_s).toString(), u"عطلة رسمية"_s);
}

} // namespace
