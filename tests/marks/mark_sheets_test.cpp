// The two mark-sheet documents: the section sheet of the reports screen and the teacher's all-marks
// document, read back from the bytes handed to the preview; the cell text and the record lookups.
#include "ui_fixture.h"
#include "widget_input.h"
#include "marks/mark_sheet.h"
#include "marks/reports_page.h"
#include "marks/teacher_all_marks_pdf_page.h"
#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {

// `SetUp` seeds the account and signs in with this same pair, so the two calls cannot drift apart.
const QString kSheetTeacher = u"sheets_teacher"_s;
const QString kSheetPassword = u"secret-1"_s;

// Turns a text into a sorted list of words, which makes two texts equal when they hold the same
// words in any order. Repeated words are kept, so "50 50" differs from "50", while extra blanks
// and empty cells leave no trace.
QStringList sheetWords(const QString &text)
{
    QStringList words = NorvoPdfArabic::comparable(text).split(u' ', Qt::SkipEmptyParts);
    std::sort(words.begin(), words.end());
    return words;
}

// One line per row as it shows on the page, as sorted words (cells may be read in any order).
struct SheetPage
{
    QStringList lines;
    // Matches a whole line: a row with one word more or less than the text is not found. That
    // makes a hit also proof that no other cell was printed in the row. The -1 for a miss sorts
    // below every real line, which the order checks rely on.
    int find(const QString &text) const
    {
        const QStringList wanted = sheetWords(text);
        for (int i = 0; i < lines.size(); ++i) {
            if (sheetWords(lines.at(i)) == wanted)
                return i;
        }
        return -1;
    }
    // The first line holding the word.
    int lineWith(const QString &word) const
    {
        for (int i = 0; i < lines.size(); ++i) {
            if (sheetWords(lines.at(i)).contains(NorvoPdfArabic::comparable(word)))
                return i;
        }
        return -1;
    }
    // Goes into failure messages, where the lines read from the page explain why a search missed.
    QString dump() const { return lines.join(u"\n"_s); }
};

// Reads the pages in document order, so an index in the list is the page's place in the file.
// Bytes that give no pages yield an empty list, which callers catch by checking the size first.
QList<SheetPage> pagesOf(const QByteArray &pdf)
{
    const NorvoPdfReader reader(pdf);
    QList<SheetPage> pages;
    for (int page = 0; page < reader.pageCount(); ++page)
        pages.append({reader.textLines(page)});
    return pages;
}

// Empty cells can be left out of the list, since `sheetWords` drops them from the printed row as
// well.
QString rowText(const QStringList &cells)
{
    return cells.join(u' ');
}

