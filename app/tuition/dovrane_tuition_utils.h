#pragma once

#include <QList>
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
    // tuitionPaid, the paid total as every payment, refund and import keeps it: the student's payments less its
    // refunds (and the opening balance imported), so a refund is already out of it.
    static double paid(const QVariantMap &student);
    // The discount of a type ("percent" or "amount", exactly) on a base, between 0 and the base.
    static double calculateDiscountAmount(const QString &type, double base, double value);
    // 0 unless tuitionDiscountEnabled holds the boolean true.
    static double discountAmount(const QVariantMap &student);
    static double netFee(const QVariantMap &student);
    static double remaining(const QVariantMap &student);

    // One student's figures by the rules above.
    struct Figures
    {
        double grossFee = 0;
        double discount = 0;
        double netFee = 0;
        double paid = 0;
        double remaining = 0;
        // Owed something and owes nothing more.
        bool settled() const { return netFee > 0 && remaining <= 0; }
    };
    static Figures figures(const QVariantMap &student);

    // The figures of a set of students, each student's worked out alone and added up: the remaining
    // total is what the students still owe, so one student's surplus never lowers another's debt.
    // Every screen and document that shows a total of students' tuition adds it up here.
    struct Totals
    {
        int students = 0;
        double grossFee = 0;
        double discount = 0;
        double netFee = 0;
        double paid = 0;
        double remaining = 0;
        int settled = 0;

        void add(const Figures &student);
    };
    static Totals totals(const QList<QVariantMap> &students);

private:
    DovraneTuitionUtils() = delete;
};
