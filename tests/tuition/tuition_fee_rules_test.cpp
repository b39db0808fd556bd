#include "tuition/dovrane_tuition_utils.h"

#include <QVariantMap>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

struct AmountCase
{
    const char *name;
    QVariant stored;
    double amount;
};

void PrintTo(const AmountCase &c, std::ostream *os) { *os << c.name; }

class LenientAmount : public ::testing::TestWithParam<AmountCase> {};

TEST_P(LenientAmount, ReadsTheStoredValue)
{
    const double value = DovraneTuitionUtils::amount(GetParam().stored);
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_DOUBLE_EQ(value, GetParam().amount);
}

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
    double gross, paid, discount, net, remaining;
};

void PrintTo(const FeeCase &c, std::ostream *os) { *os << c.name; }

QVariantMap feeRecord(QVariant fee, QVariant enabled, QVariant type, QVariant value, QVariant paid = {})
{
    QVariantMap record;
    const auto put = [&record](const QString &key, const QVariant &v) {
        if (v.isValid())
            record.insert(key, v);
    };
    put(u"tuitionFee"_s, fee);
    put(u"tuitionDiscountEnabled"_s, enabled);
    put(u"tuitionDiscountType"_s, type);
    put(u"tuitionDiscountValue"_s, value);
    put(u"tuitionPaid"_s, paid);
    return record;
}

class FeeRules : public ::testing::TestWithParam<FeeCase> {};

TEST_P(FeeRules, WorkOutTheStudentsAmounts)
{
    const FeeCase &c = GetParam();
    EXPECT_DOUBLE_EQ(DovraneTuitionUtils::grossFee(c.student), c.gross);
    EXPECT_DOUBLE_EQ(DovraneTuitionUtils::paid(c.student), c.paid);
    EXPECT_DOUBLE_EQ(DovraneTuitionUtils::discountAmount(c.student), c.discount);
    EXPECT_DOUBLE_EQ(DovraneTuitionUtils::netFee(c.student), c.net);
    EXPECT_DOUBLE_EQ(DovraneTuitionUtils::remaining(c.student), c.remaining);
}

const QVariant on(true);
const QVariant percent(u"percent"_s);
const QVariant fixed(u"amount"_s);

INSTANTIATE_TEST_SUITE_P(Records, FeeRules, ::testing::Values(
    FeeCase{"noTuitionField", {}, 0, 0, 0, 0, 0},
    FeeCase{"feeAsTextWithBlanks", feeRecord(u" 800 "_s, {}, {}, {}), 800, 0, 0, 800, 800},
    FeeCase{"feeWithThousandsSeparator", feeRecord(u"1,500"_s, on, percent, 10), 0, 0, 0, 0, 0},
    FeeCase{"switchFalse", feeRecord(800, false, percent, 50), 800, 0, 0, 800, 800},
    FeeCase{"switchMissing", feeRecord(800, {}, percent, 50), 800, 0, 0, 800, 800},
    FeeCase{"switchAsText", feeRecord(800, u"true"_s, percent, 50), 800, 0, 0, 800, 800},
    FeeCase{"switchAsOne", feeRecord(800, 1, percent, 50), 800, 0, 0, 800, 800},
    FeeCase{"percentQuarter", feeRecord(800, on, percent, 25), 800, 0, 200, 600, 600},
    FeeCase{"percentAsText", feeRecord(800, on, percent, u"25"_s), 800, 0, 200, 600, 600},
    FeeCase{"percentOverHundred", feeRecord(800, on, percent, 150), 800, 0, 800, 0, 0},
    FeeCase{"percentNegative", feeRecord(800, on, percent, -10), 800, 0, 0, 800, 800},
    FeeCase{"amountWithinFee", feeRecord(800, on, fixed, 150), 800, 0, 150, 650, 650},
    FeeCase{"amountOverFee", feeRecord(800, on, fixed, 900), 800, 0, 800, 0, 0},
    FeeCase{"amountNegative", feeRecord(800, on, fixed, -50), 800, 0, 0, 800, 800},
    FeeCase{"typeOtherCase", feeRecord(800, on, u"Percent"_s, 50), 800, 0, 0, 800, 800},
    FeeCase{"typeWithBlank", feeRecord(800, on, u"percent "_s, 50), 800, 0, 0, 800, 800},
    FeeCase{"typeEmpty", feeRecord(800, on, u""_s, 50), 800, 0, 0, 800, 800},
    FeeCase{"typeMissing", feeRecord(800, on, {}, 50), 800, 0, 0, 800, 800},
    FeeCase{"typeOtherWord", feeRecord(800, on, u"fixed"_s, 50), 800, 0, 0, 800, 800},
    FeeCase{"negativeFee", feeRecord(-500, on, fixed, 100), -500, 0, 0, 0, 0},
    FeeCase{"partlyPaid", feeRecord(800, on, percent, 25, 250), 800, 250, 200, 600, 350},
    FeeCase{"overpaid", feeRecord(800, on, percent, 25, 700), 800, 700, 200, 600, 0},
    FeeCase{"refundedBelowZero", feeRecord(800, {}, {}, {}, -100), 800, -100, 0, 800, 900},
    FeeCase{"keptExact", feeRecord(1000.5, on, fixed, 0.25, 0.25), 1000.5, 0.25, 0.25, 1000.25, 1000},
    FeeCase{"feeNaNText", feeRecord(u"NaN"_s, on, fixed, 100, 50), 0, 50, 0, 0, 0},
    FeeCase{"feeInfinityText", feeRecord(u"Infinity"_s, on, percent, 10), 0, 0, 0, 0, 0},
    FeeCase{"paidInfinityText", feeRecord(800, {}, {}, {}, u"Infinity"_s), 800, 0, 0, 800, 800},
    FeeCase{"discountValueNaN", feeRecord(800, on, fixed, u"NaN"_s), 800, 0, 0, 800, 800}),
    [](const ::testing::TestParamInfo<FeeCase> &info) { return std::string(info.param.name); });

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
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(DovraneTuitionUtils::calculateDiscountAmount(c.type, c.base, c.value), c.discount)
            << c.type.toStdString() << " " << c.base << " " << c.value;
}

} // namespace
