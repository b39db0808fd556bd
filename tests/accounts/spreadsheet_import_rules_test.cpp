/*
 * Checks the rules that turn a workbook into import data, from the single cell up to the whole
 * file. Tables of cases cover cell text, column headings, grade names, ordinals, balances and
 * totals rows; a refused or unknown text is expected as an empty optional, or as false for the
 * totals rows. The header search is tested on sheets built in memory. The workbook tests decode
 * the committed .xls and .xlsx files, compare the two readers with each other and check how
 * damaged or misnamed input is refused.
 */
#include "accounts/spreadsheet_import_rules.h"
#include "services/norvo_error.h"
#include "spreadsheet_import_data.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Rules = SpreadsheetImportRules;

// ---- cells

struct ImportCellCase
{
    // A QVariant, because a cell may arrive as nothing, text, a real number, an integer or a
    // boolean.
    QVariant value;
    QString text;
};

class SpreadsheetCellCleaning : public ::testing::TestWithParam<ImportCellCase> {};

TEST_P(SpreadsheetCellCleaning, GivesTheCellsText)
{
    EXPECT_EQ(Rules::_cleanSpreadsheetCell(GetParam().value), GetParam().text)
        << GetParam().value.toString().toStdString();
}

// A trailing ".0" goes only when the whole text is a number in Latin digits: "7701234567.0"
// becomes "7701234567", while "12.50", "12.0" followed by a currency and "12.0" in Arabic digits
// stay as they are. A real number must come out without an exponent, or a phone typed as a number
// would be spoiled. Runs of blanks, tabs, line breaks and no-break spaces shrink to one space.
INSTANTIATE_TEST_SUITE_P(Values, SpreadsheetCellCleaning, ::testing::Values(
    ImportCellCase{QVariant(), QString()},
    ImportCellCase{QVariant::fromValue(nullptr), QString()},
    ImportCellCase{u"  زينب  "_s, u"زينب"_s},
    ImportCellCase{u"7701234567.0"_s, u"7701234567"_s},
    ImportCellCase{u" -12.0 "_s, u"-12"_s},
    ImportCellCase{u"12.50"_s, u"12.50"_s},
    ImportCellCase{u"12.0 د.ع"_s, u"12.0 د.ع"_s},
    ImportCellCase{u"١٢.0"_s, u"١٢.0"_s},
    ImportCellCase{QVariant(7701234567.0), u"7701234567"_s},
    ImportCellCase{QVariant(0.5), u"0.5"_s},
    ImportCellCase{QVariant(qlonglong(42)), u"42"_s},
    ImportCellCase{QVariant(true), u"true"_s},
    ImportCellCase{u"حي\u00A0\u00A0الجامعة"_s, u"حي الجامعة"_s},
    ImportCellCase{u"علي\t\n  حسن"_s, u"علي حسن"_s}));

// ---- headings

struct ImportHeadingCase
{
    QString heading;
    // No value means that the heading names no column the import knows.
    std::optional<QString> kind;
};

class SpreadsheetHeadingKinds : public ::testing::TestWithParam<ImportHeadingCase> {};

TEST_P(SpreadsheetHeadingKinds, NameTheirColumn)
{
    EXPECT_EQ(Rules::_spreadsheetColumnKind(GetParam().heading), GetParam().kind) << GetParam().heading.toStdString();
}

