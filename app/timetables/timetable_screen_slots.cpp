#include "timetables/timetable_screen_slots.h"

#include "pages/placeholder_page.h"

#include <QLabel>
#include <QVariant>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kTimetableSlotNotReady = u"هذه الشاشة غير متوفرة بعد في هذه النسخة."_s;

} // namespace

// The exam tab's slot: replace the placeholder with `new ManagerExamSchedulePanel(schoolId, schoolName)`.
QWidget *TimetableScreenSlots::examSchedulePanel(QString schoolId, QString schoolName)
{
    auto *panel = new QWidget;
    panel->setObjectName(u"managerExamSchedulePanel"_s);
    auto *column = new QVBoxLayout(panel);
    auto *text = new QLabel(kTimetableSlotNotReady, panel);
    text->setObjectName(u"managerExamSchedulePanelText"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text, 1);
    panel->setProperty("schoolId", schoolId);
    panel->setProperty("schoolName", schoolName);
    return panel;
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
