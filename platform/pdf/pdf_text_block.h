#pragma once

#include "pdf_text_style.h"

#include <QColor>
#include <QGlyphRun>
#include <QPointF>
#include <QTextLayout>
#include <memory>
#include <unordered_map>

class QPaintDevice;
class QPainter;

// A rich paragraph broken into lines for one width: the kit's single road from spans to glyphs.
// Arabic is shaped and ordered by Qt's text engine with the paragraph's base direction;
// "\n" inside a span breaks the line.
class NorvoPdfTextBlock
{
public:
    NorvoPdfTextBlock(const NorvoPdfSpans &spans, Qt::Alignment alignment, Qt::LayoutDirection direction,
                      double width, QPaintDevice *device);

    double height() const { return m_height; }
    int lineCount() const;
    double lineTop(int line) const;
    double lineHeight(int line) const;

    // Draws the whole block with its top-left corner at topLeft.
    void draw(QPainter &painter, QPointF topLeft) const;
    // Draws one line so that the line's own top lands at top.
    void drawLine(QPainter &painter, int line, QPointF topLeftOfLine) const;
    // The glyphs the block draws, placed from its top-left corner: what the shaper made of the text.
    QList<QGlyphRun> glyphRuns() const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    double m_height = 0;
    // A block of one line in one colour (most table cells) is drawn from its glyphs alone: a
    // layout's draw sets a pen and a font for every run and puts the cell's border pen back.
    QList<QGlyphRun> m_runs;
    QColor m_runColor;
    bool m_drawsRuns = false;
};

// Blocks made once for each distinct paragraph (spans, alignment, direction, width) on one device
// and shared by every cell or line that asks for the same again: a table's cells repeat the same
// few texts (marks, empty cells), and shaping is the dear part of a cell. A block is position
// free, so one drawn at many places looks as if each had its own. Lives as long as one document's
// layout: what it keeps is what that document prints.
class NorvoPdfTextBlockCache
{
public:
    explicit NorvoPdfTextBlockCache(QPaintDevice *device) : m_device(device) {}

    std::shared_ptr<const NorvoPdfTextBlock> block(const NorvoPdfSpans &spans, Qt::Alignment alignment,
                                                   Qt::LayoutDirection direction, double width);
    QPaintDevice *device() const { return m_device; }

private:
    struct Key
    {
        NorvoPdfSpans spans;
        Qt::Alignment alignment;
        Qt::LayoutDirection direction;
        double width;
        bool operator==(const Key &other) const;
    };
    struct KeyHash
    {
        size_t operator()(const Key &key) const;
    };

    QPaintDevice *m_device;
    std::unordered_map<Key, std::shared_ptr<const NorvoPdfTextBlock>, KeyHash> m_blocks;
};