// Punctuation, brackets, underscores, diacritics and a leading byte order mark do not change the
// kind. Sharing a word with a known heading is not enough: "الاسم الكامل" is no name column and
// "عنوان" alone is no address. "اسم الحساب" must come out as an account although it begins with
// the word for a name.
INSTANTIATE_TEST_SUITE_P(Headings, SpreadsheetHeadingKinds, ::testing::Values(
    ImportHeadingCase{u"الاسم"_s, Rules::kName},
    ImportHeadingCase{u"اسم"_s, Rules::kName},
    ImportHeadingCase{u"الاسم:"_s, Rules::kName},
    ImportHeadingCase{u"\uFEFFالاسم"_s, Rules::kName},
    ImportHeadingCase{u"[اسم الطالب]"_s, Rules::kName},
    ImportHeadingCase{u"اسم_التلميذ_الرباعي"_s, Rules::kName},
    ImportHeadingCase{u"الاسم الكامل"_s, std::nullopt},
    ImportHeadingCase{u"الحساب"_s, Rules::kAccount},
    ImportHeadingCase{u"اسم الحساب"_s, Rules::kAccount},
    ImportHeadingCase{u"{اسم حساب الطالب}"_s, Rules::kAccount},
    ImportHeadingCase{u"الصف"_s, Rules::kGrade},
    ImportHeadingCase{u"الصف — الدراسي"_s, Rules::kGrade},
    ImportHeadingCase{u"المرحلة"_s, Rules::kGrade},
    ImportHeadingCase{u"المَرحلة الدراسيّة"_s, Rules::kGrade},
    ImportHeadingCase{u"رقم ولي الأمر"_s, Rules::kPhone},
    ImportHeadingCase{u"هاتف ولي الامر / واتساب"_s, Rules::kPhone},
    ImportHeadingCase{u"الموبايل"_s, Rules::kPhone},
    ImportHeadingCase{u"العنوان"_s, Rules::kAddress},
    ImportHeadingCase{u"عنوان السكن"_s, Rules::kAddress},
    ImportHeadingCase{u"السكن"_s, Rules::kAddress},
    ImportHeadingCase{u"عنوان"_s, std::nullopt},
    ImportHeadingCase{u"الرصيد"_s, Rules::kBalance},
    ImportHeadingCase{u"الرصيد الحالي (د.ع)"_s, Rules::kBalance},
    ImportHeadingCase{u"رصيد الحساب"_s, Rules::kBalance},
    ImportHeadingCase{u"الشعبة"_s, std::nullopt},
    ImportHeadingCase{u" :- "_s, std::nullopt},
    ImportHeadingCase{QString(), std::nullopt}));

ImportedSpreadsheetSheet importSheet(const QString &name, QList<QStringList> rows)
{
    return ImportedSpreadsheetSheet{name, std::move(rows)};
}

// A sheet of filler rows with the heading row at a position.
ImportedSpreadsheetSheet sheetWithHeaderAt(int position)
{
    QList<QStringList> rows;
    // The filler takes the indexes 0 to position - 1, so the heading row lands exactly on index
    // position.
    for (int i = 0; i < position; ++i)
        rows << QStringList{u"قائمة"_s, QString::number(i)};
    rows << QStringList{u"ت"_s, u"الاسم"_s, u"الصف"_s};
    rows << QStringList{u"1"_s, u"علي"_s, u"الأول"_s};
    return importSheet(u"s"_s, rows);
}

// Indexes count from 0: index 39 is the fortieth row and is found, index 40 is the forty-first and
// is not, though the sheets are otherwise built alike.
TEST(SpreadsheetHeaderSearch, LooksAtTheFirstFortyRowsOnly)
{
    const QSet<QString> required{Rules::kName, Rules::kGrade};
    const auto at40 = Rules::_findSpreadsheetHeader({sheetWithHeaderAt(39)}, required);
    ASSERT_TRUE(at40);
    EXPECT_EQ(at40->headerRow, 39);
    EXPECT_FALSE(Rules::_findSpreadsheetHeader({sheetWithHeaderAt(40)}, required));
}

TEST(SpreadsheetHeaderSearch, TakesTheFirstColumnOfAKindAndTheFirstCompleteRow)
{
    // Row 0 lacks the grade and is passed over. Row 1 has two name columns, 1 and 2, and the first
    // one counts. Row 2 is complete as well but comes too late. Columns that were not required,
    // here phone and address, are reported too.
    const auto header = Rules::_findSpreadsheetHeader(
        {importSheet(u"s"_s, {{u"الاسم"_s, u"الهاتف"_s},
                              {u"الهاتف"_s, u"(الاسم)"_s, u"الاسم"_s, u"الصف"_s, u"السكن"_s},
                              {u"الاسم"_s, u"الصف"_s}})},
        {Rules::kName, Rules::kGrade});
    ASSERT_TRUE(header);
    EXPECT_EQ(header->headerRow, 1);
    const QHash<QString, int> columns{{Rules::kPhone, 0}, {Rules::kName, 1}, {Rules::kGrade, 3}, {Rules::kAddress, 4}};
    EXPECT_EQ(header->columns, columns);
}

