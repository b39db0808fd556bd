// The shared readings and comparisons of a teacher's assignment entries, and the exam schedule's
// date and item rules.
#include "timetables/link_teacher_assignment_page.h"
#include "timetables/manager_exam_schedule_panel.h"
#include "timetables/teacher_assignment_records.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace TeacherAssignments;

namespace {

// Filters by element type: of the five stored elements only the two maps survive, in their stored
// order. An empty map still counts as a map, so it is kept as an empty entry, while the text, the
// number and the nested list are dropped.
TEST(TeacherAssignmentLists, ReadAssignmentsKeepsOnlyMapElements)
{
    const QVariantMap first{{u"schoolId"_s, u"s1"_s}, {u"extra"_s, 7}};
    const QVariantList stored{first, u"text"_s, 5, QVariantList{}, QVariantMap{}};
    const QList<QVariantMap> read = readAssignments(stored);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.at(0), first); // every field kept
    EXPECT_TRUE(read.at(1).isEmpty());
    // Anything that is not a list reads as no assignments. A single map is not wrapped into a
    // one-entry list, so callers get an empty list instead.
    EXPECT_TRUE(readAssignments(first).isEmpty());
    EXPECT_TRUE(readAssignments(u"s1"_s).isEmpty());
    EXPECT_TRUE(readAssignments(QVariant()).isEmpty());
}

// The blank test looks at the trimmed text, but the value handed back is the untrimmed one: " a "
// stays " a ", while "  " and "" go. The number 3 becomes "3", and the invalid variant turns into
// empty text and is dropped.
TEST(TeacherAssignmentLists, ReadStringListDropsBlanksWithoutTrimmingTheRest)
{
    const QVariantList stored{u" a "_s, u"  "_s, u""_s, 3, u"b"_s, QVariant()};
    EXPECT_EQ(readStringList(stored), (QStringList{u" a "_s, u"3"_s, u"b"_s}));
    // A variant holding a QStringList is read like a QVariantList, with the same rule for blanks.
    EXPECT_EQ(readStringList(QStringList{u"x"_s, u" "_s}), (QStringList{u"x"_s}));
    // Plain text is neither split at commas nor taken as one element, so a field stored as text
    // yields nothing.
    EXPECT_TRUE(readStringList(u"a,b"_s).isEmpty());
    EXPECT_TRUE(readStringList(QVariantMap{{u"a"_s, u"b"_s}}).isEmpty());
}

// One row of the comparison table: an entry set against kAssignmentEntry, with the result expected
// from each comparison. The strict result is true only in rows where the loose one is true as
// well.
struct AssignmentSameCase
{
    // Becomes the suffix of the generated test name, so it has to be unique in the table and free
    // of blanks and punctuation.
    const char *label;
    QVariantMap other;
    bool sameLink;   // _sameAssignment
    bool sameTarget; // _sameAssignmentTarget
};

const QVariantMap kAssignmentEntry{{u"schoolId"_s, u"s1"_s},       {u"schoolName"_s, u"المدرسة"_s},
                            {u"gradeId"_s, u"g-math"_s},    {u"gradeName"_s, u"الخامس"_s},
                            {u"sectionId"_s, u"sec-a"_s},   {u"sectionName"_s, u"أ"_s},
                            {u"subject"_s, u"Math"_s}};

// Copies kAssignmentEntry and applies the changes to the copy, so rows of the table cannot affect
// one another.
QVariantMap assignmentEntryWith(std::initializer_list<std::pair<QString, QVariant>> changes)
{
    QVariantMap entry = kAssignmentEntry;
    for (const auto &[key, value] : changes) {
        // An invalid variant is the signal to remove the key. {"gradeId", QVariant()} therefore
        // gives an entry with no gradeId at all, not one that holds an invalid value.
        if (value.isValid())
            entry.insert(key, value);
        else
            entry.remove(key);
    }
    return entry;
}

class TeacherAssignmentComparison : public ::testing::TestWithParam<AssignmentSameCase>
{
};

TEST_P(TeacherAssignmentComparison, TellsTheSameLinkFromTheSameTarget)
{
    // The changed entry goes first and the base entry second in both calls, so the table checks
    // one direction of each comparison.
    EXPECT_EQ(_sameAssignment(GetParam().other, kAssignmentEntry), GetParam().sameLink);
    EXPECT_EQ(_sameAssignmentTarget(GetParam().other, kAssignmentEntry), GetParam().sameTarget);
}

