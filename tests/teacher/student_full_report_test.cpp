// The student full report against the stand-in, signed in as a teacher and as a manager of the
// student's school: the cards and the PDF for a student with two subject records, with nothing
// stored, the attendance counts, and a long history that flows onto further pages.
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "school/section_links.h"
#include "services/norvo_clock.h"
#include "teacher/student_full_report_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPushButton>
#include <QTimeZone>
#include <algorithm>

namespace {

const QString kReportTeacher = u"report_teacher"_s;
const QString kReportManager = u"report_manager"_s;
const QString kReportPassword = u"secret-1"_s;

// Turns a line into a form that can be compared: normalised Arabic, cut at blanks, words sorted.
// "3 2026-01-12 مجاز" and "مجاز 2026-01-12 3" give the same list. Repeated words stay, so a line
// with one word more does not match.
QStringList reportWords(const QString &text)
{
    QStringList words = NorvoPdfArabic::comparable(text).split(u' ', Qt::SkipEmptyParts);
    std::sort(words.begin(), words.end());
    return words;
}

// The lines of every page as sorted words (cells of one row may come back in any order).
struct ReportPdf
{
    QList<QStringList> pages;
    int pageCount() const { return int(pages.size()); }
    // The page (from 0) holding a line of exactly these words; -1 when none does.
    int pageOf(const QString &line) const
    {
        const QStringList wanted = reportWords(line);
        for (int page = 0; page < pages.size(); ++page) {
            for (const QString &text : pages.at(page)) {
                // Compares whole lines, not parts of them. A label and its value must therefore be
                // given together, as in "المعدل النهائي 62".
                if (reportWords(text) == wanted)
                    return page;
            }
        }
        return -1;
    }
    // Counts over all pages. Tests use it where has would not be enough, such as a heading that
    // must not be repeated or a value that belongs to one subject.
    int count(const QString &line) const
    {
        const QStringList wanted = reportWords(line);
        int found = 0;
        for (const QStringList &page : pages)
            found += int(std::count_if(page.cbegin(), page.cend(),
                                       [&wanted](const QString &text) { return reportWords(text) == wanted; }));
        return found;
    }
    bool has(const QString &line) const { return pageOf(line) >= 0; }
    // Text for failure messages, with a dashed line after each page so that page breaks can be
    // seen.
    std::string dump() const
    {
        QStringList all;
        for (const QStringList &page : pages)
            all << page.join(u"\n"_s) << u"----"_s;
        return all.join(u"\n"_s).toStdString();
    }
};

// Copies the lines out of the reader, so the result does not depend on the reader after this
// returns.
ReportPdf reportPdfOf(const QByteArray &bytes)
{
    const NorvoPdfReader reader(bytes);
    ReportPdf pdf;
    for (int page = 0; page < reader.pageCount(); ++page)
        pdf.pages.append(reader.textLines(page));
    return pdf;
}

} // namespace

class StudentFullReportTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The source returns microseconds, hence the milliseconds times 1000. A fixed time keeps
        // the report independent of the day the tests run.
        NorvoClock::setSource([] {
            return QDateTime(QDate(2026, 3, 1), QTime(22, 30), Qt::UTC).toMSecsSinceEpoch() * 1000;
        });
        // Both accounts belong to sch1, the school of the students seeded below, so either may
        // open the report.
        seedAccount(kReportTeacher, kReportPassword, {{"role", "teacher"}, {"fullName", "مدرس"}, {"schoolId", "sch1"}});
        seedAccount(kReportManager, kReportPassword, {{"role", "manager"}, {"fullName", "مدير"}, {"schoolId", "sch1"}});
        // The stored name differs from the one the page is opened with, which lets the tests tell
        // which of the two the report shows.
        StandIn::seedDocument(u"students"_s, u"st1"_s,
                              {{"fullName", "اسم مخزن"}, {"schoolId", "sch1"}, {"schoolName", "مدرسة النور"},
                               {"gradeName", "الخامس"}, {"sectionName", "أ"}, {"studentNumber", 7},
                               {"note", "متفوق"}});
        StandIn::seedDocument(u"students"_s, u"st2"_s, {{"fullName", "غيره"}, {"schoolId", "sch1"}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        // A plain page at the bottom of the stack, so that the report is pushed on top of
        // something, as it would be in use.
        window->push(new QWidget);
        NorvoAppNavigator::key() = window.get();
        window->show();
    }

    void TearDown() override
    {
        // The shared key must be cleared before the window is destroyed, or it would point to a
        // dead navigator. The clock source is reset as well, so the fixed time does not reach
        // later tests.
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        NorvoClock::setSource(nullptr);
        UiTest::TearDown();
    }

    // The record is taken by value, so adding studentId does not change the caller's object.
    static void seedMarks(const QString &id, const QString &studentId, QJsonObject record)
    {
        record.insert(u"studentId"_s, studentId);
        StandIn::seedDocument(u"marks"_s, id, record);
    }

    static void seedAttendance(const QString &id, const QString &date, const QString &status)
    {
        StandIn::seedDocument(u"attendance"_s, id,
                              {{"studentId", "st1"}, {"schoolId", "sch1"}, {"date", date}, {"status", status}});
    }

    static void seedNote(const QString &id, const QString &date, const QString &note)
    {
        StandIn::seedDocument(u"behavior_notes"_s, id,
                              {{"studentId", "st1"}, {"schoolId", "sch1"}, {"date", date}, {"note", note}});
    }

    // Two subjects of st1 (one keeping a month mark at its top level), and a record of another student.
    static void seedTwoSubjects()
    {
        // A complete set of marks, so each average down to the final one can be worked out.
        seedMarks(u"subA_علوم_st1"_s, u"st1"_s,
                  {{"subjectName", "علوم"},
                   {"marks", QJsonObject{{"f1Month1", 80}, {"f1Month2", 90}, {"midYear", 60}, {"f2Month1", 70},
                                         {"f2Month2", 75}, {"finalExam", 50}}}});
        // f1Month1 is in both places, 10 at the top and "87.5" under marks; f1Month2 is at the top
        // alone. The daily mark is a word, which prints as "-".
        seedMarks(u"subB_رياضيات_st1"_s, u"st1"_s,
                  {{"subjectName", "رياضيات"}, {"f1Month2", 95}, {"f1Month1", 10},
                   {"marks", QJsonObject{{"f1Month1", "87.5"}, {"f1Daily1", "جيد"}, {"finalExam", 100}}}});
        // Same subject as st1's first record but another student. Its 99 must not turn up in st1's
        // report.
        seedMarks(u"subA_علوم_st2"_s, u"st2"_s, {{"subjectName", "علوم"}, {"marks", QJsonObject{{"finalExam", 99}}}});
    }

    StudentFullReportPage *open(const QString &username)
    {
        signInAs(username, kReportPassword);
        return openSignedIn();
    }

    // Kept apart from signing in, so that a test can arm a backend failure in between and have it
    // hit the report's reads.
    StudentFullReportPage *openSignedIn()
    {
        auto *page = qobject_cast<StudentFullReportPage *>(SectionLinks::studentFullReportPage(u"st1"_s, u"علي حسن"_s));
        EXPECT_TRUE(page);
        bool loaded = false;
        QObject scope; // the connection ends with this helper
        // Connected before the push, so the signal cannot be missed if loading starts as soon as
        // the page is shown.
        QObject::connect(page, &StudentFullReportPage::loaded, &scope, [&loaded] { loaded = true; });
        window->push(page);
        // Waits for the transition as well as the data, because later steps look at the top page
        // and press its buttons. The page also emits loaded after a failed read, so this does not
        // hang then.
        EXPECT_TRUE(waitUntil([&] { return loaded && !window->isAnimating(); }));
        return page;
    }

    // Null whenever the top page is something else, which is how the export helper tells that no
    // preview has opened.
    NorvoPdfPreviewPage *preview() const { return qobject_cast<NorvoPdfPreviewPage *>(window->top()); }

    // Presses the export button, takes the preview's bytes and title, closes it and waits for the end.
    ReportPdf exportFrom(StudentFullReportPage *page, QString *title = nullptr)
    {
        bool finished = false;
        QObject scope;
        QObject::connect(page, &StudentFullReportPage::exportFinished, &scope, [&finished] { finished = true; });
        page->findChild<QPushButton *>(u"studentReportExport"_s)->click();
        // Waits for either outcome. An export that fails ends without a preview, and finished then
        // stops the wait at once instead of letting it time out.
        if (!waitUntil([&] { return (preview() && !window->isAnimating()) || finished; }) || !preview()) {
            ADD_FAILURE() << "no preview; bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
            return {};
        }
        // The export counts as running for as long as the preview is open: the flag and the button
        // text go back after the pop, not when the bytes are ready.
        EXPECT_TRUE(page->isExporting());
        EXPECT_EQ(page->findChild<QPushButton *>(u"studentReportExport"_s)->text(), u"جاري إنشاء التقرير..."_s);
        // Bytes and title are copied before the pop, since the preview may not be touched once it
        // has been closed.
        const QByteArray bytes = preview()->bytes();
        if (title)
            *title = preview()->title();
        window->pop();
        EXPECT_TRUE(waitUntil([&] { return finished && !window->isAnimating(); }));
        EXPECT_FALSE(page->isExporting());
        return reportPdfOf(bytes);
    }

    // Declared before the window, so the zone is set up first and is still in force when the
    // window goes.
    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
};

