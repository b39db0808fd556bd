#include "plans/teacher_daily_plan_page.h"

#include "widgets/dovrane_page_bar.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TeacherDailyPlanPage::TeacherDailyPlanPage(QVariantMap profile, QString schoolId, QString schoolName,
                                           QList<QVariantMap> assignments, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_schoolId(std::move(schoolId)),
      m_schoolName(std::move(schoolName)), m_assignments(std::move(assignments))
{
    setObjectName(u"teacherDailyPlanPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(DovranePageBar::create(this, u"الخطة اليومية - "_s + m_schoolName, u"teacherDailyPlan"_s));
    layout->addStretch(1);
}

TeacherDailyPlanPage::~TeacherDailyPlanPage() = default;
