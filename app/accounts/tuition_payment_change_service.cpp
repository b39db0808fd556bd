/*
 * Checks a change to a payment, has the server carry it out through TuitionMoneyCall and tells the
 * audit recipients about deletions and refunds. changePayment and refund test their input first
 * and throw NorvoError with text fit for the user, then send only the ids and new values; nothing
 * here writes the payment or the totals directly. The answer carries the stored record, and the
 * notices take their names and school from it. A refund sends its notices itself, while after a
 * deletion the caller passes the record to notifyDeletedPayment. Both end in paymentChangeNotify,
 * which logs its failures instead of throwing.
 */
#include "accounts/tuition_payment_change_service.h"

#include "accounts/school_accounts_service.h"
#include "accounts/tuition_money_call.h"
#include "accounts/tuition_paid_totals.h"
#include "services/auth_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Sums typed by hand are compared to the cent.
constexpr double kPaymentChangeTolerance = 0.005;

// A whole amount goes out as an integer, so a typed 1500 is stored as 1500 and not 1500.0.
QVariant paymentChangeNumber(double value)
{
    // The bound lies just under 2^53, about 9.007e15, up to which a double holds every whole
    // number exactly, and it keeps the cast within qint64. So 1500.0 goes out as 1500, while
    // 1500.5, NaN and infinity stay doubles.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
        return QVariant(qint64(value));
    return QVariant(value);
}

// Wraps the marker so that it can stand in a QVariantMap beside plain values.
QVariant paymentChangeMarker(const FieldValue &marker)
{
    return QVariant::fromValue(marker);
}

// The date a payment is filed under: paymentDate, else createdAt, read leniently.
QDateTime paymentChangeDateOf(const QVariantMap &payment)
{
    QVariant value = payment.value(u"paymentDate"_s);
    // A stored null, an empty text and spaces alone all count as no payment date.
    if (NorvoDocumentValues::isNullValue(value) || RecordText::of(value).trimmed().isEmpty())
        value = payment.value(u"createdAt"_s);
    return TuitionAccountsText::_parsePaymentDateValue(value);
}

// Names and school of a deletion or refund as the notices tell them.
struct PaymentChangeParties
{
    QString studentName;
    QString schoolId;
    QString schoolName;
};

// Anything that is not a list holds no school. The items are trimmed before the comparison;
// schoolId is compared as given.
bool paymentChangeListHas(const QVariant &list, const QString &schoolId)
{
    if (!NorvoDocumentValues::isList(list))
        return false;
    const QVariantList items = list.toList();
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const QVariant &item) { return RecordText::of(item).trimmed() == schoolId; });
}

// A notice and a push to every audit recipient. Runs under one guard: a failure ends it quietly,
// a failed push only skips that push.
struct PaymentAuditNotice
{
    QString schoolId;
    QString investorId;
    QString title;
    QString message;
    QString type;
    QString eventBase;
    QVariantMap noticeFields;
    QVariantMap pushData;
};

