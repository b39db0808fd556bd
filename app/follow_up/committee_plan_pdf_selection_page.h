#pragma once

#include "committee/exam_committee_home_links.h"
#include "follow_up/committee_plans_pdf.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// This page's own status of a teacher: every unit, some units or no unit has a sent plan.
enum class _PdfTeacherStatus { complete, incomplete, missing };

// One teaching unit of a teacher with the plan sent for it, if any.
struct _PlanSelectionEntry
{
    QString key;
    QVariantMap unit;
    std::optional<QVariantMap> plan;
    int lessonCount = 0;
};

struct _TeacherPlanSelectionRow
{
    QString teacherUid;
    QString teacherName;
    _PdfTeacherStatus status = _PdfTeacherStatus::missing;
    QList<_PlanSelectionEntry> entries;
    int sent = 0;
    int total = 0;
};

struct _SelectionData
{
    QList<_TeacherPlanSelectionRow> rows;
};

// Every teacher of the allowed schools with each teaching unit and the plan sent for it; plans are
// ticked one by one, per teacher or all at once, and the chosen ones open in the plans preview.
class CommitteePlanPdfSelectionPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString mode READ modeName CONSTANT)
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
    Q_PROPERTY(QString requestId READ requestId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    // requestId: empty for the plans of every request.
    CommitteePlanPdfSelectionPage(CommitteePlanPdfMode mode, QStringList schoolIds, QString requestId, QString title,
                                  QWidget *parent = nullptr);
    ~CommitteePlanPdfSelectionPage() override;

    CommitteePlanPdfMode mode() const { return m_mode; }
    // "annual" or "monthly".
    QString modeName() const;
    QStringList schoolIds() const { return m_schoolIds; }
    QString requestId() const { return m_requestId; }
    QString title() const { return m_title; }

    // "الخطط السنوية" or "الخطط الشهرية".
    static QString _modeLabel(CommitteePlanPdfMode mode);
    static QString _statusLabel(_PdfTeacherStatus status);
    // The plan's trimmed document id, else the teacher uid and the unit's key joined by "|".
    static QString _planKey(const QVariantMap &plan, const QString &teacherUid, const QVariantMap &unit);

    bool isLoaded() const { return m_data.has_value(); }
    // The loaded rows in display order; none before the load ends.
    QList<_TeacherPlanSelectionRow> rows() const { return m_data ? m_data->rows : QList<_TeacherPlanSelectionRow>(); }
    // The selected keys, sorted.
    QStringList selectedKeys() const;
    // The pages the preview would print now, in display order.
    QList<_PlanPdfItem> _selectedItems() const;

Q_SIGNALS:
    void loaded();

private:
    void buildUi();
    QCoro::Task<> start();
    QCoro::Task<_SelectionData> _load();
    void showData();
    QWidget *teacherCard(const _TeacherPlanSelectionRow &row, int index);
    // One line of a card; a plan's line holds its tick box.
    QWidget *entryLine(const _PlanSelectionEntry &entry);
    void _toggleTeacher(const _TeacherPlanSelectionRow &row, bool ticked);
    void _toggleAll();
    void setKeySelected(const QString &key, bool selected);
    QCoro::Task<> _openPreview();
    // Brings the boxes, the counters and the buttons in line with the selection.
    void refreshSelection();

    struct TeacherBoxes
    {
        int row = 0;
        QCheckBox *teacher = nullptr;
        QList<QPair<QString, QCheckBox *>> plans;
    };

    const CommitteePlanPdfMode m_mode;
    const QStringList m_schoolIds;
    const QString m_requestId;
    const QString m_title;
    std::optional<_SelectionData> m_data;
    QSet<QString> m_selected;
    QList<TeacherBoxes> m_boxes;
    QWidget *m_loading = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_preview = nullptr;
};
