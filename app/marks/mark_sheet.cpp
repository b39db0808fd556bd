/*
 * Lays out the marks sheet: headings, heading fills and one text row per student, joined into a
 * PDF table. The column order is kept in three parallel places, headings(), headingFills() and the
 * cells row() appends, so a column added, removed or moved must change in all of them. Marks are
 * printed as stored, without recomputing averages. marksOf() gets the marks map out of a record,
 * row() turns it and the student into cells, and table() takes the finished rows.
 */
#include "marks/mark_sheet.h"

#include "services/norvo_document_values.h"
#include "utils/record_text.h"


#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// One fill per group of neighbouring columns: the two months and the average of a term share a
// colour, and grey marks the number, name and note columns at the ends.
const QColor kSheetGrey(0xE0, 0xE0, 0xE0);
const QColor kSheetFirstTerm(0xC5, 0xCA, 0xE9);
const QColor kSheetMidYear(0xD1, 0xC4, 0xE9);
const QColor kSheetSecondTerm(0xC8, 0xE6, 0xC9);
const QColor kSheetResults(0xFF, 0xE0, 0xB2);
const QColor kSheetFinalExam(0xFF, 0xCD, 0xD2);
const QColor kSheetFinalResult(0xFF, 0xEC, 0xB3);

// The ten mark columns: the key read, and the key read only when the first is absent.
struct MarkSheetColumn
{
    QString key;
    QString fallback;
};

// In the order of the headings between the student's name and the notes; row() fills cells by
// position, so a swap here would print marks under the wrong heading.
const QList<MarkSheetColumn> &markSheetColumns()
{
    static const QList<MarkSheetColumn> columns{
        {u"f1Month1"_s, u"f1Month1Total"_s}, {u"f1Month2"_s, u"f1Month2Total"_s}, {u"firstSemesterAverage"_s, {}},
        {u"midYear"_s, {}},                  {u"f2Month1"_s, u"f2Month1Total"_s}, {u"f2Month2"_s, u"f2Month2Total"_s},
        {u"secondSemesterAverage"_s, {}},    {u"annualPursuit"_s, {}},            {u"finalExam"_s, {}},
        {u"finalAverage"_s, {}},
    };
    return columns;
}

bool markSheetHas(const QVariantMap &marks, const QString &key)
{
    // A key holding null counts as absent, which lets the fallback key take over.
    return marks.contains(key) && !NorvoDocumentValues::isNullValue(marks.value(key));
}

} // namespace

const QStringList &MarkSheet::headings()
{
    static const QStringList headings{
        u"التسلسل"_s,         u"اسم الطالب"_s,   u"الشهر الأول"_s,      u"الشهر الثاني"_s, u"معدل الفصل الأول"_s,
        u"نصف السنة"_s,       u"الشهر الأول"_s,  u"الشهر الثاني"_s,     u"معدل الفصل الثاني"_s,
        u"السعي السنوي"_s,    u"الامتحان النهائي"_s, u"النتيجة النهائية"_s, u"الملاحظات"_s,
    };
    return headings;
}

const QList<QColor> &MarkSheet::headingFills()
{
    static const QList<QColor> fills{
        kSheetGrey,       kSheetGrey,       kSheetFirstTerm, kSheetFirstTerm,   kSheetFirstTerm,
        kSheetMidYear,    kSheetSecondTerm, kSheetSecondTerm, kSheetSecondTerm, kSheetResults,
        kSheetFinalExam,  kSheetFinalResult, kSheetGrey,
    };
    return fills;
}

QString MarkSheet::_formatValue(const QVariant &value)
{
    if (NorvoDocumentValues::isNullValue(value))
        return QString();
    // Tested before the general number case so that integers are written out without passing
    // through a double.
    if (NorvoDocumentValues::isInteger(value))
        return RecordText::of(value);
    if (NorvoDocumentValues::isNumber(value)) {
        const double number = value.toDouble();
        // Whole doubles lose their decimals: 85.0 prints as "85" and 84.5 as "84.50". Below 9.0e15
        // a double holds whole numbers exactly and fits qint64; checking isfinite first keeps
        // infinities and NaN out of the cast.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'f', 2);
    }
    return RecordText::of(value).trimmed();
}

QStringList MarkSheet::row(const QVariantMap &student, const QVariantMap &marks)
{
    QStringList cells;
    cells.reserve(columnCount);
    cells << RecordText::of(student, u"studentNumber"_s) << RecordText::of(student, u"fullName"_s);
    for (const MarkSheetColumn &column : markSheetColumns()) {
        // The fallback is used only where the column has one and the main key is absent or null; a
        // main value of 0 still counts as present.
        const QString key =
            !column.fallback.isEmpty() && !markSheetHas(marks, column.key) ? column.fallback : column.key;
        cells << _formatValue(marks.value(key));
    }
    cells << RecordText::of(student, u"note"_s);
    return cells;
}

int MarkSheet::studentNumber(const QVariantMap &student, int missing)
{
    bool ok = false;
    const int number = RecordText::of(student, u"studentNumber"_s).toInt(&ok, 10);
    // The flag, not the number, decides, so a stored 0 is returned as 0; empty text, non-numeric
    // text and a number too big for int give missing.
    return ok ? number : missing;
}

NorvoPdfTable MarkSheet::table(const QList<QStringList> &rows, const Look &look, double contentWidth)
{
    QList<NorvoPdfColumn> columns;
    double used = 0;
    // The given widths go to the leading columns in order.
    for (double width : look.widths) {
        columns.append(NorvoPdfColumn{width});
        used += width;
    }
    while (columns.size() < columnCount)
        columns.append(NorvoPdfColumn{qMax(1.0, contentWidth - used) / (columnCount - columns.size())});

    NorvoPdfTable table(columns);
    table.setRepeatHeader(false);
    table.setBorder(look.border, Qt::black);
    table.setHeaderStyle(NorvoPdfTextStyle::boldText(look.headingSize));
    table.setBodyStyle(NorvoPdfTextStyle::regular(6.5));
    QList<NorvoPdfCell> heading;
    // Headings and fills are paired by index, so both lists need at least columnCount entries.
    for (int column = 0; column < columnCount; ++column)
        heading.append(NorvoPdfCell(headings().at(column)).withFill(headingFills().at(column)));
    table.setHeader(heading);
    // Cells are placed as they come, so each row must follow the cell order of row().
    for (const QStringList &row : rows)
        table.addRow(NorvoPdfTable::cells(row));
    return table;
}

QString MarkSheet::sectionOf(const QVariantMap &record)
{
    // The subjectSectionId text is handed over as the substitute for sectionId; trimming applies
    // to whichever comes back.
    return RecordText::of(record, u"sectionId"_s, RecordText::of(record, u"subjectSectionId"_s)).trimmed();
}

std::optional<QVariantMap> MarkSheet::marksOf(const std::optional<QVariantMap> &record)
{
    // No record and a record whose marks are not a map both give none, while an empty marks map is
    // returned as an empty map, so callers can tell them apart.
    if (!record || !NorvoDocumentValues::isMap(record->value(u"marks"_s)))
        return std::nullopt;
    return record->value(u"marks"_s).toMap();
}
