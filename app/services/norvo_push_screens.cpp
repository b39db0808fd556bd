/*
 * Builds the page widgets for notification taps and for other screens that open student pages.
 * Each function moves its arguments into a new page and returns it as a plain QWidget, so callers
 * such as NorvoPushRouter need none of the page headers. No parent is given here, so the caller
 * has to take charge of the returned widget, as the router does by pushing it on the navigator.
 */
#include "services/norvo_push_screens.h"

#include "follow_up/committee_monthly_edit_requests_page.h"
#include "student/pages/student_attendance_page.h"
#include "student/pages/student_behavior_page.h"
#include "student/pages/student_contact_page.h"
#include "student/pages/student_lesson_plans_page.h"
#include "student/pages/student_marks_page.h"
#include "student/pages/student_notification_deep_link_page.h"
#include "student/pages/student_notifications_connected_page.h"
#include "student/pages/student_payments_page.h"
#include "student/pages/student_schedule_page.h"
#include "student/pages/student_transport_page.h"

#include <QVariant>

using namespace Qt::StringLiterals;

// The router passes the subject as it came, so focusSubject may be empty.
QWidget *NorvoPushScreens::studentMarksPage(QVariantMap profile, QString focusSubject, int initialTab)
{
    return new StudentMarksPage(std::move(profile), std::move(focusSubject), initialTab);
}

QWidget *NorvoPushScreens::studentBehaviorPage(QVariantMap profile)
{
    return new StudentBehaviorPage(std::move(profile));
}

QWidget *NorvoPushScreens::studentPaymentsPage(QVariantMap profile)
{
    return new StudentPaymentsPage(std::move(profile));
}

// The router gives an id only for "examScheduleUpdate"; when the data lacks one, the id is empty
// and the weekly timetable opens.
QWidget *NorvoPushScreens::studentSchedulePage(QVariantMap profile, QString examScheduleId)
{
    return new StudentPortal::StudentSchedulePage(std::move(profile), std::move(examScheduleId));
}

// The router leaves statusFilter out for absences and leaves alike.
QWidget *NorvoPushScreens::studentAttendancePage(QVariantMap profile, QString statusFilter)
{
    return new StudentAttendancePage(std::move(profile), std::move(statusFilter));
}

QWidget *NorvoPushScreens::studentLessonPlansPage(QVariantMap profile)
{
    return new StudentLessonPlansPage(std::move(profile));
}

QWidget *NorvoPushScreens::studentTransportPage(QVariantMap profile)
{
    return new StudentTransportPage(std::move(profile));
}

// The router calls this only with an event id that is not empty.
QWidget *NorvoPushScreens::studentNotificationDeepLinkPage(QVariantMap profile, QString eventId)
{
    return new StudentNotificationDeepLinkPage(std::move(profile), std::move(eventId));
}

QWidget *NorvoPushScreens::studentNotificationsPage(QVariantMap profile)
{
    return new StudentNotificationsConnectedPage(std::move(profile));
}

QWidget *NorvoPushScreens::studentContactPage(QString schoolId, QString studentId)
{
    return new StudentContactPage(std::move(schoolId), std::move(studentId));
}

// The router checks that the id is not empty before calling this.
QWidget *NorvoPushScreens::committeeMonthlyEditRequestReviewPage(QString editRequestId)
{
    return new CommitteeMonthlyEditRequestReviewPage(std::move(editRequestId));
}
