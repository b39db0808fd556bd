#include "plans/lesson_plan_page.h"

void LessonPlanPage::_showLessonMediaDialog() {}

QCoro::Task<> LessonPlanPage::_sendLessonMedia() { co_return; }

QCoro::Task<> LessonPlanPage::_sendLessonMediaNotification(QString, QString, QString, QString, QString, QString,
                                                           QString, QString, QString)
{
    co_return;
}

QCoro::Task<> LessonPlanPage::_deleteLessonMedia(QueryDocumentSnapshot) { co_return; }
