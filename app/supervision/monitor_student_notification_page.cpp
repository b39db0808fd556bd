#include "supervision/monitor_student_notification_page.h"

#include "widgets/dovrane_page_bar.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MonitorStudentNotificationPage::MonitorStudentNotificationPage(QStringList schoolIds, QString senderName,
                                                               QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_senderName(std::move(senderName))
{
    setObjectName(u"monitorStudentNotificationPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(DovranePageBar::create(this, u"إرسال إشعار للطلاب"_s, u"monitorStudentNotification"_s));
    layout->addStretch(1);
}

MonitorStudentNotificationPage::~MonitorStudentNotificationPage() = default;