// The strict comparison follows ids and the subject as written and ignores display names. The
// loose one folds case and outer blanks, so " math " meets "Math" and " S1" meets "s1". For grade
// and section it accepts either an equal id or an equal name: "g-old" with the old grade name
// still matches, and fails once the name changes too.
INSTANTIATE_TEST_SUITE_P(
    Entries, TeacherAssignmentComparison,
    ::testing::Values(
        AssignmentSameCase{"equal", kAssignmentEntry, true, true},
        AssignmentSameCase{"otherNamesOnly", assignmentEntryWith({{u"schoolName"_s, u"x"_s}, {u"gradeName"_s, u"y"_s}, {u"sectionName"_s, u"z"_s}}),
                 true, true},
        AssignmentSameCase{"subjectCaseAndBlanks", assignmentEntryWith({{u"subject"_s, u" math "_s}}), false, true},
        AssignmentSameCase{"schoolIdBlanks", assignmentEntryWith({{u"schoolId"_s, u" S1"_s}}), false, true},
        AssignmentSameCase{"otherGradeIdSameGradeName", assignmentEntryWith({{u"gradeId"_s, u"g-old"_s}}), false, true},
        AssignmentSameCase{"otherGradeIdAndName", assignmentEntryWith({{u"gradeId"_s, u"g-old"_s}, {u"gradeName"_s, u"السادس"_s}}), false,
                 false},
        AssignmentSameCase{"otherSectionIdSameName", assignmentEntryWith({{u"sectionId"_s, u"sec-old"_s}}), false, true},
        AssignmentSameCase{"otherSectionIdAndName", assignmentEntryWith({{u"sectionId"_s, u"sec-b"_s}, {u"sectionName"_s, u"ب"_s}}), false,
                 false},
        AssignmentSameCase{"otherSubject", assignmentEntryWith({{u"subject"_s, u"Science"_s}}), false, false},
        AssignmentSameCase{"otherSchool", assignmentEntryWith({{u"schoolId"_s, u"s2"_s}}), false, false},
        AssignmentSameCase{"missingGradeIdMatchesByName", assignmentEntryWith({{u"gradeId"_s, QVariant()}}), false, true}),
    [](const auto &info) { return std::string(info.param.label); });

// Neither entry has a gradeId or a sectionId, and two absent ids are equal, so the loose
// comparison is settled before names matter. Grade names that differ and a section name present on
// one side do not break the match.
TEST(TeacherAssignmentTargets, TwoMissingIdsCountAsEqual)
{
    const QVariantMap a{{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u"Math"_s}, {u"gradeName"_s, u"أ"_s}};
    const QVariantMap b{{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u"math"_s}, {u"gradeName"_s, u"ب"_s},
                        {u"sectionName"_s, u"ج"_s}};
    EXPECT_TRUE(_sameAssignmentTarget(a, b));
    EXPECT_FALSE(_sameAssignment(a, b));
}

// The label is cut at the dash and both halves are trimmed. Without a dash the whole trimmed text
// is the first half and the second is empty. QString compares null and empty as equal, so these
// checks do not tell the two apart.
TEST(LinkLessonTime, SplitsALabelIntoItsHalves)
{
    EXPECT_EQ(LinkTeacherAssignmentPage::_splitLessonTime(u"08:00 ص - 09:20 ص"_s),
              (QPair<QString, QString>{u"08:00 ص"_s, u"09:20 ص"_s}));
    EXPECT_EQ(LinkTeacherAssignmentPage::_splitLessonTime(u" 08:00 "_s), (QPair<QString, QString>{u"08:00"_s, u""_s}));
    EXPECT_EQ(LinkTeacherAssignmentPage::_splitLessonTime(u""_s), (QPair<QString, QString>{u""_s, u""_s}));
}

// A name made of blanks counts as absent: fullName " " passes the choice on to name. With neither
// field the general word for a teacher is returned, so the result is not empty.
TEST(LinkTeacherName, FallsBackFromFullNameToNameToTeacher)
{
    EXPECT_EQ(LinkTeacherAssignmentPage::teacherNameOf({{u"fullName"_s, u"أحمد"_s}, {u"name"_s, u"x"_s}}), u"أحمد"_s);
    EXPECT_EQ(LinkTeacherAssignmentPage::teacherNameOf({{u"fullName"_s, u" "_s}, {u"name"_s, u"سعد"_s}}), u"سعد"_s);
    EXPECT_EQ(LinkTeacherAssignmentPage::teacherNameOf({}), u"مدرس"_s);
}

// ---------------------------------------------------------------------------------------------
// Exam items

using ExamDraftRow = ManagerExamSchedulePanel::_ExamRowDraft;

