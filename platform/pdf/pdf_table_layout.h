#pragma once

#include "pdf_table.h"

#include <QPointF>
#include <QRectF>
#include <memory>

class QPaintDevice;
class QPainter;

// A table measured for one width: row heights up front, cells laid out again when painted
// (keeping thousands of shaped cells alive would cost more memory than shaping them twice).
class NorvoPdfTableLayout
{
public:
    NorvoPdfTableLayout(std::shared_ptr<const NorvoPdfTable> table, double width, Qt::LayoutDirection textDirection,
                        QPaintDevice *device);

    // Heights include the gap below the row when the table has cell spacing.
    double headerHeight() const { return m_headerHeight; }
    double rowHeight(int row) const { return m_rowHeights.at(row); }

    void paintHeader(QPainter &painter, QPointF topLeft) const;
    void paintRow(QPainter &painter, int row, QPointF topLeft) const;

private:
    double measure(const NorvoPdfTable::Row &row, bool header) const;
    double contentHeight(const NorvoPdfCell &cell, int column, bool header) const;
    void paint(QPainter &painter, const NorvoPdfTable::Row &row, int bodyIndex, double height, QPointF topLeft) const;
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
    QPaintDevice *m_device;
    QList<double> m_columnLeft;  // x of each column, in order of the table's columns
    QList<double> m_columnWidth;
    double m_headerHeight = 0;
    QList<double> m_rowHeights;
};
