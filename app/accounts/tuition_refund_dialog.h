#pragma once

#include "accounts/tuition_payment_change_service.h"

#include <QCoroTask>
#include <optional>

class QWidget;

// "استرجاع مبلغ": the amount to give back of a payment (at most what is still available) and an
// optional reason, with what the school keeps shown as it is typed. Closed only by its buttons
// (object names: dialog "tuitionRefundDialog", fields "tuitionRefundAmount" and
// "tuitionRefundReason", line "tuitionRefundBenefit", buttons "tuitionRefundCancel" and
// "tuitionRefundConfirm", refusal "tuitionRefundError").
class TuitionRefundDialog
{
public:
    static QCoro::Task<std::optional<TuitionRefundInput>> show(QWidget *context, double available);
    // A typed amount: "," removed, trimmed, Arabic digits allowed; 0 when it is not a finite number.
    static double typedAmount(const QString &text);

private:
    TuitionRefundDialog() = delete;
};
