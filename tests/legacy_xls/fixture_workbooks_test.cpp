// Workbooks written by LibreOffice Calc and by xlwt (fixtures/make_fixtures.py made them).

#include "ole2/ole2_reader.h"
#include "fixture_file.h"
#include "xls_reader_base.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString arabicRow(int i)
{
    return u"الطالب رقم %1 في الصف الخامس الابتدائي"_s.arg(i);
}

const QString arabic = u"محمد عبد الله"_s;
const QString latin1Name = u"Zoë Müller-Ñúñez, café"_s;
const QString mixed = u"Ahmed أحمد 2024"_s;

struct ExpectedCell
{
    int row;
    int col;
    QVariant value;
};

struct FixtureCase
{
    const char *label;
    QString file;
    int sheet;
    QString name;
    int lastRow;
    int lastCol;
    QList<ExpectedCell> cells; // every cell of the sheet
};

void PrintTo(const FixtureCase &c, std::ostream *os)
{
    *os << c.label;
}

QList<ExpectedCell> commonStudentCells()
{
    return {
        {0, 0, u"الاسم"_s}, {0, 1, u"الهاتف"_s}, {0, 2, u"المبلغ"_s},
        {1, 0, arabic}, {1, 1, 7701234567.0}, {1, 2, 250000.0},
        {2, 0, latin1Name}, {2, 1, 536870911.0}, {2, 2, 536870912.0},
        {3, 0, mixed}, {3, 1, -536870912.0}, {3, 2, -536870913.0},
        {4, 0, 1.5}, {4, 1, 0.01}, {4, 2, 123.45}, {4, 3, -7.0}, {4, 4, 1e15},
    };
}

QList<ExpectedCell> libreOfficeStudentCells()
{
    QList<ExpectedCell> cells = commonStudentCells();
    cells << QList<ExpectedCell>{
        // Dates are serial numbers; Calc writes truth values as the numbers 1 and 0.
        {5, 0, 45536.0}, {5, 1, 61.0}, {5, 2, 1.0}, {5, 3, 0.0},
        // Formula results: number, text (STRING record), truth value, errors, empty text, number, text.
        {6, 0, 3.0}, {6, 1, u"abc"_s}, {6, 2, true}, {6, 3, u"#DIV/0!"_s}, {6, 4, u"#N/A"_s}, {6, 5, QVariant()},
        {6, 6, 5.0}, {6, 7, QString(u"مرحبا "_s + arabic)},
        // A formatted blank, a run of four (MULBLANK), and plain empty cells that are not written.
        {7, 0, u"قبل"_s}, {7, 1, QVariant()}, {7, 2, u"بعد"_s}, {7, 3, QVariant()}, {7, 4, QVariant()},
        {7, 5, QVariant()}, {7, 6, QVariant()}, {7, 7, u"نهاية"_s},
        {8, 3, u"بعد فراغ"_s},
    };
    return cells;
}

QList<ExpectedCell> xlwtStudentCells()
{
    QList<ExpectedCell> cells = commonStudentCells();
    cells << QList<ExpectedCell>{
        {5, 0, 45536.0}, {5, 1, true}, {5, 2, false},
        {6, 0, u"قبل"_s}, {6, 1, QVariant()}, {6, 2, u"بعد"_s}, {6, 3, QVariant()}, {6, 4, QVariant()},
        {6, 5, QVariant()}, {6, 6, QVariant()}, {6, 7, u"نهاية"_s},
        {7, 0, u"Ahmed أحمد"_s},   // rich text: formatting runs in the shared string
        {8, 0, QVariant()},        // xlwt leaves a formula without a cached result
    };
    return cells;
}

QList<ExpectedCell> manyStrings(int count, bool withNumbers)
{
    QList<ExpectedCell> cells;
    for (int i = 0; i < count; ++i) {
        cells.append({i, 0, arabicRow(i)});
        cells.append({i, 1, withNumbers ? QVariant(double(i)) : QVariant(u"Latin %1"_s.arg(i))});
    }
    return cells;
}

} // namespace

class FixtureWorkbooks : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureWorkbooks, ReadsEveryCellAsWritten)
{
    const FixtureCase &c = GetParam();
    const QByteArray bytes = legacyFixture(c.file);
    ASSERT_FALSE(bytes.isEmpty()) << c.file.toStdString();
    const XlsReader reader = XlsReader::fromBytes(bytes);
    ASSERT_LT(c.sheet, reader.sheetCount());
    const XlsSheet sheet = reader.sheet(c.sheet);
    EXPECT_EQ(sheet.name, c.name);
    EXPECT_EQ(sheet.firstRow, 0);
    EXPECT_EQ(sheet.lastRow, c.lastRow);
    EXPECT_EQ(sheet.firstCol, 0);
    EXPECT_EQ(sheet.lastCol, c.lastCol);

