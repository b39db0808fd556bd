#pragma once

#include "system_admin/admin_list_body.h"

#include <QCoroTask>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QPushButton;
class QuerySnapshot;
class QuerySnapshotStream;

// The system administrator's school managers: the live list, adding a manager tied to a school,
// editing (name, user name, a new password, the move to another school) and deleting the profile.
class _ManagersAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit _ManagersAdminPage(QWidget *parent = nullptr);
    ~_ManagersAdminPage() override;

    // The dialog for a new manager, then his sign-in account, his profile and the school's link.
    QCoro::Task<> _addManager();
    // The edit dialog for one manager (his users data with "_documentId"), then the checks, an
    // optional new password and one batch over his profile and the schools he leaves and joins.
    QCoro::Task<> _editManager(QVariantMap manager);
    // Asks, then deletes the manager's users document only.
    QCoro::Task<> _deleteManager(QVariantMap manager);

    // A new manager's sign-in e-mail: the user name when it holds "@", else the user name on the
    // legacy manager domain.
    static QString signInEmail(const QString &username);

Q_SIGNALS:
    // A flow that got past its dialogs ended ("create", "edit", "delete").
    void operationFinished(const QString &operation, bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showManagers(const QuerySnapshot &snapshot);

    QSharedPointer<QuerySnapshotStream> m_stream;
    AdminListBody m_body;
    QPushButton *m_add = nullptr;
};
