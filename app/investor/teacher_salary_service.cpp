/*
 * Holds the payroll rules that the screens share, and the reads and writes behind them. One part
 * is plain functions that interpret loosely typed records: names are normalised for comparison,
 * months and amounts are read from numbers or text, and payments are grouped into totals. The
 * other part is coroutines that fill the payroll from user accounts, find a teacher's account,
 * send the salary notice, and save or delete entries. They take their arguments by value because
 * they go on after the caller has returned. Input the user can correct is refused with a
 * NorvoError carrying kRefused.
 */
#include "investor/teacher_salary_service.h"

#include "backend/backend_error.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/arabic_text_fold.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

const QString TeacherSalaryService::kTeachers = u"teacher_salary_teachers"_s;
const QString TeacherSalaryService::kPayments = u"teacher_salary_payments"_s;
// Written both to the stored notice and to the push data, so the two carry the same type.
const QString TeacherSalaryService::kNoticeType = u"salaryPickupNotice"_s;
// Marks errors whose text is an answer to the user's input, as opposed to a technical failure.
const QString TeacherSalaryService::kRefused = u"refused"_s;

namespace {

// Wraps the server timestamp marker as a field value, so the stored time comes from the server and
// not from this device's clock.
QVariant salaryServerTime()
{
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

// Strict on purpose of type: a missing field, the text "true" or the number 1 all count as false.
bool salaryIsTrue(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The name a teacher account goes by in the name search of the notice.
QString salaryAccountName(const QVariantMap &user)
{
    return RecordText::first(user, {u"fullName"_s, u"name"_s, u"displayName"_s, u"username"_s}).trimmed();
}

// The one account of a list, or nothing when there is none or several.
std::optional<QVariantMap> salaryOnly(const QList<QVariantMap> &accounts)
{
    // Several matches count as no match, so a notice is not sent to an account picked by chance.
    if (accounts.size() == 1)
        return accounts.first();
    return std::nullopt;
}

} // namespace

// Brings a name to the form in which names are compared. Both sides of a comparison must pass
// through it: a raw name set against a normalised one can miss.
QString TeacherSalaryService::_norm(const QString &name)
{
    using F = ArabicTextFold;
    static constexpr F::Rule rule{F::Drop::Harakat | F::Drop::Tatweel | F::Drop::FullStop, F::allFolds(),
                                  F::Blanks::AsciiRuns, true, false, true};
    return F::apply(name, rule);
}

// Key used to pair payroll entries with accounts: the normalised name without a leading "د "
// title. "د سعد" and "سعد" give the same key, so an entry typed with the title is still found.
QString TeacherSalaryService::syncNameKey(const QString &name)
{
    const QString key = _norm(name);
    // The space is part of the test, so a name that merely begins with this letter keeps it.
    if (key.startsWith(u"د "_s))
        return key.mid(2).trimmed();
    return key;
}

// Looser than the key of the synchronisation: besides equal names it accepts one name contained in
// the other.
bool TeacherSalaryService::_sameTeacherName(const QString &a, const QString &b)
{
    const QString first = _norm(a);
    const QString second = _norm(b);
    // An empty name matches nothing, not even another empty one.
    if (first.isEmpty() || second.isEmpty())
        return false;
    if (first == second)
        return true;
    // Containment counts from six characters up. "سعد محمد" has eight and matches "سعد محمد كرم";
    // "سعد" has three and would have to be equal, since so short a name occurs inside many others.
    if (first.size() > 5 && second.contains(first))
        return true;
    return second.size() > 5 && first.contains(second);
}

// Looks for the school in the three places a user record may hold it: its own schoolId, the
// schoolIds list and the maps in assignments. One hit is enough.
bool TeacherSalaryService::_userBelongsToSchool(const QVariantMap &user, const QString &schoolId)
{
    // Without a school there is nothing to narrow by, so each user passes.
    if (schoolId.isEmpty())
        return true;
    if (RecordText::of(user, u"schoolId"_s) == schoolId)
        return true;
    for (const QVariant &item : RecordText::list(user, u"schoolIds"_s)) {
        if (RecordText::of(item) == schoolId)
            return true;
    }
    for (const QVariant &item : RecordText::list(user, u"assignments"_s)) {
        if (NorvoDocumentValues::isMap(item) && RecordText::of(item.toMap(), u"schoolId"_s) == schoolId)
            return true;
    }
    return false;
}

// Reads a month stored as a number or as text, with 0 for what cannot be read. It does not check
// the range 1 to 12: 7.9 gives 7, "07" gives 7, "7.5" gives 0 and 13 stays 13.
int TeacherSalaryService::_readMonth(const QVariant &value)
{
    if (NorvoDocumentValues::isNumber(value)) {
        const double number = value.toDouble();
        // The limit lies below the largest int, 2147483647, so the conversion further down cannot
        // overflow.
        if (!std::isfinite(number) || std::fabs(number) > 2e9)
            return 0;
        return int(std::trunc(number));
    }
    // At most nine digits, which fits an int whatever they are.
    static const QRegularExpression whole(u"^[+-]?[0-9]{1,9}$"_s);
    const QString text = RecordText::of(value).trimmed();
    return whole.match(text).hasMatch() ? text.toInt() : 0;
}

// Reads a stored amount. Text may carry thousands separators, which are removed first, so
// "750,000" counts as 750000; numbers go through unchanged.
double TeacherSalaryService::_amount(const QVariant &value)
{
    if (NorvoDocumentValues::isNumber(value))
        return AccountingProfile::amount(value);
    return AccountingProfile::amount(RecordText::of(value).remove(u','));
}

QString TeacherSalaryService::_money(const QVariant &value)
{
    // Read as the totals read it: a stored "1,100,000" shows its value, not 0, on its own card.
    return AccountingProfile::money(_amount(value), QString());
}

// Reads the amount typed into the editor: "1,500" gives 1500. Zero, negative, infinite and
// unreadable input give nothing, which savePayment() turns into a refusal.
std::optional<double> TeacherSalaryService::typedSalary(QString typed)
{
    const std::optional<double> amount = NorvoTypedNumber::decimal(typed.remove(u',').trimmed());
    if (!amount || !std::isfinite(*amount) || !(*amount > 0))
        return std::nullopt;
    return amount;
}

// Keeps the records whose investorKey equals the given one, in their order. The queries already
// ask for that key; this test makes the result independent of how they filter.
QList<NorvoDoc> TeacherSalaryService::_owned(const QList<NorvoDoc> &docs, const QString &investorKey)
{
    QList<NorvoDoc> owned;
    for (const NorvoDoc &doc : docs) {
        if (RecordText::of(doc.data, u"investorKey"_s) == investorKey)
            owned.append(doc);
    }
    return owned;
}

// Adds up the payments and groups them by teacher in one pass. With 100 and 200 for one teacher
// and 50 without a teacherId, totalPaid is 350 and the single group totals 300.
TeacherSalaryTotals TeacherSalaryService::totalsOf(const QList<NorvoDoc> &payments)
{
    TeacherSalaryTotals totals;
    // Maps a teacher to a position in totals.groups and not to a pointer, because appending can
    // move the groups in memory. The positions hold until the sort below.
    QHash<QString, qsizetype> groupOf;
    for (const NorvoDoc &payment : payments) {
        const double amount = _amount(payment.data.value(u"amount"_s));
        totals.totalPaid += amount;
        const QString teacherId = RecordText::of(payment.data, u"teacherId"_s);
        // The amount is already in the grand total by now, so a payment without a teacher counts
        // there but gets no line of its own.
        if (teacherId.isEmpty())
            continue;
        auto found = groupOf.constFind(teacherId);
        if (found == groupOf.constEnd()) {
            _TeacherSalarySummary group;
            group.teacherId = teacherId;
            // Name and school are taken from the teacher's first payment in the list; later
            // payments do not change them.
            group.teacherName = RecordText::of(payment.data, u"teacherName"_s, u"مدرس"_s);
            group.schoolId = RecordText::of(payment.data, u"schoolId"_s, QString());
            totals.groups.append(group);
            found = groupOf.insert(teacherId, totals.groups.size() - 1);
        }
        _TeacherSalarySummary &group = totals.groups[*found];
        group.total += amount;
        group.payments.append(payment);
    }
    // Stable, so teachers with equal names keep the order in which their first payments came.
    std::stable_sort(totals.groups.begin(), totals.groups.end(),
                     [](const _TeacherSalarySummary &a, const _TeacherSalarySummary &b) {
                         return a.teacherName < b.teacherName;
                     });
    return totals;
}

// Sorts a copy by the stored name, character code by character code. Entries without a name
// compare as empty and come first; equal names keep their order.
QList<NorvoDoc> TeacherSalaryService::sortedTeachers(QList<NorvoDoc> teachers)
{
    std::stable_sort(teachers.begin(), teachers.end(), [](const NorvoDoc &a, const NorvoDoc &b) {
        return RecordText::of(a.data, u"name"_s, QString()) < RecordText::of(b.data, u"name"_s, QString());
    });
    return teachers;
}

// Returns the refusal text when the teacher already has a payment for that month number, or an
// empty string when the month is free.
QString TeacherSalaryService::duplicateMonthRefusal(const QList<NorvoDoc> &payments, const QString &editedId,
                                                    const QString &teacherId, int month)
{
    for (const NorvoDoc &payment : payments) {
        // The payment being edited is left out; otherwise saving it with its month unchanged would
        // clash with itself.
        if (!editedId.isEmpty() && payment.id == editedId)
            continue;
        if (RecordText::of(payment.data, u"teacherId"_s) == teacherId
            && _readMonth(payment.data.value(u"month"_s)) == month)
            return u"يوجد راتب مسجل لهذا المدرس في الشهر "_s + QString::number(month) + u". عدّل الدفعة الموجودة."_s;
    }
    return {};
}

// Gives each active teacher account one payroll entry per allowed school and returns the number of
// writes. The writes go one after another, so an error leaves the earlier ones in place; a later
// run finds those entries by account and updates them.
QCoro::Task<int> TeacherSalaryService::syncTeachersFromAccounts(QString investorKey, QStringList schoolIds)
{
    const QList<QVariantMap> users = co_await NorvoDocumentStore::all(u"users"_s);
    QSet<QString> allowed;
    for (const QString &id : std::as_const(schoolIds)) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            allowed.insert(trimmed);
    }
    // With no usable school id nothing could match, so the run ends before the payroll entries are
    // read.
    if (allowed.isEmpty())
        co_return 0;

    const QVariantMap own{{u"investorKey"_s, investorKey}};
    const QList<NorvoDoc> entries = _owned(co_await NorvoDocumentStore::docsWhere(kTeachers, own), investorKey);
    // Two ways to find an existing entry, both keyed with the school. Account u1 at schools s1 and
    // s2 has the keys "u1|s1" and "u1|s2", so a teacher at two schools has two entries.
    QHash<QString, QString> byAccount;
    QHash<QString, QString> byName;
    for (const NorvoDoc &entry : entries) {
        const QString school = RecordText::of(entry.data, u"schoolId"_s).trimmed();
        // Such an entry cannot be paired with an account's school, so the synchronisation leaves
        // it alone.
        if (school.isEmpty())
            continue;
        const QString account = RecordText::first(entry.data, {u"teacherUid"_s, u"userUid"_s}).trimmed();
        if (!account.isEmpty())
            byAccount.insert(account + u'|' + school, entry.id);
        const QString name = RecordText::of(entry.data, u"name"_s).trimmed();
        if (!name.isEmpty())
            byName.insert(syncNameKey(name) + u'|' + school, entry.id);
    }

    const CollectionReference teachers = NorvoFirestoreCompat::instance().collection(kTeachers);
    QSet<QString> handled;
    int writes = 0;
    for (const QVariantMap &user : users) {
        // Accounts of another role, deleted ones and inactive ones are passed over. Entries they
        // already have in the payroll are not removed here.
        if (RecordText::of(user, u"role"_s).trimmed() != u"teacher"_s || salaryIsTrue(user, u"_deleted"_s)
            || RecordText::isFalse(user, u"isActive"_s))
            continue;
        const QString account = RecordText::first(user, {u"uid"_s, u"_documentId"_s}).trimmed();
        if (account.isEmpty())
            continue;
        const QString name = RecordText::first(user, {u"fullName"_s, u"name"_s}, u"مدرس بدون اسم"_s).trimmed();
        const QStringList archived = RecordText::texts(user, u"archivedSchoolIds"_s);
        for (const QString &school : RecordText::texts(user, u"schoolIds"_s)) {
            const QString pair = account + u'|' + school;
            // The handled set stops a school listed twice in one account from being written twice.
            if (!allowed.contains(school) || archived.contains(school) || handled.contains(pair))
                continue;
            handled.insert(pair);
            QVariantMap data{
                {u"investorKey"_s, investorKey},
                {u"teacherUid"_s, account},
                {u"userUid"_s, account},
                {u"name"_s, name},
                {u"schoolId"_s, school},
                {u"syncedFromUsers"_s, true},
                {u"updatedAt"_s, salaryServerTime()},
            };
            // The account link is tried first because it survives a change of name. The name is
            // the fallback for entries typed by hand; the update below then writes the account id
            // into them, so the next run finds them directly.
            QString entryId = byAccount.value(pair);
            if (entryId.isEmpty())
                entryId = byName.value(syncNameKey(name) + u'|' + school);
            if (!entryId.isEmpty()) {
                co_await teachers.doc(entryId).update(data);
                byAccount.insert(pair, entryId);
            } else {
                // Sent for a new entry alone, so an update does not overwrite the time of
                // creation.
                data.insert(u"createdAt"_s, salaryServerTime());
                co_await teachers.add(data);
            }
            ++writes;
        }
    }
    co_return writes;
}

// Finds the account a notice should go to: first by the ids stored in the entry, then by name
// among the teacher accounts. An empty result means no single account could be settled on; a
// failed name search throws.
QCoro::Task<QString> TeacherSalaryService::teacherAccountOf(QVariantMap entry)
{
    const CollectionReference users = NorvoFirestoreCompat::instance().collection(u"users"_s);
    for (const QString &key : {u"teacherUid"_s, u"userUid"_s, u"uid"_s, u"authUid"_s}) {
        const QString candidate = RecordText::of(entry, key).trimmed();
        if (candidate.isEmpty())
            continue;
        std::optional<QVariantMap> found;
        const DocumentReference reference = users.doc(candidate);
        auto read = reference.get();
        // A read that fails is logged and the next id is tried, so one bad id does not stop the
        // search.
        try {
            const DocumentSnapshot snapshot = co_await std::move(read);
            found = snapshot.data();
        } catch (const std::exception &e) {
            qDebug().noquote() << "TeacherSalaryService:" << u"account "_s + candidate + u" unread: "_s
                                      + NorvoWidgetKit::errorText(e);
        }
        // A stored id counts only if its account exists and has the teacher role.
        if (found && found->value(u"role"_s).toString() == u"teacher"_s)
            co_return candidate;
    }

    const QString name = RecordText::of(entry, u"name"_s, u"المدرس"_s).trimmed();
    const QString school = RecordText::of(entry, u"schoolId"_s, QString()).trimmed();
    const QVariantMap teachersOnly{{u"role"_s, u"teacher"_s}};
    const QList<QVariantMap> accounts = co_await NorvoDocumentStore::where(u"users"_s, teachersOnly);
    QList<QVariantMap> sameName;
    QList<QVariantMap> sameNameHere;
    for (const QVariantMap &account : accounts) {
        if (!_sameTeacherName(salaryAccountName(account), name))
            continue;
        sameName.append(account);
        // With no school in the entry this holds for each account, so both lists end up equal.
        if (_userBelongsToSchool(account, school))
            sameNameHere.append(account);
    }
    // Matches at the entry's school take precedence. Two namesakes with one at this school give
    // that one; two at this school give none; with none here, a single match elsewhere is
    // accepted.
    std::optional<QVariantMap> chosen = sameNameHere.isEmpty() ? salaryOnly(sameName) : salaryOnly(sameNameHere);
    co_return chosen ? RecordText::documentId(*chosen) : QString();
}

// Links the entry to the account, stores the notice, then sends the push, and returns the event
// id. An error from storing or pushing reaches the caller.
QCoro::Task<QString> TeacherSalaryService::sendSalaryPickupNotice(QString entryId, QVariantMap entry, QString accountId)
{
    const QString name = RecordText::of(entry, u"name"_s, u"المدرس"_s).trimmed();
    const QString school = RecordText::of(entry, u"schoolId"_s, QString()).trimmed();
    NorvoFirestoreCompat &store = NorvoFirestoreCompat::instance();
    // Remembering the account lets the next teacherAccountOf() find it by id. This is a
    // convenience, so a failure is logged and the notice still goes out.
    if (!entryId.isEmpty()) {
        const QVariantMap link{{u"teacherUid"_s, accountId}, {u"updatedAt"_s, salaryServerTime()}};
        const DocumentReference reference = store.collection(kTeachers).doc(entryId);
        auto linking = reference.update(link);
        try {
            co_await std::move(linking);
        } catch (const std::exception &e) {
            qDebug().noquote() << "TeacherSalaryService:" << u"link of "_s + entryId + u" failed: "_s
                                      + NorvoWidgetKit::errorText(e);
        }
    }

    const QString title = u"إشعار استلام الراتب"_s;
    const QString message = u"مرحباً أستاذ "_s + name
                            + u"، نتمنى لك يوماً طيباً. يرجى التفضل بمراجعة قسم الحسابات لاستلام راتبك. مع خالص التقدير من إدارة مدارس الدوفران الأهلية."_s;
    // The same id goes into the stored notice and the push data, so the two can be recognised as
    // one event.
    const QString eventId = u"salaryPickup_"_s + QString::number(NorvoClock::uniqueMicroseconds());
    const QVariantMap notice{
        {u"userUid"_s, accountId},
        {u"teacherUid"_s, accountId},
        {u"teacherName"_s, name},
        {u"schoolId"_s, school},
        {u"title"_s, title},
        {u"message"_s, message},
        {u"type"_s, kNoticeType},
        {u"eventId"_s, eventId},
        {u"isRead"_s, false},
        {u"createdAt"_s, salaryServerTime()},
    };
    // Stored before the push, so if storing fails no push is sent for a notice that does not
    // exist.
    co_await store.collection(u"notifications"_s).add(notice);
    const QVariantMap data{{u"type"_s, kNoticeType}, {u"eventId"_s, eventId}, {u"message"_s, message}};
    co_await NorvoPushSender::salaryNotice(accountId, title, message, data);
    co_return eventId;
}

// Creates an entry when entryId is empty and updates that entry otherwise. The name is stored
// trimmed, and a blank one is refused before anything is written.
QCoro::Task<> TeacherSalaryService::saveTeacher(QString investorKey, QString entryId, QString name, QString schoolId)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw NorvoError(u"اكتب اسم المدرس"_s, kRefused);
    QVariantMap data{
        {u"investorKey"_s, investorKey},
        {u"name"_s, trimmed},
        {u"schoolId"_s, schoolId},
        {u"updatedAt"_s, salaryServerTime()},
    };
    const CollectionReference teachers = NorvoFirestoreCompat::instance().collection(kTeachers);
    if (entryId.isEmpty()) {
        data.insert(u"createdAt"_s, salaryServerTime());
        co_await teachers.add(data);
    } else {
        co_await teachers.doc(entryId).update(data);
    }
}

