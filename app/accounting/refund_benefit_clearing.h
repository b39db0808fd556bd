#pragma once

#include <QCoroTask>
#include <QString>

// Moves the benefit of one refund (the part of the payment it did not hand back, which still counts
// as paid) into the refund's amount and recomputes the student's paid and remaining tuition, in one
// write batch.
//
// The refund is read afresh first and nothing is written when its benefit is already cleared or
// gone, and a refund is cleared by one flow at a time in this program: a second press, or a second
// screen clearing the same refund, never adds the benefit twice.
class RefundBenefitClearing
{
public:
    enum class Outcome { Cleared, AlreadyCleared };

    // Failures throw NorvoError (or the backend's error) with nothing written, or with the batch's
    // writes restored.
    static QCoro::Task<Outcome> clear(QString refundId);

private:
    RefundBenefitClearing() = delete;
};
