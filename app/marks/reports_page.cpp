/*
 * Shows one tile that exports a section's marks sheet as a PDF. A press opens a dialog for three
 * typed details, then the page turns busy, looks up the marks records of its students, lays out
 * the rows and hands the bytes to the PDF output. The record search is built in one place, so the
 * single lookup and the export look for the same record. The steps are coroutines, and they check
 * a guarded pointer before they touch the page again, since it may be closed during a wait. The
 * busy flag refuses a new export while one runs.
 */
#include "marks/reports_page.h"

#include "dovrane_theme.h"
#include "marks/mark_rules.h"
#include "marks/mark_records.h"
#include "marks/mark_sheet.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_text_block.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_form_button_row.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCoroTimer>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kReportsSheetName = u"كشف درجات الطلاب"_s;
// Printed in the box of the sheet in place of a subject or class that is empty.
const QString kReportsEmptyField = u"................"_s;

// The three details typed just before printing; closes with no result on "إلغاء".
class ReportDataDialog
{
public:
    // Builds the dialog, waits for it and yields the trimmed texts, or no value when it ends with
    // any code but Accepted. No field is required: an empty one is passed on as an empty string,
    // and the export picks the fallback.
    static QCoro::Task<std::optional<QVariantMap>> ask(QWidget *context)
    {
        QPointer<QDialog> dialog = NorvoDialogs::create(context, u"بيانات التقرير"_s, u"reportDataDialog"_s);
        // The cast relies on the created dialog having a QVBoxLayout.
        auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
        // Adds a label and its text box at the end of the layout, so the order of the calls below
        // is the order on screen.
        const auto field = [&](const QString &label, const QString &name) {
            auto *box = new QLineEdit(dialog);
            box->setObjectName(name);
            NorvoWidgetKit::setUpTextBox(box);
            layout->addWidget(NorvoWidgetKit::fieldLabel(label, box, dialog));
            layout->addWidget(box);
            return box;
        };
        QLineEdit *school = field(u"اسم المدرسة"_s, u"reportDataSchool"_s);
        QLineEdit *subject = field(u"اسم المادة"_s, u"reportDataSubject"_s);
        QLineEdit *className = field(u"الصف / الشعبة"_s, u"reportDataClass"_s);

        // Enter belongs to the fields: it moves on, and submits only from the last one.
        const DovraneFormButtonRow buttons =
            DovraneFormButtonRow::create(dialog, u"تصدير"_s, u"reportDataExport"_s, u"reportDataCancel"_s);
        QPushButton *cancel = buttons.cancel;
        QPushButton *submit = buttons.confirm;
        layout->addLayout(buttons.row);

        // Lives in the coroutine's frame, which lasts through the wait below, so the submit
        // handler can write to it by reference.
        std::optional<QVariantMap> result;
        const auto _submit = [&result, dialog, school, subject, className] {
            // Filled before done(), which ends the wait and lets the coroutine read it.
            result = QVariantMap{{u"school"_s, school->text().trimmed()},
                                 {u"subject"_s, subject->text().trimmed()},
                                 {u"className"_s, className->text().trimmed()}};
            dialog->done(QDialog::Accepted);
        };
        QObject::connect(school, &QLineEdit::returnPressed, subject, [subject] { subject->setFocus(); });
        QObject::connect(subject, &QLineEdit::returnPressed, className, [className] { className->setFocus(); });
        QObject::connect(className, &QLineEdit::returnPressed, dialog, _submit);
        QObject::connect(submit, &QPushButton::clicked, dialog, _submit);
        QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
        dialog->resize(420, dialog->sizeHint().height());
        school->setFocus();

        // The dialog can be destroyed together with its context during this wait, hence the test
        // of the guarded pointer before it is deleted.
        const int code = co_await NorvoDialogs::run(dialog);
        if (dialog)
            dialog->deleteLater();
        co_return code == QDialog::Accepted ? result : std::nullopt;
    }
};

} // namespace

