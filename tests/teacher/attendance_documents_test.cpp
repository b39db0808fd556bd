// The lesson attendance screen's two documents: the day's sheet as marked on the screen, and the
// all-days summary counted from the stored rows, read back from the bytes handed to the preview.
#include "lesson_attendance_fixture.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "teacher/attendance_documents.h"
#include "ui/norvo_bottom_sheet.h"
#include "widgets/dovrane_watermark_card.h"

#include <algorithm>

namespace {

// Checks how stored attendance rows are counted per student, then exports both documents through
// the screen and reads their text back from the PDF bytes. The screen tests seed a roster and
// rows, open the page, choose a report in the bottom sheet and take the bytes from the preview
// before closing it. Those bytes become lists of lines per page, and a line matches when it has
// the same normalised words, repeats included, in whatever order the reader returns them. Expected
// rows are therefore written as whole lines, and the order of their words is not compared.
QStringList attendanceDocWords(const QString &text)
{
    QStringList words = NorvoPdfArabic::comparable(text).split(u' ', Qt::SkipEmptyParts);
    std::sort(words.begin(), words.end());
    return words;
}

// The pages' lines as sorted words, so that cells read in any order still compare.
struct AttendanceDocPages
{
    // One entry per page in page order, each holding that page's lines as the reader gave them.
    QList<QStringList> pages;

