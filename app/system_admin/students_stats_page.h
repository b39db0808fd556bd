#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QuerySnapshot;

// The number of students on the whole platform and in each school, counted on the server (every
// stored student document, soft-deleted ones and those marked deleted included).
class _StudentsStatsPage : public QWidget
{
    Q_OBJECT
public:
    // The key of the platform's total in the statistics.
    static inline const QString totalKey = QStringLiteral("__total__");

    explicit _StudentsStatsPage(QWidget *parent = nullptr);

    // The count of every student under totalKey, and of each listed school's students under its id.
    static QCoro::Task<QHash<QString, int>> _loadStats(QuerySnapshot schools);

Q_SIGNALS:
    // The load ended, shown or failed (tests wait for it).
    void loadFinished(bool ok);

private:
    QCoro::Task<> load();

    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
