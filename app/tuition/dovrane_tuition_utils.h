#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The fee rules: one way to work out a student's gross fee, discount, net fee, paid and remaining
// amounts from the student's record, for every screen and document. Amounts are dinars, kept exact.
class DovraneTuitionUtils
{
public:
    // A stored amount read leniently: a number as it is; anything else by its text, a decimal
    // number in its entirety (blanks around it, a sign, a fraction and an exponent allowed), else 0.
    // An amount that is not finite (the texts NaN or Infinity) is 0 as well.
    static double amount(const QVariant &value);

    static double grossFee(const QVariantMap &student);
    static double paid(const QVariantMap &student);
    // The discount of a type ("percent" or "amount", exactly) on a base, between 0 and the base.
    static double calculateDiscountAmount(const QString &type, double base, double value);
    // 0 unless tuitionDiscountEnabled holds the boolean true.
    static double discountAmount(const QVariantMap &student);
    static double netFee(const QVariantMap &student);
    static double remaining(const QVariantMap &student);

private:
    DovraneTuitionUtils() = delete;
};