    static AttendanceDocPages of(const QByteArray &pdf)
    {
        const NorvoPdfReader reader(pdf);
        AttendanceDocPages result;
        for (int page = 0; page < reader.pageCount(); ++page)
            result.pages << reader.textLines(page);
        return result;
    }
    // The page holding a line of exactly these words, or -1.
    int pageOf(const QString &line) const
    {
        const QStringList wanted = attendanceDocWords(line);
        for (int p = 0; p < pages.size(); ++p) {
            for (const QString &l : pages.at(p)) {
                if (attendanceDocWords(l) == wanted)
                    return p;
            }
        }
        return -1;
    }
    // Counts matching lines over all pages, which is how the tests prove that a table heading is
    // printed once and not again on each page.
    int count(const QString &line) const
    {
        const QStringList wanted = attendanceDocWords(line);
        int n = 0;
        for (const QStringList &page : pages)
            n += int(std::count_if(page.cbegin(), page.cend(), [&](const QString &l) { return attendanceDocWords(l) == wanted; }));
        return n;
    }
    // Text for failure messages, with a dashed line after each page so that page breaks can be
    // seen.
    QString dump() const
    {
        QStringList all;
        for (const QStringList &page : pages)
            all << page.join(u"\n"_s) << u"----"_s;
        return all.join(u"\n"_s);
    }
};

// The first page as a picture among the test run's screenshots.
void saveAttendanceDocImage(const QByteArray &pdf, const QString &name)
{
    const QString dir = QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s;
    // Creates the folder with any missing parents, since saving an image does not create folders.
    QDir().mkpath(dir);
    NorvoPdfReader(pdf).renderPage(0, 96).save(dir + u'/' + name + u".png"_s);
}

// ---------------------------------------------------------------------------------------------
// Counting the stored days

TEST(AttendanceDayCounts, CountsEachListedStudentsDayOnce)
{
    using Counts = AttendanceDocuments::Counts;
    // The creators whose rows count. A row that names no creator counts too, as several below do.
    const QSet<QString> allowed{u"me"_s, u"old"_s};
    const QList<QVariantMap> rows{
        {{u"studentId"_s, u"a"_s}, {u"date"_s, u"2026-01-01"_s}, {u"status"_s, u"غائب"_s}, {u"createdBy"_s, u"me"_s}},
        // The same day again by the lineage teacher: read last, it decides.
        {{u"studentId"_s, u"a"_s}, {u"date"_s, u"2026-01-01"_s}, {u"status"_s, u"حاضر"_s}, {u"prepared"_s, true},
         {u"createdBy"_s, u"old"_s}},
        {{u"studentId"_s, u"a"_s}, {u"date"_s, u"2026-01-02"_s}, {u"status"_s, u"متأخر"_s}, {u"prepared"_s, true}},
        {{u"studentId"_s, u"a"_s}, {u"date"_s, u"2026-01-03"_s}, {u"status"_s, u"بعذر"_s}},
        {{u"studentId"_s, u"a"_s}, {u"date"_s, u"2026-01-04"_s}}, // no status: present
        {{u"studentId"_s, u"a"_s}, {u"date"_s, u""_s}, {u"status"_s, u"غائب"_s}},
        {{u"studentId"_s, u"a"_s}, {u"date"_s, u"2026-01-05"_s}, {u"status"_s, u"غائب"_s}, {u"createdBy"_s, u"other"_s}},
        {{u"studentId"_s, u"a"_s}, {u"date"_s, u"2026-01-06"_s}, {u"status"_s, u"غائب"_s},
         {u"attendanceType"_s, u"dailyGeneral"_s}},
        {{u"studentId"_s, u"b"_s}, {u"date"_s, u"2026-01-01"_s}, {u"status"_s, u"مجاز"_s}, {u"prepared"_s, u"true"_s}},
        {{u"studentId"_s, u"b"_s}, {u"date"_s, u"2026-01-02"_s}, {u"status"_s, u"غائب"_s}},
        {{u"studentId"_s, u"gone"_s}, {u"date"_s, u"2026-01-01"_s}, {u"status"_s, u"غائب"_s}},
    };
    // For "a", four days remain: present and prepared (the later row replaced the absence), late
    // and prepared, excused by the word "بعذر", and one without status. That gives 2 present, 2
    // prepared and 2 not prepared. Being late or "بعذر" adds to none of the three status counts,
    // so these need not add up to the number of days. The rows with an empty date, another creator
    // or the dailyGeneral type are left out.
    const auto counts = AttendanceDocuments::countDays(rows, {u"a"_s, u"b"_s, u"c"_s}, allowed);
    // One entry for each listed student: "c" has no rows but is there with zeros, and "gone" has a
    // row but is not listed.
    EXPECT_EQ(counts.size(), 3);
    EXPECT_EQ(counts.value(u"a"_s), (Counts{2, 0, 0, 2, 2}));
    // One day on leave and one absent. The prepared value of the first is the text "true", which
    // does not count, so both days are not prepared.
    EXPECT_EQ(counts.value(u"b"_s), (Counts{0, 1, 1, 0, 2}));
    EXPECT_EQ(counts.value(u"c"_s), Counts{});
}

// ---------------------------------------------------------------------------------------------
// The documents through the screen

class AttendanceDocumentsTest : public LessonAttendanceScreenTest
{
protected:
    // Numbers, names and ids run together from 1, so student 3 is st3 with the name ending in 3,
    // and the expected lines can be written straight from the number.
    void seedRoster(int count)
    {
        StandIn::seedDocument(u"sections"_s, u"subj1"_s, {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"name", "أ"}});
        for (int i = 1; i <= count; ++i)
            seedStudent(u"st"_s + QString::number(i),
                        {{"fullName", u"طالب رقم"_s + QString::number(i)}, {"studentNumber", i}, {"sectionId", "r1"}});
    }

    // Null while the top page is anything else, so it serves both to wait for the preview and to
    // prove that none was opened.
    NorvoPdfPreviewPage *preview() const { return qobject_cast<NorvoPdfPreviewPage *>(window->top()); }

    // Opens the chooser from "تصدير PDF", taps one of its choices, and takes the preview's bytes.
    QByteArray exportFrom(SectionAttendancePage *page, const QString &choice, QString *title = nullptr)
    {
        tap(find<QPushButton>(page, u"attendancePdf"_s));
        NorvoBottomSheet *sheet = nullptr;
        // ASSERT cannot be used in a function that returns a value, so a missing sheet is recorded
        // as a failure and empty bytes are returned.
        if (!waitUntil([&] { return (sheet = NorvoBottomSheet::current(page)) != nullptr; })) {
            ADD_FAILURE() << "no chooser";
            return {};
        }
        EXPECT_EQ(shownText(sheet, u"attendancePdfChooserTitle"_s), u"اختيار نوع التقرير"_s);
        tap(find<DovraneWatermarkCard>(sheet, choice));
        if (!waitUntil([&] { return preview() && !window->isAnimating(); })) {
            ADD_FAILURE() << "no preview; bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
            return {};
        }
        // The export lasts as long as the preview is open: the flag is still set here and is
        // cleared only after the preview has been closed.
        EXPECT_TRUE(page->isExporting());
        // Copied out before the pop, after which the preview may no longer be used.
        const QByteArray bytes = preview()->bytes();
        if (title)
            *title = preview()->title();
        window->pop();
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating() && !page->isExporting(); }));
        return bytes;
    }
};

