/*
 * Checks the fee arithmetic of students' records: how a stored value is read as an amount, what
 * one record owes, what a set of records adds up to, and the discount formula by itself. Most
 * checks are tables of cases fed to a parameterised test, with the expected numbers written beside
 * the input. Records are built in memory as the variant maps that the functions take, so no
 * session or database is involved and the tests can run in any order. The groups build on each
 * other: a failure in reading amounts will usually show again in the figures and the totals.
 */
#include "tuition/dovrane_tuition_utils.h"

#include <QVariantMap>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The stored value is a QVariant because its type is part of the case: a number, a text, a
// boolean, a list and an invalid variant all go through the same call.
struct AmountCase
{
    const char *name;
    QVariant stored;
    double amount;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failing case would be printed as raw bytes.
void PrintTo(const AmountCase &c, std::ostream *os) { *os << c.name; }

class LenientAmount : public ::testing::TestWithParam<AmountCase> {};

TEST_P(LenientAmount, ReadsTheStoredValue)
{
    const double value = DovraneTuitionUtils::amount(GetParam().stored);
    // Asked separately so that a NaN or an infinity is reported as such and not just as a wrong
    // amount.
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_DOUBLE_EQ(value, GetParam().amount);
}

// A text counts only when the whole of it, blanks at the ends aside, is a number: "25E-1" gives
// 2.5, but "1,500" gives 0, neither 1 nor 1500. Booleans give 0 although QVariant itself would
// convert true to 1. The names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, LenientAmount, ::testing::Values(
    AmountCase{"integer", QVariant(qlonglong(750000)), 750000},
    AmountCase{"int", QVariant(12), 12},
    AmountCase{"real", QVariant(99.75), 99.75},
    AmountCase{"negativeNumber", QVariant(-250.5), -250.5},
    AmountCase{"null", QVariant(), 0},
    AmountCase{"emptyText", QVariant(u""_s), 0},
    AmountCase{"blanksAround", QVariant(u"  750 \t"_s), 750},
    AmountCase{"signedFraction", QVariant(u"-12.5"_s), -12.5},
    AmountCase{"plusSign", QVariant(u"+40"_s), 40},
    AmountCase{"leadingPoint", QVariant(u".5"_s), 0.5},
    AmountCase{"exponent", QVariant(u"1e3"_s), 1000},
    AmountCase{"negativeExponent", QVariant(u"25E-1"_s), 2.5},
    AmountCase{"thousandsSeparator", QVariant(u"1,500"_s), 0},
    AmountCase{"currencyWord", QVariant(u"1500 د.ع"_s), 0},
    AmountCase{"letters", QVariant(u"abc"_s), 0},
    AmountCase{"hexadecimal", QVariant(u"0x10"_s), 0},
    AmountCase{"booleanTrue", QVariant(true), 0},
    AmountCase{"booleanFalse", QVariant(false), 0},
    AmountCase{"list", QVariant(QVariantList{5}), 0},
    // Not finite: counted as nothing rather than spreading through every sum.
    AmountCase{"textNaN", QVariant(u"NaN"_s), 0},
    AmountCase{"textInfinity", QVariant(u"Infinity"_s), 0},
    AmountCase{"textMinusInfinity", QVariant(u"-Infinity"_s), 0},
    AmountCase{"textInf", QVariant(u"inf"_s), 0},
    AmountCase{"hugeExponent", QVariant(u"1e400"_s), 0},
    AmountCase{"numberNaN", QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
    AmountCase{"numberInfinity", QVariant(std::numeric_limits<double>::infinity()), 0}),
    [](const ::testing::TestParamInfo<AmountCase> &info) { return std::string(info.param.name); });

struct FeeCase
{
    const char *name;
    QVariantMap student;
    // Gross and paid are expected as stored, even below zero; discount, net and remaining do not
    // go under zero.
    double gross, paid, discount, net, remaining;
};

void PrintTo(const FeeCase &c, std::ostream *os) { *os << c.name; }

