/*
 * Loads one student's record, marks, attendance and behaviour notes from the document store,
 * previews them as summary cards and builds the printable PDF report from the same data. Loading
 * fills m_data, render() turns it into cards, and refresh() sets the controls from the m_loading
 * and m_exporting flags. Exporting takes a copy of m_data, stamps it with today's date and passes
 * it to documentBytes(), which needs nothing else from the page. Loading and exporting are
 * coroutines that may outlive the widget, so both check a QPointer after waiting before they touch
 * the page again.
 */
#include "teacher/student_full_report_page.h"

#include "dovrane_theme.h"
#include "marks/mark_rules.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The four counted statuses, in the order the report lists them ("مجاز" and other words count
// only in the total).
const QStringList &fullReportStatuses()
{
    // Shared by the PDF table and the attendance card, so both list the same statuses in the same
    // order. The words must match the stored status text exactly, because _countAttendance
    // compares them for equality.
    static const QStringList statuses{u"حاضر"_s, u"غائب"_s, u"بعذر"_s, u"متأخر"_s};
    return statuses;
}

QString fullReportText(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key);
}

// Only a truly empty text becomes a dash; callers that want blanks treated the same must trim
// first, as subjectOf does.
QString fullReportOrDash(const QString &value)
{
    return value.isEmpty() ? u"-"_s : value;
}

// Sorts in place, and the stable sort leaves rows of the same date in the order the store returned
// them.
void fullReportSortByDate(QList<QVariantMap> &rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
        // Dates compare as text, which is chronological only for zero-padded year-month-day
        // values: "2024-09-30" sorts before "2024-10-01", but "2024-9-30" would sort after it. An
        // empty date comes first.
        return fullReportText(a, u"date"_s) < fullReportText(b, u"date"_s);
    });
}

QString fullReportFormat(std::optional<int> value)
{
    return MarkCalculator::formatMark(value);
}

// MarkCalculator reads a kind under `marks` first and falls back to the top level itself.
QString fullReportMonth(const QVariantMap &record, const QString &month, const QString &daily)
{
    // Puts the month's mark and its daily mark in one cell, joined by a plus sign. Both go through
    // markOf and _mark separately, so one missing value does not hide the other.
    return StudentFullReportPage::_mark(StudentFullReportPage::markOf(record, month)) + u" + يومي "_s
           + StudentFullReportPage::_mark(StudentFullReportPage::markOf(record, daily));
}

// The coloured heading band is a borderless table with a single filled cell.
void fullReportSectionTitle(NorvoPdfDocument &doc, const QString &title)
{
    NorvoPdfTable band({NorvoPdfColumn{1, Qt::AlignRight}});
    band.setBorder(0);
    band.setCellPadding(8, 5);
    band.addRow({NorvoPdfCell(title, NorvoPdfTextStyle::boldText(14))}, QColor(0xE8, 0xF0, 0xFE));
    doc.addTable(band);
}

// Stands in for a section's table when there are no rows, so the section heading is never left
// with nothing under it.
void fullReportBoxedText(NorvoPdfDocument &doc, const QString &text)
{
    NorvoPdfTable box({NorvoPdfColumn{1, Qt::AlignHCenter}});
    box.setBorder(0.5, Qt::black);
    box.setCellPadding(8, 6);
    box.addRow({NorvoPdfCell(text, NorvoPdfTextStyle{})});
    doc.addTable(box);
}

// The column widths are in the ratio 1.5 to 3, so the label takes one third and the value two
// thirds.
void fullReportKeyValues(NorvoPdfDocument &doc, const QList<std::pair<QString, QString>> &rows)
{
    NorvoPdfTable table({NorvoPdfColumn{1.5, Qt::AlignHCenter}, NorvoPdfColumn{3, Qt::AlignHCenter}});
    table.setBorder(0.5, Qt::black);
    table.setBodyStyle(NorvoPdfTextStyle::regular(10));
    for (const auto &[key, value] : rows)
        table.addRow({NorvoPdfCell(key, NorvoPdfTextStyle::boldText(10)), NorvoPdfCell(value)});
    doc.addTable(table);
}

