/*
 * Runs the student and the balance import of the accounts screen from the picked workbook to the
 * stored documents. A test seeds the school, sets picked, opens the page and passes the import's
 * task to start; it then answers the confirmation, reads the result dialog and waits for the task
 * to end. Outcomes are checked twice, in the texts shown and in the documents read straight from
 * the backend. Failing requests, unreadable files, cancelled steps and read-only pages are covered
 * as well. BalanceImportTest adds students whose names and fees fit the balances workbook.
 */
#include "accounts_fixture.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "school/student_import_service.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "spreadsheet_import_data.h"

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The route of the document requests, which failNext breaks by method: POST for an add, GET for a
// read.
const QString kImportRoute = u"/rest/v1/norvo_documents"_s;

// The accounts screen of sch1 with its defined grades, and the workbook the picker hands over.
class SpreadsheetImportTest : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        // Only sch1 gets these grades. The test of a school without grades opens sch2 and relies
        // on that.
        for (const QString &grade : {u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s, u"الثالث الابتدائي"_s})
            seedDocument(u"grades"_s, u"g_"_s + grade, {{"schoolId", "sch1"}, {"name", grade}, {"isGradeHeader", true}});
        // The picker reads picked when it is called, so a test can still change or reset it after
        // setup. It also holds this, which is why TearDown has to clear it.
        StudentImportService::setFilePicker([this](QWidget *) -> std::optional<StudentImportService::PickedFile> {
            ++picks;
            return picked;
        });
    }

    void TearDown() override
    {
        StudentImportService::setFilePicker(nullptr);
        AccountsTest::TearDown();
    }

    void pick(const QString &dataFile, const QString &asName = {})
    {
        // The file goes by its data name unless asName is given. That name matters later: it is
        // shown in the confirmation and stored with the imported records.
        picked = StudentImportService::PickedFile{asName.isEmpty() ? dataFile : asName, spreadsheetImportData(dataFile)};
    }

    // Runs an import of the page to its end (the task is kept so it can be awaited).
    struct Running
    {
        // The flag is shared with the callback, which may fire after a Running has been copied,
        // replaced or dropped. A plain bool member would leave the callback with a dangling
        // reference.
        std::shared_ptr<bool> done = std::make_shared<bool>(false);
    };
    Running start(QCoro::Task<> task)
    {
        Running running;
        auto done = running.done;
        // The page is the context of the callback, so it must be open before start is called. The
        // callback sets the flag when the task finishes.
        QCoro::connect(std::move(task), page, [done] { *done = true; });
        return running;
    }

    QDialog *waitForDialog(const QString &name, const Running &running)
    {
        QDialog *dialog = nullptr;
        // Also stops when the import ends, so an import that skips the dialog gives null at once
        // instead of using up the whole timeout.
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr || *running.done; });
        return dialog;
    }

    static void click(QDialog *dialog, const QString &button)
    {
        auto *b = find<QPushButton>(dialog, button);
        ASSERT_NE(b, nullptr) << button.toStdString();
        b->click();
    }

    static QStringList labelsOf(QDialog *dialog, const QString &name)
    {
        QStringList texts;
        // Several labels share one object name, one for each line of a list. The tests compare the
        // texts as an ordered list.
        for (QLabel *label : dialog->findChildren<QLabel *>(name))
            texts << label->text();
        return texts;
    }

    // Confirms the import and gives the result dialog.
    QDialog *confirmAndWaitForResult(const Running &running)
    {
        QDialog *confirm = waitForDialog(u"spreadsheetImportConfirmDialog"_s, running);
        // ASSERT cannot be used in a function that returns a value, so a missing dialog is
        // recorded here and null is returned for the caller to assert on.
        EXPECT_NE(confirm, nullptr);
        if (!confirm)
            return nullptr;
        // The texts are copied before the click because the dialog closes with it; tests compare
        // them after the result has arrived.
        confirmText = find<QLabel>(confirm, u"dialogText"_s)->text();
        confirmLabel = find<QPushButton>(confirm, u"spreadsheetImportConfirmButton"_s)->text();
        click(confirm, u"spreadsheetImportConfirmButton"_s);
        return waitForDialog(u"spreadsheetImportResultDialog"_s, running);
    }

    void finish(QDialog *result, const Running &running)
    {
        // Accepts a null result so that the end of the task is awaited in any case. Otherwise the
        // import could still be running when the test takes the fixture down.
        if (result)
            click(result, u"importDoneButton"_s);
        EXPECT_TRUE(waitUntil([&] { return *running.done; }));
    }

    static QString resultTitle(QDialog *dialog) { return find<QLabel>(dialog, u"dialogTitle"_s)->text(); }

    // Every students document of the school, read past the client, by id.
    static QMap<QString, QVariantMap> storedStudents(const QString &schoolId = u"sch1"_s)
    {
        StandIn::Request r;
        // The query filters by collection only, and the school is filtered in the loop below.
        // Records marked as deleted are included. The map is sorted by id, so two snapshots can be
        // compared whatever order the rows arrive in.
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq.students"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QMap<QString, QVariantMap> out;
        for (const QVariant &row : NorvoJson::parse(result.body).toList()) {
            const QVariantMap data = row.toMap().value(u"data"_s).toMap();
            if (data.value(u"schoolId"_s).toString() == schoolId)
                out.insert(row.toMap().value(u"document_id"_s).toString(), data);
        }
        return out;
    }

    static QList<QVariantMap> importedFrom(const QString &file)
    {
        QList<QVariantMap> out;
        // Goes by the file name stored with each imported record, so seeded students do not count.
        for (const QVariantMap &student : storedStudents())
            if (student.value(u"excelImportFile"_s).toString() == file)
                out << student;
        return out;
    }

    // Empty stands for a picker that was cancelled.
    std::optional<StudentImportService::PickedFile> picked;
    int picks = 0;
    // Null until a test opens the screen; start and the imports need it set.
    SchoolAccountsPage *page = nullptr;
    QString confirmText;
    QString confirmLabel;
};

