// The 12-hour time picker: where it starts, how the period turns into the time of day, and cancel.
#include "task_wait.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_time_picker.h"
#include "wait_for.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Gives each test a shown parent window for the picker and destroys it afterwards, so that no
// dialog of one test can be found by openDialog() in the next.
class TimePicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(700, 500);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        // Objects queued with deleteLater() normally wait for an event loop. Delivering their
        // deletion here ends them inside this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static NorvoTimePicker::Options options(QTime initial)
    {
        return {initial, u"وقت البداية"_s, u"اختيار"_s, u"إلغاء"_s};
    }

    static QDialog *openDialog()
    {
        QDialog *dialog = nullptr;
        // The condition stores each search result in dialog, so the pointer that ended the wait is
        // the one returned. On a timeout it is still null, which is why callers assert on it
        // before use.
        EXPECT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(u"norvoTimePicker"_s)) != nullptr; }));
        return dialog;
    }

    std::unique_ptr<QWidget> window;
};

struct PeriodCase
{
    QTime initial;
    int shownHour;
    bool afternoon;
    int pickedHour;   // on the dial
    bool pickAfternoon;
    QTime chosen;
};

TEST_F(TimePicker, ShowsTheTimeOnATwelveHourDialAndGivesTheTimeOfDay)
{
    const PeriodCase cases[] = {
        {QTime(8, 5), 8, false, 8, false, QTime(8, 5)},
        {QTime(0, 30), 12, false, 12, false, QTime(0, 30)},  // 12 in the morning is midnight
        {QTime(12, 0), 12, true, 12, true, QTime(12, 0)},    // 12 in the afternoon is noon
        {QTime(13, 40), 1, true, 11, true, QTime(23, 40)},
        {QTime(9, 15), 9, false, 3, true, QTime(15, 15)},
        {QTime(), 8, false, 8, false, QTime(8, 0)},          // nothing given: 08:00
    };
    for (const PeriodCase &c : cases) {
        SCOPED_TRACE(c.initial.toString().toStdString());
        // pick() hands back a pending task, so the dialog can be worked by hand below; the task is
        // moved into TaskWait only at the end.
        auto chosen = NorvoTimePicker::pick(window.get(), options(c.initial));
        QDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"وقت البداية"_s);
        auto *hour = dialog->findChild<QSpinBox *>(u"norvoTimePickerHour"_s);
        auto *minute = dialog->findChild<QSpinBox *>(u"norvoTimePickerMinute"_s);
        auto *am = dialog->findChild<QPushButton *>(u"norvoTimePickerAm"_s);
        auto *pm = dialog->findChild<QPushButton *>(u"norvoTimePickerPm"_s);
        EXPECT_EQ(hour->value(), c.shownHour);
        // An invalid QTime reports -1 as its minute, so the empty case expects 0 instead.
        EXPECT_EQ(minute->value(), c.initial.isValid() ? c.initial.minute() : 0);
        EXPECT_EQ(minute->text().size(), 2);
        EXPECT_EQ(pm->isChecked(), c.afternoon);
        EXPECT_EQ(am->isChecked(), !c.afternoon);

        // Only the hour and the period change; the minute is kept. From 13:40, hour 11 with the
        // afternoon button gives 23:40.
        hour->setValue(c.pickedHour);
        (c.pickAfternoon ? pm : am)->click();
        EXPECT_EQ(pm->isChecked(), c.pickAfternoon);
        dialog->findChild<QPushButton *>(u"norvoTimePickerConfirm"_s)->click();
        EXPECT_EQ(TaskWait::wait(std::move(chosen), 10000), std::optional<QTime>(c.chosen));
    }
}

TEST_F(TimePicker, CancelGivesNothing)
{
    auto chosen = NorvoTimePicker::pick(window.get(), options(QTime(9, 0)));
    QDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The hour is changed first, so the empty result shows that cancelling drops an edit and not
    // just an untouched time.
    dialog->findChild<QSpinBox *>(u"norvoTimePickerHour"_s)->setValue(4);
    dialog->findChild<QPushButton *>(u"norvoTimePickerCancel"_s)->click();
    EXPECT_EQ(TaskWait::wait(std::move(chosen), 10000), std::nullopt);
}

} // namespace
