// Cells of flowing boxes: lines from the start side, the box shrinking to a narrow cell, the row's
// height, a cell's own padding.
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_reader.h"
#include "pdf/pdf_table_layout.h"
#include "pdf_test_util.h"

#include <QBuffer>
#include <QPdfWriter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace pdf_test;

namespace {

const QStringList kBoxNames = {u"الأول"_s, u"الثاني"_s, u"الثالث"_s, u"الرابع"_s,
                               u"الخامس"_s, u"السادس"_s, u"السابع"_s};

NorvoPdfBoxFlow namedBoxes(int count, double boxWidth)
{
    NorvoPdfBoxFlow flow;
    flow.boxWidth = boxWidth;
    for (int i = 0; i < count; ++i)
        flow.boxes.append({{kBoxNames.at(i), NorvoPdfTextStyle::boldText(9)}});
    return flow;
}

// A landscape page whose second column leaves 726 points inside its padding: three boxes of 210.
QByteArray flowDocument(const NorvoPdfBoxFlow &flow, NorvoPdfPageFormat format = NorvoPdfPageFormat::A4Landscape)
{
    NorvoPdfDocument doc(format);
    doc.setMargins(QMarginsF(18, 18, 18, 18));
    NorvoPdfTable table({{70}, {doc.contentWidth() - 70}});
    table.setHeader({u"قبل الصناديق"_s, u""_s});
    table.addRow({u""_s, NorvoPdfCell::flow(flow).withPadding(5)});
    table.addRow({u""_s, u"بعد الصناديق"_s});
    doc.addTable(table);
    return doc.toPdf();
}

QString readingLine(const QString &line)
{
    return NorvoPdfArabic::comparable(line).simplified();
}

// Row heights measured for a width, on a PDF device like the document's own.
class BoxFlowRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NorvoPdfFonts::ensureLoaded();
        buffer.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&buffer);
        writer->setResolution(72);
    }

    double heightOf(const NorvoPdfCell &cell)
    {
        auto table = std::make_shared<NorvoPdfTable>(QList<NorvoPdfColumn>{{1}});
        table->setCellPadding(3, 3);
        table->addRow({cell});
        return NorvoPdfTableLayout(table, 726, Qt::RightToLeft, writer.get()).rowHeight(0);
    }

    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
};

} // namespace

TEST(PdfBoxFlow, BoxesFillLinesFromTheStartSideAndTheNextRowStandsBelow)
{
    const NorvoPdfReader reader(flowDocument(namedBoxes(7, 210)));
    ASSERT_EQ(reader.pageCount(), 1);
    QStringList lines;
    for (const QString &line : reader.textLines(0))
        lines << readingLine(line);
    SCOPED_TRACE(lines.join(u'\n').toStdString());
    // Right to left: the first box of each line stands at its right end, read first.
    EXPECT_EQ(lines, (QStringList{u"قبل الصناديق"_s, u"الأول الثاني الثالث"_s, u"الرابع الخامس السادس"_s,
                                  u"السابع"_s, u"بعد الصناديق"_s}));
}

TEST(PdfBoxFlow, ABoxWiderThanItsCellShrinksToItOnePerLine)
{
    // An A5 portrait page leaves its second column far narrower than a box of 600 points.
    const NorvoPdfReader reader(flowDocument(namedBoxes(3, 600), NorvoPdfPageFormat::A5Portrait));
    QStringList lines;
    for (const QString &line : reader.textLines(0))
        lines << readingLine(line);
    EXPECT_EQ(lines, (QStringList{u"قبل الصناديق"_s, u"الأول"_s, u"الثاني"_s, u"الثالث"_s, u"بعد الصناديق"_s}))
        << lines.join(u'\n').toStdString();

    // Nothing drawn past the page's right margin (18 points) at 72 dots per inch.
    const QImage page = reader.renderPage(0, 72);
    const int edge = page.width() - 17;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = edge; x < page.width(); ++x)
            ASSERT_FALSE(isInk(page.pixel(x, y))) << x << "," << y;
    }
}

TEST_F(BoxFlowRows, EachLineOfBoxesAddsItsHeightAndTheSpacing)
{
    const double one = heightOf(NorvoPdfCell::flow(namedBoxes(1, 210)));
    const double three = heightOf(NorvoPdfCell::flow(namedBoxes(3, 210)));
    const double four = heightOf(NorvoPdfCell::flow(namedBoxes(4, 210)));
    const double seven = heightOf(NorvoPdfCell::flow(namedBoxes(7, 210)));
    const double boxHeight = one - 2 * 3;
    EXPECT_GT(boxHeight, 2 * 6); // the text and the box's own padding
    EXPECT_DOUBLE_EQ(three, one);
    EXPECT_NEAR(four, one + 6 + boxHeight, 0.01);
    EXPECT_NEAR(seven, one + 2 * (6 + boxHeight), 0.01);
    // No boxes take no height: the row is its padding.
    EXPECT_DOUBLE_EQ(heightOf(NorvoPdfCell::flow(NorvoPdfBoxFlow{})), 2 * 3);
}

TEST_F(BoxFlowRows, ACellsOwnPaddingReplacesTheTables)
{
    const NorvoPdfCell text(u"الأول"_s);
    EXPECT_NEAR(heightOf(NorvoPdfCell(text).withPadding(20)) - heightOf(text), 2 * (20 - 3), 0.01);
    const NorvoPdfCell boxes = NorvoPdfCell::flow(namedBoxes(2, 210));
    EXPECT_NEAR(heightOf(NorvoPdfCell(boxes).withPadding(5)) - heightOf(boxes), 2 * (5 - 3), 0.01);
}
