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
class QToolButton;
class QuerySnapshot;
class QuerySnapshotStream;

// The system administrator's founder accounts: the repair of older founder records, the live list,
// creating a founder with the schools he sees and editing those schools.
class FounderAccountsAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit FounderAccountsAdminPage(QWidget *parent = nullptr);
    ~FounderAccountsAdminPage() override;

    // Brings every founder record that is not yet role "investor" with appRole "founder" and
    // isFounder true into that form (readOnly too), one write each; a failure ends it quietly.
    QCoro::Task<> _migrateFounderAccess();
    QCoro::Task<> _createFounder();
    // founder: a listed users document (its id under "_documentId").
    QCoro::Task<> _editSchools(QVariantMap founder);
    // The chosen ids in tick order, or nothing when cancelled or the screen has gone.
    QCoro::Task<std::optional<QStringList>> _pickSchools(QStringList initial = {});

    // Every school (its id under "_documentId"), by name, else schoolName, as stored.
    static QCoro::Task<QList<QVariantMap>> _loadSchools();
    // The name, else schoolName, trimmed; "مدرسة" when that is blank.
    static QString _schoolName(const QVariantMap &school);

    bool isBusy() const { return m_busy; }
    bool isRepairDone() const { return m_repairDone; }

Q_SIGNALS:
    // A flow that got past its dialogs ended: "create", "schools", "repair".
    void operationFinished(const QString &operation, bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    StaffSchoolAccountFlow::Screen flowScreen();
    void setBusy(bool busy);
    void showFounders(const QuerySnapshot &snapshot);
    void startCreate();

    QSharedPointer<QuerySnapshotStream> m_stream;
    AdminListBody m_body;
    QToolButton *m_barAdd = nullptr;
    QPushButton *m_add = nullptr;
    bool m_busy = false;
    bool m_repairDone = false;
};