// Lets a test mix numbers and texts in one set of marks. A key given twice keeps its last value.
QJsonObject marksOf(std::initializer_list<QPair<QString, QJsonValue>> values)
{
    QJsonObject marks;
    for (const auto &[key, value] : values)
        marks.insert(key, value);
    return marks;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The cell text and the row of the sheet

TEST(MarkSheetCells, FormatsNumbersTextsAndNoValue)
{
    // Numbers with no fraction print without decimals even when stored as reals, others with
    // exactly two: 85.5 becomes 85.50 and 72.666 becomes 72.67. Texts are trimmed and otherwise
    // printed as they stand.
    struct Case { const char *label; QVariant value; QString text; };
    const Case cases[] = {
        {"absent", QVariant(), u""_s},
        {"whole", 85, u"85"_s},
        {"wholeAsReal", 85.0, u"85"_s},
        {"half", 85.5, u"85.50"_s},
        {"roundsToTwoDecimals", 72.666, u"72.67"_s},
        {"textWithBlanks", u" 90 "_s, u"90"_s},
        {"word", u"غائب"_s, u"غائب"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarkSheet::_formatValue(c.value), c.text) << c.label;
}

// A total stands in for its month only when the month's key is missing. `f1Month1` is absent, so
// its total of 40 is shown, while `f1Month2` is stored as 0 and keeps that 0 although its total is
// 55.
TEST(MarkSheetCells, MonthColumnsFallBackToTheirTotalsOnlyWhenAbsent)
{
    const QVariantMap student{{u"studentNumber"_s, 7}, {u"fullName"_s, u"زينب علي"_s}, {u"note"_s, u"متميزة"_s}};
    const QVariantMap marks{{u"f1Month1Total"_s, 40}, {u"f1Month2"_s, 0},        {u"f1Month2Total"_s, 55},
                            {u"midYear"_s, 61.5},     {u"f2Month1Total"_s, 70}, {u"finalAverage"_s, 80},
                            {u"level"_s, u"جيد جداً"_s}};
    // The level has no cell in the row, and a missing value leaves an empty cell so that later
    // values stay under their own headings.
    EXPECT_EQ(MarkSheet::row(student, marks),
              (QStringList{u"7"_s, u"زينب علي"_s, u"40"_s, u"0"_s, u""_s, u"61.50"_s, u"70"_s, u""_s, u""_s, u""_s,
                           u""_s, u"80"_s, u"متميزة"_s}));
    // Even with nothing to print the row keeps its 13 cells, one for each column.
    EXPECT_EQ(MarkSheet::row({}, {}), QStringList(13, QString()));
}

// ---------------------------------------------------------------------------------------------
// Screens against the stand-in, signed in as a teacher of sch1

class MarkSheetsTest : public UiTest
{
protected:
    // The order matters: the base fixture comes first, the account must exist before it can sign
    // in, and the window is built for a signed-in teacher. The plain widget lies at the bottom of
    // the stack, so tests push their page on top of something.
    void SetUp() override
    {
        UiTest::SetUp();
        seedAccount(kSheetTeacher, kSheetPassword,
                    {{"role", "teacher"}, {"fullName", "مدرس الرياضيات"}, {"schoolIds", kTestSchools}});
        signInAs(kSheetTeacher, kSheetPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 760);
        window->push(new QWidget);
        NorvoAppNavigator::key() = window.get();
        window->show();
    }

    // The shared navigator pointer is cleared before the window is destroyed, so it never points
    // at a dead window. The base fixture is torn down last, once the window no longer needs it.
    void TearDown() override
    {
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        UiTest::TearDown();
    }

    // Students belong to `sch1`, one of the places a teacher's sheets look for them, unless the
    // data names another school. `data` is a copy, so the caller's object stays as it was.
    static void seedStudent(const QString &id, QJsonObject data)
    {
        if (!data.contains(u"schoolId"_s))
            data.insert(u"schoolId"_s, u"sch1"_s);
        StandIn::seedDocument(u"students"_s, id, data);
    }

    // The id is chosen by the caller because the sheets can find a record by its id alone.
    // `studentId` and `marks` replace fields of the same name.
    static void seedMarks(const QString &id, const QString &studentId, QJsonObject fields, const QJsonObject &marks)
    {
        fields.insert(u"studentId"_s, studentId);
        fields.insert(u"marks"_s, marks);
        StandIn::seedDocument(u"marks"_s, id, fields);
    }

    // Waits for the transition to end so that the next tap meets a page at rest, and returns the
    // page with its own type for further checks.
    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Gives null while another kind of page is on top, which lets waits poll it until the preview
    // arrives.
    NorvoPdfPreviewPage *preview() const { return qobject_cast<NorvoPdfPreviewPage *>(window->top()); }

    // Waits for the preview, takes its bytes and title, and closes it.
    QByteArray takePreview(QString *title = nullptr)
    {
        // An `ASSERT` cannot be used in a function that returns a value, so a timeout is recorded
        // by hand and empty bytes are returned. The snack bar's text is added because a failed
        // export may have reported its reason there.
        if (!waitUntil([&] { return preview() && !window->isAnimating(); })) {
            ADD_FAILURE() << "no preview; bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
            return {};
        }
        // Bytes and title are taken before the pop, after which the preview is not touched again.
        const QByteArray bytes = preview()->bytes();
        if (title)
            *title = preview()->title();
        window->pop();
        // The closing transition has to finish too, or the next step could still find the window
        // moving.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return bytes;
    }

    // Opens the details dialog from the tile, types them and presses "تصدير".
    void exportFrom(ReportsPage *page, const QString &school, const QString &subject, const QString &className)
    {
        // Returns nothing so that `ASSERT_TRUE` can be used. A failed assertion leaves only this
        // helper, and the calling test carries on to its own waits.
        tap(find<DovraneWatermarkCard>(page, u"reportsPdfTile"_s));
        QDialog *dialog = nullptr;
        // The dialog opens after the tap, so the condition both looks for it and stores the
        // pointer for the lines below.
        ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"reportDataDialog"_s)) != nullptr; }));
        dialog->findChild<QLineEdit *>(u"reportDataSchool"_s)->setText(school);
        dialog->findChild<QLineEdit *>(u"reportDataSubject"_s)->setText(subject);
        dialog->findChild<QLineEdit *>(u"reportDataClass"_s)->setText(className);
        dialog->findChild<QPushButton *>(u"reportDataExport"_s)->click();
    }

    // Created in `SetUp` and released in `TearDown`, before the base fixture goes. The shared
    // navigator holds only a plain pointer to it.
    std::unique_ptr<NorvoNavigator> window;
};

