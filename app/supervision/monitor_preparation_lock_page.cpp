#include "supervision/monitor_preparation_lock_page.h"

#include "widgets/dovrane_page_bar.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MonitorPreparationLockPage::MonitorPreparationLockPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"monitorPreparationLockPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(DovranePageBar::create(this, u"قفل التحضير"_s, u"monitorPreparationLockPage"_s));
    layout->addStretch(1);
}

MonitorPreparationLockPage::~MonitorPreparationLockPage() = default;
