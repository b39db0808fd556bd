#include "timetables/timetable_screen_slots.h"

#include "pages/placeholder_page.h"
#include "timetables/manager_exam_schedule_panel.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

const QString kTimetableSlotNotReady = u"هذه الشاشة غير متوفرة بعد في هذه النسخة."_s;

} // namespace

QWidget *TimetableScreenSlots::examSchedulePanel(QString schoolId, QString schoolName)
{
    return new ManagerExamSchedulePanel(std::move(schoolId), std::move(schoolName));
}

QWidget *TimetableScreenSlots::studentSchedulePreview(QString schoolId, QString gradeName, QString sectionId)
{
    const QVariantMap arguments{{u"schoolId"_s, schoolId}, {u"gradeName"_s, gradeName}, {u"sectionId"_s, sectionId}};
    return PlaceholderPage::forScreen(u"studentSchedulePage"_s, u"الجدول"_s, arguments, kTimetableSlotNotReady);
}
