#include "student_records/manager_student_edit_move_page.h"

using namespace Qt::StringLiterals;

ManagerStudentEditMovePage::ManagerStudentEditMovePage(QStringList schoolIds, QueryDocumentSnapshot student, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_student(std::move(student))
{
    setObjectName(u"managerStudentEditMovePage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setProperty("schoolIds", m_schoolIds);
}

ManagerStudentEditMovePage::~ManagerStudentEditMovePage() = default;
