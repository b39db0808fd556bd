/*
 * Reads Excel workbooks into sheets of plain text and works out what the cells mean. Bytes go
 * through one of two readers, chosen by file extension, and both end in the same cell cleaning, so
 * later steps need not know the format. The header search then maps column kinds to positions, and
 * data rows are read through that map. Grade and balance texts are interpreted on their own, with
 * an empty optional for what cannot be settled. Words are compared after
 * TuitionAccountsText::_normalize on both sides; the built-in word lists are normalised once and
 * kept for later calls.
 */
#include "accounts/spreadsheet_import_rules.h"

#include "biff/xls_cell.h"
#include "services/norvo_error.h"
#include "utils/tuition_accounts_text.h"
#include "xls_reader_base.h"
#include "xlsx/xlsx_error.h"
#include "xlsx/xlsx_workbook.h"

#include <QRegularExpression>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Rules = SpreadsheetImportRules;

// One heading word and the column kind it stands for. The whole flag keeps short words from
// catching longer headings: "الحساب" must match entirely, so "رصيد الحساب" is left for the balance
// rule further down.
struct SpreadsheetHeadingRule
{
    bool whole; // the heading equals the word; else it contains it
    QString word;
    QString kind;
};

// In the order they are tried; the words in their normalised form.
const QList<SpreadsheetHeadingRule> &spreadsheetHeadingRules()
{
    static const QList<SpreadsheetHeadingRule> rules = [] {
        // The first match wins, so a broad word must come after the more exact rules it could
        // shadow, or have whole set.
        const QList<SpreadsheetHeadingRule> written{
            {true, u"الاسم"_s, Rules::kName},
            {true, u"اسم"_s, Rules::kName},
            {false, u"اسم الطالب"_s, Rules::kName},
            {false, u"اسم التلميذ"_s, Rules::kName},
            {true, u"الحساب"_s, Rules::kAccount},
            {true, u"اسم الحساب"_s, Rules::kAccount},
            {false, u"حساب الطالب"_s, Rules::kAccount},
            {true, u"الصف"_s, Rules::kGrade},
            {false, u"الصف الدراسي"_s, Rules::kGrade},
            {true, u"المرحلة"_s, Rules::kGrade},
            {false, u"المرحلة الدراسية"_s, Rules::kGrade},
            {false, u"الهاتف"_s, Rules::kPhone},
            {false, u"التلفون"_s, Rules::kPhone},
            {false, u"الموبايل"_s, Rules::kPhone},
            {false, u"رقم ولي الأمر"_s, Rules::kPhone},
            {false, u"هاتف ولي الأمر"_s, Rules::kPhone},
            {true, u"العنوان"_s, Rules::kAddress},
            {false, u"عنوان الطالب"_s, Rules::kAddress},
            {false, u"عنوان السكن"_s, Rules::kAddress},
            {true, u"السكن"_s, Rules::kAddress},
            {true, u"الرصيد"_s, Rules::kBalance},
            {false, u"الرصيد الحالي"_s, Rules::kBalance},
            {false, u"رصيد الحساب"_s, Rules::kBalance},
        };
        QList<SpreadsheetHeadingRule> normalised;
        // The words pass through the same normalising as the headings; a word left as written
        // might not match its own heading.
        for (const SpreadsheetHeadingRule &rule : written)
            normalised.append({rule.whole, TuitionAccountsText::_normalize(rule.word), rule.kind});
        return normalised;
    }();
    return rules;
}

QStringList normalisedWords(std::initializer_list<QString> words)
{
    QStringList out;
    for (const QString &word : words)
        out << TuitionAccountsText::_normalize(word);
    return out;
}

// Whole and between 1 and 6, else nothing.
std::optional<int> spreadsheetOrdinalNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The range is checked on the double, before the cast: "3.0" gives 3, while "2.5", "0" and "7"
    // give nothing.
    if (!ok || !std::isfinite(value) || value != std::floor(value) || value < 1 || value > 6)
        return std::nullopt;
    return static_cast<int>(value);
}

