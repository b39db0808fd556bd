#pragma once

#include <QWidget>

// The system administrator's accounts departments: the main accounts with their schools, their
// administrations (one sub-account per school) and their one supervisor account.
class InvestorsAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit InvestorsAdminPage(QWidget *parent = nullptr);
    ~InvestorsAdminPage() override;
};
