/*
 * Gathers the data of an attendance report and prints it as a landscape PDF. The load coroutine
 * reads the students, lets collect filter and sort them, then fills in either the day's statuses
 * or counts from the database. The resulting report is all that build needs, so printing does no
 * reading of its own. The report type steers every stage: which options filter, which map is
 * filled, which columns appear and whether the pages are split by grade. Document ids tie rows and
 * counts to students throughout.
 */
#include "attendance/manager_attendance_reports_pdf.h"

#include "attendance/manager_attendance_counts.h"
#include "attendance/manager_general_attendance_page.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_text_block.h"
#include "services/norvo_document_store.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using ReportPage = ManagerGeneralAttendancePage;

const QString kReportNotRecorded = u"غير مسجل"_s;
const QString kReportDots = u"........................"_s; // 24 full stops
constexpr double kReportMargin = 20;
constexpr double kHeadingBorder = 0.6;
constexpr double kHeadingPadding = 8;

// The sort key within a section. Text that is not a whole number gives 0, so "12" sorts as 12,
// while "12a" and an empty field come before every positive number.
qlonglong reportStudentNumber(const QVariantMap &student)
{
    bool ok = false;
    const qlonglong number = RecordText::of(student, u"studentNumber"_s).trimmed().toLongLong(&ok);
    return ok ? number : 0;
}

// The index into a student's three counters. It must keep the order present, absent, excused,
// which the table's headers and the database counts also follow; -1 tells collect to leave the row
// uncounted.
int reportCounterOf(const QString &status)
{
    if (status == ReportPage::kPresent)
        return 0;
    if (status == ReportPage::kAbsent)
        return 1;
    if (status == ReportPage::kExcused)
        return 2;
    return -1;
}

// Only truly empty text becomes dots for filling in by hand; text made of blanks is printed as it
// is.
QString reportOrDots(const QString &text)
{
    return text.isEmpty() ? kReportDots : text;
}

QString reportSectionCell(const QVariantMap &student)
{
    const QString name = RecordText::of(student, u"sectionName"_s).trimmed();
    return name.isEmpty() ? u"-"_s : name;
}

// The heading: the title, then a framed row of its items spread over the width, the first at the right.
void addReportHeading(NorvoPdfDocument &doc, QPaintDevice *measure, const QString &pageTitle, const QStringList &items)
{
    doc.addParagraph(pageTitle, NorvoPdfTextStyle::boldText(21), Qt::AlignHCenter);
    doc.addSpacing(8);

    const NorvoPdfTextStyle itemStyle = NorvoPdfTextStyle::boldText(11);
    // Border and padding are taken off both sides, matching the offsets that the drawing below
    // adds back.
    const double inner = doc.contentWidth() - 2 * (kHeadingPadding + kHeadingBorder);
    // The lower bound of 1 avoids a division by zero when there are no items.
    const double share = inner / qMax<qsizetype>(1, items.size());
    const QFontMetricsF metrics(NorvoPdfFonts::font(itemStyle), measure);
    QList<std::shared_ptr<const NorvoPdfTextBlock>> blocks;
    QList<double> widths;
    double used = 0;
    double height = 0;
    for (const QString &item : items) {
        // The 2 extra units keep rounding from making the text wider than its block. The cap at an
        // equal share means the widths can never add up to more than inner, so the gap is never
        // negative.
        const double width = qMin(share, metrics.horizontalAdvance(item) + 2);
        auto block = std::make_shared<const NorvoPdfTextBlock>(NorvoPdfSpans{{item, itemStyle}}, Qt::AlignHCenter,
                                                               Qt::RightToLeft, width, measure);
        blocks << block;
        widths << width;
        used += width;
        height = qMax(height, block->height());
    }
    // What is left over is split between the items. With inner 780 and three items, the share is
    // 260; widths of 260, 150 and 100 use 510 and leave a gap of (780 - 510) / 2 = 135. A single
    // item has no gap.
    const double gap = items.size() > 1 ? (inner - used) / double(items.size() - 1) : 0;
    doc.addDrawing(height + 2 * (kHeadingPadding + kHeadingBorder), [=](QPainter &painter, const QRectF &rect) {
        painter.setPen(QPen(Qt::black, kHeadingBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(kHeadingBorder / 2, kHeadingBorder / 2, -kHeadingBorder / 2, -kHeadingBorder / 2));
        // The right edge of the next item, moving left after each one, so the first item stands at
        // the right as the reading direction asks.
        double right = rect.right() - kHeadingBorder - kHeadingPadding;
        // A lone item is moved left by half the free width, which centres it in the frame.
        if (blocks.size() == 1)
            right -= (inner - widths.first()) / 2;
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            // Items lower than the tallest one are centred on its height.
            const double top = rect.top() + kHeadingBorder + kHeadingPadding + (height - blocks.at(i)->height()) / 2;
            blocks.at(i)->draw(painter, QPointF(right - widths.at(i), top));
            right -= widths.at(i) + gap;
        }
    });
    doc.addSpacing(14);
}

