#pragma once

#include "pdf/pdf_table.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The marks sheet both mark-sheet documents print: its 13 columns (number, name, the six marks with
// the stored averages, annual pursuit and final result, note), their headings and fills, the text
// of a cell.
class MarkSheet
{
public:
    static constexpr int columnCount = 13;

    // Headings and heading fills, from the first (rightmost) column.
    static const QStringList &headings();
    static const QList<QColor> &headingFills();

    // The text of a mark cell: empty for no value, whole digits for a whole number, two decimals
    // for any other number, any other value as trimmed text.
    static QString _formatValue(const QVariant &value);
    // One sheet row of a student and the marks map of its record (empty when it has none).
    static QStringList row(const QVariantMap &student, const QVariantMap &marks);
    // The student's `studentNumber` read as a whole decimal number, or `missing`.
    static int studentNumber(const QVariantMap &student, int missing);

    // The sheet's table: the heading row (printed once) in bold at headingSize over the column fills,
    // rows at 6.5 points, black borders, every text centred. widths are the first twelve columns in
    // points; the notes column takes what is left of contentWidth.
    struct Look
    {
        QList<double> widths;
        double border = 0.5;
        double headingSize = 7;
    };
    static NorvoPdfTable table(const QList<QStringList> &rows, const Look &look, double contentWidth);

    // A record's section: `sectionId`, else `subjectSectionId`, trimmed.
    static QString sectionOf(const QVariantMap &record);
    // The record's `marks` field when it is a map.
    static std::optional<QVariantMap> marksOf(const std::optional<QVariantMap> &record);

private:
    MarkSheet() = delete;
};
