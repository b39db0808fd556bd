#include "accounts/tuition_payment_actions.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

// Stand-in until the payment actions land: the button without entries.
QToolButton *TuitionPaymentActions::menu(QWidget *context, QueryDocumentSnapshot payment)
{
    auto *button = new QToolButton(context);
    button->setObjectName(u"paymentMenu_"_s + payment.id());
    button->setToolTip(u"خيارات الدفعة"_s);
    return button;
}
