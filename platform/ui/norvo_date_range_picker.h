#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <optional>
#include <utility>

class QWidget;

// A modal choice of a period (object name "norvoDateRangePicker"): the help text as its title, the
// first day's calendar ("norvoDateRangePickerStart") beside the last day's
// ("norvoDateRangePickerEnd"), the chosen period below them ("norvoDateRangePickerSummary") and
// the buttons "norvoDateRangePickerCancel" and "norvoDateRangePickerSave". Days outside first..last
// are out of reach, and the last day never comes before the first: moving the first day past it
// moves it along. Completes with the first and last day, or nothing when cancelled.
class NorvoDateRangePicker
{
public:
    struct Options
    {
        QDate initialStart;
        QDate initialEnd;
        QDate first;
        QDate last;
        QString helpText;
        QString cancelText;
        // The picker has no typed-entry mode, whose button this would name: the save button takes
        // it only when saveText is empty.
        QString confirmText;
        QString saveText;
        // The captions over the two calendars; empty: "تاريخ البدء" and "تاريخ الانتهاء".
        QString startLabel;
        QString endLabel;
    };

    static QCoro::Task<std::optional<std::pair<QDate, QDate>>> pick(QWidget *context, Options options);

private:
    NorvoDateRangePicker() = delete;
};
