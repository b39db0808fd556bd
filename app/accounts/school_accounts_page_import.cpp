/*
 * Imports student names or earlier balances from an Excel workbook into the school's students
 * collection. Both page methods take the same path: pick and decode a file, find the header row,
 * compare the rows with the school's stored students, ask for confirmation, save under a modal
 * progress dialog, then show counts and notes that can be printed as a PDF. Nothing is written
 * before the confirmation. The steps are coroutines during which the page can be closed, so they
 * hold it through a QPointer and check it again after waiting. A step that cannot go on shows its
 * own message, and its caller then just stops.
 */
#include "accounts/school_accounts_page.h"

#include "accounts/school_accounts_service.h"
#include "accounts/spreadsheet_import_rules.h"
#include "accounts/spreadsheet_import_service.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "school/student_import_service.h"
#include "services/auth_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QCoroTimer>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Rules = SpreadsheetImportRules;
using Service = SpreadsheetImportService;

// Both imports read this collection to compare rows and write their result back to it, so the
// comparison and the save must keep using the same name.
const QString kImportStudentsCollection = u"students"_s;

// A chosen workbook with its sheets.
struct PickedSpreadsheet
{
    // Besides guiding the decoder, the name is shown in the confirmation and handed to the saved
    // records.
    QString name;
    QByteArray bytes;
    QList<ImportedSpreadsheetSheet> sheets;
};

void importBar(const QPointer<SchoolAccountsPage> &page, const QString &text)
{
    // A message for a page that is already gone is dropped, so callers can report a failure
    // without checking the page first.
    if (page)
        NorvoSnackBar::show(page.data(), text);
}

// The chosen file read into sheets; nothing (after its message) when it was cancelled or cannot
// be read.
std::optional<PickedSpreadsheet> _pickSpreadsheetFile(SchoolAccountsPage *page)
{
    // The page can go away while the picker is open, so the messages below go through this guard
    // and not through the raw pointer.
    const QPointer<SchoolAccountsPage> self(page);
    const QString unreadable = u"تعذر قراءة ملف Excel: "_s;
    std::optional<StudentImportService::PickedFile> file;
    try {
        file = StudentImportService::pickFile(page, u"اختيار ملف Excel"_s, u"Excel (*.xlsx *.xls)"_s);
    } catch (const std::exception &error) {
        importBar(self, unreadable + NorvoWidgetKit::errorText(error));
        return std::nullopt;
    }
    // A result with no name, no bytes and no unread size is treated as a cancelled choice and ends
    // without a message. A named file with no content passes this test and gets the message
    // further down.
    if (!file || (file->name.isEmpty() && file->bytes.isEmpty() && file->unreadSize == 0))
        return std::nullopt;
    // The file is untrusted: a huge one is refused before it is read.
    const qint64 size = file->unreadSize > 0 ? file->unreadSize : file->bytes.size();
    if (size > StudentImportService::maxFileBytes) {
        // Shifting right by 20 turns bytes into whole mebibytes for the message: a limit of
        // 10485760 bytes would read as 10.
        importBar(self, unreadable
                            + u"حجم الملف أكبر من الحد المسموح (%1 ميغابايت)"_s.arg(StudentImportService::maxFileBytes >> 20));
        return std::nullopt;
    }
    // Reached by an empty file and by one within the limit whose bytes did not arrive; in both
    // cases there is nothing to decode, so the user is asked to choose again.
    if (file->bytes.isEmpty()) {
        importBar(self, u"تعذر قراءة ملف Excel. اختر الملف مرة أخرى."_s);
        return std::nullopt;
    }
    // The sheets start empty and are filled inside the try block, so a workbook that fails to
    // decode never leaves this function half built.
    PickedSpreadsheet picked{file->name, file->bytes, {}};
    try {
        picked.sheets = Rules::decodeWorkbook(picked.name, picked.bytes);
    } catch (const std::exception &error) {
        qDebug().noquote() << "SchoolAccountsPage: import of" << picked.name << "unreadable:" << error.what();
        importBar(self, unreadable + NorvoWidgetKit::errorText(error));
        return std::nullopt;
    }
    return picked;
}

