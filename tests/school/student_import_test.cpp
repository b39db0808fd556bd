// The student import: cleaning of names, reading class lists (.xlsx, .xls, our PDFs) and the whole
// import against the stand-in, with the file picker replaced and the review dialog answered by its
// buttons.
#include "ui_fixture.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_table.h"
#include "services/norvo_document_store.h"
#include "school/student_import_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "xlsx/zip_package.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <memory>

#include <QJsonArray>

namespace {


// Beside this file: the fixtures folder and the script that wrote them. (Not found through
// __FILE__: a compiler cache with a base folder makes it relative to the build folder.)
const QString fixturesDir = QString::fromUtf8(NORVO_IMPORT_FIXTURES_DIR);

// A missing file is recorded as a failure and an empty array comes back, so the caller's own
// checks still run and fail with the file named.
QByteArray fixture(const QString &name)
{
    QFile file(fixturesDir + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name.toStdString();
    return file.readAll();
}

// The names the class list fixtures hold under their heading, cleaned and sorted.
const QStringList classListNames{u"أحمد محمد"_s, u"باسم كريم"_s, u"زينب علي"_s};

// A class list printed with our PDF kit, one paragraph per line.
QByteArray classListPdf(const QStringList &lines)
{
    NorvoPdfDocument document;
    for (const QString &line : lines)
        document.addParagraph(line, NorvoPdfTextStyle::regular(13));
    return document.toPdf();
}

// The same list as a workbook: one sheet, one column, a row per line, texts as written.
QByteArray classListXlsx(const QStringList &lines)
{
    // Row numbers in a sheet start at 1, hence i + 1. Inline strings keep each text in its cell
    // without a shared string table, and escaping keeps characters such as & or < from breaking
    // the XML.
    QByteArray rows;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        rows += "<row r=\"" + QByteArray::number(i + 1) + "\"><c t=\"inlineStr\"><is><t>"
                + lines.at(i).toHtmlEscaped().toUtf8() + "</t></is></c></row>";
    }
    return ZipPackage::zip(ZipPackage::workbook({rows}));
}

QString repeated(const QString &letter, int count)
{
    return letter.repeated(count);
}

// Joins a list for failure messages, so that a failing case shows the names it really gave.
std::string text(const QStringList &list)
{
    return list.join(u" | "_s).toStdString();
}

// ------------------------------------------------------------------ cleaning

TEST(StudentImportCleaning, KeepsArabicPersonalNamesWithoutNumberingAndDuplicates)
{
    // 39 letters, a blank and 40 letters make exactly 80 characters; one more letter makes the 81
    // that are rejected.
    const QString eighty = repeated(u"ب"_s, 39) + u' ' + repeated(u"ج"_s, 40);
    struct Case { const char *what; QStringList entries; QStringList kept; };
    // The length limit counts the blank: "عل ي" has four characters and goes, "عل يب" has five and
    // stays. Numbering is removed before the check for Western digits, so "1. محمد علي" passes
    // while "محمد علي2" does not. Duplicates and sorting go by the normal form, but the kept text
    // is the one written first.
    const Case cases[] = {
        {"a Western number and a period before two words", {u"1. محمد علي"_s}, {u"محمد علي"_s}},
        {"Arabic-Indic numbering with a hyphen, a parenthesis or the Arabic comma",
         {u"١- أحمد حسن"_s, u" ١٢ ) سعد خالد"_s, u"٣، علي جواد"_s, u"4 : نور هادي"_s},
         {u"أحمد حسن"_s, u"سعد خالد"_s, u"علي جواد"_s, u"نور هادي"_s}},
        {"runs of white space become one blank", {u"  زينب \t  علي  "_s}, {u"زينب علي"_s}},
        {"one word, or four characters, is no name", {u"محمد"_s, u"عل ي"_s, u"عل يب"_s}, {u"عل يب"_s}},
        {"80 characters stay, 81 do not", {eighty, eighty + u'ج'}, {eighty}},
        {"seven parts stay, eight do not",
         {u"أ ب ت ث ج ح خ"_s, u"د ذ ر ز س ش ص ض"_s}, {u"أ ب ت ث ج ح خ"_s}},
        {"Latin letters or Western digits left after the numbering reject an entry",
         {u"Ali حسن"_s, u"محمد 2 علي"_s, u"محمد علي2"_s}, {}},
        {"Arabic-Indic digits and hyphens belong to names", {u"محمد ٢ علي"_s, u"نور-الهدى علي"_s},
         {u"محمد ٢ علي"_s, u"نور-الهدى علي"_s}},
        {"headings and titles are dropped, with or without the hamza",
         {u"كشف اسماء الطلاب"_s, u"كشف أسماء الطلاب"_s, u"اسم الطالب"_s, u"إسم الطالب"_s}, {}},
        {"the first written form of a name wins",
         {u"أحمد محمد"_s, u"احمد  محمد"_s, u"أَحْمَد محمد"_s}, {u"أحمد محمد"_s}},
        {"sorted by the normal form: the alef with a hamza sorts as the bare alef",
         {u"زينب علي"_s, u"باسم كريم"_s, u"أحمد محمد"_s, u"ادم خالد"_s},
         {u"أحمد محمد"_s, u"ادم خالد"_s, u"باسم كريم"_s, u"زينب علي"_s}},
        {"nothing in, nothing out", {}, {}},
    };
    // EXPECT keeps the loop going, so one bad case does not hide the others.
    for (const Case &c : cases) {
        const QStringList kept = StudentImportService::cleanNames(c.entries);
        EXPECT_EQ(kept, c.kept) << c.what << ": " << text(kept);
    }
}

TEST(StudentImportCleaning, HeadingIsOneOfTheFourWordsAfterNumberingAndNormalisation)
{
    struct Case { QString text; bool heading; };
    // The whole text has to match after numbering, hamza and extra blanks are taken away: "١-
    // الإسم" is a heading, whereas a line with one more word, such as "اسم الطالب الكامل", is not.
    const Case cases[] = {
        {u"اسم الطالب"_s, true},       {u"الطالب"_s, true},          {u"اسم"_s, true},
        {u"الاسم"_s, true},            {u"١- الإسم"_s, true},
        {u"١- اسم الطالب"_s, true},    {u"3. اسم  الطالب"_s, true},  {u" إسم الطالب "_s, true},
        {u"اسم الطالب الكامل"_s, false}, {u"الأسماء"_s, false},      {u"الطلاب"_s, false},
        {u"اسم الطالب ت"_s, false},     {u"اسم الأب"_s, false},       {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StudentImportService::isNameHeader(c.text), c.heading) << c.text.toStdString();
}

// ------------------------------------------------------------------ reading files

TEST(StudentImportFiles, ClassListsGiveTheNameColumnUnderTheHeadingOfTheFirstSheetWithOne)
{
    const QByteArray xlsx = fixture(u"class_list.xlsx"_s);
    const QByteArray xls = fixture(u"class_list.xls"_s);
    // "محمود سالم" looks like a name but stands above the heading, so it must not be read. Below
    // it "Ali Hassan" drops out for its Latin letters, which leaves five names.
    const QByteArray pdf = classListPdf({u"كشف اسماء الطلاب"_s, u"الصف الخامس - شعبة أ"_s, u"محمود سالم"_s,
                                         u"اسم الطالب"_s, u"1. زينب علي"_s, u"٢- أحمد محمد"_s, u"Ali Hassan"_s,
                                         u"عبد الله خالد"_s, u"علاء حسين"_s, u"باسم كريم"_s});
    const QStringList pdfNames{u"أحمد محمد"_s, u"باسم كريم"_s, u"زينب علي"_s, u"عبد الله خالد"_s, u"علاء حسين"_s};
    struct Case { const char *what; QString name; QByteArray bytes; QStringList names; };
    // The bytes decide the format before the extension does: swapped .xls and .xlsx names still
    // read, and so does a PDF without an extension. A readable PDF without a usable heading gives
    // an empty list and does not throw.
    const Case cases[] = {
        {".xlsx by openpyxl", u"الخامس.xlsx"_s, xlsx, classListNames},
        {".xls by LibreOffice", u"الخامس.XLS"_s, xls, classListNames},
        {"an .xlsx named .xls", u"list.xls"_s, xlsx, classListNames},
        {"an .xls named .xlsx", u"list.xlsx"_s, xls, classListNames},
        {"a PDF made by our kit", u"list.pdf"_s, pdf, pdfNames},
        {"a PDF without an extension", u"list"_s, pdf, pdfNames},
        {"a PDF whose heading line holds more headings",
         u"list.pdf"_s, classListPdf({u"اسم الطالب المواليد"_s, u"زينب علي"_s}), {}},
        {"a PDF without a heading", u"list.pdf"_s, classListPdf({u"زينب علي"_s, u"باسم كريم"_s}), {}},
    };
    for (const Case &c : cases) {
        QStringList names;
        // A throw is turned into a failure of this case, and the loop goes on with the next one.
        try {
            names = StudentImportService::namesFromFile(c.name, c.bytes);
        } catch (const NorvoError &e) {
            ADD_FAILURE() << c.what << ": " << e.what();
            continue;
        }
        EXPECT_EQ(names, c.names) << c.what << ": " << text(names);
    }
}

// A class list printed to PDF gives the names its lines give in a spreadsheet: marks on any
// letter, numbering in either kind of digits closed by "-", "." or ")".
TEST(StudentImportFiles, APdfListGivesTheNamesTheSameLinesGiveInAWorkbook)
{
    struct Case { const char *what; QString line; QStringList names; };
    // The expected names keep their marks: cleaning removes the numbering and leaves the vowel
    // signs as written, so a PDF reader that lost or moved a sign would show here.
    const Case cases[] = {
        {"a fatha on the first letter after 1)", u"1) أَحمد علي"_s, {u"أَحمد علي"_s}},
        {"a damma on the first letter after ٢)", u"٢) مُحمد حسن"_s, {u"مُحمد حسن"_s}},
        {"a kasra under the first letter after 3-", u"3- إِبراهيم خليل"_s, {u"إِبراهيم خليل"_s}},
        {"a shadda inside the name after ٤.", u"٤. علي حسّان"_s, {u"علي حسّان"_s}},
        {"a shadda on the last letter after 5.", u"5. سعيد عليّ"_s, {u"سعيد عليّ"_s}},
        {"tanween of damma after ٦-", u"٦- مصطفى سعيدٌ"_s, {u"مصطفى سعيدٌ"_s}},
        {"tanween of fatha and a sukun after 7)", u"7) هدىً عَبْد"_s, {u"هدىً عَبْد"_s}},
        {"tanween of kasra after ٨)", u"٨) زيدٍ كريم"_s, {u"زيدٍ كريم"_s}},
        {"a superscript alef after 9.", u"9. عبد الرحمٰن خالد"_s, {u"عبد الرحمٰن خالد"_s}},
        {"marks on every letter after ١٠)", u"١٠) مُحَمَد عَلِيُ"_s, {u"مُحَمَد عَلِيُ"_s}},
        {"two Latin digits and a bracket", u"12) فاطمة الزهراء"_s, {u"فاطمة الزهراء"_s}},
        {"the Arabic comma", u"١٣، سعد خالد"_s, {u"سعد خالد"_s}},
        {"Latin letters are no name either way", u"14) Ali Hassan"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Heading and line go through both writers, so the two files differ in format and not in
        // content.
        const QStringList lines{u"اسم الطالب"_s, c.line};
        const QStringList fromXlsx = StudentImportService::namesFromFile(u"list.xlsx"_s, classListXlsx(lines));
        const QStringList fromPdf = StudentImportService::namesFromFile(u"list.pdf"_s, classListPdf(lines));
        // The workbook is held against the expected names and the PDF against the workbook. If
        // only the second check fails, the fault lies in how the PDF text is read and not in the
        // cleaning that follows.
        EXPECT_EQ(fromXlsx, c.names) << text(fromXlsx);
        EXPECT_EQ(fromPdf, fromXlsx) << text(fromPdf);
    }
}

// A list as schools print it: a title, the heading, then a table with the number at the right and
// the name beside it.
TEST(StudentImportFiles, APdfTableOfLatinNumbersAndArabicNamesGivesTheNames)
{
    NorvoPdfDocument document;
    document.addParagraph(u"كشف أسماء طلاب الصف الخامس - شعبة (أ)"_s, NorvoPdfTextStyle::boldText(14), Qt::AlignHCenter);
    document.addParagraph(u"اسم الطالب"_s, NorvoPdfTextStyle::regular(13));
    // The heading is a paragraph above the table and not a row of it, so the names have to be
    // found in the table's lines, where the number shares the line with the name.
    NorvoPdfTable table({NorvoPdfColumn{0.4}, NorvoPdfColumn{3, Qt::AlignRight}});
    const QStringList names{u"أَحمد علي"_s, u"مُحمد حسن"_s, u"إِبراهيم عليّ"_s};
    for (qsizetype i = 0; i < names.size(); ++i)
        table.addRow({QString::number(i + 1), names.at(i)});
    document.addTable(table);
    const QStringList fromPdf = StudentImportService::namesFromFile(u"list.pdf"_s, document.toPdf());
    // The result is sorted without regard to hamza and marks: ابراهيم comes before احمد because ب
    // precedes ح, and محمد is last.
    EXPECT_EQ(fromPdf, QStringList({u"إِبراهيم عليّ"_s, u"أَحمد علي"_s, u"مُحمد حسن"_s})) << text(fromPdf);
}

TEST(StudentImportFiles, APdfLineOfMarksOrNumbersAloneGivesNoName)
{
    // Some of these lines have several parts separated by blanks, as a name does, so the number of
    // parts alone must not make them names. Only the last line has letters.
    const QByteArray pdf = classListPdf({u"اسم الطالب"_s, u"ُ َ ِ ّ ً"_s, u"1) ُ َ ِ ّ"_s, u"12"_s, u"١٢٣"_s,
                                         u"3 - 4"_s, u"٥ ٦"_s, u"زينب علي"_s});
    const QStringList names = StudentImportService::namesFromFile(u"list.pdf"_s, pdf);
    EXPECT_EQ(names, QStringList({u"زينب علي"_s})) << text(names);
}

TEST(StudentImportFiles, SheetsAreSearchedRowByRowAndOnlyTheHeadingsColumnIsRead)
{
    using Sheet = QList<QVariantList>;
    struct Case { const char *what; QList<Sheet> sheets; QStringList names; };
    // In the first case the heading stands in the third column, so "سعد علي" in the second is not
    // read, and the row {2} ends before that column and is skipped. In the last case the first
    // sheet has a heading, which ends the search even though it gives no names.
    const Case cases[] = {
        {"a heading further right in a later row; short rows passed over",
         {{{u"قائمة"_s}, {u"ت"_s, u"رقم"_s, u"الطالب"_s}, {1, u"سعد علي"_s, u"زينب علي"_s}, {2}, {3, QVariant(), u"باسم كريم"_s}}},
         {u"باسم كريم"_s, u"زينب علي"_s}},
        {"the first heading of a row wins, left to right",
         {{{u"اسم"_s, u"اسم الطالب"_s}, {u"زينب علي"_s, u"باسم كريم"_s}}}, {u"زينب علي"_s}},
        {"numbers and booleans under the heading are no names",
         {{{u"اسم الطالب"_s}, {12345}, {1.5}, {true}, {u"زينب علي"_s}}}, {u"زينب علي"_s}},
        {"no header word anywhere", {{{u"الأسماء"_s, u"الطلاب"_s}, {u"زينب علي"_s, u"باسم كريم"_s}}}, {}},
        {"\"الاسم\", the heading most lists carry", {{{u"ت"_s, u"الاسم"_s}, {1, u"زينب علي"_s}}}, {u"زينب علي"_s}},
        {"a sheet without a heading is passed over; the next one is read",
         {{{u"زينب علي"_s}}, {{u"٣- اسم الطالب"_s}, {u"باسم كريم"_s}}}, {u"باسم كريم"_s}},
        {"a heading with nothing under it gives no names, later sheets notwithstanding",
         {{{u"اسم"_s}}, {{u"اسم"_s}, {u"باسم كريم"_s}}}, {}},
    };
    for (const Case &c : cases) {
        const QStringList names = StudentImportService::namesFromSheets(c.sheets);
        EXPECT_EQ(names, c.names) << c.what << ": " << text(names);
    }
}

TEST(StudentImportFiles, TheOtherColumnsOfTheHeadingRowThatHoldValuesAreNamed)
{
    using Sheet = QList<QVariantList>;
    struct Case { const char *what; QList<Sheet> sheets; QStringList ignored; };
    // A column is named when it has values under its heading. "ملاحظات" has none and is left out;
    // "ت" and "م." hold only row numbers and are not reported either. The phone column holds text
    // in one row and a number in the other, and both count as values.
    const Case cases[] = {
        {"a phone column, a numbering column and a heading over nothing",
         {{{u"ت"_s, u"الاسم"_s, u"رقم الهاتف"_s, u"ملاحظات"_s}, {1, u"زينب علي"_s, u"07701234567"_s},
           {2, u"باسم كريم"_s, 7801234567LL}}},
         {u"رقم الهاتف"_s}},
        {"columns on both sides of the names, in the row's order",
         {{{u"العنوان"_s, u"اسم الطالب"_s, u"م."_s, u"ولي الأمر"_s}, {u"البصرة"_s, u"زينب علي"_s, 1, u"علي حسن"_s}}},
         {u"العنوان"_s, u"ولي الأمر"_s}},
        {"the name column alone", {{{u"اسم الطالب"_s}, {u"زينب علي"_s}}}, {}},
    };
    for (const Case &c : cases) {
        // Names and ignored columns come from the same pass over the sheets. The check that names
        // is not empty shows that the other columns are reported beside a list that was really
        // read.
        const StudentImportService::ClassList list = StudentImportService::classListFromSheets(c.sheets);
        EXPECT_EQ(list.ignoredColumns, c.ignored) << c.what << ": " << text(list.ignoredColumns);
        EXPECT_FALSE(list.names.isEmpty()) << c.what;
    }
    // The committed class list: its father's name and notes columns are left out; a PDF names none.
    EXPECT_EQ(StudentImportService::classListFromFile(u"l.xlsx"_s, fixture(u"class_list.xlsx"_s)).ignoredColumns,
              QStringList({u"اسم الأب"_s, u"ملاحظات"_s}));
    // A PDF gives lines of text and no columns, so nothing can be reported as left out.
    EXPECT_TRUE(StudentImportService::classListFromFile(u"l.pdf"_s, classListPdf({u"اسم الطالب"_s, u"زينب علي"_s}))
                    .ignoredColumns.isEmpty());
}

TEST(StudentImportFiles, UnreadableFilesThrowAMessageForTheParseBar)
{
    const QByteArray xlsx = fixture(u"class_list.xlsx"_s);
    const QByteArray xls = fixture(u"class_list.xls"_s);
    struct Case { const char *what; QString name; QByteArray bytes; QString message; };
    // A zip archive has its directory at the end, and a PDF its cross-reference table and trailer,
    // so a cut file lacks the part a reader starts from. Plain text fits no format, and there the
    // extension picks the message.
    const Case cases[] = {
        {"a truncated .xlsx", u"a.xlsx"_s, xlsx.left(xlsx.size() / 2), u"ليس مصنف Excel بصيغة xlsx"_s},
        {"text named .xlsx", u"a.xlsx"_s, "name\nAli", u"ليس مصنف Excel بصيغة xlsx"_s},
        {"a truncated .xls", u"a.xls"_s, xls.left(1000), u"ملف Excel القديم (xls) تالف"_s},
        {"text named .xls", u"a.xls"_s, "name\nAli", u"ملف Excel القديم (xls) تالف"_s},
        {"text named .pdf", u"a.pdf"_s, "name\nAli", u"تعذر قراءة ملف PDF"_s},
        {"a cut PDF", u"a.pdf"_s, classListPdf({u"اسم الطالب"_s}).left(200), u"تعذر قراءة ملف PDF"_s},
    };
    for (const Case &c : cases) {
        try {
            const QStringList names = StudentImportService::namesFromFile(c.name, c.bytes);
            // Reached only if nothing was thrown, which is the failure here; the names it gave are
            // printed.
            ADD_FAILURE() << c.what << ": read " << text(names);
        } catch (const NorvoError &e) {
            // Only a part is compared, since the message may hold more than this phrase.
            EXPECT_TRUE(e.message().contains(c.message)) << c.what << ": " << e.what();
        }
    }
}

// ------------------------------------------------------------------ the import against the stand-in

struct Outcome
{
    // Set at the end whether the import returned or threw, so tests wait on this and then read the
    // rest. An empty added means that it threw; a cancelled import gives 0.
    bool done = false;
    std::optional<int> added;
    QString error;
};

// The arguments are taken by value because the coroutine goes on after its caller has returned.
// Its share of outcome keeps the result alive even if the test has already left on a failed
// ASSERT.
QCoro::Task<> runImport(std::shared_ptr<Outcome> outcome, QWidget *screen, QVariantMap section, QString sectionId)
{
    try {
        // Exceptions are caught here because start() drops the task, and nobody would be left to
        // receive them.
        outcome->added = co_await StudentImportService::importStudents(screen, std::move(section), std::move(sectionId));
    } catch (const NorvoError &e) {
        outcome->error = e.message();
    } catch (const std::exception &e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    // Written last, so whoever sees done also sees the final added or error.
    outcome->done = true;
}

// The outer optional tells that the pick has ended, the inner one is its answer: no value for a
// pick that gave no list, an empty list for a file without names.
QCoro::Task<> runPick(std::shared_ptr<std::optional<std::optional<QStringList>>> result, QWidget *screen)
{
    *result = co_await StudentImportService::pickStudentNames(screen);
}

// A signed-in manager, the roster section "sec1" of a school's grade, a shown screen and the picker
// handing out `picked` (nothing: a cancelled pick).
class StudentImportTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        seedAccount(u"manager1"_s, u"secret-1"_s, {{"role", "manager"}, {"fullName", "مدير"}, {"schoolIds", kTestSchools}});
        signInAs(u"manager1"_s, u"secret-1"_s);
        StandIn::seedDocument(u"sections"_s, u"sec1"_s,
                              {{"name", "أ"}, {"gradeId", "g1"}, {"gradeName", "الخامس"}, {"schoolId", "sch1"},
                               {"schoolName", "مدرسة النور"}, {"teacherName", "أستاذ سعد"}});
        // The section is read back through the store, so the import gets it in the form the store
        // hands out and not as the literal above.
        section = wait(NorvoDocumentStore::get(u"sections"_s, u"sec1"_s)).value_or(QVariantMap());
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        // The screen is a child of a separate window so that a test can delete it in the middle of
        // an import and still search the window for a stray bar.
        screen = new QWidget(window.get());
        screen->setGeometry(window->rect());
        window->show();
        pickerCalls = 0;
        // The picker reads `picked` when it is called, so a test has to set the file before
        // start(). It stays set, and a second start() picks the same file again.
        StudentImportService::setFilePicker([this](QWidget *) {
            ++pickerCalls;
            return picked;
        });
    }

    void TearDown() override
    {
        // The picker is not tied to the fixture's life but captures it, so it has to be removed
        // before the fixture goes.
        StudentImportService::setFilePicker(nullptr);
        // Deletes the screen too if it still exists; a screen deleted by a test has already left
        // its parent.
        window.reset();
        UiTest::TearDown();
    }

    void pick(const QString &name, const QByteArray &bytes) { picked = StudentImportService::PickedFile{name, bytes}; }

    // Returns as soon as the import first has to wait. The task handle is dropped, a QCoro task
    // runs on without it, and the outcome is what shows its end.
    std::shared_ptr<Outcome> start()
    {
        auto outcome = std::make_shared<Outcome>();
        runImport(outcome, screen, section, u"sec1"_s);
        return outcome;
    }

    // Looked up anew each time, so a dialog that has closed reads as null and no old pointer is
    // kept.
    static QDialog *reviewDialog() { return NorvoDialogs::findOpen(u"studentImportDialog"_s); }

    // Waits for the review dialog and presses one of its buttons.
    static void answer(const QString &button)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its next
        // step.
        ASSERT_TRUE(waitUntil([] { return reviewDialog() != nullptr; }));
        auto *pressed = reviewDialog()->findChild<QPushButton *>(button);
        ASSERT_NE(pressed, nullptr);
        pressed->click();
    }

    // The wait ends on success, cancel and error alike, so callers check added and error
    // afterwards.
    static void finish(const std::shared_ptr<Outcome> &outcome) { ASSERT_TRUE(waitUntil([&] { return outcome->done; })); }

    QList<QVariantMap> studentsOf(const QString &sectionId)
    {
        return wait(NorvoDocumentStore::where(u"students"_s, {{u"sectionId"_s, sectionId}}));
    }

    // Each student's number by name.
    QMap<QString, QVariant> numbersOf(const QString &sectionId)
    {
        // Students with the same full name would fall into one entry, so a test that has to rule
        // out doubles also checks the number of students.
        QMap<QString, QVariant> numbers;
        for (const QVariantMap &student : studentsOf(sectionId))
            numbers.insert(student.value(u"fullName"_s).toString(), student.value(u"studentNumber"_s));
        return numbers;
    }

    // Needs a living screen. Tests that delete it ask for the bar of the window instead.
    QString barText() const { return NorvoSnackBar::currentText(screen); }

    QVariantMap section;
    std::unique_ptr<QWidget> window;
    // Owned by the window. A test that deletes it sets it to null so that nothing uses the old
    // pointer.
    QWidget *screen = nullptr;
    std::optional<StudentImportService::PickedFile> picked;
    int pickerCalls = 0;
};

TEST_F(StudentImportTest, ImportAddsTheReviewedNamesAsNumberedStudentsAndTheSameListAgainAddsNothing)
{
    pick(u"الخامس أ.xlsx"_s, fixture(u"class_list.xlsx"_s));
    const auto first = start();
    answer(u"studentImportConfirm"_s);
    finish(first);
    ASSERT_TRUE(first->error.isEmpty()) << first->error.toStdString();
    // added is an optional: it compares unequal to 3 also when it is empty, so an import that
    // threw cannot pass.
    EXPECT_EQ(first->added, 3);
    // The list's other columns are named, not dropped without a word.
    EXPECT_EQ(barText(), u"تم استيراد 3 طالب وترتيبهم أبجدياً، ولم تُستورد الأعمدة: اسم الأب، ملاحظات"_s);

    // ب, أ, ز in the file: أ sorts as ا and comes first.
    const QMap<QString, QVariant> numbers{{u"أحمد محمد"_s, 1}, {u"باسم كريم"_s, 2}, {u"زينب علي"_s, 3}};
    EXPECT_EQ(numbersOf(u"sec1"_s), numbers);

    const QList<QVariantMap> students = studentsOf(u"sec1"_s);
    ASSERT_EQ(students.size(), 3);
    QString createdAt;
    for (const QVariantMap &listed : students) {
        const QString id = listed.value(u"_documentId"_s).toString();
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(id.endsWith(u'_' + currentUid())) << "the store's add makes the id";
        const QVariantMap student = stored(u"students"_s, id);
        // Grade, school and teacher name come from the section. It has no subject and no
        // teacherId, and the student gets empty strings for them, so the keys are there all the
        // same.
        for (const auto &[key, value] : std::initializer_list<std::pair<QString, QVariant>>{
                 {u"sectionId"_s, u"sec1"_s}, {u"sectionName"_s, u"أ"_s}, {u"gradeId"_s, u"g1"_s},
                 {u"gradeName"_s, u"الخامس"_s}, {u"schoolId"_s, u"sch1"_s}, {u"schoolName"_s, u"مدرسة النور"_s},
                 {u"subject"_s, u""_s}, {u"teacherId"_s, u""_s}, {u"teacherName"_s, u"أستاذ سعد"_s},
                 {u"note"_s, u""_s}})
            EXPECT_EQ(student.value(key), value) << key.toStdString();
        for (const QString key : {u"tuitionFee"_s, u"tuitionPaid"_s, u"tuitionRemaining"_s}) {
            // The type is checked besides the value, because a 0 stored as text or as a fraction
            // could still convert to the same number.
            EXPECT_EQ(student.value(key).typeId(), QMetaType::LongLong) << key.toStdString();
            EXPECT_EQ(student.value(key).toLongLong(), 0) << key.toStdString();
        }
        // These keys must be missing altogether; an empty value would not do.
        for (const QString key : {u"isActive"_s, u"guardianPhone"_s, u"address"_s, u"createdBy"_s, u"updatedBy"_s})
            EXPECT_FALSE(student.contains(key)) << key.toStdString();
        EXPECT_FALSE(student.value(u"createdAt"_s).toString().isEmpty());
        // The first student's time becomes the measure for the others, so a clock read anew for
        // each student would show up.
        if (createdAt.isEmpty())
            createdAt = student.value(u"createdAt"_s).toString();
        EXPECT_EQ(student.value(u"createdAt"_s).toString(), createdAt) << "one time for the whole import";
        EXPECT_EQ(student.value(u"studentNumber"_s).typeId(), QMetaType::LongLong);
    }

    // The same file again: the three names are now in the section, so the import adds 0, says so
    // in the bar and leaves three students.
    const auto second = start();
    answer(u"studentImportConfirm"_s);
    finish(second);
    EXPECT_EQ(second->added, 0);
    EXPECT_EQ(barText(), u"كل الأسماء موجودة مسبقاً"_s);
    EXPECT_EQ(studentsOf(u"sec1"_s).size(), 3);
}

TEST_F(StudentImportTest, ReviewDialogListsTheNumberedNamesAndCancellingWritesNothing)
{
    pick(u"list.xls"_s, fixture(u"class_list.xls"_s));
    const auto outcome = start();
    ASSERT_TRUE(waitUntil([] { return reviewDialog() != nullptr; }));
    QDialog *dialog = reviewDialog();
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"استيراد 3 طالب"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"studentImportHint"_s)->text(), u"راجع الأسماء قبل الحفظ:"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"studentImportIgnored"_s)->text(),
              u"تُستورد الأسماء وحدها، ولن تُستورد الأعمدة: اسم الأب، ملاحظات"_s);
    // The row names and the shown numbers start at 1 and follow the sorted order, so row 1 holds
    // the first name of classListNames.
    for (int i = 0; i < classListNames.size(); ++i) {
        auto *row = dialog->findChild<QWidget *>(u"studentImportName%1"_s.arg(i + 1));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<QLabel *>(u"studentImportNumber"_s)->text(), QString::number(i + 1));
        EXPECT_EQ(row->findChild<QLabel *>(u"studentImportNameText"_s)->text(), classListNames.at(i));
    }
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"studentImportCancel"_s)->text(), u"إلغاء"_s);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"studentImportConfirm"_s)->text(), u"استيراد"_s);
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    saveScreenshot(dialog, u"student_import_review"_s);

    answer(u"studentImportCancel"_s);
    finish(outcome);
    // Cancelling is a normal end: the result is 0 and not empty, and no bar is shown.
    EXPECT_EQ(outcome->added, 0);
    EXPECT_TRUE(studentsOf(u"sec1"_s).isEmpty());
    EXPECT_TRUE(barText().isEmpty());
}

