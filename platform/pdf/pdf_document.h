#pragma once

// The PDF kit (#include "pdf/pdf_document.h", "pdf/pdf_reader.h"): every printed document of the
// client is built with NorvoPdfDocument and checked or rasterised with NorvoPdfReader.
//
// A document is a flow of blocks (paragraphs, tables, images, QR codes, spacing, stretches,
// drawings, page breaks) laid out top to bottom inside the margins and broken into pages.
// Units are PDF points (1/72 inch; NorvoPdf::mm() converts). Everything is right to left unless
// setDirection() says otherwise: paragraphs take a right-to-left base direction (Arabic shaped,
// Western digits kept in order) and table column 0 stands at the right. Texts are set in Noto
// Naskh Arabic, regular and bold, both embedded. Header and footer paragraphs repeat on every
// page, where "{page}" and "{pages}" become the page number and the page count.
//
//     NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
//     doc.setMargins(QMarginsF(46, 145, 46, 62));                  // left, top, right, bottom
//     doc.setBackground(letterheadPng);                             // stretched over every page
//     doc.addHeaderParagraph(u"كشف حسابات المدرسة"_s, NorvoPdfTextStyle::boldText(24), Qt::AlignHCenter);
//     doc.addFooterParagraph(u"صفحة {page} من {pages}"_s, NorvoPdfTextStyle::regular(9), Qt::AlignHCenter);
//     doc.addParagraph({{u"المتبقي: "_s, NorvoPdfTextStyle::regular(9.5)},
//                       {u"150,000 د.ع"_s, NorvoPdfTextStyle::boldText(10, QColor(0x15803D))}},
//                      Qt::AlignHCenter);
//
//     NorvoPdfTable table({{2.15, Qt::AlignRight}, {1.05}, {1.05}});   // relative widths, alignment
//     table.setHeader({u"اسم الطالب"_s, u"المسدد"_s, u"المتبقي"_s});
//     table.setHeaderFill(QColor(0xEAD9B5));
//     for (const Student &s : students)
//         table.addRow({s.name, s.paid, s.remaining});
//     table.addRow({u"المجموع"_s, paid, remaining}, NorvoPdfTextStyle::boldText(9.7), QColor(0xEEEEEE));
//     doc.addTable(table);                                           // a copy is taken
//
//     doc.addSpacing(12);
//     doc.addQrCode(accountToken, 90, Qt::AlignLeft);
//     doc.addStretch();                                              // pushes what follows to the foot
//     NorvoPdfTable signatures({{1, Qt::AlignRight}, {1, Qt::AlignLeft}});
//     signatures.setBorder(0);
//     signatures.addRow({u"توقيع المستلم"_s, u"ختم وتوقيع الإدارة"_s});
//     doc.addTable(signatures);
//     const QByteArray pdf = doc.toPdf();                            // throws NorvoPdfError
//
// A box (a title frame, a summary box) is a one-column table: NorvoPdfTable box({NorvoPdfColumn{}});
// a row of separate boxes is a table with setCellSpacing() and setCornerRadius(); boxes that flow
// in lines inside one cell are a NorvoPdfCell::flow() (pdf_table.h). Text read back
// from our PDFs (NorvoPdfReader::pageText) is the text we wrote, lam-alef and "الله" included.
//
// Failures throw NorvoPdfError with an Arabic message: image bytes that are not an image
// ("تعذر قراءة الصورة", at the add call, so nothing half-built is printed), a text too long for a
// QR code ("تعذر إنشاء رمز QR"), a table row with more cells than columns, missing fonts.
//
// Breaking into pages: a paragraph breaks between its lines, a table between its rows (its header
// row repeated on the next page, or printed once at the table's start with setRepeatHeader(false);
// never left alone at a foot), anything else moves whole to the next page. An image taller than the content area is
// scaled down to fit; a single table row taller than a page is clipped at the page's foot.
// Spacing that falls at the top of a page begun by overflow, or finds no room at a page's foot,
// is dropped; a page break with nothing after it adds no page.
//
// Sections: a document made of several sheets (one per class, one per subject) starts each with
// beginSection(header). The section begins on a new page (the first one stays on the first page
// while nothing is printed there yet) and its own header, a title block of paragraphs and gaps, is
// printed again at the top of every page the section flows onto, and on no other page, under the
// document's header paragraphs and above a table's repeated header row. A section lasts until the
// next one begins.
//
//     NorvoPdfSectionHeader header;
//     header.addParagraph(schoolName, NorvoPdfTextStyle::boldText(18));
//     header.addSpacing(5);
//     header.addParagraph(u"المادة: "_s + subject, NorvoPdfTextStyle::boldText(11));
//     header.addSpacing(8);
//     doc.beginSection(header);
//     doc.addTable(sheet);