TEST(SpreadsheetHeaderSearch, GoesOnToTheNextSheet)
{
    // The first sheet has neither of the required kinds. The second opens with an empty row, which
    // still counts, so its headings are at row 1. "رقم الحساب" in column 0 must not be taken for
    // the account column, which is 1.
    const auto header = Rules::_findSpreadsheetHeader(
        {importSheet(u"تعليمات"_s, {{u"الاسم"_s}, {u"الصف"_s}}),
         importSheet(u"الأرصدة"_s, {{}, {u"رقم الحساب"_s, u"الحساب"_s, u"الرصيد"_s}})},
        {Rules::kAccount, Rules::kBalance});
    ASSERT_TRUE(header);
    EXPECT_EQ(header->sheet.name, u"الأرصدة"_s);
    EXPECT_EQ(header->headerRow, 1);
    EXPECT_EQ(header->columns.value(Rules::kAccount), 1);
    // A row past the header's columns reads as empty, not as a neighbour.
    EXPECT_EQ(header->cellOf({u"7"_s, u" سارة "_s}, Rules::kAccount), u"سارة"_s);
    // The balance is column 2 and this row ends at column 1; the phone below has no column in the
    // header at all. Both read as an empty string.
    EXPECT_EQ(header->cellOf({u"7"_s, u"سارة"_s}, Rules::kBalance), QString());
    EXPECT_EQ(header->cellOf({u"7"_s}, Rules::kPhone), QString());
}

// ---- grades

const QStringList primaryGrades{u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s, u"الثالث الابتدائي"_s};
// Two grades share the ordinal 1 and one has the ordinal 2, so the same list serves both the
// ambiguous and the clear cases.
const QStringList twoFirstGrades{u"الأول المتوسط"_s, u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s};

struct ImportGradeCase
{
    QString text;
    QStringList defined;
    std::optional<QString> grade;
};

class ImportedGradeResolution : public ::testing::TestWithParam<ImportGradeCase> {};

TEST_P(ImportedGradeResolution, FindsTheOneGradeOrNothing)
{
    EXPECT_EQ(Rules::_resolveImportedGrade(GetParam().text, GetParam().defined), GetParam().grade)
        << GetParam().text.toStdString();
}

// Spelling variants, a bare ordinal word, and digits of three scripts all lead to the defined
// spelling, which is what the caller gets back. "2" works in both lists because just one grade in
// each has that ordinal. An ordinal without a defined grade, such as "السابع", gives nothing.
INSTANTIATE_TEST_SUITE_P(Grades, ImportedGradeResolution, ::testing::Values(
    ImportGradeCase{u"الثاني الابتدائي"_s, primaryGrades, u"الثاني الابتدائي"_s},
    ImportGradeCase{u"الثانى الإبتدائي"_s, primaryGrades, u"الثاني الابتدائي"_s},
    ImportGradeCase{u"الثالث"_s, primaryGrades, u"الثالث الابتدائي"_s},
    ImportGradeCase{u"2"_s, primaryGrades, u"الثاني الابتدائي"_s},
    ImportGradeCase{u"٢"_s, primaryGrades, u"الثاني الابتدائي"_s},
    ImportGradeCase{u"۲"_s, primaryGrades, u"الثاني الابتدائي"_s},
    ImportGradeCase{u"الصف الثاني"_s, primaryGrades, u"الثاني الابتدائي"_s},
    ImportGradeCase{u"الثانية ابتدائي"_s, primaryGrades, u"الثاني الابتدائي"_s},
    ImportGradeCase{u"السابع"_s, primaryGrades, std::nullopt},
    ImportGradeCase{u"  "_s, primaryGrades, std::nullopt},
    // Two grades of ordinal 1: a bare ordinal is never guessed.
    ImportGradeCase{u"الأول"_s, twoFirstGrades, std::nullopt},
    ImportGradeCase{u"1"_s, twoFirstGrades, std::nullopt},
    ImportGradeCase{u"الاول متوسط"_s, twoFirstGrades, std::nullopt},
    ImportGradeCase{u"الأول الابتدائي"_s, twoFirstGrades, u"الأول الابتدائي"_s},
    ImportGradeCase{u"2"_s, twoFirstGrades, u"الثاني الابتدائي"_s}));

