/*
 * Reads a class list from a PDF or Excel file and files the names as students of a section.
 * importStudents runs the whole path: pickClassList picks and reads the file, reviewDialog asks
 * the user to confirm, names the section already holds are dropped, the rest are added, and
 * renumberAlphabetically numbers the section. Both Excel formats become the same rows of cells, so
 * one search serves them; a PDF is searched line by line. Names are compared and sorted in their
 * normalize form but stored as written.
 */
#include "school/student_import_service.h"

#include "dovrane_theme.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/arabic_text_fold.h"
#include "utils/record_text.h"
#include "xls_reader_base.h"
#include "xlsx/xlsx_error.h"
#include "xlsx/xlsx_workbook.h"

#include <QDebug>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString studentsCollection = u"students"_s;
const QString parseFailure = u"تعذر تحليل الملف: "_s;

// Holds the one picker shared by the whole process. It starts empty, and pickFile takes that to
// mean the file dialog.
StudentImportService::FilePicker &importFilePicker()
{
    static StudentImportService::FilePicker picker;
    return picker;
}

// Has three outcomes: nullopt when the user cancels, a file with its bytes, or a file with no
// bytes and unreadSize set when it is over the limit. pickClassList needs the last one to report
// the size instead of treating the file as empty.
std::optional<StudentImportService::PickedFile> dialogPicker(QWidget *context, const QString &title,
                                                            const QString &filter)
{
    const QString path = NorvoWidgetKit::pickFile(context, title, filter);
    if (path.isEmpty())
        return std::nullopt;
    StudentImportService::PickedFile picked;
    picked.name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "StudentImportService:" << path << file.errorString();
        throw NorvoError(u"تعذر فتح الملف المختار"_s);
    }
    // Refused before reading; a file that grows meanwhile is cut one byte past the limit.
    if (file.size() > StudentImportService::maxFileBytes) {
        picked.unreadSize = file.size();
        return picked;
    }
    // Asking for one byte more than the limit tells a file of exactly the limit, which is
    // accepted, from one that grew after the size check.
    picked.bytes = file.read(StudentImportService::maxFileBytes + 1);
    if (picked.bytes.size() > StudentImportService::maxFileBytes) {
        picked.unreadSize = picked.bytes.size();
        picked.bytes.clear();
    }
    return picked;
}

enum class FileKind { Pdf, Xlsx, Xls };

// The signature first, so that a renamed file still reads; the extension for everything else.
FileKind kindOf(const QString &fileName, const QByteArray &bytes)
{
    static const QByteArray ole2 = QByteArray::fromHex("D0CF11E0A1B11AE1");
    if (bytes.startsWith("%PDF-"))
        return FileKind::Pdf;
    if (bytes.startsWith("PK\x03\x04"))
        return FileKind::Xlsx;
    if (bytes.startsWith(ole2))
        return FileKind::Xls;
    // Without a known signature or extension the file counts as Xlsx, so it is that reader which
    // accepts or refuses it. A name with no dot ends up there too.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    if (extension == u"pdf"_s)
        return FileKind::Pdf;
    if (extension == u"xls"_s)
        return FileKind::Xls;
    return FileKind::Xlsx;
}