// An argument given as {} leaves its key out of the record, which is a different case from a
// stored false or empty text. Payments are left out unless given.
QVariantMap tuitionFeeRecord(QVariant fee, QVariant enabled, QVariant type, QVariant value, QVariant paid = {})
{
    QVariantMap record;
    const auto put = [&record](const QString &key, const QVariant &v) {
        if (v.isValid())
            record.insert(key, v);
    };
    // These keys must match the ones the fee functions look up: under a misspelt key the value
    // would count as missing, and a case expecting zero would still pass.
    put(u"tuitionFee"_s, fee);
    put(u"tuitionDiscountEnabled"_s, enabled);
    put(u"tuitionDiscountType"_s, type);
    put(u"tuitionDiscountValue"_s, value);
    put(u"tuitionPaid"_s, paid);
    return record;
}

class FeeRules : public ::testing::TestWithParam<FeeCase> {};

// With a fee of 800, 25 percent off and 250 paid, the discount is 200, the net fee 600 and 350
// remains. With 700 paid the remainder is 0, not -100.
TEST_P(FeeRules, WorkOutTheStudentsAmounts)
{
    const FeeCase &c = GetParam();
    EXPECT_DOUBLE_EQ(DovraneTuitionUtils::grossFee(c.student), c.gross);
    EXPECT_DOUBLE_EQ(DovraneTuitionUtils::paid(c.student), c.paid);
    EXPECT_DOUBLE_EQ(DovraneTuitionUtils::discountAmount(c.student), c.discount);
    EXPECT_DOUBLE_EQ(DovraneTuitionUtils::netFee(c.student), c.net);
    EXPECT_DOUBLE_EQ(DovraneTuitionUtils::remaining(c.student), c.remaining);
    // The figures of one student are the same rules at once.
    const DovraneTuitionUtils::Figures f = DovraneTuitionUtils::figures(c.student);
    EXPECT_DOUBLE_EQ(f.grossFee, c.gross);
    EXPECT_DOUBLE_EQ(f.paid, c.paid);
    EXPECT_DOUBLE_EQ(f.discount, c.discount);
    EXPECT_DOUBLE_EQ(f.netFee, c.net);
    EXPECT_DOUBLE_EQ(f.remaining, c.remaining);
}

// A real boolean: the text "true" and the number 1 in the same field leave the discount off.
const QVariant kDiscountOn(true);
// The type is compared exactly, so "Percent" with a capital gives no discount.
const QVariant kPercent(u"percent"_s);
// The stored word for a fixed discount is "amount"; "fixed" is not recognised and takes nothing
// off.
const QVariant kFixedAmount(u"amount"_s);

