#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <utility>

// What an edit or a deletion of one payment asks for. An edit gives the new amount, the new date
// and the method; for "mixed" also the two parts, which must add up to the amount.
struct TuitionPaymentChangeOptions
{
    bool deletePayment = false;
    std::optional<double> newAmount;
    std::optional<QDateTime> newDate;
    QString newPaymentMethod;
    std::optional<double> newCashAmount;
    std::optional<double> newCardAmount;
};

// What the refund dialog hands back: the amount to give back and the trimmed reason.
struct TuitionRefundInput
{
    double amount = 0;
    QString reason;
};

// The signed-in user as the audit records name it.
struct TuitionActingUser
{
    QString id;
    QString name;
    QString role;
};

// The writes behind the payment actions, without any screen: the refusals seen from here (NorvoError
// with the Arabic text), the server's change, deletion or refund (the payment or refund record, a
// deletion's audit record and the student's totals, in one transaction) and the notices of
// deletions and refunds.
class TuitionPaymentChangeService
{
public:
    static inline const QString kPaymentsCollection = QStringLiteral("tuition_payments");
    static inline const QString kRefundsCollection = QStringLiteral("tuition_payment_refunds");
    static inline const QString kDeletionsCollection = QStringLiteral("tuition_payment_deletions");

    // The payment's data with "id" (its document id) added; refusals and failed calls throw.
    // Gives the server's answer: the edited payment ("payment") or the deletion's audit record
    // ("deletion"), and the student's record as stored ("student", absent without a student).
    static QCoro::Task<QVariantMap> changePayment(QVariantMap payment, TuitionPaymentChangeOptions options);
    // The notices of a deleted payment to the audit recipients, from its audit record; never thrown.
    static QCoro::Task<> notifyDeletedPayment(QVariantMap deletion);

    // The amount of the payment not yet given back, from a fresh read of its refunds (the dialog's
    // figure; the server checks again when the refund is recorded).
    static QCoro::Task<double> availableForRefund(QString paymentId, double paymentAmount);
    // Records a refund of the payment (data with "id") on the server, which lowers the student's
    // paid total with it; then notifies the audit recipients. Refusals and failures throw; notices
    // never do.
    static QCoro::Task<> refund(QVariantMap payment, TuitionRefundInput input);

    static QCoro::Task<TuitionActingUser> actingUser();
    // The school's accounts department: investorId, else parentInvestorId; empty when unknown.
    static QCoro::Task<QString> schoolInvestorId(QString schoolId);
    // The supervisors of the department, then the founders covering the school, active ones only,
    // each once: their ids (uid, else document id).
    static QCoro::Task<QStringList> auditRecipientIds(QString schoolId, QString investorId);
    // A founder account: isFounder true, or appRole or accountType "founder".
    static bool isFounderAccount(const QVariantMap &user);
    // The edited payment's parts: cash (amount, 0), card (0, amount), mixed as typed.
    static std::pair<double, double> partsOf(const QString &method, double amount, std::optional<double> cash,
                                             std::optional<double> card);

private:
    TuitionPaymentChangeService() = delete;
};