// ---- students

TEST_F(SpreadsheetImportTest, ImportsNewNamesAsPendingStudentsAndGoesOnPastAFailedAdd)
{
    // Only the second grade has an approved fee, so the records checked below show both a fee
    // taken from the grade and an unset one.
    seedSchedule(u"sch1"_s, {{"tuitionByGrade", QJsonObject{{"الثاني الابتدائي", 500000}}}});
    // The three seeds test what makes a duplicate: the same name in the same grade (5) does, the
    // same name in another grade (6) or on a deleted record (1) does not.
    seedStudent(u"old5"_s, u"sch1"_s, {{"fullName", "طالب مستورد 5"}, {"gradeName", "الأول الابتدائي"}});
    seedStudent(u"old6"_s, u"sch1"_s, {{"fullName", "طالب مستورد 6"}, {"gradeName", "الثالث الابتدائي"}});
    seedStudent(u"gone1"_s, u"sch1"_s, {{"fullName", "طالب مستورد 1"}, {"gradeName", "الثاني الابتدائي"},
                                        {"isDeleted", true}});
    pick(u"students.xls"_s);
    page = openAccounts();
    const Running running = start(page->_importStudentsFromExcel());

    QDialog *confirm = waitForDialog(u"spreadsheetImportConfirmDialog"_s, running);
    ASSERT_NE(confirm, nullptr);
    // Nothing is written before the confirmation.
    EXPECT_TRUE(importedFrom(u"students.xls"_s).isEmpty());
    // Exactly one POST will fail, so one add is lost and the rest must still go through. It is
    // armed after the dialog is up, when the adds are the next thing to be written.
    StandIn::failNext(kImportRoute, 1, 500, "POST");
    QDialog *result = confirmAndWaitForResult(running);
    ASSERT_NE(result, nullptr);

    // 20 different names less the one already stored, number 5, leave 19 to offer.
    EXPECT_EQ(confirmLabel, u"استيراد 19 طالب"_s);
    EXPECT_EQ(confirmText, QStringList({u"الملف: students.xls"_s, u"الصفحة: قائمة الطلاب"_s, QString(),
                                        u"سيتم استيراد 19 طالب كطلبات معلّقة بدون شعبة."_s,
                                        u"سيتم أخذ: الاسم + الصف + الهاتف + العنوان فقط."_s,
                                        u"الهاتف والعنوان يمكن أن يكونا فارغين."_s,
                                        u"الشعبة والميلاد وبقية الأعمدة لن يتم استيرادها."_s})
                               .join(u'\n'));
    EXPECT_EQ(resultTitle(result), u"نتيجة استيراد أسماء الطلاب"_s);
    // Of the 19, 18 are saved and one is the save error. The two duplicates are student 5, already
    // stored, and student 3, who is repeated inside the file.
    EXPECT_EQ(labelsOf(result, u"importSummaryLine"_s),
              QStringList({u"تم الاستيراد: 18 طالب"_s, u"المكرر والمتجاوز: 2"_s, u"صف غير معروف: 1"_s,
                           u"صفوف ناقصة: 1"_s, u"أخطاء الحفظ: 1"_s}));
    const QStringList notes = labelsOf(result, u"importNote"_s);
    ASSERT_EQ(notes.size(), 5);
    // The notes from reading the workbook come first; the failed save follows as the fifth. Row
    // numbers are those Excel shows, with the heading as row 1.
    EXPECT_EQ(notes.mid(0, 4), QStringList({u"1. تم تجاوز المكرر: طالب مستورد 5 - الأول الابتدائي"_s,
                                            u"2. صف Excel 23: الاسم أو الصف فارغ"_s,
                                            u"3. صف Excel 24: لم أتعرف على الصف \"السابع\" للطالب طالب صف غريب"_s,
                                            u"4. تم تجاوز المكرر: طالب مستورد 3 - الثاني الابتدائي"_s}));
    // The test does not assume which student the failed request hits, so only the start of the
    // note is fixed.
    EXPECT_TRUE(notes.at(4).startsWith(u"5. طالب مستورد "_s)) << notes.at(4).toStdString();
    finish(result, running);

    const QList<QVariantMap> imported = importedFrom(u"students.xls"_s);
    EXPECT_EQ(imported.size(), 18);
    // The 19 new names: 18 stored and the one whose add failed. A student of the same name under
    // another grade (6), or deleted (1), is no duplicate.
    QSet<QString> names;
    for (const QVariantMap &student : imported)
        names.insert(student.value(u"fullName"_s).toString());
    EXPECT_EQ(names.size(), 18);
    // Takes the name out of the note: mid(3) drops "5. " and section keeps what stands before the
    // first ": ". Adding it brings the set to 19 whichever add failed.
    names.insert(notes.at(4).mid(3).section(u": "_s, 0, 0));
    QSet<QString> expected;
    for (int i = 1; i <= 20; ++i)
        if (i != 5)
            expected.insert(u"طالب مستورد %1"_s.arg(i));
    EXPECT_EQ(names, expected);

    // Row 5: a phone typed as a number, a grade written as "الثالث".
    for (const QVariantMap &student : imported) {
        // The records come in no useful order, so the student is searched by name. This may be the
        // one whose add failed, so the checks run only if it is found.
        if (student.value(u"fullName"_s) != u"طالب مستورد 4"_s)
            continue;
        EXPECT_EQ(student.value(u"excelImportRow"_s).toInt(), 5);
        EXPECT_EQ(student.value(u"gradeName"_s).toString(), u"الثالث الابتدائي"_s);
        EXPECT_EQ(student.value(u"guardianPhone"_s).toString(), u"7701000004"_s);
        EXPECT_EQ(student.value(u"address"_s).toString(), u"حي 4"_s);
        // The third grade has no approved fee, so the fee stays 0 and its source says unset.
        EXPECT_EQ(student.value(u"tuitionFeeSource"_s).toString(), u"unset"_s);
        EXPECT_EQ(student.value(u"tuitionFee"_s).toDouble(), 0.0);
    }
    // Row 2: "2" is the second grade, whose approved fee the record takes.
    for (const QVariantMap &student : imported) {
        if (student.value(u"fullName"_s) != u"طالب مستورد 1"_s)
            continue;
        EXPECT_EQ(student.value(u"excelImportRow"_s).toInt(), 2);
        EXPECT_EQ(student.value(u"gradeName"_s).toString(), u"الثاني الابتدائي"_s);
        EXPECT_EQ(student.value(u"grade"_s).toString(), u"الثاني الابتدائي"_s);
        EXPECT_EQ(student.value(u"tuitionFee"_s).toDouble(), 500000.0);
        // Nothing has been paid yet, so the whole fee of 500000 remains.
        EXPECT_EQ(student.value(u"tuitionRemaining"_s).toDouble(), 500000.0);
        EXPECT_EQ(student.value(u"tuitionFeeSource"_s).toString(), u"grade_default"_s);
        EXPECT_EQ(student.value(u"tuitionFeeGrade"_s).toString(), u"الثاني الابتدائي"_s);
        EXPECT_EQ(student.value(u"tuitionPaid"_s).toDouble(), 0.0);
        // Typed as text in the workbook, this phone keeps its leading zero, unlike the one stored
        // as a number in row 5.
        EXPECT_EQ(student.value(u"guardianPhone"_s).toString(), u"07700000001"_s);
        EXPECT_EQ(student.value(u"schoolId"_s).toString(), u"sch1"_s);
        EXPECT_EQ(student.value(u"schoolName"_s).toString(), u"مدرسة النور الأهلية"_s);
        // The section stays empty, and the fields below mark the student as waiting for the
        // manager.
        EXPECT_EQ(student.value(u"sectionId"_s).toString(), QString());
        EXPECT_EQ(student.value(u"registrationStatus"_s).toString(), u"pending_manager"_s);
        EXPECT_EQ(student.value(u"managerApprovalStatus"_s).toString(), u"pending"_s);
        EXPECT_EQ(student.value(u"pendingManagerAssignment"_s), QVariant(true));
        // Compared as a QVariant so that a missing field fails; toBool() would read it as false
        // and pass.
        EXPECT_EQ(student.value(u"isDeleted"_s), QVariant(false));
        EXPECT_EQ(student.value(u"createdFrom"_s).toString(), u"accounts"_s);
        EXPECT_EQ(student.value(u"createdByRole"_s).toString(), u"investor"_s);
        EXPECT_EQ(student.value(u"createdByUid"_s).toString(), investorUid);
        EXPECT_EQ(student.value(u"createdByName"_s).toString(), u"قسم الحسابات"_s);
        for (const QString &time : {u"createdAt"_s, u"updatedAt"_s, u"tuitionUpdatedAt"_s})
            EXPECT_TRUE(QDateTime::fromString(student.value(time).toString(), Qt::ISODateWithMs).isValid())
                << time.toStdString() << " " << student.value(time).toString().toStdString();
    }
}

