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
    auto *page = new PlaceholderPage(u"الجدول"_s, kTimetableSlotNotReady);
    page->setObjectName(u"studentSchedulePage"_s);
    page->setProperty("schoolId", schoolId);
    page->setProperty("gradeName", gradeName);
    page->setProperty("sectionId", sectionId);
    return page;
}