// A discount is held between zero and the fee: 150 percent of 800 would be 1200 and is cut to 800,
// while -10 percent gives 0. A negative paid total raises the debt, 800 - (-100) = 900. Nothing is
// rounded at this stage: 1000.5 less 0.25 is 1000.25, and 0.25 paid leaves 1000.
INSTANTIATE_TEST_SUITE_P(Records, FeeRules, ::testing::Values(
    FeeCase{"noTuitionField", {}, 0, 0, 0, 0, 0},
    FeeCase{"feeAsTextWithBlanks", tuitionFeeRecord(u" 800 "_s, {}, {}, {}), 800, 0, 0, 800, 800},
    FeeCase{"feeWithThousandsSeparator", tuitionFeeRecord(u"1,500"_s, kDiscountOn, kPercent, 10), 0, 0, 0, 0, 0},
    FeeCase{"switchFalse", tuitionFeeRecord(800, false, kPercent, 50), 800, 0, 0, 800, 800},
    FeeCase{"switchMissing", tuitionFeeRecord(800, {}, kPercent, 50), 800, 0, 0, 800, 800},
    FeeCase{"switchAsText", tuitionFeeRecord(800, u"true"_s, kPercent, 50), 800, 0, 0, 800, 800},
    FeeCase{"switchAsOne", tuitionFeeRecord(800, 1, kPercent, 50), 800, 0, 0, 800, 800},
    FeeCase{"percentQuarter", tuitionFeeRecord(800, kDiscountOn, kPercent, 25), 800, 0, 200, 600, 600},
    FeeCase{"percentAsText", tuitionFeeRecord(800, kDiscountOn, kPercent, u"25"_s), 800, 0, 200, 600, 600},
    FeeCase{"percentOverHundred", tuitionFeeRecord(800, kDiscountOn, kPercent, 150), 800, 0, 800, 0, 0},
    FeeCase{"percentNegative", tuitionFeeRecord(800, kDiscountOn, kPercent, -10), 800, 0, 0, 800, 800},
    FeeCase{"amountWithinFee", tuitionFeeRecord(800, kDiscountOn, kFixedAmount, 150), 800, 0, 150, 650, 650},
    FeeCase{"amountOverFee", tuitionFeeRecord(800, kDiscountOn, kFixedAmount, 900), 800, 0, 800, 0, 0},
    FeeCase{"amountNegative", tuitionFeeRecord(800, kDiscountOn, kFixedAmount, -50), 800, 0, 0, 800, 800},
    FeeCase{"typeOtherCase", tuitionFeeRecord(800, kDiscountOn, u"Percent"_s, 50), 800, 0, 0, 800, 800},
    FeeCase{"typeWithBlank", tuitionFeeRecord(800, kDiscountOn, u"kPercent "_s, 50), 800, 0, 0, 800, 800},
    FeeCase{"typeEmpty", tuitionFeeRecord(800, kDiscountOn, u""_s, 50), 800, 0, 0, 800, 800},
    FeeCase{"typeMissing", tuitionFeeRecord(800, kDiscountOn, {}, 50), 800, 0, 0, 800, 800},
    FeeCase{"typeOtherWord", tuitionFeeRecord(800, kDiscountOn, u"fixed"_s, 50), 800, 0, 0, 800, 800},
    FeeCase{"negativeFee", tuitionFeeRecord(-500, kDiscountOn, kFixedAmount, 100), -500, 0, 0, 0, 0},
    FeeCase{"partlyPaid", tuitionFeeRecord(800, kDiscountOn, kPercent, 25, 250), 800, 250, 200, 600, 350},
    FeeCase{"overpaid", tuitionFeeRecord(800, kDiscountOn, kPercent, 25, 700), 800, 700, 200, 600, 0},
    FeeCase{"refundedBelowZero", tuitionFeeRecord(800, {}, {}, {}, -100), 800, -100, 0, 800, 900},
    FeeCase{"keptExact", tuitionFeeRecord(1000.5, kDiscountOn, kFixedAmount, 0.25, 0.25), 1000.5, 0.25, 0.25, 1000.25, 1000},
    FeeCase{"feeNaNText", tuitionFeeRecord(u"NaN"_s, kDiscountOn, kFixedAmount, 100, 50), 0, 50, 0, 0, 0},
    FeeCase{"feeInfinityText", tuitionFeeRecord(u"Infinity"_s, kDiscountOn, kPercent, 10), 0, 0, 0, 0, 0},
    FeeCase{"paidInfinityText", tuitionFeeRecord(800, {}, {}, {}, u"Infinity"_s), 800, 0, 0, 800, 800},
    FeeCase{"discountValueNaN", tuitionFeeRecord(800, kDiscountOn, kFixedAmount, u"NaN"_s), 800, 0, 0, 800, 800}),
    [](const ::testing::TestParamInfo<FeeCase> &info) { return std::string(info.param.name); });

// --- The totals of a set of students

struct TotalsCase
{
    const char *name;
    QList<QVariantMap> students;
    double gross, discount, net, paid, remaining;
    // Students who have a net fee above zero and nothing left to pay. One whose whole fee is
    // discounted, or whose fee cannot be read, is not counted.
    int settled;
};

void PrintTo(const TotalsCase &c, std::ostream *os) { *os << c.name; }

