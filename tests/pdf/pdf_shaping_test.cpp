// Arabic as the kit draws it: the letter forms and lam-alef ligatures it hands the PDF, held against
// Qt's own shaping of the same text in the same font. Reading a PDF back folds every form into its
// letter, so only the glyphs themselves can show a lam-alef drawn isolated after a joining letter.
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_reader.h"
#include "pdf/pdf_text_block.h"
#include "pdf_test_util.h"

#include <QBuffer>
#include <QRawFont>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace pdf_test;

namespace {

constexpr char16_t kLamAlefForms[] = {0xFEF5, 0xFEF6, 0xFEF7, 0xFEF8, 0xFEF9, 0xFEFA, 0xFEFB, 0xFEFC};
constexpr double kWidth = 400;
const NorvoPdfTextStyle kStyle = NorvoPdfTextStyle::regular(24);

struct ShapingCase
{
    const char *name;
    QString text;
    QString lamAlefs; // the presentation forms of its lam-alefs, in order; empty when it has none
};

void PrintTo(const ShapingCase &c, std::ostream *os)
{
    *os << c.name;
}

QString lamAlefsOf(const QString &text)
{
    QString forms;
    for (const QChar c : text) {
        if (std::find(std::begin(kLamAlefForms), std::end(kLamAlefForms), c.unicode()) != std::end(kLamAlefForms))
            forms += c;
    }
    return forms;
}

// Qt's own shaping of the text as written, on the device and in the font the kit uses, one line
// of the kit's width, right to left and aligned right like the kit's block.
QList<QGlyphRun> qtShaping(const QString &text, QPaintDevice *device)
{
    QTextLayout layout(text, NorvoPdfFonts::font(kStyle), device);
    QTextOption option(Qt::AlignRight);
    option.setTextDirection(Qt::RightToLeft);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(kWidth);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return layout.glyphRuns();
}

// Glyph indexes of the runs, left to right on the line; zero-width joiners the kit adds leave no
// ink and are left out.
QList<quint32> glyphsOf(const QList<QGlyphRun> &runs)
{
    QList<std::pair<double, quint32>> placed;
    for (const QGlyphRun &run : runs) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            const QRawFont font = run.rawFont();
            const quint32 glyph = indexes.at(i);
            if (font.pathForGlyph(glyph).isEmpty() && font.advancesForGlyphIndexes({glyph}).value(0).x() == 0)
                continue;
            placed.append({positions.at(i).x(), indexes.at(i)});
        }
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<quint32> glyphs;
    for (const auto &entry : placed)
        glyphs.append(entry.second);
    return glyphs;
}

// The runs' outlines, four times their size, black on white.
QImage inkOf(const QList<QGlyphRun> &runs)
{
    QImage image(int(kWidth * 4), 60 * 4, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(4, 4);
    painter.setPen(Qt::black);
    for (const QGlyphRun &run : runs)
        painter.drawGlyphRun(QPointF(0, 10), run);
    return image;
}

// Pixels of a that differ clearly from those of b, and the dark pixels of a.
std::pair<int, int> difference(const QImage &a, const QImage &b)
{
    int differing = 0;
    int ink = 0;
    for (int y = 0; y < qMin(a.height(), b.height()); ++y) {
        for (int x = 0; x < qMin(a.width(), b.width()); ++x) {
            const int grayA = qGray(a.pixel(x, y));
            differing += qAbs(grayA - qGray(b.pixel(x, y))) > 64;
            ink += isInk(a.pixel(x, y));
        }
    }
    return {differing, ink};
}

class PdfShaping : public ::testing::TestWithParam<ShapingCase>
{
protected:
    void SetUp() override
    {
        NorvoPdfFonts::ensureLoaded();
        buffer.open(QIODevice::WriteOnly);
        writer.setResolution(72); // as the documents: one device unit a point
    }
    QBuffer buffer;
    QPdfWriter writer{&buffer};
};

} // namespace

