#include "xls_sheet.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const XlsCell *XlsSheet::cellAt(int row, int col) const
{
    const auto rowIt = cells.constFind(row);
    if (rowIt == cells.cend())
        return nullptr;
    const auto cellIt = rowIt->constFind(col);
    return cellIt == rowIt->cend() ? nullptr : &*cellIt;
}

QString XlsSheet::toString() const
{
    return u"XlsSheet(\""_s + name + u"\", rows: "_s + QString::number(lastRow - firstRow) + u", cols: "_s
        + QString::number(lastCol - firstCol) + u")"_s;
}

XlsSheet XlsSheet::_internal(QString name)
{
    XlsSheet sheet;
    sheet.name = std::move(name);
    return sheet;
}

void XlsSheet::_addCell(XlsCell cell)
{
    const int row = cell.row;
    const int col = cell.col;
    cells[row].insert(col, std::move(cell));
}

void XlsSheet::_setDimensions(quint32 first, quint32 last, quint16 firstColumn, quint16 lastColumn)
{
    // Callers size their grids from these, so a forged record must not claim billions of rows.
    firstRow = int(std::min<quint32>(first, maxRows));
    lastRow = int(std::min<quint32>(last, maxRows));
    firstCol = std::min<int>(firstColumn, maxCols);
    lastCol = std::min<int>(lastColumn, maxCols);
}
