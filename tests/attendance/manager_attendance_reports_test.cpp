// The register's three attendance reports and their export options dialog, as a signed-in manager
// over two schools of students with daily rows of several days; PDFs read back as text.
#include "attendance/manager_attendance_reports_pdf.h"
#include "attendance/manager_general_attendance_page.h"
#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_clock.h"
#include "support/fixed_time_zone.h"
#include "support/task_wait.h"
#include "support/ui_fixture.h"
#include "support/widget_input.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace attendance_reports_test {

using Page = ManagerGeneralAttendancePage;

// Prints the register's attendance reports from one fixed set of students and day rows, and
// compares the text of each page with the lines it must hold. A table of option sets goes straight
// to the page's export; further tests reach the same export through its options dialog, or make it
// fail or stop. In each of these the page stays busy from the start of the export until its
// preview is closed, so the helpers wait for the preview, read it, close it and then wait for the
// page to be free. The last test gives a report made by hand to the PDF builder, without a page or
// backend.
const QString kManager = u"reports_manager"_s;
const QString kPassword = u"reports-pass-1"_s;
const QString kNoor = u"مدرسة النور"_s;
const QString kAmal = u"مدرسة الأمل"_s;
// The names of all the students that SetUp seeds; expectPages uses them to spot a student on the
// wrong page. Each has to be a single word, as it is looked up among the words of a line, and a
// student added to SetUp belongs here too.
const QStringList kNames{u"أحمد"_s, u"باسم"_s, u"جاسم"_s, u"داود"_s, u"هادي"_s, u"وليد"_s, u"زيد"_s, u"كريم"_s};

// A line's words sorted, so that lines read back from a PDF compare whatever the order of their runs.
QStringList reportWords(const QString &text)
{
    // Repeated words stay in the list, so a totals row ending in 2 0 0 matches only a line that
    // has both zeros.
    QStringList words = NorvoPdfArabic::comparable(text).split(QRegularExpression(u"[ -]"_s), Qt::SkipEmptyParts);
    std::sort(words.begin(), words.end());
    return words;
}

// Pages are kept apart here because the report of all classes gives each grade a page of its own,
// and a row on the wrong page has to be noticed.
struct ReportPages
{
    QString fileName;
    QString title;
    QList<QStringList> pages; // each page's lines

    static ReportPages of(const QByteArray &pdf, QString fileName = {}, QString title = {})
    {
        const NorvoPdfReader reader(pdf);
        ReportPages out{std::move(fileName), std::move(title), {}};
        for (int page = 0; page < reader.pageCount(); ++page)
            out.pages << reader.textLines(page);
        return out;
    }
    static qsizetype indexOf(const QStringList &lines, const QString &line, qsizetype from)
    {
        // The search starts at "from", so a caller that passes the place after its last find
        // checks the order as well, and two equal lines have to be there twice.
        const QStringList wanted = reportWords(line);
        for (qsizetype i = from; i < lines.size(); ++i)
            if (reportWords(lines.at(i)) == wanted)
                return i;
        return -1;
    }
    static bool hasWord(const QStringList &lines, const QString &word)
    {
        // The line goes through the same normalising as elsewhere but the word is compared as it
        // stands, so it has to be one word already in its normal form.
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return reportWords(l).contains(word); });
    }
    std::string dump() const
    {
        // Pages are numbered from 1, as in the messages of expectPages.
        QStringList out;
        for (qsizetype p = 0; p < pages.size(); ++p)
            out << u"--- page "_s + QString::number(p + 1) << pages.at(p);
        return out.join(u"\n"_s).toStdString();
    }
};

// Each page holds these lines in this order, and names no fixture student but those in them.
void expectPages(const ReportPages &doc, const QList<QStringList> &expected)
{
    // A wrong number of pages ends the check here, because the loop reads a page for each expected
    // one.
    ASSERT_EQ(doc.pages.size(), expected.size()) << doc.dump();
    for (qsizetype p = 0; p < expected.size(); ++p) {
        // "at" moves to just after each line found, which enforces the order. A line that is
        // missing leaves it where it was, so the rest are still checked. Printed lines that are
        // not in the expected list are allowed, unless they name a student.
        qsizetype at = 0;
        for (const QString &line : expected.at(p)) {
            const qsizetype found = ReportPages::indexOf(doc.pages.at(p), line, at);
            EXPECT_GE(found, 0) << "page " << p + 1 << ": " << line.toStdString() << "\n" << doc.dump();
            if (found >= 0)
                at = found + 1;
        }
        // The names allowed on a page are those in its expected lines. This makes a short list
        // strict: one that gives only a title and a table header also states that the table has no
        // student of the fixture in it.
        const QString wanted = expected.at(p).join(u' ');
        for (const QString &name : kNames)
            if (!reportWords(wanted).contains(name))
                EXPECT_FALSE(ReportPages::hasWord(doc.pages.at(p), name))
                    << "page " << p + 1 << " names " << name.toStdString() << "\n" << doc.dump();
    }
}

