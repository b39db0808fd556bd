#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// One student's tuition account on the school accounts screen: figures, banners and the menu of
// every action on the account. The card keeps no state but its document; the screen hands it each
// new version of the document (setDocument), so an action started on it outlives a rebuild.
//
// The actions take the card as the context of their dialogs and messages and show nothing once it
// is gone; each lives in the file named beside it.
class NorvoElidedLabel;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

class StudentAccountCard : public QWidget
{
    Q_OBJECT
public:
    StudentAccountCard(QueryDocumentSnapshot document, QColor accent, bool readOnly, QString investorKey,
                       QWidget *parent = nullptr);

    void setDocument(QueryDocumentSnapshot document);
    const QueryDocumentSnapshot &document() const { return m_document; }
    QString studentId() const { return m_document.id(); }
    QVariantMap record() const { return m_document.data(); }
    const QColor &accent() const { return m_accent; }
    bool readOnly() const { return m_readOnly; }
    const QString &investorKey() const { return m_investorKey; }

    // The rights test of every changing action: the signed-in role is superAdmin or investor;
    // otherwise (or when the profile cannot be read) "تعديل الحسابات متاح لمدير النظام أو المستثمر"
    // (student_account_card_rights.cpp).
    QCoro::Task<bool> _canManageAccounts();

    // Fee, discount, receipt and history (student_account_card.cpp).
    QCoro::Task<> _setTuitionFee();
    QCoro::Task<> _setDiscount();
    QCoro::Task<> _printReceipt();
    void _openHistory();
    // Recording a payment (student_account_card_payment.cpp).
    QCoro::Task<> _addPayment();
    // The student's sign-in account (student_account_card_platform.cpp).
    QCoro::Task<> _createPlatformAccount();
    QCoro::Task<> _showPlatformAccount();
    // Pending and deleted students (student_account_card_pending.cpp).
    QCoro::Task<> _deletePendingStudent();
    QCoro::Task<> _restoreStudentToClass();

    // The menu ("accountCardMenu") with its entries for the current record; the actions are named
    // "accountCard_<value>" and carry the value as their data (tests).
    QMenu *menuForTest();
    // Triggers the menu's entry of that value when the current record offers it enabled (tests).
    void triggerMenuValue(const QString &value);

private:
    void rebuild();
    void fillMenu();
    void runMenuValue(const QString &value);

    NorvoElidedLabel *m_name = nullptr;
    QLabel *m_paidMark = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    QWidget *m_pendingBanner = nullptr;
    QWidget *m_deletedBanner = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QWidget *m_moneyRow = nullptr;
    QLabel *m_discountLine = nullptr;
    QLabel *m_lastPayment = nullptr;

    QueryDocumentSnapshot m_document;
    QColor m_accent;
    bool m_readOnly = false;
    QString m_investorKey;
};
