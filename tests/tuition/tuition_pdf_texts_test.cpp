// The money and date texts every tuition document prints.
#include "services/firestore/timestamp.h"
#include "support/fixed_time_zone.h"
#include "tuition/tuition_pdf_service.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The label reaches only the failure messages. This suite passes no name generator, so its tests
// are numbered by position and labels may contain blanks.
struct MoneyCase
{
    const char *label;
    QVariant value;
    QString text;
};

void PrintTo(const MoneyCase &c, std::ostream *os)
{
    *os << c.label;
}

class TuitionMoneyText : public ::testing::TestWithParam<MoneyCase>
{
};

// Halves round away from zero, 2.5 to 3 and -2.5 to -3, and what rounds to zero from below prints
// "0" without a minus sign.
TEST_P(TuitionMoneyText, RoundsAndGroups)
{
    EXPECT_EQ(TuitionPdfService::_money(GetParam().value), GetParam().text);
}

// Grouping follows rounding, so 999.5 becomes "1,000". Text is read as strictly as in the fee
// rules: a value already grouped, such as "1,500", prints "0".
INSTANTIATE_TEST_SUITE_P(
    Amounts, TuitionMoneyText,
    ::testing::Values(MoneyCase{"half up", 999.5, u"1,000"_s}, MoneyCase{"half of a negative", -2.5, u"-3"_s},
                      MoneyCase{"positive half", 2.5, u"3"_s}, MoneyCase{"negative fraction", -250.4, u"-250"_s},
                      MoneyCase{"below half to zero", -0.4, u"0"_s}, MoneyCase{"grouping", 12345678, u"12,345,678"_s},
                      MoneyCase{"three digits", 999, u"999"_s}, MoneyCase{"negative grouping", -1234567.6, u"-1,234,568"_s},
                      MoneyCase{"half in a table", 1234.5, u"1,235"_s},
                      MoneyCase{"text with blanks", u" 750 "_s, u"750"_s}, MoneyCase{"letters", u"abc"_s, u"0"_s},
                      MoneyCase{"null", QVariant(), u"0"_s}, MoneyCase{"thousands separator", u"1,500"_s, u"0"_s},
                      MoneyCase{"exponent", u"1e3"_s, u"1,000"_s}, MoneyCase{"not a number", u"NaN"_s, u"0"_s},
                      MoneyCase{"infinity", u"-Infinity"_s, u"0"_s},
                      MoneyCase{"infinite number", std::numeric_limits<double>::infinity(), u"0"_s},
                      MoneyCase{"large", 1e15, u"1,000,000,000,000,000"_s}));

struct DateCase
{
    const char *label;
    QVariant value;
    QString text;
};

void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << c.label;
}

// Times are read in a zone three hours ahead of UTC, so that dating in UTC would show.
class TuitionDateText : public ::testing::TestWithParam<DateCase>
{
protected:
    // A member, so that the zone is in force for the whole test body. The parameter values are
    // built earlier, when the tests are registered.
    FixedTimeZone zone;
};

TEST_P(TuitionDateText, DatesInLocalTime)
{
    EXPECT_EQ(TuitionPdfService::_dateText(GetParam().value), GetParam().text);
}

// The JSON must be well formed: a text that fails to parse gives an invalid variant, which prints
// "-" like a missing date and would let the cases expecting "-" pass for the wrong reason.
QVariant secondsMap(const char *json)
{
    return QJsonDocument::fromJson(json).toVariant();
}

// The result of the parse is dereferenced at once, so the text has to be a valid time.
QVariant timestampAt(const char *iso)
{
    return QVariant::fromValue(*Timestamp::parse(QString::fromLatin1(iso)));
}

