#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// What the fee dialog of a student's account card offers: the grade's approved fee at the school
// (0 when none), the older fee values not tied to a grade, and the texts the fee field starts with.
struct StudentFeeOffer
{
    QString grade;            // gradeName, else grade; trimmed
    double grossFee = 0;      // the current fee
    double approvedFee = 0;   // 0: the school has none for the grade
    QList<double> olderValues;

    bool hasApproved() const { return approvedFee > 0; }
    // The current fee as a whole number when above 0, else empty.
    QString manualText() const;
    // The approved fee as a whole number when there is one, else the manual text.
    QString startText() const;
};

// The fee and discount of one student's tuition account: the checks and the writes. Each save reads
// the student again first, so a payment, change or refund recorded elsewhere meanwhile is kept.
// Refusals are NorvoErrors with the code refusedCode and a message for the user as it stands; any
// other error is a failed read or write.
class StudentAccountService
{
public:
    static inline const QString refusedCode = QStringLiteral("refused");

    static QCoro::Task<StudentFeeOffer> feeOffer(QVariantMap student);

    // A typed amount: "," removed, trimmed, any digits; none when it does not read as a number.
    static std::optional<double> typedAmount(const QString &typed);
    // The typed fee, 0 or more; refused with "أدخل قيمة قسط صحيحة".
    static double typedFee(const QString &typed);
    // The typed discount value (0 when off); with the discount on it must be above 0 and, as a
    // percentage, at most 100.
    static double typedDiscount(const QString &typed, bool on, const QString &type);

    // The fields a new fee writes on the student's current record (paid and discount read from it).
    static QVariantMap feeUpdate(const QVariantMap &current, double fee, bool approved, const QString &grade);
    // The fields a discount writes; off clears every discount field.
    static QVariantMap discountUpdate(const QVariantMap &current, bool on, const QString &type, double value,
                                      const QString &note);

    // A discount that would bring the net fee below what the student has paid hides money owed
    // back: the refusal naming that sum, or none.
    static std::optional<QString> overpaidBy(const QVariantMap &current, bool on, const QString &type, double value);

    static QCoro::Task<> saveTuitionFee(QString studentId, double fee, bool approved, QString grade);
    // The discount through the server, after the checks of discountUpdate on the stored record.
    static QCoro::Task<> saveDiscount(QString studentId, bool on, QString type, double value, QString note);

    // The student's stored record; a NorvoError when it is gone.
    static QCoro::Task<QVariantMap> currentRecord(QString studentId);

private:
    StudentAccountService() = delete;
};