ImportedSpreadsheetSheet legacySheetRows(const XlsSheet &sheet, const QString &name)
{
    ImportedSpreadsheetSheet imported;
    imported.name = name;
    // The declared bounds come from the file: rows and columns are built only as far as the last
    // cell inside them, so a sheet declaring the whole grid around one cell stays one cell big.
    int lastCellRow = -1;
    // lastRow and lastCol are exclusive. One cell inside the allowed columns is enough to count a
    // row, so the inner loop stops at the first.
    for (auto row = sheet.cells.cbegin(); row != sheet.cells.cend(); ++row) {
        if (row.key() < sheet.firstRow || row.key() >= sheet.lastRow)
            continue;
        for (auto cell = row->cbegin(); cell != row->cend(); ++cell) {
            if (cell.key() < sheet.lastCol) {
                lastCellRow = std::max(lastCellRow, row.key());
                break;
            }
        }
    }
    // A row without cells still gets an empty list, so the rows after it keep their positions.
    // When no cell was found, lastCellRow is still -1 and nothing is built.
    for (int r = sheet.firstRow; r <= lastCellRow; ++r) {
        QStringList texts;
        const auto row = sheet.cells.constFind(r);
        if (row != sheet.cells.cend()) {
            int lastCol = -1;
            // The last key seen is the row's highest column only because the cells are walked in
            // ascending column order.
            for (auto cell = row->cbegin(); cell != row->cend() && cell.key() < sheet.lastCol; ++cell)
                lastCol = cell.key();
            texts.reserve(lastCol + 1);
            // Columns start at 0, not at the first filled one: cells in columns 1 and 3 give four
            // texts, with blanks at 0 and 2. A column number taken from the header therefore fits
            // the other rows too.
            for (int c = 0; c <= lastCol; ++c) {
                const auto cell = row->constFind(c);
                texts << (cell == row->cend() || !cell->hasValue() ? QString()
                                                                   : Rules::_cleanSpreadsheetCell(cell->value));
            }
        }
        imported.rows.append(texts);
    }
    return imported;
}

} // namespace

QString SpreadsheetHeaderMatch::cellOf(const QStringList &row, const QString &kind) const
{
    const auto column = columns.constFind(kind);
    if (column == columns.cend() || *column < 0 || *column >= row.size())
        return {};
    return row.at(*column).trimmed();
}

QList<ImportedSpreadsheetSheet> SpreadsheetImportRules::decodeWorkbook(const QString &fileName, const QByteArray &bytes)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A name without a dot has an empty extension and so goes to the legacy reader.
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    QList<ImportedSpreadsheetSheet> sheets = extension.compare(u"xlsx"_s, Qt::CaseInsensitive) == 0
                                                 ? _decodeModernXlsx(bytes)
                                                 : _decodeLegacyXls(bytes);
    // Only the number of sheets is checked: a workbook whose sheets hold no rows passes here and
    // simply yields no header later.
    if (sheets.isEmpty())
        throw NorvoError(u"ملف Excel لا يحتوي على صفحات قابلة للقراءة"_s);
    return sheets;
}

QList<ImportedSpreadsheetSheet> SpreadsheetImportRules::_decodeModernXlsx(const QByteArray &bytes)
{
    // Only XlsxError is turned into NorvoError; other exceptions pass through unchanged.
    try {
        const XlsxWorkbook book = XlsxWorkbook::fromBytes(bytes);
        QList<ImportedSpreadsheetSheet> sheets;
        for (const XlsxSheet &sheet : book.sheets()) {
            ImportedSpreadsheetSheet imported;
            imported.name = sheet.name;
            imported.rows.reserve(sheet.rows.size());
            for (const QVariantList &row : sheet.rows) {
                QStringList texts;
                texts.reserve(row.size());
                for (const QVariant &value : row)
                    texts << _cleanSpreadsheetCell(value);
                imported.rows.append(texts);
            }
            sheets.append(imported);
        }
        return sheets;
    } catch (const XlsxError &error) {
        throw NorvoError(error.message());
    }
}

QList<ImportedSpreadsheetSheet> SpreadsheetImportRules::_decodeLegacyXls(const QByteArray &bytes)
{
    try {
        const XlsReader reader = XlsReader::fromBytes(bytes);
        const QStringList names = reader.sheetNames();
        QList<ImportedSpreadsheetSheet> sheets;
        for (int index = 0; index < reader.sheetCount(); ++index) {
            // A sheet beyond the list of names is called by its place, so index 0 becomes "Sheet
            // 1".
            const QString name = index < names.size() ? names.at(index) : u"Sheet %1"_s.arg(index + 1);
            sheets.append(legacySheetRows(reader.sheet(index), name));
        }
        return sheets;
    } catch (const XlsError &error) {
        throw NorvoError(error.message());
    }
}

