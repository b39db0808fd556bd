#pragma once

#include "system_admin/admin_list_body.h"
#include "system_admin/staff_school_account_flow.h"

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QPushButton;
class QuerySnapshot;
class QuerySnapshotStream;

// The system administrator's reception desks: the conversion of older reception records, the live
// list, creating an account with its schools and editing those schools.
class InquiryAccountsAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit InquiryAccountsAdminPage(QWidget *parent = nullptr);
    ~InquiryAccountsAdminPage() override;

    // Turns every users document of role "inquiry" into a supervisor account with the inquiry mark,
    // one write each; a failure is told once and stops it. The list follows in every case.
    QCoro::Task<> _migrateLegacyInquiryAccounts();
    QCoro::Task<> _create();
    // account: a listed users document (its id under "_documentId").
    QCoro::Task<> _editSchools(QVariantMap account);
    // The chosen ids in tick order, or nothing when cancelled or the screen has gone.
    QCoro::Task<std::optional<QStringList>> _pickSchools(QStringList initial = {});

    // Every school (its id under "_documentId"), by its _schoolName.
    static QCoro::Task<QList<QVariantMap>> _schools();
    // The name, else schoolName, trimmed; "مدرسة" only when both are missing.
    static QString _schoolName(const QVariantMap &school);

    bool isBusy() const { return m_busy; }
    bool isPreparing() const { return m_preparing; }

Q_SIGNALS:
    // A flow that got past its dialogs ended: "create", "schools", "conversion".
    void operationFinished(const QString &operation, bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    StaffSchoolAccountFlow::Screen flowScreen();
    void setBusy(bool busy);
    void startList();
    void showAccounts(const QuerySnapshot &snapshot);

    QSharedPointer<QuerySnapshotStream> m_stream;
    AdminListBody m_body;
    QPushButton *m_add = nullptr;
    bool m_busy = false;
    bool m_preparing = true;
};
