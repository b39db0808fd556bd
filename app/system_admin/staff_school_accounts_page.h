#pragma once

#include "system_admin/admin_list_body.h"
#include "system_admin/staff_school_account_flow.h"
#include "system_admin/staff_school_choice_dialog.h"

#include <QCoroTask>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class AdminListCard;
class QPushButton;
class QuerySnapshotStream;

// What the twin screens of staff accounts that see a set of schools (founders, reception desks)
// share: the live list with its floating add button, the busy flag that keeps a second write from
// starting, the cards' schools buttons, the school choice and the account flows with their endings.
// Each screen gives its texts, its fields and its school list.
class StaffSchoolAccountsPage : public QWidget
{
    Q_OBJECT
public:
    // account: a listed users document (its id under "_documentId").
    QCoro::Task<> _editSchools(QVariantMap account);
    // The chosen ids in tick order, or nothing when cancelled or the screen has gone.
    QCoro::Task<std::optional<QStringList>> _pickSchools(QStringList initial = {});

    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // A flow that got past its dialogs ended: "create", "schools" or the screen's start-up pass.
    void operationFinished(const QString &operation, bool ok);

protected:
    // The list titled title (object names from name), the add button labelled addText; the cards'
    // schools buttons are named schoolsButtonName.
    StaffSchoolAccountsPage(const QString &title, const QString &name, const QString &addText,
                            QString schoolsButtonName, QWidget *parent);

    // The screen's texts and school list for the flows; the page fills in the rest.
    virtual StaffSchoolAccountFlow::Screen describeFlow() = 0;
    virtual StaffSchoolChoiceDialog::Options schoolChoice() const = 0;
    virtual void setBusy(bool busy);

    // A new account with m_roleFields, from the add button or the screen's own call.
    QCoro::Task<> createAccount();
    void startCreate();
    // The card's "المدارس" button, which starts _editSchools for account.
    void addSchoolsButton(const AdminListCard &card, const QVariantMap &account);

    void resizeEvent(QResizeEvent *event) override;

    AdminListBody m_body;
    QSharedPointer<QuerySnapshotStream> m_stream;
    QPushButton *m_add = nullptr;
    QVariantMap m_roleFields;  // a new account's own fields
    QVariantMap m_editFields;  // written beside the schools when they are edited
    bool m_busy = false;

private:
    StaffSchoolAccountFlow::Screen flowScreen();

    QString m_schoolsButtonName;
};
