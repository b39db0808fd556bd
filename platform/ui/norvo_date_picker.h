#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <optional>

class QWidget;

// A modal calendar for one day (object name "norvoDatePicker", calendar "norvoDatePickerCalendar",
// buttons "norvoDatePickerConfirm" and "norvoDatePickerCancel"): the help text above the calendar,
// days outside first..last out of reach. Completes with the chosen day, or nothing when cancelled.
class NorvoDatePicker
{
public:
    struct Options
    {
        QDate initial;
        QDate first;
        QDate last;
        QString helpText;
        QString confirmText;
        QString cancelText;
    };

    static QCoro::Task<std::optional<QDate>> pick(QWidget *context, Options options);

private:
    NorvoDatePicker() = delete;
};
