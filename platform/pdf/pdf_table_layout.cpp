/*
 * Turns a table and a width into column positions and row heights once, in the constructor, and
 * then paints single rows wherever the caller asks. Column widths come first, because measuring
 * wraps each cell's text to them. Measuring keeps the text blocks in one flat list and painting
 * finds them again by the same index, so both sides must agree on the numbering. Pictures, QR
 * codes and box flows have no stored block; the same size helpers work out their place again when
 * they are painted.
 */
#include "pdf_table_layout.h"

#include "pdf_text_block.h"

#include <QPainter>
#include <QPainterPath>

NorvoPdfTableLayout::NorvoPdfTableLayout(std::shared_ptr<const NorvoPdfTable> table, double width,
                                         Qt::LayoutDirection textDirection, QPaintDevice *device,
                                         std::shared_ptr<NorvoPdfTextBlockCache> blocks)
    : m_table(std::move(table)), m_textDirection(textDirection), m_blocks(std::move(blocks))
{
    // A block is laid out for one device, so a cache made for another device is passed over for a
    // new one.
    if (!m_blocks || m_blocks->device() != device)
        m_blocks = std::make_shared<NorvoPdfTextBlockCache>(device);
    const QList<NorvoPdfColumn> &columns = m_table->columns();
    const double spacing = m_table->cellSpacing();
    // Fixed columns take their points first (shrunk together when they alone overrun the width);
    // the shares divide the rest.
    double total = 0;
    double fixedTotal = 0;
    for (const NorvoPdfColumn &column : columns) {
        if (column.fixedWidth > 0)
            fixedTotal += column.fixedWidth;
        else
            total += column.width;
    }
    // Gaps stand between columns only, so n columns give up n - 1 of them.
    const double usable = qMax(1.0, width - spacing * (columns.size() - 1));
    // Fixed columns of 300 and 300 in 400 usable points get a scale of 2/3 and end up 200 each,
    // leaving 0 for the shares.
    const double fixedScale = fixedTotal > usable ? usable / fixedTotal : 1.0;
    const double shared = qMax(0.0, usable - fixedTotal * fixedScale);
    const Qt::LayoutDirection order =
        m_table->direction() == Qt::LayoutDirectionAuto ? textDirection : m_table->direction();

    // x runs from the start side in either direction: at width 500, a first column of 100 has its
    // left edge at 400 when the order is right to left.
    double x = 0;
    for (const NorvoPdfColumn &column : columns) {
        // With 480 usable points, a fixed column of 80 and shares of 1 and 3, the shares divide
        // 400 into 100 and 300.
        const double w = column.fixedWidth > 0 ? column.fixedWidth * fixedScale
                                               : (total > 0 ? shared * column.width / total : 0.0);
        m_columnWidth.append(w);
        // Right to left: the first column takes the right edge.
        m_columnLeft.append(order == Qt::RightToLeft ? width - x - w : x);
        x += w + spacing;
    }

    const qsizetype columnCount = columns.size();
    // The header's slots are kept even when there is no header, so body row r starts at (r + 1) *
    // columnCount in both cases.
    m_cellBlocks.resize((m_table->rowCount() + 1) * columnCount);
    if (m_table->hasHeader())
        m_headerHeight = measure(m_table->header(), true, 0);
    m_rowHeights.reserve(m_table->rowCount());
    for (int row = 0; row < m_table->rowCount(); ++row)
        m_rowHeights.append(measure(m_table->rows().at(row), false, (row + 1) * columnCount));
}

NorvoPdfTableLayout::~NorvoPdfTableLayout() = default;

// textWidth is part of the cache key, so painting gets the measured block back without shaping it
// again as long as both pass the same width.
std::shared_ptr<const NorvoPdfTextBlock> NorvoPdfTableLayout::boxBlock(const NorvoPdfBoxFlow &flow, int box,
                                                                       double textWidth) const
{
    return m_blocks->block(flow.boxes.at(box), flow.textAlignment, m_textDirection, textWidth);
}

// Gives one span even for an empty text, so an empty cell still has a style to take its line
// height from.
NorvoPdfSpans NorvoPdfTableLayout::spansOf(const NorvoPdfCell &cell, bool header) const
{
    if (!cell.spans.isEmpty())
        return cell.spans;
    const NorvoPdfTextStyle style = cell.style.value_or(header ? m_table->headerStyle() : m_table->bodyStyle());
    return {{cell.text, style}};
}

Qt::Alignment NorvoPdfTableLayout::alignmentOf(const NorvoPdfCell &cell, int column) const
{
    return cell.alignment.value_or(m_table->columns().at(column).alignment);
}

double NorvoPdfTableLayout::horizontalPaddingOf(const NorvoPdfCell &cell) const
{
    // A cell's own padding is one value that replaces both the horizontal and the vertical padding
    // of the table.
    return cell.padding.value_or(m_table->horizontalPadding());
}

