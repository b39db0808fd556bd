#include "pdf_table.h"

#include "pdf_image.h"

#include "pdf_error.h"

using namespace Qt::StringLiterals;

NorvoPdfCell NorvoPdfCell::image(const QByteArray &bytes, double width)
{
    return image(NorvoPdf::decodeImage(bytes), width);
}

NorvoPdfCell NorvoPdfCell::image(const QImage &image, double width)
{
    NorvoPdfCell cell;
    cell.picture = image;
    cell.pictureWidth = qMax(0.0, width);
    return cell;
}

NorvoPdfCell NorvoPdfCell::flow(const NorvoPdfBoxFlow &boxes)
{
    NorvoPdfCell cell;
    cell.boxFlow = boxes;
    return cell;
}

NorvoPdfCell NorvoPdfCell::qrCode(const QString &text, double size, NorvoPdfQrCode::ErrorCorrection level)
{
    NorvoPdfCell cell;
    cell.qr = std::make_shared<const NorvoPdfQrCode>(text, level);
    cell.qrSize = qMax(1.0, size);
    return cell;
}

NorvoPdfTable::NorvoPdfTable(QList<NorvoPdfColumn> columns) : m_columns(std::move(columns))
{
    if (m_columns.isEmpty())
        m_columns.append(NorvoPdfColumn{});
    for (NorvoPdfColumn &column : m_columns) {
        if (!(column.width > 0))
            column.width = 1;
        if (!(column.fixedWidth > 0))
            column.fixedWidth = 0;
    }
}

void NorvoPdfTable::setHeader(const QList<NorvoPdfCell> &cells)
{
    m_header = {fitted(cells), {}};
    m_hasHeader = true;
}

void NorvoPdfTable::addRow(const QList<NorvoPdfCell> &cells, const QColor &fill)
{
    m_rows.append({fitted(cells), fill});
}

void NorvoPdfTable::addRow(const QList<NorvoPdfCell> &cells, const NorvoPdfTextStyle &style, const QColor &fill)
{
    QList<NorvoPdfCell> styled = cells;
    for (NorvoPdfCell &cell : styled) {
        if (!cell.style)
            cell.style = style;
    }
    m_rows.append({fitted(styled), fill});
}

QList<NorvoPdfCell> NorvoPdfTable::cells(const QStringList &texts)
{
    return QList<NorvoPdfCell>(texts.begin(), texts.end());
}

void NorvoPdfTable::setBorder(double width, const QColor &color)
{
    m_borderWidth = qMax(0.0, width);
    m_borderColor = color;
}

void NorvoPdfTable::setCellPadding(double horizontal, double vertical)
{
    m_paddingH = qMax(0.0, horizontal);
    m_paddingV = qMax(0.0, vertical);
}

QList<NorvoPdfCell> NorvoPdfTable::fitted(QList<NorvoPdfCell> cells) const
{
    // Dropping a cell would print a document with data missing; a caller's mistake stops it instead.
    if (cells.size() > m_columns.size())
        throw NorvoPdfError(u"عدد خلايا الصف أكبر من عدد أعمدة الجدول"_s);
    while (cells.size() < m_columns.size())
        cells.append(NorvoPdfCell{});
    return cells;
}
