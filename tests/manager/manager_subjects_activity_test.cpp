// The subject activity of a school: the rows made from the teachers' assignment entries, the three
// counts of a row, and the screen against the stand-in signed in as the school's manager.
#include "ui_fixture.h"

#include "manager/manager_subjects_activity_page.h"
#include "services/norvo_document_store.h"
#include "utils/record_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

using Row = ManagerTeacherSubject;

// Lets the cases write records as braced JSON and hand them over as the QVariantMap the page's
// functions take. toVariantMap converts nested values too: a JSON array arrives as a QVariantList
// and an inner object as a QVariantMap.
QVariantMap activityMap(const QJsonObject &object)
{
    return object.toVariantMap();
}

// Puts the id inside the map under _documentId, because the row builder gets plain maps and has no
// separate id argument. The role is filled in only when the fields carry none, which lets the case
// with the account "st" stay a student.
QVariantMap activityTeacher(const QString &id, const QJsonObject &fields)
{
    QVariantMap teacher = fields.toVariantMap();
    // insert replaces an existing key, so the id argument wins over a _documentId given in the
    // fields.
    teacher.insert(u"_documentId"_s, id);
    if (!teacher.contains(u"role"_s))
        teacher.insert(u"role"_s, u"teacher"_s);
    return teacher;
}

// Used for failure messages only: one line per row with its six values joined by " / ", so a
// mismatch can be read without a debugger. It returns std::string because GoogleTest prints that
// type as text.
std::string activityRowsText(const QList<Row> &rows)
{
    QStringList lines;
    for (const Row &row : rows)
        lines << QStringList{row.teacherId, row.teacherName, row.schoolId, row.schoolName, row.subject, row.gradeName}.join(u" / "_s);
    return lines.join(u"\n"_s).toStdString();
}

// ---------------------------------------------------------------------------------------------
// Rows

struct ActivityRowsCase
{
    // Becomes part of the test's name through the lambda at the end of the instantiation, so it
    // has to be unique in the suite and hold only letters, digits and underscores.
    const char *name;
    QList<QVariantMap> teachers;
    // Expected rows in their expected order. The test compares whole lists, so a right set in a
    // wrong order fails.
    QList<Row> rows;
};

class ActivityRows : public ::testing::TestWithParam<ActivityRowsCase> {};

// The school's grade rows: a subject row with its grade name and subject, and one with only a gradeName.
const QList<QVariantMap> kActivityGrades{
    activityMap({{u"_documentId"_s, u"g-math5"_s}, {u"name"_s, u"الخامس"_s}, {u"subject"_s, u"رياضيات"_s}}),
    activityMap({{u"_documentId"_s, u"g-alt"_s}, {u"gradeName"_s, u"السادس"_s}, {u"subject"_s, u"علوم"_s}}),
};

// Fixes the school to the id and name that the test passes to teacherSubjectRows, so an expected
// row has to spell out only the teacher, the subject and the grade.
Row activityRow(const QString &teacherId, const QString &name, const QString &subject, const QString &grade)
{
    return Row{teacherId, name, u"s1"_s, u"النور"_s, subject, grade};
}

// Each case passes its teachers with the shared grade rows and compares the complete result. In
// the first case two entries name g-math5 with sections a and b. Neither has a subject of its own,
// so the grade record supplies both subject and grade name, and the section does not split them:
// one row is expected.
TEST_P(ActivityRows, BuildsOneRowPerTeacherSubjectAndGrade)
{
    // The school id is given without blanks while one entry holds " s1 ", so the first case also
    // shows that the entry's side is trimmed before the comparison.
    const QList<Row> rows =
        ManagerSubjectsActivityPage::teacherSubjectRows(GetParam().teachers, kActivityGrades, u"s1"_s, u"النور"_s);
    EXPECT_EQ(rows, GetParam().rows) << activityRowsText(rows);
}

