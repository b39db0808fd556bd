// The supervisor's attendance view, signed in as a real supervisor of two of three schools: the
// day's rows of the scope and the chosen school, a day of excused rows only, the names lists of each
// mode in grade order and their PDFs read back as text.
#include "ui_fixture.h"

#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "supervision/monitor_attendance_names_page.h"
#include "supervision/monitor_attendance_page.h"
#include "supervision/monitor_attendance_pdf.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

// These tests follow a supervisor's attendance page from seeded rows to counts, names lists and
// printed documents. The fixture stores one mixed day, one day of excused rows and nothing for a
// third, then signs the supervisor in and opens a navigator window. openPage shows a day,
// chooseSchool narrows it and openNames taps a count card to reach the list behind it; the
// parameterised test goes on to the PDF preview and reads its text back. Almost every expected
// number can be traced to the rows in SetUp, so a row added or changed there moves the counts,
// lists and prints together.
const QString kMonitorUser = u"monitor.attendance"_s;
const QString kMonitorPassword = u"pass-monitor1"_s;
const QDate kMonitorDay(2026, 3, 10);      // a Tuesday
const QDate kMonitorExcusedDay(2026, 3, 12);
const QDate kMonitorEmptyDay(2026, 3, 20);

// Builds a row that counts as the management's daily record. The extra fields are inserted last,
// so they can add a name and grade or replace a default.
QJsonObject monitorDailyRow(const QString &school, const QString &student, const QString &status, const QString &date,
                     QJsonObject extra = {})
{
    QJsonObject row{{"attendanceType", "dailyGeneral"}, {"source", "manager"}, {"schoolId", school},
                    {"studentId", student}, {"date", date}, {"status", status}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

QStringList monitorPdfLines(const QByteArray &pdf)
{
    QStringList lines;
    // Each line is brought to the comparable form, so text searched for in the result has to go
    // through the same conversion first.
    for (const QString &line : NorvoPdfReader(pdf).textLines())
        lines << NorvoPdfArabic::comparable(line);
    return lines;
}

class MonitorAttendanceTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة الأمل"}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة النور"}});
        StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"name", "مدرسة خارج النطاق"}});
        // The rows store the day as text, so they take the page's own key, 2026-03-10, to be
        // matched by it.
        const QString day = MonitorAttendancePage::dayKey(kMonitorDay);
        const QJsonObject third{{"gradeName", "الثالث الابتدائي"}, {"sectionName", "أ"}};
        // The blanks around this grade name are deliberate: the headings expected later have none.
        const QJsonObject second{{"gradeName", " الثاني الابتدائي "}, {"sectionName", "ب"}};
        seedRow(u"r1"_s, monitorDailyRow(u"s1"_s, u"a"_s, u"حاضر"_s, day, with(third, u"زينب"_s)));
        seedRow(u"r2"_s, monitorDailyRow(u"s1"_s, u"b"_s, u"غائب"_s, day, with(third, u"أحمد"_s)));
        // The blanks around the school id and the status must not cost this row its place; it is
        // one of the three present rows of s1.
        seedRow(u"r3"_s, monitorDailyRow(u" s1 "_s, u"c"_s, u" حاضر "_s, day, with(third, u"بشرى"_s)));
        seedRow(u"r4"_s, monitorDailyRow(u"s1"_s, u"d"_s, u"حاضر"_s, day, with(second, u"كريم"_s)));
        seedRow(u"r5"_s, monitorDailyRow(u"s1"_s, u"e"_s, u"مجاز"_s, day, with(second, u"ليلى"_s)));
        // Without a grade or section this student falls into the group headed by the texts for a
        // missing grade and a missing section, which is expected last.
        seedRow(u"r6"_s, monitorDailyRow(u"s1"_s, u"f"_s, u"غائب"_s, day, {{"studentName", "نور"}}));
        seedRow(u"r7"_s, monitorDailyRow(u"s2"_s, u"g"_s, u"حاضر"_s, day,
                                  {{"studentName", ""}, {"gradeName", "الأول المتوسط"}, {"sectionName", "أ"},
                                   {"schoolName", "فرع النور"}}));
        // Never part of the day: another school, another kind of row, another way of writing the day.
        seedRow(u"x1"_s, monitorDailyRow(u"s3"_s, u"h"_s, u"حاضر"_s, day, with(third, u"خارجي"_s)));
        QJsonObject lesson = monitorDailyRow(u"s1"_s, u"i"_s, u"حاضر"_s, day, with(third, u"درس"_s));
        // Everything but the type would make this a present row of s1, so the type alone has to
        // keep it out.
        lesson.insert(u"attendanceType"_s, u"lesson"_s);
        seedRow(u"x2"_s, lesson);
        seedRow(u"x3"_s, monitorDailyRow(u"s1"_s, u"j"_s, u"حاضر"_s, u"2026-3-10"_s, with(third, u"تاريخ"_s)));
        // This is the one row of 11 March, and the date picker test relies on it: s1 then counts 0
        // present, 1 absent, 1 in all.
        seedRow(u"x4"_s, monitorDailyRow(u"s1"_s, u"a"_s, u"غائب"_s, u"2026-03-11"_s, with(third, u"زينب"_s)));
        // A day of excused rows only.
        seedRow(u"e1"_s, monitorDailyRow(u"s1"_s, u"a"_s, u"مجاز"_s, MonitorAttendancePage::dayKey(kMonitorExcusedDay),
                                  with(third, u"زينب"_s)));
        // With a row in each school, the excused day has records in the whole scope and still
        // counts zero.
        seedRow(u"e2"_s, monitorDailyRow(u"s2"_s, u"g"_s, u"مجاز"_s, MonitorAttendancePage::dayKey(kMonitorExcusedDay),
                                  with(third, u"سعاد"_s)));

        profile = QJsonObject{{"role", "monitor"}, {"fullName", "المشرف"}, {"schoolIds", QJsonArray{" s1 ", "s2", ""}}};
        seedAccount(kMonitorUser, kMonitorPassword, profile);
        signInAs(kMonitorUser, kMonitorPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 900);
        window->show();
        // The app-wide navigator is pointed at this window, so code that looks it up works on the
        // same stack as the tests.
        NorvoAppNavigator::key() = window.get();
    }

    void TearDown() override
    {
        // The key holds a plain pointer to the window, so it is cleared before the window is
        // destroyed and never left dangling.
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        UiTest::TearDown();
    }

    // The fields are taken by value, so the shared grade objects in SetUp stay unchanged from one
    // row to the next.
    static QJsonObject with(QJsonObject fields, const QString &name)
    {
        fields.insert(u"studentName"_s, name);
        return fields;
    }

    static void seedRow(const QString &id, const QJsonObject &row) { StandIn::seedDocument(u"attendance"_s, id, row); }

    // Opens the screen on the day and waits until both collections have come.
    MonitorAttendancePage *openPage(const QDate &day)
    {
        // The first id is given with blanks around it, so every test that opens the page this way
        // also depends on the ids being trimmed.
        auto *page = new MonitorAttendancePage({u" s1 "_s, u"s2"_s});
        window->push(page);
        page->setDay(day);
        // The card for all students is the sign that loading succeeded; a failed read shows a
        // message in its place and this wait runs out.
        EXPECT_TRUE(waitUntil([&] { return findShown<DovraneWatermarkCard>(page, u"monitorAttendanceAllCard"_s); }));
        return page;
    }

    static QString count(const QWidget *page, const QString &card)
    {
        const auto *box = findShown<DovraneWatermarkCard>(page, card);
        const auto *label = box ? box->findChild<QLabel *>(u"monitorAttendanceCount"_s) : nullptr;
        // A card that isn't shown gives "?" instead of a number, so it can't pass for a count of
        // zero.
        return label ? label->text() : u"?"_s;
    }

    static QStringList counts(const QWidget *page)
    {
        // The order is present, absent, all; every expected triple in the tests is written that
        // way.
        return {count(page, u"monitorAttendancePresentCard"_s), count(page, u"monitorAttendanceAbsentCard"_s),
                count(page, u"monitorAttendanceAllCard"_s)};
    }

    static void chooseSchool(MonitorAttendancePage *page, const QString &schoolId)
    {
        auto *chooser = find<QComboBox>(page, u"monitorAttendanceSchool"_s);
        // An id that isn't offered gives -1 and stops here. An empty string finds the entry for
        // all schools.
        const int index = chooser->findData(schoolId);
        ASSERT_GE(index, 0);
        chooser->setCurrentIndex(index);
        // Setting the index in code doesn't make a combo box emit activated, which Qt keeps for
        // the user's choice, so it is emitted by hand.
        Q_EMIT chooser->activated(index);
    }

    // Taps a card and hands back the names screen it opened.
    MonitorAttendanceNamesPage *openNames(MonitorAttendancePage *page, const QString &card)
    {
        auto *box = findShown<DovraneWatermarkCard>(page, card);
        EXPECT_TRUE(box && box->isTappable());
        QTest::mouseClick(box, Qt::LeftButton);
        MonitorAttendanceNamesPage *names = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            // The cast gives null while another page is on top, so callers check the result before
            // using it.
            names = qobject_cast<MonitorAttendanceNamesPage *>(window->top());
            return names && !window->isAnimating();
        }));
        return names;
    }

    static QStringList texts(const QWidget *root, const QString &name)
    {
        QStringList list;
        // Child order is kept, which lets the tests compare the order of groups and names and not
        // just their content.
        for (const QLabel *label : root->findChildren<QLabel *>(name))
            list << label->text();
        return list;
    }

    QJsonObject profile;
    AppLook look;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(MonitorAttendanceTest, CountsTheDayOfTheScopeAndTheChosenSchool)
{
    MonitorAttendancePage *page = openPage(kMonitorDay);
    EXPECT_EQ(shownText(page, u"monitorAttendanceDate"_s), u"الثلاثاء - 10/03/2026"_s);
    auto *chooser = find<QComboBox>(page, u"monitorAttendanceSchool"_s);
    QStringList entries;
    for (int i = 0; i < chooser->count(); ++i)
        entries << chooser->itemText(i);
    // The third school exists in the documents but lies outside the supervisor's two, so it must
    // not be offered.
    EXPECT_EQ(entries, (QStringList{u"كل المدارس"_s, u"مدرسة الأمل"_s, u"مدرسة النور"_s}));

    // The excused row and every row outside the day, type or scope stay out; blanks around the
    // school id and the status do not.
    EXPECT_EQ(counts(page), (QStringList{u"4"_s, u"2"_s, u"6"_s}));
    EXPECT_FALSE(findShown<QWidget>(page, u"monitorAttendanceEmptyCard"_s));
    // Present rows are r1, r3 and r4 in s1 and r7 in s2; absent are r2 and r6, both in s1. That
    // gives 3, 2, 5 for s1 and 1, 0, 1 for s2, adding up to 4, 2, 6. The last choice goes back to
    // all schools to show that the filter is lifted again.
    struct Choice { QString school; QStringList counts; };
    for (const Choice &choice : {Choice{u"s1"_s, {u"3"_s, u"2"_s, u"5"_s}}, Choice{u"s2"_s, {u"1"_s, u"0"_s, u"1"_s}},
                                 Choice{QString(), {u"4"_s, u"2"_s, u"6"_s}}}) {
        chooseSchool(page, choice.school);
        EXPECT_EQ(counts(page), choice.counts) << choice.school.toStdString();
    }

    // The live collection keeps the counts current.
    seedRow(u"late"_s, monitorDailyRow(u"s2"_s, u"k"_s, u"غائب"_s, MonitorAttendancePage::dayKey(kMonitorDay),
                                with({{"gradeName", "الأول المتوسط"}, {"sectionName", "أ"}}, u"متأخر"_s)));
    // The page is left alone here: the new absent row of s2 must reach it by itself and raise
    // absent from 2 to 3 and the total from 6 to 7.
    EXPECT_TRUE(waitUntil([&] { return count(page, u"monitorAttendanceAbsentCard"_s) == u"3"_s; }));
    EXPECT_EQ(count(page, u"monitorAttendanceAllCard"_s), u"7"_s);

    saveScreenshot(window.get(), u"monitor_attendance"_s);
}

