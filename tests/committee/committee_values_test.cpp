// The committee service's value rules: JSON-safe values at depth, list and date reading, Arabic name
// folding and weekdays, and the short date texts of the plan screens.
#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_service.h"
#include "fixed_time_zone.h"
#include "services/firestore/blob.h"
#include "services/firestore/timestamp.h"

#include <QMap>
#include <QSet>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the committee service's static conversion helpers and the plan screens' date texts as
// tables of input and expected output. Each rule has a case struct, a parameterised fixture with
// one TEST_P body and a table that feeds it, so a new rule case is a new table row. One set case
// stands outside the tables because its order is not fixed. The two constants here name a single
// instant, once as a zoned date-time and once as UTC text, and the JSON and date tables share
// them.
const QDateTime kRiyadhMorning(QDate(2025, 3, 4), QTime(10, 5, 9, 120), QTimeZone("Asia/Riyadh"));
// Riyadh is three hours ahead of UTC, so 10:05:09.120 there reads 07:05:09.120Z here. The two
// constants must be changed together.
const QString kRiyadhMorningUtc = u"2025-03-04T07:05:09.120Z"_s;

struct JsonSafeCase
{
    // A label for the failure output; the check itself does not use it.
    const char *name;
    QVariant input;
    QVariant expected;
};

// Gtest ties the parameter type and the table to the fixture class, which is why every table has
// an empty class of its own.
class CommitteeJsonSafe : public ::testing::TestWithParam<JsonSafeCase> {};

TEST_P(CommitteeJsonSafe, ConvertsAtEveryDepth)
{
    // Whole trees are compared. QVariant does not treat a QDateTime and a QString as equal, so a
    // date left unconverted at some depth fails the case.
    EXPECT_EQ(ExamCommitteeService::_rpcJsonSafe(GetParam().input), GetParam().expected)
        << GetParam().name;
}

// Byte 255 must come out as 255 and not as -1, so blob bytes are read as unsigned. A QVariantMap
// has text keys, hence 20 turns into "20". The set here holds one text, because a longer one has
// no fixed order to compare with.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeJsonSafe,
    ::testing::Values(
        JsonSafeCase{"date-time in another zone", kRiyadhMorning, kRiyadhMorningUtc},
        JsonSafeCase{"stored timestamp", QVariant::fromValue(Timestamp::fromDate(kRiyadhMorning)), kRiyadhMorningUtc},
        JsonSafeCase{"blob", QVariant::fromValue(Blob({1, 255, 0})), QVariantList{qint64(1), qint64(255), qint64(0)}},
        JsonSafeCase{"map in a list in a map",
                     QVariantMap{{u"lessons"_s, QVariantList{QVariantMap{{u"date"_s, kRiyadhMorning}}, 3}}},
                     QVariantMap{{u"lessons"_s, QVariantList{QVariantMap{{u"date"_s, kRiyadhMorningUtc}}, 3}}}},
        JsonSafeCase{"integer map keys", QVariant::fromValue(QMap<int, QString>{{1, u"a"_s}, {20, u"b"_s}}),
                     QVariantMap{{u"1"_s, u"a"_s}, {u"20"_s, u"b"_s}}},
        JsonSafeCase{"set of texts", QVariant::fromValue(QSet<QString>{u"only"_s}), QVariantList{u"only"_s}},
        JsonSafeCase{"string list", QStringList{u"a"_s, u"b"_s}, QVariantList{u"a"_s, u"b"_s}},
        JsonSafeCase{"text, number, boolean and none stay", QVariantList{u"x"_s, 5, 2.5, true, QVariant()},
                     QVariantList{u"x"_s, 5, 2.5, true, QVariant()}}));

