// The period picker: its texts, the days it lets the user reach, the last day never before the
// first, and its two answers.
#include "task_wait.h"
#include "ui/norvo_date_range_picker.h"
#include "ui/norvo_dialogs.h"
#include "wait_for.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Period = std::optional<std::pair<QDate, QDate>>;

// Opens the picker over a plain window and drives it through its child widgets, found by object
// name. pick() hands back a pending answer, so each test first finds the dialog, sets dates and
// presses a button, and then waits for the answer.
class NorvoDateRangePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, then any deletes it left pending are carried out, so no dialog
        // carries over to the next test.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static NorvoDateRangePicker::Options options(QDate start, QDate end)
    {
        // The order is first and last chosen day, then the limits 2024-01-01 and 2100-01-01, then
        // the texts. The captions are left unset here for the caption test to fill.
        return {start, end, QDate(2024, 1, 1), QDate(2100, 1, 1), u"تحديد مدة التقرير"_s, u"إلغاء"_s,
                u"اعتماد"_s, u"اعتماد"_s};
    }

    static QDialog *openDialog()
    {
        QDialog *dialog = nullptr;
        // EXPECT is used because a gtest ASSERT cannot return from a function that yields a value.
        // On a timeout the result is null, so callers assert it before use.
        EXPECT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDateRangePicker"_s)) != nullptr; }));
        return dialog;
    }
    static QCalendarWidget *calendar(QDialog *dialog, const QString &name)
    {
        // The suffix is Start or End and completes the object name; press() does the same with
        // Save and Cancel.
        return dialog->findChild<QCalendarWidget *>(u"norvoDateRangePicker"_s + name);
    }
    static void press(QDialog *dialog, const QString &name)
    {
        dialog->findChild<QPushButton *>(u"norvoDateRangePicker"_s + name)->click();
    }
    static void waitClosed()
    {
        // Dialogs are looked up by name alone, so a loop has to wait here or the next openDialog()
        // could find the one that is closing.
        EXPECT_TRUE(waitFor([] { return NorvoDialogs::findOpen(u"norvoDateRangePicker"_s) == nullptr; }));
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(NorvoDateRangePickerTest, ShowsItsTextsAndSavesTheChosenPeriod)
{
    auto chosen = NorvoDateRangePicker::pick(window.get(), options(QDate(2024, 5, 1), QDate(2024, 6, 1)));
    QDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تحديد مدة التقرير"_s);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"norvoDateRangePickerSave"_s)->text(), u"اعتماد"_s);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"norvoDateRangePickerCancel"_s)->text(), u"إلغاء"_s);
    EXPECT_EQ(calendar(dialog, u"Start"_s)->selectedDate(), QDate(2024, 5, 1));
    EXPECT_EQ(calendar(dialog, u"End"_s)->selectedDate(), QDate(2024, 6, 1));

    // The new start, 10 May, is still before the old end of 1 June, so setting it does not move
    // the end.
    calendar(dialog, u"Start"_s)->setSelectedDate(QDate(2024, 5, 10));
    calendar(dialog, u"End"_s)->setSelectedDate(QDate(2024, 5, 20));
    // The text begins with the invisible right-to-left mark U+200F, which has to be part of the
    // expected string.
    EXPECT_EQ(dialog->findChild<QLabel *>(u"norvoDateRangePickerSummary"_s)->text(), u"\u200F2024/05/10 - 2024/05/20"_s);
    press(dialog, u"Save"_s);
    EXPECT_EQ(TaskWait::wait(std::move(chosen), 10000), Period(std::pair{QDate(2024, 5, 10), QDate(2024, 5, 20)}));
}

TEST_F(NorvoDateRangePickerTest, CancelGivesNothing)
{
    auto chosen = NorvoDateRangePicker::pick(window.get(), options(QDate(2024, 5, 1), QDate(2024, 6, 1)));
    QDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // A date is changed before cancelling, to show that the change is dropped and the answer is
    // empty rather than the opening period.
    calendar(dialog, u"End"_s)->setSelectedDate(QDate(2024, 7, 1));
    press(dialog, u"Cancel"_s);
    EXPECT_EQ(TaskWait::wait(std::move(chosen), 10000), std::nullopt);
}

TEST_F(NorvoDateRangePickerTest, KeepsThePeriodWithinItsLimitsAndInOrder)
{
    struct Case
    {
        const char *what;
        QDate initialStart, initialEnd;
        QDate triedStart, triedEnd; // invalid: left as opened
        QDate start, end;
    };
    // The two calendars give way differently. With 10 to 20 June, trying an end of 5 June stops at
    // the start and gives 10 to 10, while a start of 1 July takes the end along to 1 July. The
    // last case opens with 2101 and 2020: the start becomes 2100-01-01, and the end cannot lie
    // before it, so both are that day.
    const Case cases[] = {
        {"a start before the first day", QDate(2024, 6, 1), QDate(2024, 6, 9), QDate(2023, 12, 31), QDate(),
         QDate(2024, 1, 1), QDate(2024, 6, 9)},
        {"an end after the last day", QDate(2024, 6, 1), QDate(2024, 6, 9), QDate(), QDate(2100, 1, 2),
         QDate(2024, 6, 1), QDate(2100, 1, 1)},
        {"an end before the start", QDate(2024, 6, 10), QDate(2024, 6, 20), QDate(), QDate(2024, 6, 5),
         QDate(2024, 6, 10), QDate(2024, 6, 10)},
        {"a start moved past the end", QDate(2024, 6, 10), QDate(2024, 6, 20), QDate(2024, 7, 1), QDate(),
         QDate(2024, 7, 1), QDate(2024, 7, 1)},
        {"a one-day period", QDate(2024, 6, 10), QDate(2024, 6, 20), QDate(2024, 6, 20), QDate(2024, 6, 20),
         QDate(2024, 6, 20), QDate(2024, 6, 20)},
        {"opened outside the limits and in the wrong order", QDate(2101, 1, 1), QDate(2020, 1, 1), QDate(), QDate(),
         QDate(2100, 1, 1), QDate(2100, 1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto chosen = NorvoDateRangePicker::pick(window.get(), options(c.initialStart, c.initialEnd));
        QDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(calendar(dialog, u"Start"_s)->minimumDate(), QDate(2024, 1, 1));
        EXPECT_EQ(calendar(dialog, u"End"_s)->maximumDate(), QDate(2100, 1, 1));
        // The start is applied before the end, which matters for the one-day case: the start
        // reaches 20 June first and the end then matches it.
        if (c.triedStart.isValid())
            calendar(dialog, u"Start"_s)->setSelectedDate(c.triedStart);
        if (c.triedEnd.isValid())
            calendar(dialog, u"End"_s)->setSelectedDate(c.triedEnd);
        press(dialog, u"Save"_s);
        EXPECT_EQ(TaskWait::wait(std::move(chosen), 10000), Period(std::pair{c.start, c.end}));
        waitClosed();
    }
}

TEST_F(NorvoDateRangePickerTest, CaptionsTheCalendarsAsAsked)
{
    const QList<std::pair<QStringList, QStringList>> cases{
        {{}, {u"تاريخ البدء"_s, u"تاريخ الانتهاء"_s}},
        {{u"من تاريخ"_s, u"إلى تاريخ"_s}, {u"من تاريخ"_s, u"إلى تاريخ"_s}},
    };
    for (const auto &[given, shown] : cases) {
        NorvoDateRangePicker::Options o = options(QDate(2024, 5, 1), QDate(2024, 6, 1));
        // value() returns an empty string for a missing index, so the first case passes empty
        // captions and expects the picker's own texts instead.
        o.startLabel = given.value(0);
        o.endLabel = given.value(1);
        auto chosen = NorvoDateRangePicker::pick(window.get(), o);
        QDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"norvoDateRangePickerStartCaption"_s)->text(), shown[0]);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"norvoDateRangePickerEndCaption"_s)->text(), shown[1]);
        press(dialog, u"Cancel"_s);
        // The answer is collected in every round, so no pick is left pending when the next one
        // opens.
        EXPECT_EQ(TaskWait::wait(std::move(chosen), 10000), std::nullopt);
        waitClosed();
    }
}

} // namespace
