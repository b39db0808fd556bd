#include "student_records/manager_student_details_page.h"

using namespace Qt::StringLiterals;

ManagerStudentDetailsPage::ManagerStudentDetailsPage(QString studentId, QString fullName, QWidget *parent)
    : QWidget(parent), m_studentId(std::move(studentId)), m_fullName(std::move(fullName))
{
    setObjectName(u"managerStudentDetailsPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setProperty("studentId", m_studentId);
    setProperty("fullName", m_fullName);
}

ManagerStudentDetailsPage::~ManagerStudentDetailsPage() = default;
