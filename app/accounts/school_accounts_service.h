#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// A school's payment settings as the accounts screens read them: the approved yearly fee of each
// grade and the older fee values that are not tied to a grade.
struct SchoolFeeSchedule
{
    QList<QPair<QString, QVariant>> tuitionByGrade; // in stored order
    QList<double> olderValues;                     // tuitionOptions above 0

    // The first value above 0 whose key names the grade (compared by the accounts name
    // normalisation: hamza forms, vowel marks and spacing do not count); 0 when none.
    double approvedFor(const QString &grade) const;
};

// Shared readings of the school accounts screens: who waits for the manager, the school's defined
// grades and its approved fees. Only reads.
class SchoolAccountsService
{
public:
    // "pending_manager" or "returned_to_accounts" (trimmed), or pendingManagerAssignment true.
    static bool _isPendingStudent(const QVariantMap &student);
    static bool _isReturnedStudent(const QVariantMap &student);
    // The boolean true only (a stored text "true" is not).
    static bool isTrue(const QVariantMap &record, const QString &key);

    // The school's grade names (header rows, or rows without a subject), trimmed, once each, in
    // the shared grade order; empty for a blank school id or a failed read.
    static QCoro::Task<QStringList> _loadDefinedGrades(QString schoolId);

    // dovrane_payment_schedules/<school id>; an empty schedule when the id is blank, the document
    // is missing or the read fails.
    static QCoro::Task<SchoolFeeSchedule> readFeeSchedule(QString schoolId);
    // The grade's approved fee at the school; 0 when there is none or the read fails.
    static QCoro::Task<double> _approvedTuitionForGrade(QString schoolId, QString gradeName);

private:
    SchoolAccountsService() = delete;
};
