#pragma once

#include <QCoroTask>
#include <QDate>
#include <optional>

class QWidget;

// The day chooser of the student attendance screens (the teacher's section register, the
// manager's general register, the monitor's day): one date picker with the same bounds and texts.
class AttendanceDayPicker
{
public:
    // Opens on `initial`, between 1 January 2020 and 1 January 2100; none when cancelled.
    static QCoro::Task<std::optional<QDate>> pick(QWidget *context, QDate initial);

private:
    AttendanceDayPicker() = delete;
};