QString SpreadsheetImportRules::_cleanSpreadsheetCell(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    QString text;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        text = XlsCell::numberText(value.toDouble());
        break;
    case QMetaType::Bool:
        text = value.toBool() ? u"true"_s : u"false"_s;
        break;
    default:
        text = value.toString();
    }
    text = text.trimmed();
    // Applies to text cells as well as numbers. "12.0" becomes "12", while "12.50" and "12.00"
    // stay as they are, since only a single zero after the point matches.
    static const QRegularExpression wholeAsReal(u"^-?[0-9]+\\.0$"_s);
    if (wholeAsReal.match(text).hasMatch())
        text.chop(2);
    text.replace(QChar(0x00A0), u' ');
    return text.simplified();
}

std::optional<SpreadsheetHeaderMatch>
SpreadsheetImportRules::_findSpreadsheetHeader(const QList<ImportedSpreadsheetSheet> &sheets,
                                               const QSet<QString> &required)
{
    for (const ImportedSpreadsheetSheet &sheet : sheets) {
        const int rows = static_cast<int>(std::min<qsizetype>(sheet.rows.size(), headerSearchRows));
        for (int r = 0; r < rows; ++r) {
            const QStringList &row = sheet.rows.at(r);
            QHash<QString, int> columns;
            for (int c = 0; c < row.size(); ++c) {
                const std::optional<QString> kind = _spreadsheetColumnKind(row.at(c));
                // When two columns name the same kind, the leftmost one is kept.
                if (kind && !columns.contains(*kind))
                    columns.insert(*kind, c);
            }
            bool complete = true;
            // With no required kinds, the first row looked at is accepted.
            for (const QString &kind : required)
                complete = complete && columns.contains(kind);
            // The match holds its own copy of the sheet, so it does not depend on the list passed
            // in.
            if (complete)
                return SpreadsheetHeaderMatch{sheet, r, columns};
        }
    }
    return std::nullopt;
}

std::optional<QString> SpreadsheetImportRules::_spreadsheetColumnKind(const QString &cellText)
{
    const QString heading = _normalizeSpreadsheetHeader(cellText);
    if (heading.isEmpty())
        return std::nullopt;
    for (const SpreadsheetHeadingRule &rule : spreadsheetHeadingRules()) {
        if (rule.whole ? heading == rule.word : heading.contains(rule.word))
            return rule.kind;
    }
    return std::nullopt;
}

QString SpreadsheetImportRules::_normalizeSpreadsheetHeader(const QString &cellText)
{
    QString text = cellText;
    text.remove(QChar(0xFEFF));
    static const QRegularExpression punctuation(u"[:_\\-–—/\\\\|()\\[\\]{}]+"_s);
    // Each run of these marks becomes one blank before normalising, so "رصيد_الحساب" reads as the
    // two words the heading rules know.
    text.replace(punctuation, u" "_s);
    return TuitionAccountsText::_normalize(text);
}

// Goes from strict to loose and stops as soon as a step gives a single answer. The result is the
// defined grade in its own spelling, not the imported text.
std::optional<QString> SpreadsheetImportRules::_resolveImportedGrade(const QString &gradeText,
                                                                     const QStringList &definedGrades)
{
    const QString text = TuitionAccountsText::_normalize(gradeText);
    if (text.isEmpty())
        return std::nullopt;
    QStringList normalised;
    for (const QString &grade : definedGrades)
        normalised << TuitionAccountsText::_normalize(grade);
    // If two defined grades normalise alike, the first in the list is taken.
    for (int i = 0; i < definedGrades.size(); ++i) {
        if (normalised.at(i) == text)
            return definedGrades.at(i);
    }
    QList<int> overlapping;
    for (int i = 0; i < definedGrades.size(); ++i) {
        const QString &name = normalised.at(i);
        // An empty name is skipped because each text contains the empty string, so it would
        // overlap with whatever was imported.
        if (!name.isEmpty() && (name.contains(text) || text.contains(name)))
            overlapping << i;
    }
    // Several overlaps are passed on to the ordinal step. For "الاول" with "الاول الابتدائي" and
    // "الاول المتوسط" defined, both overlap and both have ordinal 1, so the result is nothing.
    if (overlapping.size() == 1)
        return definedGrades.at(overlapping.first());
    const std::optional<int> ordinal = _gradeOrdinal(text);
    if (!ordinal)
        return std::nullopt;
    QList<int> sameOrdinal;
    for (int i = 0; i < definedGrades.size(); ++i) {
        // ordinal is set at this point, so a defined grade without one cannot match.
        if (_gradeOrdinal(definedGrades.at(i)) == ordinal)
            sameOrdinal << i;
    }
    if (sameOrdinal.size() == 1)
        return definedGrades.at(sameOrdinal.first());
    return std::nullopt;
}

