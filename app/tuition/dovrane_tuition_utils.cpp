/*
 * Works out tuition figures from a student's record map, from lenient number reading up to totals
 * over many students. Raw fields pass through amount, which yields a finite number, then through
 * the discount rule, and the net fee and the remaining sum are floored at zero. The functions keep
 * no state and leave the record unchanged.
 */
#include "tuition/dovrane_tuition_utils.h"

#include "services/norvo_document_values.h"
#include "utils/record_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A single NaN or infinity would spread through every later sum, so it is stopped here.
double tuitionFiniteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

double DovraneTuitionUtils::amount(const QVariant &value)
{
    if (NorvoDocumentValues::isNumber(value))
        return tuitionFiniteOrZero(value.toDouble());
    // Null reads as the empty text; a boolean as "true"/"false"; neither is a number.
    static const QRegularExpression decimal(u"^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"_s);
    const QString text = RecordText::of(value).trimmed();
    if (!decimal.match(text).hasMatch())
        return 0.0;
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    // A text like "1e999" matches the pattern but overflows a double, and it ends as 0 too.
    return ok ? tuitionFiniteOrZero(parsed) : 0.0;
}

double DovraneTuitionUtils::grossFee(const QVariantMap &student)
{
    return amount(student.value(u"tuitionFee"_s));
}

double DovraneTuitionUtils::paid(const QVariantMap &student)
{
    return amount(student.value(u"tuitionPaid"_s));
}

double DovraneTuitionUtils::calculateDiscountAmount(const QString &type, double base, double value)
{
    // The base is made non-negative first because std::clamp below needs its lower bound not above
    // its upper one. On a base of 200, 25 percent gives 50, an amount of 300 is cut to 200, and an
    // amount of -10 gives 0.
    const double clampedBase = std::max(0.0, tuitionFiniteOrZero(base));
    value = tuitionFiniteOrZero(value);
    double discount = 0.0;
    if (type == u"percent"_s)
        discount = clampedBase * std::clamp(value, 0.0, 100.0) / 100.0;
    else if (type == u"amount"_s)
        discount = value;
    else
        return 0.0;
    return std::clamp(discount, 0.0, clampedBase);
}

double DovraneTuitionUtils::discountAmount(const QVariantMap &student)
{
    const QVariant enabled = student.value(u"tuitionDiscountEnabled"_s);
    if (enabled.typeId() != QMetaType::Bool || !enabled.toBool())
        return 0.0;
    return calculateDiscountAmount(RecordText::of(student, u"tuitionDiscountType"_s), grossFee(student),
                                   amount(student.value(u"tuitionDiscountValue"_s)));
}

double DovraneTuitionUtils::netFee(const QVariantMap &student)
{
    return std::max(0.0, grossFee(student) - discountAmount(student));
}

double DovraneTuitionUtils::remaining(const QVariantMap &student)
{
    return std::max(0.0, netFee(student) - paid(student));
}

// Repeats the formulas of netFee and remaining on values already read, so the record is parsed
// once; a change to either formula has to be made in both places. A fee of 1000 with a 10 percent
// discount and 950 paid gives net 900 and remaining 0.
DovraneTuitionUtils::Figures DovraneTuitionUtils::figures(const QVariantMap &student)
{
    Figures f;
    f.grossFee = grossFee(student);
    f.discount = discountAmount(student);
    f.netFee = std::max(0.0, f.grossFee - f.discount);
    f.paid = paid(student);
    f.remaining = std::max(0.0, f.netFee - f.paid);
    return f;
}

// With net fees of 100 each and payments of 150 and 0, the remaining total is 100, not the 50 that
// subtracting the summed payments would give.
void DovraneTuitionUtils::Totals::add(const Figures &student)
{
    ++students;
    grossFee += student.grossFee;
    discount += student.discount;
    netFee += student.netFee;
    paid += student.paid;
    remaining += student.remaining;
    if (student.settled())
        ++settled;
}

DovraneTuitionUtils::Totals DovraneTuitionUtils::totals(const QList<QVariantMap> &students)
{
    Totals totals;
    for (const QVariantMap &student : students)
        totals.add(figures(student));
    return totals;
}
