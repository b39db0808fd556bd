// The reception's two teacher attendance documents: the days of the report period read back from
// the bytes (both ends included, undated keys dropped), every lesson of an absent day, the texts of
// teachers without records or with leave only; and how the screen previews them.
#include "inquiry_attendance_fixture.h"
#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_output.h"

#include <QDir>

namespace {

using Entry = DovraneTeacherAttendanceEntry;

// Every page's lines as they show, in the form that compares with an input text.
QStringList pdfLines(const QByteArray &pdf)
{
    // Lines are collected in reading order over the whole document, so tests can compare positions
    // as well as content.
    QStringList lines;
    for (const QString &line : NorvoPdfReader(pdf).textLines())
        lines << NorvoPdfArabic::comparable(line);
    return lines;
}

// The first page as a picture among the test run's screenshots.
void savePdfImage(const QByteArray &pdf, const QString &name)
{
    const QString dir = QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s;
    // Saving an image does not create folders, so the directory is made first; mkpath also
    // succeeds when it already exists. The result of the save is not checked, so a picture that
    // cannot be written fails no test.
    QDir().mkpath(dir);
    NorvoPdfReader(pdf).renderPage(0, 96).save(dir + u'/' + name + u".png"_s);
}

// Counts whole lines, not fragments. The expected text goes through the same conversion as the
// lines from pdfLines; without it, Arabic text could differ in form though it reads the same.
int countOf(const QStringList &lines, const QString &line)
{
    return int(lines.count(NorvoPdfArabic::comparable(line)));
}

// Builds an entry in memory, without the store. The date key is taken as it is, so a test can pass
// an empty or impossible one; the document id follows from the parts, for example
// sch1_t1_2024-05-01.
Entry entry(const QString &teacherId, const QString &dateKey, const QString &status, QList<QVariantMap> lessons = {},
            std::optional<QDateTime> checkIn = {}, std::optional<QDateTime> checkOut = {})
{
    Entry e;
    e.documentId = u"sch1_"_s + teacherId + u'_' + dateKey;
    e.teacherId = teacherId;
    e.dateKey = dateKey;
    e.status = status;
    e.checkInAt = checkIn;
    e.checkOutAt = checkOut;
    e.absentLessons = std::move(lessons);
    return e;
}

// Numbers the subjects from 1, so each lesson gives a line of its own that can be counted:
// lessons(11) ends with مادة 11. Grade and section are the same throughout.
QList<QVariantMap> lessons(int count)
{
    QList<QVariantMap> list;
    for (int i = 1; i <= count; ++i)
        list << QVariantMap{{u"subject"_s, u"مادة "_s + QString::number(i)}, {u"gradeName"_s, u"الخامس"_s},
                            {u"sectionName"_s, u"أ"_s}, {u"lessonIndex"_s, i}};
    return list;
}

// The trailing Z in the text makes the result a UTC time; text that does not parse gives an
// invalid QDateTime.
QDateTime utc(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

// Builders, off the screen: a period of May 2024 to the first of June, as the screen opens it.
class InquiryTeacherAttendancePdfText : public ::testing::Test
{
protected:
    const QDate start{2024, 5, 1};
    const QDate end{2024, 6, 1};
    const InquiryTeacher ahmad{u"t1"_s, u"أحمد"_s};
    // Held as a member so that it is in place for the whole of each test; the clock times expected
    // below are three hours ahead of the UTC input.
    FixedTimeZone zone;
};

TEST_F(InquiryTeacherAttendancePdfText, LessonsAndTimesReadAsOnTheCards)
{
    struct Case { QVariantMap lesson; QString text; };
    // The cases cover the joining rules: texts are trimmed, an end time alone stands without a
    // dash, a blank start time counts as none, a numeric subject becomes text, and lessonIndex is
    // not printed. A lesson with nothing to show gives an empty text.
    const Case cases[] = {
        {{{u"subject"_s, u" رياضيات "_s}, {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s},
          {u"startTimeText"_s, u"08:00"_s}, {u"endTimeText"_s, u"08:45"_s}},
         u"رياضيات | الخامس - أ | 08:00 - 08:45"_s},
        {{{u"subject"_s, u"علوم"_s}, {u"sectionName"_s, u"ب"_s}, {u"endTimeText"_s, u"09:30"_s}}, u"علوم | ب | 09:30"_s},
        {{{u"gradeName"_s, u"السادس"_s}, {u"startTimeText"_s, u" "_s}}, u"السادس"_s},
        {{{u"subject"_s, 7}, {u"lessonIndex"_s, 2}}, u"7"_s},
        {{}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InquiryTeacherAttendancePdf::_lessonText(c.lesson), c.text) << c.text.toStdString();

    EXPECT_EQ(InquiryTeacherAttendancePdf::_clock(utc(u"2024-05-01T05:07:00.000Z"_s)), u"08:07"_s);
    // 21:30 UTC falls on the next local day; only the time is printed, so it reads 00:30.
    EXPECT_EQ(InquiryTeacherAttendancePdf::_clock(utc(u"2024-05-01T21:30:00.000Z"_s)), u"00:30"_s);
    EXPECT_EQ(InquiryTeacherAttendancePdf::_clock(std::nullopt), u"-"_s);
}

TEST_F(InquiryTeacherAttendancePdfText, ThePeriodTakesWholeDaysFromItsFirstToItsLast)
{
    // Eight entries, of which three survive. 2024-02-30 has the right shape but is no real day, so
    // it is dropped like the word and the empty key. The row of t2 stays, because this step
    // selects by date and not by teacher.
    const QList<Entry> entries{
        entry(u"t1"_s, u"2024-06-01"_s, u"present"_s), entry(u"t1"_s, u"2024-04-30"_s, u"present"_s),
        entry(u"t1"_s, u"2024-05-01"_s, u"absent"_s),  entry(u"t1"_s, u"2024-06-02"_s, u"present"_s),
        entry(u"t1"_s, u"اليوم"_s, u"present"_s),      entry(u"t1"_s, u""_s, u"present"_s),
        entry(u"t1"_s, u"2024-02-30"_s, u"present"_s), entry(u"t2"_s, u"2024-05-20"_s, u"leave"_s),
    };
    QStringList keys;
    for (const Entry &row : InquiryTeacherAttendancePdf::_reportRows(entries, start, end))
        keys << row.dateKey;
    // The result is sorted by day: 1 June was put in first and comes out last.
    EXPECT_EQ(keys, (QStringList{u"2024-05-01"_s, u"2024-05-20"_s, u"2024-06-01"_s}));

    // A period whose first and last day are the same still holds that one day. The size is
    // asserted first because first() needs a list that is not empty.
    const auto oneDay = InquiryTeacherAttendancePdf::_reportRows(entries, QDate(2024, 6, 1), QDate(2024, 6, 1));
    ASSERT_EQ(oneDay.size(), 1);
    EXPECT_EQ(oneDay.first().dateKey, u"2024-06-01"_s);
    EXPECT_EQ(NorvoPdfArabic::comparable(InquiryTeacherAttendancePdf::_reportRangeText(start, end)),
              u"2024/05/01 - 2024/06/01"_s);
}

TEST_F(InquiryTeacherAttendancePdfText, TheTeacherDocumentListsTheTeachersDaysOfThePeriod)
{
    // The entries are out of order and mix in what must not be printed: the days just outside both
    // ends, an undated key and another teacher. Five of the nine belong in the document.
    const QList<Entry> entries{
        entry(u"t1"_s, u"2024-06-01"_s, u"absent"_s, lessons(11)),
        entry(u"t1"_s, u"2024-05-01"_s, u"present"_s, {}, utc(u"2024-05-01T05:15:00.000Z"_s),
              utc(u"2024-05-01T10:00:00.000Z"_s)),
        entry(u"t1"_s, u"2024-05-10"_s, u"absent"_s),
        entry(u"t1"_s, u"2024-05-20"_s, u"leave"_s),
        entry(u"t1"_s, u"2024-05-21"_s, u"present"_s, {}, utc(u"2024-05-21T05:00:00.000Z"_s)),
        entry(u"t1"_s, u"2024-06-02"_s, u"present"_s),
        entry(u"t1"_s, u"2024-04-30"_s, u"present"_s),
        entry(u"t1"_s, u"غير مؤرخ"_s, u"present"_s),
        entry(u"t2"_s, u"2024-05-05"_s, u"present"_s),
    };
    // The full list is handed over, so _teacherPdf itself has to narrow it to the teacher and the
    // period.
    const QByteArray pdf = InquiryTeacherAttendancePdf::_teacherPdf(kInquirySchoolName, start, end, ahmad, entries);
    savePdfImage(pdf, u"inquiry_teacher_pdf"_s);
    const QStringList lines = pdfLines(pdf);
    const QString dump = lines.join(u'\n');
    // Each line must occur exactly once, which catches repeats as well as gaps. 05:15 and 10:00
    // UTC read 08:15 and 13:00; the day without a check-out shows a dash, and the absence without
    // lessons gets a sentence in their place.
    for (const QString &line : {u"سجل حضور المدرس"_s, u"أحمد"_s, u"مدرسة النور - المدة: 2024/05/01 - 2024/06/01"_s,
                                u"2024-05-01 - حاضر"_s, u"الدخول: 08:15 الخروج: 13:00"_s, u"2024-05-10 - غائب"_s,
                                u"لا توجد حصص مرتبطة بالجدول لهذا اليوم."_s, u"2024-05-20 - إجازة"_s,
                                u"2024-05-21 - حاضر"_s, u"الدخول: 08:00 الخروج: -"_s, u"2024-06-01 - غائب"_s,
                                u"الحصص الغائب عنها:"_s})
        EXPECT_EQ(countOf(lines, line), 1) << line.toStdString() << "\n" << dump.toStdString();
    // All eleven lessons must be printed; the limit of four that the card has does not apply to
    // the document.
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(countOf(lines, u"• مادة "_s + QString::number(i) + u" | الخامس - أ"_s), 1) << i << "\n" << dump.toStdString();
    // In day order; nothing of other days, other teachers or undated keys.
    EXPECT_LT(lines.indexOf(u"2024-05-01 - حاضر"_s), lines.indexOf(u"2024-05-10 - غائب"_s));
    // indexOf gives -1 for a line that is not there, which would pass as coming first; the counts
    // of exactly one above are what make this comparison meaningful.
    EXPECT_LT(lines.indexOf(u"2024-05-21 - حاضر"_s), lines.indexOf(u"2024-06-01 - غائب"_s));
    // Searched in the joined text, so a forbidden date is found even as part of a longer line.
    for (const QString &absent : {u"2024-06-02"_s, u"2024-04-30"_s, u"2024-05-05"_s, u"غير مؤرخ"_s})
        EXPECT_FALSE(dump.contains(absent)) << absent.toStdString();
}

TEST_F(InquiryTeacherAttendancePdfText, ATeacherWithoutRecordsInThePeriodGetsTheNoRecordsLine)
{
    // Each entry fails a different filter: the first is one day after the end, the second is
    // inside the period but belongs to t2. If either filter were dropped, the line would not
    // appear.
    const QList<Entry> entries{entry(u"t1"_s, u"2024-06-02"_s, u"present"_s), entry(u"t2"_s, u"2024-05-05"_s, u"absent"_s)};
    const QStringList lines =
        pdfLines(InquiryTeacherAttendancePdf::_teacherPdf(kInquirySchoolName, start, end, ahmad, entries));
    EXPECT_EQ(countOf(lines, u"لا توجد سجلات ضمن المدة المحددة"_s), 1) << lines.join(u'\n').toStdString();
}

TEST_F(InquiryTeacherAttendancePdfText, TheSummaryCountsEachListedTeacherAndDetailsTheAbsences)
{
    // The three teachers stand for the three outcomes: one with presences and absences, one with
    // leave only and one with no entries.
    const QList<InquiryTeacher> teachers{ahmad, {u"t2"_s, u"باسم"_s}, {u"t3"_s, u"جميل"_s}};
    // For t1 this gives two presences, 1 and 2 May, and two absences, 10 May and 1 June. The leave
    // counts in neither column, and the absences of 2 June and of the undated key are dropped. The
    // teacher gone is not in the list passed in, so that absence is ignored.
    const QList<Entry> entries{
        entry(u"t1"_s, u"2024-06-01"_s, u"absent"_s, lessons(11)),
        entry(u"t1"_s, u"2024-05-01"_s, u"present"_s),
        entry(u"t1"_s, u"2024-05-02"_s, u"present"_s),
        entry(u"t1"_s, u"2024-05-10"_s, u"absent"_s),
        entry(u"t1"_s, u"2024-05-11"_s, u"leave"_s),
        entry(u"t1"_s, u"2024-06-02"_s, u"absent"_s),
        entry(u"t1"_s, u"بلا تاريخ"_s, u"absent"_s),
        entry(u"t2"_s, u"2024-05-03"_s, u"leave"_s),
        entry(u"t2"_s, u"2024-05-04"_s, u"leave"_s),
        entry(u"gone"_s, u"2024-05-04"_s, u"absent"_s),
    };
    const QByteArray pdf = InquiryTeacherAttendancePdf::_summaryPdf(kInquirySchoolName, start, end, teachers, entries);
    savePdfImage(pdf, u"inquiry_summary_pdf"_s);
    const QStringList lines = pdfLines(pdf);
    const QString dump = lines.join(u'\n');
    // The table row reads name, days present, days absent, so t1 gives 2 2; the leave-only teacher
    // and the one without entries both get a row of zeros.
    for (const QString &line : {u"ملخص حضور المدرسين - مدرسة النور"_s, u"المدة: 2024/05/01 - 2024/06/01"_s,
                                u"اسم المدرس حاضر / يوم غائب / يوم"_s, u"أحمد 2 2"_s, u"باسم 0 0"_s, u"جميل 0 0"_s,
                                u"تفاصيل الغياب"_s, u"أحمد - عدد أيام الغياب: 2"_s, u"غياب يوم 2024-05-10"_s,
                                u"• لا توجد حصص مرتبطة بالجدول لهذا اليوم"_s, u"غياب يوم 2024-06-01"_s})
        EXPECT_EQ(countOf(lines, line), 1) << line.toStdString() << "\n" << dump.toStdString();
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(countOf(lines, u"• مادة "_s + QString::number(i) + u" | الخامس - أ"_s), 1) << i;
    EXPECT_LT(lines.indexOf(u"غياب يوم 2024-05-10"_s), lines.indexOf(u"غياب يوم 2024-06-01"_s));
    // No absence block for leave-only and record-less teachers; nothing of teachers not listed.
    EXPECT_FALSE(dump.contains(u"باسم - "_s));
    // The dash matters in this search: the name alone also stands in the table, whereas a detail
    // block has the name followed by a dash and the count.
    EXPECT_FALSE(dump.contains(u"جميل - "_s));
    EXPECT_FALSE(dump.contains(u"2024-05-04"_s));
    EXPECT_FALSE(dump.contains(u"2024-06-02"_s));
    // The sentence for a period without absences replaces the detail blocks, so it must not appear
    // beside them.
    EXPECT_EQ(countOf(lines, u"لا توجد حالات غياب ضمن المدة المحددة."_s), 0);
}

TEST_F(InquiryTeacherAttendancePdfText, ASummaryWithoutAbsencesSaysSo)
{
    const QList<InquiryTeacher> teachers{ahmad, {u"t2"_s, u"باسم"_s}};
    // Neither entry is an absence within the period: one is a leave, the other an absence two days
    // after the end. Both teachers keep their rows of zeros, and the sentence takes the place of
    // the details.
    const QList<Entry> entries{entry(u"t1"_s, u"2024-05-02"_s, u"leave"_s), entry(u"t2"_s, u"2024-06-03"_s, u"absent"_s)};
    const QStringList lines =
        pdfLines(InquiryTeacherAttendancePdf::_summaryPdf(kInquirySchoolName, start, end, teachers, entries));
    EXPECT_EQ(countOf(lines, u"أحمد 0 0"_s), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(countOf(lines, u"باسم 0 0"_s), 1);
    EXPECT_EQ(countOf(lines, u"لا توجد حالات غياب ضمن المدة المحددة."_s), 1);
}

// Through the screen: the buttons, the busy flag, the period chosen, the names and titles handed
// to the preview, and a failed preview.
class InquiryTeacherAttendancePdfScreen : public InquiryAttendanceTest
{
protected:
    void TearDown() override
    {
        // The print handler is static and would outlive the test that set it, so it is taken away
        // after every test, before the base fixture is torn down.
        NorvoPdfOutput::setPrintHandler(nullptr);
        InquiryAttendanceTest::TearDown();
    }

    // Null while any other kind of page is on top, which is what the wait in takePreview relies
    // on.
    NorvoPdfPreviewPage *preview() const { return qobject_cast<NorvoPdfPreviewPage *>(window->top()); }

    // Waits for the preview, checks the screen is busy meanwhile, closes it and hands it back.
    struct Shown { QByteArray bytes; QString fileName; QString title; };
    Shown takePreview(InquiryTeacherAttendancePage *page)
    {
        // Waits for the transition to end as well, so the page is not popped halfway through its
        // animation. On a timeout the current bar is reported, as a failed build shows its reason
        // there, and an empty result is returned because ASSERT cannot be used in a function that
        // returns a value.
        if (!waitUntil([&] { return preview() && !window->isAnimating(); })) {
            ADD_FAILURE() << "no preview; bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
            return {};
        }
        EXPECT_TRUE(page->isBusy());
        // The screen lies under the preview: its button is read, not looked for on the screen.
        EXPECT_EQ(page->findChild<QLabel *>(u"inquiryAttendanceSummaryPdfText"_s)->text(), u"جاري إنشاء PDF..."_s);
        EXPECT_FALSE(page->findChild<QPushButton *>(u"inquiryAttendanceSummaryPdf"_s)->isEnabled());
        // Copied before the pop, since preview() looks at the top page and finds nothing once the
        // preview has gone.
        const Shown shown{preview()->bytes(), preview()->fileName(), preview()->title()};
        window->pop();
        // The screen stays busy for as long as the preview is open, so closing it is what frees
        // the buttons. Callers can start the next document as soon as this returns.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating() && !page->isBusy(); }));
        EXPECT_EQ(shownText(page, u"inquiryAttendanceSummaryPdfText"_s), u"PDF ملخص جميع المدرسين"_s);
        return shown;
    }
};

TEST_F(InquiryTeacherAttendancePdfScreen, TheDefaultPeriodReachesTheFirstOfNextMonth)
{
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    seedTeacher(u"t2"_s, {{"fullName", "باسم"}});
    // This record lies on the very last day of the default period and in the next month, so it is
    // found only if the end day is included and the records are not limited to May.
    seedRecord(u"t1"_s, u"2024-06-01"_s, {{"status", "absent"}});
    seedRecord(u"t1"_s, u"2024-05-15"_s, {{"status", "present"}});
    InquiryTeacherAttendancePage *page = open();
    // Both records must have reached the page before a document is requested, or the counts below
    // would be taken from an incomplete list.
    ASSERT_EQ(page->entries().size(), 2);

    press(page, u"t1"_s, u"Pdf"_s);
    const Shown teacher = takePreview(page);
    // The file name holds the teacher's id and both ends of the period, while the title uses the
    // shown name. The summary below has the school's id instead.
    EXPECT_EQ(teacher.fileName, u"Teacher_t1_2024-05-01_2024-06-01.pdf"_s);
    EXPECT_EQ(teacher.title, u"سجل أحمد"_s);
    const QStringList teacherLines = pdfLines(teacher.bytes);
    EXPECT_EQ(countOf(teacherLines, u"2024-06-01 - غائب"_s), 1) << teacherLines.join(u'\n').toStdString();
    EXPECT_EQ(countOf(teacherLines, u"2024-05-15 - حاضر"_s), 1);

    tap(page->findChild<QPushButton *>(u"inquiryAttendanceSummaryPdf"_s));
    const Shown summary = takePreview(page);
    EXPECT_EQ(summary.fileName, u"Teacher_Attendance_sch1_2024-05-01_2024-06-01.pdf"_s);
    EXPECT_EQ(summary.title, u"ملخص حضور المدرسين"_s);
    const QStringList summaryLines = pdfLines(summary.bytes);
    // One presence on 15 May and one absence on 1 June; the teacher without records is still
    // listed.
    EXPECT_EQ(countOf(summaryLines, u"أحمد 1 1"_s), 1) << summaryLines.join(u'\n').toStdString();
    EXPECT_EQ(countOf(summaryLines, u"باسم 0 0"_s), 1);
}

TEST_F(InquiryTeacherAttendancePdfScreen, AChosenPeriodBoundsBothDocuments)
{
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    // This absence is one day before the period chosen below, so it must vanish from the summary
    // while the presence of the 10th remains.
    seedRecord(u"t1"_s, u"2024-05-09"_s, {{"status", "absent"}});
    seedRecord(u"t1"_s, u"2024-05-10"_s, {{"status", "present"}});
    InquiryTeacherAttendancePage *page = open();

    tap(page->findChild<QPushButton *>(u"inquiryAttendanceRange"_s));
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDateRangePicker"_s)) != nullptr; }));
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تحديد مدة التقرير"_s);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"norvoDateRangePickerSave"_s)->text(), u"اعتماد"_s);
    // The picker opens on the period in force, here still the default that ends on 1 June.
    EXPECT_EQ(dialog->findChild<QCalendarWidget *>(u"norvoDateRangePickerEnd"_s)->selectedDate(), QDate(2024, 6, 1));
    // The start is moved first, while the end is still 1 June, so the start never lies after the
    // end between the two steps.
    dialog->findChild<QCalendarWidget *>(u"norvoDateRangePickerStart"_s)->setSelectedDate(QDate(2024, 5, 10));
    dialog->findChild<QCalendarWidget *>(u"norvoDateRangePickerEnd"_s)->setSelectedDate(QDate(2024, 5, 10));
    dialog->findChild<QPushButton *>(u"norvoDateRangePickerSave"_s)->click();
    // The page takes over the period some time after the click, so the wait is on its end date;
    // only then are the start and the text read.
    ASSERT_TRUE(waitUntil([&] { return page->reportEnd() == QDate(2024, 5, 10); }));
    EXPECT_EQ(page->reportStart(), QDate(2024, 5, 10));
    EXPECT_EQ(shownText(page, u"inquiryAttendanceRangeText"_s), u"\u200F10/05 - 10/05"_s);

    tap(page->findChild<QPushButton *>(u"inquiryAttendanceSummaryPdf"_s));
    const Shown summary = takePreview(page);
    EXPECT_EQ(summary.fileName, u"Teacher_Attendance_sch1_2024-05-10_2024-05-10.pdf"_s);
    const QStringList lines = pdfLines(summary.bytes);
    // One presence and no absence: the record of the 9th is out, and the single chosen day counts
    // although it is both start and end.
    EXPECT_EQ(countOf(lines, u"أحمد 1 0"_s), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(countOf(lines, u"لا توجد حالات غياب ضمن المدة المحددة."_s), 1);
}

TEST_F(InquiryTeacherAttendancePdfScreen, AFailedPreviewEndsInItsBarAndFreesTheButtons)
{
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    InquiryTeacherAttendancePage *page = open();
    NorvoAppNavigator::key() = nullptr; // without a navigator the bytes go to the printer
    // The co_return is never reached, but it makes the lambda a coroutine: the error is then kept
    // in the task and thrown where the page awaits it, not at the call itself.
    NorvoPdfOutput::setPrintHandler([](QByteArray, QString) -> QCoro::Task<bool> {
        throw NorvoError(u"الطابعة غير متاحة"_s);
        co_return false;
    });

    struct Case { QString control; QString bar; };
    // Each document has a prefix of its own before the printer's message. The control also picks
    // the button below: Pdf is the one on the card, Summary the one for the whole school.
    const Case cases[] = {
        {u"Pdf"_s, u"تعذر إنشاء PDF المدرس: الطابعة غير متاحة"_s},
        {u"Summary"_s, u"تعذر إنشاء ملخص المدرسين: الطابعة غير متاحة"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control.toStdString());
        if (c.control == u"Pdf"_s)
            press(page, u"t1"_s, c.control);
        else
            tap(page->findChild<QPushButton *>(u"inquiryAttendanceSummaryPdf"_s));
        EXPECT_TRUE(waitForBar(c.bar));
        // The bar alone is not enough: the busy flag has to fall after the error too, or the
        // second case would find its button disabled.
        EXPECT_TRUE(waitUntil([&] { return !page->isBusy(); }));
        EXPECT_TRUE(page->findChild<QPushButton *>(u"inquiryAttendanceSummaryPdf"_s)->isEnabled());
        if (NorvoSnackBar *bar = NorvoSnackBar::current(window.get()))
            bar->hide();
    }
}

} // namespace