// The display form has no leading zeros, 7/3/2026, while the stored form is padded and carries
// midnight with milliseconds. Four dates in one week pin the weekday names to the right days.
TEST(ExamScheduleDates, NamesTheWeekdayAndWritesThreeForms)
{
    const QDate date(2026, 3, 7); // a Saturday
    EXPECT_EQ(ManagerExamSchedulePanel::_dayName(date), u"السبت"_s);
    EXPECT_EQ(ManagerExamSchedulePanel::_dayName(QDate(2026, 3, 9)), u"الاثنين"_s);
    EXPECT_EQ(ManagerExamSchedulePanel::_dayName(QDate(2026, 3, 13)), u"الجمعة"_s);
    EXPECT_EQ(ManagerExamSchedulePanel::_dayName(QDate(2026, 3, 8)), u"الأحد"_s);
    EXPECT_EQ(ManagerExamSchedulePanel::_dateText(date), u"7/3/2026"_s);
    EXPECT_EQ(ManagerExamSchedulePanel::_dateText(QDate(2026, 11, 25)), u"25/11/2026"_s);
    EXPECT_EQ(ManagerExamSchedulePanel::isoDate(date), u"2026-03-07T00:00:00.000"_s);
    // The stored text has no zone offset, so reading it back gives the same calendar day that was
    // written.
    EXPECT_EQ(ManagerExamSchedulePanel::storedDate(u"2026-03-07T00:00:00.000"_s), std::optional<QDate>(date));
    // Unreadable and absent values give nullopt, not an invalid QDate, so callers need to test
    // just for the presence of a value.
    EXPECT_EQ(ManagerExamSchedulePanel::storedDate(u"not a date"_s), std::nullopt);
    EXPECT_EQ(ManagerExamSchedulePanel::storedDate(QVariant()), std::nullopt);
}

// A row is saved when it has a date, a lesson and a subject that are not blank; the note may be
// empty. Here two of five rows qualify, and sorting puts 30 March ahead of 2 April although it was
// entered second.
TEST(ExamScheduleItems, KeepsCompleteRowsTrimmedInDateOrder)
{
    const QList<ExamDraftRow> rows{
        {QDate(2026, 4, 2), true, u" الدرس الثالث "_s, u" رياضيات "_s, u" ص 20 "_s},
        {QDate(2026, 3, 30), false, u"الحصة الأولى"_s, u"علوم"_s, u""_s},
        {std::nullopt, false, u"الحصة الثانية"_s, u"عربي"_s, u""_s},         // no date
        {QDate(2026, 3, 1), false, u"  "_s, u"إنكليزي"_s, u""_s},            // no lesson
        {QDate(2026, 3, 2), false, u"الحصة الثالثة"_s, u""_s, u"ملاحظة"_s}, // no subject
    };
    const QVariantList items = ManagerExamSchedulePanel::_itemsForSave(rows);
    ASSERT_EQ(items.size(), 2);
    const QVariantMap first = items.at(0).toMap();
    EXPECT_EQ(first.value(u"subjectName"_s), u"علوم"_s);
    EXPECT_EQ(first.value(u"date"_s), u"2026-03-30T00:00:00.000"_s);
    EXPECT_EQ(first.value(u"dateText"_s), u"30/3/2026"_s);
    EXPECT_EQ(first.value(u"day"_s), u"الاثنين"_s);
    EXPECT_EQ(first.value(u"isCompleted"_s), QVariant(false));
    const QVariantMap second = items.at(1).toMap();
    // The whole map is compared, so an extra or renamed key fails the test as surely as a wrong
    // value.
    EXPECT_EQ(second,
              (QVariantMap{{u"day"_s, u"الخميس"_s},
                           {u"date"_s, u"2026-04-02T00:00:00.000"_s},
                           {u"dateText"_s, u"2/4/2026"_s},
                           {u"lessonName"_s, u"الدرس الثالث"_s},
                           {u"subjectName"_s, u"رياضيات"_s},
                           {u"note"_s, u"ص 20"_s},
                           {u"isCompleted"_s, true}}));
}

// Elements that are not maps are skipped, but a map with an unreadable date keeps its row and
// merely loses the date. That leaves two rows from three stored elements.
TEST(ExamScheduleItems, AStoredScheduleOpensWithItsRowsOrOneEmptyRow)
{
    const QVariantMap stored{
        {u"items"_s, QVariantList{QVariantMap{{u"date"_s, u"2026-03-30T00:00:00.000"_s},
                                              {u"lessonName"_s, u"الأولى"_s},
                                              {u"subjectName"_s, u"علوم"_s},
                                              {u"isCompleted"_s, true}},
                                  u"not a map"_s,
                                  QVariantMap{{u"date"_s, u"garbage"_s}, {u"isCompleted"_s, u"true"_s}}}}};
    const QList<ExamDraftRow> rows = ManagerExamSchedulePanel::rowsOfSchedule(stored);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).date, std::optional<QDate>(QDate(2026, 3, 30)));
    EXPECT_TRUE(rows.at(0).completed);
    EXPECT_EQ(rows.at(0).subject, u"علوم"_s);
    EXPECT_EQ(rows.at(1).date, std::nullopt);
    EXPECT_FALSE(rows.at(1).completed); // only the boolean true counts
    // Absent items, items of the wrong type and an empty list all lead to one blank row, so the
    // editor has a row to fill in from the start.
    for (const QVariant &items : {QVariant(), QVariant(u"x"_s), QVariant(QVariantList{})}) {
        const QList<ExamDraftRow> empty = ManagerExamSchedulePanel::rowsOfSchedule({{u"items"_s, items}});
        ASSERT_EQ(empty.size(), 1);
        EXPECT_FALSE(empty.at(0).date.has_value());
        EXPECT_TRUE(empty.at(0).lesson.isEmpty());
    }
}

} // namespace