TEST(StudentFullReportRules, MarkTextsAndTheKindsUnderMarksFirst)
{
    struct Case { const char *label; QVariant value; QString text; };
    // Halves round up: 84.5 gives 85, and the text " 87.5 " is trimmed, read as a number and gives
    // 88. A stored 0 is a real mark, while a missing value, a word or a boolean prints "-".
    const Case cases[] = {
        {"absent", QVariant(), u"-"_s},      {"zero", 0, u"0"_s},           {"whole", 75, u"75"_s},
        {"halfUp", 84.5, u"85"_s},           {"text", u" 87.5 "_s, u"88"_s}, {"word", u"جيد"_s, u"-"_s},
        {"bool", true, u"-"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StudentFullReportPage::_mark(c.value), c.text) << c.label;

    // The value under marks wins, 90 over 10. A kind missing there is read from the top level, 20.
    // A kind in neither place gives an invalid variant, which _mark prints as "-".
    const QVariantMap record{{u"f1Month1"_s, 10}, {u"f1Month2"_s, 20}, {u"marks"_s, QVariantMap{{u"f1Month1"_s, 90}}}};
    EXPECT_EQ(StudentFullReportPage::markOf(record, u"f1Month1"_s), 90);
    EXPECT_EQ(StudentFullReportPage::markOf(record, u"f1Month2"_s), 20);
    EXPECT_FALSE(StudentFullReportPage::markOf(record, u"f2Month1"_s).isValid());
}

TEST_F(StudentFullReportTest, TwoSubjectRecordsAreListedAndPrintedOnePerSubject)
{
    seedTwoSubjects();
    seedAttendance(u"a2"_s, u"2026-02-02"_s, u"غائب"_s);
    seedAttendance(u"a1"_s, u"2026-02-01"_s, u"حاضر"_s);
    seedNote(u"n1"_s, u"2026-02-03"_s, u"مشارك"_s);
    auto *page = open(kReportTeacher);

    // Three records are stored, and st2's is left out.
    ASSERT_EQ(page->data().marks.size(), 2);
    // The heading is the name passed to the page, not the stored "اسم مخزن".
    EXPECT_EQ(shownText(page, u"studentReportInfoTitle"_s), u"علي حسن"_s);
    EXPECT_EQ(shownText(page, u"studentReportInfoText"_s),
              u"المدرسة: مدرسة النور\nالصف: الخامس\nالشعبة: أ\nعدد سجلات الحضور: 2\nعدد ملاحظات السلوك: 1"_s);
    EXPECT_EQ(shownText(page, u"studentReportMarksTitle"_s), u"ملخص الدرجات"_s);
    // رياضيات: term one (88 + 95) / 2 → 92; without mid-year and term two marks no annual and no final
    // (never an average counting them as 0).
    // علوم: term one 85, term two 72.5 → 73, annual 72.67 → 73, final 61.5 → 62.
    EXPECT_EQ(shownText(page, u"studentReportMarksText"_s),
              u"رياضيات:\nالسعي السنوي: -\nالمعدل النهائي: -\nعلوم:\nالسعي السنوي: 73\nالمعدل النهائي: 62"_s);

    saveScreenshot(window.get(), u"student_full_report"_s);
    QString title;
    const ReportPdf pdf = exportFrom(page, &title);
    // The file title is built from the student's id, not from the name.
    EXPECT_EQ(title, u"student full report st1"_s);
    EXPECT_TRUE(pdf.has(u"تقرير الطالب الشامل"_s)) << pdf.dump();
    EXPECT_TRUE(pdf.has(u"اسم الطالب علي حسن"_s)) << pdf.dump();
    EXPECT_TRUE(pdf.has(u"ملاحظة عامة متفوق"_s)) << pdf.dump();
    EXPECT_TRUE(pdf.has(u"المادة: رياضيات"_s)) << pdf.dump();
    EXPECT_TRUE(pdf.has(u"المادة: علوم"_s)) << pdf.dump();
    // 88 is the rounded "87.5" from under marks; the 10 at the top level must not appear. The
    // daily mark جيد is not a number, hence the "-".
    EXPECT_EQ(pdf.count(u"الفصل الأول / الشهر الأول 88 + يومي -"_s), 1) << pdf.dump();
    EXPECT_EQ(pdf.count(u"الفصل الأول / الشهر الثاني 95 + يومي -"_s), 1) << pdf.dump();
    EXPECT_EQ(pdf.count(u"الفصل الأول / الشهر الأول 80 + يومي -"_s), 1) << pdf.dump();
    // The average uses the rounded months: (88 + 95) / 2 = 91.5 gives 92, whereas 87.5 would lead
    // to 91.25 and print 91.
    EXPECT_EQ(pdf.count(u"معدل الفصل الأول 92"_s), 1) << pdf.dump();
    // Exactly one, because رياضيات has no final average while علوم has one.
    EXPECT_EQ(pdf.count(u"المعدل النهائي -"_s), 1) << pdf.dump();
    EXPECT_EQ(pdf.count(u"معدل الفصل الثاني -"_s), 1) << pdf.dump();
    // Rounding at each step decides this value: (85 + 60 + 73) / 3 = 72.67 gives 73, then (73 +
    // 50) / 2 = 61.5 gives 62. Carrying 72.67 on would end at 61.33 and print 61.
    EXPECT_EQ(pdf.count(u"المعدل النهائي 62"_s), 1) << pdf.dump();
    // The exam mark of رياضيات is printed although no final average can be formed from it.
    EXPECT_EQ(pdf.count(u"امتحان نهاية السنة 100"_s), 1) << pdf.dump();
    EXPECT_FALSE(pdf.has(u"امتحان نهاية السنة 99"_s)) << "another student's record";
}

TEST_F(StudentFullReportTest, TheRecordFiledUnderTheStudentsIdComesFirstAndReadsItsTopLevel)
{
    // The one record: its month marks at the top level, no marks map.
    seedMarks(u"st1"_s, u"st1"_s, {{"f1Month1", 80}, {"f1Month2", 90}, {"midYear", 60}, {"f2Month1", 70},
                                   {"f2Month2", 75}, {"finalExam", 50}});
    auto *page = open(kReportManager);
    ASSERT_EQ(page->data().marks.size(), 1);
    // The same marks as علوم in the other test, so the same 73 and 62, now read from the top
    // level. A single record gets no subject line in the card.
    EXPECT_EQ(shownText(page, u"studentReportMarksText"_s), u"السعي السنوي: 73\nالمعدل النهائي: 62"_s);
    const ReportPdf pdf = exportFrom(page);
    // The record has no subjectName, and with one record the PDF must not print an empty subject
    // heading for it.
    EXPECT_FALSE(pdf.has(u"المادة: -"_s)) << pdf.dump();
    EXPECT_TRUE(pdf.has(u"الفصل الثاني / الشهر الثاني 75 + يومي -"_s)) << pdf.dump();
    EXPECT_TRUE(pdf.has(u"المعدل النهائي 62"_s)) << pdf.dump();

    // Stored while the page is open, so the new records can show up through the refresh button
    // alone.
    seedTwoSubjects();
    bool loaded = false;
    QObject::connect(page, &StudentFullReportPage::loaded, page, [&loaded] { loaded = true; });
    page->findChild<QAbstractButton *>(u"studentReportRefresh"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    ASSERT_EQ(page->data().marks.size(), 3);
    // The record whose own id is the student's id leads the list, ahead of the two subject
    // records.
    EXPECT_EQ(page->data().marks.first().value(u"_documentId"_s), u"st1"_s);
    // With several records each needs a heading, so the one without a subject name now appears as
    // "-".
    EXPECT_TRUE(shownText(page, u"studentReportMarksText"_s).startsWith(u"-:\nالسعي السنوي: 73"_s))
        << shownText(page, u"studentReportMarksText"_s).toStdString();
}

TEST_F(StudentFullReportTest, NothingStoredShowsTheEmptyTexts)
{
    // Replaces the full st1 record from SetUp and keeps just the school id, which leaves name,
    // grade, section and number empty.
    StandIn::seedDocument(u"students"_s, u"st1"_s, {{"schoolId", "sch1"}});
    auto *page = open(kReportTeacher);
    // The card drops the lines for school, grade and section when they are empty, whereas the PDF
    // checked below prints them with "-".
    EXPECT_EQ(shownText(page, u"studentReportInfoText"_s), u"عدد سجلات الحضور: 0\nعدد ملاحظات السلوك: 0"_s);
    EXPECT_EQ(shownText(page, u"studentReportMarksText"_s), u"لا توجد درجات محفوظة بعد"_s);
    EXPECT_EQ(shownText(page, u"studentReportMarksTitle"_s), QString());
    EXPECT_EQ(shownText(page, u"studentReportAttendanceText"_s), u"حاضر: 0\nغائب: 0\nبعذر: 0\nمتأخر: 0"_s);
    EXPECT_EQ(shownText(page, u"studentReportBehaviorText"_s), u"عدد الملاحظات: 0"_s);
    const ReportPdf pdf = exportFrom(page);
    for (const QString &line : {u"لا توجد درجات محفوظة لهذا الطالب"_s, u"لا توجد سجلات حضور لهذا الطالب"_s,
                                u"لا توجد ملاحظات سلوك لهذا الطالب"_s, u"التسلسل -"_s, u"المدرسة -"_s})
        EXPECT_TRUE(pdf.has(line)) << line.toStdString() << "\n" << pdf.dump();
}

TEST_F(StudentFullReportTest, CountsTheFourStatusesExactlyAndEveryRowInTheTotal)
{
    // Seven rows, of which five are counted: 2 + 1 + 1 + 1. مجاز is not taken as بعذر, and " حاضر"
    // with its leading blank does not count as present, because the match is exact.
    const QStringList statuses{u"حاضر"_s, u"حاضر"_s, u"مجاز"_s, u"بعذر"_s, u"متأخر"_s, u"غائب"_s, u" حاضر"_s};
    // The index is the last digit of the date, giving 2026-01-10 to 2026-01-16. More than ten
    // statuses would produce invalid dates.
    for (int i = 0; i < statuses.size(); ++i)
        seedAttendance(u"r"_s + QString::number(i), u"2026-01-1"_s + QString::number(i), statuses.at(i));
    auto *page = open(kReportTeacher);
    EXPECT_EQ(shownText(page, u"studentReportAttendanceText"_s), u"حاضر: 2\nغائب: 1\nبعذر: 1\nمتأخر: 1"_s);
    const ReportPdf pdf = exportFrom(page);
    // The total counts rows, not recognised statuses, so it is 7 and not 5.
    EXPECT_TRUE(pdf.has(u"مجموع الأيام المسجلة 7"_s)) << pdf.dump();
    EXPECT_TRUE(pdf.has(u"بعذر 1"_s)) << pdf.dump();
    EXPECT_TRUE(pdf.has(u"حاضر 2"_s)) << pdf.dump();
    // A row with an uncounted status is still listed, with its own word. Numbering starts at 1, so
    // index 2 is row 3.
    EXPECT_TRUE(pdf.has(u"3 2026-01-12 مجاز"_s)) << pdf.dump();
}

TEST_F(StudentFullReportTest, ALongHistoryFlowsOntoFurtherPagesUnderOneHeadingRow)
{
    // Row i falls i days after 1 January: row 1 is 2026-01-02 and row 60 is 2026-03-02, the dates
    // looked up below.
    for (int i = 1; i <= 60; ++i)
        seedAttendance(u"row"_s + QString::number(i), QDate(2026, 1, 1).addDays(i).toString(u"yyyy-MM-dd"_s),
                       u"حاضر"_s);
    for (int i = 1; i <= 30; ++i)
        seedNote(u"note"_s + QString::number(i), QDate(2026, 1, 1).addDays(i).toString(u"yyyy-MM-dd"_s),
                 u"ملاحظة رقم "_s + QString::number(i));
    auto *page = open(kReportTeacher);
    const ReportPdf pdf = exportFrom(page);
    ASSERT_GE(pdf.pageCount(), 3) << pdf.dump();
    // The heading is printed once, where the table starts, and is not repeated on the pages the
    // table runs on to.
    EXPECT_EQ(pdf.count(u"ت التاريخ الحالة"_s), 1) << pdf.dump();
    EXPECT_EQ(pdf.count(u"ت التاريخ الملاحظة"_s), 1) << pdf.dump();
    EXPECT_EQ(pdf.pageOf(u"1 2026-01-02 حاضر"_s), 0) << pdf.dump();
    EXPECT_GT(pdf.pageOf(u"60 2026-03-02 حاضر"_s), 0) << pdf.dump();
    // The notes come after the attendance table, so their last row has to be on the last page. If
    // it were not, rows would be lost or out of order.
    EXPECT_EQ(pdf.pageOf(u"30 2026-01-31 ملاحظة رقم 30"_s), pdf.pageCount() - 1) << pdf.dump();
}

TEST_F(StudentFullReportTest, AFailedReadEndsTheLoadWithTheBar)
{
    signInAs(kReportTeacher, kReportPassword);
    // Armed after signing in. One failed GET is enough to end this load with an error.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    auto *page = openSignedIn();
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).startsWith(u"حدث خطأ أثناء جلب التقرير: "_s))
        << NorvoSnackBar::currentText(window.get()).toStdString();
    // A failed load must also clear the loading state and leave the refresh button enabled, or the
    // user could not try again.
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(page->findChild<QWidget *>(u"studentReportRefresh"_s)->isEnabled());
}