void addReportTable(NorvoPdfDocument &doc, const ManagerAttendanceReport &report, const QList<QVariantMap> &students)
{
    const bool daily = report.type == ManagerAttendanceReportsPdf::kDaily;
    // Columns, header and row cells are built in three places and have to agree in number and
    // order: five shared ones, then one more for a daily report (6) or three more for the totals
    // (8).
    QList<NorvoPdfColumn> columns{NorvoPdfColumn::fixed(32), {2.5}, {1.8}, {1.5}, {1.2}};
    QStringList header{u"ت"_s, u"اسم الطالب"_s, u"المدرسة"_s, u"الصف"_s, u"الشعبة"_s};
    if (daily) {
        columns << NorvoPdfColumn{1.1};
        header << u"الحالة"_s;
    } else {
        columns << NorvoPdfColumn::fixed(60) << NorvoPdfColumn::fixed(60) << NorvoPdfColumn::fixed(60);
        header << ReportPage::kPresent << ReportPage::kAbsent << ReportPage::kExcused;
    }
    NorvoPdfTable table(columns);
    table.setRepeatHeader(false);
    table.setBorder(0.5, Qt::black);
    table.setCellPadding(5, 5);
    table.setHeaderFill(QColor(224, 224, 224));
    table.setHeaderStyle(NorvoPdfTextStyle::boldText(9));
    table.setBodyStyle(NorvoPdfTextStyle::regular(9));
    table.setHeader(NorvoPdfTable::cells(header));
    // The position counts within this table, so it starts again at 1 for every grade of the
    // summary of all classes.
    int position = 0;
    for (const QVariantMap &student : students) {
        const QString id = RecordText::documentId(student);
        QStringList cells{QString::number(++position), RecordText::of(student, u"fullName"_s),
                          RecordText::of(student, u"schoolName"_s), RecordText::of(student, u"gradeName"_s),
                          reportSectionCell(student)};
        if (daily) {
            // A student without a row for the day has no entry in the map and is shown as not
            // recorded.
            cells << report.statuses.value(id, kReportNotRecorded);
        } else {
            const std::array<int, 3> counts = report.totals.value(id, {0, 0, 0});
            for (int count : counts)
                cells << QString::number(count);
        }
        table.addRow(NorvoPdfTable::cells(cells));
    }
    doc.addTable(table);
}

} // namespace

bool ManagerAttendanceReportsPdf::matchesSection(const QVariantMap &student, const QString &sectionKey)
{
    // The key for all sections is this class's own, so it is settled here before the page's
    // matching sees it.
    if (sectionKey.isEmpty() || sectionKey == kAllSections)
        return true;
    return ReportPage::matchesSectionChoice(student, sectionKey);
}

