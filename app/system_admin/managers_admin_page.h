#pragma once

#include <QWidget>

// The system administrator's school managers: the live list, adding a manager tied to a school,
// editing (name, user name, a new password, the move to another school) and deleting the profile.
class _ManagersAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit _ManagersAdminPage(QWidget *parent = nullptr);
    ~_ManagersAdminPage() override;
};
