// The day picker: its texts, the days it lets the user reach, and its two answers.
#include "task_wait.h"
#include "ui/norvo_date_picker.h"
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

class DatePicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        // Objects released with deleteLater wait for this event. Flushing it here keeps a finished
        // dialog from lingering into the next test, where a lookup by name could find it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Only the opening day varies. The two dates after it are the first and last day allowed,
    // followed by the title and the confirm and cancel texts.
    static NorvoDatePicker::Options options(QDate initial)
    {
        return {initial, QDate(2020, 1, 1), QDate(2100, 1, 1), u"اختيار التاريخ"_s, u"اختيار"_s, u"إلغاء"_s};
    }

    // Polls, because the dialog need not be open yet when pick() returns. EXPECT_TRUE records a
    // timeout but does not stop the test, so callers must still check the result for null.
    static QDialog *openDialog()
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
        return dialog;
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(DatePicker, ShowsItsTextsAndConfirmsTheChosenDay)
{
    // The pending answer is held while the test works the dialog, and is awaited only after a
    // button has been pressed.
    auto chosen = NorvoDatePicker::pick(window.get(), options(QDate(2026, 3, 14)));
    QDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"اختيار التاريخ"_s);
    auto *calendar = dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s);
    auto *confirm = dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s);
    EXPECT_EQ(confirm->text(), u"اختيار"_s);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"norvoDatePickerCancel"_s)->text(), u"إلغاء"_s);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 14));

    calendar->setSelectedDate(QDate(2026, 4, 2));
    confirm->click();
    EXPECT_EQ(TaskWait::wait(std::move(chosen), 10000), std::optional<QDate>(QDate(2026, 4, 2)));
}

TEST_F(DatePicker, CancelGivesNothing)
{
    auto chosen = NorvoDatePicker::pick(window.get(), options(QDate(2026, 3, 14)));
    QDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Another day is selected before cancelling, so the empty answer shows that a choice was
    // discarded, not that none was made.
    dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(QDate(2026, 5, 1));
    dialog->findChild<QPushButton *>(u"norvoDatePickerCancel"_s)->click();
    EXPECT_EQ(TaskWait::wait(std::move(chosen), 10000), std::nullopt);
}

TEST_F(DatePicker, KeepsTheChoiceWithinItsLimits)
{
    struct Case { const char *what; QDate initial; QDate tried; QDate chosen; };
    // Both limits are themselves allowed. A day outside moves to the nearest limit: 2019-12-31
    // becomes 2020-01-01, and 2100-01-02 becomes 2100-01-01.
    const Case cases[] = {
        {"before the first day", QDate(2024, 6, 1), QDate(2019, 12, 31), QDate(2020, 1, 1)},
        {"the first day", QDate(2024, 6, 1), QDate(2020, 1, 1), QDate(2020, 1, 1)},
        {"the last day", QDate(2024, 6, 1), QDate(2100, 1, 1), QDate(2100, 1, 1)},
        {"after the last day", QDate(2024, 6, 1), QDate(2100, 1, 2), QDate(2100, 1, 1)},
        {"opened before the first day", QDate(2019, 5, 5), QDate(), QDate(2020, 1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto chosen = NorvoDatePicker::pick(window.get(), options(c.initial));
        QDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        auto *calendar = dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s);
        EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
        // An invalid date means the selection is left alone. The last case therefore confirms the
        // day the picker opened on, which must already have moved from 2019-05-05 to 2020-01-01.
        if (c.tried.isValid())
            calendar->setSelectedDate(c.tried);
        dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
        EXPECT_EQ(TaskWait::wait(std::move(chosen), 10000), std::optional<QDate>(c.chosen));
        // The next round looks its dialog up by the same name, so this one has to be gone first or
        // the old dialog could be found again.
        EXPECT_TRUE(waitFor([] { return NorvoDialogs::findOpen(u"norvoDatePicker"_s) == nullptr; }));
    }
}

} // namespace
