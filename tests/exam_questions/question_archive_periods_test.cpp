// Exam periods of a course's archive: the folding of exam names, their canonical forms, the period
// keys, the merging of a period's records (order, the union of their pages) and the records behind
// a merged period.
#include "exam_questions/exam_question_periods.h"

#include <QVariantList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Named, not anonymous: the folder's test files are compiled together.
namespace QuestionArchivePeriodsTests {

using Periods = ExamQuestionPeriods;

// One row of the canonical name, folding and ordinal suites. The name becomes the suffix of the
// test's name, so GoogleTest needs it to be unique within its suite and made of ASCII letters and
// digits.
struct TextCase
{
    const char *name;
    QString typed;
    QString expected;
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

// --- Canonical exam names

class ArchivePeriodsCanonicalName : public ::testing::TestWithParam<TextCase> {};

TEST_P(ArchivePeriodsCanonicalName, IsWhatTheCommitteeReadsForATypedName)
{
    EXPECT_EQ(Periods::_canonicalPeriodText(GetParam().typed), GetParam().expected);
}

// The ordinal has to follow its word directly: with "الدراسي" in between, the text stays as typed.
// A semester and a month are put in that order and joined by " - ", whichever was typed first. The
// digits 1, 2 and 3 turn into words here, while 7 and the Arabic-Indic ٢ are kept. A half-year
// name wins over a semester in the same text, and a blank text becomes the plain "امتحان".
INSTANTIATE_TEST_SUITE_P(Names, ArchivePeriodsCanonicalName, ::testing::Values(
    TextCase{"SemesterAndMonth", u"الفصل الأول - الشهر الثاني"_s, u"الفصل الأول - الشهر الثاني"_s},
    TextCase{"EnDashAndDigit", u"الفصل الاول – الشهر 2"_s, u"الفصل الأول - الشهر الثاني"_s},
    TextCase{"LowLineAndSolidus", u"الفصل_الأول/الشهر الثاني"_s, u"الفصل الأول - الشهر الثاني"_s},
    TextCase{"MonthBeforeSemester", u"الشهر الثاني الفصل الأول"_s, u"الفصل الأول - الشهر الثاني"_s},
    TextCase{"SemesterDigit", u"الفصل 2"_s, u"الفصل الثاني"_s},
    TextCase{"MonthDigit", u"الشهر 3"_s, u"الشهر الثالث"_s},
    TextCase{"NoBoundaryAfterTheWord", u"الفصل الاولى"_s, u"الفصل الأول"_s},
    TextCase{"HalfYear", u"امتحان نصف السنة"_s, u"نصف السنة"_s},
    TextCase{"HalfYearWinsOverSemester", u"الفصل الأول نصف السنة"_s, u"نصف السنة"_s},
    TextCase{"FinalExam", u"الامتحان النهائي"_s, u"نهاية السنة"_s},
    TextCase{"EndOfYearWithoutDots", u"امتحان نهايه السنه"_s, u"نهاية السنة"_s},
    TextCase{"WordBetweenSemesterAndOrdinal", u"الفصل الدراسي الأول"_s, u"الفصل الدراسي الأول"_s},
    TextCase{"ArabicIndicDigit", u"الشهر ٢"_s, u"الشهر ٢"_s},
    TextCase{"BlanksCollapsed", u"  امتحان   قصير "_s, u"امتحان قصير"_s},
    TextCase{"Empty", u""_s, u"امتحان"_s},
    TextCase{"Blank", u" \t "_s, u"امتحان"_s},
    TextCase{"SeventhMonthIsNoOrdinal", u"الشهر 7"_s, u"الشهر 7"_s},
    TextCase{"NoBreakSpaceBetweenWords", u"الشهر\u00A0الرابع"_s, u"الشهر الرابع"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ArchivePeriodsCanonicalNameOf, ARecordWithoutExamNameIsAPlainExamAndACanonicalNameStaysItself)
{
    EXPECT_EQ(Periods::_periodLabel({}), u"امتحان"_s);
    // A null value counts like a missing key; both give the plain exam name.
    EXPECT_EQ(Periods::_periodLabel({{u"examLabel"_s, QVariant()}}), u"امتحان"_s);
    EXPECT_EQ(Periods::_periodLabel({{u"examLabel"_s, u"الفصل_2"_s}}), u"الفصل الثاني"_s);
    // A merged period carries the canonical name as its examLabel, so the name can pass through
    // the function again. A second pass that changed it would give one exam two names.
    for (const QString &name : {u"الفصل الأول - الشهر الثاني"_s, u"نهاية السنة"_s, u"امتحان قصير"_s})
        EXPECT_EQ(Periods::_canonicalPeriodText(Periods::_canonicalPeriodText(name)),
                  Periods::_canonicalPeriodText(name));
}

// --- Folding and ordinals

class ArchivePeriodsFolding : public ::testing::TestWithParam<TextCase> {};

// The folded text is for comparing, not for showing: it turns "السنة" into "السنه". What the user
// sees comes from the canonical name, which keeps its hamza and dots.
TEST_P(ArchivePeriodsFolding, BringsSpellingsOfOneNameTogether)
{
    EXPECT_EQ(Periods::_normalizeArabic(GetParam().typed), GetParam().expected);
}

// A run of separators and blanks gives a single blank, however long it is: the five marks between
// أ and ب leave "ا ب". A hyphen is such a mark with or without blanks around it, so "ا  -  ب-ج"
// becomes "ا ب ج".
INSTANTIATE_TEST_SUITE_P(Texts, ArchivePeriodsFolding, ::testing::Values(
    TextCase{"HamzaForms", u"أإآ"_s, u"ااا"_s},
    TextCase{"AlefMaqsuraAndTaMarbuta", u"الأولى السنة"_s, u"الاولي السنه"_s},
    TextCase{"RunOfMarksIsOneBlank", u"أ_/•–—ب"_s, u"ا ب"_s},
    TextCase{"HyphenWithItsBlanks", u"ا  -  ب-ج"_s, u"ا ب ج"_s},
    TextCase{"BlanksCollapsedAndTrimmed", u"  ا \t\n ب  "_s, u"ا ب"_s},
    TextCase{"LatinLowerCase", u"Quiz ONE"_s, u"quiz one"_s},
    TextCase{"Empty", u""_s, u""_s}),
    [](const auto &info) { return std::string(info.param.name); });

class ArchivePeriodsOrdinal : public ::testing::TestWithParam<TextCase> {};

TEST_P(ArchivePeriodsOrdinal, IsTheWrittenWordOrTheWordItself)
{
    EXPECT_EQ(Periods::_prettyOrdinal(GetParam().typed), GetParam().expected);
}

// The word is compared in folded form, so "الاول" and "الأول" meet in one entry. The table ends at
// six: a later ordinal comes back trimmed but otherwise as typed, which is why "السابعة" keeps its
// ة instead of the folded ه.
INSTANTIATE_TEST_SUITE_P(Words, ArchivePeriodsOrdinal, ::testing::Values(
    TextCase{"FirstWithoutHamza", u"الاول"_s, u"الأول"_s},
    TextCase{"FirstWithHamza", u"الأول"_s, u"الأول"_s},
    TextCase{"One", u"1"_s, u"الأول"_s},
    TextCase{"Two", u"2"_s, u"الثاني"_s},
    TextCase{"Three", u"3"_s, u"الثالث"_s},
    TextCase{"Four", u"4"_s, u"الرابع"_s},
    TextCase{"Five", u"5"_s, u"الخامس"_s},
    TextCase{"Six", u"6"_s, u"السادس"_s},
    TextCase{"SixthWord", u" السادس "_s, u"السادس"_s},
    TextCase{"SeventhIsKeptTrimmedAndUnfolded", u" السابعة "_s, u"السابعة"_s},
    TextCase{"Seven", u"7"_s, u"7"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Period keys

struct KeyCase
{
    const char *name;
    QVariantMap record;
    QString key;
};
// Same purpose as the printer of TextCase: a failure shows the case's name instead of the struct's
// bytes.
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class ArchivePeriodsKey : public ::testing::TestWithParam<KeyCase> {};

// The two halves of a key are treated differently. The year is trimmed and keeps its hyphen, while
// the exam name is made canonical first and folded after that, which also removes the " - "
// between semester and month.
TEST_P(ArchivePeriodsKey, IsTheTrimmedYearAndTheFoldedCanonicalName)
{
    EXPECT_EQ(Periods::_periodKey(GetParam().record), GetParam().key);
}

// A missing year is replaced by "بدون سنة", which is not folded, but a year stored as an empty
// text stays empty, so the two give different keys. A record that already has a _comparisonKey
// returns it untouched, whatever its year and exam name say; that is how a merged period is still
// found under its own key.
INSTANTIATE_TEST_SUITE_P(Records, ArchivePeriodsKey, ::testing::Values(
    KeyCase{"YearTrimmed", {{u"academicYear"_s, u" 2024-2025 "_s}, {u"examLabel"_s, u"الفصل الأول"_s}},
            u"2024-2025||الفصل الاول"_s},
    KeyCase{"SpellingsFolded", {{u"academicYear"_s, u"2024-2025"_s}, {u"examLabel"_s, u"الشهر الثاني الفصل 1"_s}},
            u"2024-2025||الفصل الاول الشهر الثاني"_s},
    KeyCase{"NoYearNoExam", {}, u"بدون سنة||امتحان"_s},
    KeyCase{"EmptyYearIsNotMissing", {{u"academicYear"_s, u""_s}, {u"examLabel"_s, u"نصف السنة"_s}},
            u"||نصف السنه"_s},
    KeyCase{"LatinCaseFolded", {{u"academicYear"_s, u"2024"_s}, {u"examLabel"_s, u"Quiz A"_s}}, u"2024||quiz a"_s},
    KeyCase{"MergedPeriodKeepsItsKey",
            {{u"academicYear"_s, u"2024-2025"_s}, {u"examLabel"_s, u"x"_s}, {u"_comparisonKey"_s, u"k||v"_s}},
            u"k||v"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// The identity is the right half of the key, without the year, so periods of different years can
// be matched by exam.
TEST(ArchivePeriodsIdentity, IsTheFoldedCanonicalName)
{
    EXPECT_EQ(Periods::_periodIdentity({{u"examLabel"_s, u"الفصل الاول – الشهر 2"_s}}),
              u"الفصل الاول الشهر الثاني"_s);
    EXPECT_EQ(Periods::_periodIdentity({{u"examLabel"_s, u"الامتحان النهائي"_s}}), u"نهايه السنه"_s);
}

// --- Merging

QVariantMap image(const QString &url, const QString &name = {})
{
    return {{u"url"_s, url}, {u"key"_s, u"k-"_s + name}, {u"name"_s, name}, {u"sizeBytes"_s, 10}};
}

// Builds an upload as the archive stores it. An invalid year or an empty creation time leaves the
// key out altogether, because a missing year and an empty one are different cases. The school name
// ends in the id, so a test can tell which record a merged period took its fields from.
QVariantMap record(const QString &id, const QVariant &year, const QString &exam, const QString &createdAt,
                   QVariantList images = {})
{
    QVariantMap r{{u"_documentId"_s, id}, {u"examLabel"_s, exam}, {u"images"_s, images},
                  {u"imageCount"_s, images.size()}, {u"schoolName"_s, u"مدرسة "_s + id}};
    if (year.isValid())
        r.insert(u"academicYear"_s, year);
    if (!createdAt.isEmpty())
        r.insert(u"createdAt"_s, createdAt);
    return r;
}

// Keeps the order of the pages, which the tests compare. An entry that is not a map would give an
// empty text here instead of being skipped, so a stray one shows up in the comparison.
QStringList urlsOf(const QVariantMap &period)
{
    QStringList urls;
    for (const QVariant &entry : period.value(u"images"_s).toList())
        urls << entry.toMap().value(u"url"_s).toString();
    return urls;
}

QStringList idsOf(const QList<QVariantMap> &records)
{
    QStringList ids;
    for (const QVariantMap &r : records)
        ids << r.value(u"_documentId"_s).toString();
    return ids;
}

TEST(ArchivePeriodsMerge, TheFourSpellingsOfOneExamAreOnePeriodOfTheirYear)
{
    // Records a to d reach the same key by different ways: b through its missing hamza, dash and
    // digit, c through its low line and solidus, d through the swapped order. Record e has the
    // same exam name but another year, so five records give two periods.
    const QList<QVariantMap> merged = Periods::_mergedPeriods({
        record(u"a"_s, u"2024-2025"_s, u"الفصل الأول - الشهر الثاني"_s, u"2025-01-01T10:00:00Z"_s),
        record(u"b"_s, u"2024-2025"_s, u"الفصل الاول – الشهر 2"_s, u"2025-01-02T10:00:00Z"_s),
        record(u"c"_s, u"2024-2025"_s, u"الفصل_الأول/الشهر الثاني"_s, u"2025-01-03T10:00:00Z"_s),
        record(u"d"_s, u"2024-2025"_s, u"الشهر الثاني الفصل الأول"_s, u"2025-01-04T10:00:00Z"_s),
        record(u"e"_s, u"2023-2024"_s, u"الفصل الأول - الشهر الثاني"_s, u"2025-01-05T10:00:00Z"_s),
    });
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged.at(0).value(u"_documentId"_s), u"d"_s); // the newest record stands for the period
    EXPECT_EQ(merged.at(0).value(u"examLabel"_s), u"الفصل الأول - الشهر الثاني"_s);
    EXPECT_EQ(merged.at(0).value(u"_comparisonKey"_s), u"2024-2025||الفصل الاول الشهر الثاني"_s);
    // Record e was created last of the five and still comes second: periods are ordered by year,
    // not by creation time.
    EXPECT_EQ(merged.at(1).value(u"_documentId"_s), u"e"_s);
}

TEST(ArchivePeriodsMerge, NamesDifferingOnlyInFoldedLettersAreOnePeriodNamedAfterTheNewest)
{
    const QList<QVariantMap> merged = Periods::_mergedPeriods({
        record(u"old"_s, u"2024"_s, u"Quiz Alpha"_s, u"2024-10-01T08:00:00Z"_s),
        record(u"new"_s, u"2024"_s, u"quiz alpha"_s, u"2024-11-01T08:00:00Z"_s),
        record(u"hamza"_s, u"2024"_s, u"اختبار أسبوعي"_s, u"2024-09-01T08:00:00Z"_s),
        record(u"plain"_s, u"2024"_s, u"اختبار اسبوعي"_s, u"2024-08-01T08:00:00Z"_s),
    });
    // The Latin name comes first because Latin letters have lower code points than Arabic ones. In
    // both pairs the newer record gives the spelling, so the hamza of "أسبوعي" is kept although
    // the key has none.
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged.at(0).value(u"examLabel"_s), u"quiz alpha"_s);
    EXPECT_EQ(merged.at(1).value(u"examLabel"_s), u"اختبار أسبوعي"_s);
}

TEST(ArchivePeriodsMerge, PagesAreTheNewestUploadsFirstAndEachUrlOnce)
{
    // The older upload is passed first, so the expected order cannot come from the order of the
    // input. The shared address has blanks around it in the older record and still has to count as
    // the same page.
    const QList<QVariantMap> merged = Periods::_mergedPeriods({
        record(u"older"_s, u"2024-2025"_s, u"نصف السنة"_s, u"2025-01-05T10:00:00Z"_s,
               {image(u"http://m/o1.jpg"_s, u"o1"_s), image(u" http://m/shared.jpg "_s, u"old-copy"_s),
                image(u"http://m/o2.jpg"_s, u"o2"_s)}),
        record(u"newer"_s, u"2024-2025"_s, u"امتحان نصف السنه"_s, u"2025-01-06T10:00:00Z"_s,
               {image(u"http://m/n1.jpg"_s, u"n1"_s), image(u"http://m/shared.jpg"_s, u"new-copy"_s),
                QVariantMap{{u"url"_s, u"  "_s}}, u"not a page"_s}),
        record(u"empty"_s, u"2024-2025"_s, u"الشهر الأول"_s, u"2025-01-07T10:00:00Z"_s),
    });
    ASSERT_EQ(merged.size(), 2);
    // The half-year exam is second although its records come first in the input, since ا sorts
    // before ن.
    const QVariantMap half = merged.at(1);
    EXPECT_EQ(half.value(u"examLabel"_s), u"نصف السنة"_s);
    // Seven entries go in and four come out: n1 and shared from the newer record, then o1 and o2
    // from the older one. The older copy of shared, the blank address and the entry that is no map
    // are dropped.
    EXPECT_EQ(urlsOf(half), (QStringList{u"http://m/n1.jpg"_s, u"http://m/shared.jpg"_s, u"http://m/o1.jpg"_s,
                                         u"http://m/o2.jpg"_s}));
    // Of two pages with one address the first met is kept, and the newest upload is read first, so
    // its copy supplies the name.
    EXPECT_EQ(half.value(u"images"_s).toList().at(1).toMap().value(u"name"_s), u"new-copy"_s);
    EXPECT_EQ(half.value(u"imageCount"_s).toInt(), 4);
    EXPECT_EQ(half.value(u"_documentId"_s), u"newer"_s);
    EXPECT_EQ(half.value(u"schoolName"_s), u"مدرسة newer"_s);

    // A record without pages is still a period.
    EXPECT_EQ(merged.at(0).value(u"examLabel"_s), u"الشهر الأول"_s);
    EXPECT_TRUE(urlsOf(merged.at(0)).isEmpty());
    EXPECT_EQ(merged.at(0).value(u"imageCount"_s).toInt(), 0);
}

TEST(ArchivePeriodsMerge, TheNewestIsByCreationElseUpdateAndAnUnreadableTimeIsTheOldest)
{
    // The records passed in must share year and exam name, so that they merge into a single
    // period. Its _documentId then tells which of them was taken as the newest.
    const auto newestOf = [](QList<QVariantMap> records) {
        return Periods::_mergedPeriods(records).first().value(u"_documentId"_s).toString();
    };
    // The empty creation time leaves createdAt out, so updatedAt is used instead: the first of
    // March beats the other record's first of February.
    QVariantMap updatedOnly = record(u"updated"_s, u"2024"_s, u"نصف السنة"_s, {});
    updatedOnly.insert(u"updatedAt"_s, u"2025-03-01T00:00:00Z"_s);
    EXPECT_EQ(newestOf({record(u"created"_s, u"2024"_s, u"نصف السنة"_s, u"2025-02-01T00:00:00Z"_s), updatedOnly}),
              u"updated"_s);
    // The year 1971 lies just after the 1970 epoch, so the unreadable time has to rank below even
    // a very early real one.
    EXPECT_EQ(newestOf({record(u"unreadable"_s, u"2024"_s, u"نصف السنة"_s, u"yesterday"_s),
                        record(u"1971"_s, u"2024"_s, u"نصف السنة"_s, u"1971-01-01T00:00:00Z"_s)}),
              u"1971"_s);
    // A bare date and a time with milliseconds can both be read. Taken as UTC, the day begins just
    // under an hour after the other time, so the margin is small.
    EXPECT_EQ(newestOf({record(u"day"_s, u"2024"_s, u"نصف السنة"_s, u"2025-02-01"_s),
                        record(u"ms"_s, u"2024"_s, u"نصف السنة"_s, u"2025-01-31T23:00:00.250Z"_s)}),
              u"day"_s);
    EXPECT_EQ(newestOf({record(u"spaced"_s, u"2024"_s, u"نصف السنة"_s, u"2025-06-01 09:00:00"_s),
                        record(u"iso"_s, u"2024"_s, u"نصف السنة"_s, u"2025-05-01T09:00:00Z"_s)}),
              u"spaced"_s);
}

TEST(ArchivePeriodsMerge, YearsDifferingInBlanksShareAPeriodShowingTheNewestYearText)
{
    const QList<QVariantMap> merged = Periods::_mergedPeriods({
        record(u"a"_s, u"2024-2025 "_s, u"نصف السنة"_s, u"2025-01-01T00:00:00Z"_s),
        record(u"b"_s, u" 2024-2025"_s, u"نصف السنة"_s, u"2025-02-01T00:00:00Z"_s),
    });
    ASSERT_EQ(merged.size(), 1);
    // Trimming affects the key but not the text shown: the merged period has the year of its
    // newest record, leading blank included.
    EXPECT_EQ(merged.first().value(u"academicYear"_s), u" 2024-2025"_s);
    EXPECT_EQ(merged.first().value(u"_comparisonKey"_s), u"2024-2025||نصف السنه"_s);
}

TEST(ArchivePeriodsMerge, OrderIsYearDescendingThenExamNameInPlainTextOrder)
{
    QList<QVariantMap> records;
    int day = 1;
    // The names are given out of order with rising dates, so neither input order nor creation time
    // matches the expected result. The day is padded to two digits, 1 becoming "01", to keep the
    // dates readable as ISO.
    for (const QString &exam : {u"نهاية السنة"_s, u"الفصل الثاني"_s, u"امتحان"_s, u"الشهر الثاني"_s,
                                u"الفصل الأول - الشهر الأول"_s, u"نصف السنة"_s, u"الفصل الأول"_s,
                                u"الشهر الأول"_s})
        records << record(exam, u"2024-2025"_s, exam, u"2025-01-%1T00:00:00Z"_s.arg(day++, 2, 10, QChar(u'0')));
    // This record has the latest creation time along with the next one and still ends up last,
    // because a missing year is ordered as an empty text, below "2023-2024".
    records << record(u"no-year"_s, QVariant(), u"نصف السنة"_s, u"2026-01-01T00:00:00Z"_s);
    records << record(u"older"_s, u"2023-2024"_s, u"نصف السنة"_s, u"2026-01-01T00:00:00Z"_s);

    QStringList order;
    for (const QVariantMap &period : Periods::_mergedPeriods(records))
        order << period.value(u"academicYear"_s).toString() + u" "_s + period.value(u"examLabel"_s).toString();
    // Names are compared by code point: "الشهر" comes before "الفصل" because ش precedes ف, and a
    // name that is the beginning of a longer one precedes it. The last entry starts with a blank
    // since its year is empty.
    EXPECT_EQ(order, (QStringList{
                         u"2024-2025 الشهر الأول"_s, u"2024-2025 الشهر الثاني"_s, u"2024-2025 الفصل الأول"_s,
                         u"2024-2025 الفصل الأول - الشهر الأول"_s, u"2024-2025 الفصل الثاني"_s,
                         u"2024-2025 امتحان"_s, u"2024-2025 نصف السنة"_s, u"2024-2025 نهاية السنة"_s,
                         u"2023-2024 نصف السنة"_s, u" نصف السنة"_s}));
}

// --- The records behind a period

TEST(ArchivePeriodsSourceRecords, AreThoseOfTheTrimmedYearAndTheFoldedNameInTheGivenOrder)
{
    const QList<QVariantMap> records{
        record(u"spaced-year"_s, u" 2024-2025 "_s, u"الفصل الاول"_s, u"2025-01-01T00:00:00Z"_s),
        record(u"other-year"_s, u"2023-2024"_s, u"الفصل الأول"_s, u"2025-01-02T00:00:00Z"_s),
        record(u"other-exam"_s, u"2024-2025"_s, u"الفصل الثاني"_s, u"2025-01-03T00:00:00Z"_s),
        record(u"hamza"_s, u"2024-2025"_s, u"الفصل الأول"_s, u"2025-01-04T00:00:00Z"_s),
        record(u"digit"_s, u"2024-2025"_s, u"الفصل 1"_s, u"2024-12-01T00:00:00Z"_s),
    };
    QVariantMap first;
    // The period is looked up by its key and not by position, so the test does not depend on how
    // the merged periods are ordered.
    for (const QVariantMap &period : Periods::_mergedPeriods(records)) {
        if (period.value(u"_comparisonKey"_s) == u"2024-2025||الفصل الاول"_s)
            first = period;
    }
    ASSERT_FALSE(first.isEmpty());
    // The result follows the order of the list passed in, not age: "hamza" is the newest of the
    // three and stands second. The semester written as 1 and the year with blanks around it still
    // belong to the period.
    EXPECT_EQ(idsOf(Periods::_sourceRecordsForPeriod(records, first)),
              (QStringList{u"spaced-year"_s, u"hamza"_s, u"digit"_s}));
    EXPECT_TRUE(Periods::_sourceRecordsForPeriod({}, first).isEmpty());

    // Without a year on either side the empty years match.
    const QList<QVariantMap> undated{record(u"x"_s, QVariant(), u"امتحان"_s, {}),
                                     record(u"y"_s, u"2024"_s, u"امتحان"_s, {})};
    const QList<QVariantMap> merged = Periods::_mergedPeriods(undated);
    ASSERT_EQ(merged.size(), 2);
    // The period without a year is at index 1 because its empty year sorts below "2024". Record y
    // has the same exam name but a year, so it is left out.
    EXPECT_EQ(idsOf(Periods::_sourceRecordsForPeriod(undated, merged.at(1))), QStringList{u"x"_s});
}

} // namespace QuestionArchivePeriodsTests
