#pragma once

#include "supervision/monitor_attendance_page.h"

#include <QByteArray>
#include <QString>

// The supervisor's names list as a printable document: A4 portrait with 28 pt margins, the mode's
// title, the day and the total, then per group a framed heading and a numbered table.
class MonitorAttendancePdf
{
public:
    // "present", "absent" or "attendance", "_", the date text made safe ("/" to "-", blanks to "_"), ".pdf".
    static QString fileName(const QString &mode, const QString &dateText);
    // The mode's title, " - ", the date text.
    static QString title(const QString &mode, const QString &dateText);
    // The whole document; throws NorvoPdfError (fonts, layout).
    static QByteArray build(const QString &mode, const QString &dateText, const QList<MonitorAttendanceGroup> &groups,
                            bool showSchool);

private:
    MonitorAttendancePdf() = delete;
};
