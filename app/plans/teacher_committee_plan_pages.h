#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class QWidget;

// The teacher's annual and monthly plans of one school, opened from the school's plans menu in the
// committee hub. Every screen takes the teacher's users profile, the school's id and display name,
// and the teacher's assignments in that school.
namespace TeacherCommitteeHubParts {

// The annual plans of the school ("teacherAnnualSchoolPage").
QWidget *annualSchoolPage(QVariantMap profile, QString schoolId, QString schoolName, QList<QVariantMap> assignments);
// The committee's monthly plan requests of the school ("teacherMonthlyRequestsSchoolPage").
QWidget *monthlyRequestsSchoolPage(QVariantMap profile, QString schoolId, QString schoolName,
                                   QList<QVariantMap> assignments);

} // namespace TeacherCommitteeHubParts
