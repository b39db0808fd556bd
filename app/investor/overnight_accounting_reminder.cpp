/*
 * Looks for past days on which the accountant took in money with no matching delivery, asks about
 * the latest one and records the delivery on a yes. setArguments() schedules check() once; check()
 * works out the Scope from the profile, the preferences and the schools, reads the records and
 * passes them through balances() and dueDays(). A check that gets past the m_checked guard reports
 * its result through end(), unless the widget is destroyed while it waits. Each wait is therefore
 * followed by a test of a QPointer before members are used.
 */
#include "investor/overnight_accounting_reminder.h"

#include "accounting/dovrane_accountant_closings.h"
#include "services/auth_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kPreferences = u"dovrane_accounting_preferences"_s;

struct ReminderRecords
{
    QList<QVariantMap> payments;
    QList<QVariantMap> deletions;
    QList<QVariantMap> closings;
};

// The three collections, read at once and awaited together.
QCoro::Task<ReminderRecords> reminderRecords()
{
    QCoro::Task<QList<QVariantMap>> payments = NorvoDocumentStore::all(u"tuition_payments"_s);
    QCoro::Task<QList<QVariantMap>> deletions = NorvoDocumentStore::all(u"tuition_payment_deletions"_s);
    QCoro::Task<QList<QVariantMap>> closings = NorvoDocumentStore::all(DovraneAccountantClosings::collection);
    ReminderRecords records;
    // A failure of any of the three reads is thrown from here, so the caller gets either complete
    // records or an exception, not a partial sum.
    records.payments = co_await std::move(payments);
    records.deletions = co_await std::move(deletions);
    records.closings = co_await std::move(closings);
    co_return records;
}

// The first field when it holds a value, else the second, as a stored time.
std::optional<QDateTime> reminderTimeOf(const QVariantMap &record, const QString &field, const QString &fallback)
{
    QVariant value = record.value(field);
    // The fallback replaces only a missing or null value. A value that is present is the one
    // handed to storedTime(), whatever comes of it.
    if (!value.isValid() || value.isNull())
        value = record.value(fallback);
    return DovraneAccountantClosings::storedTime(value);
}

// A record counts for the accountant when it names nobody, the accountant, or (as payments of a
// school with payment settings do) one of the scoped schools as its accountant.
bool reminderCountsFor(const _OvernightAccountingReminder::Scope &scope, const QString &person,
                       const QString &recordAccountant)
{
    // With accountant u1 and scoped school s1, a record naming nobody, u1 or, as its accountant,
    // s1 counts; one naming u2 does not.
    if (person.isEmpty() || person == scope.accountantId)
        return true;
    return !recordAccountant.isEmpty() && scope.schoolIds.contains(recordAccountant);
}

// Adds the record's amount (sign +1 or -1) to the day its time carries, when that time is before
// midnight.
void reminderBook(QMap<QString, double> &balances, const std::optional<QDateTime> &time, const QDateTime &midnight,
                  double amount)
{
    // Records without a usable time are left out. The comparison is strict: a payment a minute
    // before midnight counts, while one at midnight itself belongs to the new day and does not.
    if (!time || !(*time < midnight))
        return;
    // A day not met before starts at 0. The key's year-month-day form makes text order the same as
    // date order, which dueDays() relies on.
    balances[time->date().toString(u"yyyy-MM-dd"_s)] += amount;
}

QString reminderError(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

_OvernightAccountingReminder::_OvernightAccountingReminder(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"overnightAccountingReminder"_s);
    // It takes no room in the home's list.
    setFixedSize(0, 0);
    setVisible(false);
}

_OvernightAccountingReminder::~_OvernightAccountingReminder() = default;

void _OvernightAccountingReminder::setArguments(QList<QVariantMap> schools, QString activeSchoolId,
                                                QString investorKey)
{
    m_schools = std::move(schools);
    m_activeSchoolId = std::move(activeSchoolId);
    m_investorKey = std::move(investorKey);
    // Later calls only replace the arguments. check() works with those set when it starts, so
    // calls made before the timer fires still take effect.
    if (m_scheduled)
        return;
    m_scheduled = true;
    // After the home has laid out the list that holds it, not inside the rebuild.
    QTimer::singleShot(0, this, [this] { QCoro::connect(check(), this, [] {}); });
}

void _OvernightAccountingReminder::end(Outcome outcome)
{
    // Stored before the signal, so a listener already finds the new outcome.
    m_outcome = outcome;
    emit checkEnded();
}

