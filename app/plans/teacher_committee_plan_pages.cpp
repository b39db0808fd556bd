#include "plans/teacher_committee_plan_pages.h"

#include "pages/placeholder_page.h"

using namespace Qt::StringLiterals;

namespace TeacherCommitteeHubParts {

QWidget *annualSchoolPage(QVariantMap profile, QString schoolId, QString schoolName, QList<QVariantMap> assignments)
{
    return PlaceholderPage::forScreen(u"teacherAnnualSchoolPage"_s, u"الخطة السنوية - "_s + schoolName,
                                      {{u"profile"_s, profile},
                                       {u"schoolId"_s, schoolId},
                                       {u"schoolName"_s, schoolName},
                                       {u"assignments"_s, QVariant::fromValue(assignments)}});
}

QWidget *monthlyRequestsSchoolPage(QVariantMap profile, QString schoolId, QString schoolName,
                                   QList<QVariantMap> assignments)
{
    return PlaceholderPage::forScreen(u"teacherMonthlyRequestsSchoolPage"_s, u"الخطة الشهرية - "_s + schoolName,
                                      {{u"profile"_s, profile},
                                       {u"schoolId"_s, schoolId},
                                       {u"schoolName"_s, schoolName},
                                       {u"assignments"_s, QVariant::fromValue(assignments)}});
}

} // namespace TeacherCommitteeHubParts
