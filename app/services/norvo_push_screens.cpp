#include "services/norvo_push_screens.h"

#include "pages/placeholder_page.h"
#include "student/pages/student_attendance_page.h"
#include "student/pages/student_behavior_page.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

const QString kNotReady = u"هذه الشاشة غير متوفرة بعد في هذه النسخة."_s;

QWidget *_placeholder(const QString &objectName, const QString &title, const QVariantMap &arguments)
{
    return PlaceholderPage::forScreen(objectName, title, arguments, kNotReady);
}

} // namespace

QWidget *NorvoPushScreens::studentMarksPage(QVariantMap profile, QString focusSubject, int initialTab)
{
    return _placeholder(u"studentMarksPage"_s, u"درجاتي"_s,
                        {{u"profile"_s, profile}, {u"focusSubject"_s, focusSubject}, {u"initialTab"_s, initialTab}});
}

QWidget *NorvoPushScreens::studentBehaviorPage(QVariantMap profile)
{
    return new StudentBehaviorPage(std::move(profile));
}

QWidget *NorvoPushScreens::studentPaymentsPage(QVariantMap profile)
{
    return _placeholder(u"studentPaymentsPage"_s, u"الأقساط والدفعات"_s, {{u"profile"_s, profile}});
}

QWidget *NorvoPushScreens::studentSchedulePage(QVariantMap profile, QString examScheduleId)
{
    return _placeholder(u"studentSchedulePage"_s, u"الجدول"_s,
                        {{u"profile"_s, profile}, {u"examScheduleId"_s, examScheduleId}});
}

QWidget *NorvoPushScreens::studentAttendancePage(QVariantMap profile, QString statusFilter)
{
    return new StudentAttendancePage(std::move(profile), std::move(statusFilter));
}

QWidget *NorvoPushScreens::studentLessonPlansPage(QVariantMap profile)
{
    return _placeholder(u"studentLessonPlansPage"_s, u"الخطط والاختبارات"_s, {{u"profile"_s, profile}});
}

QWidget *NorvoPushScreens::studentTransportPage(QVariantMap profile)
{
    return _placeholder(u"studentTransportPage"_s, u"النقل المدرسي"_s, {{u"profile"_s, profile}});
}

QWidget *NorvoPushScreens::studentNotificationDeepLinkPage(QVariantMap profile, QString eventId)
{
    return _placeholder(u"studentNotificationDeepLinkPage"_s, u"الإشعار"_s,
                        {{u"profile"_s, profile}, {u"eventId"_s, eventId}});
}

QWidget *NorvoPushScreens::studentNotificationsPage(QVariantMap profile)
{
    return _placeholder(u"studentNotificationsConnectedPage"_s, u"الإشعارات"_s, {{u"profile"_s, profile}});
}

QWidget *NorvoPushScreens::studentContactPage(QString schoolId, QString studentId)
{
    return _placeholder(u"studentContactPage"_s, u"حول مدرستنا"_s,
                        {{u"schoolId"_s, schoolId}, {u"studentId"_s, studentId}});
}

QWidget *NorvoPushScreens::committeeMonthlyEditRequestReviewPage(QString editRequestId)
{
    return _placeholder(u"committeeMonthlyEditRequestReviewPage"_s, u"مراجعة طلب التعديل"_s,
                        {{u"editRequestId"_s, editRequestId}});
}
