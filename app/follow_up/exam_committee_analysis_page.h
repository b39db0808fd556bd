#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include <QCoroTask>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// One analysed plan: the teacher's latest monthly plan of a unit, the page its latest preparation
// reached (none without one), the plan's target page and the lessons its period holds.
struct _AnalysisRow
{
    QVariantMap plan;
    std::optional<int> reachedPage;
    int targetPage = 0;
    int lessons = 0;
};

// What teachers promised in their latest monthly plans against what their lesson preparations
// reached: ahead, normal, late or without preparation, per teacher and teaching unit.
class ExamCommitteeAnalysisPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
    Q_PROPERTY(QString teacherUid READ teacherUid CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)
public:
    // teacherUid: empty for every teacher of the schools.
    ExamCommitteeAnalysisPage(QStringList schoolIds, QString teacherUid, QString title, QWidget *parent = nullptr);
    ~ExamCommitteeAnalysisPage() override;

    QStringList schoolIds() const { return m_schoolIds; }
    QString teacherUid() const { return m_teacherUid; }
    QString title() const { return m_title; }
    bool isLoaded() const { return m_loaded; }
    const QList<_AnalysisRow> &rows() const { return m_rows; }

    // The rows of the schools (every school when none is given) and of the teacher (every teacher
    // when empty), sorted by teacher, school and subject name. A failed read fails the call.
    static QCoro::Task<QList<_AnalysisRow>> _loadRows(QStringList schoolIds, QString teacherUid);

    // 0..100: the share of the plan's pages from its first to its target that the reached page covers.
    static double _progressPercent(const _AnalysisRow &row);
    static int _progressPercentRounded(const _AnalysisRow &row);
    // "لا يوجد تحضير", "متقدم", "طبيعي" or "متأخر"; a plan's resolution plays no part.
    static QString _status(const _AnalysisRow &row);
    static QColor _statusColor(const QString &status);
    // The reached page against the target; empty without a reached page.
    static QString _differenceText(const _AnalysisRow &row);
    // The mean of the rows' unrounded progress, rounded; 0 without rows.
    static int _overallProgress(const QList<_AnalysisRow> &rows);
    // dd/MM/yyyy of the value in local time; "-" when unreadable or absent.
    static QString _date(const QVariant &value);

Q_SIGNALS:
    void loadedChanged();

private:
    QCoro::Task<> load();
    void showRows();

    const QStringList m_schoolIds;
    const QString m_teacherUid;
    const QString m_title;
    QList<_AnalysisRow> m_rows;
    bool m_loaded = false;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
