/*
 * Records incoming and outgoing payments of people under an investor key, and notifies the
 * monitors of that key. Deleting leaves the entry's document alone: it writes a separate record
 * under the same id, and personEntries hides the entries so marked. Totals therefore belong on the
 * list personEntries returns, since totalsOf does no filtering. Archiving and restoring a person
 * only change fields of the person's document, not the entries. Notices are a separate call that
 * logs its errors, so a failed notice does not undo a stored payment.
 */
#include "accounting/investor_payment_ledger_service.h"

#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

const QString InvestorPaymentLedgerService::kPeople = u"investor_payment_people"_s;
const QString InvestorPaymentLedgerService::kEntries = u"investor_payment_entries"_s;
const QString InvestorPaymentLedgerService::kDeletions = u"investor_payment_entry_deletions"_s;
const QString InvestorPaymentLedgerService::kNoticeType = u"investorPaymentRegistry"_s;

namespace {

QVariant ledgerServerTime()
{
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

// A whole amount goes out as an integer: 1,500,000 typed is stored as 1500000, not 1500000.0.
QVariant ledgerNumber(double value)
{
    // The cast happens only below 9e15, inside the range where a double holds whole numbers
    // exactly. 1500000.5 stays a double, as do NaN and infinity.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
        return QVariant(qint64(value));
    return QVariant(value);
}

QString ledgerTypeWord(const QString &type)
{
    // Any word other than "received" reads as outgoing, the same split addEntry and totalsOf make.
    return type == u"received"_s ? u"وارد"_s : u"صادر"_s;
}

} // namespace

double InvestorPaymentLedgerService::amountOf(const QVariant &value)
{
    return AccountingProfile::amount(value);
}

QDateTime InvestorPaymentLedgerService::dateOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate().toLocalTime();
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime().toLocalTime();
    if (value.typeId() == QMetaType::QString) {
        if (const auto parsed = Timestamp::parse(value.toString().trimmed()))
            return parsed->toDate().toLocalTime();
    }
    // An absent or unreadable date becomes the current moment, so the entry stays in the list and
    // sorts as if made now.
    return NorvoClock::now().toLocalTime();
}

std::optional<double> InvestorPaymentLedgerService::typedAmount(QString typed)
{
    // The text was passed by value, so stripping the commas leaves the caller's string as it was;
    // "1,500,000" gives 1500000.
    const std::optional<double> amount = NorvoTypedNumber::decimal(typed.remove(u',').trimmed());
    if (!amount || !std::isfinite(*amount) || !(*amount > 0))
        return std::nullopt;
    return amount;
}