QMap<QString, double> _OvernightAccountingReminder::balances(const Scope &scope, const QList<QVariantMap> &payments,
                                                             const QList<QVariantMap> &deletions,
                                                             const QList<QVariantMap> &closings,
                                                             const QDateTime &midnight)
{
    // Each day adds up payments minus deletions minus deliveries: payments of 100 and 50, a
    // deletion of 20 and a delivery of 130 leave 0.
    QMap<QString, double> days;
    for (const QVariantMap &payment : payments) {
        if (!scope.schoolIds.contains(RecordText::of(payment, u"schoolId"_s)))
            continue;
        const QString accountant = RecordText::of(payment, u"accountantId"_s);
        // A payment has a single person field, so the same id serves as person and as record
        // accountant.
        if (!reminderCountsFor(scope, accountant, accountant))
            continue;
        reminderBook(days, reminderTimeOf(payment, u"paymentDate"_s, u"createdAt"_s), midnight,
                     AccountingProfile::amount(payment.value(u"amount"_s)));
    }
    for (const QVariantMap &deletion : deletions) {
        if (!scope.schoolIds.contains(RecordText::of(deletion, u"schoolId"_s)))
            continue;
        // Who deleted it, else whose payment it was; the payment's own accountant decides as for
        // the payment itself.
        const QString person = RecordText::first(deletion, {u"deletedByUid"_s, u"accountantId"_s});
        if (!reminderCountsFor(scope, person, RecordText::of(deletion, u"accountantId"_s)))
            continue;
        // Booked on the day of the deletion, not of the payment: 100 paid on Monday and deleted on
        // Tuesday gives +100 for Monday and -100 for Tuesday.
        reminderBook(days, reminderTimeOf(deletion, u"deletedAt"_s, u"createdAt"_s), midnight,
                     -AccountingProfile::amount(deletion.value(u"amount"_s)));
    }
    for (const QVariantMap &closing : closings) {
        const QVariant delivered = closing.value(u"delivered"_s);
        // The type is tested first because toBool() would also turn a number 1 or the text "true"
        // into a yes; only a stored boolean true counts.
        if (delivered.typeId() != QMetaType::Bool || !delivered.toBool())
            continue;
        // The text is used as the day's key as it stands, so a closing meets the booked amounts
        // only when it is written in the same year-month-day form as in reminderBook().
        const QString date = RecordText::of(closing, u"date"_s).trimmed();
        if (date.isEmpty())
            continue;
        // The accountant's own hand-overs, and those the day book counts for a scoped school.
        bool counts = RecordText::of(closing, u"accountantId"_s) == scope.accountantId;
        // Stops at the first school that matches. schoolNames runs parallel to schoolIds, and
        // value() gives an empty name where the list is shorter.
        for (qsizetype i = 0; !counts && i < scope.schoolIds.size(); ++i)
            counts = DovraneAccountantClosings::belongsToSchool(closing, scope.schoolIds.at(i),
                                                                scope.schoolNames.value(i));
        if (counts)
            days[date] -= AccountingProfile::amount(closing.value(u"deliveredAmount"_s));
    }
    return days;
}

QStringList _OvernightAccountingReminder::dueDays(const QMap<QString, double> &balances)
{
    QStringList days;
    for (auto it = balances.cbegin(); it != balances.cend(); ++it) {
        // Strictly above: a balance equal to the threshold, or below it through deletions or
        // deliveries, is not due.
        if (it.value() > threshold)
            days.append(it.key());
    }
    // The map hands out its days oldest first; this puts the newest first, where check() takes it.
    std::sort(days.begin(), days.end(), std::greater<>());
    return days;
}

