#pragma once

#include <QString>

class QWidget;

// The screens the weekly timetable screen shows or opens that are built apart from it. Each is made
// by one function here, so that a real screen replaces its placeholder in one place.
class TimetableScreenSlots
{
public:
    // The exam schedules tab of a school (ManagerExamSchedulePanel).
    static QWidget *examSchedulePanel(QString schoolId, QString schoolName);
    // The read-only preview of a section's saved timetable (Timetables::StudentSchedulePage).
    static QWidget *studentSchedulePreview(QString schoolId, QString gradeName, QString sectionId);

private:
    TimetableScreenSlots() = delete;
};
