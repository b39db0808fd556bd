// How the student's marks screen reads stored values, derives its averages and decision, and
// gathers the subject and quiz entries (the last against the stand-in, as the signed-in student).
#include "services/norvo_document_store.h"
#include "student/pages/student_marks_page.h"
#include "student_portal_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using Marks = std::optional<int>;

// Turning the optional into text makes a failed comparison print a readable value. A missing mark
// becomes "none", which no number can equal, so a missing mark never passes for 0.
std::string marksText(Marks value)
{
    return value ? std::to_string(*value) : std::string("none");
}

// --- one stored value ---------------------------------------------------------------------------

struct NumberCase
{
    // Becomes the suffix of the generated test name, so it must be unique in its list and hold
    // only letters, digits and underscores.
    const char *name;
    QVariant stored;   // invalid: the key is missing
    Marks expected;
};

class StudentMarksNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(StudentMarksNumber, ReadsAStoredValueAsAWholeNumberOrNone)
{
    // The unrelated key keeps the map filled in the "missing" case, so that case tests a failed
    // lookup and not an empty map.
    QVariantMap map{{u"other"_s, 1}};
    // Only an invalid variant leaves the key out. The "null" case holds a nullptr, which is a
    // valid variant, so it is inserted and a stored null is tested apart from a missing key.
    if (GetParam().stored.isValid())
        map.insert(u"v"_s, GetParam().stored);
    EXPECT_EQ(marksText(StudentMarksPage::_number(map, u"v"_s)), marksText(GetParam().expected));
}

