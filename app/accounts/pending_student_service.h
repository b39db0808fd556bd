#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <exception>

// The students the accounts department registers and hands to the school manager: adding them,
// correcting and resubmitting them, deleting them while no money is held, and bringing back a
// student whom a manager deleted. Refusals the user must read as they are carry the code
// PendingStudentService::kRefused; any other failure is shown after the caller's own prefix.
class PendingStudentService
{
public:
    static inline const QString kRefused = QStringLiteral("refused");

    struct NewStudent
    {
        QString schoolId;
        QString schoolName;
        QString gradeName;
        QString name;
        QString phone;
        QString address;
    };

    struct Edit
    {
        QString name;
        QString gradeName;
        QString phone;
        QString address;
    };

    // Whether the deletion may go on, and what its confirmation says.
    struct Deletion
    {
        QString name;
        double unsettled = 0;
        bool hasRefunds = false;
    };

    // The class a deleted student goes back to (each trimmed; empty when unknown).
    struct PreviousClass
    {
        QString gradeId;
        QString gradeName;
        QString sectionId;
        QString sectionName;
        bool isEmpty() const
        {
            return gradeId.isEmpty() && gradeName.isEmpty() && sectionId.isEmpty() && sectionName.isEmpty();
        }
    };

    // The bar's text of a failure: a refusal alone, anything else after the action's prefix.
    static QString messageOf(const std::exception &error, const QString &prefix);

    // Trimmed, every run of white space one blank.
    static QString cleanName(const QString &name);

    // A student of the list (not deleted) of the same normalised name in the same normalised grade.
    static bool hasDuplicate(const QList<QVariantMap> &schoolStudents, const QString &name, const QString &gradeName);

    // The record of a new pending student; the creator from the profile (uid, else the signed-in
    // user id; fullName, else name, else username).
    static QVariantMap newRecord(const NewStudent &student, double approvedFee, const QVariantMap &profile,
                                 const QString &signedInUid);

    // Checks the name, the address and the school's students, and adds the record; returns the
    // approved fee the student got (0: none). Nothing is written before the final add.
    static QCoro::Task<double> add(NewStudent student);

    // The fields an edit writes into the record as the screen showed it, with the new grade's
    // approved fee for a re-pricing.
    static QVariantMap editFields(const QVariantMap &record, const Edit &edit, double newGradeFee);
    // Whether the edit moves the fee to the new grade: the grade changes, nothing is paid and the
    // fee was not typed by hand.
    static bool repricesFor(const QVariantMap &record, const QString &gradeName);
    // Validates, updates the student and then its sign-in accounts. The record decides whether the
    // student was returned (a resubmission).
    static QCoro::Task<> saveEdit(QString studentId, QVariantMap record, QString schoolId, Edit edit);

    // Reads the student again and refuses (kRefused) one placed meanwhile or holding unsettled
    // money; "سجل الطالب غير موجود" for a removed one.
    static QCoro::Task<Deletion> checkDeletion(QString studentId);
    // Checks again and removes the student, deactivating its sign-in accounts in the same batch:
    // a failure leaves both as they were. Payments and refunds stay.
    static QCoro::Task<> removePending(QString studentId);

    static PreviousClass previousClass(const QVariantMap &record);
    static QCoro::Task<> restore(QString studentId, PreviousClass previous);

private:
    PendingStudentService() = delete;
};
