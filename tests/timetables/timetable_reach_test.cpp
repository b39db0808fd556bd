// The manager's home opens the timetable screen of each of the manager's schools.
#include "timetable_fixture.h"

#include "manager/manager_home_page.h"
#include "manager/manager_quick_card.h"
#include "timetables/manager_exam_schedule_panel.h"
#include "ui/norvo_bottom_sheet.h"
#include "widget_input.h"

namespace {

using TimetableReach = TimetableScreenTest;

TEST_F(TimetableReach, TheManagersHomeOpensEachSchoolsTimetableScreen)
{
    // The seeding and the profile both put sch1 first, while the sheet's rows are expected with
    // sch2 first, so the check on the row names fails if the sheet merely keeps the order of
    // schoolIds.
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "مدرسة النور"}});
    StandIn::seedDocument(u"schools"_s, u"sch2"_s, {{"name", "مدرسة الأمل"}});
    const QVariantMap profile{{u"role"_s, u"manager"_s}, {u"schoolIds"_s, QVariantList{u"sch1"_s, u"sch2"_s}}};
    window = std::make_unique<NorvoNavigator>();
    window->resize(900, 1600);
    auto *home = new ManagerHomePage(profile);
    window->push(home);
    window->show();
    // The home reads its schools asynchronously, so the first tap has to wait until both are
    // there.
    ASSERT_TRUE(waitUntil([&] { return home->schools().size() == 2; }));

    // The sheet lists the schools by name.
    const QStringList ids{u"sch2"_s, u"sch1"_s};
    const QStringList names{u"مدرسة الأمل"_s, u"مدرسة النور"_s};
    for (int i = 0; i < 2; ++i) {
        tap(home->findChild<ManagerQuickCard *>(u"managerHomeCard_studentSchedule"_s));
        NorvoBottomSheet *sheet = nullptr;
        // The lambda assigns the sheet while it polls, so sheet is set as soon as the wait
        // succeeds and needs no second lookup.
        ASSERT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(window.get())) != nullptr; }));
        auto *row = sheet->findChild<QWidget *>(u"managerHomeSchoolRow_"_s + QString::number(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->property("schoolName").toString(), names.at(i));
        tap(row);
        // Depth 1 is the home and 2 the opened screen; top() is examined once the transition has
        // ended.
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 2 && !window->isAnimating(); }));
        auto *page = qobject_cast<ManagerStudentSchedulePage *>(window->top());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->schoolId(), ids.at(i));
        EXPECT_EQ(page->schoolName(), names.at(i));
        // Each round has to start from the home alone, or the depth test of the next round would
        // count the page left over from this one.
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));
    }
}

TEST_F(TimetableReach, TheExamTabHoldsTheSchoolsPanelAndKeepsTheWeeklyTab)
{
    seedRoster();
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));
    // Day index 2 is الاثنين and lesson index 1 the second lesson, the same slot that is read back
    // after the tabs were switched.
    ASSERT_TRUE(assign(page, 2, 1, u"رياضيات — أ. سعيد كريم"_s));

    find<QPushButton>(page, u"scheduleTabExams"_s)->click();
    auto *panel = page->findChild<ManagerExamSchedulePanel *>(u"managerExamSchedulePanel"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The school's own sections, from its students.
    ASSERT_TRUE(waitUntil([&] { return panel->grades().contains(u"الأول"_s); }));

    find<QPushButton>(page, u"scheduleTabWeekly"_s)->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(page->slotAssignment(u"الاثنين"_s, 1)->teacherId, u"t_math"_s);
    EXPECT_EQ(lessonBox(page, 1)->currentText(), u"رياضيات — أ. سعيد كريم"_s);
}

} // namespace
