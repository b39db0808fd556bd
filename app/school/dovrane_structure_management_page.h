#pragma once

#include <QCoroTask>
#include <QIcon>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The system administrator's screen of the branch structure: the three branches with their schools
// and role accounts and the unified monitor; links the branches to existing schools and opens the
// role binding and unified monitor screens. It loads on start and after each change, never listens.
class DovraneStructureManagementPage : public QWidget
{
    Q_OBJECT
public:
    explicit DovraneStructureManagementPage(QWidget *parent = nullptr);
    ~DovraneStructureManagementPage() override;

    // The structure last loaded; nothing while loading or after a failed load.
    const std::optional<QVariantMap> &config() const { return m_config; }

Q_SIGNALS:
    // A load ended and the screen shows its outcome.
    void loaded();

private:
    QCoro::Task<> reload();
    QCoro::Task<> configureBranches();
    QCoro::Task<> openBranchRole(QString branchKey, QString roleKey, QString roleTitle, QIcon roleIcon);
    QCoro::Task<> openUnifiedMonitor();

    void showLoading();
    void showError(const QString &message);
    void showStructure();
    QWidget *heroCard();
    QWidget *unifiedMonitorCard();
    QWidget *branchCard(const QString &branchKey, const QString &branchTitle, const QIcon &icon);
    QWidget *roleLinkButton(const QString &branchKey, const QString &roleKey, const QString &roleTitle,
                            const QIcon &roleIcon, bool enabled);

    std::optional<QVariantMap> m_config;
    int m_generation = 0;
    QToolButton *m_configure = nullptr;
    QProgressBar *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