// A numbered list under one heading row, printed once: a 40-point position column, then two
// columns in the given shares of what is left.
void fullReportList(NorvoPdfDocument &doc, const QStringList &headings, double first, double second,
                    const QList<QStringList> &rows)
{
    // Takes the position column off the content width before sharing out the remainder; the floor
    // of 1 keeps the widths positive on a very narrow page. With 547 points of content, 507 are
    // left, and shares of 1.3 and 4 give about 124 and 383.
    const double rest = qMax(1.0, doc.contentWidth() - 40);
    NorvoPdfTable table({NorvoPdfColumn{40, Qt::AlignHCenter},
                         NorvoPdfColumn{rest * first / (first + second), Qt::AlignHCenter},
                         NorvoPdfColumn{rest * second / (first + second), Qt::AlignHCenter}});
    table.setRepeatHeader(false);
    table.setBorder(0.4, Qt::black);
    table.setHeaderFill(QColor(0xF5, 0xF5, 0xF5));
    table.setHeaderStyle(NorvoPdfTextStyle::boldText(10));
    table.setBodyStyle(NorvoPdfTextStyle::regular(10));
    table.setHeader(NorvoPdfTable::cells(headings));
    for (const QStringList &row : rows)
        table.addRow(NorvoPdfTable::cells(row));
    doc.addTable(table);
}

// Month rows show the stored marks, while averages and exams come from MarkCalculator, which is
// handed the whole record rather than the texts printed here. The preview card calls the same
// functions for the annual and final averages, so screen and PDF agree.
void fullReportMarksTable(NorvoPdfDocument &doc, const QVariantMap &record)
{
    fullReportKeyValues(doc, {
        {u"الفصل الأول / الشهر الأول"_s, fullReportMonth(record, u"f1Month1"_s, u"f1Daily1"_s)},
        {u"الفصل الأول / الشهر الثاني"_s, fullReportMonth(record, u"f1Month2"_s, u"f1Daily2"_s)},
        {u"معدل الفصل الأول"_s, fullReportFormat(MarkCalculator::firstTermAverage(record))},
        {u"نصف السنة"_s, fullReportFormat(MarkCalculator::midYear(record))},
        {u"الفصل الثاني / الشهر الأول"_s, fullReportMonth(record, u"f2Month1"_s, u"f2Daily1"_s)},
        {u"الفصل الثاني / الشهر الثاني"_s, fullReportMonth(record, u"f2Month2"_s, u"f2Daily2"_s)},
        {u"معدل الفصل الثاني"_s, fullReportFormat(MarkCalculator::secondTermAverage(record))},
        {u"السعي السنوي النهائي"_s, fullReportFormat(MarkCalculator::annualAverage(record))},
        {u"امتحان نهاية السنة"_s, fullReportFormat(MarkCalculator::finalExam(record))},
        {u"المعدل النهائي"_s, fullReportFormat(MarkCalculator::finalAverage(record))},
    });
}

// Takes the data by value so that the coroutine frame owns its copy; a reference could dangle if
// the task outlived the caller's data.
QCoro::Task<QByteArray> fullReportDocumentTask(StudentFullReportPage::ReportData data)
{
    co_return StudentFullReportPage::documentBytes(data);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules

QVariant StudentFullReportPage::markOf(const QVariantMap &record, const QString &key)
{
    // A key present in the nested map wins even when its value is null; the top level is read only
    // when the map lacks the key. With marks holding f1Month1 = 80 and the top level holding 70,
    // the result is 80. A key found in neither place gives an invalid QVariant.
    const QVariant marks = record.value(u"marks"_s);
    if (NorvoDocumentValues::isMap(marks) && marks.toMap().contains(key))
        return marks.toMap().value(key);
    return record.value(key);
}

// shownValue reduces the raw stored value to what may be displayed and formatMark then turns that
// into text, the same last step that fullReportFormat uses for averages.
QString StudentFullReportPage::_mark(const QVariant &value)
{
    return MarkCalculator::formatMark(MarkCalculator::shownValue(value));
}

int StudentFullReportPage::_countAttendance(const QList<QVariantMap> &rows, const QString &status)
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [&status](const QVariantMap &row) {
        return fullReportText(row, u"status"_s) == status;
    }));
}

// Asks for subjectName ahead of subject. Trimming happens before the dash test, so a name made
// only of spaces also becomes a dash.
QString StudentFullReportPage::subjectOf(const QVariantMap &record)
{
    return fullReportOrDash(RecordText::first(record, {u"subjectName"_s, u"subject"_s}).trimmed());
}

