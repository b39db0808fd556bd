#pragma once

#include <QStringList>
#include <QWidget>

// The teachers of the supervisor's schools with their recorded days of attendance and absence.
class MonitorTeacherAttendanceSummaryPage : public QWidget
{
    Q_OBJECT
public:
    explicit MonitorTeacherAttendanceSummaryPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorTeacherAttendanceSummaryPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }

private:
    const QStringList m_schoolIds;
};
