#pragma once

#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// One teacher's salary payments, as the payroll's record groups them.
struct _TeacherSalarySummary
{
    QString teacherId;
    QString teacherName;
    QString schoolId;
    double total = 0;
    QList<NorvoDoc> payments;
};

// The total paid and the groups of one set of payments.
struct TeacherSalaryTotals
{
    double totalPaid = 0;
    QList<_TeacherSalarySummary> groups;
};

// A payment as the payment editor saves it.
struct TeacherSalaryPaymentInput
{
    QString investorKey;
    QString paymentId;           // empty for a new payment
    QString teacherId;
    int month = 0;
    QString typedAmount;
    QList<NorvoDoc> teachers;    // the payroll teachers the editor lists
    QList<NorvoDoc> payments;    // the department's payments when the editor opened
};

// The accounts department's teacher payroll: payroll teachers and the monthly salary payments made
// to them, each marked with the department's user key; the filling of payroll teachers from the
// teacher accounts of its schools, and the notice that tells a teacher to collect the salary.
class TeacherSalaryService
{
public:
    static const QString kTeachers;
    static const QString kPayments;
    static const QString kNoticeType;
    // Refusals of input (an amount, a month) carry this code; their message is for the user.
    static const QString kRefused;

    // A name as the payroll compares names: hamza forms, alif maqsura, ta marbuta and diacritics
    // folded, full stops dropped, white space collapsed, lower case.
    static QString _norm(const QString &name);
    // The synchronisation's key of a name: _norm, and a leading title doctor ("د ") dropped.
    static QString syncNameKey(const QString &name);
    // Equal after _norm, or a name longer than 5 code units contained in the other; never for a blank.
    static bool _sameTeacherName(const QString &a, const QString &b);
    // A users record of the school: its schoolId, an item of schoolIds or an assignment's schoolId;
    // every account belongs to the empty school id.
    static bool _userBelongsToSchool(const QVariantMap &user, const QString &schoolId);

    // A stored month: a number truncated, else its text as a whole number, else 0.
    static int _readMonth(const QVariant &value);
    // A stored amount: a number, else its text without commas as a number, else 0.
    static double _amount(const QVariant &value);
    // An amount shown, read as _amount reads it, as money text without a unit.
    static QString _money(const QVariant &value);
    // A typed salary: commas removed, trimmed, read as a number; nothing unless it is above 0.
    static std::optional<double> typedSalary(QString typed);

    // The documents whose investorKey, as text, is the key.
    static QList<NorvoDoc> _owned(const QList<NorvoDoc> &docs, const QString &investorKey);
    // Total paid and one group per teacher id in first-payment order, then sorted by teacher name
    // code unit by code unit. A payment without a teacher id counts in the total only.
    static TeacherSalaryTotals totalsOf(const QList<NorvoDoc> &payments);
    // The payroll teachers by name, code unit by code unit.
    static QList<NorvoDoc> sortedTeachers(QList<NorvoDoc> teachers);
    // The refusal of a second payment for the teacher and month, or an empty text.
    static QString duplicateMonthRefusal(const QList<NorvoDoc> &payments, const QString &editedId,
                                         const QString &teacherId, int month);

    // Adds a payroll teacher entry for every active teacher account at each of its schools among
    // schoolIds (not archived there), or updates the entry already linked to the account there or
    // made by hand under the same name. Throws on the first failure; earlier writes stay. The
    // number of writes.
    static QCoro::Task<int> syncTeachersFromAccounts(QString investorKey, QStringList schoolIds);

    // The teacher account of a payroll entry: the first of its account ids naming a teacher, else
    // the one teacher of the same name at its school, else the one teacher of the same name. Empty
    // when there is none or several match. Throws when the teacher accounts cannot be read.
    static QCoro::Task<QString> teacherAccountOf(QVariantMap entry);
    // Links the entry to the account (a failure is ignored), writes the notice to the teacher and
    // pushes it. Throws when the notice or the push fails (a notice written stays). The event id.
    static QCoro::Task<QString> sendSalaryPickupNotice(QString entryId, QVariantMap entry, QString accountId);

    // Adds (empty entryId) or updates a payroll teacher; other fields of an entry keep their value.
    // An empty name is refused.
    static QCoro::Task<> saveTeacher(QString investorKey, QString entryId, QString name, QString schoolId);
    // Adds or updates a payment through the server's save, which holds the one payment per
    // teacher and month when saves arrive at once. An amount not above 0, an unknown teacher, a
    // month outside 1..12 or a second payment for the teacher and month (among those given, or
    // recorded meanwhile) is refused (code kRefused), nothing written.
    static QCoro::Task<> savePayment(TeacherSalaryPaymentInput input);
    static QCoro::Task<> deleteTeacher(QString entryId);
    static QCoro::Task<> deletePayment(QString paymentId);

private:
    TeacherSalaryService() = delete;
};