// A cell's value as the user sees it: whole numbers without ".0".
QString cellText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        // Below 2^53 a double holds every whole number exactly, so the cast loses nothing. Writing
        // it as an integer also keeps a long number, such as a phone number, from coming out in
        // exponent form. 12.5 fails the trunc test and keeps its fraction.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9007199254740992.0)
            return QString::number(qlonglong(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? u"true"_s : u"false"_s;
    return value.toString();
}

QList<QList<QVariantList>> xlsxSheets(const QByteArray &bytes)
{
    const XlsxWorkbook workbook = XlsxWorkbook::fromBytes(bytes);
    QList<QList<QVariantList>> sheets;
    for (const XlsxSheet &sheet : workbook.sheets())
        sheets.append(sheet.rows);
    return sheets;
}

// Turns the sparse cell maps into dense rows, so that a list index equals the row or column number
// in the sheet. classListFromSheets relies on this to read straight down a column.
QList<QList<QVariantList>> xlsSheets(const QByteArray &bytes)
{
    const XlsReader reader = XlsReader::fromBytes(bytes);
    QList<QList<QVariantList>> sheets;
    for (int i = 0; i < reader.sheetCount(); ++i) {
        const XlsSheet sheet = reader.sheet(i);
        QList<QVariantList> rows;
        for (auto row = sheet.cells.cbegin(); row != sheet.cells.cend(); ++row) {
            // Empty rows must be skipped because lastKey below needs at least one cell.
            if (row.key() < 0 || row.value().isEmpty())
                continue;
            // Rows without cells stay as empty lists: with cells only in rows 0 and 3, the result
            // has four rows and rows 1 and 2 are empty.
            if (row.key() >= rows.size())
                rows.resize(row.key() + 1);
            QVariantList &cells = rows[row.key()];
            // Sized by the last column used: cells in columns 1 and 4 give five entries, and 0, 2
            // and 3 stay invalid variants, which cellText turns into empty text.
            cells.resize(row.value().lastKey() + 1);
            for (auto cell = row.value().cbegin(); cell != row.value().cend(); ++cell) {
                if (cell.key() >= 0)
                    cells[cell.key()] = cell.value().value;
            }
        }
        sheets.append(std::move(rows));
    }
    return sheets;
}

bool isNeverAName(const QString &normalized)
{
    // The words must be written here as normalize leaves them, for example with a final haa in
    // place of taa marbuta. A word in its usual spelling might never match.
    static const QSet<QString> words{
        u"اسم الطالب"_s, u"الاسم"_s, u"الطلاب"_s, u"التسلسل"_s, u"الصف"_s,
        u"الشعبه"_s,     u"المدرسه"_s, u"الماده"_s, u"كشف اسماء الطلاب"_s,
    };
    return words.contains(normalized);
}

bool isArabicBlock(QChar c)
{
    return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF;
}

// A column heading that numbers the rows: nothing is lost by leaving it out.
bool isSerialHeading(const QString &heading)
{
    // Compared after normalize and without full stops, so "ت." is found as "ت". A heading missing
    // from this set is reported to the user as a column left out.
    static const QSet<QString> words{u"ت"_s, u"م"_s, u"#"_s, u"ر"_s, u"رقم"_s, u"الرقم"_s, u"تسلسل"_s, u"التسلسل"_s, u"no"_s};
    QString plain = StudentImportService::normalize(heading);
    plain.remove(u'.');
    return words.contains(plain.trimmed());
}


// Builds the dialog without running it. The ignored text names the columns that are not imported,
// and its label is left out when the text is empty.
QDialog *reviewDialog(QWidget *context, const QStringList &names, const QString &ignored)
{
    QDialog *dialog = NorvoDialogs::create(context, u"استيراد %1 طالب"_s.arg(names.size()), u"studentImportDialog"_s);
    // The cast is unchecked, so this depends on NorvoDialogs::create giving the dialog a
    // QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *hint = new QLabel(u"راجع الأسماء قبل الحفظ:"_s, dialog);
    hint->setObjectName(u"studentImportHint"_s);
    QFont bold = hint->font();
    bold.setBold(true);
    hint->setFont(bold);
    layout->addWidget(hint);
    if (!ignored.isEmpty()) {
        auto *left = new QLabel(u"تُستورد الأسماء وحدها، ولن تُستورد الأعمدة: "_s + ignored, dialog);
        left->setObjectName(u"studentImportIgnored"_s);
        left->setWordWrap(true);
        // The headings come from the file. By default a QLabel guesses the format, and a heading
        // that looks like markup would not show as written.
        left->setTextFormat(Qt::PlainText);
        layout->addWidget(left);
    }

    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"studentImportNames"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    const QString navy = QColor(DovraneTheme::navy).name();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0) {
            auto *divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(u"color: #E3E8EE;"_s);
            rows->addWidget(divider);
        }
        auto *row = new QWidget(list);
        row->setObjectName(u"studentImportName%1"_s.arg(i + 1));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        auto *number = new QLabel(QString::number(i + 1), row);
        number->setObjectName(u"studentImportNumber"_s);
        // The radius of 13 below is half of this side, which makes the badge a circle. Change the
        // two together.
        number->setFixedSize(26, 26);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(u"background-color: %1; color: white; border-radius: 13px; font-size: 11px;"_s.arg(navy));
        auto *name = new QLabel(names.at(i), row);
        name->setObjectName(u"studentImportNameText"_s);
        name->setTextFormat(Qt::PlainText);
        line->addWidget(number);
        line->addWidget(name, 1);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    // The whole list when it is short; a scrolling one from about eight names on.
    list->ensurePolished();
    // A list 150 high with no frame gives 158, while one 400 high is capped at 320 and scrolls.
    scroll->setMinimumHeight(std::min(list->minimumSizeHint().height() + 2 * scroll->frameWidth() + 8, 320));
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"studentImportCancel"_s);
    DovraneTheme::setVariant(cancel, u"text"_s);
    auto *confirm = new QPushButton(dialog->style()->standardIcon(QStyle::SP_DialogApplyButton), u"استيراد"_s, dialog);
    confirm->setObjectName(u"studentImportConfirm"_s);
    DovraneTheme::setVariant(confirm, u"filled"_s);
    confirm->setDefault(true);
    // The two results set here are what importStudents checks; it goes on only with Accepted.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Accepted); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    dialog->resize(440, dialog->sizeHint().height());
    return dialog;
}

} // namespace