TEST_F(SpreadsheetImportTest, ImportsFromTheSheetThatHoldsTheHeader)
{
    pick(u"students_second_sheet.xlsx"_s);
    page = openAccounts();
    const Running running = start(page->_importStudentsFromExcel());
    QDialog *result = confirmAndWaitForResult(running);
    ASSERT_NE(result, nullptr);
    // The sheet named here is the one where the header was found, not simply the first of the
    // workbook.
    EXPECT_TRUE(confirmText.contains(u"الصفحة: الطلاب"_s)) << confirmText.toStdString();
    EXPECT_EQ(labelsOf(result, u"importSummaryLine"_s).value(0), u"تم الاستيراد: 1 طالب"_s);
    EXPECT_TRUE(labelsOf(result, u"importNote"_s).isEmpty());
    // Without notes there is nothing to print, so the button is absent.
    EXPECT_EQ(find<QPushButton>(result, u"importPrintNotesButton"_s), nullptr);
    finish(result, running);
    const QList<QVariantMap> imported = importedFrom(u"students_second_sheet.xlsx"_s);
    ASSERT_EQ(imported.size(), 1);
    EXPECT_EQ(imported.first().value(u"fullName"_s).toString(), u"طالبة الصفحة الثانية"_s);
    EXPECT_EQ(imported.first().value(u"address"_s).toString(), u"الكرادة"_s);
    // The phone is optional: the row is imported with an empty one and draws no note.
    EXPECT_EQ(imported.first().value(u"guardianPhone"_s).toString(), QString());
    // The row counts within its own sheet, where the heading is row 1.
    EXPECT_EQ(imported.first().value(u"excelImportRow"_s).toInt(), 2);
}

