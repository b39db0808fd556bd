#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

// The one rule for a student's paid total (tuitionPaid) after a change: the sum of the student's
// payments minus the sum of its refunds, never below 0, plus the opening balance imported from
// before the school used the system (legacyImportedTuitionPaid), which no payment document holds.
// Amounts are read leniently.
class TuitionPaidTotals
{
public:
    static double of(const QList<QVariantMap> &payments, const QList<QVariantMap> &refunds,
                     const QVariantMap &student);
    // The lenient sum of the records' amount fields.
    static double sumOfAmounts(const QList<QVariantMap> &records);
    // The imported opening balance of the student record; 0 when absent or unreadable.
    static double legacyImported(const QVariantMap &student);
    // The total from fresh reads of the student record, its payments and its refunds.
    static QCoro::Task<double> recompute(QString studentId);

private:
    TuitionPaidTotals() = delete;
};