// Gives the key used to compare and sort names, so that spellings differing only in marks, alef
// hamza or a final taa marbuta count as the same. Use it for matching and not for display, since
// it changes the letters.
QString StudentImportService::normalize(const QString &text)
{
    using F = ArabicTextFold;
    static constexpr F::Rule rule{F::Drop::Harakat | F::Drop::OtherMarks,
                                  F::Fold::AlefHamza | F::Fold::AlefMaqsura | F::Fold::TaaMarbuta,
                                  F::Blanks::AsciiRuns, false, true, true};
    return F::apply(text, rule);
}

// Renumbers the whole section and not just new students, so existing numbers can change. If the
// section holds "باسم علي" as 1 and "احمد علي" is added, احمد becomes 1 and باسم 2. The id is
// taken by value because the coroutine still needs it after its first wait.
QCoro::Task<> StudentImportService::renumberAlphabetically(QString sectionId)
{
    QVariantMap filter;
    filter.insert(u"sectionId"_s, sectionId);
    QList<QVariantMap> students = co_await NorvoDocumentStore::where(studentsCollection, filter);
    if (students.isEmpty())
        co_return;
    QList<QPair<QString, QVariantMap>> keyed;
    keyed.reserve(students.size());
    // The braces evaluate from left to right, so the name is read before the record is moved away.
    for (QVariantMap &student : students)
        keyed.append({normalize(RecordText::of(student, u"fullName"_s)), std::move(student)});
    // A section may already hold two students with the same normalised name. The stable sort keeps
    // those in the order the store returned them.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const QString now = NorvoClock::isoNow();
    // Numbers start at 1. If the second of three records has no id, the others still get 1 and 3.
    for (qsizetype i = 0; i < keyed.size(); ++i) {
        const QString id = RecordText::of(keyed[i].second, u"_documentId"_s);
        if (id.isEmpty())
            continue; // keeps its place in the count
        QVariantMap fields;
        fields.insert(u"studentNumber"_s, int(i + 1));
        fields.insert(u"updatedAt"_s, now);
        co_await NorvoDocumentStore::set(studentsCollection, id, std::move(fields), true);
    }
}


// A picker that has been set replaces the dialog completely and receives only the context, without
// the title or filter.
std::optional<StudentImportService::PickedFile> StudentImportService::pickFile(QWidget *context, const QString &title,
                                                                              const QString &filter)
{
    const FilePicker &picker = importFilePicker();
    return picker ? picker(context) : dialogPicker(context, title, filter);
}

// Passing an empty picker brings the file dialog back.
void StudentImportService::setFilePicker(FilePicker picker)
{
    importFilePicker() = std::move(picker);
}

// Removes digits, Latin or Arabic-Indic, at the start together with the punctuation and blanks
// after them: "12- علي حسن" becomes "علي حسن". Text that does not start with a number comes back
// unchanged, and a number alone leaves an empty string.
QString StudentImportService::withoutLeadingNumbering(const QString &text)
{
    static const QRegularExpression numbering(u"^\\s*[0-9\u0660-\u0669]+\\s*[-.):\u060C]*\\s*"_s);
    QString out = text;
    return out.remove(numbering);
}