// The students are handed over as 10, 3, none and 1, and must print as none, 1, 3, 10. The 3 is
// stored as a text: compared as texts, 10 would come before it.
TEST_F(MarkSheetsTest, SectionSheetPrintsTheStoredMarksUnnumberedStudentsFirst)
{
    seedStudent(u"st10"_s, {{"fullName", "عباس كريم"}, {"studentNumber", 10}});
    seedStudent(u"st3"_s, {{"fullName", "زينب علي"}, {"studentNumber", "3"}, {"note", "متميزة"}});
    seedStudent(u"stX"_s, {{"fullName", "حسن جواد"}});
    // Stored forms as other writers leave them: a real number, a fraction, a text, only a total.
    seedMarks(u"subA_r1_st3"_s, u"st3"_s, {{"sectionId", "subA"}},
              marksOf({{"f1Month1", 85.0}, {"f1Month2", 85.5}, {"midYear", " 90 "}, {"f2Month1Total", 40},
                       {"finalAverage", 77}}));
    seedMarks(u"subA_r1_st10"_s, u"st10"_s, {{"sectionId", "subA"}}, marksOf({{"finalExam", 66}}));
    seedMarks(u"subA_r1_stX"_s, u"stX"_s, {{"sectionId", "subA"}}, marksOf({{"midYear", 51}}));
    // The maps are read from the store because the seeded fields hold no id, and without one the
    // page cannot look up a student's marks.
    QList<QVariantMap> students;
    for (const QString &id : {u"st10"_s, u"st3"_s, u"stX"_s})
        students << *wait(NorvoDocumentStore::get(u"students"_s, id));
    // No id: listed, nothing read for it.
    students << QVariantMap{{u"fullName"_s, u"بلا رقم تعريف"_s}, {u"studentNumber"_s, 1}};

    auto *page = show(new ReportsPage(students, u"subA"_s, u"r1"_s, u"رياضيات"_s));
    bool finished = false;
    // Connected before the export begins, so the signal cannot be missed.
    QObject::connect(page, &ReportsPage::exportFinished, page, [&] { finished = true; });
    exportFrom(page, u"  مدرسة النور  "_s, u""_s, u"الخامس / أ"_s);
    // Waits only for the preview to appear and leaves it open, because the busy state below can be
    // seen only until it is closed.
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    // Busy for as long as the preview is open.
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(find<DovraneWatermarkCard>(page, u"reportsPdfTile"_s)->isEnabled());
    EXPECT_EQ(find<QLabel>(page, u"reportsPdfSubtitle"_s)->text(), u"جاري تجهيز التقرير..."_s);
    QString title;
    const QList<SheetPage> pages = pagesOf(takePreview(&title));
    // Closing the preview in `takePreview` lets the export end, so the finish is awaited only
    // afterwards.
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(find<QLabel>(page, u"reportsPdfSubtitle"_s)->text(), u"كشف درجات الطلاب"_s);
    EXPECT_EQ(title, u"كشف درجات الطلاب"_s);

    // Asserted rather than expected, since the lines below read the first page.
    ASSERT_EQ(pages.size(), 1);
    const SheetPage &sheet = pages.first();
    SCOPED_TRACE(sheet.dump().toStdString());
    EXPECT_EQ(sheet.find(u"مدرسة النور"_s), 0);
    // The subject left empty: the screen's subject name.
    EXPECT_EQ(sheet.find(u"اسم المادة: رياضيات الصف / الشعبة: الخامس / أ"_s), 1);
    EXPECT_EQ(sheet.find(u"الفصل الأول نصف السنة الفصل الثاني النتائج"_s), 2);
    // One word is searched because the column headings can wrap over several lines, so the line's
    // exact place and content are not fixed.
    const int heading = sheet.lineWith(u"الامتحان"_s);
    EXPECT_GT(heading, 2);
    const int unnumbered = sheet.find(u"حسن جواد 51"_s);
    const int noId = sheet.find(u"1 بلا رقم تعريف"_s);
    // The stored 85.0 prints as 85, the text with blanks as 90, and the lone total of 40 fills its
    // month. Words are compared in any order, so this checks the values printed, while the columns
    // they belong to are checked by the `MarkSheet::row` test.
    const int third = sheet.find(rowText({u"3"_s, u"زينب علي"_s, u"85"_s, u"85.50"_s, u"90"_s, u"40"_s, u"77"_s,
                                          u"متميزة"_s}));
    const int tenth = sheet.find(u"10 عباس كريم 66"_s);
    EXPECT_GT(unnumbered, heading);
    EXPECT_GT(noId, unnumbered);
    EXPECT_GT(third, noId);
    EXPECT_GT(tenth, third);
}

