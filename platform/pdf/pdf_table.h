#pragma once

#include "pdf_qr_code.h"
#include "pdf_text_style.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One column: its share of the table's width (relative to the other columns) and how its cells
// align; or, with fixedWidth, a width of its own in points, the shares dividing what is left.
struct NorvoPdfColumn
{
    double width = 1.0;
    Qt::Alignment alignment = Qt::AlignHCenter;
    double fixedWidth = 0; // points; 0: the column takes its share

    static NorvoPdfColumn fixed(double points, Qt::Alignment alignment = Qt::AlignHCenter)
    {
        return {1.0, alignment, points};
    }
};

// Boxes of equal width flowing in lines inside one cell, from the start side (the right in a
// right-to-left document), the next line beginning when a box no longer fits; a box wider than the
// cell shrinks to it. Each box holds a rich paragraph ("\n" breaks a line) inside its padding and a
// rounded border, and is as tall as its text; the boxes of a line stand at its top.
//
//     NorvoPdfBoxFlow lessons;
//     lessons.boxWidth = 210;
//     lessons.boxes.append({{u"8:00 ص  •  رياضيات\n"_s, NorvoPdfTextStyle::boldText(9)},
//                           {u"مدرسة النور  |  الخامس - أ"_s, NorvoPdfTextStyle::regular(8)}});
//     table.addRow({day, NorvoPdfCell::flow(lessons).withPadding(5)});
struct NorvoPdfBoxFlow
{
    QList<NorvoPdfSpans> boxes;
    double boxWidth = 200;
    double spacing = 6;        // between boxes, along a line and between lines
    double padding = 6;        // inside each box, every side
    double borderWidth = 0.4;  // 0: no border
    QColor borderColor = QColor(0x9E, 0x9E, 0x9E);
    double cornerRadius = 5;
    QColor fill;               // invalid: none
    Qt::Alignment textAlignment = Qt::AlignRight;
};

// One cell: plain text in the table's style, text in a style of its own, rich spans, an image, or
// a flow of boxes. "\n" breaks a line; long text wraps inside the column.
struct NorvoPdfCell
{
    NorvoPdfCell() = default;
    NorvoPdfCell(const QString &cellText) : text(cellText) {} // NOLINT: a text is the usual cell
    NorvoPdfCell(const QString &cellText, const NorvoPdfTextStyle &cellStyle) : text(cellText), style(cellStyle) {}
    NorvoPdfCell(const NorvoPdfSpans &cellSpans) : spans(cellSpans) {} // NOLINT

    // An image cell, width in points (0: the column's inner width). The bytes form throws
    // NorvoPdfError ("تعذر قراءة الصورة") when they are not an image.
    static NorvoPdfCell image(const QByteArray &bytes, double width = 0);
    static NorvoPdfCell image(const QImage &image, double width = 0);
    // A cell of boxes flowing in lines (NorvoPdfBoxFlow).
    static NorvoPdfCell flow(const NorvoPdfBoxFlow &boxes);
    // A QR code of the text, a square of size points (quiet zone included; at most the column's
    // inner width). The code is made here: a text that cannot be encoded throws NorvoPdfError
    // ("تعذر إنشاء رمز QR") at this call, not when the document is written.
    static NorvoPdfCell qrCode(const QString &text, double size,
                               NorvoPdfQrCode::ErrorCorrection level = NorvoPdfQrCode::ErrorCorrection::M);

    NorvoPdfCell &withFill(const QColor &color)
    {
        fill = color;
        return *this;
    }
    NorvoPdfCell &withAlignment(Qt::Alignment value)
    {
        alignment = value;
        return *this;
    }
    // Inner space on every side of this cell in place of the table's cell padding.
    NorvoPdfCell &withPadding(double points)
    {
        padding = qMax(0.0, points);
        return *this;
    }

    QString text;
    std::optional<NorvoPdfTextStyle> style; // unset: the table's header or body style
    NorvoPdfSpans spans;                     // when not empty, used instead of text
    QImage picture;
    double pictureWidth = 0;
    QColor fill;                             // invalid: the row's or table's fill
    std::optional<Qt::Alignment> alignment;  // unset: the column's
    std::optional<double> padding;           // unset: the table's
    std::optional<NorvoPdfBoxFlow> boxFlow;  // when set, drawn instead of text
    std::shared_ptr<const NorvoPdfQrCode> qr; // when set, drawn instead of text
    double qrSize = 0;
};

