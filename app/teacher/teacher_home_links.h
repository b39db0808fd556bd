#pragma once

#include "teacher/teacher_quick_flow_page.h"

#include <QString>
#include <QVariantMap>

class QWidget;

// The screens the teacher's home opens that live elsewhere, built with their arguments. Screens not
// written yet are plain pages named after them that keep their arguments as properties of the same
// names.
class TeacherHomeLinks
{
public:
    // The teacher's weekly schedule ("schedulePage"); it takes no arguments.
    static QWidget *schedulePage();
    // The schools of a quick flow ("teacherQuickFlowPage").
    static QWidget *quickFlowPage(QVariantMap profile, TeacherQuickFlowMode mode);
    // The teacher's daily entries ("lessonPlanPage"); the home opens it with both flags false.
    static QWidget *lessonPlanPage(bool proxyMode, bool openAddDialogAtStart);
    // The teacher's notice to a grade or a section ("teacherGroupNotificationPage").
    static QWidget *groupNotificationPage(QVariantMap profile);
    // The teacher's side of the exam committee ("teacherCommitteeHubPage").
    static QWidget *committeeHubPage(QVariantMap profile);

private:
    TeacherHomeLinks() = delete;
};
