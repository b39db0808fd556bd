#pragma once

#include "biff/xls_cell.h"

#include <QMap>
#include <QString>

class XlsReader;

// One parsed sheet. The bounds come from the sheet's DIMENSIONS record (0 without one) and are
// independent of the cells: cells outside them are kept.
class XlsSheet
{
public:
    // The grid of the format; declared bounds are kept inside it.
    static constexpr int maxRows = 65536;
    static constexpr int maxCols = 256;

    QString name;
    int firstRow = 0;
    int lastRow = 0;   // one past the last used row
    int firstCol = 0;
    int lastCol = 0;   // one past the last used column
    QMap<int, QMap<int, XlsCell>> cells;

    // The cell at a position, or nullptr.
    const XlsCell *cellAt(int row, int col) const;

    QString toString() const;
    bool operator==(const XlsSheet &) const = default;

private:
    friend class XlsReader;
    XlsSheet() = default;
    static XlsSheet _internal(QString name);
    void _addCell(XlsCell cell);
    void _setDimensions(quint32 firstRow, quint32 lastRow, quint16 firstCol, quint16 lastCol);
};
