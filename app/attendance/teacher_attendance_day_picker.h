#pragma once

#include <QCoroTask>
#include <QDate>
#include <optional>

class QWidget;

// The day chooser of the teacher attendance screens (the reception's and the manager's): one
// date picker over the days a teacher's attendance is kept for, with the same texts on both.
class TeacherAttendanceDayPicker
{
public:
    // 1 January 2024 and 1 January 2100: the bounds of every picker of these screens.
    static QDate firstDay() { return QDate(2024, 1, 1); }
    static QDate lastDay() { return QDate(2100, 1, 1); }

    // Opens on `initial`; none when the picker is cancelled.
    static QCoro::Task<std::optional<QDate>> pick(QWidget *context, QDate initial);

private:
    TeacherAttendanceDayPicker() = delete;
};