// The columns are number, student, school, grade, section and status; in the totals the status
// gives way to the counts of present, absent and excused days.
const QString kDailyHeader = u"ت اسم الطالب المدرسة الصف الشعبة الحالة"_s;
const QString kTotalsHeader = u"ت اسم الطالب المدرسة الصف الشعبة حاضر غائب مجاز"_s;
// What is printed in place of a heading that is empty or blank. It has no space or hyphen in it,
// so it counts as one word when lines are compared.
const QString kDots = u"........................"_s;

// All the data is seeded in SetUp and shared, so a changed student or row alters the expected
// lines of several reports at once. A test only chooses the register's scope and the options.
class AttendanceReportsTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // 09:00 of 1 May in the fixed zone: the register's day.
        const qint64 now = QDateTime(QDate(2024, 5, 1), QTime(6, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
        NorvoClock::setSource([now] { return now; });
        // The third school gets no students: it serves the report that has nothing to list, and it
        // counts as an entry in the dialog's school list.
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", kNoor}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", kAmal}});
        StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"name", "مدرسة الفرات"}});
        seedAccount(kManager, kPassword,
                    {{"role", "manager"}, {"fullName", "مدير"}, {"schoolIds", QJsonArray{"s1", "s2", "s3"}}});
        signInAs(kManager, kPassword);

        // The student numbers set the order inside a section and run against the order of seeding:
        // a1 has 2 and a2 has 1. One is stored as a number and the other as text, and both have to
        // sort alike.
        student(u"a1"_s, u"s1"_s, u"أحمد"_s, u"الأول"_s, {{"sectionId", "a"}, {"sectionName", "أ"}, {"studentNumber", 2}});
        student(u"a2"_s, u"s1"_s, u"باسم"_s, u"الأول"_s, {{"sectionId", "a"}, {"sectionName", "أ"}, {"studentNumber", "1"}});
        student(u"a3"_s, u"s1"_s, u"جاسم"_s, u"الأول"_s, {{"sectionId", "b"}, {"sectionName", "ب"}, {"studentNumber", 1}});
        // A section name of blanks and no section id make a student without a section, printed as
        // a dash.
        student(u"a4"_s, u"s1"_s, u"داود"_s, u"الأول"_s, {{"sectionName", "  "}});
        // The spaces around the grade matter. The reports of one class compare the grade as it is
        // stored and leave a5 out, while the report of all classes trims it and puts a5 with the
        // others.
        student(u"a5"_s, u"s1"_s, u"هادي"_s, u" الأول "_s, {{"sectionId", "a"}, {"sectionName", "أ"}, {"studentNumber", 3}});
        // The section has the same name as section a of the first school but another id, so a key
        // made from that section can reach this student only by the name.
        student(u"b1"_s, u"s2"_s, u"وليد"_s, u"الأول"_s, {{"sectionId", "x"}, {"sectionName", "أ"}});
        student(u"b2"_s, u"s2"_s, u"زيد"_s, u"الثاني"_s, {{"sectionId", "c"}, {"sectionName", "ج"}});
        student(u"c1"_s, u"s1"_s, u"كريم"_s, QString(), {});

        // The totals that follow for present, absent and excused: a1 gets 1 1 1 from its three
        // days, a2 gets 0 1 0, a4 and a5 get 1 0 0, b1 gets 2 0 0, b2 gets 0 1 0 and c1 gets 0 0
        // 1. a3 has no daily row at all and prints 0 0 0.
        day(u"s1"_s, u"a1"_s, u"2024-05-01"_s, Page::kAbsent);
        day(u"s1"_s, u"a1"_s, u"2024-04-30"_s, Page::kPresent);
        day(u"s1"_s, u"a1"_s, u"2024-05-03"_s, Page::kExcused);
        day(u"s1"_s, u"a2"_s, u"2024-05-01"_s, u"متأخر"_s); // no daily status: printed, not counted
        day(u"s1"_s, u"a2"_s, u"2024-04-30"_s, Page::kAbsent);
        // A row is there but its status is empty; the daily report prints it like a student
        // without a row, as not recorded.
        day(u"s1"_s, u"a4"_s, u"2024-05-01"_s, QString());
        day(u"s1"_s, u"a4"_s, u"2024-04-30"_s, Page::kPresent);
        day(u"s1"_s, u"a5"_s, u"2024-05-01"_s, Page::kPresent);
        day(u"s2"_s, u"b1"_s, u"2024-05-01"_s, Page::kPresent);
        day(u"s2"_s, u"b1"_s, u"2024-04-30"_s, Page::kPresent);
        day(u"s2"_s, u"b2"_s, u"2024-04-30"_s, Page::kAbsent);
        day(u"s1"_s, u"c1"_s, u"2024-05-01"_s, Page::kExcused);
        day(u"s1"_s, u"zz"_s, u"2024-05-01"_s, Page::kAbsent); // no such student
        // Lesson rows never count.
        for (const QString &id : {u"a1"_s, u"a3"_s})
            StandIn::seedDocument(u"attendance"_s, u"lesson_"_s + id,
                                  {{"studentId", id}, {"schoolId", "s1"}, {"date", "2024-05-01"},
                                   {"status", Page::kPresent}, {"attendanceType", "lesson"}});

        // The window is made after the seeding and the sign-in, so a page pushed on it finds the
        // data and the account in place.
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1000);
        window->push(new QWidget);
        NorvoAppNavigator::key() = window.get();
        window->show();
    }

    void TearDown() override
    {
        // The key is cleared first so that it does not outlast the window it points to.
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        NorvoClock::setSource(nullptr);
        UiTest::TearDown();
    }

    static void student(const QString &id, const QString &school, const QString &name, const QString &grade,
                        QJsonObject more)
    {
        more.insert(u"schoolId"_s, school);
        more.insert(u"schoolName"_s, school == u"s1"_s ? kNoor : kAmal);
        more.insert(u"fullName"_s, name);
        // Only a null grade leaves the field out; an empty string that is not null would be stored
        // as a grade.
        if (!grade.isNull())
            more.insert(u"gradeName"_s, grade);
        StandIn::seedDocument(u"students"_s, id, more);
    }

    static void day(const QString &school, const QString &student, const QString &date, const QString &status)
    {
        // The id comes from the page's own function, so the row stands where the register itself
        // would look for that school, student and day.
        StandIn::seedDocument(u"attendance"_s, Page::dailyRowId(school, student, date),
                              {{"studentId", student}, {"schoolId", school}, {"date", date}, {"status", status},
                               {"attendanceType", "dailyGeneral"}, {"source", "manager"}});
    }

    Page *open(QStringList scope)
    {
        // Only the animation is waited for, not the page's reads. A test that depends on those
        // being over has to wait for the school list itself.
        auto *page = new Page(std::move(scope));
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Waits for the preview, reads it, and closes it again; the page's busy flag then clears.
    ReportPages takePreview(Page *page)
    {
        // Call it once an export has been started. Without a preview it records a failure and
        // returns an empty document, which then fails the page count in expectPages.
        NorvoPdfPreviewPage *preview = nullptr;
        const bool shown = waitUntil([&] {
            preview = qobject_cast<NorvoPdfPreviewPage *>(window->top());
            return preview && !window->isAnimating();
        });
        if (!shown) {
            ADD_FAILURE() << "no preview; bar: " << NorvoSnackBar::currentText(page).toStdString();
            return {};
        }
        // While the preview is open the page still counts as exporting and its button is off, so a
        // second export cannot be started from the button.
        EXPECT_TRUE(page->isExportingPdf());
        EXPECT_FALSE(find<QToolButton>(page, u"generalAttendancePdf"_s)->isEnabled());
        // The text, file name and title are taken out before the pop, so nothing is read from the
        // preview once it has left the stack.
        ReportPages doc = ReportPages::of(preview->bytes(), preview->fileName(), preview->title());
        const NorvoPdfReader reader(preview->bytes());
        for (int p = 0; p < reader.pageCount(); ++p) {
            // A4 on its side: 841.89 points wide and 595.28 high, on each page of the report.
            EXPECT_NEAR(reader.pageSize(p).width(), 841.89, 1);
            EXPECT_NEAR(reader.pageSize(p).height(), 595.28, 1);
        }
        window->pop();
        EXPECT_TRUE(waitUntil([&] { return !page->isExportingPdf(); }));
        EXPECT_TRUE(find<QToolButton>(page, u"generalAttendancePdf"_s)->isEnabled());
        return doc;
    }

    QDialog *openDialog(Page *page)
    {
        tap(findShown(page, u"generalAttendancePdf"_s));
        QDialog *dialog = nullptr;
        // Null is returned if the dialog does not open in time, so the caller asserts it.
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"pdfExportOptions"_s)) != nullptr; }));
        return dialog;
    }

    // The entries of a list of the dialog as key and label.
    static QList<std::pair<QString, QString>> entries(QDialog *dialog, const QString &name)
    {
        QList<std::pair<QString, QString>> out;
        // A list that is not shown gives no entries, so comparing with the expected ones fails
        // without a null pointer being followed.
        if (auto *box = findShown<QComboBox>(dialog, name))
            for (int i = 0; i < box->count(); ++i)
                out.append({box->itemData(i).toString(), box->itemText(i)});
        return out;
    }

    static bool choose(QDialog *dialog, const QString &name, const QString &label)
    {
        QComboBox *box = nullptr;
        int index = -1;
        // The entries can arrive after the dialog is drawn, so the list is looked up anew on each
        // try until the label is in it. The wait leaves both the box and the index set for the
        // lines below.
        if (!waitUntil([&] {
                box = findShown<QComboBox>(dialog, name);
                index = box ? box->findText(label) : -1;
                return index >= 0;
            }))
            return false;
        // Setting the index in code does not send activated, so it is emitted by hand. The dialog
        // then replaces its lists, and "box" is only compared with the new one from here on, not
        // followed, as the old list may be gone.
        box->setCurrentIndex(index);
        emit box->activated(index);
        // The lists are drawn again once the event loop is back.
        return waitUntil([&] { return findShown<QComboBox>(dialog, name) != box; });
    }

    static void pickKind(QDialog *dialog, const QString &kind)
    {
        auto *radio = findShown<QRadioButton>(dialog, u"pdfExportKind_"_s + kind);
        ASSERT_NE(radio, nullptr);
        // The school list is there for each kind of report, so it shows that the dialog is drawn.
        // The list from before the click may meet the wait at once, which is why the event loop
        // runs once more to finish the redraw.
        radio->click();
        ASSERT_TRUE(waitUntil([&] { return findShown<QComboBox>(dialog, u"pdfExportSchool"_s) != nullptr
                                           && NorvoDialogs::findOpen(u"pdfExportOptions"_s); }));
        QCoreApplication::processEvents();
    }

    static QString text(QDialog *dialog, const QString &name)
    {
        auto *edit = findShown<QLineEdit>(dialog, name);
        // The marker tells a field that is not shown from one that is shown but empty.
        return edit ? edit->text() : u"<none>"_s;
    }

    static void confirmRefused(Page *page, QDialog *dialog, const QString &bar)
    {
        // A refused confirmation leaves the same dialog open, shows the reason on a bar inside it
        // and starts no export.
        findShown<QPushButton>(dialog, u"pdfExportConfirm"_s)->click();
        EXPECT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(dialog) == bar; }))
            << NorvoSnackBar::currentText(dialog).toStdString();
        EXPECT_EQ(NorvoDialogs::findOpen(u"pdfExportOptions"_s), dialog);
        EXPECT_FALSE(page->isExportingPdf());
    }

    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
    // Keeps a started export going while the test works on the window. Waiting for the export
    // itself would not do, as it ends only after the preview is closed, and it is the test that
    // closes it.
    TaskWait::Runner runner;
};

