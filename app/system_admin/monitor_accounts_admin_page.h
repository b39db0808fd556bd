#pragma once

#include <QWidget>

// The system administrator's supervisor accounts: the live list, creating an account, linking it
// directly to schools and binding it as the unified supervisor of the three branches.
class _MonitorAccountsAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit _MonitorAccountsAdminPage(QWidget *parent = nullptr);
    ~_MonitorAccountsAdminPage() override;
};
