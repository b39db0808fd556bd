#pragma once

#include "attendance/manager_absence_service.h"

#include <QByteArray>
#include <QString>

// The day's absent students as a printable list: A4 with 28 pt margins, the title, the day, the
// register's school when one is chosen, and one framed box per grade with numbered names.
class ManagerAbsenteesPdf
{
public:
    // "سجل_الغائبين_" + the day key.
    static QString fileName(const QString &dayKey);
    // The whole document; throws NorvoPdfError (fonts, layout).
    static QByteArray build(const ManagerAbsentGroups &groups, const QString &dayKey, const QString &schoolName);
    // "1- أحمد": the line of a student in a grade's list, numbered from 1.
    static QString line(int number, const QVariantMap &student);

private:
    ManagerAbsenteesPdf() = delete;
};
