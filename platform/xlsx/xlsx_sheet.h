#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One worksheet of an .xlsx workbook as rows of cells, row 0 being the sheet's row 1 and column 0
// its column A. A cell is a QString (texts, dates stored as text, error values such as "#DIV/0!"),
// a qlonglong (whole numbers), a double (other numbers), a bool, or invalid (no value). Rows and
// cells missing between the ones that hold values are empty; trailing blanks are left out.
class XlsxSheet
{
public:
    QString name;
    bool hidden = false;
    QList<QVariantList> rows;

    // The cell at a position; invalid outside the rows.
    QVariant cell(qsizetype row, qsizetype column) const
    {
        if (row < 0 || row >= rows.size() || column < 0 || column >= rows.at(row).size())
            return {};
        return rows.at(row).at(column);
    }
};