struct ImportOrdinalCase
{
    QString text;
    std::optional<int> ordinal;
};

class ImportedGradeOrdinal : public ::testing::TestWithParam<ImportOrdinalCase> {};

TEST_P(ImportedGradeOrdinal, ReadsDigitsAndOrdinalWords)
{
    EXPECT_EQ(Rules::_gradeOrdinal(GetParam().text), GetParam().ordinal) << GetParam().text.toStdString();
}

// The ordinals run from 1 to 6, so 0 and 7 are refused. "2.0" is accepted as 2, the form a number
// cell may take as text, while "2.5" is not rounded. Masculine and feminine words, with or without
// the article, give the same number.
INSTANTIATE_TEST_SUITE_P(Texts, ImportedGradeOrdinal, ::testing::Values(
    ImportOrdinalCase{u"2"_s, 2},
    ImportOrdinalCase{u"٦"_s, 6},
    ImportOrdinalCase{u"الصف ٣"_s, 3},
    ImportOrdinalCase{u"2.0"_s, 2},
    ImportOrdinalCase{u"2.5"_s, std::nullopt},
    ImportOrdinalCase{u"7"_s, std::nullopt},
    ImportOrdinalCase{u"0"_s, std::nullopt},
    ImportOrdinalCase{u"الخامس الإعدادي"_s, 5},
    ImportOrdinalCase{u"الصف السادس"_s, 6},
    ImportOrdinalCase{u"سادسة"_s, 6},
    ImportOrdinalCase{u"المرحلة الأولى"_s, 1},
    ImportOrdinalCase{u"الرابع المتوسط"_s, 4},
    ImportOrdinalCase{u"الثالثة"_s, 3},
    ImportOrdinalCase{u"روضة"_s, std::nullopt},
    ImportOrdinalCase{QString(), std::nullopt}));

TEST(ImportedDigits, BecomeLatin)
{
    // Covers both Arabic digit blocks, the Arabic-Indic and the extended one used for Persian.
    // Latin digits, spaces and letters pass unchanged.
    EXPECT_EQ(Rules::_latinDigits(u"٠١٢٣٤٥٦٧٨٩ ۰۱۲۳۴۵۶۷۸۹ 42 ب"_s), u"0123456789 0123456789 42 ب"_s);
}

// ---- balances

struct ImportBalanceCase
{
    QString text;
    std::optional<double> balance;
};

class ImportedBalanceParsing : public ::testing::TestWithParam<ImportBalanceCase> {};

TEST_P(ImportedBalanceParsing, ReadsTheAmountOrRefusesIt)
{
    // The comparison is exact; that holds because the fractions used, 150000.5 and 0.5, are exact
    // in binary.
    EXPECT_EQ(Rules::_parseImportedBalance(GetParam().text), GetParam().balance) << GetParam().text.toStdString();
}