// Checks amount, month, teacher and duplicate in that order and refuses with the first problem
// found, so the user sees one message at a time. Only input that passes goes to the server.
QCoro::Task<> TeacherSalaryService::savePayment(TeacherSalaryPaymentInput input)
{
    const std::optional<double> amount = typedSalary(input.typedAmount);
    if (!amount)
        throw NorvoError(u"اكتب مبلغاً صحيحاً"_s, kRefused);
    if (input.month < 1 || input.month > 12)
        throw NorvoError(u"اختر شهراً من 1 إلى 12"_s, kRefused);
    // The chosen teacher must be in the list handed in; an id that is not there is refused like an
    // empty one.
    const auto teacher = std::find_if(input.teachers.cbegin(), input.teachers.cend(),
                                      [&](const NorvoDoc &doc) { return doc.id == input.teacherId; });
    if (input.teacherId.isEmpty() || teacher == input.teachers.cend())
        throw NorvoError(u"اختر المدرس"_s, kRefused);
    const QString duplicate = duplicateMonthRefusal(input.payments, input.paymentId, input.teacherId, input.month);
    if (!duplicate.isEmpty())
        throw NorvoError(duplicate, kRefused);

    // The server records it, or refuses a second salary of the teacher's month that another save
    // (a second click, another device) recorded meanwhile: nothing the editor last saw is trusted.
    const QVariantMap arguments{{u"p_payment_id"_s, input.paymentId},
                                {u"p_teacher_id"_s, teacher->id},
                                {u"p_month"_s, input.month},
                                {u"p_amount"_s, *amount}};
    auto saving = NorvoBackend::instance().rest().rpc(u"norvo_teacher_salary_payment_save_v1"_s, arguments);
    QString refusal;
    try {
        co_await std::move(saving);
    } catch (const NorvoBackendError &e) {
        // This code alone is treated as the server's refusal, and its message is passed on as a
        // NorvoError with kRefused. Other errors keep their type and go up unchanged.
        if (e.code() != u"22023"_s)
            throw;
        refusal = e.message();
    }
    if (!refusal.isEmpty())
        throw NorvoError(refusal, kRefused);
}

// Removes the payroll entry alone. Payments are separate records holding their own copy of the
// teacher's name, so the log still shows them.
QCoro::Task<> TeacherSalaryService::deleteTeacher(QString entryId)
{
    // A blank id names no document, so it is stopped here. The error carries no kRefused, as it
    // does not come from anything the user typed.
    if (entryId.trimmed().isEmpty())
        throw NorvoError(u"المدرس بلا معرّف"_s);
    co_await NorvoFirestoreCompat::instance().collection(kTeachers).doc(entryId).remove();
}

// Removes one payment by its id; the totals follow when the live list next arrives.
QCoro::Task<> TeacherSalaryService::deletePayment(QString paymentId)
{
    if (paymentId.trimmed().isEmpty())
        throw NorvoError(u"الدفعة بلا معرّف"_s);
    co_await NorvoFirestoreCompat::instance().collection(kPayments).doc(paymentId).remove();
}