ManagerAttendanceReport ManagerAttendanceReportsPdf::collect(const QVariantMap &options, const QDate &fallbackDate,
                                                             const ManagerAttendanceScope &scope,
                                                             const QList<QVariantMap> &students,
                                                             const QList<QVariantMap> &rows)
{
    // Load calls this once without rows to learn which students are kept, and for a daily report a
    // second time with the day's rows. Each call starts from an empty report, so nothing is
    // counted twice.
    ManagerAttendanceReport report;
    report.type = RecordText::of(options, u"type"_s);
    const QVariant date = options.value(u"date"_s);
    // An option that is missing or does not convert to a valid date falls back to the given day.
    // The text form matters, as rows are matched by comparing it with their date field.
    report.dateKey = (date.isValid() && date.toDate().isValid() ? date.toDate() : fallbackDate).toString(u"yyyy-MM-dd"_s);
    report.schoolHeader = RecordText::of(options, u"schoolHeader"_s);
    report.classHeader = RecordText::of(options, u"classHeader"_s);

    const QString schoolId = RecordText::of(options, u"schoolId"_s);
    const QString gradeName = RecordText::of(options, u"gradeName"_s);
    const QString sectionKey = RecordText::of(options, u"sectionKey"_s);
    // Grade and section narrow only these two types; the summary of all classes ignores both
    // options even when they are set.
    const bool oneClass = report.type == kDaily || report.type == kClassSummary;
    for (const QVariantMap &student : students) {
        const QString studentSchool = RecordText::of(student, u"schoolId"_s);
        // The scope is checked for every student, even after a filtered read, because the read is
        // limited by scope only when exactly one school is allowed.
        if (!scope.schoolAllowed(studentSchool) || (!schoolId.isEmpty() && studentSchool != schoolId))
            continue;
        if (oneClass && ((!gradeName.isEmpty() && RecordText::of(student, u"gradeName"_s) != gradeName)
                         || !matchesSection(student, sectionKey)))
            continue;
        report.students << student;
    }
    // Grades and sections are compared as plain text and numbers by value, so 9 comes before 10.
    // Students equal in all three keep the order in which they were read.
    std::stable_sort(report.students.begin(), report.students.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const QString gradeA = RecordText::of(a, u"gradeName"_s);
        const QString gradeB = RecordText::of(b, u"gradeName"_s);
        if (gradeA != gradeB)
            return gradeA < gradeB;
        const QString sectionA = RecordText::of(a, u"sectionName"_s);
        const QString sectionB = RecordText::of(b, u"sectionName"_s);
        if (sectionA != sectionB)
            return sectionA < sectionB;
        return reportStudentNumber(a) < reportStudentNumber(b);
    });

    // Every kept student gets an entry of zeros first. The map then also serves as the list of
    // kept ids, against which the rows below are checked.
    for (const QVariantMap &student : std::as_const(report.students))
        report.totals.insert(RecordText::documentId(student), {0, 0, 0});
    for (const QVariantMap &row : rows) {
        if (RecordText::of(row, u"attendanceType"_s) != ReportPage::kDailyType)
            continue;
        const auto kept = report.totals.find(RecordText::of(row, u"studentId"_s));
        if (kept == report.totals.end())
            continue;
        const QString status = RecordText::of(row, u"status"_s);
        if (report.type == kDaily) {
            // If a student has several rows for the day, the last one read wins. An empty status
            // is shown as not recorded.
            if (RecordText::of(row, u"date"_s) == report.dateKey)
                report.statuses.insert(kept.key(), status.isEmpty() ? kReportNotRecorded : status);
        } else if (const int counter = reportCounterOf(status); counter >= 0) {
            // An absent row raises index 1, so {2, 0, 1} becomes {2, 1, 1}. The date is not looked
            // at here, since totals cover every day in the given rows.
            ++(*kept)[counter];
        }
    }
    return report;
}

// The arguments are taken by value because they are used again after the coroutine has been
// suspended, when the caller's own objects may be gone.
QCoro::Task<ManagerAttendanceReport> ManagerAttendanceReportsPdf::load(QVariantMap options, QDate fallbackDate,
                                                                       ManagerAttendanceScope scope)
{
    // Only the students the report may keep: those of its school and, for one class, of its grade.
    const QString type = RecordText::of(options, u"type"_s);
    const bool oneClass = type == kDaily || type == kClassSummary;
    QVariantMap studentFilter = scope.scopedFilter();
    // A chosen school replaces the scope's own entry in the filter. A school outside the scope
    // still prints nothing, because collect checks every student against the scope.
    if (const QString schoolId = RecordText::of(options, u"schoolId"_s); !schoolId.isEmpty())
        studentFilter.insert(u"schoolId"_s, schoolId);
    if (const QString gradeName = RecordText::of(options, u"gradeName"_s); oneClass && !gradeName.isEmpty())
        studentFilter.insert(u"gradeName"_s, gradeName);
    const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, studentFilter);
    // The section is not part of the read's filter, so this pass applies it. It yields the ids to
    // read rows for and a zero total for each student.
    ManagerAttendanceReport report = collect(options, fallbackDate, scope, students, {});

    QStringList kept;
    kept.reserve(report.students.size());
    for (const QVariantMap &student : std::as_const(report.students))
        kept << RecordText::documentId(student);
    // The rows read are those of the one allowed school, else of any school, as a scoped read's.
    std::optional<QStringList> rowSchools;
    if (scope.allowedSchoolIds.size() == 1)
        rowSchools = scope.allowedSchoolIds;

    if (type == kDaily) {
        // The kept students' rows of the day, and only those.
        QVariantMap dayFilter = scope.scopedFilter();
        dayFilter.insert(u"attendanceType"_s, ReportPage::kDailyType);
        dayFilter.insert(u"date"_s, report.dateKey);
        const QList<QVariantMap> rows =
            co_await NorvoDocumentStore::whereIn(u"attendance"_s, u"studentId"_s, kept, dayFilter);
        co_return collect(options, fallbackDate, scope, students, rows);
    }
    // Totals come counted from the database: every student of the report of all classes (their
    // rows are all the rows of the scope), the named students of one class.
    std::optional<QStringList> rowStudents;
    // Left unset for all classes, which asks for the counts of any student; those of students
    // outside the report are dropped below.
    if (type == kClassSummary)
        rowStudents = kept;
    if (!kept.isEmpty()) {
        const ManagerAttendanceCounts::Totals counted =
            co_await ManagerAttendanceCounts::load(std::move(rowSchools), std::move(rowStudents));
        // The loop runs over the report's students and not over the reply, so the set of students
        // stays fixed and one without any counts keeps zeros.
        for (auto it = report.totals.begin(); it != report.totals.end(); ++it)
            *it = counted.value(it.key(), {0, 0, 0});
    }
    co_return report;
}