// The whole text must be the heading, apart from numbering in front. "1. الاسم" matches, but "اسم
// المدرسة" does not, since it only begins with the word.
bool StudentImportService::isNameHeader(const QString &text)
{
    const QString heading = normalize(withoutLeadingNumbering(text.trimmed()));
    // "الاسم" too: the heading most class lists carry, and the one the school's other imports ask for.
    return heading == u"اسم الطالب"_s || heading == u"الطالب"_s || heading == u"اسم"_s || heading == u"الاسم"_s;
}

// Expects text already cleaned by cleanNames, because parts are split only at plain blanks. "علي
// حسن" passes with 7 characters and 2 parts; "محمد" is too short and has a single part.
bool StudentImportService::looksLikeStudentName(const QString &entry)
{
    if (entry.size() < 5 || entry.size() > 80)
        return false;
    if (isNeverAName(normalize(entry)))
        return false;
    qsizetype parts = 0;
    for (const QString &part : entry.split(u' ')) {
        if (!part.trimmed().isEmpty())
            ++parts;
    }
    if (parts < 2 || parts > 7)
        return false;
    // Latin letters and the digits 0 to 9 fail here, so "محمد 2" is refused although its length
    // and its two parts are accepted.
    return std::all_of(entry.cbegin(), entry.cend(),
                       [](QChar c) { return isArabicBlock(c) || c.isSpace() || c == u'-'; });
}

// Cleans, filters, removes duplicates and sorts in one pass over the raw texts. Anything that does
// not look like a name is dropped silently, which lets callers pass everything found below a
// heading, footers included.
QStringList StudentImportService::cleanNames(const QStringList &entries)
{
    static const QRegularExpression spaces(u"\\s+"_s);
    QList<QPair<QString, QString>> kept; // normalised form, written form
    QSet<QString> seen;
    for (const QString &entry : entries) {
        // The numbering goes first and the blanks are joined next, so the length and part limits
        // are applied to the name alone.
        const QString cleaned = withoutLeadingNumbering(entry).replace(spaces, u" "_s).trimmed();
        if (!looksLikeStudentName(cleaned))
            continue;
        const QString key = normalize(cleaned);
        if (seen.contains(key))
            continue; // the first written form wins
        seen.insert(key);
        kept.append({key, cleaned});
    }
    // The keys are unique by now, so the order is fully determined and a stable sort is not
    // needed.
    std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList names;
    names.reserve(kept.size());
    for (const auto &name : kept)
        names << name.second;
    return names;
}

QStringList StudentImportService::namesFromSheets(const QList<QList<QVariantList>> &sheets)
{
    return classListFromSheets(sheets).names;
}

// Searches sheet by sheet, row by row and cell by cell, and the first name heading found decides
// the result. Title rows above it are passed over. Later headings and sheets are not read, even if
// no name is found under the first one.
StudentImportService::ClassList StudentImportService::classListFromSheets(const QList<QList<QVariantList>> &sheets)
{
    for (const QList<QVariantList> &rows : sheets) {
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QVariantList &cells = rows.at(r);
            for (qsizetype column = 0; column < cells.size(); ++column) {
                if (!isNameHeader(cellText(cells.at(column)).trimmed()))
                    continue;
                // Collects the non-empty texts of one column below the heading row. Rows may
                // differ in length, so a row that ends before this column is skipped.
                const auto textsUnder = [&](qsizetype at) {
                    QStringList texts;
                    for (qsizetype below = r + 1; below < rows.size(); ++below) {
                        if (at >= rows.at(below).size())
                            continue;
                        const QString text = cellText(rows.at(below).at(at)).trimmed();
                        if (!text.isEmpty())
                            texts << text;
                    }
                    return texts;
                };
                ClassList list;
                list.names = cleanNames(textsUnder(column));
                // Lists the columns whose content would be lost. With the headings "ت", "الاسم",
                // "الهاتف" and "ملاحظات", where nothing is written under the last, only "الهاتف"
                // is listed.
                for (qsizetype other = 0; other < cells.size(); ++other) {
                    const QString heading = cellText(cells.at(other)).trimmed();
                    if (other != column && !heading.isEmpty() && !isSerialHeading(heading)
                        && !textsUnder(other).isEmpty())
                        list.ignoredColumns << heading;
                }
                return list;
            }
        }
    }
    // With no name heading in any sheet the list stays empty; no column is guessed.
    return {};
}

