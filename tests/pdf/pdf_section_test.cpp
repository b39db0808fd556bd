// Sections: each begins on a page of its own and prints its own header on every page it reaches.
#include "pdf/pdf_document.h"
#include "pdf/pdf_reader.h"
#include "pdf_test_util.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace pdf_test;

namespace {

const QString kBand = u"تقرير درجات المدرسة"_s;
const QStringList kTableHeader = {u"التسلسل"_s, u"اسم الطالب"_s, u"الدرجة"_s};
constexpr int kLongRows = 70; // about three landscape pages under the band and the section header

// The number at the end sets one section's title apart, and the test below tells from it which
// section a page belongs to.
QString titleOf(int section)
{
    return u"مدرسة النور رقم "_s + QString::number(section);
}

QString subtitleOf(int section)
{
    return u"المادة: الرياضيات | الصف: الخامس | الشعبة "_s + QString::number(section);
}

// rowOf(2, 0) gives 1, a name that ends in 1, and 50. The last cell starts over at 50 after 50
// rows, so rows are told apart by the row number, which stands in two cells.
QStringList rowOf(int section, int row)
{
    return {QString::number(row + 1), u"طالب القسم "_s + QString::number(section) + u" رقم "_s + QString::number(row + 1),
            QString::number(50 + row % 50)};
}

NorvoPdfSectionHeader headerOf(int section)
{
    NorvoPdfSectionHeader header;
    header.addParagraph(titleOf(section), NorvoPdfTextStyle::boldText(18));
    header.addSpacing(5);
    header.addParagraph(subtitleOf(section), NorvoPdfTextStyle::boldText(11));
    header.addSpacing(8);
    return header;
}

// Section 1 fits on one page, section 2 runs over several, section 3 has no table at all.
QByteArray threeSections(bool repeatTableHeader)
{
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Landscape);
    doc.addHeaderParagraph(kBand, NorvoPdfTextStyle::regular(9));
    const int rows[] = {3, kLongRows, 0};
    for (int section = 1; section <= 3; ++section) {
        // Must come before the section's content. The first call meets a fresh page, so page 0 is
        // section 1 and not a blank one.
        doc.beginSection(headerOf(section));
        if (rows[section - 1] == 0) {
            doc.addSpacing(40);
            doc.addParagraph(u"لا يوجد طلاب في هذا الصف"_s, NorvoPdfTextStyle::regular(14), Qt::AlignHCenter);
            continue;
        }
        NorvoPdfTable table({{0.5}, {3}, {1}});
        table.setRepeatHeader(repeatTableHeader);
        table.setHeader(NorvoPdfTable::cells(kTableHeader));
        for (int row = 0; row < rows[section - 1]; ++row)
            table.addRow(NorvoPdfTable::cells(rowOf(section, row)));
        doc.addTable(table);
    }
    return doc.toPdf();
}

// Each line as its sorted words, top to bottom. Sorting takes the word order out of the
// comparison, while the order of the lines is kept for lineIndex().
QList<QStringList> pageLines(const NorvoPdfReader &reader, int page)
{
    QList<QStringList> lines;
    for (const QString &line : reader.textLines(page))
        lines.append(sortedWords(line));
    return lines;
}

// Index of the first match, or -1 when the line is absent. Since -1 + 1 is 0, a position check
// needs a countLines() check beside it that the line is there.
int lineIndex(const QList<QStringList> &lines, const QString &text)
{
    return int(lines.indexOf(sortedWords(text)));
}

class PdfSections : public ::testing::TestWithParam<bool>
{
};

} // namespace

