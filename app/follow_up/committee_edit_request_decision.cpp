/*
 * Sends the committee's answer to a plan edit request and turns the outcome, including an
 * exception, into a boolean for the asking screen.
 */
#include "follow_up/committee_edit_request_decision.h"

#include "committee/exam_committee_service.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<bool> CommitteeEditRequestDecision::record(QWidget *screen, bool approve, QString editRequestId,
                                                       QString note, QString failurePrefix)
{
    QPointer<QWidget> shown(screen);
    auto deciding = ExamCommitteeService::reviewMonthlyPlanEditRequest(approve, std::move(editRequestId),
                                                                       std::move(note));
    QString failure;
    bool failed = false;
    try {
        co_await std::move(deciding);
    } catch (const std::exception &e) {
        // Kept for later, so that a single check of the screen covers success and failure alike
        // before anything is shown.
        failure = NorvoWidgetKit::errorText(e);
        failed = true;
    }
    if (!shown)
        co_return false;
    if (failed)
        NorvoSnackBar::show(shown.data(), failurePrefix + failure);
    co_return !failed;
}