// A table that fills the width of the page's content area. Columns are listed from the start
// side: in a right-to-left document column 0 stands at the right edge. Rows flow across pages;
// the header row is repeated at the top of every page the table reaches (setRepeatHeader(false)
// prints it once), and it never stands alone at the foot of a page.
class NorvoPdfTable
{
public:
    struct Row
    {
        QList<NorvoPdfCell> cells;
        QColor fill;
    };

    explicit NorvoPdfTable(QList<NorvoPdfColumn> columns);

    // Rows shorter than the columns get empty cells; longer ones throw NorvoPdfError.
    // Texts convert to cells: table.addRow({name, paid, remaining}).
    void setHeader(const QList<NorvoPdfCell> &cells);
    void addRow(const QList<NorvoPdfCell> &cells, const QColor &fill = {});
    // A row in its own style (for the cells without one) and fill, such as a total row.
    void addRow(const QList<NorvoPdfCell> &cells, const NorvoPdfTextStyle &style, const QColor &fill = {});
    // Cells of a list of texts.
    static QList<NorvoPdfCell> cells(const QStringList &texts);

    // Qt::LayoutDirectionAuto (the default) follows the document; Qt::LeftToRight puts column 0 at the left.
    void setDirection(Qt::LayoutDirection direction) { m_direction = direction; }
    void setRepeatHeader(bool repeat) { m_repeatHeader = repeat; }
    void setBodyStyle(const NorvoPdfTextStyle &style) { m_bodyStyle = style; }
    void setHeaderStyle(const NorvoPdfTextStyle &style) { m_headerStyle = style; }
    void setHeaderFill(const QColor &color) { m_headerFill = color; }
    // Fill of every second body row (the 2nd, 4th, ...); invalid for none.
    void setAlternateRowFill(const QColor &color) { m_alternateFill = color; }
    // Width 0 draws no lines.
    void setBorder(double width, const QColor &color = QColor(0x61, 0x61, 0x61));
    void setCellPadding(double horizontal, double vertical);
    // With spacing, every cell is a box of its own (corner radius applies) with gaps between them.
    void setCellSpacing(double spacing) { m_cellSpacing = qMax(0.0, spacing); }
    void setCornerRadius(double radius) { m_cornerRadius = qMax(0.0, radius); }
    void setMinimumRowHeight(double height) { m_minimumRowHeight = qMax(0.0, height); }

    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return int(m_rows.size()); }
    bool hasHeader() const { return m_hasHeader; }

    const QList<NorvoPdfColumn> &columns() const { return m_columns; }
    const Row &header() const { return m_header; }
    const QList<Row> &rows() const { return m_rows; }
    Qt::LayoutDirection direction() const { return m_direction; }
    bool repeatHeader() const { return m_repeatHeader; }
    const NorvoPdfTextStyle &bodyStyle() const { return m_bodyStyle; }
    const NorvoPdfTextStyle &headerStyle() const { return m_headerStyle; }
    QColor headerFill() const { return m_headerFill; }
    QColor alternateRowFill() const { return m_alternateFill; }
    double borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }
    double horizontalPadding() const { return m_paddingH; }
    double verticalPadding() const { return m_paddingV; }
    double cellSpacing() const { return m_cellSpacing; }
    double cornerRadius() const { return m_cornerRadius; }
    double minimumRowHeight() const { return m_minimumRowHeight; }

private:
    QList<NorvoPdfCell> fitted(QList<NorvoPdfCell> cells) const;

    QList<NorvoPdfColumn> m_columns;
    Row m_header;
    bool m_hasHeader = false;
    QList<Row> m_rows;
    Qt::LayoutDirection m_direction = Qt::LayoutDirectionAuto;
    bool m_repeatHeader = true;
    NorvoPdfTextStyle m_bodyStyle = NorvoPdfTextStyle::regular(10);
    NorvoPdfTextStyle m_headerStyle = NorvoPdfTextStyle::boldText(10);
    QColor m_headerFill = QColor(0xEE, 0xEE, 0xEE);
    QColor m_alternateFill;
    double m_borderWidth = 0.5;
    QColor m_borderColor = QColor(0x61, 0x61, 0x61);
    double m_paddingH = 4;
    double m_paddingV = 3;
    double m_cellSpacing = 0;
    double m_cornerRadius = 0;
    double m_minimumRowHeight = 0;
};
