#include "biff/biff_records.h"
#include "biff/cell_parser.h"
#include "biff/sst_parser.h"
#include "workbook_bytes.h"
#include "xls_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace WorkbookBytes;

namespace {

BiffRecord recordOf(quint16 type, const QByteArray &data, QList<qint64> breaks = {})
{
    BiffRecord record(type, data, 0, data.size(), 0);
    record.continuePositions = std::move(breaks);
    return record;
}

// The single record in `bytes` (type, length, data).
BiffRecord only(const QByteArray &bytes)
{
    BiffParser parser(bytes, 0);
    return *parser.nextRecord();
}

QByteArray latin1(const char *text)
{
    return QByteArray(text);
}

QByteArray utf16(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text)
        bytes.append(u16(c.unicode()));
    return bytes;
}

std::string show(const std::optional<XlsCell> &cell)
{
    return cell ? cell->toString().toStdString() : std::string("no cell");
}

} // namespace

// ---------------------------------------------------------------- records

TEST(BiffRecords, ReadsRecordsUntilOneDoesNotFitTheStream)
{
    const QByteArray stream = record(0x1234, "abc") + eof() + u16(0x0203) + u16(100) + "xx";
    BiffParser parser(stream, 0);
    const std::optional<BiffRecord> first = parser.nextRecord();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, 0x1234);
    EXPECT_EQ(first->data(), QByteArrayView("abc"));
    EXPECT_EQ(first->offset, 0);
    EXPECT_EQ(first->toString(), u"BiffRecord(type: 0x1234, length: 3)"_s);
    const std::optional<BiffRecord> second = parser.nextRecord();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type, 0x000A);
    EXPECT_EQ(second->offset, 7);
    EXPECT_FALSE(parser.nextRecord());
}

TEST(BiffRecords, JoinsContinueRecordsAndKnowsWhereEachBegins)
{
    const QByteArray stream = bof() + record(0x00FC, "abc") + record(0x003C, "de") + record(0x003C, "") + record(0x003C, "fgh")
        + number(0, 0, 1.0) + record(0x003C, "zz");
    BiffParser parser(stream, bof().size());
    const std::optional<BiffRecord> joined = parser.nextRecordWithContinue();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->type, 0x00FC);
    EXPECT_EQ(joined->offset, bof().size());
    EXPECT_EQ(joined->data(), QByteArrayView("abcdefgh"));
    EXPECT_EQ(joined->continuePositions, (QList<qint64>{3, 5, 5}));
    EXPECT_EQ(joined->toString(), u"BiffRecord(type: 0x00fc, length: 8)"_s);

    const std::optional<BiffRecord> next = parser.nextRecordWithContinue();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->type, 0x0203);
    EXPECT_EQ(next->length(), 16);
    EXPECT_FALSE(parser.nextRecordWithContinue());
}

TEST(BiffRecords, ReadsZeroPastTheEndOfTheData)
{
    const BiffRecord shortRecord = recordOf(0x0203, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(shortRecord.u16(0), 0x0201);
    EXPECT_EQ(shortRecord.u16(2), 0);
    EXPECT_EQ(shortRecord.u32(0), 0u);
    EXPECT_EQ(shortRecord.u32(-1), 0u);
    EXPECT_EQ(recordOf(0x0203, QByteArray(6, '\0') + f64(2.5).left(7)).float64(), 0.0);
    EXPECT_EQ(recordOf(0x0203, QByteArray(6, '\0') + f64(2.5)).float64(), 2.5);
}

// ---------------------------------------------------------------- sheet list entries

struct BoundSheetCase
{
    const char *label;
    QByteArray data;
    bool fails;
    QString name;
};

void PrintTo(const BoundSheetCase &c, std::ostream *os)
{
    *os << c.label;
}

class BoundSheetRecords : public ::testing::TestWithParam<BoundSheetCase> {};

TEST_P(BoundSheetRecords, ReadsTheSheetEntry)
{
    const BoundSheetCase &c = GetParam();
    const BiffRecord record = recordOf(0x0085, c.data);
    if (c.fails) {
        EXPECT_THROW(BoundSheetRecord::fromRecord(record), XlsRangeError);
        return;
    }
    const BoundSheetRecord entry = BoundSheetRecord::fromRecord(record);
    EXPECT_EQ(entry.position, 0x01020304u);
    EXPECT_EQ(entry.visibility, 1);
    EXPECT_EQ(entry.sheetType, 2);
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.toString(), u"BoundSheet(name: "_s + c.name + u", position: 16909060)"_s);
}

