#pragma once

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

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

// Recording a tuition payment of a student: the receiving accountants, the server's recording (the
// payment with its receipt number and the student's totals, in one transaction) and the student's
// push.
class TuitionPaymentService
{
public:
    // The accountants who may receive the student's payment: the one the school's payment settings
    // name; else the active accountants of the accounts user (investorKey, else the school's key)
    // by name; else the signed-in user. A failed read of the accountants is raised; the other
    // reads only count as empty.
    static QCoro::Task<QList<PaymentAccountant>> _loadPaymentAccountants(QVariantMap student, QString investorKey);

    // Records a payment of cashAmount + cardAmount on the picked day (stored at 12:00 local time)
    // against the student's record as stored now; the server draws the receipt number, one no
    // other payment holds. Refuses with "مبلغ التسديد أكبر من المبلغ المتبقي" when the amount
    // exceeds what is still owed. method: "cash", "card" or "mixed". The student's push follows
    // the recording; its failure only leaves a diagnostic line.
    static QCoro::Task<RecordedTuitionPayment> recordPayment(QString studentId, QString method, double cashAmount,
                                                             double cardAmount, QDate paymentDay,
                                                             PaymentAccountant accountant);

private:
    TuitionPaymentService() = delete;
};