class FeeTotals : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(FeeTotals, AddUpEachStudentsFigures)
{
    const TotalsCase &c = GetParam();
    const DovraneTuitionUtils::Totals t = DovraneTuitionUtils::totals(c.students);
    // Records without a readable fee still count as students.
    EXPECT_EQ(t.students, c.students.size());
    EXPECT_DOUBLE_EQ(t.grossFee, c.gross);
    EXPECT_DOUBLE_EQ(t.discount, c.discount);
    EXPECT_DOUBLE_EQ(t.netFee, c.net);
    EXPECT_DOUBLE_EQ(t.paid, c.paid);
    // The sum of each student's own remainder, not total net less total paid: 1000 paid on a fee
    // of 800 beside an unpaid 500 leaves 500, where subtracting the totals would give 300.
    EXPECT_DOUBLE_EQ(t.remaining, c.remaining);
    EXPECT_EQ(t.settled, c.settled);
}

// In the discount case the first student owes 300,000 - 100,000 = 200,000 and the second 4,000,000
// - 1,650,000 = 2,350,000, together 2,550,000. In the last case the unreadable fee adds nothing to
// gross, but its 20 still goes into the paid total: 500 + 20 = 520.
INSTANTIATE_TEST_SUITE_P(Students, FeeTotals, ::testing::Values(
    TotalsCase{"none", {}, 0, 0, 0, 0, 0, 0},
    // 1,500,000 less 80 % paid 300,000 of which 200,000 was refunded (the stored paid total has the
    // refund out), beside 4,000,000 paid 1,650,000.
    TotalsCase{"discountAndRefund",
               {tuitionFeeRecord(1500000, kDiscountOn, kPercent, 80, 100000), tuitionFeeRecord(4000000, {}, {}, {}, 1650000)},
               5500000, 1200000, 4300000, 1750000, 2550000, 0},
    TotalsCase{"surplusPaysNoOtherFee",
               {tuitionFeeRecord(800, {}, {}, {}, 1000), tuitionFeeRecord(500, {}, {}, {}, 0)}, 1300, 0, 1300, 1000, 500, 1},
    TotalsCase{"wholeFeeOff", {tuitionFeeRecord(800, kDiscountOn, kPercent, 100)}, 800, 800, 0, 0, 0, 0},
    TotalsCase{"paidInFullAfterDiscount",
               {tuitionFeeRecord(800, kDiscountOn, kFixedAmount, 300, 500), tuitionFeeRecord(u"abc"_s, {}, {}, {}, 20)},
               800, 300, 500, 520, 0, 1}),
    [](const ::testing::TestParamInfo<TotalsCase> &info) { return std::string(info.param.name); });

// A negative base leaves no room for a discount, so the result is 0 and not the negative base. An
// infinite value is read as nothing before the limit applies, which gives 0 and not the full 800.
TEST(CalculateDiscountAmount, KeepsTheDiscountWithinZeroAndTheBase)
{
    struct Case { QString type; double base, value, discount; };
    const Case cases[] = {
        {u"percent"_s, 800, 25, 200},   {u"percent"_s, 800, 150, 800}, {u"percent"_s, 800, -10, 0},
        {u"amount"_s, 800, 900, 800},   {u"amount"_s, 800, -1, 0},     {u"amount"_s, 800, 300, 300},
        {u"percent"_s, -800, 50, 0},    {u"amount"_s, -800, 50, 0},    {u"AMOUNT"_s, 800, 50, 0},
        {u"amount"_s, 800, std::numeric_limits<double>::infinity(), 0},
        {u"percent"_s, std::numeric_limits<double>::quiet_NaN(), 50, 0},
    };
    // One failing case does not stop the others; the streamed type, base and value tell which one
    // failed.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(DovraneTuitionUtils::calculateDiscountAmount(c.type, c.base, c.value), c.discount)
            << c.type.toStdString() << " " << c.base << " " << c.value;
}

} // namespace