// The less obvious cases: a teacher's school list alone gives no row, an assignment for the school
// is needed. Four entries with one subject and one grade name give three rows, for grade ids x1,
// x2 and none, the last two entries falling together. A missing name and a blank fullName lead to
// two different fallback texts, and the blank fullName is not replaced by the "name" field.
// Sorting runs by teacher name, then grade name, then subject, so t1 precedes t2 although it is
// passed second.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityRows,
    ::testing::Values(
        ActivityRowsCase{"TwoSectionsOfOneGradeGiveOneRow",
                         {activityTeacher(u"t1"_s, {{u"fullName"_s, u"أحمد"_s},
                                                    {u"assignments"_s, QJsonArray{
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"g-math5"_s}, {u"sectionId"_s, u"a"_s}},
                                                         QJsonObject{{u"schoolId"_s, u" s1 "_s}, {u"gradeId"_s, u"g-math5"_s}, {u"sectionId"_s, u"b"_s}}}}})},
                         {activityRow(u"t1"_s, u"أحمد"_s, u"رياضيات"_s, u"الخامس"_s)}},
        ActivityRowsCase{"SchoolListWithoutAnAssignmentOfTheSchoolGivesNoRow",
                         {activityTeacher(u"t1"_s, {{u"fullName"_s, u"أحمد"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}, {u"schoolId"_s, u"s1"_s},
                                                    {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s2"_s}, {u"subject"_s, u"علوم"_s}, {u"gradeName"_s, u"الخامس"_s}}}}}),
                          activityTeacher(u"t2"_s, {{u"fullName"_s, u"باسم"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}})},
                         {}},
        ActivityRowsCase{"UnknownGradeWithoutANameIsShownAsUndetermined",
                         {activityTeacher(u"t1"_s, {{u"fullName"_s, u"أحمد"_s},
                                                    {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"gone"_s}, {u"subject"_s, u"تاريخ"_s}}}}})},
                         {activityRow(u"t1"_s, u"أحمد"_s, u"تاريخ"_s, u"صف غير محدد"_s)}},
        ActivityRowsCase{"EntryFieldsWinOverTheGradeRecordAndSubjectNameStandsIn",
                         {activityTeacher(u"t1"_s, {{u"fullName"_s, u"أحمد"_s},
                                                    {u"assignments"_s, QJsonArray{
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"g-math5"_s}, {u"gradeName"_s, u" الخامس أ "_s}, {u"subjectName"_s, u" فيزياء "_s}},
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"g-alt"_s}}}}})},
                         {activityRow(u"t1"_s, u"أحمد"_s, u"فيزياء"_s, u"الخامس أ"_s),
                          activityRow(u"t1"_s, u"أحمد"_s, u"علوم"_s, u"السادس"_s)}},
        ActivityRowsCase{"EntriesWithoutASubjectNonMapsAndOtherSchoolsAreIgnored",
                         {activityTeacher(u"t1"_s, {{u"fullName"_s, u"أحمد"_s},
                                                    {u"assignments"_s, QJsonArray{
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"الخامس"_s}},
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"g-math5"_s}, {u"subject"_s, u"  "_s}},
                                                         u"s1|رياضيات"_s, 7,
                                                         QJsonObject{{u"schoolId"_s, u"s9"_s}, {u"subject"_s, u"علوم"_s}, {u"gradeName"_s, u"الخامس"_s}}}}}),
                          activityTeacher(u"t2"_s, {{u"fullName"_s, u"باسم"_s}, {u"assignments"_s, u"s1"_s}})},
                         {}},
        ActivityRowsCase{"GradeIdSeparatesRowsOfOneGradeName",
                         {activityTeacher(u"t1"_s, {{u"fullName"_s, u"أحمد"_s},
                                                    {u"assignments"_s, QJsonArray{
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"x1"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"subject"_s, u"علوم"_s}},
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"x2"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"subject"_s, u"علوم"_s}},
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"subject"_s, u"علوم"_s}, {u"sectionId"_s, u"a"_s}},
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"subject"_s, u"علوم"_s}, {u"sectionId"_s, u"b"_s}}}}})},
                         {activityRow(u"t1"_s, u"أحمد"_s, u"علوم"_s, u"الخامس"_s), activityRow(u"t1"_s, u"أحمد"_s, u"علوم"_s, u"الخامس"_s),
                          activityRow(u"t1"_s, u"أحمد"_s, u"علوم"_s, u"الخامس"_s)}},
        ActivityRowsCase{"NamesFallBackAndOtherRolesAndBlankIdsArePassedOver",
                         {activityTeacher(u"t1"_s, {{u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u"علوم"_s}}}}}),
                          activityTeacher(u"t2"_s, {{u"fullName"_s, u"  "_s}, {u"name"_s, u"باسم"_s},
                                                    {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u"علوم"_s}}}}}),
                          activityTeacher(u"t3"_s, {{u"name"_s, u"زياد"_s},
                                                    {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u"علوم"_s}}}}}),
                          activityTeacher(u"st"_s, {{u"role"_s, u"student"_s}, {u"fullName"_s, u"طالب"_s},
                                                    {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u"علوم"_s}}}}}),
                          activityTeacher(u"  "_s, {{u"fullName"_s, u"بلا رقم"_s},
                                                    {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u"علوم"_s}}}}})},
                         {activityRow(u"t3"_s, u"زياد"_s, u"علوم"_s, u"صف غير محدد"_s),
                          activityRow(u"t1"_s, u"مدرس"_s, u"علوم"_s, u"صف غير محدد"_s),
                          activityRow(u"t2"_s, u"مدرس بدون اسم"_s, u"علوم"_s, u"صف غير محدد"_s)}},
        ActivityRowsCase{"SortedByTeacherThenGradeThenSubject",
                         {activityTeacher(u"t2"_s, {{u"fullName"_s, u"باسم"_s},
                                                    {u"assignments"_s, QJsonArray{
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"السادس"_s}, {u"subject"_s, u"علوم"_s}},
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"subject"_s, u"علوم"_s}},
                                                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"subject"_s, u"تاريخ"_s}}}}}),
                          activityTeacher(u"t1"_s, {{u"fullName"_s, u"أحمد"_s},
                                                    {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"السابع"_s}, {u"subject"_s, u"علوم"_s}}}}})},
                         {activityRow(u"t1"_s, u"أحمد"_s, u"علوم"_s, u"السابع"_s),
                          activityRow(u"t2"_s, u"باسم"_s, u"تاريخ"_s, u"الخامس"_s),
                          activityRow(u"t2"_s, u"باسم"_s, u"علوم"_s, u"الخامس"_s),
                          activityRow(u"t2"_s, u"باسم"_s, u"علوم"_s, u"السادس"_s)}}),
    [](const ::testing::TestParamInfo<ActivityRowsCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Counts

const Row kActivityCountRow{u"t1"_s, u"أحمد"_s, u"s1"_s, u"النور"_s, u"رياضيات"_s, u"الخامس"_s};

// One plan and what it adds to each of the two plan counts of kActivityCountRow.
struct ActivityPlanCase
{
    const char *name;
    // Starts from a plan that fits the row in teacher, school, subject and grade. Most cases alter
    // one of these, so that a count of 0 points to the changed field.
    QJsonObject plan;
    int preparations;
    int quizzes;
};

class ActivityPlanCounts : public ::testing::TestWithParam<ActivityPlanCase> {};

// Builds a plan that matches kActivityCountRow and applies the listed changes. An undefined value
// means "leave this field out": {gradeName, Undefined} gives a plan without the key, which is a
// different input from one whose gradeName is blank. Both forms occur in the cases.
QJsonObject activityPlan(const QString &type, std::initializer_list<std::pair<QString, QJsonValue>> changes = {})
{
    // These values have to stay equal to those of kActivityCountRow. If they drift apart, the
    // cases expecting 1 fail and those expecting 0 no longer show which field made the difference.
    QJsonObject plan{{u"teacherId"_s, u"t1"_s}, {u"schoolId"_s, u"s1"_s}, {u"subjectName"_s, u"رياضيات"_s},
                     {u"gradeName"_s, u"الخامس"_s}, {u"entryType"_s, type}};
    // The changes run in the order given, so for a key listed twice the last one would hold.
    for (const auto &[key, value] : changes) {
        if (value.isUndefined())
            plan.remove(key);
        else
            plan.insert(key, value);
    }
    return plan;
}

// Both counters see the same single plan, so a case proves the count it belongs to and also that
// it does not leak into the other one. A completed quiz must give 0 preparations and 1 quiz.
TEST_P(ActivityPlanCounts, CountsThePlansOfTheRow)
{
    // The counters take a list, so the one plan is wrapped. The results are therefore 0 or 1 in
    // this suite; sums over several plans are tested further down.
    const QList<QVariantMap> plans{GetParam().plan.toVariantMap()};
    EXPECT_EQ(ManagerSubjectsActivityPage::preparationCount(kActivityCountRow, plans), GetParam().preparations);
    EXPECT_EQ(ManagerSubjectsActivityPage::completedQuizCount(kActivityCountRow, plans), GetParam().quizzes);
}

// A plan without a grade, or with a blank one, fits the row's grade, while a different grade does
// not. Grade and subject are compared without surrounding blanks. "subject" is read when
// subjectName is missing; a present subjectName wins even if it makes the plan miss the row. A
// quiz counts only with the boolean true, not with the text "true". Exams and daily plans raise
// neither number, even when marked completed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityPlanCounts,
    ::testing::Values(
        ActivityPlanCase{"Preparation", activityPlan(u"preparation"_s), 1, 0},
        ActivityPlanCase{"PreparationWithoutGradeCountsForEveryGrade",
                         activityPlan(u"preparation"_s, {{u"gradeName"_s, QJsonValue::Undefined}}), 1, 0},
        ActivityPlanCase{"PreparationOfABlankGrade", activityPlan(u"preparation"_s, {{u"gradeName"_s, u"  "_s}}), 1, 0},
        ActivityPlanCase{"PreparationOfAnotherGrade", activityPlan(u"preparation"_s, {{u"gradeName"_s, u"السادس"_s}}), 0, 0},
        ActivityPlanCase{"PreparationOfTheGradeWithSpaces", activityPlan(u"preparation"_s, {{u"gradeName"_s, u" الخامس "_s}}), 1, 0},
        ActivityPlanCase{"SubjectFieldStandsInForSubjectName",
                         activityPlan(u"preparation"_s, {{u"subjectName"_s, QJsonValue::Undefined}, {u"subject"_s, u" رياضيات "_s}}), 1, 0},
        ActivityPlanCase{"PresentSubjectNameWinsOverSubject",
                         activityPlan(u"preparation"_s, {{u"subjectName"_s, u"علوم"_s}, {u"subject"_s, u"رياضيات"_s}}), 0, 0},
        ActivityPlanCase{"AnotherTeacher", activityPlan(u"preparation"_s, {{u"teacherId"_s, u"t2"_s}}), 0, 0},
        ActivityPlanCase{"AnotherSchool", activityPlan(u"preparation"_s, {{u"schoolId"_s, u"s2"_s}}), 0, 0},
        ActivityPlanCase{"CompletedQuiz", activityPlan(u"quiz"_s, {{u"isCompleted"_s, true}}), 0, 1},
        ActivityPlanCase{"QuizNotCompleted", activityPlan(u"quiz"_s, {{u"isCompleted"_s, false}}), 0, 0},
        ActivityPlanCase{"QuizCompletedAsText", activityPlan(u"quiz"_s, {{u"isCompleted"_s, u"true"_s}}), 0, 0},
        ActivityPlanCase{"CompletedExamCountsNowhere", activityPlan(u"exam"_s, {{u"isCompleted"_s, true}}), 0, 0},
        ActivityPlanCase{"DailyPlanCountsNowhere", activityPlan(u"dailyPlan"_s), 0, 0}),
    [](const ::testing::TestParamInfo<ActivityPlanCase> &info) { return std::string(info.param.name); });