QStringList StudentImportService::extractFromPdf(const QByteArray &pdf)
{
    // The reader hands the lines as they show, in reading order, marks on their letters.
    const QStringList lines = NorvoPdfReader(pdf).textLines();
    // The heading must fill its line on its own. Every line after the first such heading goes to
    // cleanNames, which drops page titles and other text that fails its tests.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isNameHeader(lines.at(i)))
            return cleanNames(lines.mid(i + 1));
    }
    return {};
}

QStringList StudentImportService::namesFromFile(const QString &fileName, const QByteArray &bytes)
{
    return classListFromFile(fileName, bytes).names;
}

// Turns the readers' own exceptions and a failed allocation into NorvoError with a text for the
// user, so pickClassList has one type to catch. A new reader needs its error type added here.
StudentImportService::ClassList StudentImportService::classListFromFile(const QString &fileName,
                                                                        const QByteArray &bytes)
{
    try {
        switch (kindOf(fileName, bytes)) {
        case FileKind::Pdf:
            // A PDF gives lines without columns, so there are no ignored columns to report.
            return {extractFromPdf(bytes), {}};
        case FileKind::Xls:
            return classListFromSheets(xlsSheets(bytes));
        case FileKind::Xlsx:
            return classListFromSheets(xlsxSheets(bytes));
        }
    } catch (const XlsxError &e) {
        throw NorvoError(e.message());
    } catch (const NorvoPdfError &e) {
        throw NorvoError(e.message());
    } catch (const XlsError &e) {
        // Its messages are English: the user gets ours.
        qDebug().noquote() << "StudentImportService:" << fileName << e.message();
        throw NorvoError(u"ملف Excel القديم (xls) تالف أو بصيغة غير مدعومة"_s);
    } catch (const std::bad_alloc &) {
        throw NorvoError(u"الملف أكبر من أن يُقرأ"_s);
    }
    // Each kind returns inside the switch; this only gives the function a value at its end.
    return {};
}

// Keeps the difference made by pickClassList: nullopt means no usable file, an empty list means a
// file that was read but held no names.
QCoro::Task<std::optional<QStringList>> StudentImportService::pickStudentNames(QWidget *context)
{
    const std::optional<ClassList> list = co_await pickClassList(context);
    if (!list)
        co_return std::nullopt;
    co_return list->names;
}

// Returns nullopt when the user cancels, the file is too large or it cannot be read. A file that
// was read without finding names still returns a list, an empty one. Except for a cancel, the user
// has been told by then, so callers need no message of their own.
QCoro::Task<std::optional<StudentImportService::ClassList>> StudentImportService::pickClassList(QWidget *context)
{
    // The bars belong to the calling screen: none once it is gone.
    const QPointer<QWidget> screen(context);
    // A QPointer is null both for a context that was never given and for one since destroyed. This
    // flag tells them apart, and only the second silences the bars.
    const bool hasScreen = context != nullptr;
    const auto shown = [&] { return !hasScreen || !screen.isNull(); };
    const auto bar = [&](const QString &text) {
        if (shown())
            NorvoSnackBar::show(screen.data(), text);
    };

    std::optional<PickedFile> file = pickFile(context, u"اختيار قائمة الطلاب"_s, u"قوائم الطلاب (*.pdf *.xlsx *.xls)"_s);
    if (!file)
        co_return std::nullopt;
    // A refused file has no bytes, so its size comes from unreadSize. Bytes from a picker set with
    // setFilePicker are measured here as well and fall under the same limit.
    const qint64 size = file->unreadSize > 0 ? file->unreadSize : file->bytes.size();
    if (size > maxFileBytes) {
        // Shifting by 20 divides by 1048576, so a limit of 10485760 bytes would show as 10.
        bar(parseFailure + u"حجم الملف أكبر من الحد المسموح (%1 ميغابايت)"_s.arg(maxFileBytes >> 20));
        co_return std::nullopt;
    }
    ClassList list;
    try {
        list = classListFromFile(file->name, file->bytes);
    } catch (const NorvoError &e) {
        qDebug().noquote() << "StudentImportService:" << file->name << e.message();
        bar(parseFailure + e.message());
        co_return std::nullopt;
    }
    if (list.names.isEmpty())
        bar(u"لم يتم العثور على أسماء طلاب واضحة داخل الملف"_s);
    co_return list;
}