TEST_F(StudentImportTest, DuplicatesAreLookedForOnlyInsideTheSection)
{
    // Written without the hamza and with two blanks, this name still equals "أحمد محمد" from the
    // file, so that one is skipped and 2 of the 3 are added. The stored spelling stays.
    StandIn::seedDocument(u"students"_s, u"old1"_s, {{"fullName", "احمد  محمد"}, {"sectionId", "sec1"}, {"schoolId", "sch1"}});
    // The same name as in the file but in another section, so it must not block the import. Its
    // number 7 shows whether the renumbering stays inside sec1.
    StandIn::seedDocument(u"students"_s, u"other1"_s, {{"fullName", "باسم كريم"}, {"sectionId", "sec2"}, {"studentNumber", 7}, {"schoolId", "sch1"}});
    pick(u"list.xlsx"_s, fixture(u"class_list.xlsx"_s));
    const auto outcome = start();
    answer(u"studentImportConfirm"_s);
    finish(outcome);
    EXPECT_EQ(outcome->added, 2);
    // The numbers run over the whole section, old students included: old1 had none and gets 1 by
    // its sorted place, the two new ones get 2 and 3.
    const QMap<QString, QVariant> numbers{{u"احمد  محمد"_s, 1}, {u"باسم كريم"_s, 2}, {u"زينب علي"_s, 3}};
    EXPECT_EQ(numbersOf(u"sec1"_s), numbers);
    EXPECT_EQ(numbersOf(u"sec2"_s).value(u"باسم كريم"_s), QVariant(7)) << "the other section is not renumbered";
}

