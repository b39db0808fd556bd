/*
 * Prepares, checks and saves a student's tuition fee and discount. Typed text is first turned into
 * numbers, then feeUpdate and discountUpdate test them against the record and build the fields to
 * store. A broken rule is thrown as a NorvoError with the refused code, so nothing after it runs.
 * Both save methods read the stored record anew before checking; the fee is then written directly
 * to the document, while the discount goes through a server call.
 */
#include "accounts/student_account_service.h"

#include "accounts/school_accounts_service.h"
#include "accounts/tuition_money_call.h"
#include "services/firestore/field_value.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_typed_number.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Rounds to the nearest whole number, so 1250.5 gives "1251". Going through an integer also avoids
// the exponent form that QString::number gives large doubles, such as "1.25e+06".
QString studentAccountWhole(double value)
{
    return QString::number(static_cast<qlonglong>(std::llround(value)));
}

// The code sets a broken rule apart from other errors, such as the missing record in
// currentRecord.
[[noreturn]] void studentAccountRefuse(const QString &message)
{
    throw NorvoError(message, StudentAccountService::refusedCode);
}

// A marker that the server replaces with its own time, so the device's clock plays no part.
QVariant studentAccountNow()
{
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

} // namespace

// A fee of 0 gives an empty text rather than "0".
QString StudentFeeOffer::manualText() const
{
    return grossFee > 0 ? studentAccountWhole(grossFee) : QString();
}

// The approved fee of the grade wins over the fee already on the record.
QString StudentFeeOffer::startText() const
{
    return hasApproved() ? studentAccountWhole(approvedFee) : manualText();
}

// Puts the student's present fee beside the one the school approved for the grade. The grade is
// "gradeName", or "grade" when that has no value; without either, the approved fee keeps its
// default.
QCoro::Task<StudentFeeOffer> StudentAccountService::feeOffer(QVariantMap student)
{
    StudentFeeOffer offer;
    offer.grossFee = DovraneTuitionUtils::grossFee(student);
    offer.grade = RecordText::of(student, u"gradeName"_s, RecordText::of(student, u"grade"_s)).trimmed();
    const SchoolFeeSchedule schedule = co_await SchoolAccountsService::readFeeSchedule(
        RecordText::of(student, u"schoolId"_s).trimmed());
    if (!offer.grade.isEmpty())
        offer.approvedFee = schedule.approvedFor(offer.grade);
    offer.olderValues = schedule.olderValues;
    co_return offer;
}

// None means the text is not a number. The sign is not tested here, so each caller sets its own
// lower bound.
std::optional<double> StudentAccountService::typedAmount(const QString &typed)
{
    QString text = typed;
    text.remove(u',');
    return NorvoTypedNumber::decimal(text.trimmed());
}

// Zero is accepted; unreadable or negative text is refused.
double StudentAccountService::typedFee(const QString &typed)
{
    const std::optional<double> fee = typedAmount(typed);
    if (!fee || *fee < 0)
        studentAccountRefuse(u"أدخل قيمة قسط صحيحة"_s);
    return *fee;
}

// A discount that is off is 0 whatever the field holds. When it is on, unreadable text becomes 0
// and is refused with the same message; exactly 100 percent is still allowed.
double StudentAccountService::typedDiscount(const QString &typed, bool on, const QString &type)
{
    if (!on)
        return 0;
    const double value = typedAmount(typed).value_or(0);
    if (value <= 0)
        studentAccountRefuse(u"أدخل قيمة خصم صحيحة"_s);
    if (type == u"percent"_s && value > 100)
        studentAccountRefuse(u"نسبة الخصم لا يمكن أن تتجاوز 100"_s);
    return value;
}

// Builds the fields of a new fee without storing them. With a fee of 1000, a discount amount of
// 100 and 300 paid, the remaining amount is 600. A fee of 350 passes the first paid check but
// fails the second, because 250 after the discount is below 300.
QVariantMap StudentAccountService::feeUpdate(const QVariantMap &current, double fee, bool approved,
                                             const QString &grade)
{
    // NaN compares false with everything, so the range test alone would let it through.
    if (!std::isfinite(fee) || fee < 0)
        studentAccountRefuse(u"أدخل قيمة قسط صحيحة"_s);
    const double paid = DovraneTuitionUtils::paid(current);
    if (fee < paid)
        studentAccountRefuse(u"قيمة القسط لا يمكن أن تكون أقل من المبلغ المسدّد"_s);
    const bool discountOn = SchoolAccountsService::isTrue(current, u"tuitionDiscountEnabled"_s);
    // The discount is worked out again from its stored type and value against the new fee, not
    // taken from the amount applied earlier.
    const double discount = discountOn
                                ? DovraneTuitionUtils::calculateDiscountAmount(
                                      RecordText::of(current, u"tuitionDiscountType"_s), fee,
                                      DovraneTuitionUtils::amount(current.value(u"tuitionDiscountValue"_s)))
                                : 0.0;
    if (std::max(0.0, fee - discount) < paid)
        studentAccountRefuse(u"القسط بعد الخصم لا يمكن أن يكون أقل من المبلغ المسدد"_s);
    return {
        {u"tuitionFee"_s, fee},
        {u"tuitionPaid"_s, paid},
        {u"tuitionFeeSource"_s, approved ? u"grade_default"_s : u"manual"_s},
        {u"tuitionFeeGrade"_s, grade},
        {u"tuitionDiscountBaseAmount"_s, discountOn ? fee : 0.0},
        {u"tuitionDiscountAppliedAmount"_s, discountOn ? discount : 0.0},
        {u"tuitionRemaining"_s, std::max(0.0, fee - discount - paid)},
        {u"tuitionUpdatedAt"_s, studentAccountNow()},
    };
}