// One exam schedule and the number of held exams it contributes to kActivityCountRow.
struct ActivityExamCase
{
    const char *name;
    // Holds the list of exams under "items". The grade and the school stand on the schedule
    // itself, not on the single exam.
    QJsonObject schedule;
    int exams;
};

// Parameter carrier like the two suites above; completedExamCount is static and works on the list
// it is given.
class ActivityExamCounts : public ::testing::TestWithParam<ActivityExamCase> {};

// Takes the completed flag as a JSON value instead of a bool so that a case can pass true, false,
// the text "true", or Undefined for an exam without the field.
QJsonObject activityExam(const QString &subject, const QJsonValue &completed)
{
    QJsonObject item{{u"subjectName"_s, subject}, {u"lesson"_s, u"الأولى"_s}};
    if (!completed.isUndefined())
        item.insert(u"isCompleted"_s, completed);
    return item;
}

// The items are a plain JSON value so that one case can pass an object where a list is expected.
// An undefined grade leaves gradeName out, which makes the schedule count for every grade. The
// school defaults to the row's own, s1.
QJsonObject activitySchedule(const QJsonValue &grade, const QJsonValue &items, const QString &school = u"s1"_s)
{
    QJsonObject schedule{{u"schoolId"_s, school}, {u"items"_s, items}};
    if (!grade.isUndefined())
        schedule.insert(u"gradeName"_s, grade);
    return schedule;
}

