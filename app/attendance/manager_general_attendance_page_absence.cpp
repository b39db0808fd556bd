/*
 * Shows one day's absent students in a bottom sheet, prints them as a PDF, and lists absence
 * alerts in a dialog. The sheet's answer decides whether the groups already loaded go on to the
 * PDF step, so printing does not load them again. The alerts take a separate path with a busy flag
 * of their own. The page can be destroyed while a coroutine waits, so each method takes a QPointer
 * before its first co_await and tests it before using the page again.
 */
#include "attendance/manager_general_attendance_page.h"

#include "attendance/manager_absence_views.h"
#include "attendance/manager_absentees_pdf.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QDebug>
#include <QDialog>

using namespace Qt::StringLiterals;

namespace {

constexpr double kAbsentSheetHeightShare = 0.78;

} // namespace

QCoro::Task<> ManagerGeneralAttendancePage::showAbsentStudentsOnly()
{
    QPointer self(this);
    // Read once, so the list, the sheet and the PDF keep the same day even if the page moves to
    // another date meanwhile.
    const QString day = dateKey();
    ManagerAbsentGroups groups;
    try {
        groups = co_await ManagerAbsenceService::absentGroups(m_scope, day);
    } catch (const std::exception &error) {
        qDebug().noquote() << "ManagerGeneralAttendancePage: absent list failed:" << NorvoWidgetKit::errorText(error);
        if (self)
            NorvoSnackBar::show(self, u"تعذر تحميل الغائبين: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    if (!self)
        co_return;

    QWidget *content = ManagerAbsenceViews::absentSheet(groups, day);
    const QVariant choice = co_await NorvoBottomSheet::show(this, content, true, kAbsentSheetHeightShare);
    // Closing the sheet without choosing the PDF ends here too.
    if (!self || choice.toString() != ManagerAbsenceViews::kPdfChoice)
        co_return;
    co_await exportAbsentStudentsPdf(std::move(groups), day);
}

QCoro::Task<> ManagerGeneralAttendancePage::exportAbsentStudentsPdf(ManagerAbsentGroups groups, QString dayKey)
{
    if (m_exportingPdf)
        co_return;
    // Tested before the busy flag is raised, so this exit has nothing to lower.
    if (groups.isEmpty()) {
        NorvoSnackBar::show(this, u"لا يوجد طلاب غائبون في هذا التاريخ"_s);
        co_return;
    }
    QPointer self(this);
    setExportingPdf(true);
    // Copied so that the builder holds its own data and does not reach into the page.
    const QString schoolName = m_schoolName;
    try {
        NorvoPdfOutput::Builder builder = [groups, dayKey, schoolName](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> {
            co_return ManagerAbsenteesPdf::build(groups, dayKey, schoolName);
        };
        co_await NorvoPdfOutput::layoutPdf(ManagerAbsenteesPdf::fileName(dayKey), std::move(builder));
    } catch (const std::exception &error) {
        qDebug().noquote() << "ManagerGeneralAttendancePage: absentee PDF failed:" << NorvoWidgetKit::errorText(error);
        if (self)
            NorvoSnackBar::show(self, u"فشل إنشاء ملف الغائبين PDF: "_s + NorvoWidgetKit::errorText(error));
    }
    if (self)
        self->setExportingPdf(false);
}

QCoro::Task<> ManagerGeneralAttendancePage::showAbsenceAlerts()
{
    if (m_loadingAlerts)
        co_return;
    QPointer self(this);
    setLoadingAlerts(true);
    QList<ManagerAbsenceAlert> alerts;
    // Tells a failed load from a successful one that found no alerts; only the latter opens the
    // dialog.
    bool loaded = false;
    try {
        alerts = co_await ManagerAbsenceService::loadAlerts(m_scope);
        loaded = true;
    } catch (const std::exception &error) {
        qDebug().noquote() << "ManagerGeneralAttendancePage: absence alerts failed:" << NorvoWidgetKit::errorText(error);
        if (self)
            NorvoSnackBar::show(self, u"تعذر تحميل التنبيهات: "_s + NorvoWidgetKit::errorText(error));
    }
    if (!self)
        co_return;
    setLoadingAlerts(false);
    if (!loaded)
        co_return;
    QDialog *dialog = NorvoDialogs::create(this, QString(), u"absenceAlertsDialog"_s);
    ManagerAbsenceViews::fillAlertsDialog(dialog, alerts);
    co_await NorvoDialogs::run(dialog);
}
