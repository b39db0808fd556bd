// The day a stored time puts a record on, and which hand-over records belong to a school.

#include "accounting/dovrane_accountant_closings.h"
#include "services/firestore/timestamp.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The expected day is the one written in the stored value, with no shift to local time. 22:30Z on
// 16 December is already the 17th at UTC+3, yet it stays the 16th, while 01:00+03:00 on the 17th
// stays the 17th although its UTC day is the 16th.
TEST(AccountantClosingRules, PlaceARecordOnTheDayItsStoredTimeCarries)
{
    const auto utc = *Timestamp::parse(u"2026-12-16T22:30:00.000Z"_s);
    struct Case { const char *what; QVariant stored; std::optional<QDate> day; };
    // Values that hold no time, a plain number among them, give an empty optional instead of a
    // default date, so a caller can tell a record without a day from one that has a day.
    const Case cases[] = {
        {"a stored time value keeps its UTC day", QVariant::fromValue(utc), QDate(2026, 12, 16)},
        {"a UTC text", u"2026-12-16T23:59:59.999Z"_s, QDate(2026, 12, 16)},
        {"a text with an offset keeps that offset's day", u"2026-12-17T01:00:00+03:00"_s, QDate(2026, 12, 17)},
        {"a date alone", u"2026-12-15"_s, QDate(2026, 12, 15)},
        {"a blank between day and time", u"2026-12-14 09:00:00"_s, QDate(2026, 12, 14)},
        {"a local date-time", QDateTime(QDate(2026, 1, 2), QTime(0, 5)), QDate(2026, 1, 2)},
        {"not a time", u"أمس"_s, std::nullopt},
        {"missing", QVariant(), std::nullopt},
        {"a number", 1765000000, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DovraneAccountantClosings::storedDay(c.stored), c.day) << c.what;
}

TEST(AccountantClosingRules, MatchAHandOverToItsSchool)
{
    struct Case { const char *what; QVariantMap closing; bool belongs; };
    // A filled schoolId decides alone, after trimming. When it is blank or missing, an
    // accountantId equal to the school's id or an equal trimmed schoolName is enough.
    const Case cases[] = {
        {"its own school id", {{u"schoolId"_s, u" s1 "_s}}, true},
        {"another school id wins over the accountant id", {{u"schoolId"_s, u"s2"_s}, {u"accountantId"_s, u"s1"_s}}, false},
        {"no school id, the school as accountant", {{u"schoolId"_s, u""_s}, {u"accountantId"_s, u"s1"_s}}, true},
        {"no school id, the same name", {{u"schoolName"_s, u" مدرسة الأمل "_s}}, true},
        {"no school id, another name", {{u"schoolName"_s, u"مدرسة النور"_s}, {u"accountantId"_s, u"u9"_s}}, false},
        {"nothing at all", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DovraneAccountantClosings::belongsToSchool(c.closing, u"s1"_s, u"مدرسة الأمل"_s), c.belongs) << c.what;
    // Blank must not match blank: here both sides are empty once trimmed, and a plain comparison
    // would give the record to a school without an id or name.
    EXPECT_FALSE(DovraneAccountantClosings::belongsToSchool({{u"schoolId"_s, u""_s}}, u" "_s, u""_s));
    EXPECT_FALSE(DovraneAccountantClosings::belongsToSchool({{u"schoolName"_s, u""_s}}, u"s1"_s, u""_s));
}
