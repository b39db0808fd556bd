/*
 * Exercises the folding of Arabic names, the rounding and grouping of amounts, and the reading of
 * payment dates kept in several forms. Names and amounts run as value tables, one test per row.
 * The date tests loop over their values inside a fixture that holds a fixed time zone, because
 * their expected times are built in local time.
 */
#include "services/firestore/timestamp.h"
#include "support/fixed_time_zone.h"
#include "utils/tuition_accounts_text.h"

#include <QDateTime>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct AccountsNameCase
{
    QString text;
    QString normalized;
};

class AccountsNameNormalization : public ::testing::TestWithParam<AccountsNameCase> {};

TEST_P(AccountsNameNormalization, FoldsTheWritingsOfOneName)
{
    EXPECT_EQ(TuitionAccountsText::_normalize(GetParam().text), GetParam().normalized)
        << GetParam().text.toStdString();
}

// Alef forms fold to bare alef, final taa marbuta to haa, alef maqsura to yaa; tatweel and short
// vowels go, and a whitespace run becomes one space. The superscript alef in the seventh row stays
// although the shadda beside it is removed.
INSTANTIATE_TEST_SUITE_P(Names, AccountsNameNormalization, ::testing::Values(
    AccountsNameCase{u"  أحمد  "_s, u"احمد"_s},
    AccountsNameCase{u"آمنة"_s, u"امنه"_s},
    AccountsNameCase{u"إسراء مُصطفى"_s, u"اسراء مصطفي"_s},
    AccountsNameCase{u"ٱلمؤمن"_s, u"المومن"_s},
    AccountsNameCase{u"هانئ"_s, u"هاني"_s},
    AccountsNameCase{u"محـــمد\t\n علي"_s, u"محمد علي"_s},
    AccountsNameCase{u"عَبْدُ اللّٰه"_s, u"عبد اللٰه"_s},
    AccountsNameCase{QString(), QString()}));

struct AccountsMoneyCase
{
    QVariant value;
    QString text;
};

class AccountsMoneyText : public ::testing::TestWithParam<AccountsMoneyCase> {};

TEST_P(AccountsMoneyText, RoundsAndGroups)
{
    EXPECT_EQ(TuitionAccountsText::_money(GetParam().value), GetParam().text);
}

// A half rounds away from zero here, so 2000000.5 gives 2,000,001. Numeric text is accepted, but
// text that already carries a comma counts as 0.
INSTANTIATE_TEST_SUITE_P(Amounts, AccountsMoneyText, ::testing::Values(
    AccountsMoneyCase{2000000.5, u"2,000,001"_s},
    AccountsMoneyCase{999.49, u"999"_s},
    AccountsMoneyCase{u"1500"_s, u"1,500"_s},
    AccountsMoneyCase{u"1,500"_s, u"0"_s},
    AccountsMoneyCase{QVariant(), u"0"_s},
    AccountsMoneyCase{-2500, u"-2,500"_s}));

class AccountsDateReading : public ::testing::Test
{
protected:
    FixedTimeZone zone;
};

TEST_F(AccountsDateReading, ReadsEveryStoredForm)
{
    const QDateTime noon(QDate(2024, 5, 7), QTime(12, 0), Qt::LocalTime);
    const qint64 ms = noon.toMSecsSinceEpoch();
    // The double carries milliseconds and the qint64 whole seconds, yet both must give noon. Noon
    // has no fraction, so ms / 1000 loses nothing; 250000000 nanoseconds add 250 ms.
    const QList<QPair<QVariant, QDateTime>> cases{
        {QVariant::fromValue(noon), noon},
        {QVariant::fromValue(Timestamp::fromDate(noon)), noon},
        {double(ms), noon},
        {qint64(ms / 1000), noon},
        {QVariantMap{{u"seconds"_s, ms / 1000}, {u"nanoseconds"_s, 250000000}}, noon.addMSecs(250)},
        {QVariantMap{{u"_seconds"_s, ms / 1000}}, noon},
        {noon.toUTC().toString(Qt::ISODateWithMs), noon},
        {u"2024-05-07"_s, QDateTime(QDate(2024, 5, 7), QTime(0, 0), Qt::LocalTime)},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(TuitionAccountsText::_parsePaymentDateValue(value), expected) << value.toString().toStdString();
}

TEST_F(AccountsDateReading, UnreadableValuesAreTheFirstDayOf1970)
{
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    // A bare 12345 is refused although it is a number, and so is a map whose seconds are text.
    for (const QVariant &value : {QVariant(), QVariant(u""_s), QVariant(u"yesterday"_s), QVariant(12345),
                                  QVariant(QVariantMap{{u"seconds"_s, u"12"_s}})})
        EXPECT_EQ(TuitionAccountsText::_parsePaymentDateValue(value), epoch) << value.toString().toStdString();
    // An absent value gets its own wording, while a stored 0 still prints as a date.
    EXPECT_EQ(TuitionAccountsText::_date(QVariant()), u"لا توجد دفعة"_s);
    EXPECT_EQ(TuitionAccountsText::_date(0), u"1970/01/01"_s);
}

} // namespace
