#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QWidget;

// The kind of plans the committee's plan PDF selection lists.
enum class CommitteePlanPdfMode { annual, monthly };

// The screens the exam committee's home opens, built with their arguments. Screens not written yet
// are plain pages named after them that keep their arguments as properties of the same names.
class ExamCommitteeHomeLinks
{
public:
    // InvestorTeachersPage, InvestorSuccessRatesPage, InvestorSubjectsActivityPage: schoolIds.
    static QWidget *investorTeachersPage(QStringList schoolIds);
    static QWidget *investorSuccessRatesPage(QStringList schoolIds);
    static QWidget *investorSubjectsActivityPage(QStringList schoolIds);
    // ExamCommitteeStudentGradesPage: profile, readOnly, title.
    static QWidget *studentGradesPage(QVariantMap profile, bool readOnly, QString title);
    // CommitteeDailyPlansPage: profile.
    static QWidget *dailyPlansPage(QVariantMap profile);
    // MonitorGradeChangesPage: the grade changes of the schools, the viewer's read marks recorded ("" records
    // nothing); allowMarksEdit lets its marks editor edit.
    static QWidget *gradeChangesPage(QStringList schoolIds, QString viewerUid, bool allowMarksEdit);
    // CommitteeMarksEditorPage: schoolIds, readOnly.
    static QWidget *committeeMarksEditorPage(QStringList schoolIds, bool readOnly);
    // CommitteeAnnualPlansPage: schoolIds.
    static QWidget *annualPlansPage(QStringList schoolIds);
    // CommitteeMonthlyPlansPage: profile.
    static QWidget *monthlyPlansPage(QVariantMap profile);
    // ExamCommitteeAnalysisPage: schoolIds, teacherUid (empty: every teacher), title.
    static QWidget *analysisPage(QStringList schoolIds, QString teacherUid, QString title);
    // CommitteePlanPdfSelectionPage: mode ("annual" or "monthly"), schoolIds, requestId (empty: every
    // request), title.
    static QWidget *planPdfSelectionPage(CommitteePlanPdfMode mode, QStringList schoolIds, QString requestId,
                                         QString title);
    // CommitteeTeacherInboxPage of the committee's profile.
    static QWidget *teacherInboxPage(QVariantMap profile);
    // ExamTeacherQuestionArchivePage: profile.
    static QWidget *questionArchivePage(QVariantMap profile);
    // "committeeQuestionDeliveryPage": profile.
    static QWidget *questionDeliveryPage(QVariantMap profile);
    // CommitteeMonthlyEditRequestsInboxPage: no arguments.
    static QWidget *monthlyEditRequestsInboxPage();

    // The number of grade changes of the schools that the viewer has not seen, handed to onCount
    // from the event loop and whenever it changes, until context goes away.
    static void watchUnseenGradeChanges(QStringList schoolIds, QString viewerUid, QObject *context,
                                        std::function<void(int)> onCount);

private:
    ExamCommitteeHomeLinks() = delete;
};
