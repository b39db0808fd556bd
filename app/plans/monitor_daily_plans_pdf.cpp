/*
 * Builds the printable PDF of daily plans, laid out from right to left. For each row, build has
 * blockLines turn the record into text lines, and addDailyPlanBlock then wraps these to the page
 * width and gives the document one drawing per wrapped line. The order from blockLines matters,
 * because whichever line comes first is set in bold.
 */
#include "plans/monitor_daily_plans_pdf.h"

#include "plans/monitor_plans_page.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_text_block.h"
#include "utils/record_text.h"
#include "widgets/dovrane_pdf_measure.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QColor kDailyPdfBorder(0xBD, 0xBD, 0xBD);
constexpr double kDailyPdfBorderWidth = 0.8;
constexpr double kDailyPdfPadding = 8;
constexpr double kDailyPdfGapBelow = 8;
constexpr double kDailyPdfTextSize = 12;

// One plan's framed block, drawn a wrapped line at a time so that long details break between
// lines across pages: the first piece carries the frame's top, the last its bottom.
void addDailyPlanBlock(NorvoPdfDocument &doc, QPaintDevice *measure, const QStringList &lines)
{
    const double inner = doc.contentWidth() - 2 * kDailyPdfPadding;
    struct Piece
    {
        // The pieces cut from one text line share its block. The drawing callback copies its
        // piece, so the block lives as long as a callback still needs it.
        std::shared_ptr<const NorvoPdfTextBlock> block;
        int line;
    };
    QList<Piece> pieces;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const NorvoPdfTextStyle style = i == 0 ? NorvoPdfTextStyle::boldText(kDailyPdfTextSize)
                                               : NorvoPdfTextStyle::regular(kDailyPdfTextSize);
        auto block = std::make_shared<const NorvoPdfTextBlock>(NorvoPdfSpans{{lines.at(i), style}}, Qt::AlignRight,
                                                               Qt::RightToLeft, inner, measure);
        for (int line = 0; line < block->lineCount(); ++line)
            pieces.append({block, line});
    }
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool first = i == 0;
        const bool last = i == pieces.size() - 1;
        const Piece piece = pieces.at(i);
        // Padding belongs only to the outer pieces. With a line height of 15, a block of three
        // pieces gets heights 23, 15 and 23, and a block of one piece gets 31.
        const double top = first ? kDailyPdfPadding : 0;
        const double height = top + piece.block->lineHeight(piece.line) + (last ? kDailyPdfPadding : 0);
        doc.addDrawing(height, [=](QPainter &painter, const QRectF &rect) {
            const double half = kDailyPdfBorderWidth / 2;
            // A pen is centred on its line, so moving the edge in by half the 0.8 width keeps the
            // stroke inside the rectangle. Inner pieces keep their full height, which lets the
            // side strokes of neighbouring pieces meet.
            const QRectF edge = rect.adjusted(half, first ? half : 0, -half, last ? -half : 0);
            painter.setPen(QPen(kDailyPdfBorder, kDailyPdfBorderWidth));
            painter.drawLine(edge.topLeft(), edge.bottomLeft());
            painter.drawLine(edge.topRight(), edge.bottomRight());
            if (first)
                painter.drawLine(edge.topLeft(), edge.topRight());
            if (last)
                painter.drawLine(edge.bottomLeft(), edge.bottomRight());
            piece.block->drawLine(painter, piece.line, QPointF(rect.left() + kDailyPdfPadding, rect.top() + top));
        });
    }
    doc.addSpacing(kDailyPdfGapBelow);
}

} // namespace

QStringList MonitorDailyPlansPdf::blockLines(const QVariantMap &row)
{
    // Blank names are left out: a plan without school and grade names prints no lone "•".
    QStringList place;
    for (const QString &part : {RecordText::of(row, u"schoolName"_s), RecordText::of(row, u"gradeName"_s)}) {
        if (!part.trimmed().isEmpty())
            place << part;
    }
    const QString section = RecordText::of(row, u"sectionName"_s).trimmed();
    if (!section.isEmpty())
        place << u"شعبة "_s + section;
    // The heading, the day and the details are added without a condition, so a block has three to
    // five lines and there is a first line to set in bold.
    QStringList lines{MonitorPlansParts::planTitle(row)};
    if (!place.isEmpty())
        lines << place.join(u" • "_s);
    lines << u"التاريخ: "_s + MonitorPlansParts::shownDate(row.value(u"planDate"_s));
    const QString title = RecordText::of(row, u"title"_s).trimmed();
    if (!title.isEmpty())
        lines << u"العنوان: "_s + title;
    const QString details = RecordText::of(row, u"details"_s).trimmed();
    lines << u"التفاصيل: "_s + (details.isEmpty() ? u"-"_s : details);
    return lines;
}

QByteArray MonitorDailyPlansPdf::build(const QList<QVariantMap> &rows)
{
    NorvoPdfFonts::ensureLoaded();
    DovranePdfMeasure measure;

    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    // In points, at 72 to the inch: 2 / 2.54 * 72 = 56.69.
    doc.setMargins(QMarginsF(56.69, 56.69, 56.69, 56.69));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(kTitle);

    doc.addParagraph(kTitle, NorvoPdfTextStyle::boldText(20));
    doc.addSpacing(12);
    for (const QVariantMap &row : rows)
        addDailyPlanBlock(doc, measure.device(), blockLines(row));
    return doc.toPdf();
}