// Forty rows are more than one page holds, which is what puts the page break to the test. The
// students have no ids, so their rows consist of number and name.
TEST_F(MarkSheetsTest, SectionSheetHeadingsStandOnceAndTheTitleFallsBackWhenLeftEmpty)
{
    QList<QVariantMap> students;
    for (int i = 1; i <= 40; ++i)
        students << QVariantMap{{u"fullName"_s, u"طالب رقم %1"_s.arg(i)}, {u"studentNumber"_s, i}};
    // The subject name is empty here as well, so there is nothing to fall back on when the
    // dialog's subject is left blank.
    auto *page = show(new ReportsPage(students, u"subA"_s, QString(), QString()));
    exportFrom(page, u""_s, u""_s, u""_s);
    const QList<SheetPage> pages = pagesOf(takePreview());
    ASSERT_GE(pages.size(), 2);
    SCOPED_TRACE(pages.first().dump().toStdString());
    // With no school typed, the title of the document takes the top line, and the missing subject
    // and class print as dotted blanks to be filled in by hand.
    EXPECT_EQ(pages.first().find(u"كشف درجات الطلاب"_s), 0);
    EXPECT_EQ(pages.first().find(u"اسم المادة: ................ الصف / الشعبة: ................"_s), 1);
    // The headings in one row; the narrow notes column breaks its heading over two lines around it.
    const int heading = pages.first().find(MarkSheet::headings().mid(0, 12).join(u' '));
    ASSERT_EQ(heading, 4);
    EXPECT_EQ(NorvoPdfArabic::comparable(pages.first().lines.at(heading - 1) + pages.first().lines.at(heading + 1)),
              u"الملاحظات"_s);
    // Once: continuation pages hold rows only.
    for (int p = 1; p < pages.size(); ++p) {
        EXPECT_EQ(pages.at(p).lineWith(u"الامتحان"_s), -1) << pages.at(p).dump().toStdString();
        EXPECT_EQ(pages.at(p).lineWith(u"كشف"_s), -1);
    }
    // Adds one for each page on which a student's full row stands. A total of 40 means that no row
    // was lost, cut by the page break or printed on both pages. Matching whole lines keeps student
    // 1 from being counted in the row of student 11.
    int found = 0;
    for (const SheetPage &sheet : pages) {
        for (int i = 1; i <= 40; ++i)
            found += sheet.find(u"%1 طالب رقم %1"_s.arg(i)) >= 0;
    }
    EXPECT_EQ(found, 40);
}

// Cancelling must leave the page as it was before the tap, ready for another export.
TEST_F(MarkSheetsTest, CancelledDetailsExportNothing)
{
    auto *page = show(new ReportsPage({}, u"subA"_s, QString(), QString()));
    tap(find<DovraneWatermarkCard>(page, u"reportsPdfTile"_s));
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"reportDataDialog"_s)) != nullptr; }));
    dialog->findChild<QPushButton *>(u"reportDataCancel"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(u"reportDataDialog"_s) == nullptr; }));
    // Lets work queued by the closing dialog run first, otherwise an export started by mistake
    // could begin after the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(window->top(), page);
}

// ---------------------------------------------------------------------------------------------
// Where each sheet finds a student's record

struct LookupRecord
{
    // Also written into the record's marks as a tag, so it must be unique within a case.
    const char *id;
    QJsonObject fields; // besides studentId and marks
};

// One row of the lookup table: what the sheet knows about the section and subject, the records the
// student has, and the one that must win.
struct LookupCase
{
    const char *label;
    bool sectionSheet;     // else the all-marks document
    QString sectionId;
    QString subjectId;     // section sheet only
    QString subjectName;
    QList<LookupRecord> records;
    QString expected;      // id of the record whose marks are found; empty for none
};

// GoogleTest finds this function by the argument's type and prints the label instead of the raw
// bytes of the struct.
void PrintTo(const LookupCase &c, std::ostream *out)
{
    *out << c.label;
}

// Adds the case parameter to the signed-in fixture, so every case starts with its own account,
// window and seeded records.
class MarkSheetLookup : public MarkSheetsTest, public ::testing::WithParamInterface<LookupCase>
{
};

TEST_P(MarkSheetLookup, FindsTheRecordTheSheetPrints)
{
    const LookupCase &c = GetParam();
    seedStudent(u"stL"_s, {{"fullName", "علي حسين"}});
    // Each record's marks contain the record's own id under `tag`. Reading the tag back shows
    // which record was picked, without comparing marks.
    for (const LookupRecord &record : c.records)
        seedMarks(QString::fromUtf8(record.id), u"stL"_s, record.fields, marksOf({{"tag", record.id}}));
    QString found;
    // The two sheets have separate lookups. Both get the student id with blanks around it and must
    // still find the records of `stL`.
    if (c.sectionSheet) {
        const auto record = wait(ReportsPage::marksRecordOf(u" stL "_s, c.sectionId, c.subjectId, c.subjectName));
        // Without a record `found` stays empty, which is what the cases with no winner expect.
        if (const auto marks = MarkSheet::marksOf(record))
            found = marks->value(u"tag"_s).toString();
    } else {
        found = wait(TeacherAllMarksPdfPage::_marksForStudent(c.sectionId, u" stL "_s, c.subjectName))
                    .value(u"tag"_s)
                    .toString();
    }
    EXPECT_EQ(found, c.expected);
}

