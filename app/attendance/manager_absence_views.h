#pragma once

#include "attendance/manager_absence_service.h"

#include <QList>
#include <QString>

class QDialog;
class QWidget;

// What the manager's daily attendance screen shows of the absences: the absent-only sheet and the
// contents of the absence alerts dialog.
class ManagerAbsenceViews
{
public:
    // The value the sheet closes with when its PDF button is pressed.
    static inline const QString kPdfChoice = QStringLiteral("pdf");

    // The sheet's content for NorvoBottomSheet: header with the day and the PDF button (enabled
    // only with students), then one card per grade, or the empty line.
    static QWidget *absentSheet(const ManagerAbsentGroups &groups, const QString &dayKey);

    // Fills a dialog made by NorvoDialogs::create (its own title left empty): the red bell and
    // "تنبيهات الغياب", the alert rows or the empty line, and "إغلاق".
    static void fillAlertsDialog(QDialog *dialog, const QList<ManagerAbsenceAlert> &alerts);

    // The red lines under an alert's name: school, grade and section; the count; the level passed.
    static QString alertSubtitle(const ManagerAbsenceAlert &alert);

private:
    ManagerAbsenceViews() = delete;
};
