#pragma once

#include "follow_up/committee_plan_status.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// Teacher by teacher, which teaching assignments of the committee's schools have an annual plan
// and which have none.
class CommitteeAnnualPlansPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
public:
    explicit CommitteeAnnualPlansPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~CommitteeAnnualPlansPage() override;

    QStringList schoolIds() const { return m_schoolIds; }

    _PlanTeacherFilter filter() const { return m_filter; }
    // The ids of the teacher cards shown, top to bottom.
    const QStringList &shownTeacherIds() const { return m_shownIds; }
    // The strip shown over the cards; null until the first load.
    _FilterStrip *filterStrip() const { return m_strip; }

    // The first of the teacher's plans that belongs to the assignment: by key, else by matching
    // fields, tried plan by plan in their order.
    static std::optional<QVariantMap> planForAssignment(const QVariantMap &assignment, const QList<QVariantMap> &plans);
    // The line under an assignment: "غير مستلمة", or the plan's pages, year and details.
    static QString assignmentDetail(const std::optional<QVariantMap> &plan);

Q_SIGNALS:
    // The cards have been drawn from a completed load.
    void drawn();
    // The latest load has failed: the progress indicator stands in for the list.
    void loadFailed();

private:
    struct Loaded
    {
        QList<QVariantMap> teachers;
        QList<QVariantMap> plans;
    };

    // Starts a new load; the shown data stays until it completes.
    void rebuild();
    QCoro::Task<> load(int generation);
    void draw();
    void select(_PlanTeacherFilter filter);
    void openPdfSelection();
    QWidget *teacherCard(const QVariantMap &teacher, _TeacherPlanStatus status,
                         const QList<QVariantMap> &assignments, const QList<QVariantMap> &plans);

    const QStringList m_schoolIds;
    _PlanTeacherFilter m_filter = _PlanTeacherFilter::all;
    std::optional<Loaded> m_data;
    int m_generation = 0;
    QStringList m_shownIds;
    _FilterStrip *m_strip = nullptr;
    QProgressBar *m_loading = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