TEST_F(AttendanceDocumentsTest, TheDaySheetPrintsTheUnsavedMarksWithItsHeadingOnce)
{
    seedRoster(45);
    // Seeded directly and without a name, to see that the row is still printed with an empty name
    // cell.
    StandIn::seedDocument(u"students"_s, u"st46"_s, {{"schoolId", "sch1"}, {"studentNumber", 46}, {"sectionId", "r1"}});
    SectionAttendancePage *page = open(u"subj1"_s, u"r1"_s, u"الأول_أ - رياضيات"_s, QString(), QString());
    pickDate(page, QDate(2026, 2, 3));
    // Index 1 marks the student absent and index 2, used below for st4, on leave, as the printed
    // rows show. Nothing is saved before the export, so the sheet has to take these marks from the
    // screen.
    chooseStatus(page, u"st2"_s, 1);
    markPrepared(page, u"st3"_s, true);
    chooseStatus(page, u"st4"_s, 2);

    QString title;
    const QByteArray bytes = exportFrom(page, u"attendancePdfDay"_s, &title);
    saveAttendanceDocImage(bytes, u"attendance_day_sheet"_s);
    const AttendanceDocPages doc = AttendanceDocPages::of(bytes);
    // The title has a blank where the heading inside the document keeps the underscore.
    EXPECT_EQ(title, u"الحضور والتحضير الأول أ - رياضيات 2026-02-03"_s);
    ASSERT_GE(doc.pages.size(), 2) << doc.dump().toStdString();
    EXPECT_EQ(doc.pageOf(u"تقرير الحضور والتحضير اليومي"_s), 0);
    EXPECT_EQ(doc.pageOf(u"الأول_أ - رياضيات - 2026-02-03"_s), 0) << doc.dump().toStdString();
    // The roster fills at least two pages, yet the column heading may appear only once.
    EXPECT_EQ(doc.count(u"ت اسم الطالب الحضور التحضير"_s), 1) << doc.dump().toStdString();
    // An untouched student is printed as present and not prepared.
    EXPECT_GE(doc.pageOf(u"1 طالب رقم1 حاضر غير محضّر"_s), 0) << doc.dump().toStdString();
    EXPECT_GE(doc.pageOf(u"2 طالب رقم2 غائب غير محضّر"_s), 0);
    EXPECT_GE(doc.pageOf(u"3 طالب رقم3 حاضر محضّر"_s), 0);
    EXPECT_GE(doc.pageOf(u"4 طالب رقم4 مجاز غير محضّر"_s), 0);
    // The highest number must end up on the last page, which also shows that the rows run on in
    // order of number.
    EXPECT_EQ(doc.pageOf(u"46 حاضر غير محضّر"_s), doc.pages.size() - 1); // no name, an empty cell
    // Nothing was written.
    EXPECT_TRUE(stored(u"attendance"_s, rowId(u"r1"_s, u"رياضيات"_s, u"2026-02-03"_s, u"st2"_s)).isEmpty());
}

