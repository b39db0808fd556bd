#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The frame both roles' money summaries share: "الملخص المالي" over a live list, one load on every
// build (a failure shown in place of the list), the summary's board and a push of the page a
// school's card opens. Each role's page brings how the figures are read and what a school opens.
class FinancialSummaryPage : public QWidget
{
    Q_OBJECT
public:
    const QList<QVariantMap> &schools() const { return m_schools; }
    bool isLoaded() const { return m_loaded; }
    const QVariantMap &summary() const { return m_summary; }

Q_SIGNALS:
    // The load ended, shown or failed (tests wait for it).
    void loadFinished(bool ok);

protected:
    // What a load brings: the figures, and a note shown beside them (empty when none).
    struct Fetched
    {
        QVariantMap summary;
        QString note;
    };

    // name prefixes the page's objectNames ("<name>Page", "<name>Fees", ...).
    FinancialSummaryPage(QList<QVariantMap> schools, const QString &name, QWidget *parent);

    // Starts the load; called by the role's constructor, once its overrides stand.
    void start();
    virtual QCoro::Task<Fetched> fetch(QList<QVariantMap> schools) = 0;
    // The tap of a school's card; an empty one leaves it inert.
    virtual std::function<void()> opener(const QVariantMap &school) = 0;
    void open(QWidget *page);

private:
    QCoro::Task<> load();

    const QList<QVariantMap> m_schools;
    const QString m_name;
    bool m_loaded = false;
    QVariantMap m_summary;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