double NorvoPdfTableLayout::verticalPaddingOf(const NorvoPdfCell &cell) const
{
    return cell.padding.value_or(m_table->verticalPadding());
}

QList<QRectF> NorvoPdfTableLayout::placeBoxes(const NorvoPdfBoxFlow &flow, double width, double *height) const
{
    QList<QRectF> rects;
    // A boxWidth of 0 or less stands for the full width.
    const double boxWidth = qMax(1.0, qMin(flow.boxWidth > 0 ? flow.boxWidth : width, width));
    const double spacing = qMax(0.0, flow.spacing);
    const double padding = qMax(0.0, flow.padding);
    const double textWidth = qMax(1.0, boxWidth - 2 * padding);
    // n boxes need n * boxWidth + (n - 1) * spacing, so one spacing is added before dividing: a
    // width of 426 with boxes of 210 and spacing 6 gives 432 / 216 = 2. The 0.001 keeps rounding
    // from dropping a box that fits exactly.
    const int perLine = qMax(1, int((width + spacing + 0.001) / (boxWidth + spacing)));
    double lineTop = 0;
    double lineHeight = 0;
    for (int i = 0; i < flow.boxes.size(); ++i) {
        const int place = i % perLine;
        if (place == 0 && i > 0) {
            lineTop += lineHeight + spacing;
            lineHeight = 0;
        }
        const double boxHeight = boxBlock(flow, int(i), textWidth)->height() + 2 * padding;
        const double offset = place * (boxWidth + spacing);
        // Right to left: the first box of a line takes its right end.
        const double x = m_textDirection == Qt::RightToLeft ? width - offset - boxWidth : offset;
        rects.append(QRectF(x, lineTop, boxWidth, boxHeight));
        lineHeight = qMax(lineHeight, boxHeight);
    }
    if (height)
        *height = rects.isEmpty() ? 0 : lineTop + lineHeight;
    return rects;
}

void NorvoPdfTableLayout::paintBoxes(QPainter &painter, const NorvoPdfBoxFlow &flow, const QRectF &area) const
{
    // The boxes are placed afresh here, so the area must be as wide as when its height was
    // measured, or the lines would break elsewhere.
    const QList<QRectF> rects = placeBoxes(flow, area.width(), nullptr);
    const double padding = qMax(0.0, flow.padding);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen = flow.borderWidth > 0 ? QPen(flow.borderColor, flow.borderWidth) : QPen(Qt::NoPen);
    for (int i = 0; i < rects.size(); ++i) {
        const QRectF box = rects.at(i).translated(area.topLeft());
        QPainterPath path;
        path.addRoundedRect(box, flow.cornerRadius, flow.cornerRadius);
        if (flow.fill.isValid())
            painter.fillPath(path, flow.fill);
        if (pen.style() != Qt::NoPen)
            painter.strokePath(path, pen);
        const auto block = boxBlock(flow, i, qMax(1.0, box.width() - 2 * padding));
        block->draw(painter, box.topLeft() + QPointF(padding, padding));
    }
    painter.restore();
}

QSizeF NorvoPdfTableLayout::pictureSize(const NorvoPdfCell &cell, int column) const
{
    const double inner = qMax(1.0, m_columnWidth.at(column) - 2 * horizontalPaddingOf(cell));
    const double w = cell.pictureWidth > 0 ? qMin(cell.pictureWidth, inner) : inner;
    // Keeps the picture's proportions: 200 by 100 pixels at 60 points wide gives a height of 30.
    // Callers check isNull() first, since a null picture has a width of 0 to divide by.
    return {w, w * cell.picture.height() / cell.picture.width()};
}

double NorvoPdfTableLayout::qrSide(const NorvoPdfCell &cell, int column) const
{
    return qMax(1.0, qMin(cell.qrSize, m_columnWidth.at(column) - 2 * horizontalPaddingOf(cell)));
}

double NorvoPdfTableLayout::contentHeight(const NorvoPdfCell &cell, int column, bool header, qsizetype at)
{
    if (cell.qr)
        return qrSide(cell, column);
    if (!cell.picture.isNull())
        return pictureSize(cell, column).height();
    // Can reach 0 or less when the padding outgrows the column; the flow gets a clamped value
    // below, and a text block clamps its line width itself.
    const double inner = m_columnWidth.at(column) - 2 * horizontalPaddingOf(cell);
    if (cell.boxFlow) {
        double height = 0;
        placeBoxes(*cell.boxFlow, qMax(1.0, inner), &height);
        return height;
    }
    // Cells drawn otherwise have returned by now, so their slots stay null.
    m_cellBlocks[at] = m_blocks->block(spansOf(cell, header), alignmentOf(cell, column), m_textDirection, inner);
    return m_cellBlocks.at(at)->height();
}

