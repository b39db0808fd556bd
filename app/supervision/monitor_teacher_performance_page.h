#pragma once

#include <QStringList>
#include <QWidget>

// The supervisor's way to the teachers' information and success rates of its schools.
class MonitorTeacherPerformancePage : public QWidget
{
    Q_OBJECT
public:
    explicit MonitorTeacherPerformancePage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorTeacherPerformancePage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }

private:
    const QStringList m_schoolIds;
};