// Combines two ways a marks record can belong to a student: its document id is the student id, or
// its studentId field holds it. The record found by id comes first whatever its subject, and the
// others follow by subject. If the id lookup finds "s1" and the query returns "s1", "b" and "a"
// for one subject, the result is s1, a, b.
QCoro::Task<QList<QVariantMap>> StudentFullReportPage::marksRecordsOf(QString studentId)
{
    QList<QVariantMap> records;
    QSet<QString> seen;
    // A blank id cannot name a document, so the direct lookup is skipped.
    if (!studentId.trimmed().isEmpty()) {
        if (std::optional<QVariantMap> own = co_await NorvoDocumentStore::get(u"marks"_s, studentId)) {
            seen.insert(RecordText::documentId(*own));
            records << *own;
        }
    }
    QVariantMap byStudent;
    byStudent.insert(u"studentId"_s, studentId);
    QList<QVariantMap> named = co_await NorvoDocumentStore::where(u"marks"_s, byStudent);
    // The document id breaks ties between records of one subject, so the order does not depend on
    // how the store happens to return them.
    std::stable_sort(named.begin(), named.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const QString left = subjectOf(a), right = subjectOf(b);
        if (left != right)
            return left < right;
        return RecordText::documentId(a) < RecordText::documentId(b);
    });
    for (const QVariantMap &record : named) {
        const QString id = RecordText::documentId(record);
        // The record already taken by its id usually matches the query as well; without this check
        // its marks table would be printed twice.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        records << record;
    }
    co_return records;
}

// Builds the whole report from the given data alone, top to bottom in print order, and returns the
// finished bytes. The caller must have set data.today and sorted the attendance and notes, since
// neither is done here.
QByteArray StudentFullReportPage::documentBytes(const ReportData &data)
{
    // Fonts have to be available before any text is added to the document.
    NorvoPdfFonts::ensureLoaded();
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    // Margins are set before any content because fullReportList works out its column widths from
    // contentWidth().
    doc.setMargins(QMarginsF(24, 24, 24, 24));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(u"تقرير الطالب الشامل"_s);

    // Header.
    doc.addParagraph(u"تقرير الطالب الشامل"_s, NorvoPdfTextStyle::boldText(21), Qt::AlignHCenter);
    doc.addSpacing(6);
    doc.addParagraph(data.studentName, NorvoPdfTextStyle::boldText(16), Qt::AlignHCenter);
    doc.addSpacing(4);
    doc.addParagraph(u"تاريخ التقرير: "_s + data.today.toString(u"yyyy-MM-dd"_s), NorvoPdfTextStyle::regular(11),
                     Qt::AlignHCenter);
    // Draws a thin grey rule through the middle of a strip 9 high, which leaves 4.5 above and
    // below it.
    doc.addDrawing(9, [](QPainter &painter, const QRectF &rect) {
        painter.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 0.8));
        painter.drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
    });

    // The student.
    doc.addSpacing(12);
    fullReportSectionTitle(doc, u"معلومات الطالب"_s);
    // A missing student document leaves an empty map, and these fields then print as dashes
    // instead of dropping their rows.
    const auto field = [&data](const QString &key) { return fullReportOrDash(fullReportText(data.student, key)); };
    fullReportKeyValues(doc, {
        {u"اسم الطالب"_s, fullReportOrDash(data.studentName)},
        {u"التسلسل"_s, field(u"studentNumber"_s)},
        {u"المدرسة"_s, field(u"schoolName"_s)},
        {u"الصف"_s, field(u"gradeName"_s)},
        {u"الشعبة"_s, field(u"sectionName"_s)},
        {u"ملاحظة عامة"_s, field(u"note"_s)},
    });

    // Marks: one table per subject record; with several, each under its subject's name.
    doc.addSpacing(14);
    fullReportSectionTitle(doc, u"الدرجات والسعي"_s);
    if (data.marks.isEmpty()) {
        fullReportBoxedText(doc, u"لا توجد درجات محفوظة لهذا الطالب"_s);
    } else {
        // A single record needs no subject line; from two upwards each table is preceded by its
        // subject, with a smaller gap before the first.
        const bool several = data.marks.size() > 1;
        for (int i = 0; i < data.marks.size(); ++i) {
            const QVariantMap &record = data.marks.at(i);
            if (several) {
                doc.addSpacing(i == 0 ? 6 : 10);
                doc.addParagraph(u"المادة: "_s + subjectOf(record), NorvoPdfTextStyle::boldText(12));
                doc.addSpacing(4);
            }
            fullReportMarksTable(doc, record);
        }
    }

    // Attendance.
    doc.addSpacing(14);
    fullReportSectionTitle(doc, u"ملخص الحضور"_s);
    if (data.attendance.isEmpty()) {
        fullReportBoxedText(doc, u"لا توجد سجلات حضور لهذا الطالب"_s);
    } else {
        // The total counts every row, including statuses outside the four listed, so it can exceed
        // their sum: 10 rows with 6 present, 2 absent, 1 late and 1 of another status print a
        // total of 10 and counts adding up to 9.
        QList<std::pair<QString, QString>> counts{
            {u"مجموع الأيام المسجلة"_s, QString::number(data.attendance.size())}};
        for (const QString &status : fullReportStatuses())
            counts.append({status, QString::number(_countAttendance(data.attendance, status))});
        fullReportKeyValues(doc, counts);
        doc.addSpacing(10);
        QList<QStringList> rows;
        // Numbers follow the list order, so after the sort done at load time number 1 is the
        // earliest date.
        for (int i = 0; i < data.attendance.size(); ++i) {
            const QVariantMap &row = data.attendance.at(i);
            rows.append({QString::number(i + 1), fullReportText(row, u"date"_s), fullReportText(row, u"status"_s)});
        }
        fullReportList(doc, {u"ت"_s, u"التاريخ"_s, u"الحالة"_s}, 1, 1, rows);
    }

    // Behaviour.
    doc.addSpacing(14);
    fullReportSectionTitle(doc, u"ملاحظات السلوك"_s);
    if (data.notes.isEmpty()) {
        fullReportBoxedText(doc, u"لا توجد ملاحظات سلوك لهذا الطالب"_s);
    } else {
        QList<QStringList> rows;
        for (int i = 0; i < data.notes.size(); ++i) {
            const QVariantMap &note = data.notes.at(i);
            rows.append({QString::number(i + 1), fullReportText(note, u"date"_s), fullReportText(note, u"note"_s)});
        }
        // Gives the note text about three quarters of the shared width, since it runs longer than
        // a date.
        fullReportList(doc, {u"ت"_s, u"التاريخ"_s, u"الملاحظة"_s}, 1.3, 4, rows);
    }
    return doc.toPdf();
}

