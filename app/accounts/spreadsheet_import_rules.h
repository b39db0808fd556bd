#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// One sheet of a chosen workbook as rows of cleaned cell texts. Rows need not have equal lengths;
// a row's number as the user sees it is its position in rows counted from 1.
struct ImportedSpreadsheetSheet
{
    QString name;
    QList<QStringList> rows;

    bool operator==(const ImportedSpreadsheetSheet &) const = default;
};

// Where the header row of an import stands: its sheet, its position in the sheet's rows (from 0)
// and the column of each kind it names (from 0).
struct SpreadsheetHeaderMatch
{
    ImportedSpreadsheetSheet sheet;
    int headerRow = 0;
    QHash<QString, int> columns;

    // The trimmed text of the kind's column in a row; empty when the header lacks the kind or the
    // row ends before it.
    QString cellOf(const QStringList &row, const QString &kind) const;
};

// The pure readings of the accounts department's spreadsheet imports: workbooks into sheets of
// texts, the header and its columns, grades and balances.
class SpreadsheetImportRules
{
public:
    // The column kinds a heading can name.
    static inline const QString kName = QStringLiteral("name");
    static inline const QString kAccount = QStringLiteral("account");
    static inline const QString kGrade = QStringLiteral("grade");
    static inline const QString kPhone = QStringLiteral("phone");
    static inline const QString kAddress = QStringLiteral("address");
    static inline const QString kBalance = QStringLiteral("balance");

    // Rows searched for the header in each sheet.
    static constexpr int headerSearchRows = 40;

    // The sheets of a file by its name: "xlsx" after the last "." (any case) goes to the .xlsx
    // reader, anything else to the legacy reader. Throws NorvoError carrying the reader's own
    // message, or "ملف Excel لا يحتوي على صفحات قابلة للقراءة" for a workbook without sheets.
    static QList<ImportedSpreadsheetSheet> decodeWorkbook(const QString &fileName, const QByteArray &bytes);
    // Throw NorvoError with the reader's message.
    static QList<ImportedSpreadsheetSheet> _decodeModernXlsx(const QByteArray &bytes);
    static QList<ImportedSpreadsheetSheet> _decodeLegacyXls(const QByteArray &bytes);

    // Trimmed text of a value; a whole number written as a real one loses its ".0"; no-break
    // spaces and runs of white space become one blank. Nothing gives "".
    static QString _cleanSpreadsheetCell(const QVariant &value);

    // The first row (of the first 40 of each sheet, sheets in order) that names every required kind.
    static std::optional<SpreadsheetHeaderMatch> _findSpreadsheetHeader(const QList<ImportedSpreadsheetSheet> &sheets,
                                                                        const QSet<QString> &required);
    static std::optional<QString> _spreadsheetColumnKind(const QString &cellText);
    static QString _normalizeSpreadsheetHeader(const QString &cellText);

    // The one defined grade the text names: equal, else the only one containing or contained,
    // else the only one of the same ordinal. An ambiguous text gives nothing.
    static std::optional<QString> _resolveImportedGrade(const QString &gradeText, const QStringList &definedGrades);
    // 1 to 6 from a digit or an ordinal word, stage words aside.
    static std::optional<int> _gradeOrdinal(const QString &gradeText);
    // Arabic-Indic and Eastern Arabic-Indic digits as 0 to 9.
    static QString _latinDigits(const QString &text);

    // A balance cell as an amount of 0 or more: separators, "دينار" and "د.ع" ignored.
    static std::optional<double> _parseImportedBalance(const QString &text);
    // A totals row's account name ("المجموع", "الاجمالي", ...), compared normalised.
    static bool _looksLikeSummaryName(const QString &accountName);

private:
    SpreadsheetImportRules() = delete;
};
