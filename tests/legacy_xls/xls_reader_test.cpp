#include "workbook_bytes.h"
#include "xls_reader_base.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace WorkbookBytes;

namespace {

QByteArray xlsFile(const QByteArray &stream, const QString &streamName = u"Workbook"_s, const CompoundFileOptions &options = {})
{
    return compoundFile({{streamName, stream}, {u"\x05SummaryInformation"_s, QByteArray(200, 'S')}}, options).bytes;
}

QByteArray oneSheet(const QByteArray &records, const QByteArray &globals = {})
{
    return workbookStream({{u"Sheet1"_s, records}}, globals);
}

QVariant valueAt(const XlsSheet &sheet, int row, int col)
{
    const XlsCell *cell = sheet.cellAt(row, col);
    return cell ? cell->value : QVariant(u"<absent>"_s);
}

} // namespace

TEST(XlsReader, AWorkbookWithoutSheetEntriesHasNoSheets)
{
    const XlsReader reader = XlsReader::fromBytes(xlsFile(bof() + eof()));
    EXPECT_EQ(reader.sheetCount(), 0);
    EXPECT_TRUE(reader.sheetNames().isEmpty());
}

TEST(XlsReader, RefusesSheetIndexesOutsideTheList)
{
    const XlsReader reader = XlsReader::fromBytes(xlsFile(workbookStream({{u"a"_s, {}}, {u"b"_s, {}}})));
    for (int index : {-1, 2, 1000}) {
        try {
            reader.sheet(index);
            FAIL() << index;
        } catch (const XlsRangeError &e) {
            EXPECT_EQ(e.message(), u"Sheet index out of range: "_s + QString::number(index));
        }
    }
}

TEST(XlsReader, RefusesAFileWithoutAWorkbookStream)
{
    try {
        XlsReader::fromBytes(xlsFile(oneSheet(number(0, 0, 1)), u"Workbook2"_s));
        FAIL();
    } catch (const XlsFormatError &e) {
        EXPECT_EQ(e.message(), u"No Workbook stream found in the file"_s);
        EXPECT_STREQ(e.what(), "No Workbook stream found in the file");
    }
}

TEST(XlsReader, RefusesAFileCutInsideItsHeaderAndOneCutRightAfterIt)
{
    const QByteArray bytes = xlsFile(oneSheet(number(0, 0, 1)));
    EXPECT_THROW(XlsReader::fromBytes(bytes.left(511)), XlsRangeError);
    EXPECT_THROW(XlsReader::fromBytes(bytes.left(512)), XlsFormatError);
}

TEST(XlsReader, RefusesAShortSheetEntry)
{
    const QByteArray stream = bof() + record(0x0085, QByteArray(7, '\0')) + eof();
    EXPECT_THROW(XlsReader::fromBytes(xlsFile(stream)), XlsRangeError);
}

class XlsReaderStreamNames : public ::testing::TestWithParam<const char16_t *> {};

TEST_P(XlsReaderStreamNames, OpensTheWorkbookStreamByEitherName)
{
    const XlsReader reader = XlsReader::fromBytes(xlsFile(oneSheet(number(2, 3, 9.5)), QString::fromUtf16(GetParam())));
    ASSERT_EQ(reader.sheetCount(), 1);
    EXPECT_EQ(valueAt(reader.sheet(0), 2, 3), QVariant(9.5));
}

INSTANTIATE_TEST_SUITE_P(Names, XlsReaderStreamNames, ::testing::Values(u"Workbook", u"WORKBOOK", u"Book", u"BOOK"));

// ---------------------------------------------------------------- containers

struct ContainerCase
{
    const char *label;
    CompoundFileOptions options;
    int paddingRows; // grows the stream past the mini stream cutoff or across FAT sectors
};

void PrintTo(const ContainerCase &c, std::ostream *os)
{
    *os << c.label;
}

