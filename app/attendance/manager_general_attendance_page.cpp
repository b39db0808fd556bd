#include "attendance/manager_general_attendance_page.h"

#include "services/norvo_document_store.h"

using namespace Qt::StringLiterals;

ManagerGeneralAttendancePage::ManagerGeneralAttendancePage(QStringList allowedSchoolIds, QWidget *parent)
    : QWidget(parent), m_scope{std::move(allowedSchoolIds)}, m_selectedDate(QDate::currentDate())
{
    setObjectName(u"managerGeneralAttendancePage"_s);
    buildUi();
}

ManagerGeneralAttendancePage::~ManagerGeneralAttendancePage() = default;

QString ManagerGeneralAttendancePage::dateKey() const
{
    return m_selectedDate.toString(u"yyyy-MM-dd"_s);
}

void ManagerGeneralAttendancePage::buildUi()
{
}

// The header's buttons follow the two busy flags.
void ManagerGeneralAttendancePage::setExportingPdf(bool exporting)
{
    m_exportingPdf = exporting;
}

void ManagerGeneralAttendancePage::setLoadingAlerts(bool loading)
{
    m_loadingAlerts = loading;
}
