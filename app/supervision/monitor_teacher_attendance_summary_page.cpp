#include "supervision/monitor_teacher_attendance_summary_page.h"

#include "widgets/dovrane_page_bar.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MonitorTeacherAttendanceSummaryPage::MonitorTeacherAttendanceSummaryPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"monitorTeacherAttendanceSummaryPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(DovranePageBar::create(this, u"حضور المدرسين"_s, u"monitorTeacherAttendanceSummaryPage"_s));
    layout->addStretch(1);
}

MonitorTeacherAttendanceSummaryPage::~MonitorTeacherAttendanceSummaryPage() = default;
