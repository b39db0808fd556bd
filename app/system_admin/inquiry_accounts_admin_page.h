#pragma once

#include "system_admin/staff_school_accounts_page.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

class QuerySnapshot;

// The system administrator's reception desks: the conversion of older reception records, the live
// list, creating an account with its schools and editing those schools.
class InquiryAccountsAdminPage : public StaffSchoolAccountsPage
{
    Q_OBJECT
public:
    explicit InquiryAccountsAdminPage(QWidget *parent = nullptr);
    ~InquiryAccountsAdminPage() override;

    // Turns every users document of role "inquiry" into a supervisor account with the inquiry mark,
    // one write each; a failure is told once and stops it ("conversion"). The list follows in every
    // case.
    QCoro::Task<> _migrateLegacyInquiryAccounts();
    QCoro::Task<> _create();

    // Every school (its id under "_documentId"), by its _schoolName.
    static QCoro::Task<QList<QVariantMap>> _schools();
    // The name, else schoolName, trimmed; "مدرسة" only when both are missing.
    static QString _schoolName(const QVariantMap &school);

    bool isPreparing() const { return m_preparing; }

protected:
    StaffSchoolAccountFlow::Screen describeFlow() override;
    StaffSchoolChoiceDialog::Options schoolChoice() const override;

private:
    void startList();
    void showAccounts(const QuerySnapshot &snapshot);

    bool m_preparing = true;
};