// The local day is what counts: 1725139800 seconds is 21:30 UTC on 31 August, 00:30 on 1 September
// three hours ahead. 01:00 at +05:00 is 20:00 UTC, still 23:00 on 31 August. Bare numbers are not
// taken for times, and any date in 1970 prints like a missing one.
INSTANTIATE_TEST_SUITE_P(
    StoredTimes, TuitionDateText,
    ::testing::Values(
        DateCase{"a day alone", u"2024-09-01"_s, u"2024/09/01"_s},
        DateCase{"trimmed", u"  2024-09-01T10:00:00  "_s, u"2024/09/01"_s},
        DateCase{"UTC late evening is the next local day", u"2024-08-31T22:30:00Z"_s, u"2024/09/01"_s},
        DateCase{"fractions and an offset", u"2024-09-01T01:00:00.123456+05:00"_s, u"2024/08/31"_s},
        DateCase{"day first", u"01/09/2024"_s, u"-"_s}, DateCase{"empty", u""_s, u"-"_s},
        DateCase{"null", QVariant(), u"-"_s},
        DateCase{"a read time just after local midnight", timestampAt("2024-08-31T21:30:00Z"), u"2024/09/01"_s},
        DateCase{"a date-time", QDateTime(QDate(2025, 3, 4), QTime(23, 0), Qt::LocalTime), u"2025/03/04"_s},
        DateCase{"seconds map", secondsMap(R"({"seconds": 1725139800, "nanoseconds": 5})"), u"2024/09/01"_s},
        DateCase{"underscored seconds", secondsMap(R"({"_seconds": 1725139800})"), u"2024/09/01"_s},
        DateCase{"seconds as text", secondsMap(R"({"seconds": "1725139800"})"), u"-"_s},
        DateCase{"a map without seconds", secondsMap(R"({"time": 1725139800})"), u"-"_s},
        DateCase{"milliseconds are not a time", qint64(1725139800000), u"-"_s},
        DateCase{"seconds are not a time", 1725139800, u"-"_s},
        DateCase{"any day of 1970", u"1970-06-15T12:00:00Z"_s, u"-"_s},
        DateCase{"1971", u"1971-01-01"_s, u"1971/01/01"_s}));

TEST(TuitionDate, KeepsTheInstantOfEachStoredForm)
{
    // Has to stand before the local date-times below are made, since they take their offset from
    // it.
    FixedTimeZone zone;
    const QDateTime localMidnight(QDate(2024, 9, 1), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(TuitionPdfService::_date(u"2024-09-01"_s), localMidnight);
    EXPECT_EQ(TuitionPdfService::_date(u"2024-08-31T21:00:00Z"_s), localMidnight);
    EXPECT_EQ(TuitionPdfService::_date(timestampAt("2024-08-31T21:00:00Z")), localMidnight);
    // Date-times compare equal by instant whatever their zone, so only the clock time shows that
    // the result is expressed in local time.
    EXPECT_EQ(TuitionPdfService::_date(timestampAt("2024-08-31T21:00:00Z")).time(), QTime(0, 0));
    // 999 nanoseconds are below a microsecond: dropped.
    EXPECT_EQ(TuitionPdfService::_date(secondsMap(R"({"seconds": 100, "nanoseconds": 999})")),
              QDateTime::fromMSecsSinceEpoch(100000, Qt::LocalTime));
    // Fractions are cut, not rounded: 100.9 seconds count as 100, and 2,500,000 nanoseconds are
    // 2.5 milliseconds, of which 2 remain in the comparison.
    EXPECT_EQ(TuitionPdfService::_date(secondsMap(R"({"seconds": 100.9, "nanoseconds": 2500000.7})")),
              QDateTime::fromMSecsSinceEpoch(100002, Qt::LocalTime));
    // Local midnight, not the epoch itself, which falls at 03:00 in this zone. Whatever cannot be
    // read as a time comes back as this value.
    const QDateTime missing(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(TuitionPdfService::_date(QVariant()), missing);
    EXPECT_EQ(TuitionPdfService::_date(u"soon"_s), missing);
    EXPECT_EQ(TuitionPdfService::_date(QVariantList{1, 2}), missing);
}

} // namespace
