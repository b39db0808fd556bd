#pragma once

#include "system_admin/staff_school_accounts_page.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

class QToolButton;
class QuerySnapshot;

// The system administrator's founder accounts: the repair of older founder records, the live list,
// creating a founder with the schools he sees and editing those schools.
class FounderAccountsAdminPage : public StaffSchoolAccountsPage
{
    Q_OBJECT
public:
    explicit FounderAccountsAdminPage(QWidget *parent = nullptr);
    ~FounderAccountsAdminPage() override;

    // Brings every founder record that is not yet role "investor" with appRole "founder" and
    // isFounder true into that form (readOnly too), one write each; a failure ends it quietly
    // ("repair").
    QCoro::Task<> _migrateFounderAccess();
    QCoro::Task<> _createFounder();

    // Every school (its id under "_documentId"), by name, else schoolName, as stored.
    static QCoro::Task<QList<QVariantMap>> _loadSchools();
    // The name, else schoolName, trimmed; "مدرسة" when that is blank.
    static QString _schoolName(const QVariantMap &school);

    bool isRepairDone() const { return m_repairDone; }

protected:
    StaffSchoolAccountFlow::Screen describeFlow() override;
    StaffSchoolChoiceDialog::Options schoolChoice() const override;
    void setBusy(bool busy) override;

private:
    void showFounders(const QuerySnapshot &snapshot);

    QToolButton *m_barAdd = nullptr;
    bool m_repairDone = false;
};
