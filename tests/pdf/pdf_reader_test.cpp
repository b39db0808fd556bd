// Reading PDFs: bad bytes, page bounds, rasterising, folding extracted Arabic back to letters.
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_reader.h"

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
    try {
        NorvoPdfReader reader(GetParam().bytes);
        FAIL() << "opened";
    } catch (const NorvoPdfError &error) {
        EXPECT_EQ(error.message(), u"تعذر قراءة ملف PDF"_s);
    }
}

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
    }
    EXPECT_EQ(NorvoPdfArabic::comparable(reader.text()), u"الأولى الثانية"_s);
}

TEST(PdfReader, RendersAtTheAskedResolution)
{
    const NorvoPdfReader reader(twoPages());
    EXPECT_EQ(reader.renderPage(0, 144).size(), QSize(1190, 1684));
    EXPECT_EQ(reader.renderPage(1, 72).size(), QSize(595, 842));
}

TEST(PdfArabic, FoldsWhatExtractionGivesBackToPlainText)
{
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