TEST_F(MonitorAttendanceTest, ThePickedDayIsReadAfreshAndADismissedPickerChangesNothing)
{
    MonitorAttendancePage *page = openPage(kMonitorDay);
    chooseSchool(page, u"s1"_s);
    // Used twice, once to confirm and once to cancel. It returns null when no dialog appears,
    // hence the check after each call.
    const auto openPicker = [&]() -> QDialog * {
        find<QPushButton>(page, u"monitorAttendanceChangeDay"_s)->click();
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
        return dialog;
    };
    QDialog *dialog = openPicker();
    ASSERT_TRUE(dialog);
    auto *calendar = dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s);
    // The picker has to open on the day the page shows, not on today.
    EXPECT_EQ(calendar->selectedDate(), kMonitorDay);
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    calendar->setSelectedDate(QDate(2026, 3, 11));
    dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
    // The school stays chosen; the other day's one row of it is read.
    EXPECT_TRUE(waitUntil([&] { return counts(page) == QStringList{u"0"_s, u"1"_s, u"1"_s}; })) << counts(page).join(u' ').toStdString();
    EXPECT_EQ(shownText(page, u"monitorAttendanceDate"_s), u"الأربعاء - 11/03/2026"_s);

    dialog = openPicker();
    ASSERT_TRUE(dialog);
    // A different day is selected before cancelling, so a page that followed the selection would
    // be caught: it would go back to 3, 2, 5 for s1.
    dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(kMonitorDay);
    dialog->findChild<QPushButton *>(u"norvoDatePickerCancel"_s)->click();
    // The checks wait until the dialog is gone, so they see the state after the dismissal has been
    // handled.
    EXPECT_TRUE(waitUntil([&] { return !NorvoDialogs::findOpen(u"norvoDatePicker"_s); }));
    EXPECT_EQ(page->day(), QDate(2026, 3, 11));
    EXPECT_EQ(counts(page), (QStringList{u"0"_s, u"1"_s, u"1"_s}));
}