// Runs each schedule twice, once for the row as it stands and once for a row of another teacher,
// and expects the same number both times.
TEST_P(ActivityExamCounts, CountsTheHeldExamsOfTheSubject)
{
    const QList<QVariantMap> schedules{GetParam().schedule.toVariantMap()};
    EXPECT_EQ(ManagerSubjectsActivityPage::completedExamCount(kActivityCountRow, schedules), GetParam().exams);
    // Exams do not depend on the teacher.
    Row other = kActivityCountRow;
    // Id and name are both changed, so a filter on either one would show up as a difference.
    // School, subject and grade stay, as these decide which exams count.
    other.teacherId = u"t2"_s;
    other.teacherName = u"باسم"_s;
    EXPECT_EQ(ManagerSubjectsActivityPage::completedExamCount(other, schedules), GetParam().exams);
}

// The first case lists six items and expects 2: the exact subject and the one with blanks around
// it. The exam marked false, the one without a flag, the one of another subject and the bare
// string are passed over. A schedule without a grade still counts, one of another grade or school
// does not. Items given as an object instead of a list yield 0 without an error, and a flag held
// as text is not taken for true.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityExamCounts,
    ::testing::Values(
        ActivityExamCase{"HeldItemsOfTheSubject",
                         activitySchedule(u"الخامس"_s, QJsonArray{activityExam(u"رياضيات"_s, true), activityExam(u" رياضيات "_s, true),
                                                                   activityExam(u"رياضيات"_s, false), activityExam(u"رياضيات"_s, QJsonValue::Undefined),
                                                                   activityExam(u"علوم"_s, true), u"رياضيات"_s}),
                         2},
        ActivityExamCase{"ScheduleWithoutGrade", activitySchedule(QJsonValue::Undefined, QJsonArray{activityExam(u"رياضيات"_s, true)}), 1},
        ActivityExamCase{"ScheduleOfAnotherGrade", activitySchedule(u"السادس"_s, QJsonArray{activityExam(u"رياضيات"_s, true)}), 0},
        ActivityExamCase{"ScheduleOfAnotherSchool",
                         activitySchedule(u"الخامس"_s, QJsonArray{activityExam(u"رياضيات"_s, true)}, u"s2"_s), 0},
        ActivityExamCase{"ItemsNotAList", activitySchedule(u"الخامس"_s, QJsonObject{{u"0"_s, activityExam(u"رياضيات"_s, true)}}), 0},
        ActivityExamCase{"HeldAsTextDoesNotCount", activitySchedule(u"الخامس"_s, QJsonArray{activityExam(u"رياضيات"_s, u"true"_s)}), 0}),
    [](const ::testing::TestParamInfo<ActivityExamCase> &info) { return std::string(info.param.name); });

