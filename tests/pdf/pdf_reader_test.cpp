// Reading PDFs: bad bytes, page bounds, rasterising, folding extracted Arabic back to letters,
// and lines rebuilt from where their characters stand, from our kit's PDFs and a plain QPdfWriter's.
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_reader.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct BadPdfCase
{
    const char *name;
    QByteArray bytes;
};

void PrintTo(const BadPdfCase &c, std::ostream *os)
{
    *os << c.name;
}

class PdfBadInput : public ::testing::TestWithParam<BadPdfCase>
{
};

// Page 0 holds the first word and page 1 the second. Tests below count on exactly two pages, with
// 0 and 1 as the valid indexes.
QByteArray twoPages()
{
    NorvoPdfDocument doc;
    doc.addParagraph(u"الأولى"_s);
    doc.pageBreak();
    doc.addParagraph(u"الثانية"_s);
    return doc.toPdf();
}

} // namespace

TEST_P(PdfBadInput, IsRefusedWithAClearMessage)
{
    // The message is checked as well as the type, which EXPECT_THROW can't do. An exception of
    // another type passes this catch and GoogleTest reports it as a failure.
    try {
        NorvoPdfReader reader(GetParam().bytes);
        FAIL() << "opened";
    } catch (const NorvoPdfError &error) {
        EXPECT_EQ(error.message(), u"تعذر قراءة ملف PDF"_s);
    }
}