std::optional<int> SpreadsheetImportRules::_gradeOrdinal(const QString &gradeText)
{
    // Digits are converted first, so that "٣" can be read as a number below.
    QString text = _latinDigits(TuitionAccountsText::_normalize(gradeText));
    // The shorter word of each pair goes first, so "الابتدائي" leaves "ال" behind: the words
    // below are matched as whole words, which that does not disturb.
    static const QStringList stageWords =
        normalisedWords({u"الصف"_s, u"مرحله"_s, u"المرحله"_s, u"ابتدائي"_s, u"الابتدائي"_s, u"متوسط"_s,
                         u"المتوسط"_s, u"اعدادي"_s, u"الاعدادي"_s});
    // A blank takes the word's place, which keeps the words on either side of it apart.
    for (const QString &word : stageWords)
        text.replace(word, u" "_s);
    text = text.simplified();
    // A number counts only when it is all that is left once the stage words are gone.
    if (const std::optional<int> number = spreadsheetOrdinalNumber(text))
        return number;
    static const QList<QStringList> ordinalWords{
        normalisedWords({u"اول"_s, u"الاول"_s, u"اولي"_s, u"الاولى"_s}),
        normalisedWords({u"ثاني"_s, u"الثاني"_s, u"ثانيه"_s, u"الثانيه"_s}),
        normalisedWords({u"ثالث"_s, u"الثالث"_s, u"ثالثه"_s, u"الثالثه"_s}),
        normalisedWords({u"رابع"_s, u"الرابع"_s, u"رابعه"_s, u"الرابعه"_s}),
        normalisedWords({u"خامس"_s, u"الخامس"_s, u"خامسه"_s, u"الخامسه"_s}),
        normalisedWords({u"سادس"_s, u"السادس"_s, u"سادسه"_s, u"السادسه"_s}),
    };
    for (int i = 0; i < ordinalWords.size(); ++i) {
        for (const QString &word : ordinalWords.at(i)) {
            // The word must have a blank or the edge of the text on both sides. "الثالث ال", left
            // after the stage word is cut, starts with "الثالث " from the list at index 2 and so
            // gives 3.
            if (text == word || text.startsWith(word + u' ') || text.endsWith(u' ' + word)
                || text.contains(u' ' + word + u' '))
                return i + 1;
        }
    }
    return std::nullopt;
}

QString SpreadsheetImportRules::_latinDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Digits stand in order within each block, so the distance from the block's zero is the
        // digit itself: U+0663 and U+06F3 both become "3".
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

std::optional<double> SpreadsheetImportRules::_parseImportedBalance(const QString &text)
{
    QString value = _latinDigits(text);
    // Thousands separators go and the Arabic decimal mark becomes a dot, so "١٬٢٥٠٫٥" ends as
    // 1250.5.
    value.remove(QChar(0x066C));
    value.remove(u',');
    value.replace(QChar(0x066B), u'.');
    value.remove(u"دينار"_s);
    // Must come before the filter below, which keeps dots: "د.ع 1500" would otherwise be read as
    // .1500.
    value.remove(u"د.ع"_s);
    QString kept;
    for (const QChar c : std::as_const(value)) {
        // The minus sign is kept so that a negative amount is refused further down and not read as
        // a positive one.
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-')
            kept += c;
    }
    if (kept.isEmpty() || kept == u"-"_s || kept == u"."_s)
        return std::nullopt;
    // Refuses what the filter may leave behind, such as several dots or an inner minus: "1.2.3"
    // and "12-5" give nothing, while "12." gives 12.
    static const QRegularExpression plainNumber(u"^-?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"_s);
    if (!plainNumber.match(kept).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double balance = kept.toDouble(&ok);
    if (!ok || !std::isfinite(balance) || balance < 0)
        return std::nullopt;
    return balance == 0 ? 0.0 : balance; // no -0
}

bool SpreadsheetImportRules::_looksLikeSummaryName(const QString &accountName)
{
    static const QStringList totals =
        normalisedWords({u"المجموع"_s, u"الإجمالي"_s, u"إجمالي"_s, u"المجموع الكلي"_s, u"الرصيد الكلي"_s});
    // Equality, not containment: an account whose name merely includes one of these words is not
    // taken for a totals row.
    return totals.contains(TuitionAccountsText::_normalize(accountName));
}
