/*
 * Builds the two right-to-left A4 tables of lesson attendance as PDF bytes, and the names they are
 * saved under. A shared set-up makes the page and its headings, a helper spreads the table over
 * the page's content width, and the cell helpers give header and body rows one look. Counting
 * stands apart from drawing: it turns stored rows into counters per student, and the summary sheet
 * takes such counters already paired with names. Nothing is kept between calls.
 */
#include "teacher/attendance_documents.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "teacher/lesson_attendance.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double attendanceDocMargin = 22;
constexpr double attendanceDocNumberWidth = 34;
const QColor attendanceDocHeaderFill(224, 224, 224);

// The page set-up both documents share, with the title and subtitle in place.
NorvoPdfDocument attendanceDocStart(const QString &title, const QString &subtitle)
{
    NorvoPdfFonts::ensureLoaded(); // the kit's own faces; a missing one fails the export here
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    // Set before any table is made, because attendanceDocTable works out its column widths from
    // this document's contentWidth().
    doc.setMargins(QMarginsF(attendanceDocMargin, attendanceDocMargin, attendanceDocMargin, attendanceDocMargin));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(title);
    doc.addParagraph(title, NorvoPdfTextStyle::boldText(20), Qt::AlignHCenter);
    doc.addSpacing(8);
    doc.addParagraph(subtitle, NorvoPdfTextStyle(), Qt::AlignHCenter);
    doc.addSpacing(14);
    return doc;
}

// The first column is 34 points wide; the others share the rest by their weights.
NorvoPdfTable attendanceDocTable(const NorvoPdfDocument &doc, const QList<double> &weights)
{
    double total = 0;
    for (double w : weights)
        total += w;
    // The weights 3, 1.4 and 1.2 add up to 5.6, so 560 points left after the number column would
    // give 300, 140 and 120. The list must not be empty or add up to zero, since the total is the
    // divisor.
    const double perWeight = (doc.contentWidth() - attendanceDocNumberWidth) / total;
    // The number column is put in front here, so callers pass one weight fewer than they have
    // header texts and cells in a row.
    QList<NorvoPdfColumn> columns{{attendanceDocNumberWidth}};
    for (double w : weights)
        columns << NorvoPdfColumn{w * perWeight};
    NorvoPdfTable table(columns);
    table.setBorder(0.5, Qt::black);
    table.setCellPadding(6, 6);
    table.setHeaderFill(attendanceDocHeaderFill);
    table.setHeaderStyle(NorvoPdfTextStyle::boldText(10));
    table.setBodyStyle(NorvoPdfTextStyle::regular(10));
    table.setRepeatHeader(false);
    return table;
}

// Takes one text per column, the number column included, in the same order as the cells of the
// body rows.
QList<NorvoPdfCell> attendanceDocHeader(const QStringList &texts)
{
    QList<NorvoPdfCell> cells;
    for (const QString &text : texts)
        cells << AttendanceDocuments::_pdfCell(text, true);
    return cells;
}

} // namespace