// Asks before anything is written and yields true only for a yes. The strings are taken by value
// because the coroutine frame must still own them after the dialog suspends it.
QCoro::Task<bool> _confirmSpreadsheetImport(QWidget *context, QString confirmLabel, QString body, QString title)
{
    QList<NorvoDialogs::Button> buttons{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"spreadsheetImportCancelButton"_s},
        NorvoDialogs::Button{confirmLabel, true, context->style()->standardIcon(QStyle::SP_ArrowUp), true, false,
                             u"spreadsheetImportConfirmButton"_s},
    };
    const QVariant answer = co_await NorvoDialogs::ask(context, title, body, buttons,
                                                       u"spreadsheetImportConfirmDialog"_s);
    // An answer that carries no value converts to false, so it counts as a refusal and not as
    // consent.
    co_return answer.toBool();
}

// The modal progress of a running save: no button, and Escape or the close box do nothing.
QPointer<QDialog> openImportProgress(QWidget *context, const QString &message)
{
    QDialog *dialog = NorvoDialogs::create(context, QString(), u"spreadsheetImportProgressDialog"_s);
    auto *row = new QHBoxLayout;
    auto *spinner = new QProgressBar(dialog);
    spinner->setObjectName(u"spreadsheetImportSpinner"_s);
    // Equal minimum and maximum make the bar a busy indicator, since the save reports no progress
    // while it runs.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(48);
    auto *text = NorvoWidgetKit::boldLabel(message, dialog);
    text->setObjectName(u"spreadsheetImportProgressText"_s);
    row->addWidget(spinner);
    row->addWidget(text, 1);
    // The cast relies on NorvoDialogs::create giving the dialog a QVBoxLayout; another layout type
    // there would make this call invalid.
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(row);
    // Modality is set before show(), which returns at once: the rest of the application is blocked
    // for input while the calling coroutine carries on with the save.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
}

void closeImportProgress(const QPointer<QDialog> &dialog)
{
    // The guard is empty when the dialog was already destroyed, for example along with its parent,
    // and then there is nothing to close.
    if (!dialog)
        return;
    // Hiding takes the dialog off the screen at once, while deleteLater leaves the destruction to
    // the event loop, after events already being handled.
    dialog->hide();
    dialog->deleteLater();
}

QCoro::Task<> _runWithImportProgressPause()
{
    // Lets the dialog show before the first request goes out.
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
}

// Registers the first usable Arabic font with the application and returns its family. Files are
// tried in list order, and a throw means that none could be loaded.
QString _loadImportPdfArabicFont()
{
    // Only a success is remembered, so later calls neither search nor register the font again,
    // while a failed search is repeated on the next call.
    static QString loadedFamily;
    if (!loadedFamily.isEmpty())
        return loadedFamily;
    static const QStringList assets{
        u"assets/fonts/Tajawal-Regular.ttf"_s, u"assets/fonts/Tajawal-Medium.ttf"_s,
        u"assets/fonts/Tajawal-Bold.ttf"_s,    u"assets/fonts/Cairo-Regular.ttf"_s,
        u"assets/fonts/Cairo-Medium.ttf"_s,    u"assets/fonts/NotoNaskhArabic-Regular.ttf"_s,
        u"assets/Tajawal-Regular.ttf"_s,       u"assets/Tajawal-Bold.ttf"_s,
    };
    QString lastError;
    for (const QString &asset : assets) {
        const QString fileName = QFileInfo(asset).fileName();
        QStringList candidates;
        // Beside the program the asset's whole relative path is kept, but the search folders are
        // tried with the bare file name. For assets/fonts/Cairo-Regular.ttf that means <program
        // folder>/assets/fonts/Cairo-Regular.ttf first, then <folder>/Cairo-Regular.ttf.
        if (QCoreApplication::instance())
            candidates << QDir(QCoreApplication::applicationDirPath()).filePath(asset);
        for (const QString &folder : NorvoPdfFonts::searchFolders())
            candidates << QDir(folder).filePath(fileName);
        // Set anew for each asset and replaced if a file exists but does not load, so the text
        // thrown at the end describes the last asset in the list.
        lastError = u"الملف %1 غير موجود"_s.arg(asset);
        for (const QString &path : std::as_const(candidates)) {
            if (!QFileInfo::exists(path))
                continue;
            // addApplicationFont returns -1 on failure. A file without any family counts as
            // unusable too, and the search moves on to the next candidate.
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            if (families.isEmpty()) {
                lastError = u"تعذر تحميل الملف %1"_s.arg(asset);
                continue;
            }
            loadedFamily = families.first();
            return loadedFamily;
        }
    }
    throw NorvoError(u"لم يتم العثور على خط عربي مناسب لإنشاء ملف PDF. آخر خطأ: "_s + lastError);
}