// Halves round away from zero: 84.5 gives 85, 84.49 gives 84 and -2.5 gives -3. Text is trimmed
// and parsed as a decimal before the same rounding, so "79.5" gives 80. A boolean gives none
// although QVariant itself could convert true to 1, and 1e300 gives none because it does not fit
// an int.
INSTANTIATE_TEST_SUITE_P(Values, StudentMarksNumber, ::testing::Values(
    NumberCase{"whole", QVariant(75), 75},
    NumberCase{"numberHalfUp", QVariant(84.5), 85},
    NumberCase{"numberBelowHalf", QVariant(84.49), 84},
    NumberCase{"negativeHalfAwayFromZero", QVariant(-2.5), -3},
    NumberCase{"decimalText", QVariant(u"79.5"_s), 80},
    NumberCase{"paddedText", QVariant(u" 80 "_s), 80},
    NumberCase{"emptyText", QVariant(u""_s), std::nullopt},
    NumberCase{"blankText", QVariant(u"   "_s), std::nullopt},
    NumberCase{"null", QVariant::fromValue(nullptr), std::nullopt},
    NumberCase{"missing", QVariant(), std::nullopt},
    NumberCase{"wordText", QVariant(u"غائب"_s), std::nullopt},
    NumberCase{"boolean", QVariant(true), std::nullopt},
    NumberCase{"hugeNumber", QVariant(1e300), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the averages as the card derives them -------------------------------------------------------

struct SemesterCase
{
    const char *name;
    // Variants and not ints, so that a case can store a number or a text, or leave the month out
    // with an invalid variant.
    QVariant month1, month2;
    Marks expected;
};

class StudentMarksSemesterAverage : public ::testing::TestWithParam<SemesterCase> {};

TEST_P(StudentMarksSemesterAverage, IsTheHalfUpMeanOfTheTwoMonthsAsRead)
{
    // The entry holds nothing but the months, so no stored average can take the place of a mean
    // that cannot be computed.
    QVariantMap entry;
    if (GetParam().month1.isValid())
        entry.insert(u"f1Month1"_s, GetParam().month1);
    if (GetParam().month2.isValid())
        entry.insert(u"f1Month2"_s, GetParam().month2);
    EXPECT_EQ(marksText(StudentMarksPage::_cardValues(entry).firstSemesterAverage), marksText(GetParam().expected));
}

// 75 and 80 have the mean 77.5, shown as 78; 75 and 76 have 75.5, shown as 76. Each month is read
// as a whole number first: "79.5" is read as 80, and with 80 the mean is 80. When one month is
// blank, unparsable or missing the average is none, and the other month is not used alone.
INSTANTIATE_TEST_SUITE_P(Months, StudentMarksSemesterAverage, ::testing::Values(
    SemesterCase{"halfRoundsUp", 75, 80, 78},
    SemesterCase{"wholeMean", 75, 76, 76},
    SemesterCase{"textMonthReadRounded", u"79.5"_s, 80, 80},
    SemesterCase{"numberMonthReadRounded", 84.5, 85, 85},
    SemesterCase{"blankMonth", u" "_s, 80, std::nullopt},
    SemesterCase{"unparsableMonth", u"x"_s, 80, std::nullopt},
    SemesterCase{"missingMonth", QVariant(), 80, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StudentMarksAverages, ThreeValuesRoundHalfUpAndNeedEveryInput)
{
    // The sum is 212, and a third of it lies above the half, so it rounds up; the next line's sum
    // of 211 stays below the half and rounds down.
    EXPECT_EQ(StudentMarksPage::_average3(70, 71, 71), 71);  // 70.67
    EXPECT_EQ(StudentMarksPage::_average3(70, 70, 71), 70);  // 70.33
    // One missing input empties the whole result; the mean is not taken over the two that are
    // left.
    EXPECT_EQ(StudentMarksPage::_average3(70, std::nullopt, 71), std::nullopt);
    // 0 is a real mark and counts as an input: the mean of 0 and 1 is 0.5, which rounds up to 1.
    EXPECT_EQ(StudentMarksPage::_average2(0, 1), 1);
    EXPECT_EQ(StudentMarksPage::_average2(std::nullopt, 1), std::nullopt);
}

TEST(StudentMarksAverages, WholeYearFollowsTheKindsAndGivesTheLevel)
{
    // Every input is present, so each step can be computed: 80 and 90 give 85, 60 and 71 give 66,
    // then 85, 70 and 66 give 74, and 74 with the exam's 100 gives 87. The stored final average
    // and level contradict this on purpose, to show which side wins.
    const QVariantMap entry{{u"f1Month1"_s, 80}, {u"f1Month2"_s, 90}, {u"midYear"_s, 70},
                            {u"f2Month1"_s, 60}, {u"f2Month2"_s, 71}, {u"finalExam"_s, 100},
                            {u"finalAverage"_s, 12}, {u"level"_s, u"راسب"_s}};
    const StudentMarksCardValues v = StudentMarksPage::_cardValues(entry);
    EXPECT_EQ(v.firstSemesterAverage, 85);
    EXPECT_EQ(v.secondSemesterAverage, 66);   // 65.5
    EXPECT_EQ(v.annualPursuit, 74);           // 73.67
    EXPECT_EQ(v.finalAverage, 87);            // computed wins over the stored 12
    EXPECT_EQ(v.shownFinal, 87);
    EXPECT_EQ(v.levelWord, u"جيد جداً"_s);     // the stored level is not read
}

TEST(StudentMarksAverages, StoredResultsStandInWhenOnlyOneMonthIsEntered)
{
    // With one month there is no first semester mean, so the stored 72 is used. The annual pursuit
    // has no mid-year or second semester to work from and falls back to its stored value, here a
    // text that is read as 74. The final average has no exam mark and falls back to 76.
    const StudentMarksCardValues stored = StudentMarksPage::_cardValues(
        {{u"f1Month1"_s, 70}, {u"firstSemesterAverage"_s, 72}, {u"annualPursuit"_s, u"74"_s}, {u"finalAverage"_s, 76}});
    EXPECT_EQ(stored.f1Month1, 70);
    EXPECT_EQ(stored.firstSemesterAverage, 72);
    // Neither months nor a stored average exist for this semester, so it stays empty while the
    // results that depend on it still come from the store.
    EXPECT_EQ(stored.secondSemesterAverage, std::nullopt);
    EXPECT_EQ(stored.annualPursuit, 74);
    EXPECT_EQ(stored.finalAverage, 76);
    EXPECT_EQ(stored.shownFinal, 76);
    EXPECT_EQ(stored.levelWord, u"جيد"_s);

    // The same single month with no stored results: nothing can be computed or taken over, so the
    // averages stay none and the level is an empty text, not the word for failing.
    const StudentMarksCardValues bare = StudentMarksPage::_cardValues({{u"f1Month1"_s, 70}});
    EXPECT_EQ(bare.firstSemesterAverage, std::nullopt);
    EXPECT_EQ(bare.annualPursuit, std::nullopt);
    EXPECT_EQ(bare.shownFinal, std::nullopt);
    EXPECT_TRUE(bare.levelWord.isEmpty());
}

// --- a committee decision ----------------------------------------------------------------------

struct DecisionCase
{
    const char *name;
    QVariantMap entry;
    // Whether the decision counts. The three marks below are checked on their own, because the
    // average before the decision and the points are filled even when this is false.
    bool holds;
    Marks pre, points, shown;
    // True only when a decision holds and moves the final average; a decision that leaves the
    // number as it was expects false.
    bool changes;
    QString level;
};

class StudentMarksDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(StudentMarksDecision, ShowsTheDecisionOnlyWhenItIsTheBooleanTrue)
{
    // All the expectations run on one set of card values, so a case also pins how the flag, the
    // marks and the level word agree with each other.
    const DecisionCase &c = GetParam();
    const StudentMarksCardValues v = StudentMarksPage::_cardValues(c.entry);
    EXPECT_EQ(v.decisionHolds, c.holds);
    EXPECT_EQ(marksText(v.preDecisionAverage), marksText(c.pre));
    EXPECT_EQ(marksText(v.points), marksText(c.points));
    EXPECT_EQ(marksText(v.shownFinal), marksText(c.shown));
    EXPECT_EQ(v.decisionChangesFinal(), c.changes);
    EXPECT_EQ(v.levelWord, c.level);
}

// Annual pursuit 40 and final exam 50 compute a final average of 45.
const QVariantMap kFailingYear{{u"firstSemesterAverage"_s, 40}, {u"midYear"_s, 40}, {u"secondSemesterAverage"_s, 40},
                               {u"finalExam"_s, 50}, {u"finalAverage"_s, 50}};

// The base is taken by value, so the shared year stays unchanged from case to case. A field with a
// key that the base already has replaces the base's value.
QVariantMap withFields(QVariantMap base, const QVariantMap &fields)
{
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The base year computes 45 but stores 50, which tells the sources apart. A text "true" is no
// decision, so the computed 45 is shown with the failing word. With a decision but no decision
// average, the stored 50 is shown. With no original average, the computed 45 serves as the one
// before the decision; when the record gives 50 as the original, that 50 wins over the computed
// 45. Missing points do not cancel a decision.
INSTANTIATE_TEST_SUITE_P(Decisions, StudentMarksDecision, ::testing::Values(
    DecisionCase{"raisedFrom45", withFields(kFailingYear, {{u"decisionApplied"_s, true},
        {u"decisionOriginalFinalAverage"_s, 45}, {u"decisionFinalAverage"_s, 50}, {u"decisionPointsApplied"_s, 5}}),
        true, 45, 5, 50, true, u"مقبول"_s},
    DecisionCase{"preDecisionEqualsFinal", withFields(kFailingYear, {{u"decisionApplied"_s, true},
        {u"decisionOriginalFinalAverage"_s, 50}, {u"decisionFinalAverage"_s, 50}, {u"decisionPointsApplied"_s, 5}}),
        true, 50, 5, 50, false, u"مقبول"_s},
    DecisionCase{"textFlagIsNoDecision", withFields(kFailingYear, {{u"decisionApplied"_s, u"true"_s},
        {u"decisionOriginalFinalAverage"_s, 45}, {u"decisionFinalAverage"_s, 50}, {u"decisionPointsApplied"_s, 5}}),
        false, 45, 5, 45, false, u"راسب"_s},
    DecisionCase{"noDecisionFinalFallsToStored", withFields(kFailingYear, {{u"decisionApplied"_s, true},
        {u"decisionPointsApplied"_s, u"5"_s}}),
        true, 45, 5, 50, true, u"مقبول"_s},
    DecisionCase{"noPoints", withFields(kFailingYear, {{u"decisionApplied"_s, true}, {u"decisionFinalAverage"_s, 50}}),
        true, 45, std::nullopt, 50, true, u"مقبول"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- names ------------------------------------------------------------------------------------------

TEST(StudentMarksNames, FirstTextSkipsBlankAndNullTextsAndTrims)
{
    // An invalid variant, a blank text and the word "null" in either case, padded or not, are all
    // passed over. The first text left is returned trimmed, and the one after it is not reached.
    EXPECT_EQ(StudentMarksPage::_firstText({QVariant(), u"  "_s, u"null"_s, u" NULL "_s, u" رياضيات "_s, u"علوم"_s},
                                           u"مادة غير محددة"_s),
              u"رياضيات"_s);
    // No candidate is usable, so the fallback is returned.
    EXPECT_EQ(StudentMarksPage::_firstText({QVariant::fromValue(nullptr), u""_s}, u"مدرس المادة"_s), u"مدرس المادة"_s);
    // A number is a usable candidate too and comes back as its text.
    EXPECT_EQ(StudentMarksPage::_firstText({7}, u"x"_s), u"7"_s);
}

// --- quizzes ------------------------------------------------------------------------------------------

TEST(StudentQuizMarks, DropsEmptyAndNonMapQuizzesAndSortsUnreadableNumbersAsZero)
{
    // Six items go in and three come out: the empty map, the text and the number 5 are dropped.
    // The sort keys of the rest are 3, 0 for the unreadable "x" and 2 for the padded " 2 ", which
    // gives the order x, 2, 3.
    const QVariantMap document{{u"quizzes"_s, QVariantList{QVariantMap{{u"quizNumber"_s, 3}, {u"score"_s, 8}},
                                                           QVariantMap{}, u"quiz"_s, 5,
                                                           QVariantMap{{u"quizNumber"_s, u"x"_s}, {u"score"_s, 6}},
                                                           QVariantMap{{u"quizNumber"_s, u" 2 "_s}}}}};
    QStringList order;
    for (const QVariantMap &quiz : StudentQuizMarksView::_quizzesOf(document))
        order << quiz.value(u"quizNumber"_s).toString();
    // The quiz numbers come back as stored, padding included; the parsed number serves the sorting
    // alone.
    EXPECT_EQ(order, (QStringList{u"x"_s, u" 2 "_s, u"3"_s}));

    // A quizzes field that is a map and not a list counts as no quizzes, even if the map looks
    // like a quiz.
    EXPECT_TRUE(StudentQuizMarksView::_quizzesOf({{u"quizzes"_s, QVariantMap{{u"quizNumber"_s, 1}}}}).isEmpty());
    // Anything but a map gives an empty map, so a caller can look up keys without checking the
    // type first.
    EXPECT_TRUE(StudentQuizMarksView::_map(u"text"_s).isEmpty());
    EXPECT_EQ(StudentQuizMarksView::_map(QVariantMap{{u"a"_s, 1}}), (QVariantMap{{u"a"_s, 1}}));
}

TEST(StudentQuizMarks, EntriesTakeTopLevelNamesAndPutTheFocusedSubjectFirst)
{
    const QVariantList oneQuiz{QVariantMap{{u"quizNumber"_s, 1}}};
    // Each record names its subject and teacher under different keys, and the entries bring them
    // to subjectName and teacherName. The name inside the marks map must not appear. The last
    // record has only a section id: no section is read here, so it gets the two fallback names.
    const QList<QVariantMap> docs{
        {{u"materialName"_s, u"فيزياء"_s}, {u"teacherFullName"_s, u"أ. هدى"_s}, {u"quizzes"_s, oneQuiz}},
        {{u"subject"_s, u"أحياء"_s}, {u"enteredByName"_s, u"أ. علي"_s}, {u"quizzes"_s, oneQuiz},
         {u"marks"_s, QVariantMap{{u"subjectName"_s, u"لا يُقرأ"_s}}}},
        {{u"subjectName"_s, u"رياضيات"_s}, {u"f1Month1"_s, 90}},   // no quizzes: not listed
        {{u"sectionId"_s, u"sec1"_s}, {u"quizzes"_s, oneQuiz}},
    };
    QStringList names;
    // The focused subject is passed with padding and still matches the record's name.
    for (const QVariantMap &entry : StudentQuizMarksView::_entries(docs, u" فيزياء "_s))
        names << entry.value(u"subjectName"_s).toString() + u'|' + entry.value(u"teacherName"_s).toString();
    EXPECT_EQ(names, (QStringList{u"فيزياء|أ. هدى"_s, u"أحياء|أ. علي"_s, u"مادة غير محددة|مدرس المادة"_s}));
}

// --- the exam entries against the stand-in ---------------------------------------------------------

class StudentMarkSourcesTest : public StudentPortalTest
{
protected:
    // One section lies in the student's school and one in another, so the tests can tell a
    // readable section from a refused one. The note field is there to check that a student's read
    // leaves it out.
    void SetUp() override
    {
        StudentPortalTest::SetUp();
        profile = signInStudent(u"st_marks"_s, u"stu1"_s, u"sch1"_s);
        StandIn::seedDocument(u"sections"_s, u"sec1"_s, {{u"schoolId"_s, u"sch1"_s}, {u"subject"_s, u"علوم"_s},
                                                         {u"teacherName"_s, u"أ. سعد"_s}, {u"note"_s, u"خاص"_s}});
        StandIn::seedDocument(u"sections"_s, u"secOther"_s, {{u"schoolId"_s, u"sch2"_s}, {u"subject"_s, u"تاريخ"_s},
                                                             {u"teacherName"_s, u"أ. آخر"_s}});
    }
    QVariantMap profile;
};

TEST_F(StudentMarkSourcesTest, NamesComeFromTheRecordThenItsSectionThenTheFallbacks)
{
    // The records go through the sources in turn: names from the section, a section that does not
    // exist, a section of another school, and the record's own subject with the teacher from its
    // marks map, which win over the section's names.
    const QList<QVariantMap> docs{
        {{u"studentId"_s, u"stu1"_s}, {u"subjectSectionId"_s, u"sec1"_s}, {u"marks"_s, QVariantMap{{u"f1Month1"_s, 80}}}},
        {{u"studentId"_s, u"stu1"_s}, {u"sectionId"_s, u"gone"_s}, {u"marks"_s, QVariantMap{{u"midYear"_s, 60}}}},
        {{u"studentId"_s, u"stu1"_s}, {u"subjectSectionId"_s, u"secOther"_s}, {u"marks"_s, QVariantMap{{u"finalExam"_s, 70}}}},
        {{u"studentId"_s, u"stu1"_s}, {u"subjectName"_s, u" لغة عربية "_s}, {u"subjectSectionId"_s, u"sec1"_s},
         {u"marks"_s, QVariantMap{{u"f2Month1"_s, 50}, {u"teacherName"_s, u"أ. منى"_s}}}},
        // kinds at the top level of a record without a marks map
        {{u"studentId"_s, u"stu1"_s}, {u"subject"_s, u"إنجليزي"_s}, {u"f1Month1"_s, u"88"_s}},
        // quizzes only, and blank kinds: not an exam subject
        {{u"studentId"_s, u"stu1"_s}, {u"subjectName"_s, u"رسم"_s},
         {u"marks"_s, QVariantMap{{u"f1Month1"_s, u" "_s}, {u"midYear"_s, QVariant::fromValue(nullptr)}}},
         {u"quizzes"_s, QVariantList{QVariantMap{{u"quizNumber"_s, 1}}}}},
    };
    QStringList names;
    // Loading may have to read sections from the backend, so the result comes later and has to be
    // waited for.
    for (const QVariantMap &entry : wait(StudentMarksPage::_loadMarkSources(docs, QString()))) {
        names << entry.value(u"subjectName"_s).toString() + u'|' + entry.value(u"teacherName"_s).toString();
        // Both keys must carry the same resolved name, whichever of them the record used.
        EXPECT_EQ(entry.value(u"subject"_s), entry.value(u"subjectName"_s));
    }
    // A section of another school is not the student's to read: it counts as missing.
    EXPECT_EQ(names, (QStringList{u"إنجليزي|مدرس المادة"_s, u"علوم|أ. سعد"_s, u"لغة عربية|أ. منى"_s,
                                  u"مادة غير محددة|مدرس المادة"_s, u"مادة غير محددة|مدرس المادة"_s}));
}

TEST_F(StudentMarkSourcesTest, EntriesMergeTheMarkMapUnderTheRecordAndPutTheFocusFirst)
{
    // The focused subject stands second here, so it has to move to the front; the other two follow
    // in name order.
    const QList<QVariantMap> docs{
        {{u"subjectName"_s, u"أحياء"_s}, {u"finalAverage"_s, 1},
         {u"marks"_s, QVariantMap{{u"f1Month1"_s, 80}, {u"finalAverage"_s, 77}, {u"decisionApplied"_s, true}}}},
        {{u"subjectName"_s, u"رياضيات"_s}, {u"marks"_s, QVariantMap{{u"finalExam"_s, 90}}}},
        {{u"subjectName"_s, u"تاريخ"_s}, {u"marks"_s, QVariantMap{{u"finalExam"_s, 90}}}},
    };
    const QList<QVariantMap> entries = wait(StudentMarksPage::_loadMarkSources(docs, u" رياضيات"_s));
    // Stops the test here on a wrong count, since the lines below index the list.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].value(u"subject"_s).toString(), u"رياضيات"_s);
    EXPECT_EQ(entries[1].value(u"subject"_s).toString(), u"أحياء"_s);
    EXPECT_EQ(entries[2].value(u"subject"_s).toString(), u"تاريخ"_s);
    // the record's own field is written over the mark map's
    EXPECT_EQ(entries[1].value(u"finalAverage"_s), QVariant(1));
    // The record has no such field of its own, so the mark map's value comes through, as does the
    // month's below.
    EXPECT_EQ(entries[1].value(u"decisionApplied"_s), QVariant(true));
    EXPECT_EQ(entries[1].value(u"f1Month1"_s), QVariant(80));
}

TEST_F(StudentMarkSourcesTest, AFailedSectionReadFailsTheLoad)
{
    // The record has no subject name of its own, so the load needs the section and cannot avoid
    // the failing read.
    const QList<QVariantMap> docs{
        {{u"subjectSectionId"_s, u"sec1"_s}, {u"marks"_s, QVariantMap{{u"f1Month1"_s, 80}}}}};
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    // A section that is missing leads to the fallback names, but a read that fails must fail the
    // load, or a server error would look like a subject without a name.
    EXPECT_FALSE(backendErrorOf(StudentMarksPage::_loadMarkSources(docs, QString())).isEmpty());
}

TEST_F(StudentMarkSourcesTest, TheStudentReadsItsOwnMarksAndOnlyTheNamesOfItsSchoolsSections)
{
    // The stored student id is padded, and the record still counts as the student's own.
    StandIn::seedDocument(u"marks"_s, u"m-own"_s, {{u"studentId"_s, u" stu1 "_s}, {u"subjectName"_s, u"علوم"_s}});
    StandIn::seedDocument(u"marks"_s, u"m-other"_s, {{u"studentId"_s, u"stu2"_s}, {u"subjectName"_s, u"علوم"_s}});
    QStringList ids;
    // The call names no student, yet only the student's own record may come back.
    for (const QVariantMap &m : wait(NorvoDocumentStore::all(u"marks"_s)))
        ids << m.value(u"_documentId"_s).toString();
    EXPECT_EQ(ids, (QStringList{u"m-own"_s}));

    const auto section = wait(NorvoDocumentStore::get(u"sections"_s, u"sec1"_s));
    ASSERT_TRUE(section.has_value());
    EXPECT_EQ(section->value(u"subject"_s).toString(), u"علوم"_s);
    // The section is readable but reduced: its subject arrives and its note does not.
    EXPECT_FALSE(section->contains(u"note"_s));
    EXPECT_FALSE(wait(NorvoDocumentStore::get(u"sections"_s, u"secOther"_s)).has_value());

    // A student can read the record but not write it. The stored document is checked as well as
    // the error, so a write that reports failure yet changes the mark would be caught.
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"marks"_s, u"m-own"_s, {{u"f1Month1"_s, 100}})).isEmpty());
    EXPECT_FALSE(stored(u"marks"_s, u"m-own"_s).contains(u"f1Month1"_s));
}

} // namespace
