/*
 * Turns attendance entries already in memory into PDF bytes, either for one teacher or for a whole
 * list, and makes the matching file names. Both builders pass the entries through _reportRows
 * first, so later steps see just the period's days in date order, and then pick a teacher's rows
 * by id. A document starts in inquiryPdfStart, gets its paragraphs, tables and gaps appended from
 * top to bottom, and becomes bytes in toPdf. Decisions compare the stored status words "present"
 * and "absent"; the Arabic words are for print.
 */
#include "attendance/inquiry_teacher_attendance_pdf.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor inquiryPdfRule(0x9E, 0x9E, 0x9E);
const QColor inquiryPdfBand(0xEE, 0xEE, 0xEE);
const QColor inquiryPdfPaleBand(0xF5, 0xF5, 0xF5);

// Empty parts are dropped before joining, so a missing value leaves no stray separator: "A", ""
// and "C" with " | " give "A | C". If every part is empty the result is an empty string, which
// lets the results of one call be parts of another. A part made of spaces counts as filled, so
// callers trim first.
QString inquiryPdfJoined(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(separator);
}

// Digits joined by separators keep their order inside a right-to-left line.
QString inquiryPdfDay(const QString &text)
{
    return NorvoWidgetKit::leftToRightIsolate(text);
}

// The match is exact, including case. A status outside the three known words is returned as
// stored, so it still shows up in print instead of vanishing.
QString inquiryPdfStatusWord(const QString &status)
{
    if (status == u"present"_s)
        return u"حاضر"_s;
    if (status == u"absent"_s)
        return u"غائب"_s;
    if (status == u"leave"_s)
        return u"إجازة"_s;
    return status;
}

NorvoPdfDocument inquiryPdfStart(double margin, const QString &title)
{
    // Fonts come before the document is created; if they are missing, the exception leaves here
    // and no document is built.
    InquiryTeacherAttendancePdf::_pdfFonts();
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.setMargins(QMarginsF(margin, margin, margin, margin));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(title);
    return doc;
}

// Boxes one under another, each a cell of its own with a thin grey border.
NorvoPdfTable inquiryPdfBoxes()
{
    NorvoPdfTable boxes({NorvoPdfColumn{1, Qt::AlignRight}});
    boxes.setBorder(0.5, inquiryPdfRule);
    boxes.setCellSpacing(6);
    boxes.setCornerRadius(4);
    boxes.setCellPadding(8, 6);
    return boxes;
}

// A full-width band of one bold line on a light fill.
void inquiryPdfAddBand(NorvoPdfDocument &doc, const QString &text, double size, const QColor &fill)
{
    NorvoPdfTable band({NorvoPdfColumn{1, Qt::AlignRight}});
    band.setBorder(0);
    band.setCellPadding(8, 5);
    band.addRow({NorvoPdfCell(text, NorvoPdfTextStyle::boldText(size))}, fill);
    doc.addTable(band);
}

// Counts rows, not distinct days: two absent rows of one teacher on the same day give 2. The rows
// must already be limited to the period, because no date is checked here.
int inquiryPdfAbsentCount(const QList<DovraneTeacherAttendanceEntry> &rows, const QString &teacherId)
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [&](const DovraneTeacherAttendanceEntry &row) {
        return row.teacherId == teacherId && row.status == u"absent"_s;
    }));
}

} // namespace

QString InquiryTeacherAttendancePdf::_lessonText(const QVariantMap &lesson)
{
    const auto text = [&](const QString &key) { return RecordText::of(lesson, key).trimmed(); };
    // Each pair is joined on its own first, so an empty pair disappears from the outer join as
    // well. Subject "Math", grade "5", no section, times "08:00" and "08:45" give "Math | 5 |
    // 08:00 - 08:45".
    const QString gradeAndSection = inquiryPdfJoined({text(u"gradeName"_s), text(u"sectionName"_s)}, u" - "_s);
    const QString times = inquiryPdfJoined({text(u"startTimeText"_s), text(u"endTimeText"_s)}, u" - "_s);
    return inquiryPdfJoined({text(u"subject"_s), gradeAndSection, times}, u" | "_s);
}

QString InquiryTeacherAttendancePdf::_clock(const std::optional<QDateTime> &time)
{
    // An optional can hold a QDateTime that is itself invalid, and formatting that would print an
    // empty text, so both cases end in the dash.
    if (!time || !time->isValid())
        return u"-"_s;
    return time->toLocalTime().toString(u"HH:mm"_s);
}

