/*
 * Collects paragraphs, tables, images, QR codes, gaps and drawings and turns them into the bytes
 * of a PDF. The add calls append to the private state, some checking or decoding their input
 * first; measuring, breaking into pages and painting wait for toPdf(). That method flattens the
 * blocks into measured flow items, places pointers to them on pages, and paints page by page once
 * the page count is known. Margins, direction and the header and footer bands are read only then,
 * so they apply to the whole document whatever the order of the calls.
 */
#include "pdf_document.h"

#include "pdf_error.h"
#include "pdf_fonts.h"
#include "pdf_image.h"
#include "pdf_qr_code.h"
#include "pdf_table_layout.h"
#include "pdf_text_block.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

// Points between the header band and the flow, and between the flow and the footer band. toPdf()
// adds it only beside a band that has some height.
constexpr double kHeaderGap = 6;
// In points: 2 / 2.54 * 72 = 56.6929.
constexpr double kDefaultMargin = 56.6929; // 2 cm

// Serves both the flow and the header and footer bands, where the page numbers are filled in when
// the band is measured and painted.
struct ParagraphBlock
{
    NorvoPdfSpans spans;
    Qt::Alignment alignment;
};
struct TableBlock
{
    // Shared and const, so copying the block does not copy the rows, and a table layout can hold
    // on to the same table.
    std::shared_ptr<const NorvoPdfTable> table;
};
struct ImageBlock
{
    QImage image;
    double width;
    Qt::Alignment alignment;
};
struct QrBlock
{
    std::shared_ptr<const NorvoPdfQrCode> code;
    double size;
    Qt::Alignment alignment;
};
struct SpacingBlock
{
    double height;
};
struct StretchBlock
{
};
struct DrawingBlock
{
    double height;
    std::function<void(QPainter &, const QRectF &)> draw;
};
struct PageBreakBlock
{
};
struct SectionBlock
{
    NorvoPdfSectionHeader header;
};
using Block = std::variant<ParagraphBlock, TableBlock, ImageBlock, QrBlock, SpacingBlock, StretchBlock, DrawingBlock,
                           PageBreakBlock, SectionBlock>;

// One unbreakable unit of the flow: a paragraph line, a table row, an image...
struct FlowItem
{
    // Content is the only kind that gets painted. Spacing only moves the flow down, Stretch has no
    // height until painting, and PageBreak and SectionStart are instructions to the pagination
    // loop.
    enum Kind { Content, Spacing, Stretch, PageBreak, SectionStart };
    Kind kind = Content;
    double height = 0;
    // Stays -1 for anything that is not part of a table; the pagination loop tests for that before
    // it indexes the table lists.
    int table = -1;          // rows of a table carry its index, for the repeated header
    int section = -1;        // a section start's index, for its repeated header
    bool tableHeader = false;
    // Makes the page-break test count the next item's height too, which keeps a table's header row
    // with its first row.
    bool keepWithNext = false;
    std::function<void(QPainter &, const QRectF &)> paint;

    static FlowItem marker(Kind kind, double height = 0)
    {
        FlowItem item;
        item.kind = kind;
        item.height = height;
        return item;
    }
};

// An item at its place on a page. The pointer does not own: it points into the vectors that
// toPdf() fills before pagination, so those must not grow or be destroyed while pages are in use.
// One item may be placed on several pages, as repeated headers are.
struct Placed
{
    const FlowItem *item;
    // Top edge in points from the top of the page, before any shift by stretches.
    double y;
};

struct Page
{
    QList<Placed> items;
    double bottom = 0; // where the flow ended on this page
};

// Left edge for something of the given width inside box. Whatever is neither left nor right is
// centred: a width of 100 in a box from 56 to 536 gives 56 + (480 - 100) / 2 = 246.
double alignedX(Qt::Alignment alignment, const QRectF &box, double width)
{
    if (alignment & Qt::AlignLeft)
        return box.left();
    if (alignment & Qt::AlignRight)
        return box.right() - width;
    return box.left() + (box.width() - width) / 2;
}

// The order of the two replacements does not matter: the closing brace is part of the pattern, so
// "{page}" never matches inside "{pages}".
QString withPageNumbers(QString text, int page, int pages)
{
    return text.replace(u"{page}"_s, QString::number(page)).replace(u"{pages}"_s, QString::number(pages));
}