// Fixes that exams are summed per schedule and not merged: two schedules of the same grade with an
// equal exam stand for two sections, and the answer is 2. Removing duplicates by subject or
// content would break this.
TEST(ActivityExamCountsOverSchedules, AnExamInTwoSectionsOfTheGradeCountsTwice)
{
    const QList<QVariantMap> schedules{
        activitySchedule(u"الخامس"_s, QJsonArray{activityExam(u"رياضيات"_s, true)}).toVariantMap(),
        activitySchedule(u"الخامس"_s, QJsonArray{activityExam(u"رياضيات"_s, true)}).toVariantMap()};
    EXPECT_EQ(ManagerSubjectsActivityPage::completedExamCount(kActivityCountRow, schedules), 2);
}

// Checks the combined call over several rows at once. Rows 0 and 1 differ in grade and rows 0 and
// 2 in subject, so a record booked to the wrong row changes at least one expected number.
TEST(ActivityCountsOfSeveralRows, EachRowGetsThePlansAndExamsOfItsOwnGradeAndThoseOfNone)
{
    Row sixth = kActivityCountRow;
    sixth.gradeName = u"السادس"_s;
    Row science = kActivityCountRow;
    science.subject = u"علوم"_s;
    // The order matters below: the result is read by position, counts.at(i) belonging to
    // rows.at(i).
    const QList<Row> rows{kActivityCountRow, sixth, science};
    // Three preparations and two completed quizzes, all of teacher t1. The third preparation names
    // no grade and so counts for both mathematics rows. The last quiz is for science in the fifth
    // grade and reaches row 2 alone.
    const QList<QVariantMap> plans{
        activityPlan(u"preparation"_s).toVariantMap(),
        activityPlan(u"preparation"_s, {{u"gradeName"_s, u"السادس"_s}}).toVariantMap(),
        activityPlan(u"preparation"_s, {{u"gradeName"_s, QJsonValue::Undefined}}).toVariantMap(),
        activityPlan(u"quiz"_s, {{u"isCompleted"_s, true}, {u"gradeName"_s, u""_s}}).toVariantMap(),
        activityPlan(u"quiz"_s, {{u"isCompleted"_s, true}, {u"subjectName"_s, u"علوم"_s}}).toVariantMap()};
    // The first schedule belongs to the sixth grade and holds an exam of each subject. The second
    // names no grade and holds mathematics only, so it reaches rows 0 and 1.
    const QList<QVariantMap> schedules{
        activitySchedule(u"السادس"_s, QJsonArray{activityExam(u"رياضيات"_s, true), activityExam(u"علوم"_s, true)}).toVariantMap(),
        activitySchedule(QJsonValue::Undefined, QJsonArray{activityExam(u"رياضيات"_s, true)}).toVariantMap()};
    const QList<ManagerSubjectActivityCounts> counts =
        ManagerSubjectsActivityPage::activityCounts(rows, plans, schedules);
    // Stops the test on a wrong size, since at() with an index out of range would abort the whole
    // run.
    ASSERT_EQ(counts.size(), 3);
    // In the order preparations, quizzes, exams. Mathematics in the fifth grade gets its own
    // preparation and the one without a grade, the first quiz, and the exam of the schedule
    // without a grade.
    EXPECT_EQ(counts.at(0), (ManagerSubjectActivityCounts{2, 1, 1}));
    // The sixth grade gets its own preparation plus the common one, the same first quiz, and two
    // exams: one from its own schedule and one from the schedule without a grade.
    EXPECT_EQ(counts.at(1), (ManagerSubjectActivityCounts{2, 1, 2}));
    // Science in the fifth grade has no preparation. Its quiz counts, but the science exam does
    // not, because that schedule is for the sixth grade.
    EXPECT_EQ(counts.at(2), (ManagerSubjectActivityCounts{0, 1, 0}));
}

