#include "accounts/tuition_payment_change_service.h"

#include "accounts/school_accounts_service.h"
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
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
        return QVariant(qint64(value));
    return QVariant(value);
}

QVariant paymentChangeMarker(const FieldValue &marker)
{
    return QVariant::fromValue(marker);
}

// The date a payment is filed under: paymentDate, else createdAt, read leniently.
QDateTime paymentChangeDateOf(const QVariantMap &payment)
{
    QVariant value = payment.value(u"paymentDate"_s);
    if (NorvoDocumentValues::isNullValue(value) || RecordText::of(value).trimmed().isEmpty())
        value = payment.value(u"createdAt"_s);
    return TuitionAccountsText::_parsePaymentDateValue(value);
}

// The student copy with its discount worked out again from the current fee, as every change does.
struct PaymentChangeFee
{
    QVariantMap copy;
    bool discountEnabled = false;
    double netFee = 0;
};

PaymentChangeFee paymentChangeFeeOf(const std::optional<QVariantMap> &student)
{
    PaymentChangeFee fee;
    if (!student)
        return fee;
    fee.copy = *student;
    fee.discountEnabled = SchoolAccountsService::isTrue(fee.copy, u"tuitionDiscountEnabled"_s);
    if (fee.discountEnabled) {
        const double base = DovraneTuitionUtils::amount(fee.copy.value(u"tuitionFee"_s));
        fee.copy.insert(u"tuitionDiscountBaseAmount"_s, base);
        fee.copy.insert(u"tuitionDiscountAppliedAmount"_s,
                        DovraneTuitionUtils::calculateDiscountAmount(RecordText::of(fee.copy, u"tuitionDiscountType"_s),
                                                                     base,
                                                                     DovraneTuitionUtils::amount(
                                                                         fee.copy.value(u"tuitionDiscountValue"_s))));
    }
    fee.netFee = DovraneTuitionUtils::netFee(fee.copy);
    return fee;
}

// The student's totals after a change: paid, the discount fields when the discount is on, the
// remaining amount and the change time.
QVariantMap paymentChangeTotals(const PaymentChangeFee &fee, double paid)
{
    QVariantMap totals;
    totals.insert(u"tuitionPaid"_s, paymentChangeNumber(paid));
    if (fee.discountEnabled) {
        totals.insert(u"tuitionDiscountBaseAmount"_s,
                      paymentChangeNumber(DovraneTuitionUtils::amount(fee.copy.value(u"tuitionDiscountBaseAmount"_s))));
        totals.insert(u"tuitionDiscountAppliedAmount"_s,
                      paymentChangeNumber(DovraneTuitionUtils::amount(fee.copy.value(u"tuitionDiscountAppliedAmount"_s))));
    }
    totals.insert(u"tuitionRemaining"_s, paymentChangeNumber(std::max(0.0, fee.netFee - paid)));
    totals.insert(u"tuitionUpdatedAt"_s, paymentChangeMarker(FieldValue::serverTimestamp()));
    return totals;
}

// Names and school of the audit and refund records: the student's, else the payment's.
struct PaymentChangeParties
{
    QString studentName;
    QString schoolId;
    QString schoolName;
    QString gradeName;
    QString sectionId;
    QString sectionName;
};

PaymentChangeParties paymentChangePartiesOf(const QVariantMap &payment, const QVariantMap &student)
{
    PaymentChangeParties parties;
    parties.studentName = RecordText::first(student, {u"fullName"_s, u"name"_s});
    if (parties.studentName.isEmpty())
        parties.studentName = RecordText::first(payment, {u"studentName"_s}, u"طالب"_s);
    parties.schoolId = RecordText::first(student, {u"schoolId"_s});
    if (parties.schoolId.isEmpty())
        parties.schoolId = RecordText::first(payment, {u"schoolId"_s});
    parties.schoolId = parties.schoolId.trimmed();
    parties.schoolName = RecordText::first(student, {u"schoolName"_s});
    if (parties.schoolName.isEmpty())
        parties.schoolName = RecordText::first(payment, {u"schoolName"_s});
    parties.schoolName = parties.schoolName.trimmed();
    parties.gradeName = RecordText::first(student, {u"gradeName"_s, u"grade"_s});
    parties.sectionId = RecordText::first(student, {u"sectionId"_s});
    parties.sectionName = RecordText::first(student, {u"sectionName"_s});
    return parties;
}