// Works through the recipients one at a time, the stored notice first and then the push. A failed
// write of a notice leaves the outer try, so later recipients get nothing; a failed push is caught
// inside the loop and the next recipient follows. The notice is taken by value so that it lives as
// long as the coroutine.
QCoro::Task<> paymentChangeNotify(PaymentAuditNotice notice)
{
    try {
        const QStringList recipients =
            co_await TuitionPaymentChangeService::auditRecipientIds(notice.schoolId, notice.investorId);
        const CollectionReference notifications = NorvoFirestoreCompat::instance().collection(u"notifications"_s);
        for (const QString &id : recipients) {
            // The recipient's id makes the event id differ per person: the base
            // "tuitionDelete_17_s1" and the recipient "u2" give "tuitionDelete_17_s1_u2". The
            // notice and its push carry the same id, which ties them together.
            const QString eventId = notice.eventBase + u'_' + id;
            QVariantMap record = notice.noticeFields;
            // These keys are inserted over a fresh copy of the shared fields, so nothing carries
            // over from one recipient to the next.
            record.insert(u"userUid"_s, id);
            record.insert(u"monitorUid"_s, id);
            record.insert(u"title"_s, notice.title);
            record.insert(u"message"_s, notice.message);
            record.insert(u"type"_s, notice.type);
            record.insert(u"eventId"_s, eventId);
            record.insert(u"isRead"_s, false);
            // The marker leaves the time to the server, so a wrong clock on this device does not
            // affect it.
            record.insert(u"createdAt"_s, paymentChangeMarker(FieldValue::serverTimestamp()));
            co_await notifications.add(record);

            QVariantMap data = notice.pushData;
            data.insert(u"type"_s, notice.type);
            data.insert(u"eventId"_s, eventId);
            try {
                co_await NorvoPushSender::toUser(id, notice.title, notice.message, data);
            } catch (const std::exception &e) {
                qDebug().noquote() << "TuitionPaymentChangeService:" << u"push to "_s + id + u" failed: "_s
                                          + NorvoWidgetKit::errorText(e);
            }
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "TuitionPaymentChangeService:" << u"audit notices stopped: "_s + NorvoWidgetKit::errorText(e);
    }
}

// Keeps the sentence of the notice readable when the record has no school name.
QString paymentChangeSchoolText(const QString &schoolName)
{
    return schoolName.isEmpty() ? u"المدرسة"_s : schoolName;
}

} // namespace

std::pair<double, double> TuitionPaymentChangeService::partsOf(const QString &method, double amount,
                                                               std::optional<double> cash, std::optional<double> card)
{
    // The parts as {cash, card}: "card" with 1500 gives {0, 1500}, and "cash" or an unknown method
    // gives {1500, 0}. Only "mixed" looks at the two given parts, with 0 for a missing one, and
    // nothing here tests that they add up; changePayment does that.
    if (method == u"card"_s)
        return {0.0, amount};
    if (method == u"mixed"_s)
        return {cash.value_or(0.0), card.value_or(0.0)};
    return {amount, 0.0};
}

bool TuitionPaymentChangeService::isFounderAccount(const QVariantMap &user)
{
    // One of the three marks is enough. The same test refuses a founder in the payment menu and
    // picks founders as audit recipients, so a change here affects both.
    return SchoolAccountsService::isTrue(user, u"isFounder"_s) || RecordText::of(user, u"appRole"_s) == u"founder"_s
           || RecordText::of(user, u"accountType"_s) == u"founder"_s;
}

QCoro::Task<TuitionActingUser> TuitionPaymentChangeService::actingUser()
{
    // A missing profile becomes an empty map and the fallbacks below apply. A failed read is not
    // caught and reaches the caller.
    const QVariantMap profile = (co_await AuthService::myProfile()).value_or(QVariantMap());
    TuitionActingUser user;
    user.id = RecordText::first(profile, {u"uid"_s}).trimmed();
    // Without a uid in the profile, the id of the signed-in user is taken. This has to come before
    // the name, which falls back to the id.
    if (user.id.isEmpty())
        user.id = NorvoDocumentStore::currentUserId().trimmed();
    user.name = RecordText::first(profile, {u"fullName"_s, u"name"_s, u"username"_s}, user.id).trimmed();
    user.role = RecordText::of(profile, u"role"_s);
    co_return user;
}

QCoro::Task<QString> TuitionPaymentChangeService::schoolInvestorId(QString schoolId)
{
    const QString id = schoolId.trimmed();
    // A blank id ends here without a read.
    if (id.isEmpty())
        co_return QString();
    try {
        const QVariantMap school = (co_await NorvoDocumentStore::get(u"schools"_s, id)).value_or(QVariantMap());
        co_return RecordText::first(school, {u"investorId"_s, u"parentInvestorId"_s}).trimmed();
    } catch (const std::exception &e) {
        qDebug().noquote() << "TuitionPaymentChangeService:" << u"school read failed: "_s + NorvoWidgetKit::errorText(e);
        // A failed read gives the same empty text as a school without an investor; only the log
        // tells the two apart.
        co_return QString();
    }
}

