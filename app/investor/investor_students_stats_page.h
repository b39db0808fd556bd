#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The number of student records of each of the department's schools and their total. Every
// stored record of a school counts (pending ones and those the manager marked deleted too); a
// failed read shows its error in place of the counts.
class InvestorStudentsStatsPage : public QWidget
{
    Q_OBJECT
public:
    explicit InvestorStudentsStatsPage(QList<QVariantMap> schools, QWidget *parent = nullptr);

    // Each school's count under its id, read one school after another; the first failed read
    // fails the whole load.
    static QCoro::Task<QHash<QString, int>> _loadCounts(QList<QVariantMap> schools);

    const QList<QVariantMap> &schools() const { return m_schools; }
    bool isLoaded() const { return m_loaded; }

Q_SIGNALS:
    // The load ended, shown or failed (tests wait for it).
    void loadFinished(bool ok);

private:
    QCoro::Task<> load();
    void showCounts(const QHash<QString, int> &counts);

    const QList<QVariantMap> m_schools;
    bool m_loaded = false;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
