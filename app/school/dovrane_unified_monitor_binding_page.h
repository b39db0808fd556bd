#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The unified monitor account with the three branch schools it follows; applies that scope to the
// account again. Which account it is gets chosen on the administrator's monitor accounts screen.
class DovraneUnifiedMonitorBindingPage : public QWidget
{
    Q_OBJECT
public:
    explicit DovraneUnifiedMonitorBindingPage(QWidget *parent = nullptr);
    ~DovraneUnifiedMonitorBindingPage() override;

    bool isBusy() const { return m_busy; }

    // The monitor's id (the link's uid) and display name (the link's name, else the account's
    // fullName, else its name), both trimmed.
    static QString monitorId(const QVariantMap &link);
    static QString displayName(const QVariantMap &link, const QVariantMap &account);

Q_SIGNALS:
    // A load ended and the screen shows its outcome.
    void loaded();

private:
    struct Data
    {
        QList<QVariantMap> schools; // {branchKey, branchTitle, schoolId, schoolName}
        QVariantMap monitor;
        QVariantMap account;
    };

    QCoro::Task<> reload();
    QCoro::Task<> reapply();
    void render();

    std::optional<Data> m_data;
    bool m_busy = false;
    int m_generation = 0;
    QProgressBar *m_loading = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