TEST_F(StudentImportTest, AClassListPrintedAsPdfImportsItsNames)
{
    // The class line above the heading has two Arabic words and would pass as a name, so the count
    // of 2 also shows that reading starts below the heading.
    pick(u"list.pdf"_s, classListPdf({u"الصف الخامس"_s, u"اسم الطالب"_s, u"١- عبد الله خالد"_s, u"٢- علاء حسين"_s}));
    const auto outcome = start();
    answer(u"studentImportConfirm"_s);
    finish(outcome);
    EXPECT_EQ(outcome->added, 2);
    const QMap<QString, QVariant> numbers{{u"عبد الله خالد"_s, 1}, {u"علاء حسين"_s, 2}};
    EXPECT_EQ(numbersOf(u"sec1"_s), numbers);
}

TEST_F(StudentImportTest, PickingShowsWhyAFileGaveNoNames)
{
    const QByteArray xlsx = fixture(u"class_list.xlsx"_s);
    struct Case
    {
        const char *what;
        std::optional<StudentImportService::PickedFile> file;
        std::optional<QStringList> names;
        // Empty stands for "no new bar": the placeholder shown before the pick must still be
        // there.
        QString bar;
    };
    // A file without a heading gives an empty list and a damaged one gives none, each with its own
    // message. The size is passed beside the bytes, so the limit is tested with one byte too many
    // and without building a file that large.
    const Case cases[] = {
        {"a cancelled pick", std::nullopt, std::nullopt, QString()},
        {"a list without a heading", StudentImportService::PickedFile{u"a.pdf"_s, classListPdf({u"زينب علي"_s})},
         QStringList(), u"لم يتم العثور على أسماء طلاب واضحة داخل الملف"_s},
        {"a damaged workbook", StudentImportService::PickedFile{u"a.xlsx"_s, xlsx.left(300)}, std::nullopt,
         u"تعذر تحليل الملف: الملف ليس مصنف Excel بصيغة xlsx، أو أنه ناقص أو تالف"_s},
        {"a file too large to read", StudentImportService::PickedFile{u"a.xlsx"_s, {}, StudentImportService::maxFileBytes + 1},
         std::nullopt, u"تعذر تحليل الملف: حجم الملف أكبر من الحد المسموح (20 ميغابايت)"_s},
        {"a readable list", StudentImportService::PickedFile{u"a.xlsx"_s, xlsx}, classListNames, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The placeholder covers the bar of the case before, which could otherwise pass for this
        // one's.
        NorvoSnackBar::show(screen, u"-"_s);
        picked = c.file;
        // A new result for each case, so the wait cannot end on the previous answer.
        auto result = std::make_shared<std::optional<std::optional<QStringList>>>();
        runPick(result, screen);
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
        // The first star goes through the shared pointer, the second through the outer optional;
        // what is left is the picker's own optional, which may be empty.
        EXPECT_EQ(**result, c.names);
        EXPECT_EQ(barText(), c.bar.isEmpty() ? u"-"_s : c.bar);
    }
}

TEST_F(StudentImportTest, AScreenClosedDuringTheReviewEndsTheImportQuietly)
{
    pick(u"list.xlsx"_s, fixture(u"class_list.xlsx"_s));
    const auto outcome = start();
    ASSERT_TRUE(waitUntil([] { return reviewDialog() != nullptr; }));
    // The screen is deleted while the import waits for an answer. The import has to end with 0,
    // without an error, a dialog or a write.
    delete screen;
    screen = nullptr;
    finish(outcome);
    EXPECT_EQ(outcome->added, 0);
    EXPECT_EQ(reviewDialog(), nullptr);
    EXPECT_TRUE(studentsOf(u"sec1"_s).isEmpty());
    // Searched from the window, as the screen that would have carried the bar is gone.
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
}

TEST_F(StudentImportTest, AScreenClosedWhileTheFileIsPickedShowsNoDialogAndNoBar)
{
    // Replaces the picker from SetUp and deletes the screen during the pick, before the import has
    // seen any bytes.
    StudentImportService::setFilePicker([this](QWidget *) {
        delete screen;
        screen = nullptr;
        // These bytes are no workbook and would bring up the parse error bar on a living screen,
        // so its absence shows that the import checks for the screen first.
        return std::optional(StudentImportService::PickedFile{u"a.xlsx"_s, QByteArray("broken")});
    });
    const auto outcome = start();
    finish(outcome);
    EXPECT_EQ(outcome->added, 0);
    EXPECT_EQ(reviewDialog(), nullptr);
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
}

TEST_F(StudentImportTest, AFailedWriteReachesTheCallerWithoutTheDoneBar)
{
    pick(u"list.xlsx"_s, fixture(u"class_list.xlsx"_s));
    const auto outcome = start();
    // The failures are armed once the review is open, so they strike the writes that follow the
    // confirmation.
    ASSERT_TRUE(waitUntil([] { return reviewDialog() != nullptr; }));
    // The read of the section's students goes through; the writes after the first fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 50, 500, "POST");
    answer(u"studentImportConfirm"_s);
    finish(outcome);
    // A failed write must not look like a cancelled import: added stays empty, where cancelling
    // gives 0, and the error text reaches the caller.
    EXPECT_FALSE(outcome->added.has_value());
    EXPECT_FALSE(outcome->error.isEmpty());
    EXPECT_NE(barText(), u"تم استيراد 3 طالب وترتيبهم أبجدياً"_s);
}

} // namespace