// --- The three reports, straight from their options

struct ReportCase
{
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    QStringList scope;
    QVariantMap options;
    // Without its extension: the test adds ".pdf" for the file and turns the underscores into
    // spaces for the title.
    QString fileName;
    // The lines that each page must hold, in order. Unlisted lines pass, but a student who is not
    // listed does not.
    QList<QStringList> pages;
};

// gtest finds this by its name and shows the case's name in a failure, where it would otherwise
// print the bytes of the struct.
void PrintTo(const ReportCase &c, std::ostream *os) { *os << c.name; }

class AttendanceReportKinds : public AttendanceReportsTest, public ::testing::WithParamInterface<ReportCase>
{
};

TEST_P(AttendanceReportKinds, PrintTheKeptStudentsInOrder)
{
    const ReportCase &c = GetParam();
    Page *page = open(c.scope);
    // The options go in without the dialog, so a case can hold keys that the dialog would not
    // offer. The export is started and not waited for, since takePreview has to close its preview
    // first.
    runner.start(page->exportSelectedPdf(c.options));
    const ReportPages doc = takePreview(page);
    EXPECT_EQ(doc.fileName, c.fileName + u".pdf"_s);
    // replace changes the string it is called on and the parameter is const, so a copy is taken.
    // The title is the file name with spaces, and the hyphens of the date stay.
    EXPECT_EQ(doc.title, QString(c.fileName).replace(u'_', u' '));
    expectPages(doc, c.pages);
}