TEST_P(PdfShaping, DrawsTheFormsQtShapesForTheText)
{
    const ShapingCase &c = GetParam();
    EXPECT_EQ(lamAlefsOf(NorvoPdfArabic::forDrawing(c.text)), c.lamAlefs);

    const NorvoPdfTextBlock block({{c.text, kStyle}}, Qt::AlignRight, Qt::RightToLeft, kWidth, &writer);
    ASSERT_EQ(block.lineCount(), 1);
    const QList<QGlyphRun> drawn = block.glyphRuns();
    const QList<QGlyphRun> shaped = qtShaping(c.text, &writer);
    ASSERT_FALSE(drawn.isEmpty());
    // Without a lam-alef the kit hands Qt the text as written: the very same glyphs.
    if (c.lamAlefs.isEmpty())
        EXPECT_EQ(glyphsOf(drawn), glyphsOf(shaped));
    // With one, its presentation form is a glyph of its own that must look like Qt's ligature.
    const auto [differing, ink] = difference(inkOf(drawn), inkOf(shaped));
    EXPECT_GT(ink, 0);
EXPECT_LE(differing, ink / 100) << differing << " of " << ink << " dark pixels differ";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PdfShaping,
    ::testing::Values(
        // Initial, medial and final forms: every letter of "محمد" joins, "علي" ends on a final ya.
        ShapingCase{"JoiningFormsAtStartMiddleAndEnd", u"محمد علي سعيد"_s, {}},
        // Letters that join on one side only leave the next one at its start form.
        ShapingCase{"LettersAfterRightJoiningOnes", u"دار وردة زينب"_s, {}},
        ShapingCase{"OneLetterWords", u"و ب"_s, {}},
        ShapingCase{"OneLetter", u"ع"_s, {}},
        ShapingCase{"LamAlefStandingAlone", u"لا"_s, QString(QChar(0xFEFB))},
        ShapingCase{"LamAlefAfterAJoiningLetter", u"علاء"_s, QString(QChar(0xFEFC))},
        ShapingCase{"LamAlefAfterANonJoiningLetter", u"ولاء"_s, QString(QChar(0xFEFB))},
        ShapingCase{"LamAlefHamzaAfterTheArticlesAlef", u"الأول"_s, QString(QChar(0xFEF7))},
        ShapingCase{"LamAlefMaddaAfterAJoiningLetter", u"ملآن"_s, QString(QChar(0xFEF6))},
        // Both forms in one word: hamza below after an alef, plain alef after a sin.
        ShapingCase{"IsolatedAndFinalInOneWord", u"الإسلام"_s, QString(QChar(0xFEF9)) + QChar(0xFEFC)},
        ShapingCase{"LamAlefAfterAMark", u"عَلا"_s, QString(QChar(0xFEFC))},
        ShapingCase{"DigitsInsideArabic", u"الدرجة 95 من 100"_s, {}},
        ShapingCase{"LatinAndDigitsInsideArabic", u"مادة Qt 6 للطلاب"_s, QString(QChar(0xFEFC))},
        ShapingCase{"LamAlefNextToDigits", u"سلام 2024 علاء"_s, QString(QChar(0xFEFC)) + QChar(0xFEFC)}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

const QString kLine = u"علاء و آلاء الأولى في مادة Qt بدرجة 95 من 100"_s;
constexpr double kLineSize = 20;
constexpr double kDpi = 144;

// The line as Qt alone draws it with QPainter::drawText, where the kit's table cell puts it: inside
// the cell's padding, at the right of the content width.
QByteArray drawnByQt(const NorvoPdfDocument &like, const QString &text)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        QPainter painter(&writer);
        painter.setLayoutDirection(Qt::RightToLeft);
        painter.setFont(NorvoPdfFonts::font(kLineSize, false));
        const QMarginsF margins = like.margins();
        const QRectF inner(margins.left() + 4, margins.top() + 3, like.contentWidth() - 8, 100);
        painter.drawText(inner, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop, text);
    }
    return buffer.data();
}

} // namespace

TEST(PdfShapingOnThePage, ATableLineLooksAsQtDrawsIt)
{
    NorvoPdfFonts::ensureLoaded();
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    NorvoPdfTable table({{1, Qt::AlignRight}});
    table.setBorder(0);
    table.addRow({NorvoPdfCell(kLine, NorvoPdfTextStyle::regular(kLineSize))});
    doc.addTable(table);
    const QImage page = NorvoPdfReader(doc.toPdf()).renderPage(0, kDpi);
    const QImage byQt = NorvoPdfReader(drawnByQt(doc, kLine)).renderPage(0, kDpi);
    ASSERT_EQ(page.size(), byQt.size());

    const auto [differing, ink] = difference(byQt, page);
    ASSERT_GT(ink, 1000);
EXPECT_LE(differing, ink / 50) << differing << " of " << ink << " dark pixels differ";

    // The comparison sees a wrong form: the same line with its first lam-alef isolated.
    QString isolated = kLine;
    isolated.replace(u"علاء"_s, u"ع"_s + QChar(0xFEFB) + u"ء"_s);
    const QImage wrong = NorvoPdfReader(drawnByQt(doc, isolated)).renderPage(0, kDpi);
    EXPECT_GT(difference(wrong, page).first, ink / 50);
}
