#pragma once

#include "services/firestore/query_document_snapshot.h"

class QToolButton;
class QWidget;

// The actions on one recorded payment: edit, refund and delete, each with its rights test, its
// fresh reads and its audit. The context is the screen that shows the payment; nothing is shown
// once it is gone.
class TuitionPaymentActions
{
public:
    // The button "خيارات الدفعة" with the entries "تعديل", "استرجاع مبلغ" and "حذف".
    static QToolButton *menu(QWidget *context, QueryDocumentSnapshot payment);

private:
    TuitionPaymentActions() = delete;
};