// Only builds the widgets; no record is read until the tile is pressed.
ReportsPage::ReportsPage(QList<QVariantMap> students, QString subjectSectionId, QString subjectId,
                         QString subjectName, QWidget *parent)
    : QWidget(parent), m_students(std::move(students)), m_subjectSectionId(std::move(subjectSectionId)),
      m_subjectId(std::move(subjectId)), m_subjectName(std::move(subjectName))
{
    setObjectName(u"reportsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"التقارير"_s, u"reports"_s);

    auto *tile = new QWidget;
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_icon = new DovraneIconBadge(style()->standardIcon(QStyle::SP_FileIcon), QColor(0xD32F2F), 46, tile);
    m_icon->setObjectName(u"reportsPdfIcon"_s);
    m_progress = new QProgressBar(tile);
    m_progress->setObjectName(u"reportsPdfProgress"_s);
    // An empty range makes Qt show a moving bar with no percentage, as the length of an export is
    // not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(46, 8);
    m_progress->hide();
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = NorvoWidgetKit::boldLabel(u"تصدير PDF عربي"_s, tile);
    title->setObjectName(u"reportsPdfTitle"_s);
    m_subtitle = NorvoWidgetKit::label(kReportsSheetName, u"reportsPdfSubtitle"_s, tile);
    texts->addWidget(title);
    texts->addWidget(m_subtitle);
    // Icon and bar share the start of the row; setBusy shows one of them at a time.
    row->addWidget(m_icon);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);

    // The callback is empty because the coroutine reports its own outcome, by the snack bar and
    // the signal.
    m_tile = new DovraneWatermarkCard(tile, QMargins(16, 16, 16, 16), Qt::white, std::nullopt, 24,
                                      [this] { QCoro::connect(_showExportDialog(), this, [] {}); });
    m_tile->setObjectName(u"reportsPdfTile"_s);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 16, 16, 16);
    bodyLayout->addWidget(m_tile);
    // Takes up the remaining height, so the tile stays at the top.
    bodyLayout->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);
}

ReportsPage::~ReportsPage() = default;

NorvoPdfCell ReportsPage::legendItem(const QString &label, const QColor &colour)
{
    return NorvoPdfCell(label, NorvoPdfTextStyle::boldText(10)).withFill(colour);
}

// Switches everything that shows the state together: subtitle, icon or bar, and whether the tile
// takes presses. A path that sets it to true has to set it back, or the tile stays disabled.
void ReportsPage::setBusy(bool busy)
{
    m_busy = busy;
    m_subtitle->setText(busy ? u"جاري تجهيز التقرير..."_s : kReportsSheetName);
    m_icon->setVisible(!busy);
    m_progress->setVisible(busy);
    m_tile->setEnabled(!busy);
}

// One export from press to end. Cancelling the dialog leaves the page idle and emits nothing. Once
// the details are in, success and a caught failure both reach the reset and the signal at the end,
// unless the page is gone.
QCoro::Task<> ReportsPage::_showExportDialog()
{
    if (m_busy)
        co_return;
    QPointer self(this);
    const std::optional<QVariantMap> details = co_await ReportDataDialog::ask(this);
    if (!details || !self)
        co_return;
    setBusy(true);
    // Returns to the event loop for a moment, so the busy state can be painted before the lookup
    // and the layout begin.
    co_await QCoro::sleepFor(std::chrono::milliseconds(250));
    if (!self)
        co_return;
    const QString typedSubject = details->value(u"subject"_s).toString();
    // The typed subject changes only the heading; the records are still searched by the page's own
    // subject. With m_subjectName "Maths" and an empty field, the sheet is headed "Maths".
    const QString subject = typedSubject.trimmed().isEmpty() ? m_subjectName : typedSubject;
    try {
        const QString className = details->value(u"className"_s).toString();
        const QString school = details->value(u"school"_s).toString();
        co_await _exportPdf(className, school, subject);
    } catch (const std::exception &e) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر تصدير ملف PDF: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    // Reached only after the output call has ended or failed, so the tile stays disabled until
    // then.
    setBusy(false);
    emit exportFinished();
}