// ---------------------------------------------------------------------------------------------
// The screen

StudentFullReportPage::StudentFullReportPage(QString studentId, QString studentName, QWidget *parent)
    : QWidget(parent)
{
    m_data.studentId = std::move(studentId);
    m_data.studentName = std::move(studentName);
    setObjectName(u"studentFullReportPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"تقرير الطالب الشامل"_s, u"studentReport"_s);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"studentReportRefresh"_s);
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setToolTip(u"تحديث"_s);
    m_refresh->setAutoRaise(true);
    // The task starts running as soon as it is called; the empty callback is there because
    // QCoro::connect takes one, and the load reports its own end through loaded().
    connect(m_refresh, &QToolButton::clicked, this, [this] { QCoro::connect(_loadReportData(), this, [] {}); });
    bar->addWidget(m_refresh);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"studentReportLoading"_s);
    // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);

    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    // The cards get a layout of their own so that render() can clear and refill it without
    // touching the export row below.
    m_cards = new QVBoxLayout;
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    column->addLayout(m_cards);
    auto *exportRow = new QHBoxLayout;
    exportRow->setSpacing(8);
    m_export = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), u"تصدير تقرير الطالب PDF"_s, list);
    m_export->setObjectName(u"studentReportExport"_s);
    DovraneTheme::setVariant(m_export, u"filled"_s);
    connect(m_export, &QPushButton::clicked, this, [this] { QCoro::connect(exportPdf(), this, [] {}); });
    m_exportSpinner = new QProgressBar(list);
    m_exportSpinner->setObjectName(u"studentReportExporting"_s);
    m_exportSpinner->setRange(0, 0);
    m_exportSpinner->setTextVisible(false);
    m_exportSpinner->setMaximumWidth(60);
    exportRow->addWidget(m_exportSpinner);
    exportRow->addWidget(m_export, 1);
    column->addLayout(exportRow);
    column->addStretch(1);
    m_scroll = DovraneScrollList::around(list, body);

    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The progress bar and the scroll area share this layout with equal stretch, but refresh()
    // shows only one of them at a time, so the visible one gets the space.
    bodyLayout->addWidget(m_progress, 1, Qt::AlignCenter);
    bodyLayout->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    refresh();
    // Must come last: the load runs synchronously up to its first wait and calls refresh(), which
    // uses the widgets created above.
    QCoro::connect(_loadReportData(), this, [] {});
}