TEST_F(SpreadsheetImportTest, CancellingTheConfirmationWritesNothing)
{
    pick(u"students.xlsx"_s);
    page = openAccounts();
    // Compared as a count before and after, so the test does not depend on what the fixture has
    // seeded.
    const int before = storedStudents().size();
    const Running running = start(page->_importStudentsFromExcel());
    QDialog *confirm = waitForDialog(u"spreadsheetImportConfirmDialog"_s, running);
    ASSERT_NE(confirm, nullptr);
    click(confirm, u"spreadsheetImportCancelButton"_s);
    // The end is awaited first; only then does a missing result dialog mean that none will come.
    EXPECT_TRUE(waitUntil([&] { return *running.done; }));
    EXPECT_EQ(NorvoDialogs::findOpen(u"spreadsheetImportResultDialog"_s), nullptr);
    EXPECT_EQ(storedStudents().size(), before);
}

TEST_F(SpreadsheetImportTest, ExplainsAWorkbookWithoutTheColumnsOrASchoolWithoutGrades)
{
    struct Case
    {
        QString file;
        QString school;
        QString title;
        QStringList lines;
        // The number of notes expected; their wording is not checked here.
        int notes;
    };
    // The first file has no name and grade columns. The second is a good workbook, but sch2 has no
    // grades to match against, which gets its own title.
    const QList<Case> cases{
        {u"balances.xlsx"_s, u"sch1"_s, u"لم يتم العثور على الأعمدة المطلوبة"_s,
         {u"يجب أن يحتوي الملف على عمود \"الاسم\" وعمود \"الصف\"."_s}, 2},
        {u"students.xlsx"_s, u"sch2"_s, u"تعذر الاستيراد"_s, {u"لا توجد صفوف معرفة لهذه المدرسة داخل النظام."_s}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        pick(c.file);
        page = openAccounts(c.school, u"مدرسة"_s);
        const Running running = start(page->_importStudentsFromExcel());
        // No confirmation is awaited: these imports go straight to the result dialog.
        QDialog *result = waitForDialog(u"spreadsheetImportResultDialog"_s, running);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(resultTitle(result), c.title);
        EXPECT_EQ(labelsOf(result, u"importSummaryLine"_s), c.lines);
        EXPECT_EQ(labelsOf(result, u"importNote"_s).size(), c.notes);
        finish(result, running);
        EXPECT_TRUE(importedFrom(c.file).isEmpty());
    }
}

TEST_F(SpreadsheetImportTest, ReportsAFileWithNothingNew)
{
    pick(u"students_second_sheet.xlsx"_s);
    // The stored student has only the older field "grade", spelled without the hamza. It must
    // still match the workbook's grade, or the student would be imported twice.
    seedStudent(u"there"_s, u"sch1"_s, {{"fullName", "طالبة الصفحة الثانية"}, {"grade", "الاول الابتدائي"}});
    page = openAccounts();
    const Running running = start(page->_importStudentsFromExcel());
    // With nothing left to import the confirmation is skipped. The note below gives the grade in
    // its defined spelling, not the stored one.
    QDialog *result = waitForDialog(u"spreadsheetImportResultDialog"_s, running);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(resultTitle(result), u"لا توجد أسماء جديدة للاستيراد"_s);
    EXPECT_EQ(labelsOf(result, u"importSummaryLine"_s),
              QStringList({u"المكرر: 1"_s, u"صفوف غير صالحة: 0"_s, u"صفوف غير معروفة: 0"_s}));
    EXPECT_EQ(labelsOf(result, u"importNote"_s),
              QStringList({u"1. تم تجاوز المكرر: طالبة الصفحة الثانية - الأول الابتدائي"_s}));
    finish(result, running);
}

struct UnreadableFileCase
{
    // Becomes the last part of the test's name, through the lambda at the end of the
    // instantiation.
    const char *label;
    StudentImportService::PickedFile file;
    QString bar;
};

// The fixture already derives from a test class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class SpreadsheetUnreadableFiles : public SpreadsheetImportTest, public ::testing::WithParamInterface<UnreadableFileCase>
{
};

TEST_P(SpreadsheetUnreadableFiles, EndTheImportWithTheirMessage)
{
    picked = GetParam().file;
    page = openAccounts();
    const int before = storedStudents().size();
    const Running running = start(page->_importStudentsFromExcel());
    // The message is read after the import has ended, so a bar that is still to come cannot be
    // missed.
    EXPECT_TRUE(waitUntil([&] { return *running.done; }));
    EXPECT_EQ(barText(), GetParam().bar);
    EXPECT_EQ(NorvoDialogs::findOpen(u"spreadsheetImportConfirmDialog"_s), nullptr);
    EXPECT_EQ(storedStudents().size(), before);
}

// The third file has no bytes but reports a size one byte over the limit. It gets the size message
// rather than the one for an empty file, so the reported size decides there.
INSTANTIATE_TEST_SUITE_P(Files, SpreadsheetUnreadableFiles, ::testing::Values(
    UnreadableFileCase{"empty", {u"empty.xlsx"_s, {}}, u"تعذر قراءة ملف Excel. اختر الملف مرة أخرى."_s},
    UnreadableFileCase{"notCompound", {u"list.xls"_s, QByteArray("name,grade\n")},
                       u"تعذر قراءة ملف Excel: Not a valid OLE2 compound document"_s},
    UnreadableFileCase{"tooLarge", {u"huge.xlsx"_s, {}, StudentImportService::maxFileBytes + 1},
                       u"تعذر قراءة ملف Excel: حجم الملف أكبر من الحد المسموح (20 ميغابايت)"_s}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(SpreadsheetImportTest, DoesNothingReadOnlyOrCancelled)
{
    pick(u"students.xlsx"_s);
    // The last argument opens the page read-only. Both imports must then end before the picker is
    // called, which the count of 0 shows.
    page = openAccounts(u"sch1"_s, u"مدرسة النور الأهلية"_s, true);
    Running running = start(page->_importStudentsFromExcel());
    EXPECT_TRUE(waitUntil([&] { return *running.done; }));
    running = start(page->_importLegacyBalancesFromExcel());
    EXPECT_TRUE(waitUntil([&] { return *running.done; }));
    EXPECT_EQ(picks, 0);

    // On a writable page the picker is called once and gives no file. The import ends without a
    // message, since cancelling is not an error.
    picked.reset();
    page = openAccounts();
    running = start(page->_importStudentsFromExcel());
    EXPECT_TRUE(waitUntil([&] { return *running.done; }));
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
}

TEST_F(SpreadsheetImportTest, AccountsAddStudentsOnlyToTheirOwnSchools)
{
    // The signed-in accounts user may add to sch2 but not to sch9, so the two adds differ in what
    // matters by their school alone.
    const QVariantMap own{{u"schoolId"_s, u"sch2"_s}, {u"fullName"_s, u"طالب جديد"_s}};
    const QString id = wait(NorvoDocumentStore::add(u"students"_s, own));
    EXPECT_EQ(stored(u"students"_s, id).value(u"fullName"_s).toString(), u"طالب جديد"_s);
    const QVariantMap other{{u"schoolId"_s, u"sch9"_s}, {u"fullName"_s, u"طالب غريب"_s}};
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::add(u"students"_s, other)).isEmpty());
    // Read with the service key, so an empty answer means the document was not stored and not
    // merely hidden from this user.
    EXPECT_TRUE(storedStudents(u"sch9"_s).isEmpty());
}

// ---- balances

class BalanceImportTest : public SpreadsheetImportTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first because it installs the picker and the grades of sch1.
        SpreadsheetImportTest::SetUp();
        seedStudent(u"sara"_s, u"sch1"_s, {{"fullName", "سارة أحمد"}, {"tuitionFee", 400000}, {"tuitionPaid", 100000},
                                           {"gradeName", "الأول الابتدائي"}});
        // A deleted namesake must neither make the name ambiguous nor receive the balance.
        seedStudent(u"saraOld"_s, u"sch1"_s, {{"fullName", "سارة أحمد"}, {"isDeleted", true}, {"tuitionFee", 1}});
        seedStudent(u"zaid"_s, u"sch1"_s, {{"fullName", "زيد علي"}, {"tuitionFee", 400000}, {"sectionName", "ب"}});
        // Named by "name" only.
        seedDocument(u"students"_s, u"layla"_s, {{"schoolId", "sch1"}, {"name", "ليلى حسن"}, {"tuitionFee", 400000},
                                            {"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "amount"},
                                            {"tuitionDiscountValue", 100000}});
        // The two names differ by a shadda only and count as the same name, so the workbook's row
        // for it cannot be given to either student.
        seedStudent(u"mk1"_s, u"sch1"_s, {{"fullName", "محمد كريم"}, {"tuitionFee", 300000}});
        seedStudent(u"mk2"_s, u"sch1"_s, {{"fullName", "محمّد كريم"}, {"tuitionFee", 300000}});
        // The workbook holds this name too, but the student belongs to sch2, so an import for sch1
        // must report it as unmatched.
        seedStudent(u"elsewhere"_s, u"sch2"_s, {{"fullName", "اسم لا يطابق"}, {"tuitionFee", 300000}});
        // The default for the balance tests; a test may call pick again before it starts the
        // import.
        pick(u"balances.xlsx"_s);
    }
};

