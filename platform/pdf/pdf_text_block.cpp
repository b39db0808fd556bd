/*
 * Lays out styled spans as one paragraph of wrapped lines, draws it whole or line by line, and
 * shares equal paragraphs through a cache. The constructor does all the shaping, so a finished
 * block has a fixed height and can be drawn at many positions. It also picks the way of drawing:
 * stored glyph runs for a single line in one colour, the text layout itself for the rest. The
 * cache looks a paragraph up by its contents and builds a block only when no equal one is stored.
 */
#include "pdf_text_block.h"

#include "pdf_arabic.h"
#include "pdf_fonts.h"

#include <QPainter>
#include <QTextOption>

NorvoPdfTextBlock::NorvoPdfTextBlock(const NorvoPdfSpans &spans, Qt::Alignment alignment,
                                     Qt::LayoutDirection direction, double width, QPaintDevice *device)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const NorvoPdfSpan &span : spans) {
        QString part = NorvoPdfArabic::forDrawing(span.text);
        // QTextLayout breaks lines at the line separator, not at a newline. One character replaces
        // one, and the format range is measured afterwards on the final part.
        part.replace(u'\n', QChar::LineSeparator);
        if (part.isEmpty())
            continue;
        QTextCharFormat format;
        format.setFont(NorvoPdfFonts::font(span.style));
        format.setForeground(span.style.color);
        format.setFontStrikeOut(span.style.strikeOut);
        // Ranges count within the joined text: parts of 2 and 3 characters give (0, 2) and (2, 3).
        formats.append({int(text.size()), int(part.size()), format});
        text += part;
    }
    // The first span's style counts even when its text is empty, which gives an empty paragraph
    // its line height.
    const NorvoPdfTextStyle baseStyle = spans.isEmpty() ? NorvoPdfTextStyle{} : spans.first().style;

    m_layout = std::make_unique<QTextLayout>(text, NorvoPdfFonts::font(baseStyle), device);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    // A word longer than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    m_layout->setTextOption(option);
    m_layout->setFormats(formats);
    // Keeps the shaped glyphs after the layout: drawing would otherwise shape the text once more.
    m_layout->setCacheEnabled(true);

    m_layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so it must be set before the height is
        // read and the next line created.
        line.setLineWidth(qMax(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout->endLayout();
    m_height = y;

    // Text of several colours, struck out or on several lines keeps the layout's draw, which sets
    // each run's colour and draws its decorations.
    bool oneLook = m_layout->lineCount() <= 1;
    // Spans that differ in size or weight still pass, because each glyph run carries its own font.
    for (const NorvoPdfSpan &span : spans)
        oneLook = oneLook && !span.style.strikeOut && span.style.color == baseStyle.color;
    if (oneLook) {
        m_runs = m_layout->glyphRuns();
        m_runColor = baseStyle.color;
        m_drawsRuns = true;
    }
}

int NorvoPdfTextBlock::lineCount() const
{
    return m_layout->lineCount();
}

double NorvoPdfTextBlock::lineTop(int line) const
{
    // Measured from the block's top; line must lie between 0 and lineCount() - 1.
    return m_layout->lineAt(line).y();
}

double NorvoPdfTextBlock::lineHeight(int line) const
{
    return m_layout->lineAt(line).height();
}

void NorvoPdfTextBlock::draw(QPainter &painter, QPointF topLeft) const
{
    if (!m_drawsRuns) {
        m_layout->draw(&painter, topLeft);
        return;
    }
    if (m_runs.isEmpty())
        return;
    // Glyphs are filled with the pen's colour; its width is for lines only, so a border pen of
    // the text's colour draws the text as it is, and nothing is written to the page for a pen.
    const QPen pen = painter.pen();
    const bool penFits = pen.style() != Qt::NoPen && pen.brush().style() == Qt::SolidPattern
        && pen.color() == m_runColor;
    if (!penFits)
        painter.setPen(QPen(m_runColor, 0));
    for (const QGlyphRun &run : m_runs)
        painter.drawGlyphRun(topLeft, run);
    // Puts the caller's pen back, so drawing a block leaves the painter as it was.
    if (!penFits)
        painter.setPen(pen);
}

void NorvoPdfTextBlock::drawLine(QPainter &painter, int line, QPointF topLeftOfLine) const
{
    // Only this line's glyphs go to the page, so a paragraph split over pages is not written twice.
    const QTextLine textLine = m_layout->lineAt(line);
    // The layout adds the line's own y when drawing: a line at 24 meant for 100 is drawn from 76.
    textLine.draw(&painter, QPointF(topLeftOfLine.x(), topLeftOfLine.y() - textLine.y()));
}

QList<QGlyphRun> NorvoPdfTextBlock::glyphRuns() const
{
    return m_drawsRuns ? m_runs : m_layout->glyphRuns();
}

bool NorvoPdfTextBlockCache::Key::operator==(const Key &other) const
{
    // Widths must match exactly, since a small difference can move a line break. The equal span
    // counts checked here keep the loop below in range.
    if (alignment != other.alignment || direction != other.direction || width != other.width
        || spans.size() != other.spans.size())
        return false;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const NorvoPdfSpan &left = spans.at(i);
        const NorvoPdfSpan &right = other.spans.at(i);
        if (left.text != right.text || left.style.size != right.style.size || left.style.bold != right.style.bold
            || left.style.strikeOut != right.style.strikeOut || left.style.color != right.style.color)
            return false;
    }
    return true;
}

size_t NorvoPdfTextBlockCache::KeyHash::operator()(const Key &key) const
{
    size_t seed = qHashMulti(0, int(key.alignment), int(key.direction), key.width);
    // What is hashed here must also be compared in operator==, or equal keys could land in
    // different buckets; keys that merely collide are told apart there.
    for (const NorvoPdfSpan &span : key.spans)
        seed = qHashMulti(seed, span.text, span.style.size, span.style.bold, span.style.strikeOut,
                          span.style.color.rgba());
    return seed;
}

std::shared_ptr<const NorvoPdfTextBlock> NorvoPdfTextBlockCache::block(const NorvoPdfSpans &spans,
                                                                       Qt::Alignment alignment,
                                                                       Qt::LayoutDirection direction, double width)
{
    Key key{spans, alignment, direction, width};
    const auto found = m_blocks.find(key);
    if (found != m_blocks.end())
        return found->second;
    // Shared as const, because one block may serve many cells; it stays alive while a cell or the
    // cache holds it.
    auto made = std::make_shared<const NorvoPdfTextBlock>(spans, alignment, direction, width, m_device);
    m_blocks.emplace(std::move(key), made);
    return made;
}