// 0 is a real balance and must stay distinct from no value, which marks a row to refuse. Grouping
// marks, inner spaces and a currency are dropped: "150,000 د.ع" gives 150000, and the dot inside
// the currency does not count as a decimal point. A minus sign refuses the text at either end, so
// "5-" does not pass as 5.
INSTANTIATE_TEST_SUITE_P(Texts, ImportedBalanceParsing, ::testing::Values(
    ImportBalanceCase{u"150000"_s, 150000},
    ImportBalanceCase{u"١٥٠٠٠٠"_s, 150000},
    ImportBalanceCase{u"۱۵۰۰۰۰"_s, 150000},
    ImportBalanceCase{u"150,000"_s, 150000},
    ImportBalanceCase{u"١٥٠٬٠٠٠"_s, 150000},
    ImportBalanceCase{u"150000٫5"_s, 150000.5},
    ImportBalanceCase{u"150,000 د.ع"_s, 150000},
    ImportBalanceCase{u"150000 دينار"_s, 150000},
    ImportBalanceCase{u" 150 000 "_s, 150000},
    ImportBalanceCase{u".5"_s, 0.5},
    ImportBalanceCase{u"0"_s, 0},
    ImportBalanceCase{u"-5"_s, std::nullopt},
    ImportBalanceCase{u"1.2.3"_s, std::nullopt},
    ImportBalanceCase{u"5-"_s, std::nullopt},
    ImportBalanceCase{u""_s, std::nullopt},
    ImportBalanceCase{u"-"_s, std::nullopt},
    ImportBalanceCase{u"."_s, std::nullopt},
    ImportBalanceCase{u"لا يوجد"_s, std::nullopt}));

struct ImportSummaryCase
{
    QString name;
    bool summary;
};

class ImportedSummaryNames : public ::testing::TestWithParam<ImportSummaryCase> {};

TEST_P(ImportedSummaryNames, AreTotalsRows)
{
    EXPECT_EQ(Rules::_looksLikeSummaryName(GetParam().name), GetParam().summary) << GetParam().name.toStdString();
}

// Blanks around the name, diacritics and hamza spellings are ignored, but a summary word inside a
// longer name does not count. Without that limit a student such as "أحمد المجموع" would be taken
// for a totals row.
INSTANTIATE_TEST_SUITE_P(Names, ImportedSummaryNames, ::testing::Values(
    ImportSummaryCase{u"المجموع"_s, true},
    ImportSummaryCase{u" الإجمالي "_s, true},
    ImportSummaryCase{u"إجمالي"_s, true},
    ImportSummaryCase{u"الْمَجْمُوع الكلّي"_s, true},
    ImportSummaryCase{u"الرصيد الكلي"_s, true},
    ImportSummaryCase{u"مجموع"_s, false},
    ImportSummaryCase{u"المجموع الجزئي"_s, false},
    ImportSummaryCase{u"أحمد المجموع"_s, false}));

// ---- workbooks

// Empty cells at the ends of rows are not cells: the two readers may differ there only.
QList<QStringList> withoutTrailingBlanks(QList<QStringList> rows)
{
    // Only the end of a row is trimmed, so blanks between cells keep their columns. A wholly blank
    // row becomes an empty list but stays in place, and row counts remain comparable.
    for (QStringList &row : rows)
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    return rows;
}

TEST(SpreadsheetWorkbooks, XlsAndXlsxOfOneSheetGiveTheSameRows)
{
    const auto legacy = Rules::decodeWorkbook(u"students.xls"_s, spreadsheetImportData(u"students.xls"_s));
    const auto modern = Rules::decodeWorkbook(u"students.xlsx"_s, spreadsheetImportData(u"students.xlsx"_s));
    // The sizes are asserted because first() on an empty list is undefined.
    ASSERT_EQ(legacy.size(), 1);
    ASSERT_EQ(modern.size(), 1);
    EXPECT_EQ(legacy.first().name, u"قائمة الطلاب"_s);
    EXPECT_EQ(modern.first().name, u"قائمة الطلاب"_s);
    EXPECT_EQ(withoutTrailingBlanks(legacy.first().rows), withoutTrailingBlanks(modern.first().rows));
    // The 25 rows include the heading row, which is index 0 and Excel row 1.
    ASSERT_EQ(legacy.first().rows.size(), 25);
    // Row 5 holds a phone typed as a number: the legacy file stores it as a real number.
    EXPECT_EQ(legacy.first().rows.at(4).value(4), u"7701000004"_s);
    EXPECT_EQ(legacy.first().rows.at(0).value(1), u"اسم الطالب:"_s);
}

