// How the student's payments screen reads stored times and amounts and orders its timeline.
#include "student/pages/student_payments_page.h"
#include "support/fixed_time_zone.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// 10 March 2025, 09:00:00 UTC.
constexpr qint64 kMarchTenthMs = 1741597200000;

// Builds one stored document or nested map for a case. The map sorts its keys, so the order in
// which fields are written does not matter, and a key given twice keeps its last value because
// insert replaces.
QVariantMap paymentsRulesMap(std::initializer_list<std::pair<QString, QVariant>> fields)
{
    QVariantMap map;
    for (const auto &[key, value] : fields)
        map.insert(key, value);
    return map;
}

// One stored value and the instant it must read as. The label only appears in failure messages,
// since the suite names its cases by index.
struct DateCase
{
    const char *what;
    QVariant stored;
    std::optional<qint64> instantMs; // nothing: the 1970 marker of a missing date
};

class StudentPaymentsDateReading : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(StudentPaymentsDateReading, ReadsEveryStoredFormOrFallsBackTo1970)
{
    // The zone has to be fixed before the value is parsed, because text without a zone and the
    // 1970 marker both depend on local time. The case "2025-03-10T12:00:00" expects 09:00 UTC,
    // which holds only in a zone three hours ahead of UTC on that day.
    FixedTimeZone zone;
    const DateCase &c = GetParam();
    const QDateTime date = StudentPaymentsPage::_parseDateValue(c.stored);
    // Even unusable input must give a valid date. Stopping here keeps the comparisons below from
    // reporting on an invalid one.
    ASSERT_TRUE(date.isValid()) << c.what;
    if (c.instantMs) {
        EXPECT_EQ(date.toMSecsSinceEpoch(), *c.instantMs) << c.what;
    } else {
        // The marker is local midnight, so it is compared by its calendar parts and not by its
        // instant. In a zone three hours ahead of UTC it lies at -10800000 ms, not at 0.
        EXPECT_EQ(date.date(), QDate(1970, 1, 1)) << c.what;
        EXPECT_EQ(date.time(), QTime(0, 0)) << c.what;
        EXPECT_EQ(date.timeSpec(), Qt::LocalTime) << c.what;
    }
}

