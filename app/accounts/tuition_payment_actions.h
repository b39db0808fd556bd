#pragma once

#include "accounts/tuition_payment_change_service.h"
#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

class QToolButton;
class QWidget;

// The actions on one recorded payment: edit, refund and delete, each with its rights test, its
// fresh reads and its audit. The context is the screen that shows the payment; nothing is shown
// once it is gone. The writes themselves are TuitionPaymentChangeService's.
class TuitionPaymentActions
{
public:
    // The button "خيارات الدفعة" with the entries "تعديل", "استرجاع مبلغ" and "حذف".
    static QToolButton *menu(QWidget *context, QueryDocumentSnapshot payment);
    // What choosing an entry does, by its value ("edit", "refund" or "delete"); the menu calls it.
    static void choose(QWidget *context, QueryDocumentSnapshot payment, QString value);
    // The chosen entry's whole action, ended when it is done.
    static QCoro::Task<> act(QWidget *context, QueryDocumentSnapshot payment, QString value);

    // superAdmin, investor or manager; a founder account is refused without a message, any other
    // caller with "إدارة الدفعات متاحة للمدير أو المستثمر أو مدير النظام".
    static QCoro::Task<bool> _canManagePayment(QWidget *context);
    // Asks for the new amount, method and date, then applies them.
    static QCoro::Task<> edit(QWidget *context, QueryDocumentSnapshot payment);
    // Asks for confirmation, then deletes (named remove: delete is a keyword).
    static QCoro::Task<> remove(QWidget *context, QueryDocumentSnapshot payment);
    // Gives back part or all of the payment.
    static QCoro::Task<> refund(QWidget *context, QueryDocumentSnapshot payment);
    // Applies an edit or a deletion with the student's totals and reports it on the context.
    static QCoro::Task<> _changePayment(QWidget *context, QueryDocumentSnapshot payment,
                                        TuitionPaymentChangeOptions options);
    // The notices of a deleted payment, from the audit record the server stored with the deletion.
    static QCoro::Task<> _notifyDeletedPayment(QVariantMap deletion);

private:
    TuitionPaymentActions() = delete;
};