NorvoPdfSpans withPageNumbers(NorvoPdfSpans spans, int page, int pages)
{
    for (NorvoPdfSpan &span : spans)
        span.text = withPageNumbers(span.text, page, pages);
    return spans;
}

} // namespace

// All the state of a document. The setters and add calls fill it, and toPdf() reads it without
// changing it, so a document can be printed again or extended after printing.
struct NorvoPdfDocument::Private
{
    NorvoPdfPageFormat format;
    QMarginsF margins{kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin};
    Qt::LayoutDirection direction = Qt::RightToLeft;
    QString title;
    QString creator = u"AL_DOVRANE"_s;
    QImage background;
    double backgroundOpacity = 1.0;
    QList<ParagraphBlock> header;
    QList<ParagraphBlock> footer;
    QList<Block> blocks;

    QSizeF pageSize() const { return NorvoPdf::pagePointSize(format); }
    // At least one point, so margins wider than the page cannot give the layout a zero or negative
    // width.
    double contentWidth() const { return qMax(1.0, pageSize().width() - margins.left() - margins.right()); }
    double bandHeight(const QList<ParagraphBlock> &band, NorvoPdfTextBlockCache &blocks) const;
    void paintBand(QPainter &painter, const QList<ParagraphBlock> &band, double top, int page, int pages,
                   NorvoPdfTextBlockCache &blocks) const;
};

// Sums the paragraph heights at the width paintBand() uses. The blocks parameter is the text cache
// and hides the member of the same name, which holds the flow.
double NorvoPdfDocument::Private::bandHeight(const QList<ParagraphBlock> &band, NorvoPdfTextBlockCache &blocks) const
{
    // Measured with three-digit numbers: wide enough for any page count we print.
    double height = 0;
    for (const ParagraphBlock &paragraph : band)
        height += blocks.block(withPageNumbers(paragraph.spans, 888, 888), paragraph.alignment, direction,
                               contentWidth())
                      ->height();
    return height;
}

// Stacks the paragraphs downwards from top, with the real numbers filled in. Each step uses the
// height of the text actually drawn, while the room for the band was reserved by bandHeight().
void NorvoPdfDocument::Private::paintBand(QPainter &painter, const QList<ParagraphBlock> &band, double top, int page,
                                          int pages, NorvoPdfTextBlockCache &blocks) const
{
    double y = top;
    for (const ParagraphBlock &paragraph : band) {
        const auto block =
            blocks.block(withPageNumbers(paragraph.spans, page, pages), paragraph.alignment, direction, contentWidth());
        block->draw(painter, QPointF(margins.left(), y));
        y += block->height();
    }
}

NorvoPdfDocument::NorvoPdfDocument(NorvoPdfPageFormat format) : d(std::make_unique<Private>())
{
    d->format = format;
}

// The destructor and the moves are defined here because unique_ptr needs the complete Private to
// delete it. A moved-from document has no state left and may only be destroyed or assigned to,
// since the other methods use d unchecked.
NorvoPdfDocument::~NorvoPdfDocument() = default;
NorvoPdfDocument::NorvoPdfDocument(NorvoPdfDocument &&) noexcept = default;
NorvoPdfDocument &NorvoPdfDocument::operator=(NorvoPdfDocument &&) noexcept = default;

NorvoPdfPageFormat NorvoPdfDocument::format() const
{
    return d->format;
}

QSizeF NorvoPdfDocument::pageSize() const
{
    return d->pageSize();
}

// Negative margins become 0, so the flow area never starts outside the page.
void NorvoPdfDocument::setMargins(const QMarginsF &margins)
{
    d->margins = QMarginsF(qMax(0.0, margins.left()), qMax(0.0, margins.top()), qMax(0.0, margins.right()),
                           qMax(0.0, margins.bottom()));
}

QMarginsF NorvoPdfDocument::margins() const
{
    return d->margins;
}

double NorvoPdfDocument::contentWidth() const
{
    return d->contentWidth();
}

void NorvoPdfDocument::setDirection(Qt::LayoutDirection direction)
{
    // Anything but LeftToRight, the automatic direction included, counts as right to left.
    d->direction = direction == Qt::LeftToRight ? Qt::LeftToRight : Qt::RightToLeft;
}

