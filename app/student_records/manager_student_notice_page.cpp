#include "student_records/manager_student_notice_page.h"

using namespace Qt::StringLiterals;

ManagerStudentNoticePage::ManagerStudentNoticePage(QStringList schoolIds, QString senderName, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_senderName(std::move(senderName))
{
    setObjectName(u"managerStudentNoticePage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setProperty("schoolIds", m_schoolIds);
    setProperty("senderName", m_senderName);
}

ManagerStudentNoticePage::~ManagerStudentNoticePage() = default;
