#include "teacher/teacher_home_links.h"

#include "committee/teacher_committee_inbox_page.h"
#include "dovrane_theme.h"
#include "pages/placeholder_page.h"
#include "plans/lesson_plan_page.h"
#include "plans/teacher_group_notification_page.h"
#include "ui/norvo_navigator.h"
#include "teacher/schedule_page.h"

#include <QBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

PlaceholderPage *teacherHomeLinkPlaceholder(const QString &objectName, const QString &title)
{
    return PlaceholderPage::forScreen(objectName, title);
}

} // namespace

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
    auto *page = teacherHomeLinkPlaceholder(u"teacherCommitteeHubPage"_s, u"الخطة الشهرية ولجنة المتابعة"_s);
    page->setProperty("profile", profile);
    // The committee chat is reachable before the hub itself is built.
    auto *inbox = new QPushButton(u"مراسلات اللجنة"_s, page);
    inbox->setObjectName(u"teacherCommitteeHubInbox"_s);
    DovraneTheme::setVariant(inbox, u"filled"_s);
    inbox->setMinimumWidth(280);
    QObject::connect(inbox, &QPushButton::clicked, page, [page, profile] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(page))
            navigator->push(new TeacherCommitteeInboxPage(profile));
    });
    static_cast<QBoxLayout *>(page->layout())->insertWidget(3, inbox, 0, Qt::AlignHCenter);
    return page;
}