TEST_F(MonitorAttendanceTest, FailedReadsShowTheirMessagesInPlaceOfTheCards)
{
    // The day's rows read again for another day, and failing.
    MonitorAttendancePage *page = openPage(kMonitorDay);
    // Queued after openPage has finished, because its reads must succeed; the change of day then
    // starts the read that fails.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    page->setDay(kMonitorExcusedDay);
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"monitorAttendanceError"_s).isEmpty(); }));
    EXPECT_TRUE(shownText(page, u"monitorAttendanceError"_s).startsWith(u"تعذر تحميل سجل الحضور والغياب:\n"_s));
    EXPECT_FALSE(findShown<QWidget>(page, u"monitorAttendanceAllCard"_s));
    // The same text is expected in the page and in the message bar.
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), shownText(page, u"monitorAttendanceError"_s));

    // Both first reads failing: the schools' message.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    // This page has loaded nothing before, so its schools and its rows both fail. One message is
    // shown, and it must be that of the schools.
    auto *second = new MonitorAttendancePage({u"s1"_s});
    window->push(second);
    ASSERT_TRUE(waitUntil([&] { return !shownText(second, u"monitorAttendanceError"_s).isEmpty(); }));
    EXPECT_TRUE(shownText(second, u"monitorAttendanceError"_s).startsWith(u"تعذر تحميل المدارس: "_s))
        << shownText(second, u"monitorAttendanceError"_s).toStdString();
    // A failure has to end the busy state too, or the page would seem to be loading still.
    EXPECT_FALSE(findShown<QWidget>(second, u"monitorAttendanceBusy"_s));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), shownText(second, u"monitorAttendanceError"_s));
}