namespace {

// What marksRecordOf looks for, as one search of MarkSheet's.
MarkRecords::RecordSearch reportsRecordSearch(const QString &studentId, const QString &subjectSectionId,
                                            const QString &subjectId, const QString &subjectName)
{
    const QString student = studentId.trimmed();
    const QString sectionId = subjectSectionId.trimmed();
    const QString id = subjectId.trimmed();
    const QString name = subjectName.trimmed();
    // The ids to try: built with the subject id, or with the name if there is no id, and then with
    // the name. For id "m1" and name "Maths" the first uses "m1" and the second "Maths".
    QStringList ids{MarkEntryRules::recordId(subjectSectionId, id.isEmpty() ? name : id, student)};
    if (!name.isEmpty())
        ids << MarkEntryRules::recordId(subjectSectionId, name, student);
    // Decides whether a record found by other means fits. One that names a different section is
    // refused, one without a section is let through; then the subject id or the name has to agree.
    // An empty id or name on this side never counts, so two missing values are not taken for a
    // match.
    const auto matches = [sectionId, id, name](const QVariantMap &record) {
        const QString section = MarkSheet::sectionOf(record);
        if (!section.isEmpty() && section != sectionId)
            return false;
        return (!id.isEmpty() && RecordText::of(record, u"subjectId"_s).trimmed() == id)
            || (!name.isEmpty() && RecordText::of(record, u"subjectName"_s).trimmed() == name);
    };
    return {ids, student, matches};
}

} // namespace

// The parameters are taken by value, so the coroutine keeps its own copies while it waits.
QCoro::Task<std::optional<QVariantMap>> ReportsPage::marksRecordOf(QString studentId, QString subjectSectionId,
                                                                   QString subjectId, QString subjectName)
{
    const MarkRecords::RecordSearch search = reportsRecordSearch(studentId, subjectSectionId, subjectId, subjectName);
    co_return co_await MarkRecords::findRecord(search.ids, search.studentId, search.matches);
}

QCoro::Task<> ReportsPage::_exportPdf(QString className, QString schoolName, QString subject)
{
    QPointer self(this);
    NorvoPdfFonts::ensureLoaded();
    // The arguments are copied: a closed screen still lets the sheet finish, then drops it.
    QList<QVariantMap> students = m_students;
    const QString sectionId = m_subjectSectionId;
    const QString subjectId = m_subjectId;
    const QString subjectName = m_subjectName;
    // A student without a number counts as 0 here and so comes before number 1. The stable sort
    // keeps the incoming order among equal numbers.
    std::stable_sort(students.begin(), students.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return MarkSheet::studentNumber(a, 0) < MarkSheet::studentNumber(b, 0);
    });

    // Every student's record in one search, not a read per student.
    QList<MarkRecords::RecordSearch> searches;
    // A student without a document id gets no search, but still gets a row below.
    for (const QVariantMap &student : std::as_const(students)) {
        const QString id = RecordText::documentId(student).trimmed();
        if (!id.isEmpty())
            searches << reportsRecordSearch(id, sectionId, subjectId, subjectName);
    }
    auto finding = MarkRecords::findRecords(searches);
    const QList<std::optional<QVariantMap>> records = co_await std::move(finding);
    // Records are paired with searches by index, not with students. For students A, one without an
    // id, and B there are two searches, and B's record is at index 1 though B is third in the
    // list. Keying the marks by the trimmed id lets the rows ignore that shift.
    QHash<QString, QVariantMap> marksByStudent;
    for (qsizetype i = 0; i < searches.size(); ++i)
        if (const auto marks = MarkSheet::marksOf(records.value(i)))
            marksByStudent.insert(searches.at(i).studentId, *marks);
    // A student whose marks were not found is given an empty map, so the sheet still lists
    // everyone.
    QList<QStringList> rows;
    for (const QVariantMap &student : students)
        rows << MarkSheet::row(student, marksByStudent.value(RecordText::documentId(student).trimmed()));
    const QByteArray bytes = layoutSheet(schoolName, subject, className, rows);
    if (!self)
        co_return;
    // Whatever format it is offered: the sheet is landscape.
    const NorvoPdfOutput::Builder builder = [bytes](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> { co_return bytes; };
    const QString fileName = u"كشف_درجات_الطلاب.pdf"_s;
    // The builder stays in this frame for the whole call, which keeps its captured bytes alive.
    co_await NorvoPdfOutput::layoutPdf(fileName, builder);
}

