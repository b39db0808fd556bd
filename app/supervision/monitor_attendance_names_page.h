#pragma once

#include "supervision/monitor_attendance_page.h"

#include <QCoroTask>
#include <QWidget>

class QPushButton;

// The names of one list of the supervisor's attendance view ("present", "absent" or "all"), one card
// per school, grade and section, with its PDF. Works on the rows handed over when it was opened.
class MonitorAttendanceNamesPage : public QWidget
{
    Q_OBJECT
public:
    MonitorAttendanceNamesPage(QString mode, QString dateText, QList<QVariantMap> rows,
                               QMap<QString, QString> schoolNames, QString schoolId, QWidget *parent = nullptr);

    const QList<MonitorAttendanceGroup> &groups() const { return m_groups; }
    int total() const { return m_total; }

private:
    QWidget *groupCard(const MonitorAttendanceGroup &group);
    QCoro::Task<> preview();

    const QString m_mode;
    const QString m_dateText;
    const QString m_schoolId;
    QList<MonitorAttendanceGroup> m_groups;
    int m_total = 0;
    bool m_building = false;
    QPushButton *m_barPreview = nullptr;
    QPushButton *m_preview = nullptr;
};
