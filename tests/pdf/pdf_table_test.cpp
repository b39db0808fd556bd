// Tables: rows flowing over pages, the repeated header, page numbers, column order, row checks,
// cells of one text that differ in look or width.
#include "pdf/pdf_document.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_reader.h"
#include "pdf/pdf_table_layout.h"
#include "pdf/pdf_text_block.h"
#include "pdf_test_util.h"

#include <QBuffer>
#include <QPdfWriter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace pdf_test;

namespace {

const QStringList kHeader = {u"ت"_s, u"اسم الطالب"_s, u"الصف"_s, u"المسدد"_s, u"الملاحظات"_s};
// Five names and three grades repeat at different rates, so a pair comes back after 15 rows; the
// number and the amount set each row apart.
const QStringList kNames = {u"علاء صلاح مهدي"_s, u"عبدالله كريم"_s, u"آلاء عبد الله"_s, u"إسراء لؤي"_s,
                            u"محمد الأمين"_s};
const QStringList kGrades = {u"الأول المتوسط"_s, u"الثاني المتوسط"_s, u"الثالث المتوسط"_s};
// QtPdf guesses a page's reading direction from its text: a page holding only a few short cells
// may be read as vertical text, in fragments. A line across the page settles it.
const QString kWideLine = u"كشف حسابات المدرسة للعام الدراسي الحالي مع المجموع الكلي للطلاب والمبالغ"_s;
constexpr int kRows = 66; // three A4 pages with the header, footer and row height below

// For i = 1: number 2, the second name and grade, 100000 + 2500 = 102500, and the remark for odd
// rows. The last row, i = 65, has the amount 262500.
QStringList rowTexts(int i)
{
    return {QString::number(i + 1), kNames.at(i % kNames.size()), kGrades.at(i % kGrades.size()),
            QString::number(100000 + i * 2500), i % 2 ? u"لا توجد ملاحظات"_s : u"مسدد بالكامل"_s};
}

QByteArray threePageTable(bool repeatHeader)
{
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.addHeaderParagraph(u"كشف حسابات المدرسة"_s, NorvoPdfTextStyle::boldText(16));
    // {page} and {pages} are filled in for each page; the flow test expects 1 to 3 of 3.
    doc.addFooterParagraph(u"صفحة {page} من {pages}"_s, NorvoPdfTextStyle::regular(9));
    // Widths are shares of the content width: they add up to 6.8, so the name column takes 2.2 /
    // 6.8, about a third.
    NorvoPdfTable table({{0.5}, {2.2, Qt::AlignRight}, {1.5}, {1}, {1.6}});
    table.setHeader(NorvoPdfTable::cells(kHeader));
    table.setHeaderFill(QColor(0xEA, 0xD9, 0xB5));
    table.setAlternateRowFill(QColor(0xF5, 0xF5, 0xF5));
    table.setRepeatHeader(repeatHeader);
    for (int i = 0; i < kRows; ++i)
        table.addRow(NorvoPdfTable::cells(rowTexts(i)));
    doc.addTable(table);
    return doc.toPdf();
}

class PdfTableFlow : public ::testing::TestWithParam<bool>
{
};

} // namespace

