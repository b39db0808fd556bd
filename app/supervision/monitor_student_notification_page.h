#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

// The supervisor's written notice to the students of a grade, a section or one student of its
// schools: one notice record per reached account, then one push.
class MonitorStudentNotificationPage : public QWidget
{
    Q_OBJECT
public:
    MonitorStudentNotificationPage(QStringList schoolIds, QString senderName, QWidget *parent = nullptr);
    ~MonitorStudentNotificationPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }
    const QString &senderName() const { return m_senderName; }

private:
    const QStringList m_schoolIds;
    const QString m_senderName;
};
