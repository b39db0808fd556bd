// Documents: page formats, embedded fonts, Arabic text read back, images, QR codes, the flow.
#include "pdf/pdf_document.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_reader.h"
#include "qr/norvo_qr_reader.h"
#include "pdf_test_util.h"

#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace pdf_test;

namespace {

// Builds small documents in memory, turns each into PDF bytes with toPdf, then opens those bytes
// with the reader, so the checks rest on the finished file rather than on the document object
// alone. What comes back is compared as page sizes and text lines, or as pixels of a rendered
// page, where 72 dpi makes one pixel one point. The parameterised suites pair a case struct with a
// PrintTo and a name generator, so that a failure shows the case's name. The two image helpers
// supply picture bytes for the image and background tests.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The default 40 x 20 keeps a ratio of 2 to 1, which the placement test counts on: drawn 200
// points wide, the picture is 100 high.
QImage solid(QColor color, int width = 40, int height = 20)
{
    // A new QImage holds uninitialised pixels, so the fill has to come before any use.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

struct FormatCase
{
    const char *name;
    NorvoPdfPageFormat format;
    QSizeF points;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace
// as the struct.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class PdfPageFormat : public ::testing::TestWithParam<FormatCase>
{
};

} // namespace

TEST_P(PdfPageFormat, PagesHaveTheFormatsSize)
{
    const FormatCase &c = GetParam();
    NorvoPdfDocument doc(c.format);
    doc.addParagraph(u"صفحة تجريبية"_s);
    doc.pageBreak();
    doc.addParagraph(u"الصفحة الثانية"_s);
    doc.pageBreak(); // nothing follows: no blank third page
    const NorvoPdfReader reader(doc.toPdf());
    // A fatal check, because the loop and the text comparison below ask for pages 0 and 1 by
    // index.
    ASSERT_EQ(reader.pageCount(), 2);
    for (int page = 0; page < 2; ++page)
        EXPECT_EQ(reader.pageSize(page), c.points) << "page " << page;
    EXPECT_EQ(doc.pageSize(), c.points);
    EXPECT_EQ(NorvoPdfArabic::comparable(reader.pageText(1)), u"الصفحة الثانية"_s);
}

// Sizes are in whole points: A4 is 210 x 297 mm, or 595.28 x 841.89 points, which rounds to 595 x
// 842. The generator's names become part of the test names, so they have to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, PdfPageFormat,
    ::testing::Values(FormatCase{"A4Portrait", NorvoPdfPageFormat::A4Portrait, {595, 842}},
                      FormatCase{"A4Landscape", NorvoPdfPageFormat::A4Landscape, {842, 595}},
                      FormatCase{"A5Portrait", NorvoPdfPageFormat::A5Portrait, {420, 595}},
                      FormatCase{"A5Landscape", NorvoPdfPageFormat::A5Landscape, {595, 420}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PdfDocument, EmbedsTheRegularAndBoldFacesInUse)
{
    NorvoPdfDocument regularOnly;
    regularOnly.addParagraph(u"نص عادي"_s, NorvoPdfTextStyle::regular(11));
    const QByteArray regularPdf = regularOnly.toPdf();
    EXPECT_TRUE(regularPdf.contains("NotoNaskhArabic-Regular"));
    // The bold face must be absent when no text uses it, so a document does not carry a font for
    // nothing.
    EXPECT_FALSE(regularPdf.contains("NotoNaskhArabic-Bold"));

    NorvoPdfDocument both;
    both.addParagraph(u"عنوان عريض"_s, NorvoPdfTextStyle::boldText(16));
    both.addParagraph(u"نص عادي"_s, NorvoPdfTextStyle::regular(11));
    const QByteArray bothPdf = both.toPdf();
    EXPECT_TRUE(bothPdf.contains("NotoNaskhArabic-Regular"));
    EXPECT_TRUE(bothPdf.contains("NotoNaskhArabic-Bold"));
    EXPECT_TRUE(bothPdf.contains("/FontFile2")); // the faces themselves, not only their names
}

TEST(PdfDocument, ArabicTextReadsBackAsWritten)
{
    // Lam-alef in all its forms, the word Allah, every letter in every position, digits.
    // (Harakat are left out: QtPdf may read a mark out of its place.)
    const QStringList texts = {
        u"كشف حسابات المدرسة"_s,
        u"لا توجد دفعة مسجلة لطباعة وصل تسديد"_s,
        u"علاء صلاح الدين وآلاء وإسلام"_s,
        u"الأقساط بعد الخصم إلى الأمام"_s,
        u"عبدالله وعبد الله وبالله ولله واللهم"_s,
        u"صفحة 12 من 40 والمبلغ 250000"_s,
        u"أبجد هوز حطي كلمن سعفص قرشت ثخذ ضظغ"_s,
        u"ببب تتت ثثث ججج ححح خخخ سسس ششش صصص ضضض ططط"_s,
        u"ظظظ ععع غغغ ففف ققق ككك للل ممم ننن ههه ييي ئئئ"_s,
        u"ة ى ء ؤ ئ ـ مئة"_s,
    };
    NorvoPdfDocument doc;
    for (const QString &text : texts) {
        doc.addParagraph(text, NorvoPdfTextStyle::regular(12));
        doc.addParagraph(text, NorvoPdfTextStyle::boldText(12));
    }
    const QString page = NorvoPdfReader(doc.toPdf()).pageText(0);
    const QStringList lines = page.split(u'\n', Qt::SkipEmptyParts);
    // Only page 0 is read, so this also requires that all twenty paragraphs fit on it and that
    // none wraps. It is fatal because a larger count would send i / 2 past the end of texts.
    ASSERT_EQ(lines.size(), texts.size() * 2) << qPrintable(page);
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(NorvoPdfArabic::comparable(lines.at(i)), NorvoPdfArabic::comparable(texts.at(i / 2)))
            << "line " << i;
}

TEST(PdfDocument, ParagraphLongerThanAPageGoesOnLineByLine)
{
    QStringList lines;
    for (int i = 1; i <= 90; ++i)
        lines.append(u"السطر رقم %1"_s.arg(i));
    NorvoPdfDocument doc;
    doc.addParagraph(lines.join(u'\n'), NorvoPdfTextStyle::regular(12));
    const NorvoPdfReader reader(doc.toPdf());
    ASSERT_GE(reader.pageCount(), 2);
    QList<QStringList> read;
    for (int page = 0; page < reader.pageCount(); ++page)
        read += lineWords(reader.pageText(page));
    // The total and the single match per line work together: 90 lines read, with each of the 90
    // different lines found once, leaves no room for one lost, doubled or cut in two at a page
    // break.
    EXPECT_EQ(read.size(), lines.size());
    for (const QString &line : lines)
        EXPECT_EQ(countLines(read, sortedWords(line)), 1) << qPrintable(line);
}

TEST(PdfDocument, RepeatedParagraphsBreakOverPagesLineByLineLikeAnyOther)
{
    // Eight lines twelve times: some copies begin on one page and end on the next.
    QStringList lines;
    for (int i = 1; i <= 8; ++i)
        lines.append(u"السطر رقم %1"_s.arg(i));
    constexpr int copies = 12;
    NorvoPdfDocument doc;
    for (int copy = 0; copy < copies; ++copy)
        doc.addParagraph(lines.join(u'\n'), NorvoPdfTextStyle::regular(12));
    const NorvoPdfReader reader(doc.toPdf());
    // The copies make 96 lines, which two pages could take only at 48 lines a page.
    ASSERT_GE(reader.pageCount(), 3);
    QList<QStringList> read;
    for (int page = 0; page < reader.pageCount(); ++page)
        read += lineWords(reader.pageText(page));
    EXPECT_EQ(read.size(), lines.size() * copies);
    // The eight lines differ by their number, so each must turn up twelve times, once per copy,
    // wherever the page breaks fall.
    for (const QString &line : lines)
        EXPECT_EQ(countLines(read, sortedWords(line)), copies) << qPrintable(line);
}

namespace {

// format is the name handed to QImage::save, and inTableCell chooses between a table cell and
// addImage as the way into the document.
struct ImageCase
{
    const char *name;
    const char *format;
    bool inTableCell;
};

void PrintTo(const ImageCase &c, std::ostream *os)
{
    *os << c.name;
}

class PdfImage : public ::testing::TestWithParam<ImageCase>
{
};

} // namespace

TEST_P(PdfImage, IsDrawnWhereItWasPlaced)
{
    const ImageCase &c = GetParam();
    const QColor blue(20, 60, 200);
    const QByteArray bytes = encoded(solid(blue), c.format);
    NorvoPdfDocument doc;
    if (c.inTableCell) {
        NorvoPdfTable table({NorvoPdfColumn{1}});
        table.setBorder(0);
        table.addRow({NorvoPdfCell::image(bytes, 200)});
        doc.addTable(table);
    } else {
        doc.addImage(bytes, 200);
    }
    const QByteArray pdf = doc.toPdf();
    EXPECT_TRUE(pdf.contains("/Subtype /Image"));

    // 200 x 100 points, centred under the top margin; at 72 dpi a pixel is a point.
    const QImage page = NorvoPdfReader(pdf).renderPage(0, 72);
    const double centreX = doc.margins().left() + doc.contentWidth() / 2;
    // In a cell the picture starts 3 points lower, below the cell's padding; with the border set
    // to 0 no line adds to that.
    const double top = doc.margins().top() + (c.inTableCell ? 3 : 0);
    // The first two points lie inside the picture, which reaches 100 points to each side of the
    // centre and 100 down. The last two lie 10 points outside its left and bottom edges, so a
    // wrong width, height or centring shows up. JPEG is lossy, so blue gets a wider tolerance than
    // white.
    EXPECT_TRUE(near(page.pixelColor(int(centreX), int(top + 50)), blue, 24));
    EXPECT_TRUE(near(page.pixelColor(int(centreX - 90), int(top + 10)), blue, 24));
    EXPECT_TRUE(near(page.pixelColor(int(centreX - 110), int(top + 50)), Qt::white, 4));
    EXPECT_TRUE(near(page.pixelColor(int(centreX), int(top + 110)), Qt::white, 4));
}

INSTANTIATE_TEST_SUITE_P(Formats, PdfImage,
                         ::testing::Values(ImageCase{"Png", "PNG", false}, ImageCase{"Jpeg", "JPEG", false},
                                           ImageCase{"PngInCell", "PNG", true}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct BadImageCase
{
    const char *name;
    QByteArray bytes;
};

void PrintTo(const BadImageCase &c, std::ostream *os)
{
    *os << c.name;
}

class PdfBadImage : public ::testing::TestWithParam<BadImageCase>
{
};

} // namespace

TEST_P(PdfBadImage, IsRefusedWithAClearMessageAndTheDocumentStaysWhole)
{
    const QByteArray &bytes = GetParam().bytes;
    NorvoPdfDocument doc;
    doc.addParagraph(u"قبل الصورة"_s);
    // An add that returns normally reaches ADD_FAILURE. An exception of another type is not caught
    // here and fails the test by itself.
    const auto expectRefused = [](const std::function<void()> &add) {
        try {
            add();
            ADD_FAILURE() << "no error";
        } catch (const NorvoPdfError &error) {
            EXPECT_EQ(error.message(), u"تعذر قراءة الصورة"_s);
        }
    };
    expectRefused([&] { doc.addImage(bytes, 100); });
    expectRefused([&] { doc.setBackground(bytes); });
    // The cell's factory throws on its own, before a table or document is involved.
    expectRefused([&] { NorvoPdfCell::image(bytes); });
    // Adding more after three refusals and then reading exactly two lines shows that a failed call
    // leaves the document usable.
    doc.addParagraph(u"بعد الصورة"_s);
    const QList<QStringList> lines = lineWords(NorvoPdfReader(doc.toPdf()).pageText(0));
    EXPECT_EQ(lines, QList<QStringList>({sortedWords(u"قبل الصورة"_s), sortedWords(u"بعد الصورة"_s)}));
}

// Forty bytes of a PNG keep the 8-byte signature, the 25-byte header chunk and 7 bytes more. The
// format and size can thus be recognised while the pixels are missing, which a check of the
// signature alone would let through.
INSTANTIATE_TEST_SUITE_P(
    Bytes, PdfBadImage,
    ::testing::Values(BadImageCase{"Empty", {}}, BadImageCase{"Text", "هذا ليس صورة"},
                      BadImageCase{"TruncatedPng", encoded(solid(Qt::red), "PNG").left(40)},
                      BadImageCase{"PdfBytes", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

struct QrCase
{
    const char *name;
    const char *text;
};

void PrintTo(const QrCase &c, std::ostream *os)
{
    *os << c.name;
}

class PdfQrCode : public ::testing::TestWithParam<QrCase>
{
};

QString decodeQr(const QImage &page)
{
    // value(0) gives an empty string when no code was found, so the comparison fails with a
    // readable message instead of an index out of range.
    return NorvoQrReader::read(page).value(0);
}

} // namespace

TEST_P(PdfQrCode, RenderedCodeDecodesToItsText)
{
    const QString text = QString::fromUtf8(GetParam().text);
    NorvoPdfDocument doc;
    doc.addParagraph(u"رمز الدخول"_s);
    doc.addQrCode(text, 110);
    // At 144 dpi a point is two pixels, so the 110-point code is 220 pixels wide for the decoder.
    const QImage page = NorvoPdfReader(doc.toPdf()).renderPage(0, 144);
    EXPECT_EQ(decodeQr(page), text);
}

INSTANTIATE_TEST_SUITE_P(Texts, PdfQrCode,
                         ::testing::Values(QrCase{"Link", "https://dovrane.school/login?token=Zx81-ab_90"},
                                           QrCase{"Token", "STUDENT:7c1f0e2a-5b2d-4cde-9f61-3a0b7d2e9c44"},
                                           QrCase{"Arabic", "الطالب علاء صلاح"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PdfQrCode, TextThatCannotBeEncodedIsRefused)
{
    NorvoPdfDocument doc;
    // The two ends of the range: no text at all, and 8000 lower-case letters, which need byte
    // mode, where the largest QR code holds 2953 bytes. Both give the same message.
    for (const QString &text : {QString(), QString(8000, u'x')}) {
        try {
            doc.addQrCode(text, 100);
            ADD_FAILURE() << "no error for a text of " << text.size();
        } catch (const NorvoPdfError &error) {
            EXPECT_EQ(error.message(), u"تعذر إنشاء رمز QR"_s);
        }
    }
}

TEST(PdfDocument, StretchPushesWhatFollowsToTheFoot)
{
    const auto lastInkRow = [](bool stretch) {
        NorvoPdfDocument doc;
        doc.addParagraph(u"وصل تسديد قسط دراسي"_s, NorvoPdfTextStyle::boldText(18));
        if (stretch)
            doc.addStretch();
        doc.addParagraph(u"توقيع المستلم"_s, NorvoPdfTextStyle::regular(12));
        return inkRows(NorvoPdfReader(doc.toPdf()).renderPage(0, 72)).second;
    };
    // A4 height less the bottom margin is 785.31 points, so the stretched line has to end between
    // 760.31 and 785.31, close to the foot but not in the margin.
    const double contentBottom = 842 - 56.69;
    EXPECT_LT(lastInkRow(false), 200);
    EXPECT_GT(lastInkRow(true), contentBottom - 25);
    EXPECT_LE(lastInkRow(true), contentBottom);
}

TEST(PdfDocument, BackgroundCoversTheWholePageUnderTheContent)
{
    const QColor tint(250, 230, 180);
    NorvoPdfDocument doc(NorvoPdfPageFormat::A5Landscape);
    doc.setBackground(encoded(solid(tint, 30, 20), "PNG"));
    doc.addParagraph(u"على الخلفية"_s);
    doc.pageBreak();
    doc.addParagraph(u"الصفحة الثانية"_s);
    const NorvoPdfReader reader(doc.toPdf());
    // Opposite corners lie outside the margins, so the tint there shows that the background
    // ignores them. The picture is 3 to 2 and the page 595 x 420, so fitting it whole without
    // distortion would leave a strip bare. Checking both pages shows that it is repeated.
    for (int page = 0; page < 2; ++page) {
        const QImage image = reader.renderPage(page, 72);
        EXPECT_TRUE(near(image.pixelColor(1, 1), tint, 3)) << "page " << page;
        EXPECT_TRUE(near(image.pixelColor(image.width() - 2, image.height() - 2), tint, 3)) << "page " << page;
    }
    EXPECT_EQ(NorvoPdfArabic::comparable(reader.pageText(0)), u"على الخلفية"_s);
}

TEST(PdfDocument, DrawingGetsItsBoxInPoints)
{
    NorvoPdfDocument doc;
    doc.addSpacing(100);
    QRectF given;
    // The callback writes to given by reference, so given is compared only after toPdf has
    // returned.
    doc.addDrawing(50, [&given](QPainter &painter, const QRectF &rect) {
        given = rect;
        painter.fillRect(rect, Qt::green);
    });
    const QImage page = NorvoPdfReader(doc.toPdf()).renderPage(0, 72);
    EXPECT_EQ(given, QRectF(doc.margins().left(), doc.margins().top() + 100, doc.contentWidth(), 50));
    EXPECT_TRUE(near(page.pixelColor(int(given.center().x()), int(given.center().y())), Qt::green, 10));
    // Three points above the box the page must still be white, so the fill did not spread into the
    // spacing.
    EXPECT_TRUE(near(page.pixelColor(int(given.center().x()), int(given.top()) - 3), Qt::white, 4));
}

TEST(PdfQrCode, ALowerLevelTakesFewerModules)
{
    const QString text = u"DOVRANE_STUDENT_LOGIN_V1:eyJ1IjoieXBqamsyIiwicCI6IjExMTIyMiJ9-0123456789"_s;
    // Level L spends the least on error correction, so the same text fits a smaller code. The
    // strict comparison also requires the default level to be higher than L.
    EXPECT_LT(NorvoPdfQrCode(text, NorvoPdfQrCode::ErrorCorrection::L).size(), NorvoPdfQrCode(text).size());
}

TEST(PdfQrCode, ATableCellCodeDecodesToItsText)
{
    const QString text = u"DOVRANE_STUDENT_LOGIN_V1:eyJ1IjoieXBqamsyIiwicCI6IjExMTIyMiJ9"_s;
    NorvoPdfDocument doc;
    // The fixed column has room to spare: a 48-point code with 4 points of padding on each side
    // takes 56 of its 62 points.
    NorvoPdfTable table({{1}, NorvoPdfColumn::fixed(62)});
    table.addRow({u"رمز الدخول"_s, NorvoPdfCell::qrCode(text, 48, NorvoPdfQrCode::ErrorCorrection::L).withPadding(4)});
    doc.addTable(table);
    // At 300 dpi the 48-point code is 200 pixels wide; at 72 dpi it would have only 48 pixels for
    // all its modules.
    EXPECT_EQ(decodeQr(NorvoPdfReader(doc.toPdf()).renderPage(0, 300)), text);
}

TEST(PdfQrCode, ATableCellOfTextTooLongIsRefusedWhenMade)
{
    // 4000 lower-case letters are too many for a QR code at any level. The error comes from the
    // factory, so the caller meets it while making the cell and not later in toPdf.
    EXPECT_THROW(NorvoPdfCell::qrCode(QString(4000, u'x'), 48), NorvoPdfError);
}