QString numberedImportNote(int index, const QString &note)
{
    // Turns the zero-based index into a number starting at one, so index 0 gives "1. ". The dialog
    // and the PDF both use it, which keeps their numbering the same.
    return QString::number(index + 1) + u". "_s + note;
}

// The notes as an A4 document; throws NorvoError (the font) or NorvoPdfError.
QByteArray importNotesPdfBytes(const QStringList &lines, const QStringList &notes, const QString &title)
{
    // The returned family is not needed here. The call is made to register the font, and to throw
    // before any of the document is built when there is none.
    _loadImportPdfArabicFont();
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.setMargins(QMarginsF(28, 28, 28, 28));
    doc.setTitle(title);
    doc.addParagraph(title, NorvoPdfTextStyle::boldText(18), Qt::AlignHCenter);
    doc.addSpacing(14);
    for (const QString &line : lines) {
        doc.addParagraph(line, NorvoPdfTextStyle::boldText(11), Qt::AlignRight);
        doc.addSpacing(5);
    }
    // A drawing one unit high serves as a thin grey rule between the summary lines and the full
    // list of notes.
    doc.addDrawing(1, [](QPainter &painter, const QRectF &rect) {
        painter.setPen(QPen(QColor(0xBDBDBD), 0.8));
        painter.drawLine(rect.topLeft(), rect.topRight());
    });
    doc.addSpacing(6);
    doc.addParagraph(u"القائمة الكاملة (%1)"_s.arg(notes.size()), NorvoPdfTextStyle::boldText(13), Qt::AlignRight);
    doc.addSpacing(8);
    for (int i = 0; i < notes.size(); ++i) {
        doc.addParagraph(numberedImportNote(i, notes.at(i)), NorvoPdfTextStyle::regular(10), Qt::AlignRight);
        doc.addSpacing(4);
    }
    return doc.toPdf();
}