// ---------------------------------------------------------------------------------------------
// The screen

const QString kActivityManager = u"activity_manager"_s;
const QString kActivityPassword = u"secret-pass-1"_s;

// Shows the page in a real window with the manager of s1 signed in. A test first seeds its
// records, then calls open(), then reads the labels; the page is waited for once, so records
// seeded later are not part of what open() waited for.
class SubjectsActivityScreen : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The manager belongs to s1 alone. The last test depends on this: s2 has to be a school
        // outside the account's reach.
        seedAccount(kActivityManager, kActivityPassword, {{u"role"_s, u"manager"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
        // Has to follow the seeding, as there is no account to sign in with before it.
        signInAs(kActivityManager, kActivityPassword);
    }

    void TearDown() override
    {
        // The window owns the page, so this destroys both while the base fixture is still set up.
        // In the opposite order the page would outlive what UiTest::TearDown takes down. The page
        // pointer must not be used after this line.
        window.reset();
        UiTest::TearDown();
    }

    // Builds a window around the page, shows it and returns when loading has ended, with a result
    // or with an error. The wait uses EXPECT because ASSERT macros return without a value and
    // cannot stand in a function that returns a pointer.
    ManagerSubjectsActivityPage *open()
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 900);
        auto *layout = new QVBoxLayout(window.get());
        page = new ManagerSubjectsActivityPage(u"s1"_s, u"النور"_s);
        // Adding the page to the layout makes the window its parent, which is what hands over
        // ownership of the bare new above.
        layout->addWidget(page);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        return page;
    }

    // Reads a count label named by its kind and row index, such as subjectsActivityExams_1. A
    // label that does not exist gives a null string, so the comparison fails with a message
    // instead of a crash.
    QString number(const QString &name, int index)
    {
        auto *label = find<QLabel>(page, name + u"_"_s + QString::number(index));
        return label ? label->text() : QString();
    }

    std::unique_ptr<QWidget> window;
    // Not owned here. It is valid from open() until the window is reset.
    ManagerSubjectsActivityPage *page = nullptr;
};