const QVariantMap kS1First{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"الأول"_s}};

QVariantMap with(QVariantMap base, const QVariantMap &more)
{
    // "more" wins over "base" where both have a key; the base is a copy, so kS1First stays as it
    // is for the next case.
    for (auto it = more.begin(); it != more.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// Rows without a section come before those with one, and the student number decides inside a
// section: the daily report of the class gives a4, a2, a1, a3. A section key has three pieces,
// "section", the id and the name; either id or name is enough, so section:a:أ also takes b1, whose
// id is x. In the report of all schools, a5, with its untrimmed grade, stands first in the run of
// the trimmed one.
INSTANTIATE_TEST_SUITE_P(Options, AttendanceReportKinds, ::testing::Values(
    // The register's day; a trimmed-off grade name, another school and lesson rows stay out.
    ReportCase{"DailyOfAClass", {}, with(kS1First, {{u"type"_s, u"daily"_s}, {u"sectionKey"_s, u"__ALL__"_s},
                {u"schoolHeader"_s, kNoor}, {u"classHeader"_s, u"الأول"_s}}),
        u"سجل_الحضور_اليومي_2024-05-01"_s,
        {{u"سجل الحضور اليومي"_s, u"اسم المدرسة: مدرسة النور الصف / الشعبة: الأول التاريخ: 2024-05-01"_s, kDailyHeader,
          u"1 داود مدرسة النور الأول - غير مسجل"_s, u"2 باسم مدرسة النور الأول أ متأخر"_s,
          u"3 أحمد مدرسة النور الأول أ غائب"_s, u"4 جاسم مدرسة النور الأول ب غير مسجل"_s}}},
    // Section by id in one school and by name in the other; a day of the options; empty headings.
    ReportCase{"DailyOfASectionAcrossSchoolsOnAnotherDay", {}, {{u"type"_s, u"daily"_s},
                {u"gradeName"_s, u"الأول"_s}, {u"sectionKey"_s, u"section:a:أ"_s}, {u"date"_s, QDate(2024, 4, 30)},
                {u"schoolHeader"_s, QString()}, {u"classHeader"_s, QString()}},
        u"سجل_الحضور_اليومي_2024-04-30"_s,
        {{u"سجل الحضور اليومي"_s, u"اسم المدرسة: "_s + kDots + u" الصف / الشعبة: "_s + kDots + u" التاريخ: 2024-04-30"_s,
          kDailyHeader, u"1 وليد مدرسة الأمل الأول أ حاضر"_s, u"2 باسم مدرسة النور الأول أ غائب"_s,
          u"3 أحمد مدرسة النور الأول أ حاضر"_s}}},
    // Totals of every day, whatever the report date, which only names the file.
    ReportCase{"TotalsOfTheUnsectionedCountEveryDay", {}, with(kS1First, {{u"type"_s, u"classSummary"_s},
                {u"sectionKey"_s, u"__NO_SECTION__"_s}, {u"date"_s, QDate(2024, 6, 1)}, {u"classHeader"_s, u"الأول"_s}}),
        u"سجل_الحضور_العام_للصف_والشعبة_2024-06-01"_s,
        {{u"سجل الحضور العام للصف والشعبة"_s, u"اسم المدرسة: "_s + kDots + u" الصف / الشعبة: الأول"_s, kTotalsHeader,
          u"1 داود مدرسة النور الأول - 1 0 0"_s}}},
    ReportCase{"TotalsOfASection", {}, with(kS1First, {{u"type"_s, u"classSummary"_s}, {u"sectionKey"_s, u"section:a:أ"_s}}),
        u"سجل_الحضور_العام_للصف_والشعبة_2024-05-01"_s,
        {{kTotalsHeader, u"1 باسم مدرسة النور الأول أ 0 1 0"_s, u"2 أحمد مدرسة النور الأول أ 1 1 1"_s}}},
    ReportCase{"AKeyOfTwoPiecesKeepsNoOne", {}, with(kS1First, {{u"type"_s, u"classSummary"_s}, {u"sectionKey"_s, u"section:a"_s}}),
        u"سجل_الحضور_العام_للصف_والشعبة_2024-05-01"_s, {{u"سجل الحضور العام للصف والشعبة"_s, kTotalsHeader}}},
    // One run per trimmed grade across schools, in academic order; no grade last.
    ReportCase{"AllClassesOfAllSchools", {}, {{u"type"_s, u"allSummary"_s}, {u"schoolHeader"_s, u"كل المدارس"_s},
                {u"classHeader"_s, u"لا يطبع"_s}},
        u"السجل_العام_لكل_الصفوف_والشعب_2024-05-01"_s,
        {{u"السجل العام للصف الأول"_s, u"اسم المدرسة: كل المدارس الصف / الشعبة: الأول - الشعب: -، أ، ب"_s, kTotalsHeader,
          u"1 هادي مدرسة النور الأول أ 1 0 0"_s, u"2 داود مدرسة النور الأول - 1 0 0"_s,
          u"3 وليد مدرسة الأمل الأول أ 2 0 0"_s, u"4 باسم مدرسة النور الأول أ 0 1 0"_s,
          u"5 أحمد مدرسة النور الأول أ 1 1 1"_s, u"6 جاسم مدرسة النور الأول ب 0 0 0"_s},
         {u"السجل العام للصف الثاني"_s, u"اسم المدرسة: كل المدارس الصف / الشعبة: الثاني - الشعب: ج"_s, kTotalsHeader,
          u"1 زيد مدرسة الأمل الثاني ج 0 1 0"_s},
         {u"السجل العام للصف بدون صف"_s, u"اسم المدرسة: كل المدارس الصف / الشعبة: بدون صف - الشعب: -"_s, kTotalsHeader,
          u"1 كريم مدرسة النور - 0 0 1"_s}}},
    ReportCase{"AllClassesOfOneSchool", {}, {{u"type"_s, u"allSummary"_s}, {u"schoolId"_s, u"s2"_s}},
        u"السجل_العام_لكل_الصفوف_والشعب_2024-05-01"_s,
        {{u"السجل العام للصف الأول"_s, u"1 وليد مدرسة الأمل الأول أ 2 0 0"_s},
         {u"السجل العام للصف الثاني"_s, u"1 زيد مدرسة الأمل الثاني ج 0 1 0"_s}}},
    // A register of one school reads and prints that school only.
    ReportCase{"AllClassesOfTheOneAllowedSchool", {u"s1"_s}, {{u"type"_s, u"allSummary"_s}},
        u"السجل_العام_لكل_الصفوف_والشعب_2024-05-01"_s,
        {{u"السجل العام للصف الأول"_s, u"1 هادي مدرسة النور الأول أ 1 0 0"_s, u"2 داود مدرسة النور الأول - 1 0 0"_s,
          u"3 باسم مدرسة النور الأول أ 0 1 0"_s, u"4 أحمد مدرسة النور الأول أ 1 1 1"_s, u"5 جاسم مدرسة النور الأول ب 0 0 0"_s},
         {u"السجل العام للصف بدون صف"_s, u"1 كريم مدرسة النور - 0 0 1"_s}}},
    ReportCase{"AllClassesOfASchoolWithoutStudentsIsOnePageWithItsTitle", {}, {{u"type"_s, u"allSummary"_s},
                {u"schoolId"_s, u"s3"_s}},
        u"السجل_العام_لكل_الصفوف_والشعب_2024-05-01"_s,
        {{u"السجل العام لكل الصفوف والشعب"_s, u"اسم المدرسة: "_s + kDots + u" الصف / الشعبة: "_s + kDots}}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The export options dialog

TEST_F(AttendanceReportsTest, TheDialogOffersTheAllowedSchoolsRecomputesItsChoicesAndPrintsThem)
{
    Page *page = open({u"s1"_s, u"s2"_s});
    QDialog *dialog = openDialog(page);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->width(), 520);
    EXPECT_TRUE(findShown<QRadioButton>(dialog, u"pdfExportKind_daily"_s)->isChecked());
    // The schools are listed by name, not in the order of the scope, and the third one is missing
    // because the scope leaves it out. None is chosen at first, which is what the refusal below
    // rests on.
    EXPECT_EQ(entries(dialog, u"pdfExportSchool"_s),
              (QList<std::pair<QString, QString>>{{u"s2"_s, kAmal}, {u"s1"_s, kNoor}}));
    EXPECT_EQ(findShown<QComboBox>(dialog, u"pdfExportSchool"_s)->currentIndex(), -1);
    EXPECT_EQ(findShown<QPushButton>(dialog, u"pdfExportDate"_s)->text(), u"تاريخ التقرير: 2024-05-01"_s);
    confirmRefused(page, dialog, u"اختر المدرسة أولاً"_s);

    ASSERT_TRUE(choose(dialog, u"pdfExportSchool"_s, kNoor));
    EXPECT_EQ(text(dialog, u"pdfExportSchoolHeader"_s), kNoor);
    // The trimmed grade of a5 falls together with the others into one entry, and the student
    // without a grade adds none.
    EXPECT_EQ(entries(dialog, u"pdfExportGrade"_s), (QList<std::pair<QString, QString>>{{u"الأول"_s, u"الأول"_s}}));
    confirmRefused(page, dialog, u"اختر الصف أولاً"_s);

    ASSERT_TRUE(choose(dialog, u"pdfExportGrade"_s, u"الأول"_s));
    saveScreenshot(dialog, u"report_export_options"_s);
    EXPECT_EQ(text(dialog, u"pdfExportClassHeader"_s), u"الأول"_s);
    // Only the entry for all sections has a fixed place, the first. The others are sorted here
    // before the comparison, so their order in the dialog is left open.
    auto sections = entries(dialog, u"pdfExportSection"_s);
    ASSERT_FALSE(sections.isEmpty());
    EXPECT_EQ(sections.takeFirst(), (std::pair<QString, QString>{u"__ALL__"_s, u"كل الشعب"_s}));
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (QList<std::pair<QString, QString>>{{u"__NO_SECTION__"_s, u"بدون شعبة"_s},
                                                            {u"section:a:أ"_s, u"أ"_s},
                                                            {u"section:b:ب"_s, u"ب"_s}}));

    // A typed heading gives way to the section picked after it.
    findShown<QLineEdit>(dialog, u"pdfExportClassHeader"_s)->setText(u"نص مكتوب"_s);
    ASSERT_TRUE(choose(dialog, u"pdfExportSection"_s, u"أ"_s));
    EXPECT_EQ(text(dialog, u"pdfExportClassHeader"_s), u"الأول - أ"_s);

    tap(findShown(dialog, u"pdfExportDate"_s));
    QDialog *picker = nullptr;
    // The picker is a dialog of its own above the options. Its date is set and confirmed, and the
    // button is then looked up anew on each try until its text shows the new day.
    ASSERT_TRUE(waitUntil([&] { return (picker = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
    picker->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(QDate(2024, 4, 30));
    picker->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        auto *date = findShown<QPushButton>(dialog, u"pdfExportDate"_s);
        return date && date->text() == u"تاريخ التقرير: 2024-04-30"_s;
    }));

    findShown<QPushButton>(dialog, u"pdfExportConfirm"_s)->click();
    const ReportPages doc = takePreview(page);
    EXPECT_EQ(doc.fileName, u"سجل_الحضور_اليومي_2024-04-30.pdf"_s);
    // On 30 April a2 was absent and a1 present, and a2 comes first by its number. b1 shares the
    // section's name but drops out because a school is chosen this time, and a5 because of its
    // untrimmed grade.
    expectPages(doc, {{u"اسم المدرسة: مدرسة النور الصف / الشعبة: الأول - أ التاريخ: 2024-04-30"_s, kDailyHeader,
                       u"1 باسم مدرسة النور الأول أ غائب"_s, u"2 أحمد مدرسة النور الأول أ حاضر"_s}});
}

TEST_F(AttendanceReportsTest, SwitchingKindsKeepsTheSchoolAndBlankHeadingsPrintDots)
{
    Page *page = open({});
    QDialog *dialog = openDialog(page);
    ASSERT_TRUE(dialog);
    // Every school when the register has no list of allowed ones.
    EXPECT_EQ(entries(dialog, u"pdfExportSchool"_s).size(), 3);

    pickKind(dialog, u"allSummary"_s);
    // The entry for all schools has an empty key and is offered only for the report of all
    // classes, which has no need of a grade or a day.
    EXPECT_EQ(entries(dialog, u"pdfExportSchool"_s).first(), (std::pair<QString, QString>{QString(), u"كل المدارس"_s}));
    EXPECT_FALSE(findShown(dialog, u"pdfExportGrade"_s));
    EXPECT_FALSE(findShown(dialog, u"pdfExportDate"_s));
    EXPECT_EQ(text(dialog, u"pdfExportClassHeader"_s), u"كل الصفوف والشعب"_s);
    ASSERT_TRUE(choose(dialog, u"pdfExportSchool"_s, u"كل المدارس"_s));
    EXPECT_EQ(text(dialog, u"pdfExportSchoolHeader"_s), u"كل المدارس"_s);

    pickKind(dialog, u"daily"_s);
    // The choice of all schools does not exist for the daily report, so the switch leaves the list
    // without a choice and confirming is refused again.
    EXPECT_EQ(findShown<QComboBox>(dialog, u"pdfExportSchool"_s)->currentIndex(), -1);
    confirmRefused(page, dialog, u"اختر المدرسة أولاً"_s);

    ASSERT_TRUE(choose(dialog, u"pdfExportSchool"_s, kAmal));
    // A real school, on the other hand, outlasts the switch there and back, and the grades on
    // offer are those of that school: two for the second one.
    pickKind(dialog, u"allSummary"_s);
    pickKind(dialog, u"classSummary"_s);
    EXPECT_EQ(findShown<QComboBox>(dialog, u"pdfExportSchool"_s)->currentText(), kAmal);
    EXPECT_EQ(entries(dialog, u"pdfExportGrade"_s).size(), 2);
    EXPECT_FALSE(findShown(dialog, u"pdfExportDate"_s));

    pickKind(dialog, u"allSummary"_s);
    findShown<QLineEdit>(dialog, u"pdfExportSchoolHeader"_s)->setText(u"   "_s);
    findShown<QPushButton>(dialog, u"pdfExportConfirm"_s)->click();
    const ReportPages doc = takePreview(page);
    EXPECT_EQ(doc.fileName, u"السجل_العام_لكل_الصفوف_والشعب_2024-05-01.pdf"_s);
    // The blank school heading prints as dots. The class heading is made anew for each page from
    // its grade and sections, not taken from the general text in the dialog's field.
    expectPages(doc, {{u"اسم المدرسة: "_s + kDots + u" الصف / الشعبة: الأول - الشعب: أ"_s, u"1 وليد مدرسة الأمل الأول أ 2 0 0"_s},
                      {u"1 زيد مدرسة الأمل الثاني ج 0 1 0"_s}});
}

TEST_F(AttendanceReportsTest, CancellingTheDialogPrintsNothing)
{
    Page *page = open({u"s1"_s});
    QDialog *dialog = openDialog(page);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(entries(dialog, u"pdfExportSchool"_s), (QList<std::pair<QString, QString>>{{u"s1"_s, kNoor}}));
    findShown<QPushButton>(dialog, u"pdfExportCancel"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !NorvoDialogs::findOpen(u"pdfExportOptions"_s); }));
    // The page learns of the closing through the event loop, so it gets a turn before the test
    // checks that no preview came up.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->top(), page);
    EXPECT_FALSE(page->isExportingPdf());
}

TEST_F(AttendanceReportsTest, AFailedReadShowsItsBarAndFreesTheButton)
{
    Page *page = open({u"s1"_s, u"s2"_s});
    // The page's own reads have to be over first, or they would use up the failures meant for the
    // dialog.
    ASSERT_TRUE(waitUntil([&] { return findShown<QComboBox>(page, u"generalAttendanceSchool"_s) != nullptr; }));
    // The dialog's reads, then the export's.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    tap(findShown(page, u"generalAttendancePdf"_s));
    const QString options = u"تعذر فتح خيارات PDF: "_s;
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(page).startsWith(options); }))
        << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_GT(NorvoSnackBar::currentText(page).size(), options.size());
    EXPECT_FALSE(NorvoDialogs::findOpen(u"pdfExportOptions"_s));

    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    // The export is called directly, as the dialog could be left out here. It ends by itself
    // without a preview, so this time the test can wait for it to be done. The bar's opening words
    // differ from the first failure's.
    const auto done = runner.start(page->exportSelectedPdf({{u"type"_s, u"allSummary"_s}}));
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"فشل إنشاء ملف PDF: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_EQ(window->top(), page);
    EXPECT_FALSE(page->isExportingPdf());
    EXPECT_TRUE(find<QToolButton>(page, u"generalAttendancePdf"_s)->isEnabled());
}

