#pragma once

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

// The accountant who receives a payment.
struct PaymentAccountant
{
    QString id;
    QString name;
};

// What one recorded payment left behind.
struct RecordedTuitionPayment
{
    QString paymentId;
    QString receiptNumber;
    double amount = 0;
    double remaining = 0; // the student's remaining amount after the payment
};

// Recording a tuition payment of a student: the receipt number, the receiving accountants and the
// writes (the student's totals, the payment document, the student's push). No batch: the student
// is updated first and put back when the payment document cannot be written.
class TuitionPaymentService
{
public:
    // A five-digit receipt number (10000..99999) that no tuition_payments document holds, drawn
    // from the secure random source; a failed check takes the number drawn; after 30 taken numbers
    // the clock gives one unchecked.
    static QCoro::Task<QString> _newFiveDigitReceiptNumber();

    // The accountants who may receive the student's payment: the one the school's payment settings
    // name; else the active accountants of the accounts user (investorKey, else the school's key)
    // by name; else the signed-in user. A failed read of the accountants is raised; the other
    // reads only count as empty.
    static QCoro::Task<QList<PaymentAccountant>> _loadPaymentAccountants(QVariantMap student, QString investorKey);

    // Records a payment of cashAmount + cardAmount on the picked day (stored at 12:00 local time)
    // against the student's record as stored now. Refuses with "مبلغ التسديد أكبر من المبلغ
    // المتبقي" when the amount exceeds what is still owed. method: "cash", "card" or "mixed".
    static QCoro::Task<RecordedTuitionPayment> recordPayment(QString studentId, QString method, double cashAmount,
                                                             double cardAmount, QDate paymentDay,
                                                             PaymentAccountant accountant);

    // Tests: the numbers drawn for receipts (an empty source puts the secure random source back).
    using CandidateSource = std::function<int()>;
    static void setCandidateSource(CandidateSource source);
    // Tests: called after the student's update and before the payment document is written.
    static void setBeforePaymentWrite(std::function<void()> hook);

private:
    TuitionPaymentService() = delete;
};
