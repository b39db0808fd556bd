#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

// Reminds a student who still owes tuition that a payment is due: one notice in the student's
// notices and, when the student has a sign-in account, a push to its devices.
class DovranePaymentReminderService
{
public:
    static inline const QString kType = QStringLiteral("dovranePaymentReminder");

    // The net fee is above 0 and the paid total (a number, else its text read as one) below it.
    static bool needsPayment(const QVariantMap &student);

    // True once the notice is written; false, with nothing read or written, for a student who needs
    // no payment or an empty student id. A failed notice write is thrown; a failed push is only
    // logged.
    static QCoro::Task<bool> send(QDateTime dueDate, QString schoolId, QString schoolName, QVariantMap student,
                                  QString studentId);

    // The user id the push service knows for a student's sign-in row (its document id given):
    // its uid, else the document id unless it is an older "student_" id, else its userUid.
    static QString _pushTargetOf(const QVariantMap &row, const QString &rowId);

private:
    DovranePaymentReminderService() = delete;
};
