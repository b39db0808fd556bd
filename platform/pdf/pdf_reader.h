#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>

class QBuffer;
class QPdfDocument;
namespace Poppler {
class Document;
}

// Reads a PDF held in memory (ours or anyone's) through QtPdf: page count and sizes, pages
// rasterised to images, and the text of each page; and, through poppler's text layer, the text of
// each page rebuilt line by line from where its characters stand (textLines()).
//
// About extracted text: QtPdf gives right-to-left lines in logical order, letters as Arabic
// presentation forms (pageText() folds them back to ordinary letters). A number whose digit
// groups are joined by separators inside an Arabic line may come back with its groups in the
// opposite order ("2024/09/01" as "01/09/2024"), and so may short runs like "د.ع"; compare whole
// words made of letters and plain digits, normalised with NorvoPdfArabic::comparable().
// QtPdf guesses each page's reading direction from its text; a page with only a few short
// words spread over a table (no line running across the page) may be read as vertical text and
// come back in fragments. Marks (harakat, shadda, tanween) may break a line in two or come
// back on the wrong letter, and brackets of a right-to-left line may come back mirrored.
//
// textLines() is the text to read lists from (class lists, account lists): it does not take the
// order in which the file stores its text, but rebuilds each line as it shows on the page. The
// characters whose boxes share a band of the page make one line, top to bottom; each mark goes
// onto the letter it is drawn on (a mark over no letter is dropped), words are where the gap
// between two characters is a space wide, and the line, now left to right as drawn, is turned into
// reading order with its brackets given back as written (NorvoPdfArabic::fromVisualOrder()).
//
//     NorvoPdfReader reader(pdfBytes);                       // throws NorvoPdfError
//     const QImage firstPage = reader.renderPage(0, 144);    // 144 dots per inch
//     const QString text = reader.pageText(0);
//     for (const QString &line : reader.textLines())         // every page, in reading order
//         ...
class NorvoPdfReader
{
public:
    // Throws NorvoPdfError ("تعذر قراءة ملف PDF") for bytes that are not a readable PDF.
    explicit NorvoPdfReader(const QByteArray &pdf);
    ~NorvoPdfReader();
    NorvoPdfReader(const NorvoPdfReader &) = delete;
    NorvoPdfReader &operator=(const NorvoPdfReader &) = delete;

    int pageCount() const;
    // In points. The page index counts from 0; an index outside the document throws NorvoPdfError.
    QSizeF pageSize(int page) const;
    // Enough for an A3 page at 300 dots per inch twice over (about 140 MB as an image).
    static constexpr double maxRenderPixels = 35'000'000;

    // On white paper, whatever the page leaves unpainted. A page that would need more than
    // maxRenderPixels at this resolution throws NorvoPdfError ("صفحة ملف PDF أكبر من أن تُعرض").
    QImage renderPage(int page, double dpi = 144) const;
    // The page's text with presentation forms folded and invisible format characters removed;
    // lines end with "\n".
    QString pageText(int page) const;
    // The page's text as QtPdf returns it.
    QString rawPageText(int page) const;
    // Every page's pageText(), joined with "\n".
    QString text() const;
    // The page's lines as they show, top to bottom, each in reading order with ordinary letters and
    // its marks on their letters; a line left empty (marks over no letter) is left out.
    QStringList textLines(int page) const;
    // Every page's textLines(), page after page.
    QStringList textLines() const;

private:
    void checkPage(int page) const;
    const Poppler::Document &textLayer() const;

    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QPdfDocument> m_document;
    // Loaded by the first textLines().
    mutable std::unique_ptr<Poppler::Document> m_textLayer;
};
