/*
 * Works out a student's paid total: recompute() reads the student record, the payments and the
 * refunds one after another, and of() does the arithmetic on them without storing the result.
 */
#include "accounts/tuition_paid_totals.h"

#include "services/norvo_document_store.h"
#include "tuition/dovrane_tuition_utils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

double TuitionPaidTotals::sumOfAmounts(const QList<QVariantMap> &records)
{
    double sum = 0;
    for (const QVariantMap &record : records)
        sum += DovraneTuitionUtils::amount(record.value(u"amount"_s));
    return sum;
}

double TuitionPaidTotals::legacyImported(const QVariantMap &student)
{
    return DovraneTuitionUtils::amount(student.value(u"legacyImportedTuitionPaid"_s));
}

double TuitionPaidTotals::of(const QList<QVariantMap> &payments, const QList<QVariantMap> &refunds,
                             const QVariantMap &student)
{
    // Floored before the opening balance is added, so excess refunds cannot eat into it: payments
    // of 100000, refunds of 120000 and an imported 50000 give 50000, not 30000.
    const double recorded = std::max(0.0, sumOfAmounts(payments) - sumOfAmounts(refunds));
    return std::max(0.0, recorded + legacyImported(student));
}

QCoro::Task<double> TuitionPaidTotals::recompute(QString studentId)
{
    const QString id = studentId.trimmed();
    // A missing student record counts as an empty one: the imported part is 0 and the payments
    // still add up.
    const QVariantMap student = (co_await NorvoDocumentStore::get(u"students"_s, id)).value_or(QVariantMap());
    QVariantMap byStudent;
    byStudent.insert(u"studentId"_s, id);
    const QList<QVariantMap> payments = co_await NorvoDocumentStore::where(u"tuition_payments"_s, byStudent);
    const QList<QVariantMap> refunds = co_await NorvoDocumentStore::where(u"tuition_payment_refunds"_s, byStudent);
    co_return of(payments, refunds, student);
}