// Returns how many students were added, and 0 for a cancel, an unusable file or names that are
// already there. The screen may be closed during a wait: before the confirmation is handled that
// stops the import, afterwards the writes go on and only the bars are left out.
QCoro::Task<int> StudentImportService::importStudents(QWidget *context, QVariantMap section, QString sectionId)
{
    const QPointer<QWidget> screen(context);
    const bool hasScreen = context != nullptr;
    const auto shown = [&] { return !hasScreen || !screen.isNull(); };

    const std::optional<ClassList> list = co_await pickClassList(context);
    if (!list || list->names.isEmpty() || !shown())
        co_return 0;
    // Points into list, which lives in the coroutine frame until the end, so it stays valid across
    // the waits below.
    const QStringList *picked = &list->names;
    // The headings of the columns left out, for the review and the result.
    const QString ignored = list->ignoredColumns.join(u"، "_s);

    const int answer = co_await NorvoDialogs::run(reviewDialog(screen.data(), *picked, ignored));
    if (answer != QDialog::Accepted || !shown())
        co_return 0;

    QVariantMap filter;
    filter.insert(u"sectionId"_s, sectionId);
    // Read after the review, so that students added while the dialog was open are taken into
    // account.
    const QList<QVariantMap> existing = co_await NorvoDocumentStore::where(studentsCollection, filter);
    QSet<QString> held;
    for (const QVariantMap &student : existing)
        held.insert(normalize(RecordText::of(student, u"fullName"_s)));
    QStringList fresh;
    // Comparing normalised forms keeps a student from being added again under another spelling.
    // Duplicates within the file were already removed by cleanNames.
    for (const QString &name : *picked) {
        if (!held.contains(normalize(name)))
            fresh << name;
    }
    if (fresh.isEmpty()) {
        if (shown())
            NorvoSnackBar::show(screen.data(), u"كل الأسماء موجودة مسبقاً"_s);
        co_return 0;
    }

    static const QStringList copied{u"gradeId"_s, u"gradeName"_s, u"schoolId"_s, u"schoolName"_s,
                                    u"subject"_s, u"teacherId"_s, u"teacherName"_s};
    // Holds what the new students share, the section's details included. Each one gets a copy with
    // its own fullName.
    QVariantMap base;
    for (const QString &key : copied)
        base.insert(key, RecordText::of(section, key));
    base.insert(u"sectionId"_s, sectionId);
    base.insert(u"sectionName"_s, RecordText::of(section, u"name"_s));
    base.insert(u"studentNumber"_s, QString()); // the renumbering below gives it
    base.insert(u"note"_s, QString());
    base.insert(u"tuitionFee"_s, 0);
    base.insert(u"tuitionPaid"_s, 0);
    base.insert(u"tuitionRemaining"_s, 0);
    const QString now = NorvoClock::isoNow();
    base.insert(u"createdAt"_s, now);
    base.insert(u"updatedAt"_s, now);
    // Each add is awaited before the next one starts, so the renumbering below begins only after
    // the last add has finished.
    for (const QString &name : fresh) {
        QVariantMap student = base;
        student.insert(u"fullName"_s, name);
        co_await NorvoDocumentStore::add(studentsCollection, std::move(student));
    }

    co_await renumberAlphabetically(sectionId);
    // Counts the students added and not the names reviewed: 30 names of which 5 were already held
    // give 25.
    const int added = int(fresh.size());
    if (shown())
        NorvoSnackBar::show(screen.data(), u"تم استيراد %1 طالب وترتيبهم أبجدياً"_s.arg(added)
                                               + (ignored.isEmpty() ? QString() : u"، ولم تُستورد الأعمدة: "_s + ignored));
    co_return added;
}
