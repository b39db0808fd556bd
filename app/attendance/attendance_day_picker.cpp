/*
 * Sets the shared date picker's fixed bounds and Arabic texts and returns its task directly, so
 * the caller's co_await receives the picker's own answer.
 */
#include "attendance/attendance_day_picker.h"

#include "ui/norvo_date_picker.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QDate>> AttendanceDayPicker::pick(QWidget *context, QDate initial)
{
    NorvoDatePicker::Options options;
    options.initial = initial;
    options.first = QDate(2020, 1, 1);
    options.last = QDate(2100, 1, 1);
    options.helpText = u"اختيار التاريخ"_s;
    options.confirmText = u"اختيار"_s;
    options.cancelText = u"إلغاء"_s;
    return NorvoDatePicker::pick(context, std::move(options));
}