    int cellCount = 0;
    for (const auto &row : sheet.cells)
        cellCount += int(row.size());
    EXPECT_EQ(cellCount, c.cells.size());
    for (const ExpectedCell &expected : c.cells) {
        const XlsCell *cell = sheet.cellAt(expected.row, expected.col);
        ASSERT_NE(cell, nullptr) << expected.row << "," << expected.col;
        EXPECT_EQ(*cell, (XlsCell{expected.row, expected.col, expected.value}))
            << cell->toString().toStdString() << " expected " << XlsCell::textOf(expected.value).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureWorkbooks, ::testing::Values(
    FixtureCase{"libreOfficeCells", u"libreoffice_cells.xls"_s, 0, u"الطلاب"_s, 9, 8, libreOfficeStudentCells()},
    FixtureCase{"libreOfficeHiddenSheet", u"libreoffice_cells.xls"_s, 1, u"مخفية"_s, 1, 2, {{0, 0, u"سرّي"_s}, {0, 1, 42.0}}},
    FixtureCase{"libreOfficeLatinSheet", u"libreoffice_cells.xls"_s, 2, u"Sheet Ü"_s, 2, 4,
                {{0, 0, 1.0}, {0, 1, 2.0}, {0, 2, 3.0}, {0, 3, 4.0}, {1, 0, u"x"_s}}},
    FixtureCase{"libreOfficeManyStrings", u"libreoffice_many_strings.xls"_s, 0, u"قائمة"_s, 450, 2, manyStrings(450, true)},
    FixtureCase{"libreOfficeOneCell", u"libreoffice_one_cell.xls"_s, 0, u"Sheet1"_s, 1, 1, {{0, 0, u"وحيد"_s}}},
    FixtureCase{"xlwtCells", u"xlwt_cells.xls"_s, 0, u"الطلاب"_s, 9, 8, xlwtStudentCells()},
    FixtureCase{"xlwtHiddenSheet", u"xlwt_cells.xls"_s, 1, u"مخفية"_s, 1, 1, {{0, 0, u"سرّي"_s}}},
    FixtureCase{"xlwtManyStrings", u"xlwt_cells.xls"_s, 2, u"قائمة"_s, 420, 2, manyStrings(420, false)},
    FixtureCase{"xlwtOneCell", u"xlwt_one_cell.xls"_s, 0, u"Sheet1"_s, 1, 1, {{0, 0, u"وحيد"_s}}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(FixtureWorkbooks, ListsEverySheetIncludingHiddenOnes)
{
    EXPECT_EQ(XlsReader::fromBytes(legacyFixture(u"libreoffice_cells.xls"_s)).sheetNames(),
              (QStringList{u"الطلاب"_s, u"مخفية"_s, u"Sheet Ü"_s}));
    EXPECT_EQ(XlsReader::fromBytes(legacyFixture(u"xlwt_cells.xls"_s)).sheetNames(),
              (QStringList{u"الطلاب"_s, u"مخفية"_s, u"قائمة"_s}));
}

TEST(FixtureWorkbooks, SmallCalcWorkbooksLiveInTheMiniStreamAndXlwtOnesDoNot)
{
    const auto workbookInMiniStream = [](const QString &file) {
        Ole2Reader reader;
        reader.openBytes(legacyFixture(file));
        const std::optional<DirectoryEntry> entry = reader.findEntry(u"Workbook"_s);
        return entry && entry->size < reader.miniStreamCutoffSize() && !reader.miniStream().isEmpty();
    };
    EXPECT_TRUE(workbookInMiniStream(u"libreoffice_one_cell.xls"_s));
    EXPECT_TRUE(workbookInMiniStream(u"libreoffice_cells.xls"_s));
    EXPECT_FALSE(workbookInMiniStream(u"xlwt_one_cell.xls"_s));
    EXPECT_FALSE(workbookInMiniStream(u"libreoffice_many_strings.xls"_s));
}

TEST(FixtureWorkbooks, WholeNumbersKeepTheirPointZeroText)
{
    // The import strips the ".0" of whole numbers; a phone number typed as a number arrives so.
    const XlsSheet sheet = XlsReader::fromBytes(legacyFixture(u"libreoffice_cells.xls"_s)).sheet(0);
    EXPECT_EQ(sheet.cellAt(1, 1)->valueText(), u"7701234567.0"_s);
    EXPECT_EQ(sheet.cellAt(2, 2)->valueText(), u"536870912.0"_s);
    EXPECT_EQ(sheet.cellAt(4, 2)->valueText(), u"123.45"_s);
    EXPECT_EQ(sheet.cellAt(6, 2)->valueText(), u"true"_s);
}