TEST(CommitteeJsonSafeSet, ASetOfSeveralTextsBecomesAListOfThem)
{
    const QVariantList out =
        ExamCommitteeService::_rpcJsonSafe(QVariant::fromValue(QSet<QString>{u"a"_s, u"b"_s, u"c"_s})).toList();
    // QSet iterates in an unspecified order, so the texts are collected and sorted before
    // comparison. Sorting keeps repeats, so a text delivered twice would still fail.
    QStringList texts;
    for (const QVariant &v : out)
        texts << v.toString();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

struct StringListCase
{
    const char *name;
    QVariant input;
    QStringList expected;
};

class CommitteeStringList : public ::testing::TestWithParam<StringListCase> {};

TEST_P(CommitteeStringList, TrimsDropsBlanksAndRepeats)
{
    EXPECT_EQ(ExamCommitteeService::stringList(GetParam().input), GetParam().expected) << GetParam().name;
}

// Trimming comes before the search for repeats: " x", "x ", "" and 3 become "x", "x", "" and "3",
// which leaves "x" and "3". A lone text or a map gives an empty list and is not wrapped into a
// list of one.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeStringList,
    ::testing::Values(
        StringListCase{"blanks around, empty and a number",
                       QVariantList{u" x"_s, u"x "_s, u""_s, 3}, QStringList{u"x"_s, u"3"_s}},
        StringListCase{"order of first occurrence", QVariantList{u"b"_s, u"a"_s, u"b"_s}, QStringList{u"b"_s, u"a"_s}},
        StringListCase{"a text is no list", u"x"_s, QStringList{}},
        StringListCase{"none", QVariant(), QStringList{}},
        StringListCase{"a map is no list", QVariantMap{{u"a"_s, u"x"_s}}, QStringList{}}));

struct DateCase
{
    const char *name;
    QVariant input;
    // Empty means that the input must be refused.
    std::optional<QDateTime> expected;
};

class CommitteeDateOf : public ::testing::TestWithParam<DateCase> {};

TEST_P(CommitteeDateOf, ReadsTimesAndIsoTexts)
{
    const std::optional<QDateTime> got = ExamCommitteeService::dateOf(GetParam().input);
    // Has to stop the test on a mismatch, since the comparison below dereferences the expected
    // value.
    ASSERT_EQ(got.has_value(), GetParam().expected.has_value()) << GetParam().name;
    // Compares instants, which leaves open the zone in which the result is expressed.
    if (got)
        EXPECT_EQ(got->toMSecsSinceEpoch(), GetParam().expected->toMSecsSinceEpoch()) << GetParam().name;
}

// The lone date and its expected value both use the machine's local zone, so the case holds in
// every zone. The offset text 10:05:09.120+03:00 is the same instant as 07:05:09.120Z. The
// millisecond number denotes that instant too, yet a bare number is refused, as is a
// day/month/year text.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeDateOf,
    ::testing::Values(
        DateCase{"date alone: local midnight", u"2025-03-01"_s, QDateTime(QDate(2025, 3, 1), QTime(0, 0))},
        DateCase{"UTC text with fraction", kRiyadhMorningUtc, kRiyadhMorning},
        DateCase{"offset", u"2025-03-04T10:05:09.120+03:00"_s, kRiyadhMorning},
        DateCase{"date-time", kRiyadhMorning, kRiyadhMorning},
        DateCase{"stored timestamp", QVariant::fromValue(Timestamp::fromDate(kRiyadhMorning)), kRiyadhMorning},
        DateCase{"milliseconds are no date", qint64(1741071909120), std::nullopt},
        DateCase{"malformed text", u"04/03/2025"_s, std::nullopt},
        DateCase{"a map", QVariantMap{{u"seconds"_s, 1}}, std::nullopt},
        DateCase{"none", QVariant(), std::nullopt}));

struct NormCase
{
    const char *name;
    QVariant input;
    QString folded;
};

class CommitteeNorm : public ::testing::TestWithParam<NormCase> {};

TEST_P(CommitteeNorm, FoldsArabicNames)
{
    EXPECT_EQ(ExamCommitteeService::_norm(GetParam().input), GetParam().folded) << GetParam().name;
}

// The three alef forms fold to bare alef, waw with hamza to waw, and both yeh with hamza and alef
// maksura to yeh, so six letters stay six. A tab counts as a blank, and a run of blanks shrinks to
// one space.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeNorm,
    ::testing::Values(
        NormCase{"hamza and runs of blanks", u"  الأحد \t  الماضي  "_s, u"الاحد الماضي"_s},
        NormCase{"every folded letter", u"أإآؤئى"_s, u"اااويي"_s},
        NormCase{"teh marbuta, heh and diacritics stay", u"مدرسةُ ه"_s, u"مدرسةُ ه"_s},
        NormCase{"latin lower-cased", u" Monday "_s, u"monday"_s},
        NormCase{"a number", 3, u"3"_s},
        NormCase{"none", QVariant(), u""_s}));

