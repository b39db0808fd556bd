#include "student_records/manager_student_level_page.h"

using namespace Qt::StringLiterals;

ManagerStudentLevelPage::ManagerStudentLevelPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"managerStudentLevelPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setProperty("schoolIds", m_schoolIds);
}

ManagerStudentLevelPage::~ManagerStudentLevelPage() = default;
