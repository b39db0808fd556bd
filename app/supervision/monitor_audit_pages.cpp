#include "supervision/monitor_audit_pages.h"

#include "widgets/dovrane_page_bar.h"

#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MonitorGradeChangesPage::MonitorGradeChangesPage(QStringList schoolIds, QString viewerId, bool canEditMarks,
                                                 QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_viewerId(std::move(viewerId)),
      m_canEditMarks(canEditMarks)
{
    setObjectName(u"monitorGradeChangesPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(DovranePageBar::create(this, u"سجل الدرجات"_s, u"monitorGradeChanges"_s));
    layout->addStretch(1);
}

MonitorGradeChangesPage::~MonitorGradeChangesPage() = default;

MonitorGradeChangesBadge::MonitorGradeChangesBadge(QStringList, QString, QObject *parent) : QObject(parent)
{
    QTimer::singleShot(0, this, [this] { Q_EMIT countChanged(m_count); });
}

MonitorGradeChangesBadge::~MonitorGradeChangesBadge() = default;

MonitorDeletedPaymentsPage::MonitorDeletedPaymentsPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"monitorDeletedPaymentsPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(DovranePageBar::create(this, u"المدفوعات المحذوفة"_s, u"monitorDeletedPayments"_s));
    layout->addStretch(1);
}

MonitorDeletedPaymentsPage::~MonitorDeletedPaymentsPage() = default;