QList<DovraneTeacherAttendanceEntry> InquiryTeacherAttendancePdf::_reportRows(
    const QList<DovraneTeacherAttendanceEntry> &entries, const QDate &reportStart, const QDate &reportEnd)
{
    // Whole calendar days: the period runs from the first day's start to the last day's end.
    QList<DovraneTeacherAttendanceEntry> rows;
    for (const DovraneTeacherAttendanceEntry &entry : entries) {
        // An unparsable key gives an invalid date and the entry is dropped. Both ends are compared
        // inclusively, so equal start and end keep that single day, and a start after the end
        // keeps nothing.
        const QDate day = QDate::fromString(entry.dateKey, u"yyyy-MM-dd"_s);
        if (day.isValid() && day >= reportStart && day <= reportEnd)
            rows << entry;
    }
    // Keys that passed the parse are zero-padded with the year first, so comparing them as text is
    // comparing dates: "2024-09-30" sorts before "2024-10-01". The stable sort leaves entries of
    // the same day in their incoming order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DovraneTeacherAttendanceEntry &a, const DovraneTeacherAttendanceEntry &b) {
                         return a.dateKey < b.dateKey;
                     });
    return rows;
}

QString InquiryTeacherAttendancePdf::_reportRangeText(const QDate &reportStart, const QDate &reportEnd)
{
    // Each date is isolated separately rather than the whole range, so the digits of a date stay
    // in order while the two dates still follow the right-to-left line, start first.
    return inquiryPdfDay(reportStart.toString(u"yyyy/MM/dd"_s)) + u" - "_s
           + inquiryPdfDay(reportEnd.toString(u"yyyy/MM/dd"_s));
}

void InquiryTeacherAttendancePdf::_pdfFonts()
{
    NorvoPdfFonts::ensureLoaded();
}

QByteArray InquiryTeacherAttendancePdf::_teacherPdf(const QString &schoolName, const QDate &reportStart,
                                                    const QDate &reportEnd, const InquiryTeacher &teacher,
                                                    const QList<DovraneTeacherAttendanceEntry> &entries)
{
    NorvoPdfDocument doc = inquiryPdfStart(26, u"سجل حضور المدرس"_s);
    doc.addParagraph(u"سجل حضور المدرس"_s, NorvoPdfTextStyle::boldText(20), Qt::AlignHCenter);
    doc.addSpacing(6);
    doc.addParagraph(teacher.name, NorvoPdfTextStyle::boldText(16), Qt::AlignHCenter);
    doc.addSpacing(4);
    doc.addParagraph(schoolName + u" - المدة: "_s + _reportRangeText(reportStart, reportEnd),
                     NorvoPdfTextStyle::regular(11), Qt::AlignHCenter);
    doc.addSpacing(12);

    NorvoPdfTable days = inquiryPdfBoxes();
    // _reportRows does not look at the teacher, so the entries may belong to several and the
    // others are skipped here.
    for (const DovraneTeacherAttendanceEntry &row : _reportRows(entries, reportStart, reportEnd)) {
        if (row.teacherId != teacher.id)
            continue;
        NorvoPdfSpans lines{{inquiryPdfDay(row.dateKey) + u" - "_s + inquiryPdfStatusWord(row.status),
                             NorvoPdfTextStyle::boldText(11)}};
        // The day and status line is there for every row; what follows depends on the status.
        // Present adds the two clock times, absent adds its lessons or a sentence saying none are
        // linked to the timetable, and leave or an unknown status adds nothing. The added spans
        // begin with a newline because they all continue inside one cell.
        if (row.status == u"present"_s) {
            lines.append({u"\nالدخول: "_s + _clock(row.checkInAt) + u"    الخروج: "_s + _clock(row.checkOutAt),
                          NorvoPdfTextStyle::regular(10)});
        } else if (row.status == u"absent"_s && !row.absentLessons.isEmpty()) {
            lines.append({u"\nالحصص الغائب عنها:"_s, NorvoPdfTextStyle::boldText(10)});
            for (const QVariantMap &lesson : row.absentLessons)
                lines.append({u"\n• "_s + _lessonText(lesson), NorvoPdfTextStyle::regular(9.5)});
        } else if (row.status == u"absent"_s) {
            lines.append({u"\nلا توجد حصص مرتبطة بالجدول لهذا اليوم."_s, NorvoPdfTextStyle::regular(9.5)});
        }
        days.addRow({NorvoPdfCell(lines)});
    }
    // Tested after the loop because entries can exist for the period and still none belong to this
    // teacher. The sentence then takes the place of a table without rows.
    if (days.rowCount() == 0)
        doc.addParagraph(u"لا توجد سجلات ضمن المدة المحددة"_s, NorvoPdfTextStyle::regular(11), Qt::AlignHCenter);
    else
        doc.addTable(days);
    return doc.toPdf();
}

