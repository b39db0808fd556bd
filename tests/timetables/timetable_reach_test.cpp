// The manager's placeholder home opens the timetable screen of each of the manager's schools.
#include "timetable_fixture.h"

#include "pages/role_home_placeholder_page.h"
#include "timetables/manager_exam_schedule_panel.h"

namespace {

using TimetableReach = TimetableScreenTest;

TEST_F(TimetableReach, TheManagersHomeOpensEachSchoolsTimetableScreen)
{
    const QVariantMap profile{{u"role"_s, u"manager"_s},
                              {u"schoolIds"_s, QVariantList{u"sch1"_s, u"sch2"_s}},
                              {u"schoolNames"_s, QVariantList{u"مدرسة النور"_s, u"مدرسة الأمل"_s}}};
    window = std::make_unique<NorvoNavigator>();
    window->resize(900, 800);
    window->push(new RoleHomePlaceholderPage(profile, u"manager"_s, u"مدير المدرسة"_s));
    window->show();

    const QStringList names{u"مدرسة النور"_s, u"مدرسة الأمل"_s};
    for (int i = 0; i < 2; ++i) {
        auto *link = find<QPushButton>(window.get(), u"roleHomeStudentSchedule_"_s + QString::number(i));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), u"جدول الطلاب - "_s + names.at(i));
        link->click();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 2 && !window->isAnimating(); }));
        auto *page = qobject_cast<ManagerStudentSchedulePage *>(window->top());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->schoolId(), i == 0 ? u"sch1"_s : u"sch2"_s);
        EXPECT_EQ(page->schoolName(), names.at(i));
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));
    }
}

TEST_F(TimetableReach, TheExamTabHoldsTheSchoolsPanelAndKeepsTheWeeklyTab)
{
    seedRoster();
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));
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
