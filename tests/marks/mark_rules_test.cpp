/*
 * Checks the mark arithmetic of a school year on hand-built maps, with no window or store.
 * `fullYear()` supplies six marks whose results are known, and the tests then remove, zero or
 * retype single marks to see which results vanish or change. `recalculate` writes its results into
 * the map it was given, so calling it twice on one map also shows what survives from the earlier
 * call. `MarkCalculator` works out the same results from a record and returns them as optionals.
 * The two read odd stored values differently, so their tables must not be merged.
 */
#include "ui_fixture.h"

#include "marks/mark_rules.h"

namespace {

// The marks give both halves and thirds: 70 and 75 average 72.5, and the annual sum is 218.
// Changing a mark here shifts the expected numbers in several tests.
QVariantMap fullYear()
{
    return {{u"f1Month1"_s, 80}, {u"f1Month2"_s, 90}, {u"midYear"_s, 60},
            {u"f2Month1"_s, 70}, {u"f2Month2"_s, 75}, {u"finalExam"_s, 50}};
}

// A flag such as `decisionApplied`, which is no mark, must come through the recalculation
// untouched.
TEST(MarkEntryRules, AFullYearGivesEveryResultAndTheMonthTotals)
{
    QVariantMap marks = fullYear();
    marks.insert(u"decisionApplied"_s, true);
    MarkEntryRules::recalculate(marks);
    EXPECT_EQ(marks.value(u"firstSemesterAverage"_s), QVariant(85));
    EXPECT_EQ(marks.value(u"secondSemesterAverage"_s), QVariant(73)); // 72.5 rounds up
    EXPECT_EQ(marks.value(u"annualPursuit"_s), QVariant(73));         // 218 / 3
    EXPECT_EQ(marks.value(u"finalAverage"_s), QVariant(62));          // 61.5 rounds up
    EXPECT_EQ(marks.value(u"level"_s), QVariant(u"متوسط"_s));
    EXPECT_EQ(marks.value(u"f1Month1Total"_s), QVariant(80));
    EXPECT_EQ(marks.value(u"f1Month2Total"_s), QVariant(90));
    EXPECT_EQ(marks.value(u"f2Month1Total"_s), QVariant(70));
    EXPECT_EQ(marks.value(u"f2Month2Total"_s), QVariant(75));
    EXPECT_EQ(marks.value(u"decisionApplied"_s), QVariant(true));
}

// The first run stores results and totals, the second runs without `f1Month2`. A result that has
// lost an input must be removed, not left at its old value, while `f1Month2Total` stays at 90
// although its month is gone.
TEST(MarkEntryRules, ARemovedMonthTakesAwayWhatDependsOnItAndKeepsTheTotals)
{
    QVariantMap marks = fullYear();
    MarkEntryRules::recalculate(marks);
    marks.remove(u"f1Month2"_s);
    MarkEntryRules::recalculate(marks);
    for (const QString &gone : {u"firstSemesterAverage"_s, u"annualPursuit"_s, u"finalAverage"_s, u"level"_s})
        EXPECT_FALSE(marks.contains(gone)) << gone.toStdString();
    EXPECT_EQ(marks.value(u"f1Month1Total"_s), QVariant(80));
    EXPECT_EQ(marks.value(u"f1Month2Total"_s), QVariant(90));
    EXPECT_EQ(marks.value(u"secondSemesterAverage"_s), QVariant(73));
    EXPECT_EQ(marks.value(u"midYear"_s), QVariant(60));
}

// Real numbers round to the nearest whole with halves going away from zero, so -0.5 gives -1. A
// text counts only when it is a whole number after trimming, and a boolean is no mark.
TEST(MarkEntryRules, StoredValuesAreReadAsWholeNumbersOrNone)
{
    struct Case { QVariant stored; std::optional<int> whole; };
    const Case cases[] = {
        {QVariant(84.5), 85},       {QVariant(84.49), 84},       {QVariant(qlonglong(84)), 84},
        {QVariant(u"84"_s), 84},    {QVariant(u" 84 "_s), 84},   {QVariant(u"84.5"_s), std::nullopt},
        {QVariant(u""_s), std::nullopt}, {QVariant(), std::nullopt}, {QVariant(u"abc"_s), std::nullopt},
        {QVariant(-0.5), -1},       {QVariant(true), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarkEntryRules::wholeValue(c.stored), c.whole) << c.stored.toString().toStdString();

    QVariantMap marks = fullYear();
    marks.insert(u"f1Month1"_s, 84.5);      // read as 85
    marks.insert(u"f1Month2"_s, u"84"_s);   // read as 84
    MarkEntryRules::recalculate(marks);
    EXPECT_EQ(marks.value(u"firstSemesterAverage"_s), QVariant(85)); // 169 / 2 = 84.5
    EXPECT_EQ(marks.value(u"f1Month1"_s), QVariant(84.5)); // the kinds keep their stored form
    // The same 84.5 that counted as a real number is none as a text, so the average of 85 stored
    // by the previous run has to disappear.
    marks.insert(u"f1Month2"_s, u"84.5"_s);
    MarkEntryRules::recalculate(marks);
    EXPECT_FALSE(marks.contains(u"firstSemesterAverage"_s));
}

// Both sides of each limit are listed, so a limit moved by one fails: 90 has the top word and 89
// the next one down.
TEST(MarkEntryRules, LevelWordsByFinalAverage)
{
    const std::pair<int, QString> cases[] = {
        {100, u"ممتاز"_s}, {90, u"ممتاز"_s}, {89, u"جيد جداً"_s}, {80, u"جيد جداً"_s}, {79, u"جيد"_s},
        {70, u"جيد"_s},    {69, u"متوسط"_s}, {60, u"متوسط"_s},    {59, u"مقبول"_s},    {50, u"مقبول"_s},
        {49, u"راسب"_s},   {0, u"راسب"_s},
    };
    for (const auto &[average, word] : cases)
        EXPECT_EQ(MarkEntryRules::levelWord(average), word) << average;
}

// Blanks around the subject and the student id must go, or one student's marks would end up under
// two different record ids.
TEST(MarkEntryRules, RecordIdJoinsSectionTrimmedSubjectAndStudent)
{
    EXPECT_EQ(MarkEntryRules::recordId(u"sec1"_s, u"  رياضيات "_s, u" st 1"_s), u"sec1_رياضيات_st1"_s);
}

// `level` is a stored result and not one of the six kinds, so it has no label.
TEST(MarkKinds, SixKindsInChooserOrderWithTheirLabels)
{
    EXPECT_EQ(MarkKinds::keys(), (QStringList{u"f1Month1"_s, u"f1Month2"_s, u"midYear"_s, u"f2Month1"_s,
                                              u"f2Month2"_s, u"finalExam"_s}));
    EXPECT_EQ(MarkKinds::label(u"midYear"_s), u"نصف السنة"_s);
    EXPECT_EQ(MarkKinds::label(u"finalExam"_s), u"الامتحان النهائي"_s);
    EXPECT_TRUE(MarkKinds::label(u"level"_s).isEmpty());
}

// The shown results follow the rule of the stored ones: a missing mark makes every result built
// on it none ("-"), never an average that counts it as 0.
TEST(MarkCalculator, ShowsAResultOnlyWhenAllItsMarksAreThere)
{
    using Mark = std::optional<int>;
    struct Case
    {
        const char *what;
        QVariantMap record;
        Mark first, second, annual, final;
    };
    const QVariantMap year{{u"marks"_s, fullYear()}};
    QVariantMap noSecondMonth = fullYear();
    noSecondMonth.remove(u"f1Month2"_s);
    // With 0 the second term is (70 + 0) / 2 = 35, the annual (85 + 60 + 35) / 3 = 60 and the
    // final (60 + 50) / 2 = 55. Were 0 taken as missing, those three would be none.
    QVariantMap zeroMonth = fullYear();
    zeroMonth.insert(u"f2Month2"_s, 0);
    const Case cases[] = {
        {"an empty record", {}, {}, {}, {}, {}},
        {"only the final exam", {{u"marks"_s, QVariantMap{{u"finalExam"_s, 80}}}}, {}, {}, {}, {}},
        {"92 and a month never entered", {{u"marks"_s, QVariantMap{{u"f1Month1"_s, 92}, {u"midYear"_s, 45}}}},
         {}, {}, {}, {}},
        // 72.5 -> 73; (85 + 60 + 73) / 3 -> 73; (73 + 50) / 2 -> 62: each fed on already rounded.
        {"a full year", year, 85, 73, 73, 62},
        {"a full year without one month", {{u"marks"_s, noSecondMonth}}, {}, 73, {}, {}},
        {"a mark of 0 is a mark", {{u"marks"_s, zeroMonth}}, 85, 35, 60, 55},
        {"a blank text is no mark", {{u"f1Month1"_s, 80}, {u"f1Month2"_s, u" "_s}}, {}, {}, {}, {}},
        {"texts of whole numbers and halves of real numbers",
         {{u"f1Month1"_s, u" 84 "_s}, {u"f1Month2"_s, 84.5}}, 85, {}, {}, {}},          // (84 + 85) / 2
        {"a text with a fraction is read rounded", {{u"f1Month1"_s, u"84.6"_s}, {u"f1Month2"_s, 80}}, 83, {}, {}, {}},
        {"a word is no mark", {{u"f1Month1"_s, u"غائب"_s}, {u"f1Month2"_s, 80}}, {}, {}, {}, {}},
        // The marks map holds the key: it wins; it lacks it: the top level.
        {"the map first, else the top level",
         {{u"marks"_s, QVariantMap{{u"f1Month1"_s, 70}}}, {u"f1Month1"_s, 10}, {u"f1Month2"_s, 75}}, 73, {}, {}, {}},
    };
    // The four results are checked apart because a gap travels only forward: without `f1Month2`
    // the second term still gives 73, while the annual and final averages are none.
    for (const Case &c : cases) {
        EXPECT_EQ(MarkCalculator::firstTermAverage(c.record), c.first) << c.what;
        EXPECT_EQ(MarkCalculator::secondTermAverage(c.record), c.second) << c.what;
        EXPECT_EQ(MarkCalculator::annualAverage(c.record), c.annual) << c.what;
        EXPECT_EQ(MarkCalculator::finalAverage(c.record), c.final) << c.what;
    }

    // The same results as the entry rules store.
    QVariantMap stored = fullYear();
    // Both ways of calculating must reach 62, or a screen would show another average than the
    // stored one.
    MarkEntryRules::recalculate(stored);
    EXPECT_EQ(QVariant(*MarkCalculator::finalAverage(year)), stored.value(u"finalAverage"_s));
}

TEST(MarkCalculator, FormatsNoMarkAsDashAndZeroAsZero)
{
    EXPECT_EQ(MarkCalculator::formatMark(std::nullopt), u"-"_s);
    EXPECT_EQ(MarkCalculator::formatMark(0), u"0"_s);
    EXPECT_EQ(MarkCalculator::formatMark(100), u"100"_s);
    // An empty list has nothing to divide by and gives none, as does a list with a single gap.
    EXPECT_EQ(MarkCalculator::average({}), std::nullopt);
    EXPECT_EQ(MarkCalculator::average({70, 71, 71}), 71); // 70.67
    EXPECT_EQ(MarkCalculator::average({70, std::nullopt}), std::nullopt);
}

TEST(MarkCalculator, RoundsHalvesUp)
{
    // -0.5 goes up to 0 here, whereas `MarkEntryRules::wholeValue` turns it into -1.
    const std::pair<double, double> cases[] = {{84.5, 85}, {84.49, 84}, {72.67, 73}, {-0.5, 0}, {0.4, 0}};
    for (const auto &[value, rounded] : cases)
        EXPECT_EQ(MarkCalculator::roundHalfUp(value), rounded) << value;
}

} // namespace
