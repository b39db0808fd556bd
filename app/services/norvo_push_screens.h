#pragma once

#include <QString>
#include <QVariantMap>

class QWidget;

// The screens a tapped notification opens, and the student screens other screens open, one
// function each. Screens that are not built yet are placeholder pages whose objectName names the
// screen and whose properties keep its arguments ("profile", "focusSubject", "initialTab",
// "examScheduleId", "statusFilter", "eventId", "schoolId", "studentId", "editRequestId").
class NorvoPushScreens
{
public:
    // initialTab 0: exams, 1: quizzes.
    static QWidget *studentMarksPage(QVariantMap profile, QString focusSubject, int initialTab);
    static QWidget *studentBehaviorPage(QVariantMap profile);
    static QWidget *studentPaymentsPage(QVariantMap profile);
    // An empty examScheduleId opens the weekly timetable; another opens the exam view on it.
    static QWidget *studentSchedulePage(QVariantMap profile, QString examScheduleId = {});
    // An empty statusFilter shows every day.
    static QWidget *studentAttendancePage(QVariantMap profile, QString statusFilter = {});
    static QWidget *studentLessonPlansPage(QVariantMap profile);
    static QWidget *studentTransportPage(QVariantMap profile);
    static QWidget *studentNotificationDeepLinkPage(QVariantMap profile, QString eventId);
    // The student's screens that only the home opens.
    static QWidget *studentNotificationsPage(QVariantMap profile);
    static QWidget *studentContactPage(QString schoolId, QString studentId);
    static QWidget *committeeMonthlyEditRequestReviewPage(QString editRequestId);

private:
    NorvoPushScreens() = delete;
};