TEST(SpreadsheetWorkbooks, TheExtensionPicksTheReader)
{
    const QByteArray xlsx = spreadsheetImportData(u"students.xlsx"_s);
    const QByteArray xls = spreadsheetImportData(u"students.xls"_s);
    EXPECT_EQ(Rules::decodeWorkbook(u"STUDENTS.XLSX"_s, xlsx).size(), 1);
    // A name without an extension goes to the legacy reader, and the case of the extension does
    // not matter.
    EXPECT_EQ(Rules::decodeWorkbook(u"students"_s, xls).size(), 1);
    EXPECT_EQ(Rules::decodeWorkbook(u"قائمة.Xls"_s, xls).size(), 1);
    // The message is checked as well as the type, since it shows that the legacy reader was the
    // one to refuse the bytes. An .xlsx is a ZIP archive, not a compound document.
    try {
        Rules::decodeWorkbook(u"students"_s, xlsx);
        ADD_FAILURE() << "an .xlsx without its extension went past the legacy reader";
    } catch (const NorvoError &error) {
        EXPECT_EQ(error.message(), u"Not a valid OLE2 compound document"_s);
    }
    EXPECT_THROW(Rules::decodeWorkbook(u"students.xlsx"_s, xls), NorvoError);
    EXPECT_THROW(Rules::decodeWorkbook(u"students.xlsx"_s, QByteArray("PK\x03\x04 broken", 13)), NorvoError);
}

// The sheet's DIMENSIONS record (type 0x0200, 14 bytes) made to declare the whole grid.
QByteArray withWholeGridDeclared(QByteArray xls)
{
    // A record begins with its type and its length, both 16-bit little-endian, so 0x0200 and 14
    // are stored as 00 02 0e 00.
    const QByteArray head = QByteArray::fromHex("00020e00");
    qsizetype at = -1;
    // The four bytes can turn up elsewhere by chance, so each hit is checked by its row fields:
    // first row at offset 4, one past the last row at offset 8. A wrong hit moves the search on by
    // one byte.
    for (qsizetype from = 0; (from = xls.indexOf(head, from)) >= 0; ++from) {
        // The one declaring the fixture's 25 rows from row 0.
        if (qFromLittleEndian<quint32>(xls.constData() + from + 4) == 0
            && qFromLittleEndian<quint32>(xls.constData() + from + 8) == 25) {
            at = from;
            break;
        }
    }
    if (at < 0) {
        ADD_FAILURE() << "no DIMENSIONS record found";
        return xls;
    }
    // Both fields hold one past the last index: 65536 rows and 256 columns are the whole grid of
    // this format. The parameter is a copy, and data() detaches it, so the caller's bytes stay as
    // they were.
    qToLittleEndian<quint32>(65536, xls.data() + at + 8);
    qToLittleEndian<quint16>(256, xls.data() + at + 14);
    return xls;
}

TEST(SpreadsheetWorkbooks, ALegacySheetIsBuiltOnlyAsFarAsItsCells)
{
    const QByteArray xls = spreadsheetImportData(u"students.xls"_s);
    const auto plain = Rules::decodeWorkbook(u"students.xls"_s, xls);
    // Only the declared size differs from the plain file, not the cells. A reader that trusted the
    // declaration would build 65536 rows of 256 cells instead of 25 short ones.
    const auto declared = Rules::decodeWorkbook(u"students.xls"_s, withWholeGridDeclared(xls));
    ASSERT_EQ(declared.size(), 1);
    EXPECT_EQ(declared.first().rows.size(), 25);
    qsizetype widest = 0;
    for (const QStringList &row : declared.first().rows)
        widest = std::max(widest, row.size());
    EXPECT_LE(widest, 6);
    // Compared without trimming, so even the blanks at the ends of rows must agree.
    EXPECT_EQ(declared, plain);
}

} // namespace
