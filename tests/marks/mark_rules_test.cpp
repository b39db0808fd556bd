#include "ui_fixture.h"

#include "marks/mark_rules.h"

namespace {

QVariantMap fullYear()
{
    return {{u"f1Month1"_s, 80}, {u"f1Month2"_s, 90}, {u"midYear"_s, 60},
            {u"f2Month1"_s, 70}, {u"f2Month2"_s, 75}, {u"finalExam"_s, 50}};
}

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
    marks.insert(u"f1Month2"_s, u"84.5"_s);
    MarkEntryRules::recalculate(marks);
    EXPECT_FALSE(marks.contains(u"firstSemesterAverage"_s));
}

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

TEST(MarkEntryRules, RecordIdJoinsSectionTrimmedSubjectAndStudent)
{
    EXPECT_EQ(MarkEntryRules::recordId(u"sec1"_s, u"  رياضيات "_s, u" st 1"_s), u"sec1_رياضيات_st1"_s);
}

TEST(MarkKinds, SixKindsInChooserOrderWithTheirLabels)
{
    EXPECT_EQ(MarkKinds::keys(), (QStringList{u"f1Month1"_s, u"f1Month2"_s, u"midYear"_s, u"f2Month1"_s,
                                              u"f2Month2"_s, u"finalExam"_s}));
    EXPECT_EQ(MarkKinds::label(u"midYear"_s), u"نصف السنة"_s);
    EXPECT_EQ(MarkKinds::label(u"finalExam"_s), u"الامتحان النهائي"_s);
    EXPECT_TRUE(MarkKinds::label(u"level"_s).isEmpty());
}

TEST(MarkCalculator, MissingMarksCountAsZero)
{
    const QVariantMap empty;
    EXPECT_EQ(MarkCalculator::firstTermAverage(empty), 0);
    EXPECT_EQ(MarkCalculator::annualAverage(empty), 0);
    EXPECT_EQ(MarkCalculator::finalAverage(empty), 0);
    EXPECT_EQ(MarkCalculator::formatMark(MarkCalculator::finalAverage(empty)), u"-"_s);

    const QVariantMap onlyFinal{{u"marks"_s, QVariantMap{{u"finalExam"_s, 80}}}};
    EXPECT_EQ(MarkCalculator::firstTermAverage(onlyFinal), 0);
    EXPECT_EQ(MarkCalculator::secondTermAverage(onlyFinal), 0);
    EXPECT_EQ(MarkCalculator::annualAverage(onlyFinal), 0);
    EXPECT_EQ(MarkCalculator::finalAverage(onlyFinal), 40);
}

TEST(MarkCalculator, ReadsNumbersAndNumericTextsUnroundedAndFallsBackToTheTopLevel)
{
    const QVariantMap record{{u"marks"_s, QVariantMap{{u"f1Month1"_s, 84.6}, {u"f1Month2"_s, u"84.6"_s}}},
                             {u"midYear"_s, 70}, {u"f1Month1"_s, 10}};
    EXPECT_DOUBLE_EQ(MarkCalculator::firstMonthF1Total(record), 84.6); // the map wins over the top level
    EXPECT_DOUBLE_EQ(MarkCalculator::secondMonthF1Total(record), 84.6);
    EXPECT_DOUBLE_EQ(MarkCalculator::midYear(record), 70);            // not in the map: the top level
    EXPECT_EQ(MarkCalculator::firstTermAverage(record), 85);           // 84.6 rounds up
    EXPECT_EQ(MarkCalculator::markValue({{u"x"_s, u"not a number"_s}}, u"x"_s), 0);

    // The averages feed later averages already rounded: 72.5 -> 73, (85 + 60 + 73) / 3 -> 73.
    const QVariantMap year{{u"marks"_s, fullYear()}};
    EXPECT_EQ(MarkCalculator::secondTermAverage(year), 73);
    EXPECT_EQ(MarkCalculator::annualAverage(year), 73);
    EXPECT_EQ(MarkCalculator::finalAverage(year), 62);
}

TEST(MarkCalculator, FormatMarkRoundsHalfUpAndShowsZeroAsDash)
{
    const std::pair<double, QString> cases[] = {
        {0, u"-"_s}, {0.4, u"-"_s}, {0.5, u"1"_s}, {99.5, u"100"_s}, {84.49, u"84"_s}, {-3, u"-3"_s},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(MarkCalculator::formatMark(value), text) << value;
}

} // namespace