TEST_F(BalanceImportTest, SetsTheRemainingAmountOfEachMatchedStudent)
{
    page = openAccounts();
    const QMap<QString, QVariantMap> before = storedStudents();
    const Running running = start(page->_importLegacyBalancesFromExcel());
    QDialog *confirm = waitForDialog(u"spreadsheetImportConfirmDialog"_s, running);
    ASSERT_NE(confirm, nullptr);
    // Whole documents are compared, so nothing at all may be written before the confirmation.
    EXPECT_EQ(storedStudents(), before);
    QDialog *result = confirmAndWaitForResult(running);
    ASSERT_NE(result, nullptr);

    // The 4 counts rows, not students: one for sara, one for layla and two for zaid.
    EXPECT_EQ(confirmLabel, u"استيراد 4 رصيد"_s);
    EXPECT_EQ(confirmText, QStringList({u"الملف: balances.xlsx"_s, u"الصفحة: الأرصدة"_s, QString(),
                                        u"تمت مطابقة 4 اسم مع الطلاب الموجودين."_s,
                                        u"سيتم اعتماد قيمة \"الرصيد\" كمبلغ متبقٍ حالي للطالب."_s,
                                        u"لن يتم إنشاء دفعات وهمية أو وصولات بتاريخ اليوم."_s,
                                        u"رقم الحساب وآخر حركة وآخر تسديد سيتم تجاهلها."_s})
                               .join(u'\n'));
    EXPECT_EQ(resultTitle(result), u"نتيجة استيراد الأرصدة السابقة"_s);
    EXPECT_EQ(labelsOf(result, u"importSummaryLine"_s),
              QStringList({u"تم تحديث الرصيد: 4 طالب"_s, u"غير مطابق: 1"_s, u"أسماء مكررة/غامضة: 1"_s,
                           u"أرصدة غير صالحة: 3"_s, u"أخطاء الحفظ: 0"_s}));
    // Invalid balances are listed by their Excel row, because the same students also have valid
    // rows elsewhere in the file.
    EXPECT_EQ(labelsOf(result, u"importNote"_s),
              QStringList({u"1. غير مطابق: اسم لا يطابق"_s, u"2. اسم مكرر داخل المدرسة ويحتاج مراجعة: محمد كريم"_s,
                           u"3. صف Excel 7: رصيد غير صالح للطالب سارة أحمد"_s,
                           u"4. صف Excel 8: رصيد غير صالح للطالب زيد علي"_s,
                           u"5. صف Excel 9: رصيد غير صالح للطالب ليلى حسن"_s}));
    finish(result, running);

    const QMap<QString, QVariantMap> after = storedStudents();
    const QVariantMap sara = after.value(u"sara"_s);
    // The balance is the amount still owed, so the paid amount is worked out from it: 400000 -
    // 150000 = 250000. The former 100000 is kept in legacyPreviousTuitionPaid.
    EXPECT_EQ(sara.value(u"tuitionPaid"_s).toDouble(), 250000.0);
    EXPECT_EQ(sara.value(u"tuitionRemaining"_s).toDouble(), 150000.0);
    EXPECT_EQ(sara.value(u"legacyPreviousTuitionFee"_s).toDouble(), 400000.0);
    EXPECT_EQ(sara.value(u"legacyPreviousTuitionPaid"_s).toDouble(), 100000.0);
    EXPECT_EQ(sara.value(u"legacyImportedBalance"_s).toDouble(), 150000.0);
    EXPECT_EQ(sara.value(u"legacyImportedTuitionPaid"_s).toDouble(), 250000.0);
    EXPECT_EQ(sara.value(u"legacyBalanceImportFile"_s).toString(), u"balances.xlsx"_s);
    EXPECT_EQ(sara.value(u"legacyBalanceImportRow"_s).toInt(), 2);
    for (const QString &time : {u"legacyBalanceImportedAt"_s, u"tuitionUpdatedAt"_s, u"updatedAt"_s})
        EXPECT_TRUE(QDateTime::fromString(sara.value(time).toString(), Qt::ISODateWithMs).isValid())
            << time.toStdString() << " " << sara.value(time).toString().toStdString();
    // Fields outside the import survive, so the record is updated and not replaced.
    EXPECT_EQ(sara.value(u"gradeName"_s).toString(), u"الأول الابتدائي"_s);

    // Two rows of one account are written in file order: the later one stays. A balance above the
    // net fee leaves nothing paid.
    const QVariantMap zaid = after.value(u"zaid"_s);
    EXPECT_EQ(zaid.value(u"tuitionRemaining"_s).toDouble(), 450000.0);
    // 400000 - 450000 would be -50000; the paid amount stops at 0.
    EXPECT_EQ(zaid.value(u"tuitionPaid"_s).toDouble(), 0.0);
    EXPECT_EQ(zaid.value(u"legacyBalanceImportRow"_s).toInt(), 12);
    EXPECT_EQ(zaid.value(u"sectionName"_s).toString(), u"ب"_s);

    // The paid amount is taken from the net fee after the discount.
    const QVariantMap layla = after.value(u"layla"_s);
    EXPECT_EQ(layla.value(u"tuitionRemaining"_s).toDouble(), 75000.0);
    // The net fee is 400000 - 100000 = 300000, and 300000 - 75000 = 225000. Taken from the full
    // fee it would be 325000.
    EXPECT_EQ(layla.value(u"tuitionPaid"_s).toDouble(), 225000.0);
    // The seed has no paid amount, and the missing one is recorded as 0.
    EXPECT_EQ(layla.value(u"legacyPreviousTuitionPaid"_s).toDouble(), 0.0);

    for (const QString &untouched : {u"saraOld"_s, u"mk1"_s, u"mk2"_s})
        EXPECT_EQ(after.value(untouched), before.value(untouched)) << untouched.toStdString();
    // An invalid QVariant means that the field was never written, which differs from a remaining
    // amount of 0.
    EXPECT_EQ(storedStudents(u"sch2"_s).value(u"elsewhere"_s).value(u"tuitionRemaining"_s), QVariant());

    // No payment documents.
    const QList<QVariantMap> payments =
        wait(NorvoDocumentStore::where(u"tuition_payments"_s, {{u"schoolId"_s, u"sch1"_s}}));
    EXPECT_TRUE(payments.isEmpty());
}

