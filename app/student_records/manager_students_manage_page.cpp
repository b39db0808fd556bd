#include "student_records/manager_students_manage_page.h"

using namespace Qt::StringLiterals;

ManagerStudentsManagePage::ManagerStudentsManagePage(QString sectionId, QString title, QVariantMap section, QWidget *parent)
    : QWidget(parent), m_sectionId(std::move(sectionId)), m_title(std::move(title)), m_section(std::move(section))
{
    setObjectName(u"managerStudentsManagePage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setProperty("sectionId", m_sectionId);
    setProperty("title", m_title);
    setProperty("section", m_section);
}

ManagerStudentsManagePage::~ManagerStudentsManagePage() = default;