class XlsReaderContainers : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(XlsReaderContainers, ReadsTheSameCellsFromEveryLayout)
{
    const ContainerCase &c = GetParam();
    QByteArray records = dimensions(0, 2, 0, 2) + label(0, 0, u"الاسم"_s) + labelSst(0, 1, 0) + number(1, 0, 3.25)
        + rk(1, 1, (42u << 2) | 2u);
    for (int i = 0; i < c.paddingRows; ++i)
        records += number(quint16(10 + i / 100), quint16(i % 100), i);
    const QByteArray stream = oneSheet(records, sst({u"المبلغ"_s}));
    const XlsReader reader = XlsReader::fromBytes(xlsFile(stream, u"Workbook"_s, c.options));
    const XlsSheet sheet = reader.sheet(0);
    EXPECT_EQ(valueAt(sheet, 0, 0), QVariant(u"الاسم"_s));
    EXPECT_EQ(valueAt(sheet, 0, 1), QVariant(u"المبلغ"_s));
    EXPECT_EQ(valueAt(sheet, 1, 0), QVariant(3.25));
    EXPECT_EQ(valueAt(sheet, 1, 1), QVariant(42.0));
    EXPECT_EQ(sheet.cells.size(), 2 + (c.paddingRows + 99) / 100);
}

