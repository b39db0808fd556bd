#include "attendance/manager_official_report_page.h"

using namespace Qt::StringLiterals;

ManagerOfficialReportPage::ManagerOfficialReportPage(QString schoolId, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId))
{
    setObjectName(u"managerOfficialReportPage"_s);
}

ManagerOfficialReportPage::~ManagerOfficialReportPage() = default;