// The style sits on the cell itself and repeats the size 10 set in attendanceDocTable, so a change
// of size has to be made in both places.
NorvoPdfCell AttendanceDocuments::_pdfCell(const QString &text, bool bold)
{
    return NorvoPdfCell(text, bold ? NorvoPdfTextStyle::boldText(10) : NorvoPdfTextStyle::regular(10))
        .withAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

NorvoPdfCell AttendanceDocuments::_pdfPreparationCell(bool prepared, bool bold)
{
    return _pdfCell(prepared ? LessonAttendance::prepared : LessonAttendance::unprepared, bold);
}

// Works in two passes: the first keeps one row for each student and date, the second counts the
// rows kept. If a student is present in one row and absent in a later row of the same date, only
// the absence is counted.
QHash<QString, AttendanceDocuments::Counts> AttendanceDocuments::countDays(const QList<QVariantMap> &rows,
                                                                           const QStringList &listedIds,
                                                                           const QSet<QString> &allowedTeacherIds)
{
    QHash<QString, Counts> counts;
    // Gives a student without any rows a zero entry, and makes the map double as the filter for
    // listed students in the loop below.
    for (const QString &id : listedIds)
        counts.insert(id, Counts{});
    QHash<QString, QVariantMap> days;
    QStringList order; // the keys in the order first met, so the counting is repeatable
    for (const QVariantMap &row : rows) {
        if (LessonAttendance::isDaily(row) || !LessonAttendance::counts(row, allowedTeacherIds))
            continue;
        const QString studentId = RecordText::of(row, u"studentId"_s);
        const QString date = RecordText::of(row, u"date"_s);
        if (!counts.contains(studentId) || date.isEmpty())
            continue;
        // Days are told apart by the date's text, so the same day must be written the same way in
        // every row to count once.
        const QString key = studentId + u'_' + date;
        if (!days.contains(key))
            order << key;
        // Replaces the earlier row of that day, while the key keeps its first place in the order;
        // the result therefore depends on the order of the rows passed in.
        days.insert(key, row);
    }
    for (const QString &key : std::as_const(order)) {
        const QVariantMap &row = days[key];
        // Finds an existing entry, because only listed ids got through the first pass; the result
        // never gains a student here.
        Counts &c = counts[RecordText::of(row, u"studentId"_s)];
        const QString status = LessonAttendance::statusOf(row);
        if (status == LessonAttendance::present)
            ++c.present;
        else if (status == LessonAttendance::absent)
            ++c.absent;
        else if (status == LessonAttendance::excused)
            ++c.excused;
        // Runs for every kept day, so prepared plus unprepared is the number of days counted,
        // while the three status counters may add up to less.
        if (LessonAttendance::preparedOf(row))
            ++c.prepared;
        else
            ++c.unprepared;
    }
    return counts;
}

QByteArray AttendanceDocuments::daySheet(const QString &lessonTitle, const QString &day, const QList<DayLine> &lines)
{
    // The day keeps its year-month-day order inside the right-to-left line.
    NorvoPdfDocument doc = attendanceDocStart(u"تقرير الحضور والتحضير اليومي"_s,
                                              lessonTitle + u" - "_s + NorvoWidgetKit::leftToRightIsolate(day));
    // Three weights plus the number column match the four header texts and the four cells of each
    // row.
    NorvoPdfTable table = attendanceDocTable(doc, {3, 1.4, 1.2});
    table.setHeader(attendanceDocHeader({u"ت"_s, u"اسم الطالب"_s, u"الحضور"_s, u"التحضير"_s}));
    for (int i = 0; i < lines.size(); ++i) {
        const DayLine &line = lines.at(i);
        table.addRow({_pdfCell(QString::number(i + 1), false), _pdfCell(line.name, false),
                      _pdfCell(line.status, false), _pdfPreparationCell(line.prepared, false)});
    }
    doc.addTable(table);
    return doc.toPdf();
}

// Prints the counters as given, one numbered row per line and in the order of the list.
QByteArray AttendanceDocuments::allDaysSheet(const QString &lessonTitle, const QList<SummaryLine> &lines)
{
    NorvoPdfDocument doc = attendanceDocStart(u"تقرير الحضور لجميع الأيام"_s, lessonTitle);
    NorvoPdfTable table = attendanceDocTable(doc, {3, 1, 1, 1, 1, 1.2});
    table.setHeader(attendanceDocHeader({u"ت"_s, u"اسم الطالب"_s, LessonAttendance::present, LessonAttendance::absent,
                                         LessonAttendance::excused, LessonAttendance::prepared,
                                         LessonAttendance::unprepared}));
    for (int i = 0; i < lines.size(); ++i) {
        const SummaryLine &line = lines.at(i);
        const Counts &c = line.counts;
        // The counters must follow the order of the header words above; swapping two would put
        // numbers under the wrong word with no error.
        table.addRow({_pdfCell(QString::number(i + 1), false), _pdfCell(line.name, false),
                      _pdfCell(QString::number(c.present), false), _pdfCell(QString::number(c.absent), false),
                      _pdfCell(QString::number(c.excused), false), _pdfCell(QString::number(c.prepared), false),
                      _pdfCell(QString::number(c.unprepared), false)});
    }
    doc.addTable(table);
    return doc.toPdf();
}

// The title and day go into the name unchanged, and no file extension is added.
QString AttendanceDocuments::daySheetFileName(const QString &lessonTitle, const QString &day)
{
    return u"الحضور_والتحضير_"_s + lessonTitle + u'_' + day;
}

QString AttendanceDocuments::allDaysFileName(const QString &lessonTitle)
{
    return u"تقرير_الحضور_الكامل_"_s + lessonTitle;
}
