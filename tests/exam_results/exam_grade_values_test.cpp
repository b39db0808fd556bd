// How the committee's results screens read a marks record: numbers, subjects, the decision fields,
// the result words of a card and the academic years.
#include "exam_results/exam_grade_values.h"

#include <QDate>
#include <QVariantList>
#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// ---------------------------------------------------------------------------------------------
// Numbers

struct NumCase
{
    // Becomes the name of the generated test, so it must be unique within the suite and use only
    // ASCII letters and digits, as GoogleTest requires.
    const char *label;
    QVariant value;
    // Empty means that the value is not a number, which must stay distinct from a stored 0.
    std::optional<int> expected;
};

// Carries one NumCase for each test; the suite needs no state of its own.
class ExamGradeValuesNum : public ::testing::TestWithParam<NumCase> {};

TEST_P(ExamGradeValuesNum, ReadsAStoredValueAsAWholeNumber)
{
    EXPECT_EQ(ExamGradeValues::num(GetParam().value), GetParam().expected);
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, and text is trimmed and read by
// the same rule. Qt's text conversion accepts "inf" and "nan" as numbers, so a check for finite
// values is needed before turning them into an int. A boolean would convert to 1 and has to be
// ruled out by its type.
INSTANTIATE_TEST_SUITE_P(
    Values, ExamGradeValuesNum,
    ::testing::Values(NumCase{"integer", 7, 7}, NumCase{"longInteger", QVariant(qlonglong(80)), 80},
                      NumCase{"halfUp", 2.5, 3}, NumCase{"negativeHalfAwayFromZero", -2.5, -3},
                      NumCase{"belowHalf", 49.4, 49}, NumCase{"textWithBlanks", u" 49.5 "_s, 50},
                      NumCase{"textBelowHalf", u"49.4"_s, 49}, NumCase{"textExponent", u"1e2"_s, 100},
                      NumCase{"words", u"ممتاز"_s, std::nullopt}, NumCase{"empty", u""_s, std::nullopt},
                      NumCase{"blank", u"   "_s, std::nullopt}, NumCase{"missing", QVariant(), std::nullopt},
                      NumCase{"null", QVariant::fromValue(nullptr), std::nullopt},
                      NumCase{"infinityText", u"inf"_s, std::nullopt}, NumCase{"nanText", u"nan"_s, std::nullopt},
                      NumCase{"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
                      NumCase{"boolean", true, std::nullopt},
                      NumCase{"list", QVariantList{1, 2}, std::nullopt}),
    [](const ::testing::TestParamInfo<NumCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// The record's values and subject

TEST(ExamGradeValuesRecord, MarksMapIsTheMarksFieldOnlyWhenItIsAMap)
{
    // The nested map is returned alone, without the record's subjectName.
    const QVariantMap nested{{u"subjectName"_s, u"رياضيات"_s}, {u"marks"_s, QVariantMap{{u"finalAverage"_s, 70}}}};
    EXPECT_EQ(ExamGradeValues::marksMap(nested), (QVariantMap{{u"finalAverage"_s, 70}}));
    // Here marks is text, so the whole record serves as the values, the marks field included. This
    // is what lets records with top-level values be read by the same code.
    const QVariantMap flat{{u"finalAverage"_s, 70}, {u"marks"_s, u"70"_s}};
    EXPECT_EQ(ExamGradeValues::marksMap(flat), flat);
}

TEST(ExamGradeValuesRecord, SubjectNameFallsBackThroughTheRecordAndItsValues)
{
    // The first case holds both names and shows that subjectName wins over subject, and that
    // blanks around it are trimmed. The others leave a single source each, down to the fixed text
    // for a subject without a name. A number is accepted and becomes text.
    struct Case
    {
        const char *label;
        QVariantMap record;
        QString expected;
    };
    const Case cases[] = {
        {"subjectName", {{u"subjectName"_s, u" رياضيات "_s}, {u"subject"_s, u"علوم"_s}}, u"رياضيات"_s},
        {"subject", {{u"subject"_s, u"علوم"_s}}, u"علوم"_s},
        {"inValues", {{u"marks"_s, QVariantMap{{u"subjectName"_s, u"تاريخ"_s}}}}, u"تاريخ"_s},
        {"subjectInValues", {{u"marks"_s, QVariantMap{{u"subject"_s, u"فيزياء"_s}}}}, u"فيزياء"_s},
        {"number", {{u"subject"_s, 5}}, u"5"_s},
        {"none", {{u"marks"_s, QVariantMap{{u"finalAverage"_s, 60}}}}, u"مادة غير محددة"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExamGradeValues::subjectName(c.record), c.expected) << c.label;
}

TEST(ExamGradeValuesRecord, DecisionFieldsPreferTheValuesWhenTheyReadAsNumbers)
{
    // Both places hold both fields, with different values, so each result shows where it was read.
    // The nested points are a word and not a number, so the top-level 4 is used; the nested "51"
    // reads as a number and beats the top-level 50.
    const QVariantMap record{{u"decisionPointsApplied"_s, 4},
                             {u"decisionFinalAverage"_s, 50},
                             {u"marks"_s, QVariantMap{{u"decisionPointsApplied"_s, u"نقاط"_s},
                                                     {u"decisionFinalAverage"_s, u"51"_s}}}};
    EXPECT_EQ(ExamGradeValues::decisionNumber(record, u"decisionPointsApplied"_s), 4);
    EXPECT_EQ(ExamGradeValues::decisionNumber(record, u"decisionFinalAverage"_s), 51);
    // Absent from both places, the field gives no value rather than 0, which would look like a
    // real final.
    EXPECT_EQ(ExamGradeValues::decisionNumber(record, u"decisionOriginalFinalAverage"_s), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// A card's rows and result words

QVariantMap gradeValuesRecord(const QString &subject, QVariantMap marks, QVariantMap top = {})
{
    // The parameters are copies, so the caller's maps stay as they were. Subject and marks go in
    // last and replace fields of the same name in top.
    top.insert(u"subjectName"_s, subject);
    top.insert(u"marks"_s, marks);
    return top;
}

QVariantMap gradeValuesFinal(const QString &subject, const QVariant &finalAverage)
{
    return gradeValuesRecord(subject, {{u"finalAverage"_s, finalAverage}});
}

// A subject raised by the decision from its original final to 50.
QVariantMap gradeValuesRaised(const QString &subject, int original)
{
    // The stored final is left at the original, so a card shows the raised mark only if it takes
    // it from the decision fields. For an original of 45 the points are 50 - 45 = 5.
    return gradeValuesRecord(subject, {{u"finalAverage"_s, original},
                                       {u"decisionApplied"_s, true},
                                       {u"decisionOriginalFinalAverage"_s, original},
                                       {u"decisionFinalAverage"_s, 50},
                                       {u"decisionPointsApplied"_s, 50 - original}});
}

struct CardCase
{
    const char *label;
    QList<QVariantMap> records;
    // The most failing subjects a student may have before the result turns from kSupp to kFail.
    // The same three failing finals give kFail with 2 and kSupp with 3.
    int maxSubjects;
    QString result;
    // The result as it would be without the decision, from the original finals. It differs from
    // result when raised subjects change the outcome.
    QString originalResult;
    // The subjects in the order of the records. They are not sorted: several cases give لغة before
    // علوم and expect it back that way.
    QStringList rows;
    QStringList failed;
    // The subjects below 50 by their original finals. A raised subject is listed here but no
    // longer in failed.
    QStringList originalFailed;
    // Follows the applied flag alone: it is true even when no decided final is stored, and false
    // when decision fields exist without the flag.
    bool hasDecision;
};

// Runs each CardCase as a test of its own, so one wrong card does not hide the others.
class ExamGradeValuesCard : public ::testing::TestWithParam<CardCase> {};

TEST_P(ExamGradeValuesCard, GivesTheRowsAndTheResultWords)
{
    const CardCase &c = GetParam();
    // The student, class and year are the same for all cases; just the records and the maximum
    // decide the rows and the words.
    const ExamResultCardData card = ExamGradeValues::buildCard(u"st1"_s, {{u"fullName"_s, u"سارة"_s}}, c.records,
                                                               u"الرابع"_s, u"أ"_s, u"2025-2026"_s, c.maxSubjects);
    QStringList rows;
    for (const ExamResultSubjectRow &row : card.subjects)
        rows << row.subjectName;
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(card.result, c.result);
    EXPECT_EQ(card.originalResult, c.originalResult);
    EXPECT_EQ(card.failedSubjects(), c.failed);
    EXPECT_EQ(card.originalFailedSubjects(), c.originalFailed);
    EXPECT_EQ(card.hasDecision(), c.hasDecision);
}

// Needs a final for each row and none below 50, counting the original finals as well when a
// decision is applied. A card with no rows also gets it, since nothing fails and nothing is
// waiting.
const QString kPass = u"ناجح"_s;
// Needs all failing subjects raised, the others passed, and the number that failed originally
// within the maximum. One raised from 45 beside an 80 gives this word, with kSupp as the original
// result.
const QString kByDecision = u"ناجح بقرار"_s;
// At least one subject fails and the count is within the maximum. Raising one of two failing
// subjects leaves this word, because the other still fails.
const QString kSupp = u"مكمل"_s;
// More subjects failed than the maximum allows, counted by their original finals. Three raised
// from 45, 47 and 48 with a maximum of 2 still give this word, although the list of failed
// subjects is empty.
const QString kFail = u"راسب"_s;
// It replaces a pass, not a failure: an unfinished subject beside a final of 30 still gives kSupp.
// With a raised 45 beside an unfinished subject the result is this one, while the original result
// is kSupp.
const QString kNoVerdict = u"-"_s; // a subject still waits for its final average

// Blank text and a lone dash give no row, but a month mark of 0 does. The pass mark is tested
// after rounding, so 49.5 passes as 50 and 49.4 fails as 49. The flag must be a real boolean: with
// the text "true", the stored 45 counts and the decided 50 is ignored. Without the flag a stored
// 60 passes, yet an original of 40 still makes the original result kSupp.
INSTANTIATE_TEST_SUITE_P(
    Records, ExamGradeValuesCard,
    ::testing::Values(
        CardCase{"noMarks", {}, 2, kPass, kPass, {}, {}, {}, false},
        CardCase{"blankValuesGiveNoRow",
                 {gradeValuesRecord(u"رياضيات"_s, {{u"f1Month1"_s, u""_s}, {u"finalExam"_s, u"  "_s},
                                                   {u"finalAverage"_s, u"-"_s}})},
                 2, kPass, kPass, {}, {}, {}, false},
        CardCase{"aMonthMarkAloneGivesARow", {gradeValuesRecord(u"رياضيات"_s, {{u"f2Month2"_s, 0}})}, 2,
                 kNoVerdict, kNoVerdict, {u"رياضيات"_s}, {}, {}, false},
        CardCase{"missingFinalNeitherFailsNorPasses", {gradeValuesRecord(u"علوم"_s, {{u"midYear"_s, 20}})}, 2,
                 kNoVerdict, kNoVerdict, {u"علوم"_s}, {}, {}, false},
        // A year not ended is not passed, however well the finished subjects went.
        CardCase{"aPassedSubjectBesideAnUnfinishedOne",
                 {gradeValuesFinal(u"لغة"_s, 80), gradeValuesRecord(u"علوم"_s, {{u"midYear"_s, 45}})}, 2, kNoVerdict,
                 kNoVerdict, {u"لغة"_s, u"علوم"_s}, {}, {}, false},
        CardCase{"aRaisedSubjectBesideAnUnfinishedOne",
                 {gradeValuesRaised(u"لغة"_s, 45), gradeValuesRecord(u"علوم"_s, {{u"f1Month1"_s, 5}})}, 2,
                 kNoVerdict, kSupp, {u"لغة"_s, u"علوم"_s}, {}, {u"لغة"_s}, true},
        // A failed final is final whatever is still to come.
        CardCase{"aFailedSubjectBesideAnUnfinishedOne",
                 {gradeValuesFinal(u"لغة"_s, 30), gradeValuesRecord(u"علوم"_s, {{u"midYear"_s, 90}})}, 2, kSupp,
                 kSupp, {u"لغة"_s, u"علوم"_s}, {u"لغة"_s}, {u"لغة"_s}, false},
        CardCase{"failedPastTheMaximumBesideAnUnfinishedOne",
                 {gradeValuesFinal(u"أحياء"_s, 30), gradeValuesFinal(u"لغة"_s, 20),
                  gradeValuesRecord(u"علوم"_s, {{u"midYear"_s, 90}})},
                 1, kFail, kFail, {u"أحياء"_s, u"لغة"_s, u"علوم"_s}, {u"أحياء"_s, u"لغة"_s}, {u"أحياء"_s, u"لغة"_s},
                 false},
        CardCase{"textFinalRoundsUpToThePassMark", {gradeValuesFinal(u"علوم"_s, u" 49.5 "_s)}, 2, kPass, kPass,
                 {u"علوم"_s}, {}, {}, false},
        CardCase{"textFinalRoundsDownBelowIt", {gradeValuesFinal(u"علوم"_s, u"49.4"_s)}, 2, kSupp, kSupp,
                 {u"علوم"_s}, {u"علوم"_s}, {u"علوم"_s}, false},
        CardCase{"twoFailingWithinTheMaximum",
                 {gradeValuesFinal(u"أحياء"_s, 30), gradeValuesFinal(u"علوم"_s, 49), gradeValuesFinal(u"لغة"_s, 50)},
                 2, kSupp, kSupp, {u"أحياء"_s, u"علوم"_s, u"لغة"_s}, {u"أحياء"_s, u"علوم"_s}, {u"أحياء"_s, u"علوم"_s},
                 false},
        CardCase{"threeFailingPastTheMaximum",
                 {gradeValuesFinal(u"أحياء"_s, 30), gradeValuesFinal(u"علوم"_s, 49), gradeValuesFinal(u"لغة"_s, 10)},
                 2, kFail, kFail, {u"أحياء"_s, u"علوم"_s, u"لغة"_s}, {u"أحياء"_s, u"علوم"_s, u"لغة"_s},
                 {u"أحياء"_s, u"علوم"_s, u"لغة"_s}, false},
        CardCase{"threeFailingWithALargerMaximum",
                 {gradeValuesFinal(u"أحياء"_s, 30), gradeValuesFinal(u"علوم"_s, 49), gradeValuesFinal(u"لغة"_s, 10)},
                 3, kSupp, kSupp, {u"أحياء"_s, u"علوم"_s, u"لغة"_s}, {u"أحياء"_s, u"علوم"_s, u"لغة"_s},
                 {u"أحياء"_s, u"علوم"_s, u"لغة"_s}, false},
        CardCase{"everyFailingSubjectRaised", {gradeValuesRaised(u"علوم"_s, 45), gradeValuesFinal(u"لغة"_s, 80)}, 2,
                 kByDecision, kSupp, {u"علوم"_s, u"لغة"_s}, {}, {u"علوم"_s}, true},
        CardCase{"oneRaisedOneStillFailing", {gradeValuesRaised(u"علوم"_s, 45), gradeValuesFinal(u"لغة"_s, 20)}, 2,
                 kSupp, kSupp, {u"علوم"_s, u"لغة"_s}, {u"لغة"_s}, {u"علوم"_s, u"لغة"_s}, true},
        // Raised subjects count again by their original finals for the limit.
        CardCase{"raisedSubjectsStillCountForTheLimit",
                 {gradeValuesRaised(u"أحياء"_s, 45), gradeValuesRaised(u"علوم"_s, 47), gradeValuesRaised(u"لغة"_s, 48)},
                 2, kFail, kFail, {u"أحياء"_s, u"علوم"_s, u"لغة"_s}, {}, {u"أحياء"_s, u"علوم"_s, u"لغة"_s}, true},
        CardCase{"appliedWithoutADecidedFinalKeepsTheStoredOne",
                 {gradeValuesRecord(u"علوم"_s, {{u"finalAverage"_s, 45}, {u"decisionApplied"_s, true}})}, 2, kSupp,
                 kSupp, {u"علوم"_s}, {u"علوم"_s}, {u"علوم"_s}, true},
        CardCase{"anOriginalFinalWithoutTheFlag",
                 {gradeValuesRecord(u"علوم"_s, {{u"finalAverage"_s, 60}, {u"decisionOriginalFinalAverage"_s, 40},
                                                {u"decisionFinalAverage"_s, 50}})},
                 2, kPass, kSupp, {u"علوم"_s}, {}, {u"علوم"_s}, false},
        CardCase{"theFlagAsTextIsNoDecision",
                 {gradeValuesRecord(u"علوم"_s, {{u"finalAverage"_s, 45}, {u"decisionApplied"_s, u"true"_s},
                                                {u"decisionFinalAverage"_s, 50}})},
                 2, kSupp, kSupp, {u"علوم"_s}, {u"علوم"_s}, {u"علوم"_s}, false},
        CardCase{"valuesAtTheTopLevel",
                 {QVariantMap{{u"subjectName"_s, u"علوم"_s}, {u"finalAverage"_s, 30}, {u"marks"_s, u"none"_s}}}, 2,
                 kSupp, kSupp, {u"علوم"_s}, {u"علوم"_s}, {u"علوم"_s}, false}),
    [](const ::testing::TestParamInfo<CardCase> &info) { return std::string(info.param.label); });

TEST(ExamGradeValuesCardRow, TakesTheDecisionFieldsFromTheRecordsTopLevelToo)
{
    // The marks are in the map and the decision fields beside it, so the row has to be put
    // together from both places. The average and the points are text, to show that they are read
    // like numbers.
    const QVariantMap record = gradeValuesRecord(
        u"علوم"_s, {{u"firstSemesterAverage"_s, u"61.5"_s}, {u"finalExam"_s, 40}, {u"finalAverage"_s, 48}},
        {{u"decisionApplied"_s, true},
         {u"decisionOriginalFinalAverage"_s, 48},
         {u"decisionFinalAverage"_s, 50},
         {u"decisionPointsApplied"_s, u"2"_s}});
    const ExamResultCardData card =
        ExamGradeValues::buildCard(u"st1"_s, {}, {record}, u"الرابع"_s, u"أ"_s, u"2025-2026"_s, 2);
    // Stops the test here if the count is wrong, because first() must not be called on an empty
    // list.
    ASSERT_EQ(card.subjects.size(), 1);
    // The fields are given by position. The text "61.5" rounds to 62, and marks that the record
    // lacks stay empty rather than 0. 48 is the final before the decision, 50 the decided one, and
    // the 2 points are their difference.
    const ExamResultSubjectRow expected{u"علوم"_s, 62, std::nullopt, std::nullopt, std::nullopt, 40, 48, 50, true, 2};
    EXPECT_EQ(card.subjects.first(), expected);
    EXPECT_EQ(card.result, kByDecision);
    // 48 is below 50, one failing subject within the maximum of 2; the raise to 50 is what turns
    // the other result into a pass by decision.
    EXPECT_EQ(card.originalResult, kSupp);
}

TEST(ExamGradeValuesCardRow, StudentFieldsFallBackToThePagesChoice)
{
    struct Case
    {
        const char *label;
        QVariantMap student;
        QString name;
        QString grade;
        QString section;
    };
    // fullName wins over name, and a student with neither gets a fixed word. The class comes from
    // gradeName: the second student's grade field is ignored and the page's choice is used. The
    // section keeps its blanks, unlike a subject name.
    const Case cases[] = {
        {"ownFields",
         {{u"fullName"_s, u"سارة علي"_s}, {u"name"_s, u"سارة"_s}, {u"gradeName"_s, u"الخامس"_s},
          {u"sectionName"_s, u" ب "_s}},
         u"سارة علي"_s, u"الخامس"_s, u" ب "_s},
        {"nameOnly", {{u"name"_s, u"سارة"_s}, {u"grade"_s, u"الخامس"_s}}, u"سارة"_s, u"الرابع"_s, u"أ"_s},
        {"nothing", {}, u"طالب"_s, u"الرابع"_s, u"أ"_s},
    };
    for (const Case &c : cases) {
        // No records are passed, since these fields depend only on the student and on the page's
        // arguments.
        const ExamResultCardData card =
            ExamGradeValues::buildCard(u"st9"_s, c.student, {}, u"الرابع"_s, u"أ"_s, u"2026-2027"_s, 2);
        EXPECT_EQ(card.studentId, u"st9"_s) << c.label;
        EXPECT_EQ(card.studentName, c.name) << c.label;
        EXPECT_EQ(card.gradeName, c.grade) << c.label;
        EXPECT_EQ(card.sectionName, c.section) << c.label;
        // The year comes from the argument in each case; no student here has a year that could
        // replace it.
        EXPECT_EQ(card.academicYear, u"2026-2027"_s) << c.label;
    }
}

// ---------------------------------------------------------------------------------------------
// Academic years

TEST(ExamGradeValuesYears, TheYearStartsInAugust)
{
    struct Case
    {
        // Given as an argument instead of read from the clock, so the test has the same result on
        // whatever day it runs.
        QDate today;
        QString year;
        // The year before, the current one and the one after, oldest first, so the default year is
        // the middle entry.
        QStringList choices;
    };
    // The days on either side of the two turning points. On 31 July 2026 the year is still
    // 2025-2026 and on 1 August it becomes 2026-2027. The new calendar year changes nothing: 1
    // January 2027 is before August, so the year is counted from 2026.
    const Case cases[] = {
        {QDate(2026, 7, 31), u"2025-2026"_s, {u"2024-2025"_s, u"2025-2026"_s, u"2026-2027"_s}},
        {QDate(2026, 8, 1), u"2026-2027"_s, {u"2025-2026"_s, u"2026-2027"_s, u"2027-2028"_s}},
        {QDate(2026, 12, 31), u"2026-2027"_s, {u"2025-2026"_s, u"2026-2027"_s, u"2027-2028"_s}},
        {QDate(2027, 1, 1), u"2026-2027"_s, {u"2025-2026"_s, u"2026-2027"_s, u"2027-2028"_s}},
    };
    for (const Case &c : cases) {
        // The date is added to the message because the cases have no label.
        EXPECT_EQ(ExamGradeValues::defaultAcademicYear(c.today), c.year) << c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(ExamGradeValues::academicYears(c.today), c.choices) << c.today.toString(Qt::ISODate).toStdString();
    }
}

} // namespace