QCoro::Task<> _OvernightAccountingReminder::check()
{
    QPointer self(this);
    // Counts calls, including those that return at the next line.
    ++m_checksStarted;
    if (m_checked)
        co_return;
    if (m_schools.isEmpty()) {
        // Not again for this reminder, whatever list comes later.
        m_checked = true;
        end(Outcome::Skipped);
        co_return;
    }
    // Set before the first wait: a second call meanwhile returns at once.
    m_checked = true;
    // Copied because setArguments() may replace the members during a wait; the scope and the
    // closing have to come from the same schools and key.
    const QList<QVariantMap> schools = m_schools;
    const QString active = m_activeSchoolId.trimmed();
    const QString investorKey = m_investorKey;

    std::optional<QVariantMap> signedIn;
    auto profileRead = AuthService::myProfile();
    try {
        signedIn = co_await std::move(profileRead);
    } catch (const std::exception &error) {
        qDebug().noquote() << "_OvernightAccountingReminder:" << reminderError(error);
    }
    if (!self)
        co_return;
    // A failed profile read ends up here as an empty profile, so it leads to Skipped just like
    // having nobody signed in, and not to Failed.
    const QVariantMap profile = signedIn.value_or(QVariantMap());
    const QString userId = RecordText::first(profile, {u"uid"_s, u"_docId"_s});
    if (userId.isEmpty()) {
        end(Outcome::Skipped);
        co_return;
    }

    QString accountantId = userId;
    QString accountantName = RecordText::first(profile, {u"fullName"_s, u"name"_s}, u"المحاسب"_s);
    std::optional<QVariantMap> preferences;
    auto preferencesRead = NorvoDocumentStore::get(kPreferences, userId);
    try {
        preferences = co_await std::move(preferencesRead);
    } catch (const std::exception &error) {
        // Without them the accountant is the signed-in user.
        qDebug().noquote() << "_OvernightAccountingReminder:" << reminderError(error);
    }
    if (!self)
        co_return;
    // Id and name are replaced independently: a blank one in the preferences leaves the value from
    // the profile in place.
    if (preferences) {
        const QString id = RecordText::of(*preferences, u"accountantId"_s).trimmed();
        if (!id.isEmpty())
            accountantId = id;
        const QString name = RecordText::of(*preferences, u"accountantName"_s).trimmed();
        if (!name.isEmpty())
            accountantName = name;
    }

    Scope scope;
    scope.accountantId = accountantId;
    // An active school narrows the scope to itself. Its name stays empty when the school is not in
    // the list, but it is still added, so that ids and names keep the same positions.
    if (!active.isEmpty()) {
        scope.schoolIds = {active};
        QString name;
        for (const QVariantMap &school : schools) {
            if (RecordText::documentId(school) == active) {
                name = RecordText::of(school, u"name"_s);
                break;
            }
        }
        scope.schoolNames = {name};
    } else {
        for (const QVariantMap &school : schools) {
            const QString id = RecordText::documentId(school);
            // Skips a repeated school in both lists at once, which keeps each name at the index of
            // its id.
            if (scope.schoolIds.contains(id))
                continue;
            scope.schoolIds.append(id);
            scope.schoolNames.append(RecordText::of(school, u"name"_s));
        }
    }

    ReminderRecords records;
    auto recordsRead = reminderRecords();
    try {
        records = co_await std::move(recordsRead);
    } catch (const std::exception &error) {
        // Without all the records no balance can be trusted, so the check ends before any question
        // is asked.
        qDebug().noquote() << "_OvernightAccountingReminder:" << reminderError(error);
        if (self)
            end(Outcome::Failed);
        co_return;
    }
    if (!self)
        co_return;

    // Start of the current local day, taken after the reads: if they run past midnight, the day
    // that has just ended is included.
    const QDateTime midnight(NorvoClock::now().toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
    const QMap<QString, double> days = balances(scope, records.payments, records.deletions, records.closings, midnight);
    const QStringList due = dueDays(days);
    if (due.isEmpty()) {
        end(Outcome::NothingDue);
        co_return;
    }

    // Only the latest day: earlier ones come up at a later home, once this one is settled.
    const QString day = due.first();
    const QList<NorvoDialogs::Button> buttons{
        {.text = u"لم يتم التسليم"_s, .value = false, .objectName = u"overnightReminderNotDelivered"_s},
        {.text = u"تم التسليم"_s, .value = true, .primary = true, .objectName = u"overnightReminderDelivered"_s},
    };
    const QString text = u"يوجد مبلغ من يوم "_s + day + u" لم يُسجّل كتسليم للمؤسسة. هل قمت بالتسليم؟"_s;
    // The question stays open for as long as the user takes, so the widget may be gone when the
    // answer arrives.
    auto asked = NorvoDialogs::ask(this, u"تنبيه السجل اليومي"_s, text, buttons, u"overnightReminderDialog"_s);
    const QVariant answer = co_await std::move(asked);
    if (!self)
        co_return;
    // Anything that does not read as true counts as no. Nothing is written, the day stays due, and
    // as m_checked remains set this widget does not ask again.
    if (!answer.toBool()) {
        end(Outcome::Declined);
        co_return;
    }

    QString schoolName;
    for (const QVariantMap &school : schools) {
        if (RecordText::documentId(school) == active) {
            schoolName = RecordText::of(school, u"name"_s);
            break;
        }
    }
    // With an active school, its id stands in accountantId, the same form reminderCountsFor()
    // accepts on payments; otherwise the accountant's id goes there, which balances() matches
    // directly. The amount is the day's whole balance, so once this closing is counted, a day at
    // 120 comes to 0. The flag must be a real boolean, or balances() would pass over it.
    const QVariantMap closing{
        {u"accountantId"_s, active.isEmpty() ? accountantId : active},
        {u"accountantName"_s, accountantName},
        {u"schoolId"_s, active},
        {u"schoolName"_s, schoolName},
        {u"date"_s, day},
        {u"deliveredAmount"_s, double(days.value(day))},
        {u"delivered"_s, true},
        {u"deliveredAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
        {u"investorKey"_s, investorKey},
        {u"confirmedNextDay"_s, true},
    };
    // A new document under the clock's id, written whole.
    const DocumentReference record = NorvoFirestoreCompat::instance().collection(DovraneAccountantClosings::collection).doc();
    auto written = record.set(closing);
    try {
        co_await std::move(written);
    } catch (const std::exception &error) {
        // The day is not marked as delivered when the write fails; the outcome tells the listener,
        // and no success bar appears.
        qDebug().noquote() << "_OvernightAccountingReminder:" << reminderError(error);
        if (self)
            end(Outcome::Failed);
        co_return;
    }
    if (!self)
        co_return;
    NorvoSnackBar::show(this, u"تم تثبيت التسليم السابق وبدأ سجل اليوم الجديد"_s, barMs);
    end(Outcome::Delivered);
}