TEST_F(MonitorAttendanceTest, ADayOfExcusedRowsEnablesTheCardsWithEmptyLists)
{
    MonitorAttendancePage *page = openPage(kMonitorExcusedDay);
    EXPECT_EQ(counts(page), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
    // Excused rows count nowhere, but they are records of the day, so the note for a day without
    // any must stay away.
    EXPECT_FALSE(findShown<QWidget>(page, u"monitorAttendanceEmptyCard"_s));
    for (const QString &card :
         {u"monitorAttendancePresentCard"_s, u"monitorAttendanceAbsentCard"_s, u"monitorAttendanceAllCard"_s}) {
        // openNames also expects the card to be tappable, which is the point here: zero counts
        // don't disable it.
        MonitorAttendanceNamesPage *names = openNames(page, card);
        ASSERT_TRUE(names);
        EXPECT_EQ(shownText(names, u"monitorAttendanceNamesEmpty"_s), u"لا توجد أسماء ضمن هذا الاختيار."_s);
        EXPECT_EQ(shownText(names, u"monitorAttendanceNamesTotal"_s), u"العدد: 0"_s);
        // With no names there is nothing to print, so both document buttons are off.
        EXPECT_FALSE(find<QPushButton>(names, u"monitorAttendanceNamesPdf"_s)->isEnabled());
        EXPECT_FALSE(find<QPushButton>(names, u"monitorAttendanceNamesPreview"_s)->isEnabled());
        // The next card is on the page below, so the list is popped and the animation finished
        // before the loop goes on.
        window->pop();
        EXPECT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));
    }
}