StudentFullReportPage::~StudentFullReportPage() = default;

// Derives the control states from the two flags, so code that changes m_loading or m_exporting
// must call this afterwards. It does not rebuild the cards; render() does that. Hiding the scroll
// area during a load also hides the export button inside it.
void StudentFullReportPage::refresh()
{
    m_refresh->setEnabled(!m_loading);
    m_progress->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
    m_export->setEnabled(!m_exporting);
    m_export->setText(m_exporting ? u"جاري إنشاء التقرير..."_s : u"تصدير تقرير الطالب PDF"_s);
    m_exportSpinner->setVisible(m_exporting);
}

// Reads the four parts one after another and stores each as it arrives. If one read throws, the
// parts before it are already new and the later ones keep their previous values, and the cards are
// still rebuilt from that mix. The refresh button is disabled meanwhile, which keeps the user from
// starting a second load.
QCoro::Task<> StudentFullReportPage::_loadReportData()
{
    // The page can be destroyed while a read is pending; this pointer then becomes null, and each
    // check after a wait returns before any member is used.
    QPointer self(this);
    m_loading = true;
    refresh();
    const QString studentId = m_data.studentId;
    QString failure;
    try {
        const std::optional<QVariantMap> student = co_await NorvoDocumentStore::get(u"students"_s, studentId);
        if (!self)
            co_return;
        // A student without a document is not an error: the empty map makes the info card leave
        // out the place lines.
        m_data.student = student.value_or(QVariantMap());
        // The result goes into a local first, because m_data may only be written once the page is
        // known to exist.
        QList<QVariantMap> marks = co_await marksRecordsOf(studentId);
        if (!self)
            co_return;
        m_data.marks = std::move(marks);
        QVariantMap byStudent;
        byStudent.insert(u"studentId"_s, studentId);
        QList<QVariantMap> attendance = co_await NorvoDocumentStore::where(u"attendance"_s, byStudent);
        if (!self)
            co_return;
        fullReportSortByDate(attendance);
        m_data.attendance = std::move(attendance);
        QList<QVariantMap> notes = co_await NorvoDocumentStore::where(u"behavior_notes"_s, byStudent);
        if (!self)
            co_return;
        fullReportSortByDate(notes);
        m_data.notes = std::move(notes);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "StudentFullReportPage:" << failure;
    }
    // An exception from a read jumps over the checks inside the try block, so the page has to be
    // tested again here before the error is shown.
    if (!self)
        co_return;
    if (!failure.isEmpty())
        NorvoSnackBar::show(this, u"حدث خطأ أثناء جلب التقرير: "_s + failure);
    // The cards are rebuilt before refresh() makes the scroll area visible again, and the signal
    // goes out last so that listeners find the finished state.
    m_loading = false;
    render();
    refresh();
    emit loaded();
}

QCoro::Task<> StudentFullReportPage::exportPdf()
{
    // A call made while an export is running returns at once and emits no exportFinished of its
    // own.
    if (m_exporting)
        co_return;
    QPointer self(this);
    m_exporting = true;
    refresh();
    // Works on a copy, so a reload that finishes during the export cannot change the report being
    // made.
    ReportData data = m_data;
    // Converts to local time before taking the date; near midnight the UTC date could be a day
    // off.
    data.today = NorvoClock::now().toLocalTime().date();
    // A student id of s42 gives student_full_report_s42.pdf.
    const QString fileName = u"student_full_report_"_s + data.studentId + u".pdf"_s;
    QString failure;
    try {
        // The builder owns its copy of the data and ignores the requested page format, because
        // documentBytes always lays out A4 portrait.
        const NorvoPdfOutput::Builder builder = [data](NorvoPdfPageFormat) { return fullReportDocumentTask(data); };
        co_await NorvoPdfOutput::layoutPdf(fileName, builder);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "StudentFullReportPage:" << failure;
    }
    // Reached after success and failure alike, and the page may have been closed during either.
    if (!self)
        co_return;
    if (!failure.isEmpty())
        NorvoSnackBar::show(this, u"فشل تصدير التقرير: "_s + failure);
    m_exporting = false;
    refresh();
    emit exportFinished();
}

