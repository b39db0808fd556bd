#include "supervision/monitor_student_level_page.h"

#include "widgets/dovrane_page_bar.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MonitorStudentLevelPage::MonitorStudentLevelPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"monitorStudentLevelPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(DovranePageBar::create(this, u"مستوى الطالب"_s, u"monitorStudentLevelPage"_s));
    layout->addStretch(1);
}

MonitorStudentLevelPage::~MonitorStudentLevelPage() = default;
