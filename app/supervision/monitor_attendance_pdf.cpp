/*
 * Turns grouped attendance rows into a printable right-to-left list and derives its file name and
 * title from the same mode and date text. The heading block comes first, then each group in the
 * order given, with a boxed heading and a table. Grouping and sorting are left to the caller, and
 * no state is kept between calls.
 */
#include "supervision/monitor_attendance_pdf.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_table.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

namespace {

const QColor kMonitorPdfHeaderFill(0xEE, 0xEE, 0xEE);

// The school leads the heading only when showSchool is set, so a list of one school can leave it
// out; grade and section are printed either way.
QString monitorPdfHeading(const MonitorAttendanceGroup &group, bool showSchool)
{
    QStringList parts;
    if (showSchool)
        parts << group.schoolName;
    parts << group.gradeName << u"الشعبة "_s + group.sectionName;
    return parts.join(u" - "_s);
}

} // namespace

QString MonitorAttendancePdf::fileName(const QString &mode, const QString &dateText)
{
    // A mode other than "present" or "absent" takes the "attendance" prefix, "all" included.
    const QString prefix = mode == u"present"_s ? u"present"_s : mode == u"absent"_s ? u"absent"_s : u"attendance"_s;
    QString date = dateText;
    // "الأربعاء - 16/12/2026" becomes "الأربعاء_-_16-12-2026": a slash would otherwise read as a
    // folder separator in the file name.
    date.replace(u'/', u'-').replace(u' ', u'_');
    return prefix + u'_' + date + u".pdf"_s;
}

QString MonitorAttendancePdf::title(const QString &mode, const QString &dateText)
{
    return MonitorAttendancePage::modeTitle(mode) + u" - "_s + dateText;
}

QByteArray MonitorAttendancePdf::build(const QString &mode, const QString &dateText,
                                       const QList<MonitorAttendanceGroup> &groups, bool showSchool)
{
    NorvoPdfFonts::ensureLoaded();
    const QString modeTitle = MonitorAttendancePage::modeTitle(mode);
    const bool all = mode == u"all"_s;
    // The total is printed above the first group, so the rows of all groups are summed before any
    // layout starts.
    int total = 0;
    for (const MonitorAttendanceGroup &group : groups)
        total += int(group.rows.size());

    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.setMargins(QMarginsF(28, 28, 28, 28));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(title(mode, dateText));

    doc.addParagraph(modeTitle, NorvoPdfTextStyle::boldText(20), Qt::AlignHCenter);
    doc.addSpacing(4);
    doc.addParagraph(dateText, NorvoPdfTextStyle::regular(11), Qt::AlignHCenter);
    doc.addSpacing(3);
    doc.addParagraph(u"العدد: "_s + QString::number(total), NorvoPdfTextStyle::boldText(11), Qt::AlignHCenter);
    doc.addSpacing(14);

    for (const MonitorAttendanceGroup &group : groups) {
        NorvoPdfTable box({NorvoPdfColumn{1, Qt::AlignRight}});
        box.setBorder(0.5);
        box.setCornerRadius(5);
        box.setCellPadding(8, 6);
        box.addRow({NorvoPdfCell(monitorPdfHeading(group, showSchool), NorvoPdfTextStyle::boldText(12))});
        doc.addTable(box);
        doc.addSpacing(4);

        // Only the "all" mode has a status column. Header and row cells are extended under the
        // same condition below, which keeps them at three cells there and two otherwise.
        QList<NorvoPdfColumn> columns{NorvoPdfColumn::fixed(34), NorvoPdfColumn{all ? 4.0 : 5.0, Qt::AlignRight}};
        if (all)
            columns << NorvoPdfColumn::fixed(72);
        NorvoPdfTable table(columns);
        table.setBorder(0.35);
        table.setCellPadding(6, 5);
        table.setHeaderFill(kMonitorPdfHeaderFill);
        table.setHeaderStyle(NorvoPdfTextStyle::boldText(10.5));
        table.setBodyStyle(NorvoPdfTextStyle::regular(10.5));
        QList<NorvoPdfCell> header{u"ت"_s, u"اسم الطالب"_s};
        if (all)
            header << u"الحالة"_s;
        table.setHeader(header);
        for (qsizetype i = 0; i < group.rows.size(); ++i) {
            const QVariantMap &row = group.rows.at(i);
            // As stored: only a row without the field prints the general word.
            const QString name = row.contains(u"studentName"_s) ? RecordText::of(row, u"studentName"_s) : u"طالب"_s;
            // Numbering starts again at 1 in each group.
            QList<NorvoPdfCell> cells{QString::number(i + 1), name};
            if (all)
                cells << NorvoPdfCell(RecordText::of(row, u"status"_s), NorvoPdfTextStyle::boldText(10.5));
            table.addRow(cells);
        }
        doc.addTable(table);
        doc.addSpacing(12);
    }
    return doc.toPdf();
}