TEST_P(PdfSections, EachStartsAPageAndRepeatsItsOwnHeader)
{
    const bool repeatTableHeader = GetParam();
    const NorvoPdfReader reader(threeSections(repeatTableHeader));
    ASSERT_GE(reader.pageCount(), 4);

    // The section each page belongs to, read from the headers it prints.
    QList<int> sectionOfPage;
    QList<QStringList> sectionTwoLines;
    for (int page = 0; page < reader.pageCount(); ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page << ": " << reader.textLines(page).join(u" / "_s).toStdString());
        const QList<QStringList> lines = pageLines(reader, page);
        EXPECT_EQ(countLines(lines, sortedWords(kBand)), 1);
        QList<int> shown;
        for (int section = 1; section <= 3; ++section) {
            if (countLines(lines, sortedWords(titleOf(section))) > 0)
                shown << section;
        }
        // ASSERT, because first() must not be called on an empty list, and two titles on one page
        // would leave its section undecided.
        ASSERT_EQ(shown.size(), 1);
        const int section = shown.first();
        sectionOfPage << section;
        EXPECT_EQ(countLines(lines, sortedWords(titleOf(section))), 1);
        EXPECT_EQ(countLines(lines, sortedWords(subtitleOf(section))), 1);
        // The section's header stands above everything else of its page but the band.
        EXPECT_EQ(lineIndex(lines, titleOf(section)), lineIndex(lines, kBand) + 1);
        EXPECT_EQ(lineIndex(lines, subtitleOf(section)), lineIndex(lines, titleOf(section)) + 1);
        if (section == 2) {
            // The page's section has just been appended, so a count of 1 means the first page of
            // section 2; on the next page the list holds 1, 2, 2 and the count is 2.
            const bool firstPage = sectionOfPage.count(2) == 1;
            const int headers = countLines(lines, sortedWords(kTableHeader.join(u' ')));
            // Parsed as (repeatTableHeader || firstPage) ? 1 : 0.
            EXPECT_EQ(headers, repeatTableHeader || firstPage ? 1 : 0);
            if (headers == 1)
                EXPECT_EQ(lineIndex(lines, kTableHeader.join(u' ')), lineIndex(lines, subtitleOf(2)) + 1);
            sectionTwoLines += lines;
        }
    }
    // Sections in order, one page for the first and the last, several for the long one.
    const int pages = reader.pageCount();
    // Together these fix the whole order: 1 stands only at the start, 3 only at the end, and the
    // pages - 2 between them belong to section 2.
    EXPECT_EQ(sectionOfPage.first(), 1);
    EXPECT_EQ(sectionOfPage.count(1), 1);
    EXPECT_EQ(sectionOfPage.last(), 3);
    EXPECT_EQ(sectionOfPage.count(3), 1);
    EXPECT_EQ(sectionOfPage.count(2), pages - 2);
    // Counted over the pages of section 2 together: a row lost at a page break would give 0, one
    // printed on both sides 2.
    for (int row = 0; row < kLongRows; ++row)
        EXPECT_EQ(countLines(sectionTwoLines, sortedWords(rowOf(2, row).join(u' '))), 1) << "row " << row;
    EXPECT_EQ(countLines(pageLines(reader, pages - 1), sortedWords(u"لا يوجد طلاب في هذا الصف"_s)), 1);
}

INSTANTIATE_TEST_SUITE_P(TableHeader, PdfSections, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Repeated" : "Once"; });

TEST(PdfSection, BegunOnAFreshPageAddsNoBlankPage)
{
    // After a page break, and with only spacing before it, the section takes the page it finds.
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Landscape);
    doc.addSpacing(30);
    doc.beginSection(headerOf(1));
    // No header here uses the number 7, so this text on page 0 can only come from the body.
    doc.addParagraph(subtitleOf(7));
    doc.pageBreak();
    doc.beginSection(headerOf(2));
    // Section 2 has no content, yet it keeps the page the break opened, and section 3 moves on to
    // another: three pages in all.
    doc.beginSection(headerOf(3));
    const NorvoPdfReader reader(doc.toPdf());
    ASSERT_EQ(reader.pageCount(), 3);
    for (int page = 0; page < 3; ++page) {
        const QList<QStringList> lines = pageLines(reader, page);
        EXPECT_EQ(countLines(lines, sortedWords(titleOf(page + 1))), 1) << "page " << page;
    }
    EXPECT_EQ(countLines(pageLines(reader, 0), sortedWords(subtitleOf(7))), 1);
}
