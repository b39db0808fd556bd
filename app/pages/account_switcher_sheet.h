#pragma once

#include "services/saved_account.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The accounts saved on this device, in a bottom sheet: switch to one, forget one, or add another
// through the sign-in screen. A switch that succeeds closes the sheet and the sign-in gate follows
// the new session; one that fails says so and leaves the signed-in user as they were.
class AccountSwitcherSheet : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { ManagerAndCommittee, AccountsOnly, Plain };

    // allowedRoles: the roles listed and accepted by the add screen; none or empty lets every role.
    explicit AccountSwitcherSheet(std::optional<QSet<QString>> allowedRoles = std::nullopt, QWidget *parent = nullptr);
    ~AccountSwitcherSheet() override;

    // Opens the sheet over the window of `context`; it closes itself. The content, or nullptr when
    // there is no window to show it in.
    static AccountSwitcherSheet *showSheet(QWidget *context, std::optional<QSet<QString>> allowedRoles = std::nullopt);

    static Mode modeFor(const std::optional<QSet<QString>> &allowedRoles);
    // The role's name as the rows show it.
    static QString roleLabel(const QString &role);

    Mode mode() const { return m_mode; }
    bool isLoading() const { return m_loading; }
    const QList<SavedAccount> &accounts() const { return m_accounts; }
    bool isSwitching() const { return m_switching.has_value(); }

Q_SIGNALS:
    // A load ended and its list is shown.
    void loaded();

private:
    QCoro::Task<> load();
    QCoro::Task<> switchTo(SavedAccount account);
    QCoro::Task<> remove(SavedAccount account);
    QCoro::Task<> addAccount();
    void rebuild();
    QWidget *row(const SavedAccount &account, const QString &currentUid);
    bool isMarked(const SavedAccount &account) const;
    void closeSheet();

    const std::optional<QSet<QString>> m_allowedRoles;
    const Mode m_mode;
    bool m_loading = true;
    QList<SavedAccount> m_accounts;
    std::optional<SavedAccount> m_switching; // the account being switched to
    int m_loadGeneration = 0;

    QProgressBar *m_progress = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QPushButton *m_add = nullptr;
};