// Numbers are told apart by size: 1741597200 reads as seconds and 1741597200000 as milliseconds,
// while 86400 and 20250310 are too small to be either. Fractions are cut, not rounded:
// 1741597200.9 gives the whole second, and 999999999 nanoseconds add 999 ms, not 1000. For 1e300
// and NaN the range has to be checked before a cast to an integer, which C++ leaves undefined for
// them. A boolean must not pass as the number 1.
INSTANTIATE_TEST_SUITE_P(
    Forms, StudentPaymentsDateReading,
    ::testing::Values(
        DateCase{"epoch milliseconds", QVariant(qint64(kMarchTenthMs)), kMarchTenthMs},
        DateCase{"epoch seconds", QVariant(qint64(kMarchTenthMs / 1000)), kMarchTenthMs},
        DateCase{"epoch seconds with a fraction are truncated", QVariant(kMarchTenthMs / 1000 + 0.9), kMarchTenthMs},
        DateCase{"epoch milliseconds as a real number", QVariant(double(kMarchTenthMs) + 0.7), kMarchTenthMs},
        DateCase{"seconds and nanoseconds map",
                 QVariant(paymentsRulesMap({{u"seconds"_s, kMarchTenthMs / 1000}, {u"nanoseconds"_s, 999999999}})),
                 kMarchTenthMs + 999},
        DateCase{"underscored seconds map",
                 QVariant(paymentsRulesMap({{u"_seconds"_s, kMarchTenthMs / 1000}, {u"_nanoseconds"_s, 5000000}})),
                 kMarchTenthMs + 5},
        DateCase{"seconds map without nanoseconds", QVariant(paymentsRulesMap({{u"seconds"_s, kMarchTenthMs / 1000}})),
                 kMarchTenthMs},
        DateCase{"ISO text in UTC", QVariant(u"2025-03-10T09:00:00Z"_s), kMarchTenthMs},
        DateCase{"ISO text without a zone is local time", QVariant(u"2025-03-10T12:00:00"_s), kMarchTenthMs},
        DateCase{"a date-time is kept", QVariant(QDateTime::fromMSecsSinceEpoch(kMarchTenthMs, QTimeZone::utc())),
                 kMarchTenthMs},
        DateCase{"a small number is no time", QVariant(86400), std::nullopt},
        DateCase{"a negative number is no time", QVariant(-1741597200), std::nullopt},
        DateCase{"calendar digits as a number are no time", QVariant(20250310), std::nullopt},
        DateCase{"a number beyond any date", QVariant(1e300), std::nullopt},
        DateCase{"not a number", QVariant(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        DateCase{"an unreadable text", QVariant(u"أمس"_s), std::nullopt},
        DateCase{"the empty text", QVariant(u""_s), std::nullopt},
        DateCase{"nothing", QVariant(), std::nullopt},
        DateCase{"a map without seconds", QVariant(paymentsRulesMap({{u"nanoseconds"_s, 5}})), std::nullopt},
        DateCase{"a boolean", QVariant(true), std::nullopt}));

// A stored amount and its text on screen. There is no label here; a failure prints the stored
// value as text instead.
struct MoneyCase
{
    QVariant stored;
    QString shown;
};

class StudentPaymentsMoneyText : public ::testing::TestWithParam<MoneyCase>
{
};

// Halves go away from zero on both sides, so 1234.5 shows 1,235 and -0.5 shows -1. Rounding halves
// to the even neighbour would give 1,234 and 0.
TEST_P(StudentPaymentsMoneyText, RoundsHalvesAwayAndGroupsByThree)
{
    EXPECT_EQ(StudentPaymentsPage::_money(GetParam().stored), GetParam().shown)
        << GetParam().stored.toString().toStdString();
}

// Text amounts may have outer spaces and an exponent, so " 900000 " and "1e3" are read. Grouping
// commas are not accepted on input: "1,500" shows 0, which means a text produced by _money cannot
// be stored and read back as an amount. Infinity is tried both as text and as a real number
// because the two reach the number in different ways.
INSTANTIATE_TEST_SUITE_P(Amounts, StudentPaymentsMoneyText,
                         ::testing::Values(MoneyCase{QVariant(1234567), u"1,234,567"_s},
                                           MoneyCase{QVariant(-2500), u"-2,500"_s},
                                           MoneyCase{QVariant(1234.5), u"1,235"_s},
                                           MoneyCase{QVariant(-0.5), u"-1"_s},
                                           MoneyCase{QVariant(0.4), u"0"_s},
                                           MoneyCase{QVariant(999), u"999"_s},
                                           MoneyCase{QVariant(u" 900000 "_s), u"900,000"_s},
                                           MoneyCase{QVariant(u"1e3"_s), u"1,000"_s},
                                           MoneyCase{QVariant(u"1,500"_s), u"0"_s},
                                           MoneyCase{QVariant(u"NaN"_s), u"0"_s},
                                           MoneyCase{QVariant(u"Infinity"_s), u"0"_s},
                                           MoneyCase{QVariant(std::numeric_limits<double>::infinity()), u"0"_s},
                                           MoneyCase{QVariant(u"دينار"_s), u"0"_s},
                                           MoneyCase{QVariant(), u"0"_s}));

// A NaN that got through would turn every sum it enters into NaN. The exact comparisons hold
// because 0.0 and 12.5 have exact binary forms, and NaN equals nothing, so a leak fails the check.
TEST(StudentPaymentsAmount, NonFiniteStoredAmountsCountAsNothing)
{
    EXPECT_EQ(StudentPaymentsPage::_amount(QVariant(u"NaN"_s)), 0.0);
    EXPECT_EQ(StudentPaymentsPage::_amount(QVariant(u"-Infinity"_s)), 0.0);
    EXPECT_EQ(StudentPaymentsPage::_amount(QVariant(u" 12.5 "_s)), 12.5);
}

// March and the 5th need a leading zero. The date-time is local and no zone is fixed, so the text
// has to come from its own calendar fields: converting 23:59 to UTC would show 2025/03/06 on a
// machine behind UTC.
TEST(StudentPaymentsDateText, WritesYearMonthAndDayWithTwoDigits)
{
    EXPECT_EQ(StudentPaymentsPage::_dateText(QDateTime(QDate(2025, 3, 5), QTime(23, 59))), u"2025/03/05"_s);
}

// ---------------------------------------------------------------------------------------------
// Timeline order

QStringList paymentsRulesOrder(QList<QVariantMap> entries)
{
    // A negative result puts a before b. The test must stay strictly below zero, since a sort
    // comparator has to answer false for equal entries. The stable sort leaves such ties in input
    // order, and the list is a copy, so callers can still index their own entries afterwards.
    std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return StudentPaymentsPage::_comparePaymentsNewestFirst(a, b) < 0;
    });
    QStringList ids;
    for (const QVariantMap &entry : entries)
        ids << entry.value(u"id"_s).toString();
    return ids;
}