INSTANTIATE_TEST_SUITE_P(Entries, BoundSheetRecords, ::testing::Values(
    BoundSheetCase{"latin1", u32(0x01020304) + QByteArray("\x01\x02\x05\x00", 4) + latin1("Sh\xe9" "et"), false, u"Sh\u00e9et"_s},
    BoundSheetCase{"utf16", u32(0x01020304) + "\x01\x02\x03\x01" + utf16(u"صفح"_s), false, u"صفح"_s},
    BoundSheetCase{"utf16PastTheRecord", u32(0x01020304) + "\x01\x02\x04\x01" + utf16(u"صف"_s) + "\x41", false, QString(u"صف"_s + QChar(0) + QChar(0))},
    BoundSheetCase{"emptyName", u32(0x01020304) + QByteArray("\x01\x02\x00\x00", 4), false, u""_s},
    BoundSheetCase{"latin1PastTheRecord", u32(0x01020304) + QByteArray("\x01\x02\x09\x00", 4) + "abc", true, {}},
    BoundSheetCase{"shorterThanEight", u32(0x01020304) + QByteArray("\x01\x02\x00", 3), true, {}}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- unicode strings

struct StringCase
{
    const char *label;
    QByteArray bytes;
    qint64 offset;
    QString text;
};

void PrintTo(const StringCase &c, std::ostream *os)
{
    *os << c.label;
}

class BiffStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(BiffStrings, ReadsCountOptionsAndCharacters)
{
    EXPECT_EQ(BiffStringReader::readString(GetParam().bytes, GetParam().offset).text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Strings, BiffStrings, ::testing::Values(
    StringCase{"latin1", u16(4) + QByteArray(1, '\0') + "caf\xe9", 0, u"café"_s},
    StringCase{"utf16AtOffset", QByteArray(6, 'x') + u16(3) + "\x01" + utf16(u"أحمد"_s), 6, u"أحم"_s},
    StringCase{"countBeyondTheData", u16(40) + QByteArray(1, '\0') + "abc", 0, u"abc"_s},
    StringCase{"utf16OddTail", u16(5) + "\x01" + utf16(u"ab"_s) + "c", 0, u"ab"_s},
    StringCase{"fewerThanThreeBytes", u16(4), 0, u""_s},
    StringCase{"offsetPastTheEnd", u16(1) + QByteArray("\x00a", 2), 9, u""_s}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- shared strings

struct SstCase
{
    const char *label;
    QByteArray strings; // after the two counts
    quint32 uniqueCount;
    QList<qint64> breaks; // positions in the whole record data (counts included)
    QStringList expected;
};

void PrintTo(const SstCase &c, std::ostream *os)
{
    *os << c.label;
}

class SharedStrings : public ::testing::TestWithParam<SstCase> {};

TEST_P(SharedStrings, ReadsTheTableAcrossItsParts)
{
    const SstCase &c = GetParam();
    SstParser sst;
    sst.parse(recordOf(0x00FC, u32(99) + u32(c.uniqueCount) + c.strings, c.breaks));
    EXPECT_EQ(sst.strings(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, SharedStrings, ::testing::Values(
    SstCase{"latin1AndUtf16", unicodeString(u"Zoë"_s) + unicodeString(u"محمد"_s), 2, {}, {u"Zoë"_s, u"محمد"_s}},
    SstCase{"runsAndExtension",
            u16(2) + "\x0D" + u16(2) + u32(5) + utf16(u"أب"_s) + QByteArray(8, 'r') + QByteArray(5, 'e') + unicodeString(u"next"_s),
            2, {}, {u"أب"_s, u"next"_s}},
    SstCase{"extensionOnly", u16(3) + "\x04" + u32(3) + "abc" + "EXT" + unicodeString(u"b"_s), 2, {}, {u"abc"_s, u"b"_s}},
    // 16-bit characters broken by a CONTINUE whose option byte says 8-bit from there on.
    SstCase{"breakSwitchesToLatin1", u16(4) + "\x01" + utf16(u"مح"_s) + QByteArray(1, '\0') + "ab" + unicodeString(u"x"_s),
            2, {8 + 3 + 4}, {u"محab"_s, u"x"_s}},
    SstCase{"breakSwitchesToUtf16", u16(4) + QByteArray(1, '\0') + "ab" + "\x01" + utf16(u"مد"_s) + unicodeString(u"y"_s),
            2, {8 + 3 + 2}, {u"abمد"_s, u"y"_s}},
    // Characters that begin exactly at the break still carry the option byte.
    SstCase{"breakBeforeTheFirstCharacter", u16(2) + QByteArray(1, '\0') + "\x01" + utf16(u"ضو"_s), 1, {8 + 3}, {u"ضو"_s}},
    // No option byte for a break in the header, in the runs, or between strings.
    SstCase{"breakInsideTheHeader", u16(2) + QByteArray(1, '\0') + "ab", 1, {8 + 1}, {u"ab"_s}},
    SstCase{"breakInsideTheRuns", u16(1) + "\x08" + u16(1) + "a" + "RRRR" + unicodeString(u"q"_s), 2, {8 + 5 + 1 + 2}, {u"a"_s, u"q"_s}},
    SstCase{"breakBetweenStrings", unicodeString(u"ab"_s) + unicodeString(u"cd"_s), 2, {8 + 5}, {u"ab"_s, u"cd"_s}},
    SstCase{"uniqueCountBeyondTheData", unicodeString(u"one"_s) + unicodeString(u"two"_s), 50, {}, {u"one"_s, u"two"_s}},
    SstCase{"uniqueCountStopsEarly", unicodeString(u"one"_s) + unicodeString(u"two"_s), 1, {}, {u"one"_s}},
    SstCase{"charactersCutByTheEnd", u16(9) + QByteArray(1, '\0') + "abc", 1, {}, {u"abc"_s}},
    SstCase{"runCountDoesNotFit", u16(1) + "\x08" + "\x01", 3, {}, {u""_s}},
    SstCase{"tailShorterThanAHeader", unicodeString(u"a"_s) + "\x02", 5, {}, {u"a"_s, u""_s}},
    SstCase{"hugeExtensionSize", u16(1) + "\x04" + u32(0xFFFFFFFFu) + "a" + unicodeString(u"lost"_s), 2, {}, {u"a"_s}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SharedStrings, ARecordOfSevenBytesOrFewerAddsNothingAndTablesAppend)
{
    SstParser sst;
    sst.parse(recordOf(0x00FC, u32(1) + QByteArray("\x01\x00\x00", 3)));
    EXPECT_EQ(sst.size(), 0);
    sst.parse(recordOf(0x00FC, u32(1) + u32(1) + unicodeString(u"a"_s)));
    sst.parse(recordOf(0x00FC, u32(1) + u32(1) + unicodeString(u"b"_s)));
    EXPECT_EQ(sst.strings(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(sst.stringAt(2), QString());
    EXPECT_EQ(sst.stringAt(-1), QString());
}

// ---------------------------------------------------------------- RK values

struct RkCase
{
    quint32 rk;
    double value;
};

void PrintTo(const RkCase &c, std::ostream *os)
{
    *os << "0x" << std::hex << c.rk;
}

class RkValues : public ::testing::TestWithParam<RkCase> {};

TEST_P(RkValues, DecodesIntegersAndTruncatedDoubles)
{
    EXPECT_DOUBLE_EQ(CellParser::decodeRk(GetParam().rk), GetParam().value) << std::hex << GetParam().rk;
}

INSTANTIATE_TEST_SUITE_P(Values, RkValues, ::testing::Values(
    RkCase{0xFFFFFFFEu, -1.0},
    RkCase{0xFFFFFFFFu, -0.01},
    RkCase{0x3FF00000u, 1.0},
    RkCase{0x3FF00001u, 0.01},
    RkCase{(536870911u << 2) | 2u, 536870911.0},
    RkCase{quint32(-536870912) << 2 | 2u, -536870912.0},
    RkCase{(12345u << 2) | 3u, 123.45},
    RkCase{0x40590000u, 100.0},
    RkCase{0u, 0.0}));

// ---------------------------------------------------------------- cells

struct CellCase
{
    const char *label;
    QByteArray recordBytes;
    std::optional<XlsCell> expected;
    std::optional<QString> formulaText = std::nullopt;
};

void PrintTo(const CellCase &c, std::ostream *os)
{
    *os << c.label;
}

class CellRecords : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellRecords, DecodeToOneCellOrNone)
{
    SstParser sst;
    sst.parse(recordOf(0x00FC, u32(2) + u32(2) + unicodeString(u"أول"_s) + unicodeString(u"second"_s)));
    const CellParser cells(sst);
    const BiffRecord record = only(GetParam().recordBytes);
    std::optional<XlsCell> cell;
    switch (record.type) {
    case 0x0201: cell = cells.parseBlank(record); break;
    case 0x0203: cell = cells.parseNumber(record); break;
    case 0x0204: cell = cells.parseLabel(record); break;
    case 0x0205: cell = cells.parseBoolErr(record); break;
    case 0x027E: cell = cells.parseRk(record); break;
    case 0x00FD: cell = cells.parseLabelSst(record); break;
    case 0x0006: cell = cells.parseFormula(record, GetParam().formulaText); break;
    default: FAIL() << "unexpected record";
    }
    EXPECT_EQ(cell, GetParam().expected) << show(cell) << " vs " << show(GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Records, CellRecords, ::testing::Values(
    CellCase{"number", number(3, 4, 2.5), XlsCell{3, 4, 2.5}},
    CellCase{"numberOf13Bytes", record(0x0203, number(3, 4, 2.5).mid(4, 13)), std::nullopt},
    CellCase{"rk", rk(1, 2, (7u << 2) | 2u), XlsCell{1, 2, 7.0}},
    CellCase{"rkOf9Bytes", record(0x027E, rk(1, 2, 7).mid(4, 9)), std::nullopt},
    CellCase{"blank", blank(0, 9), XlsCell{0, 9, QVariant()}},
    CellCase{"blankOf5Bytes", record(0x0201, blank(0, 9).mid(4, 5)), std::nullopt},
    CellCase{"labelUtf16", label(2, 0, u"عربي"_s), XlsCell{2, 0, u"عربي"_s}},
    CellCase{"labelLatin1", label(2, 1, u"Müller"_s), XlsCell{2, 1, u"Müller"_s}},
    CellCase{"labelOf7Bytes", record(0x0204, label(2, 1, u"x"_s).mid(4, 7)), std::nullopt},
    CellCase{"labelSst", labelSst(5, 1, 0), XlsCell{5, 1, u"أول"_s}},
    CellCase{"labelSstAtTheTableEnd", labelSst(5, 1, 2), XlsCell{5, 1, u""_s}},
    CellCase{"labelSstFarOutside", labelSst(5, 1, 0xFFFFFFFFu), XlsCell{5, 1, u""_s}},
    CellCase{"boolErrError", boolErr(0, 0, 0x07, 1), XlsCell{0, 0, u"#DIV/0!"_s}},
    CellCase{"boolErrTrue", boolErr(0, 0, 0x07, 0), XlsCell{0, 0, true}},
    CellCase{"boolErrFalse", boolErr(0, 0, 0, 0), XlsCell{0, 0, false}},
    CellCase{"boolErrUnknownCode", boolErr(0, 0, 0x63, 1), XlsCell{0, 0, u"#ERROR"_s}},
    CellCase{"boolErrOf7Bytes", record(0x0205, boolErr(0, 0, 1, 0).mid(4, 7)), std::nullopt},
    CellCase{"formulaNumber", formulaNumber(1, 1, -4.25), XlsCell{1, 1, -4.25}},
    CellCase{"formulaText", formulaSpecial(1, 1, 0), XlsCell{1, 1, u""_s}},
    CellCase{"formulaTextGiven", formulaSpecial(1, 1, 0), XlsCell{1, 1, u"نص"_s}, u"نص"_s},
    CellCase{"formulaTrue", formulaSpecial(1, 1, 1, 1), XlsCell{1, 1, true}},
    CellCase{"formulaFalse", formulaSpecial(1, 1, 1, 0), XlsCell{1, 1, false}},
    CellCase{"formulaError", formulaSpecial(1, 1, 2, 0x2A), XlsCell{1, 1, u"#N/A"_s}},
    CellCase{"formulaBlank", formulaSpecial(1, 1, 3), XlsCell{1, 1, QVariant()}},
    CellCase{"formulaOf19Bytes", record(0x0006, formulaNumber(1, 1, 1).mid(4, 19)), std::nullopt}),
    [](const auto &info) { return std::string(info.param.label); });

struct MultiCase
{
    const char *label;
    QByteArray recordBytes;
    QList<XlsCell> expected;
};

void PrintTo(const MultiCase &c, std::ostream *os)
{
    *os << c.label;
}

class MultiCellRecords : public ::testing::TestWithParam<MultiCase> {};

TEST_P(MultiCellRecords, DecodeToConsecutiveColumns)
{
    SstParser sst;
    const CellParser cells(sst);
    const BiffRecord record = only(GetParam().recordBytes);
    const QList<XlsCell> got = record.type == 0x00BD ? cells.parseMulRk(record) : cells.parseMulBlank(record);
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Records, MultiCellRecords, ::testing::Values(
    MultiCase{"mulRkOf6Bytes", record(0x00BD, u16(4) + u16(2) + u16(2)), {}},
    MultiCase{"mulRkOf18Bytes", record(0x00BD, u16(4) + u16(2) + u16(15) + u32(0x3FF00000u) + u16(15) + u32((5u << 2) | 3u) + u16(3)),
              {XlsCell{4, 2, 1.0}, XlsCell{4, 3, 0.05}}},
    MultiCase{"mulRkIgnoresLastColumn", record(0x00BD, u16(0) + u16(7) + u16(15) + u32((2u << 2) | 2u) + u16(0)), {XlsCell{0, 7, 2.0}}},
    MultiCase{"mulRkShort", record(0x00BD, u16(4) + u16(2)), {}},
    MultiCase{"mulBlank", record(0x00BE, u16(1) + u16(2) + u16(15) + u16(15) + u16(15) + u16(4)),
              {XlsCell{1, 2, {}}, XlsCell{1, 3, {}}, XlsCell{1, 4, {}}}},
    MultiCase{"mulBlankFewerEntriesThanColumns", record(0x00BE, u16(1) + u16(2) + u16(15) + u16(9)), {XlsCell{1, 2, {}}}},
    MultiCase{"mulBlankLastBeforeFirst", record(0x00BE, u16(1) + u16(5) + u16(15) + u16(15) + u16(2)), {}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(CellRecords, NamesEveryErrorCode)
{
    const QList<std::pair<quint8, QString>> codes = {
        {0x00, u"#NULL!"_s}, {0x07, u"#DIV/0!"_s}, {0x0F, u"#VALUE!"_s}, {0x17, u"#REF!"_s},
        {0x1D, u"#NAME?"_s}, {0x24, u"#NUM!"_s}, {0x2A, u"#N/A"_s}, {0x01, u"#ERROR"_s}, {0xFF, u"#ERROR"_s}};
    for (const auto &[code, text] : codes)
        EXPECT_EQ(CellParser::errorText(code), text) << int(code);
}

// ---------------------------------------------------------------- value texts

struct TextCase
{
    QVariant value;
    QString text;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << XlsCell::textOf(c.value).toStdString();
}

class CellValueTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(CellValueTexts, WritesNumbersWithTheirShortestDigits)
{
    EXPECT_EQ(XlsCell::textOf(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, CellValueTexts, ::testing::Values(
    TextCase{1.0, u"1.0"_s},
    TextCase{-7.0, u"-7.0"_s},
    TextCase{0.0, u"0.0"_s},
    TextCase{-0.0, u"-0.0"_s},
    TextCase{7701234567.0, u"7701234567.0"_s},
    TextCase{536870912.0, u"536870912.0"_s},
    TextCase{1.5, u"1.5"_s},
    TextCase{0.01, u"0.01"_s},
    TextCase{123.45, u"123.45"_s},
    TextCase{0.1 + 0.2, u"0.30000000000000004"_s},
    TextCase{1e15, u"1000000000000000.0"_s},
    TextCase{1e20, u"100000000000000000000.0"_s},
    TextCase{1e21, u"1e+21"_s},
    TextCase{1.25e22, u"1.25e+22"_s},
    TextCase{0.000001, u"0.000001"_s},
    TextCase{0.0000015, u"0.0000015"_s},
    TextCase{1e-7, u"1e-7"_s},
    TextCase{-2.5e-10, u"-2.5e-10"_s},
    TextCase{std::nan(""), u"NaN"_s},
    TextCase{-std::numeric_limits<double>::infinity(), u"-Infinity"_s},
    TextCase{true, u"true"_s},
    TextCase{false, u"false"_s},
    TextCase{u"نص"_s, u"نص"_s},
    TextCase{QVariant(), u"null"_s}));

TEST(CellValueTexts, CellTextShowsPositionAndValue)
{
    EXPECT_EQ((XlsCell{1, 2, 3.0}).toString(), u"Cell(1, 2): 3.0"_s);
    EXPECT_EQ((XlsCell{0, 0, u"أ"_s}).toString(), u"Cell(0, 0): أ"_s);
}