// An exact id beats a search: with both `subA_r1_stL` and the id built from the name present, the
// subject id wins on the section sheet. In the search a wrong section or subject rules a record
// out, while a missing section does not: `x2` with only the right name beats `x1` from the section
// with another subject. A student's only record is taken even if nothing fits, but with two
// misfits none is guessed. The labels become test names, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, MarkSheetLookup,
    ::testing::Values(
        // The section sheet: by the subject id, then by the name, then among the student's records.
        LookupCase{"sheetIdWithSubjectId", true, u"subA"_s, u"r1"_s, u"رياضيات"_s,
                   {{"subA_رياضيات_stL", {}}, {"subA_r1_stL", {}}}, u"subA_r1_stL"_s},
        LookupCase{"sheetIdWithName", true, u"subA"_s, u"r1"_s, u" رياضيات "_s,
                   {{"subA_رياضيات_stL", {}}, {"other", {}}}, u"subA_رياضيات_stL"_s},
        LookupCase{"sheetSameSectionAndSubjectId", true, u"subA"_s, u"r1"_s, u"رياضيات"_s,
                   {{"x1", {{"sectionId", "subB"}, {"subjectId", "r1"}}},
                    {"x2", {{"subjectSectionId", " subA "}, {"subjectId", "r1"}}}},
                   u"x2"_s},
        LookupCase{"sheetNoSectionSameName", true, u"subA"_s, u""_s, u"رياضيات"_s,
                   {{"x1", {{"sectionId", "subA"}, {"subjectName", "علوم"}}}, {"x2", {{"subjectName", "رياضيات"}}}},
                   u"x2"_s},
        LookupCase{"sheetLoneRecordElsewhere", true, u"subA"_s, u"r1"_s, u"رياضيات"_s,
                   {{"x1", {{"sectionId", "subB"}, {"subjectName", "علوم"}}}}, u"x1"_s},
        LookupCase{"sheetTwoRecordsNeitherMatching", true, u"subA"_s, u"r1"_s, u"رياضيات"_s,
                   {{"x1", {{"sectionId", "subB"}}}, {"x2", {{"subjectName", "علوم"}}}}, u""_s},
        LookupCase{"sheetNoSubjectGivenTwoRecords", true, u"subA"_s, u""_s, u""_s,
                   {{"x1", {{"sectionId", "subA"}}}, {"x2", {{"sectionId", "subA"}}}}, u""_s},
        LookupCase{"sheetNoSubjectGivenOneRecord", true, u"subA"_s, u""_s, u""_s,
                   {{"x1", {{"sectionId", "subZ"}}}}, u"x1"_s},
        // The all-marks document: by the subject name only; a record without section or subject qualifies.
        LookupCase{"allMarksId", false, u" subA "_s, u""_s, u"رياضيات"_s,
                   {{"subA_r1_stL", {}}, {"subA_رياضيات_stL", {}}}, u"subA_رياضيات_stL"_s},
        LookupCase{"allMarksNoSection", false, u"subA"_s, u""_s, u"رياضيات"_s,
                   {{"x1", {{"sectionId", "subB"}, {"subjectName", "رياضيات"}}},
                    {"x2", {{"subject", "رياضيات"}}}},
                   u"x2"_s},
        LookupCase{"allMarksNoSubject", false, u"subA"_s, u""_s, u"رياضيات"_s,
                   {{"x1", {{"sectionId", "subA"}, {"subjectName", "علوم"}}}, {"x2", {{"sectionId", "subA"}}}},
                   u"x2"_s},
        LookupCase{"allMarksLoneRecordElsewhere", false, u"subA"_s, u""_s, u"رياضيات"_s,
                   {{"x1", {{"sectionId", "subB"}, {"subjectName", "علوم"}}}}, u"x1"_s},
        LookupCase{"allMarksTwoRecordsElsewhere", false, u"subA"_s, u""_s, u"رياضيات"_s,
                   {{"x1", {{"sectionId", "subB"}, {"subjectName", "علوم"}}},
                    {"x2", {{"sectionId", "subC"}, {"subjectName", "علوم"}}}},
                   u""_s}),
    [](const ::testing::TestParamInfo<LookupCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// The teacher's all-marks document

TEST(TeacherAllMarksAssignments, CleanedWithoutDuplicatesAndSorted)
{
    const auto entry = [](const char *school, const char *subject, const char *grade, const char *section,
                          const char *sectionId) {
        // The arguments are plain UTF-8 literals, so each is converted explicitly to keep the
        // Arabic text intact.
        return QVariantMap{{u"schoolId"_s, QString::fromUtf8(school)}, {u"subject"_s, QString::fromUtf8(subject)},
                           {u"gradeName"_s, QString::fromUtf8(grade)}, {u"sectionName"_s, QString::fromUtf8(section)},
                           {u"sectionId"_s, QString::fromUtf8(sectionId)}};
    };
    // Names its subject under `subjectName` and has no section. It is still usable, and the
    // cleaned entry gives the subject under `subject`.
    QVariantMap byName{{u"schoolId"_s, u"sch1"_s}, {u"subjectName"_s, u"علوم"_s}, {u"gradeName"_s, u"الأول"_s}};
    const QVariantList assignments{
        entry("sch2", "رياضيات", "الأول", "أ", "x1"),
        entry("sch1", "رياضيات", "الثاني", "ب", "x2"),
        entry("sch1", "رياضيات", "الثاني", "ب", "x2"), // the same again
        entry("sch1", "رياضيات", "الثاني", "ب", "x3"), // differs in the section id only
        entry("sch1", "", "الثاني", "ب", "x4"),        // no subject
        entry("sch1", "رياضيات", " ", "ب", "x5"),      // no grade
        entry("", "رياضيات", "الثاني", "ب", "x6"),     // no school
        byName,
        u"not a map"_s,
    };
    QStringList got;
    for (const QVariantMap &a : TeacherAllMarksPdfPage::_assignments({{u"assignments"_s, assignments}}))
        got << QStringList{a.value(u"schoolId"_s).toString(), a.value(u"gradeName"_s).toString(),
                           a.value(u"subject"_s).toString(), a.value(u"sectionId"_s).toString()}
                   .join(u'/');
    // Nine entries shrink to four: one repeat, three with a blank or empty required field and one
    // that is no map are dropped. `x2` and `x3` both stay, because the section id is part of what
    // makes an assignment distinct.
    EXPECT_EQ(got, (QStringList{u"sch1/الأول/علوم/"_s, u"sch1/الثاني/رياضيات/x2"_s, u"sch1/الثاني/رياضيات/x3"_s,
                                u"sch2/الأول/رياضيات/x1"_s}));
    // A value that is not a list counts as no assignments.
    EXPECT_TRUE(TeacherAllMarksPdfPage::_assignments({{u"assignments"_s, u"x"_s}}).isEmpty());
}

// Three different assignments cover a section that needs two pages, a whole grade and a grade with
// no students, so page breaks, filtering, sorting and the empty text are checked in one document.
TEST_F(MarkSheetsTest, AllMarksDocumentHasOneSectionPerAssignmentOnPagesOfItsOwn)
{
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "مدرسة النور"}});
    // The fifth grade's section أ: 40 students (two pages), two without a number, two sharing one.
    for (int i = 1; i <= 38; ++i) {
        // Student i has a final exam mark of 50 + i, so each row can be told from the others.
        // Student 5 is given number 4, which makes a tie with student 4. The section name is
        // padded with blanks and must still match.
        const QString id = u"a%1"_s.arg(i);
        seedStudent(id, {{"fullName", u"طالب %1"_s.arg(i)}, {"gradeName", "الخامس"}, {"sectionName", " أ "},
                         {"studentNumber", i == 5 ? 4 : i}});
        seedMarks(u"secA_رياضيات_"_s + id, id, {{"sectionId", "secA"}}, marksOf({{"finalExam", 50 + i}}));
    }
    seedStudent(u"n1"_s, {{"fullName", "يوسف بلا رقم"}, {"gradeName", "الخامس"}, {"sectionName", "أ"}});
    // This number is a letter: it prints in the row, but the student sorts with the unnumbered.
    seedStudent(u"n2"_s, {{"fullName", "باسم بلا رقم"}, {"gradeName", "الخامس"}, {"sectionName", "أ"},
                          {"studentNumber", "ب"}});
    // Same grade, other section: a student who must stay out of the sheet for section أ.
    seedStudent(u"b1"_s, {{"fullName", "طالب الشعبة ب"}, {"gradeName", "الخامس"}, {"sectionName", "ب"},
                          {"studentNumber", 1}});
    // The fourth grade: one student in each section.
    seedStudent(u"c1"_s, {{"fullName", "سارة بلا رقم"}, {"gradeName", "الرابع"}, {"sectionName", "أ"}});
    seedStudent(u"c2"_s, {{"fullName", "مريم الرابع"}, {"gradeName", "الرابع"}, {"sectionName", "ب"},
                          {"studentNumber", 2}});

    QVariantList assignments{
        QVariantMap{{u"schoolId"_s, u"sch1"_s}, {u"subject"_s, u"رياضيات"_s}, {u"gradeName"_s, u"الخامس"_s},
                    {u"sectionName"_s, u"أ"_s}, {u"sectionId"_s, u"secA"_s}},
        // The whole grade: every section's students, no section in the header.
        QVariantMap{{u"schoolId"_s, u"sch1"_s}, {u"subjectName"_s, u"علوم"_s}, {u"gradeName"_s, u"الرابع"_s}},
        // A school without a record, a grade without students.
        QVariantMap{{u"schoolId"_s, u"sch2"_s}, {u"subject"_s, u"رياضيات"_s}, {u"gradeName"_s, u"السادس"_s},
                    {u"sectionName"_s, u"ج"_s}, {u"sectionId"_s, u"secC"_s}},
    };
    assignments << assignments.first(); // listed twice, printed once

    auto *page = new TeacherAllMarksPdfPage({{u"assignments"_s, assignments}});
    int runs = 0;
    // The page starts its run without a tap, so the signal is connected before the page is shown,
    // or an early finish would go uncounted.
    QObject::connect(page, &TeacherAllMarksPdfPage::runFinished, page, [&] { ++runs; });
    show(page);
    QString title;
    const QList<SheetPage> pages = pagesOf(takePreview(&title));
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
    EXPECT_EQ(title, u"كل مواد المدرس"_s);
    EXPECT_EQ(page->statusText(), u"تم تجهيز الملف"_s);
    EXPECT_FALSE(page->isLoading());
    // `isVisibleTo` asks whether the button would show along with its page, so the answer does not
    // depend on the page itself being visible.
    EXPECT_TRUE(find<QPushButton>(page, u"teacherAllMarksOpenAgain"_s)->isVisibleTo(page));
    EXPECT_FALSE(find<QPushButton>(page, u"teacherAllMarksRetry"_s)->isVisibleTo(page));

    const QString headerA = u"المادة: رياضيات    |    الصف: الخامس    |    الشعبة: أ"_s;
    const QString headerGrade = u"المادة: علوم    |    الصف: الرابع"_s;
    const QString headerEmpty = u"المادة: رياضيات    |    الصف: السادس    |    الشعبة: ج"_s;
    // Sorted by school, grade, subject: the two sch1 sheets, then sch2's.
    ASSERT_EQ(pages.size(), 4);
    // The rows of both pages are joined into one list, so the order can be checked across the page
    // break.
    QStringList rowsOfA;
    for (int p = 0; p < 2; ++p) {
        const SheetPage &sheet = pages.at(p);
        SCOPED_TRACE(sheet.dump().toStdString());
        EXPECT_EQ(sheet.find(u"مدرسة النور"_s), 0);
        EXPECT_EQ(sheet.find(headerA), 1);
        // The heading row once, under the header of the first page.
        EXPECT_EQ(sheet.lineWith(u"الامتحان"_s) >= 0, p == 0);
        // Starts at 2 because the school name and the header take the first two lines of both
        // pages.
        for (int i = 2; i < sheet.lines.size(); ++i)
            rowsOfA << sheet.lines.at(i);
    }
    const SheetPage partA{rowsOfA};
    // Numbered in order, an equal number by name, the unnumbered last by name.
    QList<int> order;
    // A sample around the tie and at both ends. Student 5 is searched as "4 طالب 5 55", right
    // after "4 طالب 4 54".
    for (int i : {1, 4, 5, 6, 38})
        order << partA.find(u"%1 طالب %2 %3"_s.arg(i == 5 ? 4 : i).arg(i).arg(50 + i));
    order << partA.find(u"ب باسم بلا رقم"_s) << partA.find(u"يوسف بلا رقم"_s);
    SCOPED_TRACE(partA.dump().toStdString());
    for (int i = 0; i < order.size(); ++i) {
        // Checked apart from the order, since the first row has no row before it and a miss there
        // would otherwise pass.
        EXPECT_GE(order.at(i), 0) << i;
        if (i > 0)
            EXPECT_GT(order.at(i), order.at(i - 1)) << i;
    }
    EXPECT_EQ(partA.lineWith(u"الشعبة ب"_s), -1);

    const SheetPage &grade = pages.at(2);
    EXPECT_EQ(grade.find(u"مدرسة النور"_s), 0) << grade.dump().toStdString();
    EXPECT_EQ(grade.find(headerGrade), 1);
    // The numbered student comes first although the other was seeded earlier. The section sheet of
    // the reports screen does the opposite and puts the unnumbered on top.
    EXPECT_GT(grade.find(u"سارة بلا رقم"_s), grade.find(u"2 مريم الرابع"_s));
    EXPECT_GT(grade.find(u"2 مريم الرابع"_s), 1);

    const SheetPage &empty = pages.at(3);
    // Exactly three lines: school, header and message, so no column headings are printed over an
    // empty table. With no school record, the plain word for school takes the place of its name.
    EXPECT_EQ(empty.lines.size(), 3) << empty.dump().toStdString();
    EXPECT_EQ(empty.find(u"مدرسة"_s), 0);
    EXPECT_EQ(empty.find(headerEmpty), 1);
    EXPECT_EQ(empty.find(u"لا يوجد طلاب في هذا الصف / الشعبة"_s), 2);

    // Built again from fresh reads.
    find<QPushButton>(page, u"teacherAllMarksOpenAgain"_s)->click();
    // The button has to lead to a full second document with the same page count, and the run
    // counter must go up again.
    EXPECT_EQ(pagesOf(takePreview()).size(), 4);
    ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
}

