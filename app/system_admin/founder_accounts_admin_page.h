#pragma once

#include <QWidget>

// The system administrator's founder accounts: the repair of older founder records, the live list,
// creating a founder with the schools he sees and editing those schools.
class FounderAccountsAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit FounderAccountsAdminPage(QWidget *parent = nullptr);
    ~FounderAccountsAdminPage() override;
};