namespace {

CompoundFileOptions options(int shift, int headerDifat = 109, int perDifat = 0x7FFFFFFF, bool noMini = false)
{
    CompoundFileOptions o;
    o.sectorShift = shift;
    o.headerDifatEntries = headerDifat;
    o.difatEntriesPerSector = perDifat;
    o.noMiniStream = noMini;
    return o;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Layouts, XlsReaderContainers, ::testing::Values(
    ContainerCase{"miniStream512", options(9), 0},
    ContainerCase{"regularSectors512", options(9), 400},
    ContainerCase{"smallStreamInRegularSectors", options(9, 109, 0x7FFFFFFF, true), 0},
    ContainerCase{"miniStream4096", options(12), 0},
    ContainerCase{"regularSectors4096", options(12), 400},
    ContainerCase{"difatChain512", options(9, 0, 1), 4000},
    ContainerCase{"difat4096", options(12, 0, 1), 0}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- sheets

TEST(XlsReader, ListsHiddenAndChartSheetsLikeWorksheets)
{
    const XlsReader reader = XlsReader::fromBytes(xlsFile(workbookStream({
        {u"الطلاب"_s, number(0, 0, 1)},
        {u"مخفية"_s, number(0, 0, 2), 1},
        {u"Chart1"_s, {}, 0, 2},
        {u"VeryHidden"_s, {}, 2},
    })));
    EXPECT_EQ(reader.sheetNames(), (QStringList{u"الطلاب"_s, u"مخفية"_s, u"Chart1"_s, u"VeryHidden"_s}));
    EXPECT_EQ(reader.sheetCount(), 4);
    EXPECT_EQ(valueAt(reader.sheet(1), 0, 0), QVariant(2.0));
    EXPECT_EQ(reader.sheet(0).name, u"الطلاب"_s);
}

TEST(XlsReader, ReadsEveryKindOfCellRecord)
{
    const QByteArray records = dimensions(0, 6, 0, 5)
        + label(0, 0, u"Zoë"_s) + labelSst(0, 1, 1) + labelSst(0, 2, 7) + blank(0, 3)
        + number(1, 0, 7701234567.0) + rk(1, 1, (536870911u << 2) | 2u) + number(1, 2, 536870912.0) + rk(1, 3, 0x3FF00001u)
        + boolErr(2, 0, 1, 0) + boolErr(2, 1, 0, 0) + boolErr(2, 2, 0x17, 1)
        + record(0x00BD, u16(3) + u16(1) + u16(15) + u32((10u << 2) | 2u) + u16(15) + u32((11u << 2) | 2u) + u16(2))
        + record(0x00BE, u16(4) + u16(0) + u16(15) + u16(15) + u16(15) + u16(2))
        + formulaNumber(5, 0, 3.0) + formulaSpecial(5, 1, 1, 1) + formulaSpecial(5, 2, 2, 0x07) + formulaSpecial(5, 3, 3);
    const XlsReader reader = XlsReader::fromBytes(xlsFile(oneSheet(records, sst({u"صفر"_s, u"واحد"_s}))));
    const XlsSheet sheet = reader.sheet(0);

    const QList<std::tuple<int, int, QVariant>> expected = {
        {0, 0, u"Zoë"_s}, {0, 1, u"واحد"_s}, {0, 2, u""_s}, {0, 3, QVariant()},
        {1, 0, 7701234567.0}, {1, 1, 536870911.0}, {1, 2, 536870912.0}, {1, 3, 0.01},
        {2, 0, true}, {2, 1, false}, {2, 2, u"#REF!"_s},
        {3, 1, 10.0}, {3, 2, 11.0},
        {4, 0, QVariant()}, {4, 1, QVariant()}, {4, 2, QVariant()},
        {5, 0, 3.0}, {5, 1, true}, {5, 2, u"#DIV/0!"_s}, {5, 3, QVariant()},
    };
    int count = 0;
    for (const auto &[row, col, value] : expected) {
        EXPECT_EQ(valueAt(sheet, row, col), value) << row << "," << col;
        ++count;
    }
    int cells = 0;
    for (const auto &row : sheet.cells)
        cells += int(row.size());
    EXPECT_EQ(cells, count);
    EXPECT_EQ(sheet.toString(), u"XlsSheet(\"Sheet1\", rows: 6, cols: 5)"_s);
}

TEST(XlsReader, GivesAStringFormulaTheTextOfItsStringRecordOnly)
{
    const QByteArray records = formulaSpecial(0, 0, 0) + record(0x04BC, "shared") + stringRecord(u"نتيجة"_s)
        + formulaNumber(0, 1, 5.0) + stringRecord(u"stray"_s)
        + formulaSpecial(0, 2, 0) + formulaSpecial(0, 3, 0) + stringRecord(u"for D"_s)
        + stringRecord(u"second"_s);
    const XlsSheet sheet = XlsReader::fromBytes(xlsFile(oneSheet(records))).sheet(0);
    EXPECT_EQ(valueAt(sheet, 0, 0), QVariant(u"نتيجة"_s));
    EXPECT_EQ(valueAt(sheet, 0, 1), QVariant(5.0));
    EXPECT_EQ(valueAt(sheet, 0, 2), QVariant(u""_s));
    EXPECT_EQ(valueAt(sheet, 0, 3), QVariant(u"for D"_s));
}

struct DimensionsCase
{
    const char *label;
    QByteArray records;
    int firstRow, lastRow, firstCol, lastCol;
};

void PrintTo(const DimensionsCase &c, std::ostream *os)
{
    *os << c.label;
}

class XlsReaderDimensions : public ::testing::TestWithParam<DimensionsCase> {};

TEST_P(XlsReaderDimensions, TakesTheBoundsFromTheLastDimensionsRecord)
{
    const DimensionsCase &c = GetParam();
    const XlsSheet sheet = XlsReader::fromBytes(xlsFile(oneSheet(c.records + number(900, 200, 1)))).sheet(0);
    EXPECT_EQ(sheet.firstRow, c.firstRow);
    EXPECT_EQ(sheet.lastRow, c.lastRow);
    EXPECT_EQ(sheet.firstCol, c.firstCol);
    EXPECT_EQ(sheet.lastCol, c.lastCol);
    EXPECT_EQ(valueAt(sheet, 900, 200), QVariant(1.0)); // cells outside the bounds are kept
}

INSTANTIATE_TEST_SUITE_P(Bounds, XlsReaderDimensions, ::testing::Values(
    DimensionsCase{"none", {}, 0, 0, 0, 0},
    DimensionsCase{"plain", dimensions(1, 20, 2, 7), 1, 20, 2, 7},
    DimensionsCase{"laterOneWins", dimensions(1, 20, 2, 7) + dimensions(0, 3, 0, 4), 0, 3, 0, 4},
    DimensionsCase{"tenBytes", record(0x0200, u32(2) + u32(9) + u16(1)), 2, 9, 1, 0},
    DimensionsCase{"empty", record(0x0200, {}), 0, 0, 0, 0},
    DimensionsCase{"beyondTheGrid", dimensions(0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFF, 0xFFFF), 65536, 65536, 256, 256}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(XlsReader, KeepsTheLaterOfTwoCellsAtOnePosition)
{
    const XlsSheet sheet = XlsReader::fromBytes(xlsFile(oneSheet(number(0, 0, 1) + label(0, 0, u"later"_s)
        + label(1, 1, u"first"_s) + record(0x00BE, u16(1) + u16(0) + u16(15) + u16(15) + u16(1))))).sheet(0);
    EXPECT_EQ(valueAt(sheet, 0, 0), QVariant(u"later"_s));
    EXPECT_EQ(valueAt(sheet, 1, 1), QVariant());
}

TEST(XlsReader, ParsesASheetAnewOnEveryCallAndOpenChangesNothing)
{
    XlsReader reader = XlsReader::fromBytes(xlsFile(workbookStream({{u"a"_s, number(0, 0, 1)}, {u"b"_s, label(0, 0, u"x"_s)}})));
    const XlsSheet first = reader.sheet(1);
    reader.open();
    const XlsSheet second = reader.sheet(1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(reader.sheetNames(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(valueAt(second, 0, 0), QVariant(u"x"_s));
}

TEST(XlsReader, ReadsSharedStringsSplitAcrossContinueRecords)
{
    // A 16-bit string broken by a CONTINUE whose option byte switches to 8-bit, then a string with
    // runs and an extension block that begins in the next CONTINUE.
    const QByteArray sstData = u32(3) + u32(3) + u16(4) + "\x01" + u16(0x0645) + u16(0x062D);
    const QByteArray continued = QByteArray(1, '\0') + "ab" + u16(3) + "\x0C" + u16(1) + u32(2) + "xyz" + "RUNS" + "EX";
    const QByteArray last = QByteArray(1, '\x01') + u16(0x0639); // the width byte, then a 16-bit character
    const QByteArray globals = record(0x00FC, sstData) + record(0x003C, continued)
        + record(0x003C, unicodeString(u"ع"_s).left(3)) + record(0x003C, last);
    const QByteArray records = labelSst(0, 0, 0) + labelSst(0, 1, 1) + labelSst(0, 2, 2);
    const XlsSheet sheet = XlsReader::fromBytes(xlsFile(oneSheet(records, globals))).sheet(0);
    EXPECT_EQ(valueAt(sheet, 0, 0), QVariant(u"محab"_s));
    EXPECT_EQ(valueAt(sheet, 0, 1), QVariant(u"xyz"_s));
    EXPECT_EQ(valueAt(sheet, 0, 2), QVariant(u"ع"_s));
}

TEST(XlsReader, KeepsEachSheetToItsOwnRecords)
{
    // The first sheet lacks its EOF: its pass stops where the second sheet begins.
    QByteArray stream = workbookStream({{u"a"_s, number(0, 0, 1)}, {u"b"_s, number(5, 5, 2)}});
    const QByteArray firstEof = number(0, 0, 1) + eof();
    const qint64 at = stream.indexOf(firstEof);
    ASSERT_GT(at, 0);
    stream.replace(at + number(0, 0, 1).size(), 4, record(0x0012, {}));
    const XlsReader reader = XlsReader::fromBytes(xlsFile(stream));
    EXPECT_EQ(reader.sheet(0).cellAt(5, 5), nullptr);
    EXPECT_EQ(valueAt(reader.sheet(1), 5, 5), QVariant(2.0));
}

TEST(XlsReader, GivesAnEmptySheetForAnEntrySharingAnEarlierOnesRecords)
{
    const QByteArray sheetRecords = bof() + number(0, 0, 1) + eof();
    const qint64 globalsSize = bof().size() + 2 * boundSheet(0, u"x"_s).size() + eof().size();
    const QByteArray stream = bof() + boundSheet(quint32(globalsSize), u"x"_s) + boundSheet(quint32(globalsSize), u"y"_s)
        + eof() + sheetRecords;
    const XlsReader reader = XlsReader::fromBytes(xlsFile(stream));
    ASSERT_EQ(reader.sheetNames(), (QStringList{u"x"_s, u"y"_s}));
    EXPECT_EQ(valueAt(reader.sheet(0), 0, 0), QVariant(1.0));
    EXPECT_TRUE(reader.sheet(1).cells.isEmpty());
    EXPECT_EQ(reader.sheet(1).name, u"y"_s);
}

TEST(XlsReader, ASheetPositionOutsideTheStreamGivesAnEmptySheet)
{
    const QByteArray stream = bof() + boundSheet(0x7FFFFFFF, u"far"_s) + eof();
    const XlsSheet sheet = XlsReader::fromBytes(xlsFile(stream)).sheet(0);
    EXPECT_TRUE(sheet.cells.isEmpty());
    EXPECT_EQ(sheet.name, u"far"_s);
}
