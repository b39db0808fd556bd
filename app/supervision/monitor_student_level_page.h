#pragma once

#include <QStringList>
#include <QWidget>

// The students of the supervisor's schools with their level and when they were last seen in the
// student portal.
class MonitorStudentLevelPage : public QWidget
{
    Q_OBJECT
public:
    explicit MonitorStudentLevelPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorStudentLevelPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }

private:
    const QStringList m_schoolIds;
};