// The counterpart of feeUpdate for the discount: the fee stays and the discount changes. Switching
// it off clears its type, value, amounts and note, and the remaining amount is again the fee less
// what was paid.
QVariantMap StudentAccountService::discountUpdate(const QVariantMap &current, bool on, const QString &type,
                                                  double value, const QString &note)
{
    if (on && (!std::isfinite(value) || value <= 0))
        studentAccountRefuse(u"أدخل قيمة خصم صحيحة"_s);
    if (on && type == u"percent"_s && value > 100)
        studentAccountRefuse(u"نسبة الخصم لا يمكن أن تتجاوز 100"_s);
    const double gross = DovraneTuitionUtils::grossFee(current);
    const double paid = DovraneTuitionUtils::paid(current);
    const double discount = on ? DovraneTuitionUtils::calculateDiscountAmount(type, gross, value) : 0.0;
    if (on && gross <= 0)
        studentAccountRefuse(u"حدد قيمة القسط أولاً قبل إضافة الخصم"_s);
    if (const std::optional<QString> refusal = overpaidBy(current, on, type, value))
        studentAccountRefuse(*refusal);
    return {
        {u"tuitionDiscountEnabled"_s, on},
        {u"tuitionDiscountType"_s, on ? type : QString()},
        {u"tuitionDiscountValue"_s, on ? value : 0.0},
        {u"tuitionDiscountBaseAmount"_s, on ? gross : 0.0},
        {u"tuitionDiscountAppliedAmount"_s, on ? discount : 0.0},
        {u"tuitionDiscountNote"_s, on ? note.trimmed() : QString()},
        {u"tuitionRemaining"_s, std::max(0.0, gross - discount - paid)},
        {u"tuitionUpdatedAt"_s, studentAccountNow()},
    };
}

// Throws when the student does not exist, so callers never check against an empty record by
// mistake.
QCoro::Task<QVariantMap> StudentAccountService::currentRecord(QString studentId)
{
    const DocumentSnapshot snapshot =
        co_await NorvoFirestoreCompat::instance().collection(u"students"_s).doc(studentId).get();
    if (!snapshot.exists())
        throw NorvoError(u"سجل الطالب غير موجود"_s);
    co_return snapshot.data().value_or(QVariantMap());
}

// The update is built before the write, so a refusal leaves the document untouched, and only the
// fields named in it change.
QCoro::Task<> StudentAccountService::saveTuitionFee(QString studentId, double fee, bool approved, QString grade)
{
    const QVariantMap current = co_await currentRecord(studentId);
    const QVariantMap update = feeUpdate(current, fee, approved, grade);
    co_await NorvoFirestoreCompat::instance().collection(u"students"_s).doc(studentId).update(update);
}

// Returns the message to show when the discount would push the net fee below what was paid, or
// none when it fits. A discount that is off is not tested.
std::optional<QString> StudentAccountService::overpaidBy(const QVariantMap &current, bool on, const QString &type,
                                                         double value)
{
    if (!on)
        return std::nullopt;
    const double gross = DovraneTuitionUtils::grossFee(current);
    const double net = std::max(0.0, gross - DovraneTuitionUtils::calculateDiscountAmount(type, gross, value));
    const double paid = DovraneTuitionUtils::paid(current);
    // The margin absorbs rounding in the doubles: with a net fee of 900, a paid 900.004 passes,
    // while 950 is refused and the message names 50.
    if (paid <= net + 0.005)
        return std::nullopt;
    return u"لا يمكن تطبيق هذا الخصم: المسدد يزيد على صافي القسط بمبلغ "_s + TuitionAccountsText::_money(paid - net)
           + u"، أعد هذا المبلغ أولاً"_s;
}

QCoro::Task<> StudentAccountService::saveDiscount(QString studentId, bool on, QString type, double value, QString note)
{
    // The checks on the record as stored now answer at once; the server holds the same ones under
    // the student's ledger lock and writes the discount with the totals.
    const QVariantMap current = co_await currentRecord(studentId);
    // Called only for its refusals; the returned fields are dropped because the server call below
    // does the writing.
    discountUpdate(current, on, type, value, note);
    QVariantMap arguments{{u"p_student_id"_s, studentId},
                          {u"p_enabled"_s, on},
                          {u"p_type"_s, on ? type : QString()},
                          {u"p_value"_s, value},
                          {u"p_note"_s, note.trimmed()}};
    co_await TuitionMoneyCall::run(u"norvo_tuition_set_discount_v1"_s, std::move(arguments));
}