void NorvoPdfDocument::setTitle(const QString &title)
{
    d->title = title;
}

void NorvoPdfDocument::setCreator(const QString &creator)
{
    d->creator = creator;
}

void NorvoPdfDocument::setBackground(const QByteArray &imageBytes, double opacity)
{
    setBackground(NorvoPdf::decodeImage(imageBytes), opacity);
}

void NorvoPdfDocument::setBackground(const QImage &image, double opacity)
{
    // A null image takes the background away, since toPdf() skips it.
    d->background = image;
    d->backgroundOpacity = qBound(0.0, opacity, 1.0);
}

void NorvoPdfDocument::addHeaderParagraph(const QString &text, const NorvoPdfTextStyle &style, Qt::Alignment alignment)
{
    addHeaderParagraph(NorvoPdfSpans{{text, style}}, alignment);
}

void NorvoPdfDocument::addHeaderParagraph(const NorvoPdfSpans &spans, Qt::Alignment alignment)
{
    d->header.append({spans, alignment});
}

void NorvoPdfDocument::addFooterParagraph(const QString &text, const NorvoPdfTextStyle &style, Qt::Alignment alignment)
{
    addFooterParagraph(NorvoPdfSpans{{text, style}}, alignment);
}

void NorvoPdfDocument::addFooterParagraph(const NorvoPdfSpans &spans, Qt::Alignment alignment)
{
    d->footer.append({spans, alignment});
}

void NorvoPdfDocument::addParagraph(const QString &text, const NorvoPdfTextStyle &style, Qt::Alignment alignment)
{
    addParagraph(NorvoPdfSpans{{text, style}}, alignment);
}

void NorvoPdfDocument::addParagraph(const NorvoPdfSpans &spans, Qt::Alignment alignment)
{
    d->blocks.append(ParagraphBlock{spans, alignment});
}

void NorvoPdfDocument::addTable(const NorvoPdfTable &table)
{
    d->blocks.append(TableBlock{std::make_shared<const NorvoPdfTable>(table)});
}

void NorvoPdfDocument::addImage(const QByteArray &bytes, double width, Qt::Alignment alignment)
{
    addImage(NorvoPdf::decodeImage(bytes), width, alignment);
}

void NorvoPdfDocument::addImage(const QImage &image, double width, Qt::Alignment alignment)
{
    // Checked here because toPdf() divides by the image's width to keep the aspect.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw NorvoPdfError(u"تعذر قراءة الصورة"_s);
    // A negative width becomes 0, which toPdf() takes to mean the image's own pixel width.
    d->blocks.append(ImageBlock{image, qMax(0.0, width), alignment});
}

void NorvoPdfDocument::addQrCode(const QString &text, double size, Qt::Alignment alignment)
{
    // The code is built at the add call, so a text it cannot hold fails here and not in the middle
    // of printing.
    d->blocks.append(QrBlock{std::make_shared<const NorvoPdfQrCode>(text), qMax(1.0, size), alignment});
}

void NorvoPdfDocument::addSpacing(double points)
{
    if (points > 0)
        d->blocks.append(SpacingBlock{points});
}

void NorvoPdfDocument::addStretch()
{
    d->blocks.append(StretchBlock{});
}

void NorvoPdfDocument::addDrawing(double height, std::function<void(QPainter &, const QRectF &)> draw)
{
    // An empty function is ignored; calling it while painting would throw std::bad_function_call.
    if (draw)
        d->blocks.append(DrawingBlock{qMax(0.0, height), std::move(draw)});
}

void NorvoPdfDocument::pageBreak()
{
    d->blocks.append(PageBreakBlock{});
}

void NorvoPdfDocument::beginSection(const NorvoPdfSectionHeader &header)
{
    d->blocks.append(SectionBlock{header});
}

