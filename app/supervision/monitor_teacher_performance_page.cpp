#include "supervision/monitor_teacher_performance_page.h"

#include "widgets/dovrane_page_bar.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MonitorTeacherPerformancePage::MonitorTeacherPerformancePage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"monitorTeacherPerformancePage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(DovranePageBar::create(this, u"أداء المدرسين"_s, u"monitorTeacherPerformancePage"_s));
    layout->addStretch(1);
}

MonitorTeacherPerformancePage::~MonitorTeacherPerformancePage() = default;