// Lays the page out from top to bottom from its arguments alone, reading neither the page's state
// nor any record. With an empty school name the sheet's own name becomes the heading.
QByteArray ReportsPage::layoutSheet(const QString &schoolName, const QString &subject, const QString &className,
                                    const QList<QStringList> &rows)
{
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Landscape);
    doc.setTitle(kReportsSheetName);
    doc.addParagraph(schoolName.isEmpty() ? kReportsSheetName : schoolName, NorvoPdfTextStyle::boldText(22),
                     Qt::AlignHCenter);
    doc.addSpacing(10);

    // The subject at the start of the box, the class at its end.
    const NorvoPdfTextStyle boxStyle = NorvoPdfTextStyle::boldText(12);
    const NorvoPdfSpans subjectText{{u"اسم المادة: "_s + (subject.isEmpty() ? kReportsEmptyField : subject), boxStyle}};
    const NorvoPdfSpans classText{
        {u"الصف / الشعبة: "_s + (className.isEmpty() ? kReportsEmptyField : className), boxStyle}};
    // Both texts get the same left edge and the full inner width, which is the box width less 8 on
    // each side; only the alignment parts them. Each is centred by its own height: a text 14 high
    // in a box 30 high starts 8 below the top.
    doc.addDrawing(30, [subjectText, classText](QPainter &painter, const QRectF &rect) {
        painter.setPen(QPen(Qt::black, 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        const double padding = 8;
        const double inner = rect.width() - 2 * padding;
        const NorvoPdfTextBlock start(subjectText, Qt::AlignRight, Qt::RightToLeft, inner, painter.device());
        const NorvoPdfTextBlock end(classText, Qt::AlignLeft, Qt::RightToLeft, inner, painter.device());
        start.draw(painter, QPointF(rect.left() + padding, rect.top() + (rect.height() - start.height()) / 2));
        end.draw(painter, QPointF(rect.left() + padding, rect.top() + (rect.height() - end.height()) / 2));
    });
    doc.addSpacing(15);

    // Four columns with equal values, no border and a gap between the cells, so each colour stands
    // as a box of its own.
    NorvoPdfTable legend({{1}, {1}, {1}, {1}});
    legend.setBorder(0);
    legend.setCellSpacing(6);
    legend.setCornerRadius(4);
    legend.addRow({legendItem(u"الفصل الأول"_s, QColor(0xC5CAE9)), legendItem(u"نصف السنة"_s, QColor(0xD1C4E9)),
                   legendItem(u"الفصل الثاني"_s, QColor(0xC8E6C9)), legendItem(u"النتائج"_s, QColor(0xFFE0B2))});
    doc.addTable(legend);
    doc.addSpacing(7);

    const MarkSheet::Look look{{32, 120, 52, 52, 58, 55, 52, 52, 58, 55, 58, 58}, 0.5, 7};
    // The width is taken from the document, so a change of its format reaches the table too.
    doc.addTable(MarkSheet::table(rows, look, doc.contentWidth()));
    return doc.toPdf();
}
