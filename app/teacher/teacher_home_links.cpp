#include "teacher/teacher_home_links.h"

#include "plans/lesson_plan_page.h"
#include "plans/teacher_committee_hub_page.h"
#include "plans/teacher_group_notification_page.h"
#include "teacher/schedule_page.h"

QWidget *TeacherHomeLinks::schedulePage()
{
    return new SchedulePage;
}

QWidget *TeacherHomeLinks::quickFlowPage(QVariantMap profile, TeacherQuickFlowMode mode)
{
    return new TeacherQuickFlowPage(std::move(profile), mode);
}

QWidget *TeacherHomeLinks::lessonPlanPage(bool proxyMode, bool openAddDialogAtStart)
{
    LessonPlanPageArguments arguments;
    arguments.isManagerProxy = proxyMode;
    arguments.openAddOnStart = openAddDialogAtStart;
    return new LessonPlanPage(std::move(arguments));
}

QWidget *TeacherHomeLinks::groupNotificationPage(QVariantMap profile)
{
    return new TeacherGroupNotificationPage(std::move(profile));
}

QWidget *TeacherHomeLinks::committeeHubPage(QVariantMap profile)
{
    return new TeacherCommitteeHubPage(std::move(profile));
}