// The head every audit and refund record starts with: the payment, the student and where he studies.
QVariantMap paymentChangeRecord(const QString &paymentId, const QString &studentId, const PaymentChangeParties &parties)
{
    return {
        {u"paymentId"_s, paymentId},
        {u"studentId"_s, studentId},
        {u"studentName"_s, parties.studentName},
        {u"schoolId"_s, parties.schoolId},
        {u"schoolName"_s, parties.schoolName},
        {u"gradeName"_s, parties.gradeName},
        {u"sectionId"_s, parties.sectionId},
        {u"sectionName"_s, parties.sectionName},
    };
}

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

QCoro::Task<> paymentChangeNotify(PaymentAuditNotice notice)
{
    try {
        const QStringList recipients =
            co_await TuitionPaymentChangeService::auditRecipientIds(notice.schoolId, notice.investorId);
        const CollectionReference notifications = NorvoFirestoreCompat::instance().collection(u"notifications"_s);
        for (const QString &id : recipients) {
            const QString eventId = notice.eventBase + u'_' + id;
            QVariantMap record = notice.noticeFields;
            record.insert(u"userUid"_s, id);
            record.insert(u"monitorUid"_s, id);
            record.insert(u"title"_s, notice.title);
            record.insert(u"message"_s, notice.message);
            record.insert(u"type"_s, notice.type);
            record.insert(u"eventId"_s, eventId);
            record.insert(u"isRead"_s, false);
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

QString paymentChangeSchoolText(const QString &schoolName)
{
    return schoolName.isEmpty() ? u"المدرسة"_s : schoolName;
}

} // namespace

std::pair<double, double> TuitionPaymentChangeService::partsOf(const QString &method, double amount,
                                                               std::optional<double> cash, std::optional<double> card)
{
    if (method == u"card"_s)
        return {0.0, amount};
    if (method == u"mixed"_s)
        return {cash.value_or(0.0), card.value_or(0.0)};
    return {amount, 0.0};
}

bool TuitionPaymentChangeService::isFounderAccount(const QVariantMap &user)
{
    return SchoolAccountsService::isTrue(user, u"isFounder"_s) || RecordText::of(user, u"appRole"_s) == u"founder"_s
           || RecordText::of(user, u"accountType"_s) == u"founder"_s;
}

QCoro::Task<TuitionActingUser> TuitionPaymentChangeService::actingUser()
{
    const QVariantMap profile = (co_await AuthService::myProfile()).value_or(QVariantMap());
    TuitionActingUser user;
    user.id = RecordText::first(profile, {u"uid"_s}).trimmed();
    if (user.id.isEmpty())
        user.id = NorvoDocumentStore::currentUserId().trimmed();
    user.name = RecordText::first(profile, {u"fullName"_s, u"name"_s, u"username"_s}, user.id).trimmed();
    user.role = RecordText::of(profile, u"role"_s);
    co_return user;
}

QCoro::Task<QString> TuitionPaymentChangeService::schoolInvestorId(QString schoolId)
{
    const QString id = schoolId.trimmed();
    if (id.isEmpty())
        co_return QString();
    try {
        const QVariantMap school = (co_await NorvoDocumentStore::get(u"schools"_s, id)).value_or(QVariantMap());
        co_return RecordText::first(school, {u"investorId"_s, u"parentInvestorId"_s}).trimmed();
    } catch (const std::exception &e) {
        qDebug().noquote() << "TuitionPaymentChangeService:" << u"school read failed: "_s + NorvoWidgetKit::errorText(e);
        co_return QString();
    }
}

QCoro::Task<QStringList> TuitionPaymentChangeService::auditRecipientIds(QString schoolId, QString investorId)
{
    QList<QVariantMap> candidates;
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
        if (paymentChangeListHas(scope, schoolId) || own == schoolId || (scope.isEmpty() && own.isEmpty()))
            candidates << user;
    }
    QStringList ids;
    for (const QVariantMap &user : std::as_const(candidates)) {
        if (RecordText::isFalse(user, u"isActive"_s))
            continue;
        const QString id = RecordText::first(user, {u"uid"_s, u"_documentId"_s}).trimmed();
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
    const bool deleting = options.deletePayment;

    double newAmount = 0;
    QString method;
    std::pair<double, double> parts;
    Timestamp newDate;
    if (!deleting) {
        newAmount = options.newAmount.value_or(0.0);
        if (!std::isfinite(newAmount) || newAmount <= 0)
            throw NorvoError(u"أدخل مبلغاً صحيحاً أكبر من صفر"_s);
        method = options.newPaymentMethod.trimmed();
        if (method.isEmpty())
            method = RecordText::of(payment, u"paymentMethod"_s).trimmed();
        if (method.isEmpty())
            method = u"cash"_s;
        parts = partsOf(method, newAmount, options.newCashAmount, options.newCardAmount);
        if (method == u"mixed"_s) {
            if (!std::isfinite(parts.first) || !std::isfinite(parts.second) || parts.first < 0 || parts.second < 0)
                throw NorvoError(u"أدخل المبلغ النقدي ومبلغ البطاقة بأرقام لا تقل عن صفر"_s);
            if (std::fabs(parts.first + parts.second - newAmount) > kPaymentChangeTolerance)
                throw NorvoError(u"مجموع المبلغ النقدي ومبلغ البطاقة يجب أن يساوي مبلغ الدفعة"_s);
        }
        newDate = Timestamp::fromDate(options.newDate.value_or(paymentChangeDateOf(payment)));
    }

    // An edit of a payment deleted meanwhile would write it back as a new document.
    const std::optional<QVariantMap> current = co_await NorvoDocumentStore::get(kPaymentsCollection, paymentId);
    if (!current)
        throw NorvoError(u"لم تعد هذه الدفعة موجودة"_s);

    std::optional<QVariantMap> student;
    QList<QVariantMap> payments;
    QList<QVariantMap> refunds;
    if (!studentId.isEmpty()) {
        student = co_await NorvoDocumentStore::get(u"students"_s, studentId);
        QVariantMap byStudent;
        byStudent.insert(u"studentId"_s, studentId);
        payments = co_await NorvoDocumentStore::where(kPaymentsCollection, byStudent);
        refunds = co_await NorvoDocumentStore::where(kRefundsCollection, byStudent);
    }

    double refunded = 0;
    for (const QVariantMap &refund : std::as_const(refunds)) {
        if (RecordText::of(refund, u"paymentId"_s).trimmed() == paymentId)
            refunded += DovraneTuitionUtils::amount(refund.value(u"amount"_s));
    }
    if (deleting && refunded > 0)
        throw NorvoError(u"لا يمكن حذف دفعة مسجل عليها استرجاع. سجل الاسترجاع يجب أن يبقى مرتبطاً بالدفعة الأصلية."_s);
    if (!deleting && newAmount < refunded)
        throw NorvoError(u"قيمة الدفعة بعد التعديل لا يمكن أن تكون أقل من المبلغ المسترجع منها"_s);

    QList<QVariantMap> standing;
    for (const QVariantMap &stored : std::as_const(payments)) {
        if (RecordText::of(stored, u"studentId"_s).trimmed() != studentId)
            continue;
        if (RecordText::documentId(stored) != paymentId) {
            standing.append(stored);
            continue;
        }
        if (deleting)
            continue;
        QVariantMap edited = stored;
        edited.insert(u"amount"_s, newAmount);
        edited.insert(u"paymentDate"_s, QVariant::fromValue(newDate));
        edited.insert(u"paymentMethod"_s, method);
        standing.append(edited);
    }

    const double paid = TuitionPaidTotals::of(standing, refunds, student.value_or(QVariantMap()));
    const PaymentChangeFee fee = paymentChangeFeeOf(student);
    if (student && paid > fee.netFee + kPaymentChangeTolerance)
        throw NorvoError(u"مجموع الدفعات لا يمكن أن يتجاوز قيمة القسط بعد الخصم"_s);

    std::optional<QDateTime> lastPayment;
    for (const QVariantMap &stored : std::as_const(standing)) {
        const QDateTime date = paymentChangeDateOf(stored);
        if (!lastPayment || date > *lastPayment)
            lastPayment = date;
    }

    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    WriteBatch batch = db.batch();
    const DocumentReference paymentRef = db.collection(kPaymentsCollection).doc(paymentId);
    if (deleting) {
        batch.remove(paymentRef);
    } else {
        QVariantMap changed;
        changed.insert(u"amount"_s, paymentChangeNumber(newAmount));
        changed.insert(u"paymentDate"_s, QVariant::fromValue(newDate));
        changed.insert(u"paymentMethod"_s, method);
        changed.insert(u"cashAmount"_s, paymentChangeNumber(parts.first));
        changed.insert(u"cardAmount"_s, paymentChangeNumber(parts.second));
        changed.insert(u"updatedAt"_s, paymentChangeMarker(FieldValue::serverTimestamp()));
        batch.update(paymentRef, changed);
    }
    if (student) {
        QVariantMap totals = paymentChangeTotals(fee, paid);
        totals.insert(u"lastPaymentAt"_s, lastPayment ? QVariant::fromValue(Timestamp::fromDate(*lastPayment))
                                                      : paymentChangeMarker(FieldValue::deleteField()));
        batch.update(db.collection(u"students"_s).doc(studentId), totals);
    }
    co_await batch.commit();
    co_return student.value_or(QVariantMap());
}

QCoro::Task<> TuitionPaymentChangeService::recordDeletedPaymentAudit(QVariantMap payment, QVariantMap student)
{
    const PaymentChangeParties parties = paymentChangePartiesOf(payment, student);
    const TuitionActingUser actor = co_await actingUser();
    const QString investorId = co_await schoolInvestorId(parties.schoolId);
    const QString studentId = RecordText::of(payment, u"studentId"_s);
    const double amount = DovraneTuitionUtils::amount(payment.value(u"amount"_s));
    const QString accountantId = RecordText::of(payment, u"accountantId"_s).trimmed();
    const QString accountantName = RecordText::of(payment, u"accountantName"_s).trimmed();

    QVariantMap record = paymentChangeRecord(RecordText::of(payment, u"id"_s), studentId, parties);
    record.insert(u"amount"_s, amount);
    record.insert(u"description"_s, RecordText::first(payment, {u"description"_s, u"note"_s}));
    if (payment.contains(u"paymentDate"_s))
        record.insert(u"originalPaymentDate"_s, payment.value(u"paymentDate"_s));
    record.insert(u"deletedByUid"_s, actor.id);
    record.insert(u"deletedByName"_s, actor.name);
    record.insert(u"deletedByRole"_s, actor.role);
    record.insert(u"accountantId"_s, accountantId.isEmpty() ? actor.id : accountantId);
    record.insert(u"accountantName"_s, accountantName.isEmpty() ? actor.name : accountantName);
    record.insert(u"investorId"_s, investorId);
    record.insert(u"deletedAt"_s, paymentChangeMarker(FieldValue::serverTimestamp()));
    co_await NorvoFirestoreCompat::instance().collection(kDeletionsCollection).add(record);

    PaymentAuditNotice notice;
    notice.schoolId = parties.schoolId;
    notice.investorId = investorId;
    notice.title = u"حذف دفعة طالب"_s;
    notice.message = u"تم حذف دفعة بقيمة "_s + TuitionAccountsText::_money(amount) + u" دينار للطالب "_s
                     + parties.studentName + u" في "_s + paymentChangeSchoolText(parties.schoolName) + u"."_s;
    notice.type = u"tuitionPaymentDeleted"_s;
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
    co_return std::max(0.0, paymentAmount - TuitionPaidTotals::sumOfAmounts(refunds));
}

QCoro::Task<> TuitionPaymentChangeService::refund(QVariantMap payment, TuitionRefundInput input)
{
    const QString paymentId = RecordText::of(payment, u"id"_s).trimmed();
    const QString studentId = RecordText::of(payment, u"studentId"_s).trimmed();
    const double paymentAmount = DovraneTuitionUtils::amount(payment.value(u"amount"_s));
    const double amount = input.amount;
    if (paymentId.isEmpty() || !(paymentAmount > 0))
        throw NorvoError(u"قيمة الدفعة غير صالحة للاسترجاع"_s);
    if (!std::isfinite(amount) || amount <= 0)
        throw NorvoError(u"مبلغ الاسترجاع غير صالح"_s);
    if (studentId.isEmpty())
        throw NorvoError(u"تعذر تحديد الطالب المرتبط بالدفعة"_s);

    const double available = co_await availableForRefund(paymentId, paymentAmount);
    if (available <= 0)
        throw NorvoError(u"تم استرجاع كامل قيمة هذه الدفعة سابقاً"_s);
    if (amount > available + kPaymentChangeTolerance)
        throw NorvoError(u"مبلغ الاسترجاع أكبر من المبلغ المتاح حالياً"_s);
    const double benefit = std::max(0.0, available - amount);

    const std::optional<QVariantMap> student = co_await NorvoDocumentStore::get(u"students"_s, studentId);
    if (!student)
        throw NorvoError(u"تعذر العثور على بيانات الطالب"_s);
    QVariantMap byStudent;
    byStudent.insert(u"studentId"_s, studentId);
    const QList<QVariantMap> payments = co_await NorvoDocumentStore::where(kPaymentsCollection, byStudent);
    const QList<QVariantMap> refunds = co_await NorvoDocumentStore::where(kRefundsCollection, byStudent);
    const double paidBefore = TuitionPaidTotals::of(payments, refunds, *student);
    const double paid = std::max(0.0, paidBefore - amount);
    const PaymentChangeFee fee = paymentChangeFeeOf(student);

    const TuitionActingUser actor = co_await actingUser();
    const PaymentChangeParties parties = paymentChangePartiesOf(payment, *student);
    const QString investorId = co_await schoolInvestorId(parties.schoolId);

    QVariantMap record = paymentChangeRecord(paymentId, studentId, parties);
    record.insert(u"amount"_s, paymentChangeNumber(amount));
    record.insert(u"benefitAmount"_s, paymentChangeNumber(benefit));
    record.insert(u"originalBenefitAmount"_s, paymentChangeNumber(benefit));
    record.insert(u"benefitCleared"_s, benefit <= 0);
    record.insert(u"reason"_s, input.reason.trimmed());
    record.insert(u"receiptNumber"_s, RecordText::first(payment, {u"receiptNumber"_s}, paymentId));
    record.insert(u"originalPaymentAmount"_s, paymentAmount);
    record.insert(u"originalPaymentDate"_s, payment.value(u"paymentDate"_s));
    record.insert(u"accountantId"_s, RecordText::of(payment, u"accountantId"_s));
    record.insert(u"accountantName"_s, RecordText::of(payment, u"accountantName"_s));
    record.insert(u"refundedByUid"_s, actor.id);
    record.insert(u"refundedByName"_s, actor.name);
    record.insert(u"refundedByRole"_s, actor.role);
    record.insert(u"investorId"_s, investorId);
    record.insert(u"refundedAt"_s, paymentChangeMarker(FieldValue::serverTimestamp()));
    record.insert(u"createdAt"_s, paymentChangeMarker(FieldValue::serverTimestamp()));

    // The student's totals go first: when the refund record then fails, the batch puts the
    // student back, and no refund needs removing (nobody but the administrator removes refunds).
    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    WriteBatch batch = db.batch();
    batch.update(db.collection(u"students"_s).doc(studentId), paymentChangeTotals(fee, paid));
    batch.set(db.collection(kRefundsCollection).doc(), record);
    co_await batch.commit();

    PaymentAuditNotice notice;
    notice.schoolId = parties.schoolId;
    notice.investorId = investorId;
    notice.title = u"استرجاع مبلغ طالب"_s;
    notice.message = u"تم استرجاع "_s + TuitionAccountsText::_money(amount) + u" دينار للطالب "_s + parties.studentName
                     + u" في "_s + paymentChangeSchoolText(parties.schoolName) + u"."_s;
    notice.type = u"tuitionPaymentRefunded"_s;
    notice.eventBase = u"tuitionRefund_"_s + QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + studentId;
    notice.noticeFields = {{u"studentId"_s, studentId},
                           {u"studentName"_s, parties.studentName},
                           {u"schoolId"_s, parties.schoolId},
                           {u"schoolName"_s, parties.schoolName},
                           {u"amount"_s, paymentChangeNumber(amount)}};
    notice.pushData = {{u"studentId"_s, studentId}, {u"schoolId"_s, parties.schoolId},
                       {u"amount"_s, paymentChangeNumber(amount)}};
    co_await paymentChangeNotify(notice);
}
