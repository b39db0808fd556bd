#pragma once

// Our small reader of .xlsx workbooks (Office Open XML spreadsheets): the sheets in workbook order
// with their names, each as rows of cell values (see XlsxSheet). Shared and inline strings (rich
// text runs joined), numbers (whole ones as qlonglong, so they read "12", not "12.0"), booleans,
// error values and the cached values of formulas are read; styles, number formats (dates stay
// serial numbers), merged cells and everything else are not.
//
// The bytes are untrusted: anything that is not a sound workbook - not a zip, a damaged or
// truncated archive, a missing part, broken XML, a DTD, parts or grids beyond the limits - throws
// XlsxError with an Arabic message, and nothing half-read is returned.
//
//     const XlsxWorkbook book = XlsxWorkbook::fromBytes(bytes);   // throws XlsxError
//     for (const XlsxSheet &sheet : book.sheets())
//         qDebug().noquote() << "Import:" << sheet.name << sheet.cell(6, 2).toString();   // C7

#include "xlsx_sheet.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

class XlsxWorkbook
{
public:
    struct Limits
    {
        qint64 maxPartBytes = 64LL << 20;   // one inflated part
        qint64 maxTotalBytes = 128LL << 20; // every part read, together
        qint64 maxCells = 2'000'000;        // cells up to the last value of each row, and one per row; all sheets
        int maxSheets = 512;
        // The format's own grid: 1048576 rows, columns A to XFD.
        int maxRows = 1'048'576;
        int maxColumns = 16'384;
    };

    static XlsxWorkbook fromBytes(const QByteArray &bytes) { return fromBytes(bytes, Limits{}); }
    static XlsxWorkbook fromBytes(const QByteArray &bytes, const Limits &limits);

    const QList<XlsxSheet> &sheets() const { return m_sheets; }
    QStringList sheetNames() const;

    // "C7" as 0-based row 6 and column 2; false for anything else (a bare column or row included).
    static bool parseCellReference(QStringView reference, int &row, int &column, int maxRows = 1'048'576,
                                   int maxColumns = 16'384);

private:
    XlsxWorkbook() = default;

    QList<XlsxSheet> m_sheets;
};