// Throws away the old cards and builds new ones from m_data, so no pointer to a card should be
// kept across a load.
void StudentFullReportPage::render()
{
    NorvoWidgetKit::clearLayout(m_cards);
    m_cards->addWidget(_infoCard());
    m_cards->addWidget(_marksPreviewCard());
    m_cards->addWidget(_attendancePreviewCard());
    m_cards->addWidget(behaviorCard());
}

// Common frame for the four cards. The name becomes the card's object name and, with "Title" or
// "Text" added, that of its labels. An empty title creates no heading, and an empty list of lines
// hides the text label. The card has no parent until render() adds it to the layout.
QWidget *StudentFullReportPage::summaryCard(const QString &name, const QString &title, const QStringList &lines) const
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!title.isEmpty()) {
        auto *heading = NorvoWidgetKit::boldLabel(title, content, 1.1);
        heading->setObjectName(name + u"Title"_s);
        column->addWidget(heading);
    }
    auto *text = NorvoWidgetKit::label(lines.join(u'\n'), name + u"Text"_s, content);
    text->setVisible(!lines.isEmpty());
    column->addWidget(text);
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14));
    card->setObjectName(name);
    return card;
}

// Place lines with no value are left out here, whereas the PDF prints a dash for them; the two
// counts are shown even when zero.
QWidget *StudentFullReportPage::_infoCard() const
{
    QStringList lines;
    const QList<std::pair<QString, QString>> places{
        {u"المدرسة: "_s, u"schoolName"_s}, {u"الصف: "_s, u"gradeName"_s}, {u"الشعبة: "_s, u"sectionName"_s}};
    for (const auto &[prefix, key] : places) {
        const QString value = fullReportText(m_data.student, key);
        if (!value.isEmpty())
            lines << prefix + value;
    }
    lines << u"عدد سجلات الحضور: "_s + QString::number(m_data.attendance.size());
    lines << u"عدد ملاحظات السلوك: "_s + QString::number(m_data.notes.size());
    return summaryCard(u"studentReportInfo"_s, m_data.studentName, lines);
}

QWidget *StudentFullReportPage::_marksPreviewCard() const
{
    // With no marks the card carries only the message, without a heading.
    if (m_data.marks.isEmpty())
        return summaryCard(u"studentReportMarks"_s, QString(), {u"لا توجد درجات محفوظة بعد"_s});
    QStringList lines;
    const bool several = m_data.marks.size() > 1;
    for (const QVariantMap &record : m_data.marks) {
        // Subject names appear under the same condition as in the PDF: one record gives two lines,
        // two records give six.
        if (several)
            lines << subjectOf(record) + u":"_s;
        lines << u"السعي السنوي: "_s + fullReportFormat(MarkCalculator::annualAverage(record));
        lines << u"المعدل النهائي: "_s + fullReportFormat(MarkCalculator::finalAverage(record));
    }
    return summaryCard(u"studentReportMarks"_s, u"ملخص الدرجات"_s, lines);
}

// Without any attendance rows this still lists the four statuses, each with 0; the overall total
// is on the info card.
QWidget *StudentFullReportPage::_attendancePreviewCard() const
{
    QStringList lines;
    for (const QString &status : fullReportStatuses())
        lines << status + u": "_s + QString::number(_countAttendance(m_data.attendance, status));
    return summaryCard(u"studentReportAttendance"_s, u"ملخص الحضور"_s, lines);
}

// Shows only how many notes there are; their dates and texts appear in the PDF.
QWidget *StudentFullReportPage::behaviorCard() const
{
    return summaryCard(u"studentReportBehavior"_s, u"ملاحظات السلوك"_s,
                       {u"عدد الملاحظات: "_s + QString::number(m_data.notes.size())});
}