#include "pdf_page_format.h"
#include "pdf_table.h"
#include "pdf_text_style.h"

#include <QByteArray>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QPainter;

// The title block of a section (NorvoPdfDocument::beginSection): paragraphs and gaps, top to bottom.
class NorvoPdfSectionHeader
{
public:
    struct Line
    {
        NorvoPdfSpans spans; // empty for a gap
        Qt::Alignment alignment = Qt::AlignHCenter;
        double gap = 0;
    };

    void addParagraph(const QString &text, const NorvoPdfTextStyle &style = {},
                      Qt::Alignment alignment = Qt::AlignHCenter)
    {
        addParagraph(NorvoPdfSpans{{text, style}}, alignment);
    }
    void addParagraph(const NorvoPdfSpans &spans, Qt::Alignment alignment = Qt::AlignHCenter)
    {
        m_lines.append({spans, alignment, 0});
    }
    void addSpacing(double points)
    {
        if (points > 0)
            m_lines.append({{}, Qt::AlignHCenter, points});
    }
    const QList<Line> &lines() const { return m_lines; }

private:
    QList<Line> m_lines;
};

class NorvoPdfDocument
{
public:
    explicit NorvoPdfDocument(NorvoPdfPageFormat format = NorvoPdfPageFormat::A4Portrait);
    ~NorvoPdfDocument();
    NorvoPdfDocument(NorvoPdfDocument &&) noexcept;
    NorvoPdfDocument &operator=(NorvoPdfDocument &&) noexcept;

    NorvoPdfPageFormat format() const;
    QSizeF pageSize() const;                 // points
    // Default: 2 cm on every side.
    void setMargins(const QMarginsF &margins);
    QMarginsF margins() const;
    double contentWidth() const;
    void setDirection(Qt::LayoutDirection direction);
    void setTitle(const QString &title);     // the PDF's metadata title
    void setCreator(const QString &creator); // the PDF's metadata creator; default "AL_DOVRANE"

    // Drawn over the whole page, margins ignored, stretched to fill it, under everything else.
    void setBackground(const QByteArray &imageBytes, double opacity = 1.0);
    void setBackground(const QImage &image, double opacity = 1.0);

    // Repeated at the top (bottom) of every page's content area; "{page}" and "{pages}" are replaced.
    void addHeaderParagraph(const QString &text, const NorvoPdfTextStyle &style = {},
                            Qt::Alignment alignment = Qt::AlignHCenter);
    void addHeaderParagraph(const NorvoPdfSpans &spans, Qt::Alignment alignment = Qt::AlignHCenter);
    void addFooterParagraph(const QString &text, const NorvoPdfTextStyle &style = {},
                            Qt::Alignment alignment = Qt::AlignHCenter);
    void addFooterParagraph(const NorvoPdfSpans &spans, Qt::Alignment alignment = Qt::AlignHCenter);

    // A paragraph wrapped to the content width; "\n" breaks a line.
    void addParagraph(const QString &text, const NorvoPdfTextStyle &style = {},
                      Qt::Alignment alignment = Qt::AlignRight);
    void addParagraph(const NorvoPdfSpans &spans, Qt::Alignment alignment = Qt::AlignRight);
    void addTable(const NorvoPdfTable &table);
    // width 0: the image's pixel width as points, at most the content width; height keeps the aspect.
    void addImage(const QByteArray &bytes, double width = 0, Qt::Alignment alignment = Qt::AlignHCenter);
    void addImage(const QImage &image, double width = 0, Qt::Alignment alignment = Qt::AlignHCenter);
    // A square of size points, quiet zone included.
    void addQrCode(const QString &text, double size, Qt::Alignment alignment = Qt::AlignHCenter);
    void addSpacing(double points);
    // Takes the free height left on its page, shared with the page's other stretches.
    void addStretch();
    // A block of fixed height painted by the caller; rect is the block's box on the page in points
    // (content width). The painter's state is restored afterwards.
    void addDrawing(double height, std::function<void(QPainter &, const QRectF &)> draw);
    void pageBreak();
    // Starts a section under its own header (see the top of this file).
    void beginSection(const NorvoPdfSectionHeader &header);

    // Lays out and writes the whole document. Throws NorvoPdfError.
    QByteArray toPdf() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