QByteArray InquiryTeacherAttendancePdf::_summaryPdf(const QString &schoolName, const QDate &reportStart,
                                                    const QDate &reportEnd, const QList<InquiryTeacher> &teachers,
                                                    const QList<DovraneTeacherAttendanceEntry> &entries)
{
    // Filtered once and shared by the totals and the details below, so both parts speak of the
    // same days.
    const QList<DovraneTeacherAttendanceEntry> rows = _reportRows(entries, reportStart, reportEnd);
    NorvoPdfDocument doc = inquiryPdfStart(24, u"ملخص حضور المدرسين"_s);
    doc.addParagraph(u"ملخص حضور المدرسين - "_s + schoolName, NorvoPdfTextStyle::boldText(19), Qt::AlignHCenter);
    doc.addSpacing(4);
    doc.addParagraph(u"المدة: "_s + _reportRangeText(reportStart, reportEnd), NorvoPdfTextStyle::regular(11),
                     Qt::AlignHCenter);
    doc.addSpacing(12);

    NorvoPdfTable table({{4, Qt::AlignRight}, {1, Qt::AlignHCenter}, {1, Qt::AlignHCenter}});
    table.setBorder(0.5, inquiryPdfRule);
    table.setCellPadding(6, 4);
    table.setHeaderFill(inquiryPdfBand);
    table.setHeaderStyle(NorvoPdfTextStyle::boldText(10));
    table.setBodyStyle(NorvoPdfTextStyle::regular(9.5));
    table.setHeader({u"اسم المدرس"_s, u"حاضر / يوم"_s, u"غائب / يوم"_s});
    // Leave days count in neither column.
    for (const InquiryTeacher &teacher : teachers) {
        const int present = int(std::count_if(rows.cbegin(), rows.cend(), [&](const DovraneTeacherAttendanceEntry &row) {
            return row.teacherId == teacher.id && row.status == u"present"_s;
        }));
        table.addRow({teacher.name, QString::number(present), QString::number(inquiryPdfAbsentCount(rows, teacher.id))});
    }
    doc.addTable(table);
    doc.addSpacing(14);

    inquiryPdfAddBand(doc, u"تفاصيل الغياب"_s, 13, inquiryPdfBand);
    doc.addSpacing(8);
    bool anyAbsence = false;
    for (const InquiryTeacher &teacher : teachers) {
        const int absent = inquiryPdfAbsentCount(rows, teacher.id);
        // Teachers without absences are left out here, which also avoids a heading followed by an
        // empty box table.
        if (absent == 0)
            continue;
        anyAbsence = true;
        inquiryPdfAddBand(doc, teacher.name + u" - عدد أيام الغياب: "_s + QString::number(absent), 11, inquiryPdfPaleBand);
        NorvoPdfTable days = inquiryPdfBoxes();
        for (const DovraneTeacherAttendanceEntry &row : rows) {
            // The same two conditions as in inquiryPdfAbsentCount, so the number of boxes equals
            // the number in the band above them. Change both together.
            if (row.teacherId != teacher.id || row.status != u"absent"_s)
                continue;
            NorvoPdfSpans lines{{u"غياب يوم "_s + inquiryPdfDay(row.dateKey), NorvoPdfTextStyle::boldText(10)}};
            // Without lessons this bullet is the cell's only detail, as the loop after it then has
            // nothing to run over.
            if (row.absentLessons.isEmpty())
                lines.append({u"\n• لا توجد حصص مرتبطة بالجدول لهذا اليوم"_s, NorvoPdfTextStyle::regular(9)});
            for (const QVariantMap &lesson : row.absentLessons)
                lines.append({u"\n• "_s + _lessonText(lesson), NorvoPdfTextStyle::regular(9)});
            days.addRow({NorvoPdfCell(lines)});
        }
        doc.addTable(days);
        doc.addSpacing(8);
    }
    // The flag is still false if no listed teacher had an absence; the section then says so rather
    // than ending after its title band.
    if (!anyAbsence)
        doc.addParagraph(u"لا توجد حالات غياب ضمن المدة المحددة."_s, NorvoPdfTextStyle::regular(11), Qt::AlignHCenter);
    return doc.toPdf();
}

QString InquiryTeacherAttendancePdf::teacherFileName(const QString &teacherId, const QDate &reportStart,
                                                     const QDate &reportEnd)
{
    // Built from the id, not the display name, so the same teacher and period give the same name
    // even after the teacher is renamed.
    return u"Teacher_"_s + teacherId + u'_' + DovraneTeacherAttendanceService::dateKey(reportStart) + u'_'
           + DovraneTeacherAttendanceService::dateKey(reportEnd) + u".pdf"_s;
}

QString InquiryTeacherAttendancePdf::summaryFileName(const QString &schoolId, const QDate &reportStart,
                                                     const QDate &reportEnd)
{
    // The longer prefix keeps a summary apart from a single teacher's document for the same dates.
    return u"Teacher_Attendance_"_s + schoolId + u'_' + DovraneTeacherAttendanceService::dateKey(reportStart) + u'_'
           + DovraneTeacherAttendanceService::dateKey(reportEnd) + u".pdf"_s;
}
