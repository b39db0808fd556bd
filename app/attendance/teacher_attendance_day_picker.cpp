/*
 * Opens the shared date picker between firstDay and lastDay, with fixed Arabic texts, and returns
 * its task unchanged, so a cancelled choice reaches the caller as nullopt.
 */
#include "attendance/teacher_attendance_day_picker.h"

#include "ui/norvo_date_picker.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QDate>> TeacherAttendanceDayPicker::pick(QWidget *context, QDate initial)
{
    NorvoDatePicker::Options options;
    options.initial = initial;
    options.first = firstDay();
    options.last = lastDay();
    options.helpText = u"اختيار تاريخ الحضور"_s;
    options.confirmText = u"اختيار"_s;
    options.cancelText = u"إلغاء"_s;
    return NorvoDatePicker::pick(context, std::move(options));
}