QCoro::Task<> _printImportNotesPdf(QPointer<SchoolAccountsPage> page, QStringList lines, QStringList notes,
                                   QString title)
{
    // Without notes there is nothing to list, so no document is built and no preview opens.
    if (notes.isEmpty())
        co_return;
    QByteArray bytes;
    try {
        // Building and previewing are caught separately, so a font or layout failure ends here and
        // the preview is not given empty bytes. Both failures reach the user as the same kind of
        // message.
        bytes = importNotesPdfBytes(lines, notes, title);
    } catch (const std::exception &error) {
        importBar(page, u"تعذر إنشاء PDF: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    // The time in milliseconds keeps the names of successive printouts apart.
    const QString fileName = u"AL_DOVRANE_import_notes_%1.pdf"_s.arg(NorvoClock::now().toMSecsSinceEpoch());
    try {
        co_await NorvoPdfOutput::previewBytes(bytes, fileName, title);
    } catch (const std::exception &error) {
        importBar(page, u"تعذر إنشاء PDF: "_s + NorvoWidgetKit::errorText(error));
    }
}

// The dialog stays while the notes print: hidden under the preview, shown again after it.
QCoro::Task<> printNotesFromResult(QPointer<SchoolAccountsPage> page, QPointer<QDialog> dialog, QStringList lines,
                                   QStringList notes, QString title)
{
    // Read once and kept, so that the dialog is shown again exactly when this coroutine had reason
    // to hide it, even if the navigator key changes during the preview.
    const bool underPreview = NorvoAppNavigator::key() != nullptr;
    if (underPreview && dialog)
        dialog->hide();
    co_await _printImportNotesPdf(page, lines, notes, title);
    // The dialog is tested again because it may have been destroyed while the preview was open.
    // Failures inside the printing are already caught there, so this line is still reached after
    // them.
    if (underPreview && dialog)
        dialog->show();
}

QCoro::Task<> _showImportResult(QPointer<SchoolAccountsPage> page, QStringList lines, QString title,
                                QStringList notes = {})
{
    // Callers may have waited since they last checked the page, and the dialog needs it as a
    // parent.
    if (!page)
        co_return;
    QDialog *dialog = NorvoDialogs::create(page.data(), title, u"spreadsheetImportResultDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    // Created without a parent; the scroll area takes ownership in setWidget below.
    auto *content = new QWidget;
    content->setMaximumWidth(560);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const QString &line : std::as_const(lines)) {
        auto *label = NorvoWidgetKit::boldLabel(line, content);
        label->setObjectName(u"importSummaryLine"_s);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    if (!notes.isEmpty()) {
        auto *divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        auto *heading = NorvoWidgetKit::boldLabel(u"ملاحظات (%1):"_s.arg(notes.size()), content);
        heading->setObjectName(u"importNotesHeading"_s);
        column->addWidget(heading);
        for (int i = 0; i < notes.size(); ++i) {
            auto *label = NorvoWidgetKit::label(numberedImportNote(i, notes.at(i)), u"importNote"_s, content);
            label->setWordWrap(true);
            column->addWidget(label);
        }
    }
    column->addStretch(1);
    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"importResultScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumWidth(580);
    // Short results get a dialog that fits them and long ones scroll: content 200 pixels high asks
    // for 208, while content 600 high is held at 420.
    scroll->setMinimumHeight(std::min(420, content->sizeHint().height() + 8));
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Printing is offered only when there are notes, matching the printing coroutine, which does
    // nothing for an empty list.
    if (!notes.isEmpty()) {
        auto *print = new QPushButton(u"طباعة / حفظ PDF"_s, dialog);
        print->setObjectName(u"importPrintNotesButton"_s);
        QPointer<QDialog> guard(dialog);
        // The page and dialog are captured as guards and the texts as copies, so a click handler
        // does not depend on this coroutine's local variables. The dialog is also the connection's
        // context, which ends the connection with it.
        QObject::connect(print, &QPushButton::clicked, dialog, [page, guard, lines, notes, title] {
            QCoro::connect(printNotesFromResult(page, guard, lines, notes, title), guard.data(), [] {});
        });
        buttons->addWidget(print);
    }
    auto *done = new QPushButton(u"تم"_s, dialog);
    done->setObjectName(u"importDoneButton"_s);
    done->setDefault(true);
    QObject::connect(done, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Accepted); });
    buttons->addWidget(done);
    layout->addLayout(buttons);

    // Waits until the dialog is closed, so a caller that awaits this function resumes only after
    // the user has seen the result.
    co_await NorvoDialogs::run(dialog);
}

QString quotedImportWord(const QString &word)
{
    return u"\""_s + word + u"\""_s;
}

// The school's students as one read; nothing (after its message) when the read fails.
QCoro::Task<std::optional<QList<QVariantMap>>> importSchoolStudents(QPointer<SchoolAccountsPage> page, QString schoolId)
{
    // The equality filter limits the read to one school. A school without students yields an empty
    // list, which the imports accept; only a failed read yields nullopt, and callers must keep the
    // two apart.
    const QVariantMap equals{{u"schoolId"_s, schoolId}};
    try {
        QList<QVariantMap> students = co_await NorvoDocumentStore::where(kImportStudentsCollection, equals);
        co_return students;
    } catch (const std::exception &error) {
        qDebug().noquote() << "SchoolAccountsPage: students of" << schoolId << "unreadable:" << error.what();
        importBar(page, u"تعذر قراءة طلاب المدرسة: "_s + NorvoWidgetKit::errorText(error));
        co_return std::nullopt;
    }
}

// Who is passed on as the creator of the pending student records; the name can be empty.
struct ImportCreator
{
    QString uid;
    QString name;
};

QCoro::Task<ImportCreator> importCreator()
{
    // An unreadable profile does not stop the import. The record is then an empty map, so the uid
    // comes from the signed-in user's id and the name stays blank.
    std::optional<QVariantMap> profile;
    try {
        profile = co_await AuthService::myProfile();
    } catch (const std::exception &error) {
        qDebug().noquote() << "SchoolAccountsPage: profile unreadable:" << error.what();
    }
    const QVariantMap record = profile.value_or(QVariantMap());
    ImportCreator creator;
    creator.uid = RecordText::first(record, {u"uid"_s}, NorvoDocumentStore::currentUserId()).trimmed();
    creator.name = RecordText::first(record, {u"fullName"_s, u"name"_s, u"username"_s}).trimmed();
    co_return creator;
}

// A picked workbook and the header row holding the import's required columns.
struct OpenedImportSheet
{
    PickedSpreadsheet picked;
    SpreadsheetHeaderMatch header;
};

// Picks a workbook and finds the header row of the two required columns; without them, says which
// columns the file needs. Nothing when the user picked nothing or the columns are missing.
QCoro::Task<std::optional<OpenedImportSheet>> _openImportSheet(QPointer<SchoolAccountsPage> page,
                                                               QSet<QString> required, QString firstColumn,
                                                               QString secondColumn, QStringList notes)
{
    // The picker has already shown its own message for a failure, so an empty result is passed on
    // silently.
    std::optional<PickedSpreadsheet> picked = _pickSpreadsheetFile(page);
    if (!picked)
        co_return std::nullopt;
    std::optional<SpreadsheetHeaderMatch> header = Rules::_findSpreadsheetHeader(picked->sheets, required);
    // The missing columns are explained in a result dialog that is awaited here, so the caller
    // gets nullopt only after it is closed and has no message of its own to show.
    if (!header) {
        const QString line = u"يجب أن يحتوي الملف على عمود "_s + quotedImportWord(firstColumn) + u" وعمود "_s
                             + quotedImportWord(secondColumn) + u"."_s;
        const QStringList lines{line};
        co_await _showImportResult(page, lines, u"لم يتم العثور على الأعمدة المطلوبة"_s, notes);
        co_return std::nullopt;
    }
    // The workbook and its header match are moved out together, so the caller owns both for the
    // rest of the import.
    co_return OpenedImportSheet{std::move(*picked), std::move(*header)};
}

} // namespace