struct WeekdayCase
{
    QString name;
    // 1 is Monday and 7 is Sunday, as in QDate::dayOfWeek; 99 stands for a name that is not
    // recognised.
    int weekday;
};

class CommitteeWeekday : public ::testing::TestWithParam<WeekdayCase> {};

TEST_P(CommitteeWeekday, NumbersArabicDayNames)
{
    EXPECT_EQ(ExamCommitteeService::_weekdayForDayName(GetParam().name), GetParam().weekday)
        << GetParam().name.toStdString();
}

// Monday is accepted with and without its hamza. Friday is listed with teh marbuta and with heh
// because the name folding keeps those two letters apart, so both spellings must be known. English
// names are not.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeWeekday,
    ::testing::Values(WeekdayCase{u"الاثنين"_s, 1}, WeekdayCase{u"الإثنين"_s, 1}, WeekdayCase{u"الثلاثاء"_s, 2},
                      WeekdayCase{u"الأربعاء"_s, 3}, WeekdayCase{u"الخميس"_s, 4}, WeekdayCase{u"الجمعة"_s, 5},
                      WeekdayCase{u"الجمعه"_s, 5}, WeekdayCase{u" السبت "_s, 6}, WeekdayCase{u"الأحد"_s, 7},
                      WeekdayCase{u"Sunday"_s, 99}, WeekdayCase{u""_s, 99}));

struct ShortDateCase
{
    const char *name;
    QDateTime date;
    QString text;
};

class CommitteeShortDate : public ::testing::TestWithParam<ShortDateCase> {};

TEST_P(CommitteeShortDate, ShowsTheDateTimesOwnDay)
{
    EXPECT_EQ(CommitteeMonthlyPlansPageStateDate::shortDate(GetParam().date), GetParam().text) << GetParam().name;
}

// The last case guards the other direction: 23:59 UTC on 31 December is already 1 January further
// east, but the text must keep the value's own day.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeShortDate,
    ::testing::Values(
        ShortDateCase{"two-digit day and month", QDateTime(QDate(2025, 3, 1), QTime(0, 0)), u"01/03/2025"_s},
        // Midnight of 1 March in Riyadh is still 28 February in UTC: the zone's own day counts.
        ShortDateCase{"east of UTC", QDateTime(QDate(2025, 3, 1), QTime(0, 0), QTimeZone("Asia/Riyadh")), u"01/03/2025"_s},
        ShortDateCase{"UTC evening", QDateTime(QDate(2025, 12, 31), QTime(23, 59), Qt::UTC), u"31/12/2025"_s}));

struct LocalDayCase
{
    const char *name;
    QVariant stored;
    QString text;
};

class CommitteeLocalDay : public ::testing::TestWithParam<LocalDayCase> {};

// Three hours east of UTC, local midnight is the previous evening in UTC: a day stored that way is
// still shown as the day it was chosen for.
TEST_P(CommitteeLocalDay, ShowsTheLocalDayOfAStoredTime)
{
    // Must exist before localDay is called, because the expected days hold for this zone. The
    // table is built outside the test body, so its times are given in UTC and do not depend on it.
    FixedTimeZone zone;
    EXPECT_EQ(CommitteeMonthlyPlansPageStateDate::localDay(GetParam().stored), GetParam().text) << GetParam().name;
}

// With three hours added, 21:00 on 9 March becomes 00:00 on 10 March, and 22:30 on 31 December
// becomes 01:30 on 1 January 2027. 06:00 becomes 09:00 on the same day. Missing or unreadable
// values, bare numbers included, show a dash.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeLocalDay,
    ::testing::Values(
        LocalDayCase{"local midnight stored in UTC", u"2026-03-09T21:00:00.000Z"_s, u"10/03/2026"_s},
        LocalDayCase{"late UTC evening", u"2026-12-31T22:30:00Z"_s, u"01/01/2027"_s},
        LocalDayCase{"UTC morning", u"2026-03-10T06:00:00.000Z"_s, u"10/03/2026"_s},
        LocalDayCase{"stored timestamp",
                     QVariant::fromValue(Timestamp::fromDate(QDateTime(QDate(2026, 3, 9), QTime(21, 0), Qt::UTC))),
                     u"10/03/2026"_s},
        LocalDayCase{"missing", QVariant(), u"-"_s},
        LocalDayCase{"not a date", u"السبت"_s, u"-"_s},
        LocalDayCase{"a number", 1741554000000LL, u"-"_s}));

} // namespace