QString ManagerAttendanceReportsPdf::title(const QString &type)
{
    if (type == kDaily)
        return u"سجل الحضور اليومي"_s;
    if (type == kClassSummary)
        return u"سجل الحضور العام للصف والشعبة"_s;
    // Any type other than the two above gets this title, just as build treats it as the summary of
    // all classes.
    return u"السجل العام لكل الصفوف والشعب"_s;
}

QString ManagerAttendanceReportsPdf::fileName(const QString &type, const QString &dateKey)
{
    QString name = title(type);
    name.replace(u' ', u'_');
    return name + u'_' + dateKey;
}

QByteArray ManagerAttendanceReportsPdf::build(const ManagerAttendanceReport &report)
{
    NorvoPdfFonts::ensureLoaded();
    // The heading is measured on a device of the writer's kind and resolution (one unit a point).
    QBuffer scratch;
    // The writer needs an open device to be valid. The buffer is declared first so that it
    // outlives the writer, and its content is not used.
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter measure(&scratch);
    measure.setResolution(72);

    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Landscape);
    doc.setMargins(QMarginsF(kReportMargin, kReportMargin, kReportMargin, kReportMargin));
    doc.setDirection(Qt::RightToLeft);
    const QString documentTitle = title(report.type);
    doc.setTitle(documentTitle);
    const QString school = u"اسم المدرسة: "_s + reportOrDots(report.schoolHeader);

    // One class gives one heading and one table, even when no student was kept; the table then has
    // its header row only.
    if (report.type == kDaily || report.type == kClassSummary) {
        QStringList items{school, u"الصف / الشعبة: "_s + reportOrDots(report.classHeader)};
        if (report.type == kDaily)
            items << u"التاريخ: "_s + report.dateKey;
        addReportHeading(doc, &measure, documentTitle, items);
        addReportTable(doc, report, report.students);
        return doc.toPdf();
    }

    // Students are regrouped by trimmed grade name, and those without one share a group of their
    // own. Within a group they keep the order set by collect.
    QMap<QString, QList<QVariantMap>> groups;
    for (const QVariantMap &student : report.students) {
        const QString grade = RecordText::of(student, u"gradeName"_s).trimmed();
        groups[grade.isEmpty() ? u"بدون صف"_s : grade] << student;
    }
    QStringList order = groups.keys();
    // The map's keys come in text order, which would put grades out of their school order. The
    // stable sort keeps that text order for grades that compare as equal.
    std::stable_sort(order.begin(), order.end(),
                     [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    // Without students the document still gets its one page, with the title and empty heading.
    if (order.isEmpty())
        addReportHeading(doc, &measure, documentTitle, {school, u"الصف / الشعبة: "_s + kReportDots});
    for (qsizetype g = 0; g < order.size(); ++g) {
        const QString &grade = order.at(g);
        const QList<QVariantMap> &members = groups[grade];
        // Each section of the grade is named once in the heading, in text order; students without
        // one add "-".
        QStringList sections;
        for (const QVariantMap &student : members) {
            const QString section = reportSectionCell(student);
            if (!sections.contains(section))
                sections << section;
        }
        std::sort(sections.begin(), sections.end());
        // The break comes before each grade but the first, so the document neither starts nor ends
        // with a blank page.
        if (g > 0)
            doc.pageBreak();
        addReportHeading(doc, &measure, u"السجل العام للصف "_s + grade,
                   {school, u"الصف / الشعبة: "_s + grade + u" - الشعب: "_s + sections.join(u"، "_s)});
        addReportTable(doc, report, members);
    }
    return doc.toPdf();
}
