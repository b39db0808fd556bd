// The .xlsx reader on workbooks written by openpyxl and LibreOffice, and on hand-made parts for
// the forms those writers do not produce.
#include "xlsx/xlsx_error.h"
#include "xlsx_fixture.h"
#include "xlsx/xlsx_workbook.h"
#include "zip_package.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Row and column count from 0, so A1 is 0, 0 and C7 is 6, 2.
struct CellCase
{
    int row;
    int column;
    QVariant value; // invalid: an empty cell
};

void expectCells(const XlsxSheet &sheet, const QList<CellCase> &cases)
{
    for (const CellCase &c : cases) {
        const QVariant got = sheet.cell(c.row, c.column);
        // The type is compared as well because QVariant's equality lets numbers of different types
        // match: 12 as a qlonglong equals 12.0 as a double. An empty cell has to come back with no
        // type at all.
        EXPECT_EQ(got.metaType(), c.value.metaType()) << sheet.name.toStdString() << " " << c.row << "," << c.column;
        EXPECT_EQ(got, c.value) << sheet.name.toStdString() << " " << c.row << "," << c.column << ": "
                                << got.toString().toStdString();
    }
}

TEST(XlsxFixtures, OpenpyxlWorkbookGivesSheetsInOrderAndCellsInTheirPlaces)
{
    const XlsxWorkbook book = XlsxWorkbook::fromBytes(xlsxFixture("openpyxl_cells.xlsx"));
    // A hidden sheet keeps its place in the list; only the flag tells it apart.
    ASSERT_EQ(book.sheetNames(), (QStringList{u"الطلاب"_s, u"مخفية"_s, u"Sheet Ü"_s}));
    EXPECT_FALSE(book.sheets().at(0).hidden);
    EXPECT_TRUE(book.sheets().at(1).hidden);

    const XlsxSheet &first = book.sheets().at(0);
    // Whole numbers come as qlonglong, even 1000000000000000, and fractions as double. Index 8
    // lies past the eight rows kept, so cell() must answer an invalid QVariant there instead of
    // failing.
    expectCells(first, {
        {0, 0, u"الاسم"_s},
        {1, 0, u"محمد عبد الله"_s},
        {1, 1, qlonglong(12)},
        {1, 2, 250000.5},
        {2, 0, u"Zoë Müller"_s},
        {2, 1, qlonglong(-7)},
        {2, 2, qlonglong(1'000'000'000'000'000)},
        {3, 0, true},
        {3, 1, false},
        {4, 0, QVariant()},                 // the empty row 5
        {5, 0, u"بعد فراغ"_s},
        {5, 1, QVariant()},                 // the gap B6:D6
        {5, 3, QVariant()},
        {5, 4, u"عمود E"_s},
        {6, 2, u"C7"_s},
        {7, 3, 0.1},
        {8, 0, QVariant()},                 // a formula without a cached value
    });
    // The empty row 5 stays in the list with no cells; dropping it would move the rows below up by
    // one.
    EXPECT_EQ(first.rows.at(4).size(), 0);
    EXPECT_EQ(first.rows.size(), 8) << "no row after the last value";
    // As text, whole numbers show neither a decimal part nor an exponent, which a double of 10 to
    // the 15th could get.
    EXPECT_EQ(first.cell(1, 1).toString(), u"12"_s);
    EXPECT_EQ(first.cell(2, 2).toString(), u"1000000000000000"_s);

    expectCells(book.sheets().at(2), {{0, 0, qlonglong(1)}, {0, 1, 2.5}});
}

TEST(XlsxFixtures, LibreOfficeWorkbookGivesCachedFormulaValuesAndJoinedRichText)
{
    const XlsxWorkbook book = XlsxWorkbook::fromBytes(xlsxFixture("libreoffice_formulas.xlsx"));
    ASSERT_EQ(book.sheetNames(), (QStringList{u"صيغ"_s, u"ثانية"_s}));
    // Cached results arrive with their types: number, text, boolean. An error result is kept as
    // its text, #DIV/0!, and does not stop the reading.
    expectCells(book.sheets().at(0), {
        {0, 0, qlonglong(3)},
        {0, 1, u"abc"_s},
        {0, 2, true},
        {0, 3, u"#DIV/0!"_s},
        {0, 4, qlonglong(5)},
        {1, 0, u"Ahmed أحمد علي"_s},
    });
    expectCells(book.sheets().at(1), {{0, 0, u"x"_s}});
}

struct PartCase
{
    const char *what;
    QByteArray sheetData;
    QByteArray sharedStrings;
    QList<CellCase> cells;
    int rowCount = -1; // checked when not -1
};

TEST(XlsxParts, CellFormsReadAsTheirValues)
{
    // Shared strings are taken by index from 0, so 1 gives "ab cd" without the phonetic x. A cell
    // without a reference follows the one before: after C2 comes D2, at 1, 3. A3 inside row 1
    // still lands at row index 2. 1.5E3 is whole, so it comes as qlonglong 1500. The bare Z4 adds
    // no rows, which leaves rowCount at 0.
    const PartCase cases[] = {
        {"inline rich text, its runs joined",
         R"(<row r="1"><c r="B1" t="inlineStr"><is><r><t>محمد </t></r><r><rPr><b/></rPr><t>علي</t></r></is></c></row>)",
         {},
         {{0, 0, QVariant()}, {0, 1, u"محمد علي"_s}}},
        {"shared rich text, phonetic hints left out",
         R"(<row r="1"><c r="A1" t="s"><v>1</v></c><c r="A2" t="s"><v>0</v></c></row>)",
         R"(<si><t>أول</t></si><si><r><t>ab</t></r><r><t xml:space="preserve"> cd</t></r><rPh sb="0" eb="1"><t>x</t></rPh></si>)",
         {{0, 0, u"ab cd"_s}, {1, 0, u"أول"_s}}},
        {"cells and rows without references follow the previous ones",
         R"(<row><c t="inlineStr"><is><t>a</t></is></c><c><v>2</v></c></row><row><c r="C2"><v>3</v></c><c><v>4</v></c></row>)",
         {},
         {{0, 0, u"a"_s}, {0, 1, qlonglong(2)}, {1, 2, qlonglong(3)}, {1, 3, qlonglong(4)}}},
        {"the cell's reference places it, whatever its row says",
         R"(<row r="1"><c r="A3"><v>7</v></c></row>)",
         {},
         {{0, 0, QVariant()}, {2, 0, qlonglong(7)}}},
        {"formula texts, dates as text, errors, booleans, numbers in exponent form",
         R"(<row r="1"><c r="A1" t="str"><f>A2</f><v>نص</v></c><c r="B1" t="d"><v>2024-09-01T00:00:00</v></c>)"
         R"(<c r="C1" t="e"><v>#N/A</v></c><c r="D1" t="b"><v>0</v></c><c r="E1"><v>1.5E3</v></c><c r="F1"><v>-0.25</v></c></row>)",
         {},
         {{0, 0, u"نص"_s}, {0, 1, u"2024-09-01T00:00:00"_s}, {0, 2, u"#N/A"_s}, {0, 3, false},
          {0, 4, qlonglong(1500)}, {0, 5, -0.25}}},
        {"styled blanks and empty values hold nothing and stretch nothing",
         R"(<row r="1"><c r="A1" s="3"/><c r="B1"><v></v></c><c r="C1" t="s"/></row><row r="4"><c r="Z4" s="1"/></row>)",
         {},
         {{0, 0, QVariant()}, {0, 2, QVariant()}},
         0},
    };
    for (const PartCase &c : cases) {
        // Adds the case's name to failures reported inside expectCells, which knows only the sheet
        // and cell.
        SCOPED_TRACE(c.what);
        const XlsxWorkbook book = XlsxWorkbook::fromBytes(ZipPackage::zip(ZipPackage::workbook({c.sheetData}, c.sharedStrings)));
        // Stops the test here, since first() needs a list with something in it.
        ASSERT_EQ(book.sheets().size(), 1);
        expectCells(book.sheets().first(), c.cells);
        if (c.rowCount >= 0)
            EXPECT_EQ(book.sheets().first().rows.size(), c.rowCount);
    }
}

TEST(XlsxParts, WorkbookIsFoundThroughThePackageRelationshipsAndTargetsResolve)
{
    // Not in xl/, an absolute sheet target, a "../" target, a chart sheet, upper-case part names.
    const ZipPackage::Parts parts{
        {u"_rels/.rels"_s,
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/book/Main.xml"/>)"
         R"(</Relationships>)"},
        {u"book/Main.xml"_s,
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
         R"(<sheet name="رسم" sheetId="3" r:id="c"/><sheet name="ب" sheetId="2" r:id="b"/><sheet name="أ" sheetId="1" r:id="a"/>)"
         R"(</sheets></workbook>)"},
        {u"book/_rels/Main.xml.rels"_s,
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="a" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/DATA/one.xml"/>)"
         R"(<Relationship Id="b" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="../data/./two.xml"/>)"
         R"(<Relationship Id="c" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="charts/c.xml"/>)"
         R"(<Relationship Id="x" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://example.invalid/" TargetMode="External"/>)"
         R"(</Relationships>)"},
        {u"data/one.xml"_s, ZipPackage::worksheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>واحد</t></is></c></row>)")},
        {u"data/two.xml"_s, ZipPackage::worksheet(R"(<row r="2"><c r="B2"><v>2</v></c></row>)")},
    };
    const XlsxWorkbook book = XlsxWorkbook::fromBytes(ZipPackage::zip(parts));
    // The order is that of the sheet elements; their ids run 3, 2, 1 and the relationships are
    // listed otherwise.
    ASSERT_EQ(book.sheetNames(), (QStringList{u"رسم"_s, u"ب"_s, u"أ"_s}));
    // The chart sheet keeps its name and place but has no rows. Its target, charts/c.xml, is not
    // in the package, so the reader must not insist on opening it.
    EXPECT_TRUE(book.sheets().at(0).rows.isEmpty());
    // From book/, the target ../data/./two.xml resolves to data/two.xml; B2 is 1, 1.
    EXPECT_EQ(book.sheets().at(1).cell(1, 1), QVariant(qlonglong(2)));
    // The target says /DATA/one.xml and the part is data/one.xml, so part names must be matched
    // without regard to case.
    EXPECT_EQ(book.sheets().at(2).cell(0, 0), QVariant(u"واحد"_s));
}

TEST(XlsxCellReference, ParsesColumnLettersAndRowNumbersWithinTheGrid)
{
    struct Case { const char *text; bool ok; int row; int column; };
    // Letters count in base 26 from A = 1: AA is 26 + 1 = 27, index 26, and XFD is 24 x 676 + 6 x
    // 26 + 4 = 16384, index 16383. XFE and row 1048577 are the first beyond the grid. 99999999999
    // overflows an int and must be refused, not wrapped into a valid row.
    const Case cases[] = {
        {"A1", true, 0, 0},       {"C7", true, 6, 2},         {"c7", true, 6, 2},
        {"Z1", true, 0, 25},      {"AA10", true, 9, 26},      {"XFD1048576", true, 1048575, 16383},
        {"", false, 0, 0},        {"A", false, 0, 0},         {"7", false, 0, 0},
        {"A0", false, 0, 0},      {"XFE1", false, 0, 0},      {"A1048577", false, 0, 0},
        {"A1B", false, 0, 0},     {"AAAA1", false, 0, 0},     {"$A$1", false, 0, 0},
        {"A-1", false, 0, 0},     {"A99999999999", false, 0, 0},
    };
    for (const Case &c : cases) {
        int row = -1;
        int column = -1;
        EXPECT_EQ(XlsxWorkbook::parseCellReference(QString::fromLatin1(c.text), row, column), c.ok) << c.text;
        // After a refusal nothing is asked of row and column, so callers should not rely on them.
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.text;
            EXPECT_EQ(column, c.column) << c.text;
        }
    }
    int row = -1;
    int column = -1;
    // These are letters to Unicode but not A to Z, so they must be refused. They need a UTF-16
    // literal, since the table's Latin-1 text cannot hold them.
    EXPECT_FALSE(XlsxWorkbook::parseCellReference(u"يب1", row, column));
}

} // namespace
