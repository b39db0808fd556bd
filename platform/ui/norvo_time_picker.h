#pragma once

#include <QCoroTask>
#include <QString>
#include <QTime>
#include <optional>

class QWidget;

// A modal 12-hour clock for one time of day, whatever the system's own setting (object name
// "norvoTimePicker"; hour box "norvoTimePickerHour" 1..12, minute box "norvoTimePickerMinute" 0..59,
// the two period buttons "norvoTimePickerAm" (ص) and "norvoTimePickerPm" (م), buttons
// "norvoTimePickerConfirm" and "norvoTimePickerCancel"). Completes with the chosen time, or nothing
// when cancelled.
class NorvoTimePicker
{
public:
    struct Options
    {
        QTime initial;
        QString helpText;
        QString confirmText;
        QString cancelText;
    };

    static QCoro::Task<std::optional<QTime>> pick(QWidget *context, Options options);

private:
    NorvoTimePicker() = delete;
};
