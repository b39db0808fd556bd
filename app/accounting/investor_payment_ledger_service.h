#pragma once

#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <optional>

// The received and paid-out sums of one person's live entries.
struct InvestorLedgerTotals
{
    double received = 0;
    double expense = 0;
    double net() const { return received - expense; }
};

// An entry as the ledger screen adds it.
struct InvestorLedgerEntryInput
{
    QString investorKey;
    QString personId;
    QString personName;
    QString type;        // "received" or "expense"
    double amount = 0;
    QString note;
    QDate day;
};

// What one announcement tells the department's supervisors.
struct InvestorLedgerNotice
{
    QString investorKey;
    QString personId;
    QString personName;
    QString action;      // "إضافة وارد", "حذف صادر", ...
    QString note;
    QString type;
    double amount = 0;
};

// The accounts department's cash ledger: people, entries (written once, never changed or removed)
// and the audit records that hide deleted entries, all marked with the department's user key; and
// the notices and pushes to the department's supervisors about every added or deleted entry.
class InvestorPaymentLedgerService
{
public:
    static const QString kPeople;
    static const QString kEntries;
    static const QString kDeletions;
    static const QString kNoticeType;

    // A stored amount: a number, else the number its text spells, else 0.
    static double amountOf(const QVariant &value);
    // A stored payment date as a local date-time, from a time value or its ISO-8601 text; the
    // current moment when it is missing or unreadable.
    static QDateTime dateOf(const QVariant &value);
    // A typed amount: every "," removed, trimmed, read as a number; nothing unless it is above 0.
    static std::optional<double> typedAmount(QString typed);

    // The ids the person's deletion records hide: each record's deletedEntryId, else its own id;
    // blanks hide nothing.
    static QSet<QString> deletedIds(const QList<NorvoDoc> &deletions, const QString &personId);
    // The person's live entries, newest payment date first.
    static QList<NorvoDoc> personEntries(const QList<NorvoDoc> &entries, const QList<NorvoDoc> &deletions,
                                         const QString &personId);
    // Received: the entries of type "received"; expense: every other entry.
    static InvestorLedgerTotals totalsOf(const QList<NorvoDoc> &entries);

    // Adds a current person; the new id. An empty name is refused with an Arabic message.
    static QCoro::Task<QString> addPerson(QString investorKey, QString name);
    static QCoro::Task<> restorePerson(QString personId);
    // Archives the person, then reads it back: true only when it is stored archived.
    static QCoro::Task<bool> archivePerson(QString personId);
    // Adds the entry (the day at 12:00 local time); the new id. An amount not above 0 or an empty
    // note is refused with an Arabic message, nothing written.
    static QCoro::Task<QString> addEntry(InvestorLedgerEntryInput entry);
    // Writes the audit record of the entry under the entry's id; the entry itself stays.
    static QCoro::Task<> deleteEntry(QString investorKey, QString personId, QString personName, NorvoDoc entry);

    // A notice and a push to every active supervisor of the department (users whose
    // monitorInvestorId is the key), in the order read. Never throws: a failed read or notice ends
    // it, a failed push only skips that push. The number of notices written.
    static QCoro::Task<int> notifyMonitors(InvestorLedgerNotice notice);

private:
    InvestorPaymentLedgerService() = delete;
};