// Adds the workbook's new names as pending students. Grades and stored students are read first,
// because the rows are judged against both, and the tuition for each grade is fetched only after
// the user has confirmed.
QCoro::Task<> SchoolAccountsPage::_importStudentsFromExcel()
{
    // Taken before the first wait. After each co_await below, members of the page may be used only
    // once this guard has been checked, since closing the page in the meantime destroys it.
    QPointer<SchoolAccountsPage> self(this);
    const QString schoolId = this->schoolId().trimmed();
    // A read-only page or a blank school id ends the import before the file picker opens.
    if (readOnly() || schoolId.isEmpty())
        co_return;
    // Only the name and grade columns are demanded; phone and address may be absent, as the notes
    // tell the user.
    const QSet<QString> required{Rules::kName, Rules::kGrade};
    const QStringList notes{u"الهاتف والعنوان اختياريان."_s, u"الشعبة والميلاد وبقية الأعمدة يتم تجاهلها."_s};
    const std::optional<OpenedImportSheet> opened =
        co_await _openImportSheet(self, required, u"الاسم"_s, u"الصف"_s, notes);
    if (!opened || !self)
        co_return;
    // These point into the local optional, which lives in the coroutine frame, so they stay valid
    // across the waits below.
    const PickedSpreadsheet *picked = &opened->picked;
    const SpreadsheetHeaderMatch *header = &opened->header;

    const QStringList grades = co_await _loadDefinedGrades();
    if (!self)
        co_return;
    // With no defined grades no row could be matched to one, so the import ends before the
    // students are read.
    if (grades.isEmpty()) {
        const QStringList lines{u"لا توجد صفوف معرفة لهذه المدرسة داخل النظام."_s};
        co_await _showImportResult(self, lines, u"تعذر الاستيراد"_s);
        co_return;
    }

    const std::optional<QList<QVariantMap>> existing = co_await importSchoolStudents(self, schoolId);
    if (!self || !existing)
        co_return;
    // Splits the rows into those to import and counts of duplicates, unknown grades and incomplete
    // rows, with a note list for the user.
    const StudentRowsReading reading = Service::readStudentRows(*header, grades, *existing);
    // When no row is left, the counts explain why, and the user is not asked to confirm an import
    // of nothing.
    if (reading.rows.isEmpty()) {
        const QStringList lines{u"المكرر: "_s + QString::number(reading.duplicates),
                                u"صفوف غير صالحة: "_s + QString::number(reading.incomplete),
                                u"صفوف غير معروفة: "_s + QString::number(reading.unknown)};
        co_await _showImportResult(self, lines, u"لا توجد أسماء جديدة للاستيراد"_s, reading.notes);
        co_return;
    }

    // The same count is used in the body and on the confirm button, so both state the number of
    // records about to be built.
    const QString count = QString::number(reading.rows.size());
    const QString body = QStringList{
        u"الملف: "_s + picked->name,
        u"الصفحة: "_s + header->sheet.name,
        QString(),
        u"سيتم استيراد "_s + count + u" طالب كطلبات معلّقة بدون شعبة."_s,
        u"سيتم أخذ: الاسم + الصف + الهاتف + العنوان فقط."_s,
        u"الهاتف والعنوان يمكن أن يكونا فارغين."_s,
        u"الشعبة والميلاد وبقية الأعمدة لن يتم استيرادها."_s,
    }.join(u'\n');
    const bool confirmed =
        co_await _confirmSpreadsheetImport(this, u"استيراد "_s + count + u" طالب"_s, body, u"استيراد أسماء الطلاب"_s);
    if (!self || !confirmed)
        co_return;

    const ImportCreator creator = co_await importCreator();
    if (!self)
        co_return;
    // Tuition is looked up once per distinct grade: 60 rows spread over 3 grades cause 3 requests,
    // not 60. The page is checked after each one, because the loop waits in between.
    QHash<QString, double> fees;
    for (const PendingStudentExcelRow &row : reading.rows) {
        if (fees.contains(row.grade))
            continue;
        const double fee = co_await SchoolAccountsService::_approvedTuitionForGrade(schoolId, row.grade);
        if (!self)
            co_return;
        fees.insert(row.grade, fee);
    }
    // Records and labels are filled in step, so the name at an index belongs to the record at the
    // same index. Skipping a row in one list only would attach names to the wrong records.
    QList<QVariantMap> records;
    QStringList labels;
    for (const PendingStudentExcelRow &row : reading.rows) {
        records << Service::pendingStudentRecord(row, schoolId, schoolName(), creator.uid, creator.name,
                                                 fees.value(row.grade), picked->name);
        labels << row.name;
    }

    // Opened only when the records are ready, so the modal dialog covers the save alone and not
    // the earlier lookups. Both the failure path and the normal path below must close it.
    QPointer<QDialog> progress = openImportProgress(this, u"جاري استيراد أسماء الطلاب..."_s);
    SpreadsheetSaveResult saved;
    try {
        co_await _runWithImportProgressPause();
        saved = co_await Service::addInGroups(kImportStudentsCollection, records, labels);
    } catch (const std::exception &error) {
        closeImportProgress(progress);
        qDebug().noquote() << "SchoolAccountsPage: student import stopped:" << error.what();
        importBar(self, u"تعذر إكمال الاستيراد: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    // Closed before the page is checked, so the early return for a page that is gone does not
    // leave a modal dialog blocking the application.
    closeImportProgress(progress);
    if (!self)
        co_return;

    // A save can end with some records stored and others refused: saved.errors holds those
    // failures, while an exception takes the path above and shows no counts.
    const QStringList lines{u"تم الاستيراد: "_s + QString::number(saved.saved) + u" طالب"_s,
                            u"المكرر والمتجاوز: "_s + QString::number(reading.duplicates),
                            u"صف غير معروف: "_s + QString::number(reading.unknown),
                            u"صفوف ناقصة: "_s + QString::number(reading.incomplete),
                            u"أخطاء الحفظ: "_s + QString::number(saved.errors.size())};
    // Save errors follow the reading notes in one list and are numbered on: 3 notes and 2 errors
    // appear as 1 to 5.
    co_await _showImportResult(self, lines, u"نتيجة استيراد أسماء الطلاب"_s, reading.notes + saved.errors);
}

// Puts balances from the workbook onto students who already exist. It follows the same order as
// the name import, but matches account names to stored students and merges fields into their
// documents instead of adding new ones.
QCoro::Task<> SchoolAccountsPage::_importLegacyBalancesFromExcel()
{
    QPointer<SchoolAccountsPage> self(this);
    const QString schoolId = this->schoolId().trimmed();
    if (readOnly() || schoolId.isEmpty())
        co_return;
    // The account name and the balance are the only columns used for the header search; without
    // both, the user is told which ones the file needs.
    const QSet<QString> required{Rules::kAccount, Rules::kBalance};
    const QStringList notes{u"رقم الحساب وآخر حركة وآخر تسديد وبقية الأعمدة يتم تجاهلها."_s};
    const std::optional<OpenedImportSheet> opened =
        co_await _openImportSheet(self, required, u"الحساب"_s, u"الرصيد"_s, notes);
    if (!opened || !self)
        co_return;
    const PickedSpreadsheet *picked = &opened->picked;
    const SpreadsheetHeaderMatch *header = &opened->header;

    const std::optional<QList<QVariantMap>> students = co_await importSchoolStudents(self, schoolId);
    // Matching is impossible without the students, so a failed read ends the import here; its
    // message has already been shown.
    if (!self || !students)
        co_return;
    // Pairs rows with students and counts the rest as unmatched, ambiguous or invalid. Only the
    // pairs go on to the save, so an ambiguous name changes no student's balance.
    const BalanceRowsReading reading = Service::readBalanceRows(*header, *students);
    if (reading.pairs.isEmpty()) {
        const QStringList lines{u"غير مطابق: "_s + QString::number(reading.unmatched),
                                u"أسماء مكررة/غامضة: "_s + QString::number(reading.ambiguous),
                                u"أرصدة غير صالحة: "_s + QString::number(reading.invalid)};
        co_await _showImportResult(self, lines, u"لا توجد أرصدة قابلة للاستيراد"_s, reading.notes);
        co_return;
    }

    const QString count = QString::number(reading.pairs.size());
    const QString body = QStringList{
        u"الملف: "_s + picked->name,
        u"الصفحة: "_s + header->sheet.name,
        QString(),
        u"تمت مطابقة "_s + count + u" اسم مع الطلاب الموجودين."_s,
        u"سيتم اعتماد قيمة "_s + quotedImportWord(u"الرصيد"_s) + u" كمبلغ متبقٍ حالي للطالب."_s,
        u"لن يتم إنشاء دفعات وهمية أو وصولات بتاريخ اليوم."_s,
        u"رقم الحساب وآخر حركة وآخر تسديد سيتم تجاهلها."_s,
    }.join(u'\n');
    const bool confirmed = co_await _confirmSpreadsheetImport(this, u"استيراد "_s + count + u" رصيد"_s, body,
                                                              u"استيراد الأرصدة السابقة"_s);
    if (!self || !confirmed)
        co_return;

    // Three lists in step: the document to change, the fields to merge into it and the name to
    // report. An index must mean the same student in all of them, or a balance would land on
    // someone else's record.
    QStringList ids;
    QList<QVariantMap> data;
    QStringList labels;
    for (const auto &[row, student] : reading.pairs) {
        ids << RecordText::documentId(student);
        // The fields are built from the stored student as well as the row, using the copy read
        // before the confirmation.
        data << Service::legacyBalanceFields(student, row, picked->name);
        labels << row.accountName;
    }

    QPointer<QDialog> progress = openImportProgress(this, u"جاري ربط الأرصدة بالطلاب..."_s);
    SpreadsheetSaveResult saved;
    try {
        co_await _runWithImportProgressPause();
        // This merge into the matched student documents is the one write the method asks for; it
        // adds no payment or receipt record.
        saved = co_await Service::mergeInGroups(kImportStudentsCollection, ids, data, labels);
    } catch (const std::exception &error) {
        closeImportProgress(progress);
        qDebug().noquote() << "SchoolAccountsPage: balance import stopped:" << error.what();
        importBar(self, u"تعذر إكمال الاستيراد: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    // As in the name import, the modal dialog is closed whether or not the page still exists, and
    // only then is the page checked.
    closeImportProgress(progress);
    if (!self)
        co_return;

    // The first figure counts the saves that succeeded, not the pairs confirmed, so it can be
    // lower than the number on the confirm button when some saves fail.
    const QStringList lines{u"تم تحديث الرصيد: "_s + QString::number(saved.saved) + u" طالب"_s,
                            u"غير مطابق: "_s + QString::number(reading.unmatched),
                            u"أسماء مكررة/غامضة: "_s + QString::number(reading.ambiguous),
                            u"أرصدة غير صالحة: "_s + QString::number(reading.invalid),
                            u"أخطاء الحفظ: "_s + QString::number(saved.errors.size())};
    co_await _showImportResult(self, lines, u"نتيجة استيراد الأرصدة السابقة"_s, reading.notes + saved.errors);
}
