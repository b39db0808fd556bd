/*
 * Awaits the write of the switch and then reports on the screen that asked, a failure caught on
 * the way becoming part of the message.
 */
#include "timetables/teacher_submission_global_switch.h"

#include "timetables/teacher_submission_control_service.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

QCoro::Task<> TeacherSubmissionGlobalSwitch::set(QWidget *host, bool enabled, QString schoolId, QString openedText,
                                                 QString closedText)
{
    // The host can be destroyed during the await, so this guard is tested before the raw pointer
    // is used again.
    QPointer self(host);
    QString failure;
    try {
        co_await TeacherSubmissionControlService::setGlobalEnabled(enabled, schoolId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        NorvoSnackBar::show(host, enabled ? openedText : closedText);
    else
        NorvoSnackBar::show(host, u"تعذر تغيير حالة الإرسال: "_s + failure);
}
