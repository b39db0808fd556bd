/*
 * Turns the sheets of the general grade register into PDF bytes. The cells of a student come from
 * row, with markText deciding how each mark is written, and build gives every sheet a section and
 * a table of its own. Widths, headers, mark keys and the cells of row are matched by position
 * alone, so a column added or moved in one has to change in the others too.
 */
#include "attendance/manager_grade_register_pdf.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "services/norvo_document_values.h"
#include "utils/record_text.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Twelve widths adding up to 659 points, which fits the roughly 802 that an A4 landscape page
// keeps between the 20-point margins set in build.
constexpr double kColumnWidths[] = {30, 135, 48, 48, 52, 54, 48, 48, 52, 48, 48, 48};

// The stored marks of each column after the number and the name; the second key is the older one.
const QList<QStringList> &markKeys()
{
    // Ten entries in the order of columnHeaders from its third text on; with the number and the
    // name they make the twelve cells.
    static const QList<QStringList> keys = {
        {u"f1Month1"_s, u"f1Month1Total"_s}, {u"f1Month2"_s, u"f1Month2Total"_s}, {u"firstSemesterAverage"_s},
        {u"midYear"_s},                      {u"f2Month1"_s, u"f2Month1Total"_s}, {u"f2Month2"_s, u"f2Month2Total"_s},
        {u"secondSemesterAverage"_s},        {u"annualPursuit"_s},                {u"finalExam"_s},
        {u"finalAverage"_s},
    };
    return keys;
}

// A stored 0 is not missing: it prints as 0 and keeps the older key from being read.
bool isMissing(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

const QStringList &ManagerGradeRegisterPdf::columnHeaders()
{
    static const QStringList headers = {u"ت"_s,       u"اسم الطالب"_s, u"شهر 1"_s,   u"شهر 2"_s,
                                        u"معدل ف1"_s, u"نصف السنة"_s,  u"شهر 3"_s,   u"شهر 4"_s,
                                        u"معدل ف2"_s, u"السعي"_s,      u"النهائي"_s, u"المعدل"_s};
    return headers;
}

QString ManagerGradeRegisterPdf::markText(const QVariant &value)
{
    if (isMissing(value))
        return {};
    if (NorvoDocumentValues::isNumber(value)) {
        const double number = value.toDouble();
        // The limit keeps the cast to qint64 in range. 85.0 prints as 85, while 72.5 fails the
        // whole-number test and prints as 72.50.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'f', 2);
    }
    return RecordText::of(value).trimmed();
}

QStringList ManagerGradeRegisterPdf::row(const QVariantMap &student, int position, const QVariantMap &marks)
{
    QString number = RecordText::of(student, u"studentNumber"_s).trimmed();
    if (number.isEmpty())
        number = QString::number(position);
    QStringList cells{number, RecordText::first(student, {u"fullName"_s, u"name"_s}, u"طالب"_s)};
    for (const QStringList &keys : markKeys()) {
        QVariant value = marks.value(keys.first());
        // The older key is read only when the newer one is missing; the size check spares
        // single-key columns the read at index 1.
        if (isMissing(value) && keys.size() > 1)
            value = marks.value(keys.at(1));
        // A missing mark still adds its empty cell, or the later marks would slide under the wrong
        // headers.
        cells << markText(value);
    }
    return cells;
}

QString ManagerGradeRegisterPdf::sheetLine(const ManagerGradeRegisterSheet &sheet)
{
    const QString bar = u"    |    "_s;
    return u"الصف: "_s + sheet.gradeName + bar + u"الشعبة: "_s + sheet.sectionName + bar + u"المدرس: "_s
        + sheet.teacherName + bar + u"المادة: "_s + sheet.subject;
}

QByteArray ManagerGradeRegisterPdf::build(const QString &schoolName, const QList<ManagerGradeRegisterSheet> &sheets)
{
    NorvoPdfFonts::ensureLoaded();
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Landscape);
    doc.setMargins(QMarginsF(20, 20, 20, 20));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(u"سجل الدرجات العام"_s);

    QList<NorvoPdfColumn> columns;
    for (double width : kColumnWidths)
        columns << NorvoPdfColumn::fixed(width);

    for (const ManagerGradeRegisterSheet &sheet : sheets) {
        // Built anew for each sheet, because the section header carries that sheet's own line.
        NorvoPdfSectionHeader header;
        header.addParagraph(schoolName, NorvoPdfTextStyle::boldText(18));
        header.addSpacing(4);
        header.addParagraph(u"سجل الدرجات العام"_s, NorvoPdfTextStyle::boldText(14));
        header.addSpacing(5);
        header.addParagraph(sheetLine(sheet), NorvoPdfTextStyle::regular(10));
        header.addSpacing(8);
        doc.beginSection(header);

        NorvoPdfTable table(columns);
        table.setRepeatHeader(false);
        table.setBorder(0.45, Qt::black);
        table.setCellPadding(2, 5);
        table.setHeaderFill(QColor(224, 224, 224));
        table.setHeaderStyle(NorvoPdfTextStyle::boldText(7.2));
        table.setBodyStyle(NorvoPdfTextStyle::regular(7));
        table.setHeader(NorvoPdfTable::cells(columnHeaders()));
        for (const QStringList &cells : sheet.rows) {
            QList<NorvoPdfCell> row = NorvoPdfTable::cells(cells);
            // The name is set at 7.2 against 7 for the other cells; the check covers a row without
            // a second cell.
            if (row.size() > 1)
                row[1].style = NorvoPdfTextStyle::regular(7.2);
            table.addRow(row);
        }
        doc.addTable(table);
    }
    return doc.toPdf();
}
