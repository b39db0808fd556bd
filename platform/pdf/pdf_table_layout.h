#pragma once

#include "pdf_table.h"

#include <QPointF>
#include <QRectF>
#include <memory>

class NorvoPdfTextBlock;
class NorvoPdfTextBlockCache;
class QPaintDevice;
class QPainter;

// A table measured for one width: row heights up front, each cell's text laid out once and kept
// for painting. Cells of the same text, look and width share one block (from blocks when given,
// so that the tables of one document share theirs; else from a store of the layout's own).
class NorvoPdfTableLayout
{
public:
    NorvoPdfTableLayout(std::shared_ptr<const NorvoPdfTable> table, double width, Qt::LayoutDirection textDirection,
                        QPaintDevice *device, std::shared_ptr<NorvoPdfTextBlockCache> blocks = {});
    ~NorvoPdfTableLayout();

    // Heights include the gap below the row when the table has cell spacing.
    double headerHeight() const { return m_headerHeight; }
    double rowHeight(int row) const { return m_rowHeights.at(row); }

    void paintHeader(QPainter &painter, QPointF topLeft) const;
    void paintRow(QPainter &painter, int row, QPointF topLeft) const;

private:
    // Lays out the row's text cells into m_cellBlocks from first on and returns the row's height.
    double measure(const NorvoPdfTable::Row &row, bool header, qsizetype first);
    double contentHeight(const NorvoPdfCell &cell, int column, bool header, qsizetype at);
    void paint(QPainter &painter, const NorvoPdfTable::Row &row, int bodyIndex, double height, QPointF topLeft) const;
    std::shared_ptr<const NorvoPdfTextBlock> boxBlock(const NorvoPdfBoxFlow &flow, int box, double textWidth) const;
    NorvoPdfSpans spansOf(const NorvoPdfCell &cell, bool header) const;
    QSizeF pictureSize(const NorvoPdfCell &cell, int column) const;
    double qrSide(const NorvoPdfCell &cell, int column) const;
    Qt::Alignment alignmentOf(const NorvoPdfCell &cell, int column) const;
    double horizontalPaddingOf(const NorvoPdfCell &cell) const;
    double verticalPaddingOf(const NorvoPdfCell &cell) const;
    // Each box of a flow placed in an area of the width (top-left at 0, 0), and the height it takes.
    QList<QRectF> placeBoxes(const NorvoPdfBoxFlow &flow, double width, double *height) const;
    void paintBoxes(QPainter &painter, const NorvoPdfBoxFlow &flow, const QRectF &area) const;

    std::shared_ptr<const NorvoPdfTable> m_table;
    Qt::LayoutDirection m_textDirection;
    std::shared_ptr<NorvoPdfTextBlockCache> m_blocks;
    // The text block of every cell, row by row (the header's first), columns in order; empty for a
    // cell drawn otherwise.
    QList<std::shared_ptr<const NorvoPdfTextBlock>> m_cellBlocks;
    QList<double> m_columnLeft;  // x of each column, in order of the table's columns
    QList<double> m_columnWidth;
    double m_headerHeight = 0;
    QList<double> m_rowHeights;
};
