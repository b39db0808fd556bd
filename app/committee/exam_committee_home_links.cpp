/*
 * Builds the screens that the committee's home opens and hands them back as plain QWidget
 * pointers, so that a caller needs none of the screens' headers. The functions keep no state: they
 * take their arguments by value and pass them on to the new screen. A screen gets no parent here,
 * so the caller has to take it over. The last function returns nothing; it ties a counting object
 * to the caller's context and passes its counts to a callback.
 */
#include "committee/exam_committee_home_links.h"

#include "committee/committee_teacher_inbox_page.h"
#include "exam_questions/exam_committee_questions_page.h"
#include "exam_questions/exam_teacher_question_archive_page.h"
#include "exam_results/committee_marks_editor_page.h"
#include "exam_results/exam_committee_student_grades_page.h"
#include "follow_up/committee_annual_plans_page.h"
#include "follow_up/committee_daily_plans_page.h"
#include "follow_up/committee_monthly_edit_requests_page.h"
#include "follow_up/committee_monthly_plans_page.h"
#include "follow_up/committee_plan_pdf_selection_page.h"
#include "follow_up/exam_committee_analysis_page.h"
#include "investor/investor_subjects_activity_page.h"
#include "investor/investor_success_rates_page.h"
#include "investor/investor_teachers_page.h"
#include "supervision/monitor_audit_pages.h"

#include <QVariant>

using namespace Qt::StringLiterals;

QWidget *ExamCommitteeHomeLinks::investorTeachersPage(QStringList schoolIds)
{
    // The parameter is already the caller's copy, so it can be moved on. Qt's lists share their
    // data, so a tile that keeps its list for the next tap does not pay for copying the ids.
    return new InvestorTeachersPage(std::move(schoolIds));
}

QWidget *ExamCommitteeHomeLinks::investorSuccessRatesPage(QStringList schoolIds)
{
    return new InvestorSuccessRatesPage(std::move(schoolIds));
}

QWidget *ExamCommitteeHomeLinks::investorSubjectsActivityPage(QStringList schoolIds)
{
    return new InvestorSubjectsActivityPage(std::move(schoolIds));
}

QWidget *ExamCommitteeHomeLinks::studentGradesPage(QVariantMap profile, bool readOnly, QString title)
{
    return new ExamCommitteeStudentGradesPage(std::move(profile), readOnly, std::move(title));
}

QWidget *ExamCommitteeHomeLinks::dailyPlansPage(QVariantMap profile)
{
    return new CommitteeDailyPlansPage(std::move(profile));
}

QWidget *ExamCommitteeHomeLinks::gradeChangesPage(QStringList schoolIds, QString viewerUid, bool allowMarksEdit)
{
    // The home gives the same school ids and viewer uid to this page and to
    // watchUnseenGradeChanges, so the page and its tile's count speak of the same changes.
    return new MonitorGradeChangesPage(std::move(schoolIds), std::move(viewerUid), allowMarksEdit);
}

QWidget *ExamCommitteeHomeLinks::committeeMarksEditorPage(QStringList schoolIds, bool readOnly)
{
    return new CommitteeMarksEditorPage(std::move(schoolIds), readOnly);
}

QWidget *ExamCommitteeHomeLinks::annualPlansPage(QStringList schoolIds)
{
    return new CommitteeAnnualPlansPage(std::move(schoolIds));
}

QWidget *ExamCommitteeHomeLinks::monthlyPlansPage(QVariantMap profile)
{
    return new CommitteeMonthlyPlansPage(std::move(profile));
}

QWidget *ExamCommitteeHomeLinks::analysisPage(QStringList schoolIds, QString teacherUid, QString title)
{
    return new ExamCommitteeAnalysisPage(std::move(schoolIds), std::move(teacherUid), std::move(title));
}

QWidget *ExamCommitteeHomeLinks::planPdfSelectionPage(CommitteePlanPdfMode mode, QStringList schoolIds,
                                                      QString requestId, QString title)
{
    return new CommitteePlanPdfSelectionPage(mode, std::move(schoolIds), std::move(requestId), std::move(title));
}

QWidget *ExamCommitteeHomeLinks::teacherInboxPage(QVariantMap profile)
{
    return new CommitteeTeacherInboxPage(std::move(profile));
}

QWidget *ExamCommitteeHomeLinks::questionArchivePage(QVariantMap profile)
{
    return new ExamTeacherQuestionArchivePage(std::move(profile));
}

QWidget *ExamCommitteeHomeLinks::questionDeliveryPage(QVariantMap profile)
{
    return new CommitteeQuestionDeliveryPage(std::move(profile));
}

QWidget *ExamCommitteeHomeLinks::monthlyEditRequestsInboxPage()
{
    // The home opens this one from its banner of waiting unlock requests, not from a tile.
    return new CommitteeMonthlyEditRequestsInboxPage();
}

void ExamCommitteeHomeLinks::watchUnseenGradeChanges(QStringList schoolIds, QString viewerUid, QObject *context,
                                                     std::function<void(int)> onCount)
{
    // The badge lives with its context and hands out its first count from the event loop.
    auto *badge = new MonitorGradeChangesBadge(std::move(schoolIds), std::move(viewerUid), context);
    // With context as the receiver, the connection ends when context is destroyed and onCount is
    // not called after that. The lambda owns the callback, which has to outlive this call.
    QObject::connect(badge, &MonitorGradeChangesBadge::countChanged, context,
                     [onCount = std::move(onCount)](int count) { onCount(count); });
}