TEST_F(BalanceImportTest, PrintsTheNotesNumberedFromOne)
{
    page = openAccounts();
    const Running running = start(page->_importLegacyBalancesFromExcel());
    QDialog *result = confirmAndWaitForResult(running);
    ASSERT_NE(result, nullptr);
    click(result, u"importPrintNotesButton"_s);
    // The printed file arrives after the click, as a pair of its bytes and its name.
    ASSERT_TRUE(waitUntil([&] { return !printed.isEmpty(); }));
    EXPECT_TRUE(printed.first().second.startsWith(u"AL_DOVRANE_import_notes_"_s)) << printed.first().second.toStdString();
    EXPECT_TRUE(printed.first().second.endsWith(u".pdf"_s));
    // The dialog stays.
    EXPECT_EQ(NorvoDialogs::findOpen(u"spreadsheetImportResultDialog"_s), result);

    const NorvoPdfReader reader(printed.first().first);
    QString text;
    for (int p = 0; p < reader.pageCount(); ++p)
        for (const QString &line : reader.textLines(p))
            text += NorvoPdfArabic::comparable(line) + u'\n';
    // Lines mixing Latin and Arabic come back in visual order: each is sought by its parts.
    const QStringList lines = text.split(u'\n');
    // All the parts must be on one line; parts spread over several lines do not count as a match.
    // Both sides go through comparable, so they are matched in the same form.
    const auto hasLine = [&](const QStringList &parts) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
            return std::all_of(parts.begin(), parts.end(),
                               [&](const QString &part) { return line.contains(NorvoPdfArabic::comparable(part)); });
        });
    };
    // The fifth note mixes "Excel" with Arabic, so it is given in four parts. The purely Arabic
    // notes are sought whole.
    const QList<QStringList> expected{
        {u"نتيجة استيراد الأرصدة السابقة"_s}, {u"تم تحديث الرصيد: 4 طالب"_s}, {u"القائمة الكاملة (5)"_s},
        {u"1. غير مطابق: اسم لا يطابق"_s}, {u"2. اسم مكرر داخل المدرسة ويحتاج مراجعة: محمد كريم"_s},
        {u"5. "_s, u"Excel"_s, u" 9"_s, u"رصيد غير صالح للطالب ليلى حسن"_s}};
    for (const QStringList &parts : expected)
        EXPECT_TRUE(hasLine(parts)) << parts.join(u" | "_s).toStdString() << "\n" << text.toStdString();
    // A list numbered from 0 would contain "0. ". With five notes no "10. " can produce the same
    // text.
    EXPECT_FALSE(text.contains(NorvoPdfArabic::comparable(u"0. "_s)));
    finish(result, running);
}