// The builder is called directly, without a page, so the progress callback can be recorded. It
// counts from 1 and ends at the total.
TEST_F(MarkSheetsTest, AllMarksProgressCountsTheAssignments)
{
    QVariantList assignments;
    for (const char *grade : {"الأول", "الثاني", "الثالث"})
        assignments << QVariantMap{{u"schoolId"_s, u"sch1"_s}, {u"subject"_s, u"رياضيات"_s},
                                   {u"gradeName"_s, QString::fromUtf8(grade)}};
    QStringList steps;
    const QByteArray pdf = wait(TeacherAllMarksPdfPage::buildDocument(
        TeacherAllMarksPdfPage::_assignments({{u"assignments"_s, assignments}}),
        [&](int k, int n) { steps << u"%1/%2"_s.arg(k).arg(n); }));
    EXPECT_EQ(steps, (QStringList{u"1/3"_s, u"2/3"_s, u"3/3"_s}));
    // The three grades have no students, yet each assignment still gets a page.
    EXPECT_EQ(NorvoPdfReader(pdf).pageCount(), 3);
}

TEST_F(MarkSheetsTest, AllMarksFailsWhenTheSchoolsCannotBeReadAndBuildsOnRetry)
{
    // The school is stored from the start, so once the planned failure is used up the retry can
    // print its name.
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "مدرسة النور"}});
    seedStudent(u"a1"_s, {{"fullName", "طالب الخامس"}, {"gradeName", "الخامس"}, {"sectionName", "أ"},
                          {"studentNumber", 1}});
    const QVariantList assignments{QVariantMap{{u"schoolId"_s, u"sch1"_s}, {u"subject"_s, u"رياضيات"_s},
                                               {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s},
                                               {u"sectionId"_s, u"secA"_s}}};
    // Only the schools read fails; the grade's students are asked for at the same time.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET", u"collection_path=eq.schools"_s);
    auto *page = new TeacherAllMarksPdfPage({{u"assignments"_s, assignments}});
    int runs = 0;
    QObject::connect(page, &TeacherAllMarksPdfPage::runFinished, page, [&] { ++runs; });
    show(page);
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
    EXPECT_EQ(page->statusText(), u"تعذر إنشاء الملف"_s);
    EXPECT_FALSE(page->errorText().isEmpty());
    // A failed run opens no preview, so the page with its error text stays on top.
    EXPECT_EQ(window->top(), page);

    // Only one failure was arranged, so the second run reads the schools normally and builds the
    // whole document.
    find<QPushButton>(page, u"teacherAllMarksRetry"_s)->click();
    const QList<SheetPage> pages = pagesOf(takePreview());
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.at(0).find(u"مدرسة النور"_s), 0) << pages.at(0).dump().toStdString();
    EXPECT_GE(pages.at(0).find(u"1 طالب الخامس"_s), 0);
    // The failed run counted as finished too, so the successful one is the second.
    ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
}