// Works in three passes: measure the blocks into flow items, place the items on pages, paint the
// pages. The page count and the height left for stretches are known only after the second pass, so
// nothing is painted before it ends.
QByteArray NorvoPdfDocument::toPdf() const
{
    // Comes first because the header and footer bands are already shaped for measuring below, and
    // that needs the fonts.
    NorvoPdfFonts::ensureLoaded();

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // One device unit is one point, so layout, drawing callbacks and the PDF share their numbers.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(NorvoPdf::pageSize(d->format), NorvoPdf::orientation(d->format),
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setTitle(d->title);
    writer.setCreator(d->creator);

    const QSizeF page = d->pageSize();
    const double width = d->contentWidth();
    const double left = d->margins.left();
    // Every text of the document is shaped once, however often it is printed.
    const auto blocks = std::make_shared<NorvoPdfTextBlockCache>(&writer);
    const double headerHeight = d->bandHeight(d->header, *blocks);
    const double footerHeight = d->bandHeight(d->footer, *blocks);
    // The flow runs from top to bottom on every page. With a top margin of 56, a header band of 20
    // and the gap of 6 it starts at 82; without a header it starts at 56.
    const double top = d->margins.top() + headerHeight + (headerHeight > 0 ? kHeaderGap : 0);
    const double bottom = page.height() - d->margins.bottom() - footerHeight - (footerHeight > 0 ? kHeaderGap : 0);
    // At least 1, so the scaling of images below stays positive even when the bands and margins
    // fill the page.
    const double available = qMax(1.0, bottom - top);

    // Flow items, measured for the content width.
    std::vector<FlowItem> items;
    std::vector<FlowItem> tableHeaders; // by table index
    std::vector<bool> tableRepeats;     // by table index
    std::vector<std::vector<FlowItem>> sectionHeaders; // by section index: lines and gaps
    // Splits a text into one item per line, which is what lets a paragraph break between its
    // lines. Used for the flow and for section headers, so into names the list to extend.
    const auto paragraphItems = [&](const NorvoPdfSpans &spans, Qt::Alignment alignment, std::vector<FlowItem> &into) {
        std::shared_ptr<const NorvoPdfTextBlock> text = blocks->block(spans, alignment, d->direction, width);
        for (int line = 0; line < text->lineCount(); ++line) {
            FlowItem item;
            item.height = text->lineHeight(line);
            // The text is captured by value: the shared pointer keeps the shaped block alive until
            // the line is painted.
            item.paint = [text, line](QPainter &painter, const QRectF &rect) {
                text->drawLine(painter, line, rect.topLeft());
            };
            into.push_back(std::move(item));
        }
    };
    for (const Block &block : d->blocks) {
        if (const auto *paragraph = std::get_if<ParagraphBlock>(&block)) {
            paragraphItems(paragraph->spans, paragraph->alignment, items);
        } else if (const auto *section = std::get_if<SectionBlock>(&block)) {
            std::vector<FlowItem> header;
            for (const NorvoPdfSectionHeader::Line &line : section->header.lines()) {
                if (line.spans.isEmpty())
                    header.push_back(FlowItem::marker(FlowItem::Spacing, line.gap));
                else
                    paragraphItems(line.spans, line.alignment, header);
            }
            // Only a marker enters the flow. The header's lines stay in sectionHeaders, because
            // they are placed anew on every page of the section.
            FlowItem start = FlowItem::marker(FlowItem::SectionStart);
            start.section = int(sectionHeaders.size());
            sectionHeaders.push_back(std::move(header));
            items.push_back(std::move(start));
        } else if (const auto *tableBlock = std::get_if<TableBlock>(&block)) {
            // One layout measures the whole table, and the paint functions of its header and rows
            // share it.
            auto layout =
                std::make_shared<const NorvoPdfTableLayout>(tableBlock->table, width, d->direction, &writer, blocks);
            const int index = int(tableHeaders.size());
            tableRepeats.push_back(tableBlock->table->hasHeader() && tableBlock->table->repeatHeader());
            FlowItem header;
            header.table = index;
            header.tableHeader = true;
            // Without rows there is nothing to keep with, and the next item would belong to
            // another block.
            header.keepWithNext = tableBlock->table->rowCount() > 0;
            header.height = layout->headerHeight();
            header.paint = [layout](QPainter &painter, const QRectF &rect) {
                layout->paintHeader(painter, rect.topLeft());
            };
            // Stored even for a table without a header row, so that the table index fits both
            // lists; tableRepeats then stops it from being placed.
            tableHeaders.push_back(header);
            if (tableBlock->table->hasHeader())
                items.push_back(header);
            for (int row = 0; row < tableBlock->table->rowCount(); ++row) {
                FlowItem item;
                item.table = index;
                item.height = layout->rowHeight(row);
                item.paint = [layout, row](QPainter &painter, const QRectF &rect) {
                    layout->paintRow(painter, row, rect.topLeft());
                };
                items.push_back(std::move(item));
            }
        } else if (const auto *image = std::get_if<ImageBlock>(&block)) {
            // Width first, then height from the aspect, then both scaled down if too tall. An
            // image of 1200 by 600 pixels with width 0 and a content width of 482 becomes 482 by
            // 241; with only 200 available it becomes 400 by 200.
            double w = image->width > 0 ? image->width : double(image->image.width());
            w = qMin(w, width);
            double h = w * image->image.height() / image->image.width();
            if (h > available) {
                w *= available / h;
                h = available;
            }
            FlowItem item;
            item.height = h;
            item.paint = [picture = image->image, w, h, alignment = image->alignment](QPainter &painter,
                                                                                       const QRectF &rect) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(QRectF(alignedX(alignment, rect, w), rect.top(), w, h), picture);
            };
            items.push_back(std::move(item));
        } else if (const auto *qr = std::get_if<QrBlock>(&block)) {
            // The smallest of the three limits applies to both sides, so the code stays square.
            const double side = std::min({qr->size, width, available});
            FlowItem item;
            item.height = side;
            item.paint = [code = qr->code, side, alignment = qr->alignment](QPainter &painter, const QRectF &rect) {
                code->draw(painter, QRectF(alignedX(alignment, rect, side), rect.top(), side, side));
            };
            items.push_back(std::move(item));
        } else if (const auto *spacing = std::get_if<SpacingBlock>(&block)) {
            items.push_back(FlowItem::marker(FlowItem::Spacing, spacing->height));
        } else if (std::holds_alternative<StretchBlock>(block)) {
            items.push_back(FlowItem::marker(FlowItem::Stretch));
        } else if (const auto *drawing = std::get_if<DrawingBlock>(&block)) {
            FlowItem item;
            item.height = drawing->height;
            item.paint = drawing->draw;
            items.push_back(std::move(item));
        } else if (std::holds_alternative<PageBreakBlock>(block)) {
            items.push_back(FlowItem::marker(FlowItem::PageBreak));
        }
    }

    // Pagination.
    QList<Page> pages(1);
    double y = top;
    // Set only by items of the flow itself, not by section headers or repeated table headers.
    bool pageHasContent = false;
    bool pageBegunByOverflow = false;
    // Closes the current page before opening the next: y must be stored as its bottom first, since
    // the stretches are worked out from it.
    const auto newPage = [&](bool overflow) {
        pages.last().bottom = y;
        pages.append(Page{});
        y = top;
        pageHasContent = false;
        pageBegunByOverflow = overflow;
    };
    int section = -1; // the section the flow is in
    // The section's header at the top of the page, gaps included: it belongs to every page of it.
    const auto placeSectionHeader = [&] {
        for (const FlowItem &line : sectionHeaders[section]) {
            pages.last().items.append({&line, y});
            y += line.height;
        }
    };
    // Unlike pageHasContent, this also counts section header lines. A section holding nothing but
    // its header therefore keeps its page, and the next section starts another.
    const auto pageHasInk = [&] {
        const QList<Placed> &placed = pages.last().items;
        return std::any_of(placed.begin(), placed.end(),
                           [](const Placed &p) { return p.item->kind == FlowItem::Content; });
    };
    // Index of the last item that can still need a page. It stays 0 when there is none, and then
    // no page break takes effect.
    size_t lastContent = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == FlowItem::Content || items[i].kind == FlowItem::SectionStart)
            lastContent = i;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const FlowItem &item = items[i];
        switch (item.kind) {
        case FlowItem::PageBreak:
            // A break with nothing after it would only add a blank page.
            if (i < lastContent)
                newPage(false);
            continue;
        case FlowItem::Stretch:
            // Takes no height here; its place in the list tells the painting pass which items to
            // push down.
            pages.last().items.append({&item, y});
            continue;
        case FlowItem::SectionStart:
            // After an explicit page break the page is still empty, so the section does not add a
            // second one. Gaps alone do not count as print.
            if (pageHasInk())
                newPage(false);
            section = item.section;
            placeSectionHeader();
            continue;
        case FlowItem::Spacing:
            if (!pageHasContent && pageBegunByOverflow)
                continue;
            if (y + item.height > bottom) {
                // The page is full; whatever comes next starts the next page.
                y = bottom;
                continue;
            }
            pages.last().items.append({&item, y});
            y += item.height;
            continue;
        case FlowItem::Content:
            break;
        }
        // For a header row of 20 and a first row of 18 at y = 750 with bottom at 780, 788 does not
        // fit and the header moves along, though alone it would have fitted.
        double needed = item.height;
        if (item.keepWithNext && i + 1 < items.size() && items[i + 1].kind == FlowItem::Content)
            needed += items[i + 1].height;
        // At the very top of a page an item stays even when it is too tall: the next page is no taller.
        if (y > top + 0.01 && y + needed > bottom + 0.01) {
            // The order below is the order on the page: section header, repeated table header,
            // then the item.
            newPage(true);
            if (section >= 0)
                placeSectionHeader();
            // A table going on over the page break starts the new page with its header again.
            if (item.table >= 0 && !item.tableHeader && tableRepeats[item.table]) {
                // A header row that has itself just moved here is kept out by the test above, or
                // it would stand on the page twice.
                const FlowItem &header = tableHeaders[item.table];
                pages.last().items.append({&header, y});
                y += header.height;
            }
        }
        pages.last().items.append({&item, y});
        y += item.height;
        pageHasContent = true;
    }
    // newPage() records the bottom of the earlier pages; the last one has to be closed by hand.
    pages.last().bottom = y;

    QPainter painter;
    if (!painter.begin(&writer))
        throw NorvoPdfError(u"تعذر إنشاء ملف PDF"_s);
    const int pageCount = int(pages.size());
    for (int p = 0; p < pageCount; ++p) {
        // Beginning the painter already opened the first page, so a new one is asked for only
        // between pages.
        if (p > 0)
            writer.newPage();
        if (!d->background.isNull()) {
            // Saved and restored so that the opacity does not carry over to the text drawn on top.
            painter.save();
            painter.setOpacity(d->backgroundOpacity);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(QPointF(0, 0), page), d->background);
            painter.restore();
        }
        d->paintBand(painter, d->header, d->margins.top(), p + 1, pageCount, *blocks);
        // Placed up from the foot of the page by the measured height, which leaves the gap between
        // it and the flow's bottom.
        d->paintBand(painter, d->footer, page.height() - d->margins.bottom() - footerHeight, p + 1, pageCount,
                     *blocks);

        // Stretches share the free height left on their page.
        const Page &current = pages.at(p);
        int stretches = 0;
        for (const Placed &placed : current.items)
            stretches += placed.item->kind == FlowItem::Stretch;
        // With bottom at 780, a flow that ended at 700 and two stretches, each gets 40: items
        // after the first move down 40, items after the second 80. A flow that ran past the bottom
        // gives 0.
        const double share = stretches > 0 ? qMax(0.0, bottom - current.bottom) / stretches : 0;
        // Grows along the list, so items placed before the first stretch keep their position.
        double shift = 0;
        for (const Placed &placed : current.items) {
            if (placed.item->kind == FlowItem::Stretch) {
                shift += share;
                continue;
            }
            // Gaps are already contained in the y of what follows, and they have no paint function
            // to call.
            if (placed.item->kind != FlowItem::Content)
                continue;
            const QRectF rect(left, placed.y + shift, width, placed.item->height);
            painter.save();
            // An item taller than the flow area is cut to it, so it cannot run over the footer.
            // The restore below lifts the clip and undoes whatever state a paint function changed.
            if (placed.item->height > available)
                painter.setClipRect(QRectF(0, top, page.width(), available));
            placed.item->paint(painter, rect);
            painter.restore();
        }
    }
    // Must come before the buffer is read: ending the painter is what writes the closing part of
    // the PDF.
    if (!painter.end())
        throw NorvoPdfError(u"تعذر إنشاء ملف PDF"_s);
    return buffer.data();
}