TEST_F(BalanceImportTest, EndsWithAMessageWhenTheStudentsCannotBeRead)
{
    page = openAccounts();
    const QMap<QString, QVariantMap> before = storedStudents();
    // storedStudents reads the same route, so the failures are armed after the snapshot and after
    // the page has opened; earlier they could be spent on those reads.
    StandIn::failNext(kImportRoute, 2, 500, "GET");
    const Running running = start(page->_importLegacyBalancesFromExcel());
    EXPECT_TRUE(waitUntil([&] { return *running.done; }));
    EXPECT_TRUE(barText().startsWith(u"تعذر قراءة طلاب المدرسة: "_s)) << barText().toStdString();
    EXPECT_EQ(NorvoDialogs::findOpen(u"spreadsheetImportConfirmDialog"_s), nullptr);
    EXPECT_EQ(storedStudents(), before);
}

TEST_F(BalanceImportTest, ReportsAFileWithoutAnyMatch)
{
    // The same ids are seeded again under sch2, which leaves sch1 with the ambiguous pair and the
    // deleted record.
    seedDocument(u"students"_s, u"sara"_s, {{"schoolId", "sch2"}, {"fullName", "سارة أحمد"}});
    seedDocument(u"students"_s, u"zaid"_s, {{"schoolId", "sch2"}, {"fullName", "زيد علي"}});
    seedDocument(u"students"_s, u"layla"_s, {{"schoolId", "sch2"}, {"fullName", "ليلى حسن"}});
    page = openAccounts();
    const Running running = start(page->_importLegacyBalancesFromExcel());
    QDialog *result = waitForDialog(u"spreadsheetImportResultDialog"_s, running);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(resultTitle(result), u"لا توجد أرصدة قابلة للاستيراد"_s);
    // The four rows that matched before join the one that never does, giving 5. The three invalid
    // balances are still counted as such although their names no longer match, so the balance is
    // judged before the name.
    EXPECT_EQ(labelsOf(result, u"importSummaryLine"_s),
              QStringList({u"غير مطابق: 5"_s, u"أسماء مكررة/غامضة: 1"_s, u"أرصدة غير صالحة: 3"_s}));
    // One note for each counted row: 5 + 1 + 3.
    EXPECT_EQ(labelsOf(result, u"importNote"_s).size(), 9);
    finish(result, running);
}

TEST_F(BalanceImportTest, ExplainsAWorkbookWithoutTheColumns)
{
    // Replaces the balances workbook chosen in SetUp with one that has no account and balance
    // columns.
    pick(u"students.xlsx"_s);
    page = openAccounts();
    const Running running = start(page->_importLegacyBalancesFromExcel());
    QDialog *result = waitForDialog(u"spreadsheetImportResultDialog"_s, running);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(resultTitle(result), u"لم يتم العثور على الأعمدة المطلوبة"_s);
    EXPECT_EQ(labelsOf(result, u"importSummaryLine"_s),
              QStringList({u"يجب أن يحتوي الملف على عمود \"الحساب\" وعمود \"الرصيد\"."_s}));
    EXPECT_EQ(labelsOf(result, u"importNote"_s),
              QStringList({u"1. رقم الحساب وآخر حركة وآخر تسديد وبقية الأعمدة يتم تجاهلها."_s}));
    finish(result, running);
}

} // namespace
