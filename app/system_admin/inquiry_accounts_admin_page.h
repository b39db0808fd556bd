#pragma once

#include <QWidget>

// The system administrator's reception desks: the conversion of older reception records, the live
// list, creating an account with its schools and editing those schools.
class InquiryAccountsAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit InquiryAccountsAdminPage(QWidget *parent = nullptr);
    ~InquiryAccountsAdminPage() override;
};
