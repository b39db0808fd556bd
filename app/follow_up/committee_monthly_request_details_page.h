#pragma once

#include "follow_up/committee_plan_status.h"
#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QSet>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The follow-up of one monthly plan request, teacher by teacher: the plans received per subject,
// how far the documented preparation has come, the scheduled lessons of the period, and the
// teachers' requests to reopen a sent plan.
class CommitteeMonthlyRequestDetailsPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
public:
    // The request document as a live query delivered it.
    explicit CommitteeMonthlyRequestDetailsPage(QueryDocumentSnapshot request, QWidget *parent = nullptr);
    ~CommitteeMonthlyRequestDetailsPage() override;

    const QueryDocumentSnapshot &request() const { return m_request; }
    QString title() const;

    // Everything the page shows of the request, read one collection after another: teachers,
    // plans, latest (plan id -> preparation or null), schoolIds, edits and lessonCounts
    // ("teacher|assignment key" -> lessons in the period).
    static QCoro::Task<QVariantMap> _loadBundle(QString requestId, QVariantMap requestData);
    // The request's period in local time: a missing start is now, a missing end the start.
    static std::pair<QDateTime, QDateTime> period(const QVariantMap &requestData);
    // A teacher's id as plans name it: the document id, else uid.
    static QString teacherId(const QVariantMap &teacher);
    // The plan of a unit among the teacher's plans: the first with the unit's key or matching it.
    static std::optional<QVariantMap> planForUnit(const QVariantMap &unit, const QList<QVariantMap> &teacherPlans);
    static _TeacherPlanStatus _statusForTeacher(const QVariantMap &teacher, const QList<QVariantMap> &plans,
                                                const QStringList &schoolIds);
    // The page reached by a preparation entry: its toPage as a whole number.
    static std::optional<int> reachedPage(const QVariant &latest);

    // The bundle shown now; empty until the first load succeeded.
    const QVariantMap &bundle() const { return m_bundle; }
    _PlanTeacherFilter filter() const { return m_filter; }
    // Loads now have finished (successfully or not) this many times.
    int loadsFinished() const { return m_loadsFinished; }

Q_SIGNALS:
    // A load has come back and the page shows its result (or the progress indicator after a failure).
    void loaded();
    // A dialog's flow (analysis, review, extension or skip) has run to its end, whatever its outcome.
    void flowFinished();

private:
    QCoro::Task<> _load();
    void rebuild();
    void draw();
    void showLoading();
    QWidget *teacherCard(const QVariantMap &teacher, const QMap<QString, QVariantMap> &pending);
    QWidget *unitRow(const QVariantMap &teacher, const QVariantMap &unit, const QList<QVariantMap> &teacherPlans,
                     const QMap<QString, QVariantMap> &pending, QWidget *parent);
    void openPdfSelection();
    QCoro::Task<> _showAnalysis(QVariantMap plan, QVariant latest);
    QCoro::Task<> _reviewEditRequest(QVariantMap editRequest);
    QCoro::Task<> _extend(QString planId, QVariantMap plan);
    QCoro::Task<> _skip(QString planId);

    const QueryDocumentSnapshot m_request;
    _PlanTeacherFilter m_filter = _PlanTeacherFilter::all;
    QVariantMap m_bundle;
    bool m_hasBundle = false;
    int m_generation = 0;
    int m_loadsFinished = 0;
    QSet<QString> m_expanded; // teachers whose tile is open, kept across rebuilds
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