// Collects candidates from two sources, the users who monitor for the investor and the founders
// whose scope covers the school, then reduces them to ids. Read failures are left to the caller.
QCoro::Task<QStringList> TuitionPaymentChangeService::auditRecipientIds(QString schoolId, QString investorId)
{
    QList<QVariantMap> candidates;
    // A blank investor id skips the query, which would otherwise look for users whose
    // monitorInvestorId is empty.
    if (!investorId.trimmed().isEmpty()) {
        QVariantMap byDepartment;
        byDepartment.insert(u"monitorInvestorId"_s, investorId.trimmed());
        candidates << co_await NorvoDocumentStore::where(u"users"_s, byDepartment);
    }
    for (const QVariantMap &user : co_await NorvoDocumentStore::all(u"users"_s)) {
        if (!isFounderAccount(user))
            continue;
        const QVariantList scope = RecordText::list(user, u"schoolIds"_s);
        const QString own = RecordText::of(user, u"schoolId"_s).trimmed();
        // A founder with neither schoolIds nor schoolId covers every school. One with schoolIds
        // [A] and no schoolId is told about school A but not about school B.
        if (paymentChangeListHas(scope, schoolId) || own == schoolId || (scope.isEmpty() && own.isEmpty()))
            candidates << user;
    }
    QStringList ids;
    for (const QVariantMap &user : std::as_const(candidates)) {
        if (RecordText::isFalse(user, u"isActive"_s))
            continue;
        const QString id = RecordText::first(user, {u"uid"_s, u"_documentId"_s}).trimmed();
        // A user can come from both sources, so an id is added once; a second entry would mean a
        // second notice and push.
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    co_return ids;
}

QCoro::Task<QVariantMap> TuitionPaymentChangeService::changePayment(QVariantMap payment, TuitionPaymentChangeOptions options)
{
    const QString paymentId = RecordText::of(payment, u"id"_s).trimmed();
    if (paymentId.isEmpty())
        throw NorvoError(u"تعذر تحديد الدفعة"_s);
    const QString studentId = RecordText::of(payment, u"studentId"_s).trimmed();
    // A deletion needs nothing but the payment id, so the checks of the new values are skipped for
    // it.
    const bool deleting = options.deletePayment;

    double newAmount = 0;
    QString method;
    std::pair<double, double> parts;
    Timestamp newDate;
    if (!deleting) {
        // An edit without a new amount becomes 0 here and is refused, so the amount has to be
        // given even when only the date or the method changes.
        newAmount = options.newAmount.value_or(0.0);
        if (!std::isfinite(newAmount) || newAmount <= 0)
            throw NorvoError(u"أدخل مبلغاً صحيحاً أكبر من صفر"_s);
        // The method comes from the options, else from the stored payment, else it is "cash". A
        // stored method outside the known three is kept as it is.
        method = options.newPaymentMethod.trimmed();
        if (method.isEmpty())
            method = RecordText::of(payment, u"paymentMethod"_s).trimmed();
        if (method.isEmpty())
            method = u"cash"_s;
        parts = partsOf(method, newAmount, options.newCashAmount, options.newCardAmount);
        if (method == u"mixed"_s) {
            // The finite test has to come before the sum: with a NaN part the difference is NaN,
            // which is not above the tolerance, and the sum test would let it through.
            if (!std::isfinite(parts.first) || !std::isfinite(parts.second) || parts.first < 0 || parts.second < 0)
                throw NorvoError(u"أدخل المبلغ النقدي ومبلغ البطاقة بأرقام لا تقل عن صفر"_s);
            if (std::fabs(parts.first + parts.second - newAmount) > kPaymentChangeTolerance)
                throw NorvoError(u"مجموع المبلغ النقدي ومبلغ البطاقة يجب أن يساوي مبلغ الدفعة"_s);
        }
        // Without a new date the payment keeps the day it is already filed under.
        newDate = Timestamp::fromDate(options.newDate.value_or(paymentChangeDateOf(payment)));
    }

    // The server reads the payment, the student's payments and refunds afresh under the student's
    // ledger lock, refuses what the checks above cannot see from here and writes the payment (or
    // the deletion with its audit record) and the totals together.
    QVariantMap arguments{{u"p_payment_id"_s, paymentId}};
    // Starts as the deletion, which takes the id alone; an edit switches the function and adds
    // p_change.
    QString function = u"norvo_tuition_delete_payment_v1"_s;
    if (!deleting) {
        function = u"norvo_tuition_change_payment_v1"_s;
        QVariantMap change{{u"amount"_s, paymentChangeNumber(newAmount)},
                           {u"paymentDate"_s, newDate.toIsoUtc()},
                           {u"paymentMethod"_s, method}};
        // Parts are sent only for a mixed payment. An edit to 1500 as 1000 cash and 500 card sends
        // amount 1500, cashAmount 1000 and cardAmount 500; a cash or card edit sends the amount
        // and method without them.
        if (method == u"mixed"_s) {
            change.insert(u"cashAmount"_s, paymentChangeNumber(parts.first));
            change.insert(u"cardAmount"_s, paymentChangeNumber(parts.second));
        }
        arguments.insert(u"p_change"_s, change);
    }
    // The server's answer goes back whole; after a deletion the caller takes the "deletion" record
    // out of it for the notices.
    co_return co_await TuitionMoneyCall::run(function, std::move(arguments));
}

// Takes everything from the deletion record, so it does not need the payment, which is gone by
// now. It has to run after changePayment has succeeded, or it would announce a deletion that never
// happened.
QCoro::Task<> TuitionPaymentChangeService::notifyDeletedPayment(QVariantMap deletion)
{
    const QString studentId = RecordText::of(deletion, u"studentId"_s);
    const double amount = DovraneTuitionUtils::amount(deletion.value(u"amount"_s));
    PaymentChangeParties parties;
    parties.studentName = RecordText::of(deletion, u"studentName"_s);
    parties.schoolId = RecordText::of(deletion, u"schoolId"_s);
    parties.schoolName = RecordText::of(deletion, u"schoolName"_s);
    const QString investorId = RecordText::of(deletion, u"investorId"_s);

    PaymentAuditNotice notice;
    notice.schoolId = parties.schoolId;
    notice.investorId = investorId;
    notice.title = u"حذف دفعة طالب"_s;
    notice.message = u"تم حذف دفعة بقيمة "_s + TuitionAccountsText::_money(amount) + u" دينار للطالب "_s
                     + parties.studentName + u" في "_s + paymentChangeSchoolText(parties.schoolName) + u"."_s;
    notice.type = u"tuitionPaymentDeleted"_s;
    // The number and the student id form the base shared by all recipients; paymentChangeNotify
    // appends each one's own id.
    notice.eventBase = u"tuitionDelete_"_s + QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + studentId;
    notice.noticeFields = {{u"studentId"_s, studentId},
                           {u"studentName"_s, parties.studentName},
                           {u"schoolId"_s, parties.schoolId},
                           {u"schoolName"_s, parties.schoolName},
                           {u"amount"_s, amount}};
    notice.pushData = {{u"studentId"_s, studentId}, {u"schoolId"_s, parties.schoolId}};
    co_await paymentChangeNotify(notice);
}

QCoro::Task<double> TuitionPaymentChangeService::availableForRefund(QString paymentId, double paymentAmount)
{
    QVariantMap byPayment;
    byPayment.insert(u"paymentId"_s, paymentId.trimmed());
    const QList<QVariantMap> refunds = co_await NorvoDocumentStore::where(kRefundsCollection, byPayment);
    // Never below zero: a payment of 1000 with refunds of 400 and 700 gives 0, not -100. The
    // caller reads 0 as fully refunded. A failed query throws, so it cannot pass for a payment
    // without refunds.
    co_return std::max(0.0, paymentAmount - TuitionPaidTotals::sumOfAmounts(refunds));
}

QCoro::Task<> TuitionPaymentChangeService::refund(QVariantMap payment, TuitionRefundInput input)
{
    const QString paymentId = RecordText::of(payment, u"id"_s).trimmed();
    const QString studentId = RecordText::of(payment, u"studentId"_s).trimmed();
    const double paymentAmount = DovraneTuitionUtils::amount(payment.value(u"amount"_s));
    const double amount = input.amount;
    // The negated comparison refuses NaN along with zero and negative amounts.
    if (paymentId.isEmpty() || !(paymentAmount > 0))
        throw NorvoError(u"قيمة الدفعة غير صالحة للاسترجاع"_s);
    // Tests the amount by itself and does not compare it with what is left of the payment.
    if (!std::isfinite(amount) || amount <= 0)
        throw NorvoError(u"مبلغ الاسترجاع غير صالح"_s);
    if (studentId.isEmpty())
        throw NorvoError(u"تعذر تحديد الطالب المرتبط بالدفعة"_s);

    // The server works out again, under the student's ledger lock, what is left of the payment and
    // the student's paid total, and writes the refund and the totals together.
    QVariantMap arguments{{u"p_payment_id"_s, paymentId},
                          {u"p_amount"_s, paymentChangeNumber(amount)},
                          {u"p_reason"_s, input.reason.trimmed()}};
    // If this throws, the lines below do not run and no one is told of a refund. Once it returns,
    // a failed notice no longer turns the refund into an error, as paymentChangeNotify catches it.
    const QVariantMap answer = co_await TuitionMoneyCall::run(u"norvo_tuition_refund_v1"_s, std::move(arguments));
    // Names and school come from the stored refund, not from the caller's copy of the payment,
    // which may be older. If the answer has no "refund", the map is empty and the message falls
    // back to the general word for the school.
    const QVariantMap stored = answer.value(u"refund"_s).toMap();
    PaymentChangeParties parties;
    parties.studentName = RecordText::of(stored, u"studentName"_s);
    parties.schoolId = RecordText::of(stored, u"schoolId"_s);
    parties.schoolName = RecordText::of(stored, u"schoolName"_s);
    const QString investorId = RecordText::of(stored, u"investorId"_s);

    PaymentAuditNotice notice;
    notice.schoolId = parties.schoolId;
    notice.investorId = investorId;
    notice.title = u"استرجاع مبلغ طالب"_s;
    notice.message = u"تم استرجاع "_s + TuitionAccountsText::_money(amount) + u" دينار للطالب "_s + parties.studentName
                     + u" في "_s + paymentChangeSchoolText(parties.schoolName) + u"."_s;
    notice.type = u"tuitionPaymentRefunded"_s;
    // Another prefix than a deletion's keeps the event ids of the two kinds apart.
    notice.eventBase = u"tuitionRefund_"_s + QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + studentId;
    notice.noticeFields = {{u"studentId"_s, studentId},
                           {u"studentName"_s, parties.studentName},
                           {u"schoolId"_s, parties.schoolId},
                           {u"schoolName"_s, parties.schoolName},
                           {u"amount"_s, paymentChangeNumber(amount)}};
    // Unlike the push for a deletion, this one also carries the amount, in the same whole-number
    // form as the request.
    notice.pushData = {{u"studentId"_s, studentId}, {u"schoolId"_s, parties.schoolId},
                       {u"amount"_s, paymentChangeNumber(amount)}};
    co_await paymentChangeNotify(notice);
}