// Seeds three teachers, seven plans and five schedules, then follows two rows from their titles to
// their numbers. Each record either raises one count or must be left out for a single reason, so
// the expected numbers pin the filters down together with the display.
TEST_F(SubjectsActivityScreen, ShowsEachRowsCountsFromTheSchoolsRecords)
{
    // The entries of t1 for s1 carry just this grade id. The subject and the grade name in the
    // first row's title and subtitle can come from this record alone.
    StandIn::seedDocument(u"grades"_s, u"g-math5"_s, {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"الخامس"_s}, {u"subject"_s, u"رياضيات"_s}});
    // Linked by assignments only (no school list): its sections a and b fall into one row.
    seedUser(u"t1"_s, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"أحمد"_s},
                       {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"g-math5"_s}, {u"sectionId"_s, u"a"_s}},
                                                     QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"g-math5"_s}, {u"sectionId"_s, u"b"_s}},
                                                     QJsonObject{{u"schoolId"_s, u"s2"_s}, {u"subject"_s, u"علوم"_s}, {u"gradeName"_s, u"الخامس"_s}}}}});
    seedUser(u"t2"_s, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"باسم"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}},
                       {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u"علوم"_s}, {u"gradeName"_s, u"الخامس"_s}}}}});
    // Listed at the school but without assignments, so t3 must not produce a third row.
    seedUser(u"t3"_s, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"زياد"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
    int n = 0;
    // Numbers the documents p1, p2 and so on through the captured counter, so that no plan
    // overwrites an earlier one.
    const auto plan = [&n](const QJsonObject &fields) { StandIn::seedDocument(u"lesson_plans"_s, u"p"_s + QString::number(++n), fields); };
    // This plan and the next, which has no grade, make up the 2 preparations of row 0.
    plan(activityPlan(u"preparation"_s));
    plan(activityPlan(u"preparation"_s, {{u"gradeName"_s, QJsonValue::Undefined}}));
    // The one quiz that counts for row 0. The uncompleted quiz and the completed exam after it
    // must leave the number at 1.
    plan(activityPlan(u"quiz"_s, {{u"isCompleted"_s, true}}));
    plan(activityPlan(u"quiz"_s, {{u"isCompleted"_s, false}}));
    plan(activityPlan(u"exam"_s, {{u"isCompleted"_s, true}}));
    // Fits row 0 in everything but the school, so it would raise the preparations to 3 if the
    // school were ignored.
    plan(activityPlan(u"preparation"_s, {{u"schoolId"_s, u"s2"_s}}));
    // The single preparation of row 1. It keeps the grade name of the base plan, which is also the
    // grade in the assignment of t2.
    plan(activityPlan(u"preparation"_s, {{u"teacherId"_s, u"t2"_s}, {u"subjectName"_s, u"علوم"_s}}));
    // Gives row 0 its first held exam. The science exam here is not held yet and adds nothing to
    // row 1.
    StandIn::seedDocument(u"exam_schedules"_s, u"e1"_s,
                          activitySchedule(u"الخامس"_s, QJsonArray{activityExam(u"رياضيات"_s, true), activityExam(u"علوم"_s, false)}));
    // The second exam of row 0: the same subject and grade in another schedule is counted again.
    StandIn::seedDocument(u"exam_schedules"_s, u"e2"_s, activitySchedule(u"الخامس"_s, QJsonArray{activityExam(u"رياضيات"_s, true)}));
    // A schedule without a grade, the source of the 1 exam of row 1.
    StandIn::seedDocument(u"exam_schedules"_s, u"e3"_s, activitySchedule(QJsonValue::Undefined, QJsonArray{activityExam(u"علوم"_s, true)}));
    // The last two schedules must add nothing: e4 is for another grade and e5 for another school.
    // With either of them row 0 would show 3 exams instead of 2.
    StandIn::seedDocument(u"exam_schedules"_s, u"e4"_s, activitySchedule(u"السادس"_s, QJsonArray{activityExam(u"رياضيات"_s, true)}));
    StandIn::seedDocument(u"exam_schedules"_s, u"e5"_s, activitySchedule(u"الخامس"_s, QJsonArray{activityExam(u"رياضيات"_s, true)}, u"s2"_s));

    open();
    // The row indexes in the widget names below exist only if there are exactly two rows, so a
    // wrong number ends the test here and prints the rows.
    ASSERT_EQ(page->rows().size(), 2) << activityRowsText(page->rows());
    EXPECT_EQ(shownText(page, u"subjectsActivityTitle_0"_s), u"أحمد - رياضيات"_s);
    EXPECT_EQ(shownText(page, u"subjectsActivitySubtitle_0"_s), u"الخامس • النور"_s);
    EXPECT_EQ(shownText(page, u"subjectsActivityTitle_1"_s), u"باسم - علوم"_s);

    // Closed until its line is tapped.
    EXPECT_EQ(shownText(page, u"subjectsActivityPreparations_0"_s), QString());
    find<QToolButton>(page, u"subjectsActivityHeader_0"_s)->click();
    // Kept for the end of the test, where the same widget is checked after the second tap.
    auto *details = find<QWidget>(page, u"subjectsActivityDetails_0"_s);
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    // Opens the second row while the first stays open, so the texts of both can be read in the
    // following lines.
    find<QToolButton>(page, u"subjectsActivityHeader_1"_s)->click();
    EXPECT_EQ(shownText(page, u"subjectsActivityPreparations_0Title"_s), u"عدد التحاضير"_s);
    EXPECT_EQ(shownText(page, u"subjectsActivityQuizzes_0Subtitle"_s), u"المُنجزة من المدرس"_s);
    EXPECT_EQ(number(u"subjectsActivityPreparations"_s, 0), u"2"_s);
    EXPECT_EQ(number(u"subjectsActivityQuizzes"_s, 0), u"1"_s);
    EXPECT_EQ(number(u"subjectsActivityExams"_s, 0), u"2"_s);
    EXPECT_EQ(number(u"subjectsActivityPreparations"_s, 1), u"1"_s);
    EXPECT_EQ(number(u"subjectsActivityQuizzes"_s, 1), u"0"_s);
    EXPECT_EQ(number(u"subjectsActivityExams"_s, 1), u"1"_s);
    // A second tap closes the row. The earlier pointer is used again, so closing has to hide the
    // existing widget and not delete or rebuild it.
    find<QToolButton>(page, u"subjectsActivityHeader_0"_s)->click();
    EXPECT_FALSE(details->isVisible());
}

