#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QWidget;

// Fills a roster section with students from a class list (PDF, .xlsx or .xls) and keeps the students
// of a section numbered in alphabetical order. Names are matched by their own normal form, which is
// not the student editor's: it folds letter case and removes more marks, and keeps the tatweel.
//
// A file is read by what it is, not only by its name: a zip is read as .xlsx, a compound file as
// .xls and "%PDF-" as a PDF, whatever the extension says; the extension decides the rest.
class StudentImportService
{
public:
    // A file the user picked. A file over maxFileBytes is not read: its size comes in unreadSize.
    struct PickedFile
    {
        QString name;
        QByteArray bytes;
        qint64 unreadSize = 0;
    };
    // Nothing when the user cancels; throws NorvoError when the file cannot be read at all.
    using FilePicker = std::function<std::optional<PickedFile>(QWidget *context)>;

    static constexpr qint64 maxFileBytes = 20LL << 20;

    // What a class list gives: the cleaned, sorted names, and the headings of the other columns of
    // the heading row that hold values, which the import does not take (a PDF names none).
    struct ClassList
    {
        QStringList names;
        QStringList ignoredColumns;
    };

    // Picks a file, reviews the names with the user and adds those the section does not hold yet,
    // then renumbers the section. Returns how many were added (0 when cancelled or nothing was new).
    // Failures of reading the section's students, adding or renumbering reach the caller.
    static QCoro::Task<int> importStudents(QWidget *context, QVariantMap section, QString sectionId);
    // The cleaned, sorted names of a picked file; nothing when no file was chosen or reading failed.
    static QCoro::Task<std::optional<QStringList>> pickStudentNames(QWidget *context);
    // The same, with the columns the import leaves out.
    static QCoro::Task<std::optional<ClassList>> pickClassList(QWidget *context);
    // Numbers the section's students 1, 2, 3 … by their normalised full name, all with one updatedAt.
    static QCoro::Task<> renumberAlphabetically(QString sectionId);

    // The matching form of a name or heading.
    static QString normalize(const QString &text);

    // One file from the installed picker, else from the file dialog with this title and filter
    // ("Excel (*.xlsx *.xls)"). Nothing when cancelled; throws NorvoError when it cannot be opened.
    static std::optional<PickedFile> pickFile(QWidget *context, const QString &title, const QString &filter);
    // Replaces the file dialog (tests); an empty picker puts the dialog back.
    static void setFilePicker(FilePicker picker);

    // The steps of reading a file, each on its own.
    // The cleaned names of a file by its name and bytes. Throws NorvoError with a message fit to
    // follow "تعذر تحليل الملف: ".
    static QStringList namesFromFile(const QString &fileName, const QByteArray &bytes);
    static ClassList classListFromFile(const QString &fileName, const QByteArray &bytes);
    // The name column under the first heading of the first sheet that has one, cleaned; each sheet
    // is rows of cell values.
    static QStringList namesFromSheets(const QList<QList<QVariantList>> &sheets);
    static ClassList classListFromSheets(const QList<QList<QVariantList>> &sheets);
    // The lines under the first heading line of a PDF, cleaned; the lines as NorvoPdfReader's
    // textLines() gives them.
    static QStringList extractFromPdf(const QByteArray &pdf);
    static QString withoutLeadingNumbering(const QString &text);
    static bool isNameHeader(const QString &text);
    static QStringList cleanNames(const QStringList &entries);
    static bool looksLikeStudentName(const QString &entry);

private:
    StudentImportService() = delete;
};