TEST_P(PdfTableFlow, EveryRowOnceAndTheHeaderWhereAsked)
{
    const bool repeatHeader = GetParam();
    const NorvoPdfReader reader(threePageTable(repeatHeader));
    ASSERT_EQ(reader.pageCount(), 3);

    // Lines of the three pages together, so a row lost or doubled at a page break shows as a count
    // of 0 or 2 in the last loop.
    QList<QStringList> allLines;
    for (int page = 0; page < reader.pageCount(); ++page) {
        const QString text = reader.pageText(page);
        const QList<QStringList> lines = lineWords(text);
        const int expectedHeaders = repeatHeader || page == 0 ? 1 : 0;
        EXPECT_EQ(countLines(lines, sortedWords(kHeader.join(u' '))), expectedHeaders) << "page " << page;
        EXPECT_EQ(countLines(lines, sortedWords(u"كشف حسابات المدرسة"_s)), 1) << "page " << page;
        EXPECT_EQ(countLines(lines, sortedWords(u"صفحة %1 من 3"_s.arg(page + 1))), 1) << "page " << page;
        allLines += lines;
    }
    for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(countLines(allLines, sortedWords(rowTexts(i).join(u' '))), 1) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(RepeatedHeader, PdfTableFlow, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Repeated" : "Once"; });

TEST(PdfTable, RowsKeepTheirOrderAcrossPages)
{
    const NorvoPdfReader reader(threePageTable(true));
    // The number the next row must begin with. It moves on only when that row is met, so 66 rows
    // in order end at 67; were row 5 to stand before row 4, the count would stop at 5.
    int expected = 1;
    for (int page = 0; page < reader.pageCount(); ++page) {
        for (const QString &line : reader.pageText(page).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList words = NorvoPdfArabic::comparable(line).split(u' ');
            // Rows begin (at the right) with their number.
            if (!words.isEmpty() && words.first() == QString::number(expected) && words.size() > 3)
                ++expected;
        }
    }
    EXPECT_EQ(expected, kRows + 1);
}

TEST(PdfTable, HeaderNeverStandsAloneAtThePageFoot)
{
    NorvoPdfDocument doc;
    // Leave 30 points: room for the header row (about 23) but not for the header and a row.
    doc.addSpacing(doc.pageSize().height() - doc.margins().top() - doc.margins().bottom() - 30);
    NorvoPdfTable table({{1}, {1}});
    table.setHeader(NorvoPdfTable::cells({u"العنوان الأول"_s, u"العنوان الثاني"_s}));
    table.addRow({u"الصف الأول"_s, u"القيمة"_s});
    doc.addTable(table);
    doc.addParagraph(kWideLine);
    const NorvoPdfReader reader(doc.toPdf());
    ASSERT_EQ(reader.pageCount(), 2);
    // Page 0 holds nothing but the spacing: the header must have moved on together with its row.
    EXPECT_TRUE(NorvoPdfArabic::comparable(reader.pageText(0)).isEmpty()) << qPrintable(reader.pageText(0));
    const QList<QStringList> lines = lineWords(reader.pageText(1));
    SCOPED_TRACE(qPrintable(reader.pageText(1)));
    EXPECT_EQ(countLines(lines, sortedWords(u"العنوان الأول العنوان الثاني"_s)), 1);
    EXPECT_EQ(countLines(lines, sortedWords(u"الصف الأول القيمة"_s)), 1);
}

namespace {

// In the four cases a table with LayoutDirectionAuto follows the document, and one with a
// direction of its own overrides it.
struct ColumnOrderCase
{
    const char *name;
    Qt::LayoutDirection documentDirection;
    Qt::LayoutDirection tableDirection;
    bool firstColumnAtRight;
};

void PrintTo(const ColumnOrderCase &c, std::ostream *os)
{
    *os << c.name;
}

class PdfTableColumnOrder : public ::testing::TestWithParam<ColumnOrderCase>
{
};

} // namespace

TEST_P(PdfTableColumnOrder, FirstColumnStandsOnTheStartSide)
{
    const ColumnOrderCase &c = GetParam();
    NorvoPdfDocument doc;
    doc.setDirection(c.documentDirection);
    NorvoPdfTable table({{1}, {3}});
    table.setDirection(c.tableDirection);
    table.addRow({NorvoPdfCell(u"أول"_s).withFill(Qt::red), u"ثان"_s});
    doc.addTable(table);
    const QImage page = NorvoPdfReader(doc.toPdf()).renderPage(0, 72);

    // The first column is a quarter of the content width, at one edge.
    const double left = doc.margins().left();
    const double width = doc.contentWidth();
    const int y = int(doc.margins().top()) + 6;
    // With shares 1 and 3 the red column covers either the first or the last 25% of the width, so
    // samples at 10% and 90% fall well inside it or well outside. At 72 dpi a pixel is a point,
    // and the document's measurements serve as pixel positions.
    const QColor atRight = page.pixelColor(int(left + width * 0.9), y);
    const QColor atLeft = page.pixelColor(int(left + width * 0.1), y);
    EXPECT_EQ(near(atRight, Qt::red, 30), c.firstColumnAtRight);
    EXPECT_EQ(near(atLeft, Qt::red, 30), !c.firstColumnAtRight);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, PdfTableColumnOrder,
    ::testing::Values(ColumnOrderCase{"RightToLeftDocument", Qt::RightToLeft, Qt::LayoutDirectionAuto, true},
                      ColumnOrderCase{"LeftToRightTableInArabicDocument", Qt::RightToLeft, Qt::LeftToRight, false},
                      ColumnOrderCase{"LeftToRightDocument", Qt::LeftToRight, Qt::LayoutDirectionAuto, false},
                      ColumnOrderCase{"RightToLeftTableInLatinDocument", Qt::LeftToRight, Qt::RightToLeft, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PdfTable, RowWithMoreCellsThanColumnsIsRefused)
{
    NorvoPdfTable table({{1}, {1}});
    try {
        table.addRow({u"أ"_s, u"ب"_s, u"ج"_s});
        FAIL() << "no error";
    } catch (const NorvoPdfError &error) {
        EXPECT_EQ(error.message(), u"عدد خلايا الصف أكبر من عدد أعمدة الجدول"_s);
    }
    // The refusal must come before the row is stored and leave no partial one behind.
    EXPECT_EQ(table.rowCount(), 0);
}

TEST(PdfTable, ShortRowsAreFilledWithEmptyCells)
{
    NorvoPdfDocument doc;
    NorvoPdfTable table({{1}, {1}, {1}});
    table.addRow({u"المجموع"_s});
    table.addRow({u"أ"_s, u"ب"_s, u"ج"_s});
    doc.addTable(table);
    doc.addParagraph(kWideLine);
    const QString page = NorvoPdfReader(doc.toPdf()).pageText(0);
    SCOPED_TRACE(qPrintable(page));
    const QList<QStringList> lines = lineWords(page);
    // The first row's line holds its one word and nothing from the row below; the cells filled in
    // add no text.
    EXPECT_EQ(countLines(lines, sortedWords(u"المجموع"_s)), 1);
    EXPECT_EQ(countLines(lines, sortedWords(u"أ ب ج"_s)), 1);
}

TEST(PdfTable, FixedColumnsKeepTheirWidthAndTheSharesDivideTheRest)
{
    NorvoPdfDocument doc;
    // Fixed widths come off first: 60 + 100 = 160 points. The rest divides by 1 + 3 = 4 shares, so
    // the blue column gets one quarter of it and the green three.
    NorvoPdfTable table({NorvoPdfColumn::fixed(60), {1}, {3}, NorvoPdfColumn::fixed(100)});
    table.setBorder(0);
    table.addRow({NorvoPdfCell(u"أ"_s).withFill(Qt::red), NorvoPdfCell(u"ب"_s).withFill(Qt::blue),
                  NorvoPdfCell(u"ج"_s).withFill(Qt::green), NorvoPdfCell(u"د"_s).withFill(Qt::yellow)});
    doc.addTable(table);
    const QImage page = NorvoPdfReader(doc.toPdf()).renderPage(0, 72);

    // Right to left: the first fixed column at the right edge, the last at the left.
    const double left = doc.margins().left();
    const double right = left + doc.contentWidth();
    const double quarter = (doc.contentWidth() - 160) / 4;
    const int y = int(doc.margins().top()) + 6;
    // The samples lie 5 points on either side of the three column boundaries: right - 60, right -
    // 60 - quarter, and left + 100. A boundary clearly further off than that changes a sampled
    // colour.
    const QList<std::pair<double, QColor>> samples{
        {right - 55, Qt::red},          {right - 65, Qt::blue},          {right - 60 - quarter + 5, Qt::blue},
        {right - 60 - quarter - 5, Qt::green}, {left + 105, Qt::green}, {left + 95, Qt::yellow}};
    for (const auto &[x, colour] : samples)
        EXPECT_TRUE(near(page.pixelColor(int(x), y), colour, 30)) << x;
}

namespace {

// The box around the dark (or, with red, the red) pixels of the region; empty when there are none.
QRect inkBox(const QImage &image, const QRect &region, bool red = false)
{
    // Starts null; uniting a null QRect with another gives the other, so the first hit becomes the
    // box and later ones widen it. Without a hit it stays empty, which the callers test for.
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool hit = red ? c.red() > 150 && c.green() < 100 && c.blue() < 100 : isInk(c.rgb());
            if (hit)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

TEST(PdfTable, CellsOfOneTextKeepEachTheirOwnColourAlignmentAndSize)
{
    // One text in six cells: the rows change colour, alignment and size in turn, so a layout
    // reused for the text alone would give both cells of a row the same look.
    const QString text = u"75"_s;
    const NorvoPdfTextStyle plain = NorvoPdfTextStyle::regular(14);
    NorvoPdfDocument doc;
    NorvoPdfTable table({{1}, {1}});
    table.setBorder(0);
    // Puts the row tops at 0, 60 and 120 points below the margin, which cell() relies on. This
    // holds while the largest text, 24 points, fits in 60 with its padding.
    table.setMinimumRowHeight(60);
    table.addRow({NorvoPdfCell(text, NorvoPdfTextStyle::regular(14, Qt::red)), NorvoPdfCell(text, plain)});
    table.addRow({NorvoPdfCell(text, plain).withAlignment(Qt::AlignRight),
                  NorvoPdfCell(text, plain).withAlignment(Qt::AlignLeft)});
    table.addRow({NorvoPdfCell(text, NorvoPdfTextStyle::regular(8)), NorvoPdfCell(text, NorvoPdfTextStyle::regular(24))});
    doc.addTable(table);
    const QImage page = NorvoPdfReader(doc.toPdf()).renderPage(0, 72);

    // Right to left: column 0 is the right half; every row is 60 points tall.
    const int left = int(doc.margins().left());
    const int half = int(doc.contentWidth() / 2);
    const int top = int(doc.margins().top());
    // The cell's area less 2 points at each edge, which keeps a neighbour's edge out. Column 0 is
    // at the right: cell(1, 1) starts at left + 2, top + 62, and is half - 4 wide and 56 tall.
    const auto cell = [&](int row, int column) {
        return QRect(column == 0 ? left + half + 2 : left + 2, top + row * 60 + 2, half - 4, 56);
    };

    EXPECT_FALSE(inkBox(page, cell(0, 0), true).isEmpty());
    EXPECT_FALSE(inkBox(page, cell(0, 1)).isEmpty());
    // The same text in red stands in the cell beside this one; its colour must not carry over.
    EXPECT_TRUE(inkBox(page, cell(0, 1), true).isEmpty());

    const QRect right = inkBox(page, cell(1, 0));
    const QRect leftAligned = inkBox(page, cell(1, 1));
    ASSERT_FALSE(right.isEmpty());
    ASSERT_FALSE(leftAligned.isEmpty());
    EXPECT_GT(right.center().x(), cell(1, 0).center().x());
    EXPECT_LT(leftAligned.center().x(), cell(1, 1).center().x());

    const QRect small = inkBox(page, cell(2, 0));
    const QRect large = inkBox(page, cell(2, 1));
    ASSERT_FALSE(small.isEmpty());
    // 24 points against 8 is three times the height; asking for more than double leaves room for
    // pixels lost to rounding at 72 dpi.
    EXPECT_GT(large.height(), 2 * small.height());
}

TEST(PdfTable, TablesSharingTheirTextsStillWrapItAtTheirOwnWidth)
{
    NorvoPdfFonts::ensureLoaded();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    auto table = std::make_shared<NorvoPdfTable>(QList<NorvoPdfColumn>{{1}});
    table->addRow({u"ملاحظات الطالب في نهاية الفصل الدراسي الأول"_s});

    // One cache serves both layouts, and they are built from the same table, so text and style are
    // equal and the width alone differs. A block stored for 500 points and handed out again for 60
    // would give narrow the height of wide.
    const auto blocks = std::make_shared<NorvoPdfTextBlockCache>(&writer);
    const NorvoPdfTableLayout wide(table, 500, Qt::RightToLeft, &writer, blocks);
    const NorvoPdfTableLayout narrow(table, 60, Qt::RightToLeft, &writer, blocks);
    EXPECT_GT(narrow.rowHeight(0), wide.rowHeight(0) + 10); // wrapped onto more lines
    // Layouts built without the shared cache give the reference heights; sharing must change
    // neither.
    EXPECT_EQ(narrow.rowHeight(0), NorvoPdfTableLayout(table, 60, Qt::RightToLeft, &writer).rowHeight(0));
    EXPECT_EQ(wide.rowHeight(0), NorvoPdfTableLayout(table, 500, Qt::RightToLeft, &writer).rowHeight(0));
}
