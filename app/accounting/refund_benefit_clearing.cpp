#include "accounting/refund_benefit_clearing.h"

#include "accounts/tuition_paid_totals.h"
#include "accounts/tuition_payment_change_service.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "tuition/dovrane_tuition_utils.h"
#include "utils/record_text.h"

#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kRefunds = u"tuition_payment_refunds"_s;
const QString kStudents = u"students"_s;
const QString kPayments = u"tuition_payments"_s;

// The refunds being cleared in this program right now.
QSet<QString> &clearingNow()
{
    static QSet<QString> ids;
    return ids;
}

// Releases the refund's claim however the flow ends.
class ClearingClaim
{
public:
    explicit ClearingClaim(QString id) : m_id(std::move(id)) { clearingNow().insert(m_id); }
    ~ClearingClaim() { clearingNow().remove(m_id); }
    ClearingClaim(const ClearingClaim &) = delete;
    ClearingClaim &operator=(const ClearingClaim &) = delete;

private:
    QString m_id;
};

// A whole amount goes out as an integer, so 500000 is stored as 500000 and not 500000.0.
QVariant clearingNumber(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
        return QVariant(qint64(value));
    return QVariant(value);
}

QVariant clearingTimeMarker()
{
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

bool clearingIsTrue(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The student's totals once the benefit no longer counts as paid: the refunds were read before the
// batch, so this refund still counts there with its old amount.
QVariantMap clearingStudentTotals(QVariantMap student, const QList<QVariantMap> &payments,
                                  const QList<QVariantMap> &refunds, double benefit)
{
    const double paid = std::max(0.0, TuitionPaidTotals::of(payments, refunds, student) - benefit);
    QVariantMap totals;
    totals.insert(u"tuitionPaid"_s, clearingNumber(paid));
    if (clearingIsTrue(student, u"tuitionDiscountEnabled"_s)) {
        const double base = DovraneTuitionUtils::amount(student.value(u"tuitionFee"_s));
        const double discount = DovraneTuitionUtils::calculateDiscountAmount(
            RecordText::of(student, u"tuitionDiscountType"_s), base,
            DovraneTuitionUtils::amount(student.value(u"tuitionDiscountValue"_s)));
        student.insert(u"tuitionDiscountBaseAmount"_s, base);
        student.insert(u"tuitionDiscountAppliedAmount"_s, discount);
        totals.insert(u"tuitionDiscountBaseAmount"_s, clearingNumber(base));
        totals.insert(u"tuitionDiscountAppliedAmount"_s, clearingNumber(discount));
    }
    totals.insert(u"tuitionRemaining"_s, clearingNumber(std::max(0.0, DovraneTuitionUtils::netFee(student) - paid)));
    totals.insert(u"tuitionUpdatedAt"_s, clearingTimeMarker());
    return totals;
}

} // namespace

QCoro::Task<RefundBenefitClearing::Outcome> RefundBenefitClearing::clear(QString refundId)
{
    const QString id = refundId.trimmed();
    if (id.isEmpty())
        throw NorvoError(u"تعذر تحديد عملية الاسترجاع"_s);
    if (clearingNow().contains(id))
        co_return Outcome::AlreadyCleared;
    const ClearingClaim claim(id);

    const std::optional<QVariantMap> stored = co_await NorvoDocumentStore::get(kRefunds, id);
    if (!stored)
        throw NorvoError(u"عملية الاسترجاع غير موجودة"_s);
    const QVariantMap refund = *stored;
    const double benefit = DovraneTuitionUtils::amount(refund.value(u"benefitAmount"_s));
    if (clearingIsTrue(refund, u"benefitCleared"_s) || !(benefit > 0))
        co_return Outcome::AlreadyCleared;

    const TuitionActingUser actor = co_await TuitionPaymentChangeService::actingUser();
    const QString studentId = RecordText::of(refund, u"studentId"_s).trimmed();

    std::optional<QVariantMap> student;
    QList<QVariantMap> payments;
    QList<QVariantMap> refunds;
    if (!studentId.isEmpty()) {
        student = co_await NorvoDocumentStore::get(kStudents, studentId);
        if (student) {
            QVariantMap byStudent;
            byStudent.insert(u"studentId"_s, studentId);
            payments = co_await NorvoDocumentStore::where(kPayments, byStudent);
            refunds = co_await NorvoDocumentStore::where(kRefunds, byStudent);
        }
    }

    QVariantMap cleared;
    cleared.insert(u"amount"_s, clearingNumber(DovraneTuitionUtils::amount(refund.value(u"amount"_s)) + benefit));
    cleared.insert(u"benefitAmount"_s, 0);
    cleared.insert(u"benefitCleared"_s, true);
    cleared.insert(u"benefitClearedAt"_s, clearingTimeMarker());
    cleared.insert(u"benefitClearedByUid"_s, actor.id);
    cleared.insert(u"benefitClearedByName"_s, actor.name);
    // A student id naming no record still clears the refund, marked so.
    cleared.insert(u"benefitClearedWithoutStudent"_s, !student.has_value());

    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    WriteBatch batch = db.batch();
    batch.update(db.collection(kRefunds).doc(id), cleared);
    if (student)
        batch.update(db.collection(kStudents).doc(studentId),
                     clearingStudentTotals(*student, payments, refunds, benefit));
    co_await batch.commit();
    co_return Outcome::Cleared;
}
