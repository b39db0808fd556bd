#pragma once

#include <QCoroTask>
#include <QString>

// Moves the benefit of one refund (the part of the payment it did not hand back, which still counts
// as paid) into the refund's amount and recomputes the student's paid and remaining tuition: the
// server's norvo_refund_benefit_clear_v1, in one transaction.
//
// The refund is read afresh first and nothing is sent when its benefit is already cleared or gone;
// a refund is cleared by one flow at a time in this program, and the server clears it once however
// many clearings meet there.
class RefundBenefitClearing
{
public:
    enum class Outcome { Cleared, AlreadyCleared };

    // Failures throw NorvoError (or the backend's error) with nothing written.
    static QCoro::Task<Outcome> clear(QString refundId);

private:
    RefundBenefitClearing() = delete;
};
