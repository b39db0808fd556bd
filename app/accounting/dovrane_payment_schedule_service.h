#pragma once

#include "services/norvo_error.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One school's payment settings as the settings screen shows and saves them.
struct DovranePaymentSchedule
{
    QList<QDateTime> dates;             // instalment due dates, ascending, local time
    QStringList gradeNames;             // the school's grades and the graded fees' names, in grade order
    QMap<QString, double> feesByGrade;  // approved yearly fees above 0, by grade name
    QString accountantName;
    QString a4Orientation = QStringLiteral("portrait");
    QString a5Orientation = QStringLiteral("landscape");
};

// Fees by grade name in the order the screen lists them (a later name wins a shared key).
using DovraneGradeFees = QList<QPair<QString, double>>;

// The re-pricing stopped at a student's failed write: the students before it keep their new fees.
class DovraneRepricingError : public NorvoError
{
public:
    DovraneRepricingError(QString message, int written) : NorvoError(std::move(message)), m_written(written) {}
    // Students written before the failure.
    int written() const { return m_written; }

private:
    int m_written;
};

// The settings record of each school (dovrane_payment_schedules/<school id>), which the accounts,
// the receipts, the day book and the student portal read, and the re-pricing of the school's
// students from its approved grade fees.
class DovranePaymentScheduleService
{
public:
    static const QString collection;    // "dovrane_payment_schedules"
    static const QString accountantRequired;

    // The stored settings merged with the school's grades; a missing record reads as empty.
    // Read failures reach the caller.
    static QCoro::Task<DovranePaymentSchedule> load(QString schoolId);
    // Writes the settings record (merged) with the given fees only; refuses a blank accountant name
    // with accountantRequired and writes nothing then.
    static QCoro::Task<> saveSettings(QString schoolId, QString schoolName, DovranePaymentSchedule settings,
                                      DovraneGradeFees fees);
    // Re-prices every student of the school whose fee was not set by hand and whose grade has a
    // fee; the number written. A failed write throws DovraneRepricingError with the count so far.
    static QCoro::Task<int> applyGradeTuitionToStudents(QString schoolId, DovraneGradeFees fees);

    // The typed fees worth keeping: "," removed, a number above 0; in the order given.
    static DovraneGradeFees keptFees(const QList<QPair<QString, QString>> &typed);
    // The distinct fees, ascending.
    static QList<double> tuitionOptions(const DovraneGradeFees &fees);
    // The key matching a student's grade to a fee: trimmed, without diacritics and tatweel, one
    // alef, yeh, waw and heh form, single blanks. Folds more than the grade-order key does
    // (ؤ, ئ and ة too), as the accountants type grade names many ways.
    static QString normalizeGradeName(const QString &name);
    // A stored due date: a stored time, a date-time, or an ISO-8601 text; invalid when none.
    static QDateTime dueDateOf(const QVariant &value);

private:
    DovranePaymentScheduleService() = delete;
};
