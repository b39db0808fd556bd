/*
 * Builds two screens for the weekly timetable and returns each as a plain QWidget; neither is
 * given a parent here, so the caller must take ownership.
 */
#include "timetables/timetable_screen_slots.h"

#include "timetables/manager_exam_schedule_panel.h"
#include "timetables/student_schedule_preview_page.h"

QWidget *TimetableScreenSlots::examSchedulePanel(QString schoolId, QString schoolName)
{
    return new ManagerExamSchedulePanel(std::move(schoolId), std::move(schoolName));
}

QWidget *TimetableScreenSlots::studentSchedulePreview(QString schoolId, QString gradeName, QString sectionId)
{
    return new Timetables::StudentSchedulePage(std::move(schoolId), std::move(gradeName), std::move(sectionId));
}