// A teacher who is linked through the school list but has no assignment leaves the page without
// rows. The page then has to explain this with a message instead of showing an empty list.
TEST_F(SubjectsActivityScreen, WithoutLinkedSubjectsSaysSo)
{
    seedUser(u"t3"_s, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"زياد"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
    open();
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_EQ(shownText(page, u"subjectsActivityMessage"_s), u"لا توجد مواد مرتبطة بالمدرسين في هذه المدرسة حالياً"_s);
}

// When reading fails, the error text takes the place of the cards. The failure is set up after the
// sign-in of SetUp and directly before open(), so it meets the page's own reads.
TEST_F(SubjectsActivityScreen, AFailedReadReplacesTheListByTheError)
{
    // This teacher would give a row if the reads worked. Without it the missing card at the end
    // would prove nothing.
    seedUser(u"t2"_s, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"باسم"_s},
                       {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u"علوم"_s}}}}});
    // Every read fails, the whole-collection fallbacks too.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    open();
    const QString text = shownText(page, u"subjectsActivityMessage"_s);
    EXPECT_TRUE(text.startsWith(u"حدث خطأ أثناء تحميل نشاط المواد:\n"_s)) << text.toStdString();
    // Asks for more text after the fixed heading, so the cause must be shown too, without tying
    // the test to its wording.
    EXPECT_GT(text.size(), QString(u"حدث خطأ أثناء تحميل نشاط المواد:\n"_s).size());
    EXPECT_EQ(find<QWidget>(page, u"subjectsActivityCard_0"_s), nullptr);
}

// Separates what the page asks for from what the signed-in account may read. The two plans are
// alike but for the school, s1 and s2, and the manager belongs to s1.
TEST_F(SubjectsActivityScreen, TheManagerReadsNoDailyEntriesOfOtherSchools)
{
    StandIn::seedDocument(u"lesson_plans"_s, u"own"_s, activityPlan(u"preparation"_s));
    StandIn::seedDocument(u"lesson_plans"_s, u"other"_s, activityPlan(u"preparation"_s, {{u"schoolId"_s, u"s2"_s}}));
    // Calls the page's loader directly for the foreign school, without building a page. The query
    // asks for s2 on purpose, and the matching plan exists, yet no plan may come back.
    const ManagerSubjectsActivityData data = wait(ManagerSubjectsActivityPage::_load(u"s2"_s, u"الأمل"_s));
    EXPECT_TRUE(data.plans.isEmpty());
    // Filters by teacher alone. Both plans carry t1, so the filter cannot be what drops the plan
    // of s2; the account's reach is.
    const QList<QVariantMap> all = wait(NorvoDocumentStore::where(u"lesson_plans"_s, {{u"teacherId"_s, u"t1"_s}}));
    // first() on an empty list is not allowed, so the size is asserted before the id is read.
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(RecordText::documentId(all.first()), u"own"_s);
}

} // namespace