TEST_F(MonitorAttendanceTest, ADayWithoutRowsDisablesTheCards)
{
    MonitorAttendancePage *page = openPage(kMonitorEmptyDay);
    // The counts equal those of the excused day, yet here the cards are disabled. What decides is
    // whether the day has rows at all, not whether a count is above zero.
    EXPECT_EQ(counts(page), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
    EXPECT_FALSE(findShown<DovraneWatermarkCard>(page, u"monitorAttendanceAllCard"_s)->isTappable());
    EXPECT_EQ(shownText(page, u"monitorAttendanceEmptyNote"_s), u"لا يوجد سجل حضور محفوظ من الإدارة لهذا التاريخ."_s);
}

// Each mode's names screen and PDF over all schools and over one.
struct MonitorModeCase
{
    QString card;
    QString mode;
    // Empty means that no school is chosen and the whole scope is listed.
    QString school;
    QString title;
    QStringList headings;     // the cards' headings, in order
    QStringList lines;        // every line of every card, in order
    // Looked for as whole lines of the print. With all schools they start with the school's name,
    // and they need not cover every heading: the last case leaves out the group without a grade.
    QStringList pdfHeadings;
    QString fileName;
};

// Inherits the seeded day, so each case starts from the same rows with a fresh window and page.
class MonitorAttendanceModes : public MonitorAttendanceTest, public ::testing::WithParamInterface<MonitorModeCase>
{
};

TEST_P(MonitorAttendanceModes, ListsAndPrintsTheGroupsInGradeOrder)
{
    const MonitorModeCase &c = GetParam();
    MonitorAttendancePage *page = openPage(kMonitorDay);
    if (!c.school.isEmpty())
        chooseSchool(page, c.school);
    MonitorAttendanceNamesPage *names = openNames(page, c.card);
    ASSERT_TRUE(names);
    EXPECT_EQ(shownText(names, u"monitorAttendanceNamesTitle"_s), c.title);
    EXPECT_EQ(shownText(names, u"monitorAttendanceNamesDate"_s), u"الثلاثاء - 10/03/2026"_s);
    // The total is taken from the expected lines, so it is 4, 2 and 5 in the three cases.
    EXPECT_EQ(shownText(names, u"monitorAttendanceNamesTotal"_s), u"العدد: "_s + QString::number(c.lines.size()));
    // The order follows the grade and not the letters: as plain text the third grade would come
    // before the second, because its spelling differs first at a lam where the other has a nun.
    EXPECT_EQ(texts(names, u"monitorAttendanceGroupHeading"_s), c.headings);
    // Numbers start again at 1 in each group and names are sorted within it, so r3 stands before
    // r1 although it was stored later.
    EXPECT_EQ(texts(names, u"monitorAttendanceStudentLine"_s), c.lines);
    // The school's name only when no school is chosen.
    EXPECT_EQ(texts(names, u"monitorAttendanceGroupSchool"_s).isEmpty(), !c.school.isEmpty());
    // A status chip tells present from absent, so it is needed just where both are mixed: one for
    // each line in the mode for all, none elsewhere.
    if (c.mode == u"all"_s)
        EXPECT_EQ(names->findChildren<QLabel *>(u"monitorAttendanceStatusChip"_s).size(), c.lines.size());
    else
        EXPECT_TRUE(names->findChildren<QLabel *>(u"monitorAttendanceStatusChip"_s).isEmpty());

    find<QPushButton>(names, u"monitorAttendanceNamesPreview"_s)->click();
    NorvoPdfPreviewPage *preview = nullptr;
    // The preview page comes up after the click, not during it; if it never does, the message
    // bar's text is added to the failure.
    ASSERT_TRUE(waitUntil([&] {
        preview = qobject_cast<NorvoPdfPreviewPage *>(window->top());
        return preview && !window->isAnimating();
    })) << NorvoSnackBar::currentText(window.get()).toStdString();
    EXPECT_EQ(preview->fileName(), c.fileName);
    EXPECT_EQ(preview->title(), c.title + u" - الثلاثاء - 10/03/2026"_s);
    const QStringList lines = monitorPdfLines(preview->bytes());
    if (c.mode == u"all"_s) {
        saveScreenshot(names, u"monitor_attendance_names"_s);
        const QString dir = QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s;
        NorvoPdfReader(preview->bytes()).renderPage(0, 96).save(dir + u"/monitor_attendance_pdf.png"_s);
    }
    EXPECT_EQ(NorvoPdfReader(preview->bytes()).pageCount(), 1);
    // Asks for a whole line, with both sides in the comparable form; the checks on the joined text
    // below look for parts of lines.
    const auto has = [&](const QString &text) { return lines.contains(NorvoPdfArabic::comparable(text)); };
    EXPECT_TRUE(has(c.title)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(has(u"العدد: "_s + QString::number(c.lines.size())));
    for (const QString &heading : c.pdfHeadings)
        EXPECT_TRUE(has(heading)) << heading.toStdString() << "\n" << lines.join(u'\n').toStdString();
    const QString joined = lines.join(u'\n');
    // The print follows the same rule as the chips: the status heading belongs to the mode that
    // mixes both.
    EXPECT_EQ(joined.contains(NorvoPdfArabic::comparable(u"الحالة"_s)), c.mode == u"all"_s);
    // This is the excused student r5, who must be missing from the print in every mode, as on
    // screen.
    EXPECT_FALSE(joined.contains(NorvoPdfArabic::comparable(u"ليلى"_s)));
    // The empty name reads "طالب" on screen only: in print the word stands only in "اسم الطالب".
    EXPECT_EQ(joined.count(NorvoPdfArabic::comparable(u"طالب"_s)), joined.count(NorvoPdfArabic::comparable(u"الطالب"_s)));
    EXPECT_TRUE(has(u"الثلاثاء - 10/03/2026"_s));
    // r7 is the one row of that grade, so the grade is printed exactly when the list holds its
    // nameless student, which is the first case.
    EXPECT_EQ(c.lines.contains(u"1. طالب"_s), joined.contains(u"الأول المتوسط"_s));
}

// The first case covers the whole scope and lists r7, r4, r3, r1. The second keeps the absent of
// s1, r2 and r6. The third mixes both for s1: r4, then r2, r3, r1, then r6. File names start with
// the mode, except that the mode for all becomes "attendance".
INSTANTIATE_TEST_SUITE_P(
    Modes, MonitorAttendanceModes,
    ::testing::Values(
        MonitorModeCase{u"monitorAttendancePresentCard"_s, u"present"_s, QString(), u"الطلاب الحاضرون"_s,
                 {u"الأول المتوسط - الشعبة أ"_s, u"الثاني الابتدائي - الشعبة ب"_s, u"الثالث الابتدائي - الشعبة أ"_s},
                 {u"1. طالب"_s, u"1. كريم"_s, u"1. بشرى"_s, u"2. زينب"_s},
                 {u"فرع النور - الأول المتوسط - الشعبة أ"_s, u"مدرسة الأمل - الثاني الابتدائي - الشعبة ب"_s,
                  u"مدرسة الأمل - الثالث الابتدائي - الشعبة أ"_s},
                 u"present_الثلاثاء_-_10-03-2026.pdf"_s},
        MonitorModeCase{u"monitorAttendanceAbsentCard"_s, u"absent"_s, u"s1"_s, u"الطلاب الغائبون"_s,
                 {u"الثالث الابتدائي - الشعبة أ"_s, u"بدون صف - الشعبة بدون شعبة"_s},
                 {u"1. أحمد"_s, u"1. نور"_s},
                 {u"الثالث الابتدائي - الشعبة أ"_s, u"بدون صف - الشعبة بدون شعبة"_s},
                 u"absent_الثلاثاء_-_10-03-2026.pdf"_s},
        MonitorModeCase{u"monitorAttendanceAllCard"_s, u"all"_s, u"s1"_s, u"الحضور والغياب"_s,
                 {u"الثاني الابتدائي - الشعبة ب"_s, u"الثالث الابتدائي - الشعبة أ"_s, u"بدون صف - الشعبة بدون شعبة"_s},
                 {u"1. كريم"_s, u"1. أحمد"_s, u"2. بشرى"_s, u"3. زينب"_s, u"1. نور"_s},
                 {u"الثاني الابتدائي - الشعبة ب"_s, u"الثالث الابتدائي - الشعبة أ"_s},
                 u"attendance_الثلاثاء_-_10-03-2026.pdf"_s}));

TEST(MonitorAttendanceDays, KeysAndTextsOfADay)
{
    // Pairs a date with its two forms: the key that rows are matched by and the text that people
    // read.
    struct Day { QDate day; QString key; QString text; };
    for (const Day &d : {Day{QDate(2026, 3, 10), u"2026-03-10"_s, u"الثلاثاء - 10/03/2026"_s},
                         Day{QDate(2026, 12, 20), u"2026-12-20"_s, u"الأحد - 20/12/2026"_s},
                         Day{QDate(999, 1, 5), u"0999-01-05"_s, u"السبت - 05/01/999"_s}}) {
        // The key pads the year to four digits, so 999 becomes 0999, while the text leaves it at
        // 999; day and month have two digits in both.
        EXPECT_EQ(MonitorAttendancePage::dayKey(d.day), d.key);
        EXPECT_EQ(MonitorAttendancePage::dateText(d.day), d.text);
    }
    // Spaces become underscores and slashes become hyphens, since a slash would split a file name
    // into folders: 05/01/999 turns into 05-01-999.
    EXPECT_EQ(MonitorAttendancePdf::fileName(u"all"_s, u"السبت - 05/01/999"_s), u"attendance_السبت_-_05-01-999.pdf"_s);
}

} // namespace