QSet<QString> InvestorPaymentLedgerService::deletedIds(const QList<NorvoDoc> &deletions, const QString &personId)
{
    QSet<QString> ids;
    for (const NorvoDoc &record : deletions) {
        if (RecordText::of(record.data, u"personId"_s) != personId)
            continue;
        // Without a deletedEntryId the document's own id is used, which comes to the same because
        // deleteEntry files the record under the entry's id. A value that is present but empty
        // hides nothing.
        const QVariant named = record.data.value(u"deletedEntryId"_s);
        const QString id = named.isNull() ? record.id : RecordText::of(named);
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids;
}

QList<NorvoDoc> InvestorPaymentLedgerService::personEntries(const QList<NorvoDoc> &entries,
                                                            const QList<NorvoDoc> &deletions, const QString &personId)
{
    const QSet<QString> hidden = deletedIds(deletions, personId);
    // Each date is worked out once, before sorting. dateOf can answer with the current time, so
    // calling it inside the comparison would give one entry changing values and break the
    // consistent order the sort depends on.
    QList<std::pair<QDateTime, NorvoDoc>> dated;
    for (const NorvoDoc &entry : entries) {
        if (RecordText::of(entry.data, u"personId"_s) != personId || hidden.contains(entry.id))
            continue;
        dated.append({dateOf(entry.data.value(u"paymentDate"_s)), entry});
    }
    // Newest first. addEntry sets payments to noon, so entries of one day tie, and the stable sort
    // leaves them in the order they came in.
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<NorvoDoc> out;
    out.reserve(dated.size());
    for (const auto &item : std::as_const(dated))
        out.append(item.second);
    return out;
}

InvestorLedgerTotals InvestorPaymentLedgerService::totalsOf(const QList<NorvoDoc> &entries)
{
    InvestorLedgerTotals totals;
    for (const NorvoDoc &entry : entries) {
        const double amount = amountOf(entry.data.value(u"amount"_s));
        // A missing or unknown type counts as expense: 500 received, 200 expense and 100 untyped
        // give 500 received and 300 expense.
        if (RecordText::of(entry.data, u"type"_s) == u"received"_s)
            totals.received += amount;
        else
            totals.expense += amount;
    }
    return totals;
}

QCoro::Task<QString> InvestorPaymentLedgerService::addPerson(QString investorKey, QString name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw NorvoError(u"اكتب اسم الشخص"_s);
    const QVariantMap person{
        {u"investorKey"_s, investorKey},
        {u"name"_s, trimmed},
        {u"isActive"_s, true},
        {u"createdAt"_s, ledgerServerTime()},
        {u"updatedAt"_s, ledgerServerTime()},
    };
    const DocumentReference added = co_await NorvoFirestoreCompat::instance().collection(kPeople).add(person);
    co_return added.id();
}

QCoro::Task<> InvestorPaymentLedgerService::restorePerson(QString personId)
{
    // archivedAt is overwritten with an explicit null, because a field left out of an update would
    // keep the old archive time.
    const QVariantMap change{
        {u"isActive"_s, true},
        {u"archivedAt"_s, QVariant::fromValue(nullptr)},
        {u"updatedAt"_s, ledgerServerTime()},
    };
    co_await NorvoFirestoreCompat::instance().collection(kPeople).doc(personId).update(change);
}

QCoro::Task<bool> InvestorPaymentLedgerService::archivePerson(QString personId)
{
    const DocumentReference person = NorvoFirestoreCompat::instance().collection(kPeople).doc(personId);
    const QVariantMap change{
        {u"isActive"_s, false},
        {u"archivedAt"_s, ledgerServerTime()},
        {u"updatedAt"_s, ledgerServerTime()},
    };
    co_await person.update(change);
    // Read back after the update, so true means the stored person is inactive and not merely that
    // the change was sent.
    const DocumentSnapshot stored = co_await person.get();
    co_return stored.exists() && RecordText::isFalse(stored.data().value_or(QVariantMap()), u"isActive"_s);
}

QCoro::Task<QString> InvestorPaymentLedgerService::addEntry(InvestorLedgerEntryInput entry)
{
    const QString note = entry.note.trimmed();
    // The finite test is needed as well, since infinity would pass the comparison with 0. Amount,
    // note and day are checked in that order, and the first failure decides the message.
    if (!std::isfinite(entry.amount) || !(entry.amount > 0))
        throw NorvoError(u"أدخل مبلغاً أكبر من صفر"_s);
    if (note.isEmpty())
        throw NorvoError(u"اكتب البيان / سبب العملية"_s);
    if (!entry.day.isValid())
        throw NorvoError(u"اختر تاريخ العملية"_s);
    // Noon helps the chosen day survive a change of time zone: 12:00 at UTC+3 is 09:00 UTC on the
    // same date, whereas local midnight would fall on the day before.
    const QDateTime noon(entry.day, QTime(12, 0), Qt::LocalTime);
    const QVariantMap record{
        {u"investorKey"_s, entry.investorKey},
        {u"personId"_s, entry.personId},
        {u"personName"_s, entry.personName},
        {u"type"_s, entry.type == u"received"_s ? u"received"_s : u"expense"_s},
        {u"amount"_s, ledgerNumber(entry.amount)},
        {u"note"_s, note},
        {u"paymentDate"_s, QVariant::fromValue(Timestamp::fromDate(noon))},
        {u"createdAt"_s, ledgerServerTime()},
    };
    const DocumentReference added = co_await NorvoFirestoreCompat::instance().collection(kEntries).add(record);
    co_return added.id();
}

QCoro::Task<> InvestorPaymentLedgerService::deleteEntry(QString investorKey, QString personId, QString personName,
                                                        NorvoDoc entry)
{
    if (entry.id.trimmed().isEmpty())
        throw NorvoError(u"العملية بلا معرّف"_s);
    // The default covers a missing type; the emptiness check at entryType below covers one stored
    // as empty text.
    const QString type = RecordText::of(entry.data, u"type"_s, u"expense"_s);
    const QVariantMap record{
        {u"investorKey"_s, investorKey},
        {u"personId"_s, personId},
        {u"personName"_s, personName},
        {u"deletedEntryId"_s, entry.id},
        {u"entryType"_s, type.isEmpty() ? u"expense"_s : type},
        {u"amount"_s, ledgerNumber(amountOf(entry.data.value(u"amount"_s)))},
        {u"note"_s, RecordText::of(entry.data, u"note"_s, QString())},
        {u"deletedAt"_s, ledgerServerTime()},
    };
    // With the entry's id as document name, a repeated deletion overwrites the same record instead
    // of adding another.
    co_await NorvoFirestoreCompat::instance().collection(kDeletions).doc(entry.id).set(record);
}

QCoro::Task<int> InvestorPaymentLedgerService::notifyMonitors(InvestorLedgerNotice notice)
{
    int written = 0;
    try {
        const QVariantMap ofDepartment{{u"monitorInvestorId"_s, notice.investorKey}};
        const QList<QVariantMap> monitors = co_await NorvoDocumentStore::where(u"users"_s, ofDepartment);
        const QString title = notice.action + u" - السجل المالي"_s;
        const QString message = ledgerTypeWord(notice.type) + u" بقيمة "_s + AccountingProfile::money(notice.amount, {})
                                + u" د.ع للشخص "_s + notice.personName + u". البيان: "_s + notice.note;
        const CollectionReference notifications = NorvoFirestoreCompat::instance().collection(u"notifications"_s);
        for (const QVariantMap &monitor : monitors) {
            if (RecordText::isFalse(monitor, u"isActive"_s))
                continue;
            const QString uid = RecordText::documentId(monitor);
            if (uid.isEmpty())
                continue;
            // Made for each monitor, not once per payment, and shared by the notification document
            // and its push so that the two can be matched.
            const QString eventId = u"investorLedger_"_s + QString::number(NorvoClock::uniqueMicroseconds()) + u'_'
                                    + notice.personId;
            const QVariantMap record{
                {u"userUid"_s, uid},
                {u"monitorUid"_s, uid},
                {u"investorKey"_s, notice.investorKey},
                {u"personId"_s, notice.personId},
                {u"personName"_s, notice.personName},
                {u"entryType"_s, notice.type},
                {u"amount"_s, ledgerNumber(notice.amount)},
                {u"note"_s, notice.note},
                {u"title"_s, title},
                {u"message"_s, message},
                {u"type"_s, kNoticeType},
                {u"eventId"_s, eventId},
                {u"isRead"_s, false},
                {u"createdAt"_s, ledgerServerTime()},
            };
            co_await notifications.add(record);
            // Counted once the notification document is added and before the push, so a failed
            // push does not lower the result.
            ++written;

            const QVariantMap data{
                {u"type"_s, kNoticeType},
                {u"eventId"_s, eventId},
                {u"investorKey"_s, notice.investorKey},
                {u"personId"_s, notice.personId},
            };
            // A failed push is logged here and the loop goes on; left to the outer handler, it
            // would end the notices for the monitors still to come.
            try {
                co_await NorvoPushSender::toUser(uid, title, message, data);
            } catch (const std::exception &e) {
                qDebug().noquote() << "InvestorPaymentLedgerService:" << u"push to "_s + uid + u" failed: "_s
                                          + NorvoWidgetKit::errorText(e);
            }
        }
    } catch (const std::exception &e) {
        // A failed lookup or notification write ends the loop, yet the count so far is returned:
        // if the third of five adds fails, the result is 2.
        qDebug().noquote() << "InvestorPaymentLedgerService:" << u"notices stopped: "_s + NorvoWidgetKit::errorText(e);
    }
    co_return written;
}
