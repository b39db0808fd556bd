#pragma once

#include "pdf_text_style.h"

#include <QPointF>
#include <QTextLayout>
#include <memory>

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

private:
    std::unique_ptr<QTextLayout> m_layout;
    double m_height = 0;
};