// From the 10th of March, the entries lie one day apart: oldest 10, seconds 11, map 12, millis 13,
// iso 14. Comparing raw numbers would fail, because 1741683600 seconds is far smaller than
// 1741597200000 milliseconds although it is a day later. The unreadable text falls back to 1970
// and so ends up last.
TEST(StudentPaymentsTimelineOrder, MixedStoredFormsOrderByTheirInstantsNewestFirst)
{
    FixedTimeZone zone;
    const qint64 day = 86400000;
    const QList<QVariantMap> entries{
        paymentsRulesMap({{u"id"_s, u"seconds"_s}, {u"paymentDate"_s, (kMarchTenthMs + day) / 1000}}),
        paymentsRulesMap({{u"id"_s, u"iso"_s}, {u"paymentDate"_s, u"2025-03-14T09:00:00Z"_s}}),
        paymentsRulesMap({{u"id"_s, u"map"_s},
                          {u"paymentDate"_s, paymentsRulesMap({{u"seconds"_s, (kMarchTenthMs + 2 * day) / 1000},
                                                               {u"nanoseconds"_s, 0}})}}),
        paymentsRulesMap({{u"id"_s, u"millis"_s}, {u"paymentDate"_s, kMarchTenthMs + 3 * day}}),
        paymentsRulesMap({{u"id"_s, u"unreadable"_s}, {u"paymentDate"_s, u"غير معروف"_s}}),
        paymentsRulesMap({{u"id"_s, u"oldest"_s}, {u"paymentDate"_s, kMarchTenthMs}}),
    };
    EXPECT_EQ(paymentsRulesOrder(entries),
              (QStringList{u"iso"_s, u"millis"_s, u"map"_s, u"seconds"_s, u"oldest"_s, u"unreadable"_s}));
}

// The deleted entry carries two dates. By its paymentDate of 20 April it would come first; by
// originalPaymentDate, 10 March, it belongs between 1 April and 10 February. The last check asks
// _paymentDate directly, so a failure shows whether the date or the comparison is wrong.
TEST(StudentPaymentsTimelineOrder, ADeletionStandsAtItsOriginalPaymentDate)
{
    const QList<QVariantMap> entries{
        paymentsRulesMap({{u"id"_s, u"february"_s}, {u"paymentDate"_s, u"2025-02-10T09:00:00Z"_s}}),
        paymentsRulesMap({{u"id"_s, u"deleted"_s},
                          {u"_isDeletedPayment"_s, true},
                          {u"originalPaymentDate"_s, u"2025-03-10T09:00:00Z"_s},
                          {u"paymentDate"_s, u"2025-04-20T09:00:00Z"_s}}),
        paymentsRulesMap({{u"id"_s, u"april"_s}, {u"paymentDate"_s, u"2025-04-01T09:00:00Z"_s}}),
    };
    EXPECT_EQ(paymentsRulesOrder(entries), (QStringList{u"april"_s, u"deleted"_s, u"february"_s}));
    EXPECT_EQ(StudentPaymentsPage::_paymentDate(entries.at(1)).toMSecsSinceEpoch(), kMarchTenthMs);
}

// With equal payment dates createdAt decides, and an entry without one goes last. The input is the
// exact reverse of the expected order, so a comparison that called all three equal would fail
// here, as the stable sort would leave them untouched.
TEST(StudentPaymentsTimelineOrder, EqualPaymentDatesPutTheLaterRecordingFirst)
{
    const QString sameDay = u"2025-03-10T09:00:00Z"_s;
    const QList<QVariantMap> entries{
        paymentsRulesMap({{u"id"_s, u"noRecording"_s}, {u"paymentDate"_s, sameDay}}),
        paymentsRulesMap({{u"id"_s, u"early"_s}, {u"paymentDate"_s, sameDay}, {u"createdAt"_s, u"2025-03-10T08:00:00Z"_s}}),
        paymentsRulesMap({{u"id"_s, u"late"_s}, {u"paymentDate"_s, sameDay}, {u"createdAt"_s, u"2025-03-10T15:00:00Z"_s}}),
    };
    EXPECT_EQ(paymentsRulesOrder(entries), (QStringList{u"late"_s, u"early"_s, u"noRecording"_s}));
    // An entry must compare equal to itself even when createdAt is missing, otherwise the sort has
    // no consistent order to work with.
    EXPECT_EQ(StudentPaymentsPage::_comparePaymentsNewestFirst(entries.at(0), entries.at(0)), 0);
}

// createdAt stands in when there is no payment date at all, before the 1970 marker is used.
// Without this step such an entry would sink to the end of the timeline.
TEST(StudentPaymentsTimelineOrder, WithoutAnyDateTheRecordingTimeIsThePaymentDate)
{
    const QVariantMap recorded = paymentsRulesMap({{u"createdAt"_s, u"2025-03-10T09:00:00Z"_s}});
    EXPECT_EQ(StudentPaymentsPage::_paymentDate(recorded).toMSecsSinceEpoch(), kMarchTenthMs);
}

} // namespace