TEST_F(MarkSheetsTest, AllMarksWithoutUsableAssignmentsFailsAndCanBeRetried)
{
    // Has no grade, so cleaning drops it and the run is left with nothing to print.
    const QVariantList assignments{QVariantMap{{u"schoolId"_s, u"sch1"_s}, {u"subject"_s, u"رياضيات"_s}}};
    auto *page = new TeacherAllMarksPdfPage({{u"assignments"_s, assignments}});
    int runs = 0;
    QObject::connect(page, &TeacherAllMarksPdfPage::runFinished, page, [&] { ++runs; });
    show(page);
    // Both runs must end in the same state. Retry is pressed only after the first, so exactly two
    // runs take place and the second shows that the button worked.
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(waitUntil([&] { return runs == run; }));
        EXPECT_EQ(page->statusText(), u"تعذر إنشاء الملف"_s);
        EXPECT_EQ(shownText(page, u"teacherAllMarksError"_s), u"لا توجد مواد وصفوف مرتبطة بحساب المدرس."_s);
        EXPECT_TRUE(find<QLabel>(page, u"teacherAllMarksIcon"_s)->property("warning").toBool());
        auto *retry = find<QPushButton>(page, u"teacherAllMarksRetry"_s);
        EXPECT_TRUE(retry->isVisibleTo(page));
        // There is no document to open, so retrying is the one action offered.
        EXPECT_FALSE(find<QPushButton>(page, u"teacherAllMarksOpenAgain"_s)->isVisibleTo(page));
        if (run == 1)
            retry->click();
    }
    EXPECT_EQ(window->top(), page);
}