double NorvoPdfTableLayout::measure(const NorvoPdfTable::Row &row, bool header, qsizetype first)
{
    double content = 0;
    for (int column = 0; column < row.cells.size(); ++column) {
        const NorvoPdfCell &cell = row.cells.at(column);
        // Padding is added before comparing, because a cell with little content but a large
        // padding of its own may decide the row's height.
        content = qMax(content, contentHeight(cell, column, header, first + column) + 2 * verticalPaddingOf(cell));
    }
    // Content of 18 under a minimum of 20 with spacing 4 gives 24; paint() takes the 4 off again
    // and draws cells 20 high.
    return qMax(m_table->minimumRowHeight(), content) + m_table->cellSpacing();
}

void NorvoPdfTableLayout::paintHeader(QPainter &painter, QPointF topLeft) const
{
    // The index -1 marks the header and leads paint() to slot 0.
    paint(painter, m_table->header(), -1, m_headerHeight, topLeft);
}

void NorvoPdfTableLayout::paintRow(QPainter &painter, int row, QPointF topLeft) const
{
    // The row must have been in the table when the layout was made, as heights and blocks were
    // gathered then.
    paint(painter, m_table->rows().at(row), row, m_rowHeights.at(row), topLeft);
}

void NorvoPdfTableLayout::paint(QPainter &painter, const NorvoPdfTable::Row &row, int bodyIndex, double height,
                                QPointF topLeft) const
{
    const bool header = bodyIndex < 0;
    const qsizetype first = (bodyIndex + 1) * m_columnWidth.size();
    const double cellHeight = height - m_table->cellSpacing();
    QColor rowFill = row.fill;
    if (!rowFill.isValid())
        rowFill = header ? m_table->headerFill() : (bodyIndex % 2 == 1 ? m_table->alternateRowFill() : QColor());

    const bool boxes = m_table->cellSpacing() > 0 || m_table->cornerRadius() > 0;
    const double radius = m_table->cornerRadius();
    const QPen border = m_table->borderWidth() > 0 ? QPen(m_table->borderColor(), m_table->borderWidth()) : QPen(Qt::NoPen);

    painter.save();
    // Rounded outlines need smoothing, while straight rectangles are drawn without it.
    painter.setRenderHint(QPainter::Antialiasing, boxes);
    for (int column = 0; column < row.cells.size(); ++column) {
        const NorvoPdfCell &cell = row.cells.at(column);
        const QRectF rect(topLeft.x() + m_columnLeft.at(column), topLeft.y(), m_columnWidth.at(column), cellHeight);
        const QColor fill = cell.fill.isValid() ? cell.fill : rowFill;

        if (boxes) {
            QPainterPath path;
            path.addRoundedRect(rect, radius, radius);
            if (fill.isValid())
                painter.fillPath(path, fill);
            if (border.style() != Qt::NoPen)
                painter.strokePath(path, border);
        } else {
            if (fill.isValid())
                painter.fillRect(rect, fill);
            if (border.style() != Qt::NoPen) {
                painter.setPen(border);
                // drawRect() also fills with the current brush, which would cover the fill just
                // painted.
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(rect);
            }
        }

        const double padH = horizontalPaddingOf(cell);
        // Only the sides are cut: contents are centred in the full cell height, and vertical
        // padding acts through the height from measure().
        const QRectF inner = rect.adjusted(padH, 0, -padH, 0);
        const Qt::Alignment alignment = alignmentOf(cell, column);
        if (cell.boxFlow) {
            double flowHeight = 0;
            placeBoxes(*cell.boxFlow, qMax(1.0, inner.width()), &flowHeight);
            paintBoxes(painter, *cell.boxFlow,
                       QRectF(inner.left(), rect.top() + (rect.height() - flowHeight) / 2, inner.width(), flowHeight));
            continue;
        }
        if (cell.qr) {
            const double side = qrSide(cell, column);
            // Centring is the fallback for an alignment with neither a left nor a right flag.
            double x = inner.left() + (inner.width() - side) / 2;
            if (alignment & Qt::AlignLeft)
                x = inner.left();
            else if (alignment & Qt::AlignRight)
                x = inner.right() - side;
            cell.qr->draw(painter, QRectF(x, rect.top() + (rect.height() - side) / 2, side, side));
            continue;
        }
        if (!cell.picture.isNull()) {
            const QSizeF size = pictureSize(cell, column);
            double x = inner.left() + (inner.width() - size.width()) / 2;
            if (alignment & Qt::AlignLeft)
                x = inner.left();
            else if (alignment & Qt::AlignRight)
                x = inner.right() - size.width();
            const QRectF target(QPointF(x, rect.top() + (rect.height() - size.height()) / 2), size);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, cell.picture);
            continue;
        }
        // The block already holds its horizontal alignment within the inner width, so it starts at
        // the left edge whatever the alignment.
        const NorvoPdfTextBlock &block = *m_cellBlocks.at(first + column);
        block.draw(painter, QPointF(inner.left(), rect.top() + (rect.height() - block.height()) / 2));
    }
    painter.restore();
}