TEST_F(AttendanceDocumentsTest, TheAllDaysDocumentCountsTheStoredDaysOfTheListedStudents)
{
    seedRoster(3);
    // The extra fields arrive as a copy and the three fixed ones are inserted last, so they win
    // over an extra of the same name.
    const auto row = [](const QString &student, const QString &date, const QString &status, QJsonObject more = {}) {
        more.insert(u"studentId"_s, student);
        more.insert(u"date"_s, date);
        more.insert(u"status"_s, status);
        return more;
    };
    // Rows by the lineage teacher, by the signed-in teacher and without a creator all count for
    // st1.
    seedRow(u"r-1"_s, row(u"st1"_s, u"2026-01-01"_s, u"غائب"_s, {{"createdBy", kLessonAttendanceLineageTeacher}}));
    seedRow(u"r-2"_s, row(u"st1"_s, u"2026-01-02"_s, u"حاضر"_s, {{"prepared", true}, {"createdBy", teacherUid}}));
    seedRow(u"r-3"_s, row(u"st1"_s, u"2026-01-03"_s, u"متأخر"_s, {{"prepared", true}}));
    seedRow(u"r-4"_s, row(u"st2"_s, u"2026-01-01"_s, u"بعذر"_s));
    seedRow(u"r-5"_s, row(u"st2"_s, u"2026-01-02"_s, u"مجاز"_s));
    // From here on each row must be left out for its own reason: another creator, the dailyGeneral
    // type, a student not on the roster, an empty date, another subject.
    seedRow(u"r-6"_s, row(u"st2"_s, u"2026-01-03"_s, u"غائب"_s, {{"createdBy", "other"}}));
    seedRow(u"r-7"_s, row(u"st2"_s, u"2026-01-04"_s, u"غائب"_s, {{"attendanceType", "dailyGeneral"}}));
    seedRow(u"r-8"_s, row(u"gone"_s, u"2026-01-01"_s, u"غائب"_s));
    seedRow(u"r-9"_s, row(u"st3"_s, u""_s, u"غائب"_s));
    seedRow(u"r-10"_s, row(u"st3"_s, u"2026-01-01"_s, u"غائب"_s, {{"subjectName", "علوم"}}));

    SectionAttendancePage *page = openMaths();
    QString title;
    const AttendanceDocPages doc = AttendanceDocPages::of(exportFrom(page, u"attendancePdfAllDays"_s, &title));
    EXPECT_EQ(title, u"تقرير الحضور الكامل الأول - أ"_s);
    EXPECT_EQ(doc.pageOf(u"تقرير الحضور لجميع الأيام"_s), 0) << doc.dump().toStdString();
    EXPECT_EQ(doc.count(u"ت اسم الطالب حاضر غائب مجاز محضّر غير محضّر"_s), 1) << doc.dump().toStdString();
    // After the number and name come present 1, absent 1, on leave 0, prepared 2 and not prepared
    // 1. The late day is the third one: it counts as prepared but under no status.
    EXPECT_EQ(doc.pageOf(u"1 طالب رقم1 1 1 0 2 1"_s), 0) << doc.dump().toStdString();
    // Two days count, one "بعذر" and one on leave. Only the second adds to the leave column, while
    // both are not prepared.
    EXPECT_EQ(doc.pageOf(u"2 طالب رقم2 0 0 1 0 2"_s), 0);
    // Both rows of this student were left out, but a listed student still gets a line of zeros.
    EXPECT_EQ(doc.pageOf(u"3 طالب رقم3 0 0 0 0 0"_s), 0);
}

TEST_F(AttendanceDocumentsTest, AFailedQueryEndsTheExportWithItsBar)
{
    seedRoster(1);
    SectionAttendancePage *page = openMaths();
    // Armed only after the page has opened, so that the failure hits the export's queries and not
    // the page's own loading.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    // The steps are repeated here because exportFrom waits for a preview, which must not appear
    // this time.
    tap(find<QPushButton>(page, u"attendancePdf"_s));
    NorvoBottomSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(page)) != nullptr; }));
    tap(find<DovraneWatermarkCard>(sheet, u"attendancePdfAllDays"_s));
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(window.get()).startsWith(u"فشل إنشاء التقرير: "_s); }))
        << NorvoSnackBar::currentText(window.get()).toStdString();
    // The failure has to end the export as well: the flag is cleared and the button enabled, so
    // that the user can try again.
    EXPECT_TRUE(waitUntil([&] { return !page->isExporting(); }));
    EXPECT_EQ(preview(), nullptr);
    EXPECT_TRUE(find<QPushButton>(page, u"attendancePdf"_s)->isEnabled());
}

} // namespace