// Values() is evaluated while GoogleTest registers the tests, so twoPages() runs before any test
// body. Truncated keeps the first 200 bytes of a valid file: the start is genuine, but the
// cross-reference data a PDF has at its end is gone.
INSTANTIATE_TEST_SUITE_P(Bytes, PdfBadInput,
                         ::testing::Values(BadPdfCase{"Empty", {}}, BadPdfCase{"Text", "ليس ملف PDF"},
                                           BadPdfCase{"Truncated", twoPages().left(200)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PdfReader, PagesOutsideTheDocumentAreRefused)
{
    const NorvoPdfReader reader(twoPages());
    ASSERT_EQ(reader.pageCount(), 2);
    for (int page : {-1, 2}) {
        EXPECT_THROW(reader.renderPage(page), NorvoPdfError) << page;
        EXPECT_THROW(reader.pageText(page), NorvoPdfError) << page;
        EXPECT_THROW(reader.pageSize(page), NorvoPdfError) << page;
        EXPECT_THROW(reader.textLines(page), NorvoPdfError) << page;
    }
    // comparable() turns whitespace runs into single spaces, so a line break between the pages
    // does not matter here. textLines() without a page gathers the whole document; with one,
    // counted from 0, that page.
    EXPECT_EQ(NorvoPdfArabic::comparable(reader.text()), u"الأولى الثانية"_s);
    EXPECT_EQ(reader.textLines(), QStringList({u"الأولى"_s, u"الثانية"_s}));
    EXPECT_EQ(reader.textLines(1), QStringList({u"الثانية"_s}));
}

TEST(PdfReader, RendersAtTheAskedResolution)
{
    const NorvoPdfReader reader(twoPages());
    // Pixels are points times dpi / 72. The page is 595 x 842 points, so 144 dpi doubles both
    // sides and 72 dpi gives one pixel a point.
    EXPECT_EQ(reader.renderPage(0, 144).size(), QSize(1190, 1684));
    EXPECT_EQ(reader.renderPage(1, 72).size(), QSize(595, 842));
}

// Reads from the directory the build passes in PDF_FIXTURES_DIR. ADD_FAILURE() is used because
// FAIL() can't stand in a function that returns a value. After a failed open the function
// therefore goes on and returns empty bytes, which the reader refuses with NorvoPdfError.
QByteArray pdfFixture(const char *name)
{
    QFile file(QStringLiteral(PDF_FIXTURES_DIR) + u'/' + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}

TEST(PdfReader, APageTooLargeToDrawIsRefusedBeforeAnyImageIsMade)
{
    // A few hundred bytes each: a page 14,400 points square (3.3 GB at 144 dpi), and a media box
    // 2^31 points tall.
    for (const char *name : {"huge_page.pdf", "absurd_mediabox.pdf"}) {
        const NorvoPdfReader reader(pdfFixture(name));
        // At 144 dpi the huge page would be 28,800 pixels a side, and 28,800 x 28,800 x 4 bytes is
        // about 3.3 GB. At 72 dpi it is still 14,400 a side, about 830 MB, and must be refused as
        // well.
        for (double dpi : {144.0, 72.0}) {
            try {
                reader.renderPage(0, dpi);
                ADD_FAILURE() << name << " drawn at " << dpi;
            } catch (const NorvoPdfError &error) {
                EXPECT_EQ(error.message(), u"صفحة ملف PDF أكبر من أن تُعرض"_s) << name;
            }
        }
        EXPECT_NO_THROW(reader.pageText(0)) << name;
    }

    // The largest real template, A3, still draws at the background's 144 dpi.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter is destroyed before the writer at the end of this block, and that finishes
        // the PDF. Read before then, the buffer would hold an incomplete file.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A3));
        writer.setPageMargins({});
        QPainter painter(&writer);
        painter.drawText(100, 100, u"A3"_s);
    }
    const QImage a3 = NorvoPdfReader(buffer.data()).renderPage(0, 144);
    EXPECT_NEAR(a3.width(), 1684, 2);
    EXPECT_NEAR(a3.height(), 2381, 2);
}

TEST(PdfArabic, FoldsWhatExtractionGivesBackToPlainText)
{
    // The rows cover presentation forms, which go back to base letters (U+FEFC becomes lam and
    // alef); U+FDF2, one character that opens into four letters; direction marks and joiners,
    // which go; CRLF and a lone CR, which both become one LF; and control characters, which vanish
    // while the space beside them stays. Arabic-Indic digits are not turned into 0-9.
    const struct
    {
        QString extracted;
        QString plain;
    } cases[] = {
        // Contextual forms of "كلام" and the isolated lam-alef.
        {u"\uFEDB\uFEE0\uFe8E\uFEE1 \uFEFB"_s, u"كلام لا"_s},
        {u"\uFDF2"_s, u"الله"_s},
        {u"\u200F\u0639\u200D\uFEFC\u0621\u202C"_s, u"علاء"_s},
        {u"سطر\r\nسطر\rسطر"_s, u"سطر\nسطر\nسطر"_s},
        {u"قيمة\u0001\u000b 12"_s, u"قيمة 12"_s},
        {u"٣٤ ، 2024"_s, u"٣٤ ، 2024"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NorvoPdfArabic::plainText(c.extracted), c.plain) << qPrintable(c.plain);
    EXPECT_EQ(NorvoPdfArabic::comparable(u"  كشف \n\t حسابات  "_s), u"كشف حسابات"_s);
}

// ------------------------------------------------------------------ lines as they show

namespace {

QByteArray kitPdf(const QStringList &lines)
{
    NorvoPdfDocument doc;
    for (const QString &line : lines)
        doc.addParagraph(line, NorvoPdfTextStyle::regular(13));
    return doc.toPdf();
}

// A PDF written the plain way, without the kit: each line drawn by QPainter into a QPdfWriter,
// right-aligned, the direction left to Qt (it follows the line's first letter).
QByteArray plainWriterPdf(const QStringList &lines)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(NorvoPdfFonts::font(13, false));
        double y = 60;
        for (const QString &line : lines) {
            painter.drawText(QRectF(40, y, 500, 30), Qt::AlignRight, line);
            y += 30;
        }
    }
    return buffer.data();
}

// One line of text and what reading it back must give. The two differ where the reader normalises:
// an alef with a separate hamza U+0654 comes back as one letter, and marks without a letter give
// an empty list.
struct LineCase
{
    const char *name;
    QString written;
    QStringList read; // what textLines() gives
    bool plainWriterToo = true;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class PdfTextLines : public ::testing::TestWithParam<LineCase>
{
};

std::string joined(const QStringList &lines)
{
    return lines.join(u" | "_s).toStdString();
}

} // namespace

TEST_P(PdfTextLines, ComeBackAsWrittenWithTheirMarksAndBrackets)
{
    const LineCase &c = GetParam();
    const QStringList kit = NorvoPdfReader(kitPdf({c.written})).textLines();
    EXPECT_EQ(kit, c.read) << "our kit: " << joined(kit);
    if (c.plainWriterToo) {
        const QStringList plain = NorvoPdfReader(plainWriterPdf({c.written})).textLines();
        EXPECT_EQ(plain, c.read) << "a plain QPdfWriter: " << joined(plain);
    }
}

// Visual order with presentation forms, as some producers store Arabic: محمد علي written left to
// right as it shows, its letters already in their joined forms.
const QString visualMuhammadAli = u"\u202D\uFEF2\uFEE0\uFECB \uFEAA\uFEE4\uFEA4\uFEE3"_s;

// In the visual-order cases U+202D forces left-to-right layout, so the stored order is the order
// on the page. With " 12-" appended, reading from the right meets the hyphen, then 12, whose
// digits keep their order, then the name: "-12" comes first in the result.
INSTANTIATE_TEST_SUITE_P(
    Lines, PdfTextLines,
    ::testing::Values(
        LineCase{"FathaOnTheFirstLetterAfterALatinNumberAndABracket", u"1) أَحمد علي"_s, {u"1) أَحمد علي"_s}},
        LineCase{"DammaOnTheFirstLetterAfterAnArabicIndicNumber", u"٢) مُحمد حسن"_s, {u"٢) مُحمد حسن"_s}},
        LineCase{"KasraBelowTheFirstLetter", u"3- إِبراهيم خليل"_s, {u"3- إِبراهيم خليل"_s}},
        LineCase{"ShaddaInsideAName", u"٤. علي حسّان"_s, {u"٤. علي حسّان"_s}},
        LineCase{"ShaddaOnTheLastLetter", u"5. سعيد عليّ"_s, {u"5. سعيد عليّ"_s}},
        LineCase{"TanweenAndSukun", u"6) مُصطفى سعيدٌ عَبْد"_s, {u"6) مُصطفى سعيدٌ عَبْد"_s}},
        LineCase{"SuperscriptAlefAndBracketsInsideTheLine", u"عبد الرحمٰن (أبو علي)"_s, {u"عبد الرحمٰن (أبو علي)"_s}},
        LineCase{"ADateKeepsTheOrderOfItsParts", u"التاريخ 2024/09/01"_s, {u"التاريخ 2024/09/01"_s}},
        LineCase{"LatinStaysLeftToRight", u"Ali Hassan (5)"_s, {u"Ali Hassan (5)"_s}},
        LineCase{"AHamzaDrawnAsAMarkJoinsItsAlef", u"ا\u0654حمد علي"_s, {u"أحمد علي"_s}},
        LineCase{"FormatCharactersGo", u"\u200Fمحمد\u200C علي"_s, {u"محمد علي"_s}},
        LineCase{"MarksOverNoLetterAreNoLine", u"ُ َ ّ ً"_s, {}},
        // The kit spells lam-alef and the word Allah so that they can be read back; a plain writer
        // leaves them to glyphs without a character.
        LineCase{"LamAlefAndAllahFromTheKit", u"علاء عبد الله"_s, {u"علاء عبد الله"_s}, false},
        LineCase{"VisualOrderTurnedRound", visualMuhammadAli, {u"محمد علي"_s}, false},
        LineCase{"VisualOrderWithANumber", visualMuhammadAli + u" 12-"_s, {u"-12 محمد علي"_s}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// TEST, not TEST_P, so the PdfTextLines fixture class is not used. The parameterised tests are
// registered under Lines/PdfTextLines, and the shared suite name does not clash. Marks above and
// below the letters must not move to a neighbouring line.
TEST(PdfTextLines, LinesComeTopToBottomAndEachMarkStaysOnItsOwnLine)
{
    const QStringList lines{u"اسم الطالب"_s, u"١) مُحمد علي"_s, u"٢) إِبراهيم خليل"_s, u"٣) زينب عليّ"_s};
    EXPECT_EQ(NorvoPdfReader(kitPdf(lines)).textLines(), lines);
    EXPECT_EQ(NorvoPdfReader(plainWriterPdf(lines)).textLines(), lines);
}

TEST(PdfArabic, VisualOrderIsTurnedIntoReadingOrder)
{
    // Traced for the first row: from the right come 1, then "(" mirrored to ")", the space, and
    // the letters of the name. The canonical-order row has shadda U+0651 before fatha U+064E and
    // expects fatha first, since its combining class is 30 against 33.
    const struct
    {
        const char *what;
        // The pieces as they stand from left to right; a letter and its marks share one piece, so
        // turning the order round can't part them.
        QStringList visual;
        QString logical;
    } cases[] = {
        {"a bracket read right to left is mirrored back", {u"د"_s, u"م"_s, u"ح"_s, u"مُ"_s, u" "_s, u"("_s, u"1"_s}, u"1) مُحمد"_s},
        {"a pair of brackets around Arabic",
         {u"("_s, u"ي"_s, u"ل"_s, u"ع"_s, u")"_s, u" "_s, u"د"_s, u"م"_s, u"ح"_s, u"م"_s}, u"محمد (علي)"_s},
        // ")" ends the Latin run and reads right to left with the Arabic after it: drawn mirrored.
        {"a bracket inside a Latin run is not mirrored, one after it is",
         {u"ا"_s, u"ن"_s, u"ه"_s, u" "_s, u"("_s, u"f"_s, u"("_s, u"x"_s, u" "_s, u"ة"_s, u"ل"_s, u"ا"_s, u"د"_s},
         u"دالة f(x) هنا"_s},
        {"Arabic-Indic digits read left to right", {u"ي"_s, u"ل"_s, u"ع"_s, u" "_s, u"-"_s, u"١"_s, u"٢"_s}, u"١٢- علي"_s},
        {"a Latin line is left as it is", {u"A"_s, u"l"_s, u"i"_s, u" "_s, u"1"_s, u"2"_s}, u"Ali 12"_s},
        {"Arabic inside a Latin line is turned",
         {u"N"_s, u"a"_s, u"m"_s, u"e"_s, u" "_s, u"ي"_s, u"ل"_s, u"ع"_s, u" "_s, u"H"_s, u"a"_s, u"s"_s, u"s"_s, u"a"_s,
          u"n"_s},
         u"Name علي Hassan"_s},
        {"presentation forms fold and marks come in their canonical order",
         {u"\uFEAA"_s, u"\uFEE4\u0651\u064E"_s, u"\uFEA4"_s, u"\uFEE3"_s}, u"\u0645\u062D\u0645\u064E\u0651\u062F"_s},
        {"nothing", {}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NorvoPdfArabic::fromVisualOrder(c.visual), c.logical) << c.what;
}