// --- The document itself

TEST(ManagerAttendanceReportsPdf, ALongClassRunsOnOverPagesWithItsHeaderRowOnce)
{
    ManagerAttendanceReport report;
    report.type = ManagerAttendanceReportsPdf::kClassSummary;
    report.dateKey = u"2024-05-01"_s;
    // Seventy rows are more than one page holds. The totals are joined to the students by document
    // id, and the present count equals the row's number, so a row with another student's totals
    // would not match.
    for (int i = 1; i <= 70; ++i) {
        const QString id = u"st"_s + QString::number(i);
        report.students << QVariantMap{{u"_documentId"_s, id}, {u"fullName"_s, u"طالب رقم "_s + QString::number(i)},
                                       {u"gradeName"_s, u"الأول"_s}};
        report.totals.insert(id, {i, 0, 1});
    }
    const ReportPages doc = ReportPages::of(ManagerAttendanceReportsPdf::build(report));
    ASSERT_GE(doc.pages.size(), 2) << doc.dump();
    qsizetype headers = 0;
    qsizetype at = 0;
    // The header is counted over all the pages: a single one means that the table does not repeat
    // it after a page break.
    for (const QStringList &lines : doc.pages)
        headers += std::count_if(lines.begin(), lines.end(),
                                 [](const QString &l) { return reportWords(l) == reportWords(kTotalsHeader); });
    EXPECT_EQ(headers, 1) << doc.dump();
    QStringList all;
    for (const QStringList &lines : doc.pages)
        all << lines;
    for (int i = 1; i <= 70; ++i) {
        const QString n = QString::number(i);
        // The report gives no school and no section, so the row has nothing in the first place and
        // a dash in the second: row 5 reads 5, the name with 5, the grade, a dash, then 5 0 1.
        // Moving "at" past each row checks the order across pages.
        const qsizetype found = ReportPages::indexOf(all, n + u" طالب رقم "_s + n + u" الأول - "_s + n + u" 0 1"_s, at);
        ASSERT_GE(found, 0) << i << "\n" << doc.dump();
        at = found + 1;
    }
}

} // namespace attendance_reports_test
